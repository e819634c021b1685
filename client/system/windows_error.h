#pragma once
// What Windows says about one of its error codes, for the *_windows.cpp files
// of this folder and of the front ends.
#include <string>

namespace trk7700::client {

// The system's own text for the code (e.g. GetLastError()), without its line
// end; "error <code>" when the system has none.
std::string windowsErrorText(unsigned long code);

}  // namespace trk7700::client
