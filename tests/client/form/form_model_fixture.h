/*
 * A bench for driving the form model in tests. FakeLibrary answers each device call from a script
 * and records it. HandRunExecutor holds work until the test runs it. RecordingHost keeps every
 * message and question and returns preset choices. RecordingRunner records the GPSBabel argument
 * lists. FormModelTest passes all of them to a FormModel whose files live in a temporary folder.
 * reach then walks that model through connect and readout and wipes the records, so a test sees
 * only what its own presses cause.
 */
#pragma once
// The form model's test bench: a scripted library, an executor the test runs
// by hand, a host that records every message and question, a GPSBabel runner
// that records its runs, and a model reached in a chosen state.
#include "form_model.h"
#include "form_memory_words.h"
#include "support/temp_dir.h"

#include "system/program_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace {

using namespace trk7700::form;
using trk7700::testing::TempDir;

// The two header lines, followed by two GGA/RMC record pairs whose bodies are just R1 and R2;
// FakeLibrary writes this on a successful download unless a test sets other text.
const std::string kTrackText =
    "Tag,$GPGGA,UTC(hhmmss.sss),Latitude,N/S,Longitude,E/W,Fix quality,Fix quality,Horizontal dilution of "
    "position,Altitude,Height of geoid,,Checksum\r\n"
    "Tag,$GPRMC,UTC(hhmmss.sss),A,Latitude,N/S,Longitude,E/W,Speed(knots),Course(degrees),Date(ddmmyy),,Checksum\r\n"
    "---,$GPGGA,R1*00\r\n---,$GPRMC,R1*00\r\n---,$GPGGA,R2*00\r\n---,$GPRMC,R2*00\r\n";

