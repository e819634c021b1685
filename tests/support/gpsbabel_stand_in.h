#pragma once
// GPSBabel as a stand-in for tests of the readout's steps: it writes a line
// into each output it is given and succeeds, so that no test waits for the
// real program where only the files' names and order matter.
#include "system/program_runner.h"

#include <fstream>
#include <string>
#include <vector>

namespace trk7700::testing {

class OutputWritingRunner : public client::ProgramRunner {
public:
    int run(const std::string &, const std::vector<std::string> &arguments, std::string &, std::string &,
            const std::function<void(pid_t)> &, bool *) override
    {
        for (size_t i = 0; i + 1 < arguments.size(); ++i)
            if (arguments[i] == "-F") std::ofstream(arguments[i + 1]) << "\n";
        return 0;
    }
};

}  // namespace trk7700::testing
