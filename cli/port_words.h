#pragma once
// The command line's English words for why a COM port could not be opened;
// port_words_posix.cpp and port_words_windows.cpp word each system's diagnosis.
#include "system/port_diagnosis.h"

#include <string>

namespace trk7700::cli {

// The diagnosis in one or two sentences for the user. Never empty.
std::string explainPortFailure(const client::PortDiagnosis &diagnosis);
// Diagnoses the port now and words it.
std::string explainPortFailure(int comNumber);

}  // namespace trk7700::cli