// Reads the whole file in binary mode, so "\r\n" comes back unchanged; a file that cannot be
// opened gives an empty string.
inline std::string readFile(const std::filesystem::path &path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

inline void writeFile(const std::filesystem::path &path, const std::string &content)
{
    // The temporary stream truncates any existing file and is flushed and closed at the end of the
    // statement, so the content is on disk once this returns.
    std::ofstream(path, std::ios::binary) << content;
}

// Two records a minute apart, as the logger's text gives them.
const std::string kTwoPositions = kTrackText.substr(0, kTrackText.find("---")) +
                                  "--3,$GPGGA,094512.000,2503.1234,N,12134.5678,E,1,08,00.0,123.0,M,00.0,M,,*66\r\n"
                                  "--3,$GPRMC,094512.000,A,2503.1234,N,12134.5678,E,7.00,0.00,051226,,*04\r\n"
                                  "---,$GPGGA,094612.000,2503.2234,N,12134.5678,E,1,08,00.0,123.0,M,00.0,M,,*66\r\n"
                                  "---,$GPRMC,094612.000,A,2503.2234,N,12134.5678,E,7.00,0.00,051226,,*04\r\n";

// The library as a script: each call is recorded by name and argument and
// answers with its success code unless a result is set for its name.
class FakeLibrary : public FormLibrary {
public:
    // Each entry is the call's name, plus " " and its argument when it has one, e.g. "dumpDb 5".
    std::vector<std::string> calls;
    // Keyed by call name only: setting "dumpDb" changes every dumpDb call, whatever its port.
    std::map<std::string, int32_t> results;
    std::string trackText = kTrackText;  // what a successful download writes
    // Reported through autoIntoDumpMode's out parameter as the port the search found.
    int32_t foundPort = 5;

    // A result set for the name replaces the success code; otherwise the call succeeds. The second
    // field of LinkCall is always left empty.
    LinkCall answer(const std::string &name, int32_t success, const std::string &argument = {})
    {
        calls.push_back(argument.empty() ? name : name + " " + argument);
        const auto set = results.find(name);
        return LinkCall{set == results.end() ? success : set->second, {}};
    }

    LinkCall intoDumpMode(int32_t port) override
    {
        return answer("intoDumpMode", return_into_dump_mode_successful, std::to_string(port));
    }
    // found is filled even when results turns the call into a failure.
    LinkCall autoIntoDumpMode(int32_t &found) override
    {
        found = foundPort;
        return answer("autoIntoDumpMode", return_into_dump_mode_successful);
    }
    LinkCall exitDumpMode() override { return answer("exitDumpMode", return_exit_dump_mode); }
    // The file is written only when the call succeeds. stagedPath is recorded either way, and
    // duringDownload runs after the file exists, so a test can act in the middle of a download.
    LinkCall dumpDb(int32_t port, const std::string &path) override
    {
        const LinkCall call = answer("dumpDb", return_dump_db_successful, std::to_string(port));
        if (call.result == return_dump_db_successful) writeFile(path, trackText);
        stagedPath = path;
        if (duringDownload) duringDownload();
        return call;
    }
    LinkCall eraseAllDb(int32_t port) override
    {
        return answer("eraseAllDb", return_erase_db_successful, std::to_string(port));
    }
    // The string parameter is not recorded; the uint8_t values are widened so they print as
    // numbers, not characters, e.g. "2 5 0 1 1 5".
    LinkCall settingDevice(int32_t port, uint32_t time, uint32_t distance, uint8_t vibration, uint8_t tag,
                           const std::string &, uint8_t minSpeed) override
    {
        std::ostringstream arguments;
        arguments << port << " " << time << " " << distance << " " << int{vibration} << " " << int{tag} << " "
                  << int{minSpeed};
        return answer("settingDevice", return_setting_device_successful, arguments.str());
    }
    // Fixed device settings are returned; distance is -1 on every call.
    LinkCall readSettingValue(int32_t port, int32_t &time, int32_t &distance, uint8_t &vibration, uint8_t &tag,
                              uint8_t &minSpeed) override
    {
        time = 5;
        distance = -1;
        vibration = 0;
        tag = 1;
        minSpeed = 5;
        return answer("readSettingValue", return_read_setting_value_successful, std::to_string(port));
    }
    LinkCall readDllVersion(std::string &version) override
    {
        version = "1.5";
        return answer("readDllVersion", return_read_dll_version_successful);
    }
    LinkCall readDeviceInformation(int32_t port, int32_t &serialNumber, std::string &firmware) override
    {
        serialNumber = 1234;
        firmware = "1.2";
        return answer("readDeviceInformation", return_read_device_information_successful, std::to_string(port));
    }
    LinkCall readGpsUtcTimeDate(uint8_t &hour, uint8_t &minute, uint8_t &second, uint8_t &year, uint8_t &month,
                                uint8_t &day) override
    {
        hour = 12, minute = 3, second = 4, year = 26, month = 12, day = 11;
        return answer("readGpsUtcTimeDate", return_read_gps_utc_time_successful);
    }
    LinkCall fwUpgrade(int32_t port, const std::string &) override
    {
        return answer("fwUpgrade", return_upgrade_firmware_successful, std::to_string(port));
    }
    LinkCall readBinFileFwVersion(std::string &version, const std::string &) override
    {
        version = "1.3";
        return answer("readBinFileFwVersion", return_read_binfile_FW_version_successful);
    }
    std::string portFailure(int port) override { return "Grund für COM" + std::to_string(port); }
    std::string searchFailure(int) override { return "Grund der Suche"; }

    std::string stagedPath;
    std::function<void()> duringDownload;
};

// Work runs when the test says so, as a worker thread would run it later.
class HandRunExecutor : public FormExecutor {
public:
    // Nothing runs here; the pair waits in pending until runOne or runAll takes it.
    void run(std::function<void()> work, std::function<void()> done) override
    {
        pending.push_back({std::move(work), std::move(done)});
    }
    // The tick is only stored; a test calls it by hand, and stopTicking empties it.
    void startTicking(std::function<void()> tick) override { this->tick = std::move(tick); }
    void stopTicking() override { tick = {}; }

    // Runs everything, including the work that results ask for.
    void runAll()
    {
        while (!pending.empty()) runOne();
    }
    // Runs the oldest pair, work first and then its done callback, on the test's thread; pending
    // must not be empty. runAll keeps going while done callbacks queue more work.
    void runOne()
    {
        auto next = std::move(pending.front());
        pending.pop_front();
        next.first();
        next.second();
    }

    std::deque<std::pair<std::function<void()>, std::function<void()>>> pending;
    std::function<void()> tick;
};

class RecordingHost : public FormHost {
public:
    void viewChanged() override {}
    void message(const Message &message) override { messages.push_back(message); }
    // The question and its default are recorded, then duringQuestion runs, and answer is returned
    // whatever the default was.
    Answer ask(const Message &question, Answer defaultAnswer) override
    {
        questions.push_back(question);
        defaults.push_back(defaultAnswer);
        if (duringQuestion) duringQuestion();
        return answer;
    }
    // The start folder is recorded; an empty folderToChoose is returned as the user's choice.
    std::optional<std::string> chooseFolder(const std::string &start) override
    {
        folderDialogStarts.push_back(start);
        return folderToChoose;
    }
    std::optional<size_t> chooseHistoryEntry(const std::vector<HistoryRow> &rows) override
    {
        historyShown.push_back(rows);
        return historyChoice;
    }
    std::optional<std::string> chooseImageFile(const std::string &start, const std::string &imageName) override
    {
        imageDialogStarts.push_back(start + "|" + imageName);
        return imageToChoose;
    }
    bool openUrl(const std::string &path) override
    {
        opened.push_back(path);
        return openSucceeds;
    }
    void closeWindow() override { ++windowCloses; }
    void endProgram() override { ++programEnds; }

    // Message ids in the order the messages arrived, for comparing with an Ids list.
    std::vector<TextId> messageIds() const
    {
        std::vector<TextId> ids;
        for (const auto &message : messages) ids.push_back(message.id);
        return ids;
    }

    std::vector<Message> messages, questions;
    std::vector<Answer> defaults;
    Answer answer = Answer::yes;
    std::optional<std::string> folderToChoose;
    std::vector<std::string> folderDialogStarts;
    std::function<void()> duringQuestion;
    int windowCloses = 0, programEnds = 0;
    std::vector<std::string> opened;
    bool openSucceeds = true;
    std::vector<std::vector<HistoryRow>> historyShown;  // the rows of each "Verlauf" dialog
    std::optional<size_t> historyChoice;                // the row exported, none: closed
    std::vector<std::string> imageDialogStarts;         // "folder|image name" of each image dialog
    std::optional<std::string> imageToChoose;
};

// Records every GPSBabel run; the real program makes the files, or GPSBabel
// behaves as asked: missing, failing, or leaving its files cut short.
class RecordingRunner : public trk7700::client::ProgramRunner {
public:
    // real runs the program for real; the others fake missing, failing, empty-output and
    // never-ending runs.
    enum class Behaviour { real, missing, fails, leavesCut, hangs } behaviour = Behaviour::real;
    // The lock guards only the append to runs, because the runs of one readout call this from
    // several threads.
    int run(const std::string &program, const std::vector<std::string> &arguments, std::string &error,
            std::string &diagnostics, const std::function<void(pid_t)> &started, bool *programMissing,
            const std::string &workFolder) override
    {
        {
            // The runs of one readout go side by side, each on its own thread.
            const std::lock_guard<std::mutex> lock(runsMutex);
            runs.push_back(arguments);
        }
        switch (behaviour) {
        case Behaviour::real:
            return trk7700::client::runAndWait(program, arguments, error, diagnostics, started, programMissing,
                                               workFolder);
        // Reports the program as absent through the out flag and an error text, as a failed start
        // would.
        case Behaviour::missing:
            *programMissing = true;
            error = "cannot start " + program + ": No such file or directory";
            return -1;
        // Exit code 1, with GPSBabel-like diagnostics and no output files.
        case Behaviour::fails: diagnostics = "GPSBabel: Unsupported file"; return 1;
        // Reports success but writes nothing, so the expected output files are missing.
        case Behaviour::leavesCut: return 0;
        case Behaviour::hangs:
            // Writes a partial file in its folder, then waits on something that never comes.
            return trk7700::client::runAndWait("sh", {"-c", "echo '<gpx>' > part.gpx; exec sleep 600"}, error,
                                               diagnostics, started, programMissing, workFolder);
        }
        // Reached only by a Behaviour value outside the listed ones.
        return -1;
    }
    // The formats of each run, as "kml,gpx", sorted: the runs go side by
    // side and start in either order.
    std::vector<std::string> formats() const
    {
        // For each run, every "-o" followed by an argument adds that argument up to its first
        // comma, e.g. "-o kml,lines=1 -o gpx" gives "kml,gpx". The list is then sorted so the
        // result does not depend on which thread started first.
        std::vector<std::string> all;
        for (const auto &arguments : runs) {
            std::string formats;
            for (size_t i = 0; i + 1 < arguments.size(); ++i)
                if (arguments[i] == "-o")
                    formats += (formats.empty() ? "" : ",") + arguments[i + 1].substr(0, arguments[i + 1].find(','));
            all.push_back(formats);
        }
        std::sort(all.begin(), all.end());
        return all;
    }
    std::vector<std::vector<std::string>> runs;
    std::mutex runsMutex;
};

// How far reach takes the model: readOut passes through connected, and every state first selects a
// port.
enum class State { notConnected, connected, readOut };

class FormModelTest : public ::testing::Test {
protected:
    // places must be filled and XDG_DATA_HOME set before the model is built and loaded, so the
    // options file and the history stay inside the temporary folder.
    FormModelTest()
    {
        places.optionsFile = (dir / "wayfolk-tool.ini").string();
        places.optionsFileToRead = places.optionsFile;
        places.defaultTargetFolder = (dir / "Wayfolk").string();
        places.firmwareFolder = (dir / "binfile/").string();
        places.voicePromptFolder = (dir / "wav/").string();
        // Readouts are kept in the history: here, not in the user's.
        ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
        model = std::make_unique<FormModel>(library, executor, host, places);
        model->setProgramRunner(gpsBabel);
        model->load();
    }

    // Port index 2 stands for COM3. Only library calls and host messages are cleared afterwards;
    // questions, defaults and GPSBabel runs from connect and readout remain.
    void reach(State state)
    {
        model->selectPort(2);  // COM3
        if (state == State::notConnected) return;
        model->press(Command::connect);
        executor.runAll();
        if (state == State::readOut) {
            model->press(Command::readout);
            executor.runAll();
        }
        library.calls.clear();
        host.messages.clear();
    }

    // Presses the command and runs everything it queued, including work queued by done callbacks,
    // so results are in place when this returns.
    void press(Command command)
    {
        model->press(command);
        executor.runAll();
    }

    TempDir dir;
    FormPlaces places;
    FakeLibrary library;
    HandRunExecutor executor;
    RecordingHost host;
    RecordingRunner gpsBabel;
    // Declared last, so the model is destroyed before the fakes and the temporary folder it was
    // built from.
    std::unique_ptr<FormModel> model;
};

using Calls = std::vector<std::string>;
using Ids = std::vector<TextId>;

}  // namespace
