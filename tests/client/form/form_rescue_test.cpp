// What the window rescues without a shell: an entry of the readout history
// exported into the target folder, the part of a broken-off readout made into
// files, and a firmware image chosen where the fixed folder holds none.
#include "form_model_fixture.h"

#include "sim/track_generator.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// Substring test used for the German status texts, so each check only needs a distinctive fragment
// rather than the whole message.
bool contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// The files in a folder whose names start with head.
std::vector<std::string> filesStartingWith(const fs::path &folder, const std::string &head)
{
    // Only the file name is matched, not the path; rfind(head, 0) == 0 is true exactly when the
    // name starts with head.
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind(head, 0) == 0) names.push_back(entry.path().filename().string());
    // Sorting makes the order independent of directory iteration, so results can be compared with
    // literal vectors such as .html, .nmea, .txt.
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(FormModelTest, HistoryListsTheReadoutsAndExportsTheChosenOne)
{
    reach(State::connected);
    const fs::path tracks = dir / "Tracks";
    model->editFolder(tracks.string());

    // Nothing kept yet: said so, no dialog.
    model->showHistory();
    // showHistory only queues its work; running the executor is what makes the dialog and status
    // appear.
    executor.runAll();
    EXPECT_TRUE(host.historyShown.empty());
    EXPECT_TRUE(contains(model->view().status, "Der Verlauf in")) << model->view().status;

    // Two positions make the history row report "2" points; the default text is restored at the
    // end of the test.
    library.trackText = kTwoPositions;
    press(Command::readout);
    ASSERT_TRUE(contains(model->view().status, "im Verlauf gesichert als 1234/")) << model->view().status;
    // Kept to prove later that exporting a history entry leaves the folder's current Wayfolk.txt
    // untouched.
    const std::string lastReadout = readFile(tracks / "Wayfolk.txt");

    struct Row {
        const char *name;
        std::optional<size_t> choice;
        bool exported;
    } rows[] = {{"closed without export", std::nullopt, false}, {"newest exported", 0, true}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        host.historyShown.clear();
        host.messages.clear();
        // No choice stands for the dialog closed without picking; 0 picks the first listed row,
        // the newest readout.
        host.historyChoice = row.choice;
        model->showHistory();
        executor.runAll();
        ASSERT_EQ(host.historyShown.size(), 1u);
        ASSERT_EQ(host.historyShown[0].size(), 1u);
        const HistoryRow &shown = host.historyShown[0][0];
        EXPECT_EQ(shown.logger, "1234");
        EXPECT_EQ(shown.points, "2");
        EXPECT_TRUE(contains(shown.span, " bis ")) << shown.span;
        EXPECT_FALSE(shown.time.empty());
        // The stamp is the entry name with the character at index 4 dropped and a dash put before
        // each half, e.g. "abcdXefg" becomes "-abcd-efg"; exported files are expected under
        // "Wayfolk" plus this stamp.
        const std::string stamp = "-" + shown.name.substr(0, 4) + "-" + shown.name.substr(5);
        const auto made = filesStartingWith(tracks, "Wayfolk" + stamp);
        if (!row.exported) {
            EXPECT_TRUE(made.empty());
            EXPECT_TRUE(contains(model->view().status, "keine exportiert")) << model->view().status;
            continue;
        }
        // The entry's own names: the folder's last readout stays as it was.
        EXPECT_EQ(made, (std::vector<std::string>{"Wayfolk" + stamp + ".html", "Wayfolk" + stamp + ".nmea",
                                                  "Wayfolk" + stamp + ".txt"}));
        EXPECT_EQ(readFile(tracks / ("Wayfolk" + stamp + ".txt")), kTwoPositions);
        EXPECT_EQ(readFile(tracks / "Wayfolk.txt"), lastReadout);
        // Exactly one message, the readout-done box, is expected for a successful export.
        EXPECT_EQ(host.messageIds(), Ids{TextId::readoutDone});
        EXPECT_TRUE(contains(model->view().status, "2 Punkte")) << model->view().status;
    }

    // An entry cut short: listed as unreadable, and its export told, nothing written.
    for (const auto &entry : fs::recursive_directory_iterator(dir / "data"))
        if (entry.path().string().ends_with(".txt.gz")) writeFile(entry.path(), readFile(entry.path()).substr(0, 20));
    for (const auto &entry : fs::recursive_directory_iterator(dir / "data"))
        if (entry.path().string().ends_with(".span")) fs::remove(entry.path());
    // Earlier exports are removed so the final check shows the failed export wrote nothing new.
    for (const auto &name : filesStartingWith(tracks, "Wayfolk-")) fs::remove(tracks / name);
    host.historyShown.clear();
    host.messages.clear();
    host.historyChoice = 0;
    model->showHistory();
    executor.runAll();
    ASSERT_EQ(host.historyShown.size(), 1u);
    EXPECT_TRUE(contains(host.historyShown[0][0].points, "nicht lesbar")) << host.historyShown[0][0].points;
    EXPECT_EQ(host.messageIds(), Ids{TextId::historyEntryNotExported});
    EXPECT_TRUE(filesStartingWith(tracks, "Wayfolk-").empty());
    // Restores the fixture's default track text for any later use of the library fake.
    library.trackText = kTrackText;
}

