#pragma once
// The user's home folder and the first port with an entry, as each system
// has them: user_system_posix.cpp and user_system_windows.cpp.
#include <string>

namespace trk7700::client {

// The user's home folder (HOME; on Windows the profile folder).
std::string homeFolder();
// The first COM number from 1 to highest whose port has an entry, 0 when none.
int firstPortWithEntry(int highest);

}  // namespace trk7700::client
