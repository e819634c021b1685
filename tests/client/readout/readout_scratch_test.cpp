// Every name a readout writes under while it works is on the scratch list that
// a broken-off run clears (folder/readout_scratch.h): a readout with every
// option runs into a folder that the system watches, GPSBabel stood in for.
// A file added to the readout but not to the list fails here.
#include "folder/readout_scratch.h"
#include "history/readout_history.h"
#include "readout/readout.h"
#include "support/gpsbabel_stand_in.h"
#include "support/crafted_track.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <cstdlib>
#include <set>
#include <sys/inotify.h>
#include <unistd.h>

using namespace trk7700;
using namespace trk7700::testing;

namespace {

// Two trips, each with a run of marks.
const std::vector<CraftedRecord> kMarkedTrips = {
    {48.10, 11.50, 20, 8, 0, 0, 10},       {48.11, 11.51, 20, 8, 1, 0, 10, 5}, {48.12, 11.53, 20, 8, 2, 0, 10, 5},
    {48.13, 11.55, 20, 8, 3, 0, 10},       {48.20, 11.60, 20, 11, 0, 0, 20},   {48.21, 11.62, 20, 11, 5, 0, 20, 42},
    {48.22, 11.64, 20, 11, 10, 0, 20, 42}, {48.30, 11.70, 20, 11, 15, 0, 0},
};

// The names made in a folder, as the system saw them made.
class FolderWatch {
public:
    explicit FolderWatch(const std::string &folder) : fd_(inotify_init1(IN_NONBLOCK))
    {
        if (fd_ >= 0) inotify_add_watch(fd_, folder.c_str(), IN_CREATE);
    }
    ~FolderWatch()
    {
        if (fd_ >= 0) close(fd_);
    }
    bool watching() const { return fd_ >= 0; }
    std::set<std::string> created() const
    {
        std::set<std::string> names;
        alignas(inotify_event) char buffer[65536];
        for (ssize_t got; (got = read(fd_, buffer, sizeof buffer)) > 0;) {
            for (char *at = buffer; at < buffer + got;) {
                const auto *event = reinterpret_cast<const inotify_event *>(at);
                if (event->len > 0) names.insert(event->name);
                at += sizeof(inotify_event) + event->len;
            }
        }
        return names;
    }

private:
    int fd_;
};

TEST(ReadoutScratch, EveryNameAReadoutWritesUnderIsOnTheList)
{
    TempDir source, data, dir;
    const std::string text = craftedTrackText(kMarkedTrips, source.path());
    ASSERT_FALSE(text.empty());
    ::setenv("XDG_DATA_HOME", data.str().c_str(), 1);
    std::string error;
    const std::string entry = client::keepInHistory(text, 1, 1764000000, error);
    ASSERT_FALSE(entry.empty()) << error;
    const auto files = client::readoutFiles(dir.str(), "05_12-9_07_03");
    FolderWatch watch(dir.str());
    ASSERT_TRUE(watch.watching());
    // The text staged as trk7700 convert stages a history entry.
    ASSERT_TRUE(client::restoreFromHistory(entry, client::stagedTrackText(files), error)) << error;

    OutputWritingRunner gpsBabel;
    client::ReadoutOptions options;
    options.formats = {true, true, true, true, true};
    options.splitting = {1800, false};
    options.mapPage = true;
    options.programs = &gpsBabel;
    client::Readout readout(files, options);
    bool mapPageWritten = false;
    using Step = client::ReadoutStep;
    for (Step step; (step = readout.next()) != Step::done;) {
        switch (step) {
        case Step::placeText: ASSERT_EQ(readout.placeText().outcome, client::StagedTextOutcome::placed); break;
        case Step::convert: ASSERT_TRUE(readout.convert().ok()); break;
        case Step::gpsBabel: readout.makeGpsBabelFiles(); break;
        case Step::mapPage: mapPageWritten = readout.writeMapPage().written; break;
        default: FAIL() << "a step this readout does not take: " << static_cast<int>(step);
        }
    }

    const std::set<std::string> created = watch.created();
    const client::ReadoutScratch scratch = client::readoutScratch(files);
    for (const std::string &name : created) EXPECT_TRUE(scratch.covers(dir.str() + "/" + name)) << name;

    // The watch saw each kind of scratch the readout makes.
    const auto seen = [&](const std::string &path) {
        return created.count(std::filesystem::path(path).filename().string()) > 0;
    };
    EXPECT_TRUE(seen(client::partialName(client::stagedTrackText(files))));
    EXPECT_TRUE(seen(client::partialName(files.nmea)));
    EXPECT_TRUE(seen(client::partialName(files.markFile("--5"))));
    // GPSBabel's inputs and partial outputs lie in its private folder, which is gone with them.
    const auto privateFolder = std::find_if(created.begin(), created.end(), [&](const std::string &name) {
        return name.rfind(client::gpsBabelFolderPrefix(files), 0) == 0;
    });
    ASSERT_NE(privateFolder, created.end());
    EXPECT_FALSE(std::filesystem::exists(dir.path() / *privateFolder));
    EXPECT_EQ(gpsBabel.runs().size(), 2u);  // KML and GPX together, PLT alone
    if (mapPageWritten) {
        EXPECT_TRUE(seen(client::partialName(client::mapPagePath(files))));
    }
}

}  // namespace