TEST_F(FormModelTest, BrokenOffPartIsMadeIntoFilesOnRequest)
{
    // The first 300 records of a drive, as a download that broke off left them.
    const auto log = trk7700::sim::generateLog(trk7700::sim::LogShape::drive, 7);
    // 300 records of 16 bytes each, which the converted part later reports as "300 Punkte".
    const std::string arrived(log.image.begin(), log.image.begin() + 300 * 16);
    reach(State::connected);
    // Each pass gets its own TempDir, so the declined run's files cannot show up in the converted
    // run.
    for (const Answer answer : {Answer::no, Answer::yes}) {
        SCOPED_TRACE(answer == Answer::yes ? "converted" : "declined");
        TempDir folder;
        model->editFolder(folder.str());
        // Forcing dumpDb to time out makes the readout fail after the partial image has been
        // written.
        library.results["dumpDb"] = return_device_time_out;
        // Stands in for the download writing DB.sr before it breaks off; the fake calls this
        // during the failing dump.
        library.duringDownload = [&] { writeFile(folder / "DB.sr", arrived); };
        host.messages.clear();
        host.questions.clear();
        host.answer = answer;
        press(Command::readout);

        ASSERT_EQ(host.questions.size(), 1u);
        EXPECT_EQ(host.questions[0].id, TextId::brokenOffConvertQuestion);
        // The conversion question must offer yes as its default answer.
        EXPECT_EQ(host.defaults[host.defaults.size() - 1], Answer::yes);
        // The failure box no longer sends the user to a shell.
        ASSERT_FALSE(host.messages.empty());
        EXPECT_FALSE(contains(host.messages[0].details, "trk7700 convert")) << host.messages[0].details;
        const auto part = filesStartingWith(folder.path(), "Wayfolk-broken-off-");
        if (answer == Answer::no) {
            // Declining keeps only the broken-off part itself, with no converted files next to it.
            EXPECT_EQ(part.size(), 1u);
            continue;
        }
        // The part stays; beside it its text, NMEA file and map page under its own name.
        ASSERT_EQ(part.size(), 4u) << ::testing::PrintToString(part);
        // part is sorted, so part[0] is the .html file; cutting at its last dot gives the shared
        // stem, e.g. "Wayfolk-broken-off-X.html" gives "Wayfolk-broken-off-X".
        const std::string stem = part[0].substr(0, part[0].rfind('.'));
        EXPECT_EQ(part, (std::vector<std::string>{stem + ".html", stem + ".nmea", stem + ".sr", stem + ".txt"}));
        // The converted part must not be written under the regular readout name.
        EXPECT_FALSE(fs::exists(folder / "Wayfolk.txt"));
        EXPECT_EQ(host.messageIds().back(), TextId::readoutDone);
        EXPECT_TRUE(contains(model->view().status, "Fertig ausgelesen: 300 Punkte")) << model->view().status;
    }
    // Removes the forced time-out and resets the answer so other tests see the fixture defaults.
    library.results.erase("dumpDb");
    host.answer = Answer::yes;
}

