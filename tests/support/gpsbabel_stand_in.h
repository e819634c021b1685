#pragma once
// GPSBabel as a stand-in for tests of the readout's steps: it writes a line
// into each output it is given (a name in the run's folder) and succeeds, so
// that no test waits for the real program where only the files' names and
// order matter. It keeps every argument list it was given.
#include "system/file_ops.h"
#include "system/program_runner.h"

#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace trk7700::testing {

class OutputWritingRunner : public client::ProgramRunner {
public:
    int run(const std::string &, const std::vector<std::string> &arguments, std::string &, std::string &,
            const std::function<void(pid_t)> &, bool *, const std::string &workFolder) override
    {
        {
            // The runs of one readout go side by side.
            const std::lock_guard<std::mutex> lock(mutex_);
            runs_.push_back(arguments);
        }
        for (size_t i = 0; i + 1 < arguments.size(); ++i)
            if (arguments[i] == "-F") std::ofstream(client::inFolder(workFolder, arguments[i + 1])) << "\n";
        return 0;
    }
    std::vector<std::vector<std::string>> runs() const
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        return runs_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::vector<std::string>> runs_;
};

}  // namespace trk7700::testing
