#pragma once
// Running another program and waiting for it, without a shell; on POSIX
// program_runner_posix.cpp, on Windows program_runner_windows.cpp.
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace trk7700::client {

// GPSBabel's program name on this system: "gpsbabel", "gpsbabel.exe".
extern const char kGpsBabelProgram[];

// What GPSBabel is started as: the bare name, found on the search path; on
// Windows, where it is seldom on the path, also GPSBabel's install folder
// under Program Files.
std::string gpsBabelProgram();

// Whether gpsBabelProgram() names a program that exists: on the search path
// (or, on Windows, in GPSBabel's install folder). Asked before a readout, so
// that a missing GPSBabel is known before minutes of reading.
bool gpsBabelFound();

// Where a user of this system gets GPSBabel: the distribution's package
// (kGpsBabelPackage) on Linux, GPSBabel's download page on Windows.
enum class GpsBabelSource { package, downloadPage };
GpsBabelSource gpsBabelSource();

// Runs the program and waits for it. Returns its exit status (0..255), or -1
// when it could not be started or ended by a signal (error says why); what it
// printed on standard error is collected in diagnostics.
// started, when given, learns the program's process id as soon as it runs;
// programMissing, when given, whether -1 means the program was not found.
// workFolder, when given, is the program's current folder: a private folder
// (isPrivateFolder) taken as it is when the program starts, so that the
// program's relative names stay in it even if its path is swapped meanwhile.
// The program is not started when it is no such folder. On POSIX it gets TZ
// set to the system's zone file when the user set no TZ (same local times,
// without a look at that file for every time it converts).
int runAndWait(const std::string &program, const std::vector<std::string> &arguments, std::string &error,
               std::string &diagnostics, const std::function<void(pid_t)> &started = {}, bool *programMissing = nullptr,
               const std::string &workFolder = {});

// True while a program that runAndWait started still runs.
bool startedProgramsRunning();
// Ends every program that runAndWait started and still waits for, at once
// (the user chose to stop them, or this process is being ended); their waits
// then return -1. On POSIX the files in their private folders go with them,
// and it is safe in a signal handler.
void stopStartedPrograms();

// Runs programs and waits for them: runAndWait, or what a test puts in its place.
class ProgramRunner {
public:
    virtual ~ProgramRunner() = default;
    virtual int run(const std::string &program, const std::vector<std::string> &arguments, std::string &error,
                    std::string &diagnostics, const std::function<void(pid_t)> &started, bool *programMissing,
                    const std::string &workFolder) = 0;
};
// The runner that starts the real program (runAndWait).
ProgramRunner &waitingProgramRunner();

}  // namespace trk7700::client
