// The folder lock: one holder at a time, who holds it told to the next, a
// lock file left by a run that was killed taken over, nothing followed that
// another user planted under its name.
#include "system/folder_lock.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using trk7700::client::FolderLock;
using trk7700::client::parseLockHolder;
using trk7700::testing::TempDir;
namespace fs = std::filesystem;

// take writes the holder's process and program name. A second take gets inUse and the parsed
// holder even from the same process, so the lock is not re-entrant.
TEST(FolderLock, OneHolderAtATimeAndTheNextLearnsWho)
{
    TempDir dir;
    const std::string path = (dir / ".lock").string();
    FolderLock first = FolderLock::take(path, "Wayfolk-Tool");
    ASSERT_TRUE(first.held()) << first.error();

    // The holder is read back from the file, so its pid is this test's own process.
    const FolderLock second = FolderLock::take(path, "trk7700");
    EXPECT_EQ(second.outcome(), FolderLock::Outcome::inUse);
    ASSERT_TRUE(second.holder());
    EXPECT_EQ(second.holder()->pid, static_cast<unsigned long>(::getpid()));
    EXPECT_EQ(second.holder()->program, "Wayfolk-Tool");

    // Handed on, still one lock; released, its file goes and the next run takes it.
    FolderLock moved = std::move(first);
    // Moving the lock leaves it held, so the moved-from object does not release the file.
    EXPECT_EQ(FolderLock::take(path, "trk7700").outcome(), FolderLock::Outcome::inUse);
    // Releasing the lock removes the lock file, which lets the next take succeed.
    moved.release();
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(FolderLock::take(path, "trk7700").held());
}

TEST(FolderLock, ALockFileOfAKilledRunIsTakenOver)
{
    TempDir dir;
    const std::string path = (dir / ".lock").string();
    // The test relies on no live process having pid 999999. take then overwrites the file as
    // "<pid> <program>\n" with its own values.
    trk7700::testing::writeFile(path, "999999 trk7700\n");
    const FolderLock lock = FolderLock::take(path, "trk7700");
    ASSERT_TRUE(lock.held()) << lock.error();
    EXPECT_EQ(trk7700::testing::readFile(path), std::to_string(::getpid()) + " trk7700\n");
}

// Both a symbolic link and a FIFO at the lock path give cannotLock with a message, and the link's
// target is left untouched.
TEST(FolderLock, NothingPlantedUnderItsNameIsFollowed)
{
    TempDir dir;
    const fs::path target = dir / "elsewhere";
    trk7700::testing::writeFile(target, "the user's file");
    fs::create_symlink(target, dir / ".lock");
    const FolderLock linked = FolderLock::take((dir / ".lock").string(), "trk7700");
    EXPECT_EQ(linked.outcome(), FolderLock::Outcome::cannotLock);
    EXPECT_FALSE(linked.error().empty());
    EXPECT_EQ(trk7700::testing::readFile(target), "the user's file");

    ASSERT_EQ(::mkfifo((dir / ".fifo").c_str(), 0600), 0);
    EXPECT_EQ(FolderLock::take((dir / ".fifo").string(), "trk7700").outcome(), FolderLock::Outcome::cannotLock);
}

// Only a nonzero all-digit pid, a blank and a non-empty name are accepted. Rows turn down a pid of
// 0, letters in the pid, an eleven-digit pid, an empty name and escape characters in the name.
TEST(FolderLock, OnlyAProcessAndAShortNameAreTakenFromALockFile)
{
    const struct {
        const char *text;
        bool named;
    } rows[] = {
        {"4242 trk7700\n", true}, {"4242 Wayfolk-Tool", true}, {"", false},
        {"trk7700", false},       {"0 trk7700\n", false},      {"42x trk7700\n", false},
        {"4242 \n", false},       {"4242 a\x1b[2Jb\n", false}, {"12345678901 trk7700\n", false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(parseLockHolder(row.text).has_value(), row.named);
    }
}

}  // namespace
