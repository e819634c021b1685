/*
 * Supplies one shared ProgramRunner whose run hands every argument, unchanged, to runAndWait.
 */
#include "system/program_runner.h"

namespace trk7700::client {
namespace {

class WaitingRunner : public ProgramRunner {
public:
    int run(const std::string &program, const std::vector<std::string> &arguments, std::string &error,
            std::string &diagnostics, const std::function<void(pid_t)> &started, bool *programMissing,
            const std::string &workFolder) override
    {
        return runAndWait(program, arguments, error, diagnostics, started, programMissing, workFolder);
    }
};

}  // namespace

ProgramRunner &waitingProgramRunner()
{
    // A function-local static: built on the first call, thread-safely since C++11, and the same
    // object on every later call.
    static WaitingRunner runner;
    return runner;
}

}  // namespace trk7700::client