TEST_F(FormModelTest, MissingFirmwareImageCanBeChosenElsewhere)
{
    struct Row {
        const char *name;
        std::map<std::string, int32_t> firstResult;
        std::optional<std::string> chosen;
        bool dialog;
        std::vector<const char *> statusParts;
    } rows[] = {
        {"image found", {}, std::nullopt, false, {"Bin File FW Version = 1.3"}},
        {"no folder, image chosen",
         {{"readBinFileFwVersion", return_error_bin_file_path}},
         "/media/stick/fw/TRK7700_Encode.Bin",
         true,
         {"Bin File FW Version = 1.3"}},
        {"no image, dialog cancelled",
         {{"readBinFileFwVersion", return_can_not_open_bin_file}},
         std::nullopt,
         true,
         {"32 return_can_not_open_bin_file", "fehlt oder kann nicht gelesen werden"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A fake whose first image read answers as the row says, the second as usual.
        struct ImageLibrary : FakeLibrary {
            std::vector<std::string> folders;
            // With no override, every read succeeds, which gives the "image found" row.
            int32_t first = return_read_binfile_FW_version_successful;
            LinkCall readBinFileFwVersion(std::string &version, const std::string &folder) override
            {
                folders.push_back(folder);
                version = "1.3";
                // Only the first call returns the row's result; the retry after an image is chosen
                // succeeds, so the status can show version 1.3.
                const int32_t result = folders.size() == 1 ? first : return_read_binfile_FW_version_successful;
                return LinkCall{result, {}};
            }
        } imageLibrary;
        // Only the first map entry is used; an empty map keeps the success default.
        if (!row.firstResult.empty()) imageLibrary.first = row.firstResult.begin()->second;
        RecordingHost freshHost;
        freshHost.imageToChoose = row.chosen;
        HandRunExecutor freshExecutor;
        // The model is rebuilt over the loop-local fake library, host and executor, so each row
        // starts without earlier dialogs or folders.
        model = std::make_unique<FormModel>(imageLibrary, freshExecutor, freshHost, places);
        model->press(Command::readImageVersion);
        freshExecutor.runAll();
        EXPECT_EQ(freshHost.imageDialogStarts.size(), row.dialog ? 1u : 0u);
        if (row.dialog) {
            // The dialog opens on the fixed firmware folder with the expected image name, joined
            // by "|".
            EXPECT_EQ(freshHost.imageDialogStarts[0], places.firmwareFolder + "|TRK7700_Encode.Bin");
        }
        for (const char *part : row.statusParts)
            EXPECT_TRUE(contains(model->view().status, part)) << model->view().status;
        if (row.chosen) {
            // Read from the chosen image's folder, and the upgrade sends from there too.
            ASSERT_EQ(imageLibrary.folders.size(), 2u);
            // The folder passed on is the chosen path's directory with a trailing slash,
            // "/media/stick/fw/TRK7700_Encode.Bin" giving "/media/stick/fw/".
            EXPECT_EQ(imageLibrary.folders[1], "/media/stick/fw/");
            model->press(Command::upgradeFirmware);
            freshExecutor.runAll();
            // The upgrade's last image read must use the chosen folder too, not the fixed one.
            EXPECT_EQ(imageLibrary.folders.back(), "/media/stick/fw/");
        }
        // Dropped before the loop-local fakes it was built on go out of scope at the end of the
        // iteration.
        model.reset();
    }
}

}  // namespace
