#pragma once
// The lock that makes a run the only one writing into a folder: a lock file
// there, held by the system for the whole run (flock on POSIX, an open that
// shares no writing on Windows) and naming the program that holds it, so
// that a second run learns at once who is at work. folder_lock_posix.cpp and
// folder_lock_windows.cpp take it on each system.
#include <cstdint>
#include <optional>
#include <string>

namespace trk7700::client {

// The program that holds a lock, as its lock file names it.
struct LockHolder {
    unsigned long pid = 0;
    std::string program;
};

class FolderLock {
public:
    enum class Outcome { held, inUse, cannotLock };

    // Takes the lock file at path (made when missing) for this run and writes
    // this process and program into it. A lock held elsewhere is not waited for.
    static FolderLock take(const std::string &lockFile, const std::string &program);

    FolderLock() = default;
    FolderLock(FolderLock &&other) noexcept;
    FolderLock &operator=(FolderLock &&other) noexcept;
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;
    ~FolderLock();

    Outcome outcome() const { return outcome_; }
    bool held() const { return outcome_ == Outcome::held; }
    // With inUse: who holds it, when its lock file says so yet.
    const std::optional<LockHolder> &holder() const { return holder_; }
    // With cannotLock: the system's words.
    const std::string &error() const { return error_; }
    // Removes the lock file and gives the lock up; the destructor does the same.
    void release();

private:
    // The system's part: the handle is an fd on POSIX, a HANDLE on Windows.
    static constexpr std::intptr_t kNoHandle = -1;
    void releaseHandle();

    Outcome outcome_ = Outcome::cannotLock;
    std::optional<LockHolder> holder_;
    std::string error_;
    std::string path_;
    std::intptr_t handle_ = kNoHandle;
};

// "<pid> <program>\n": what a lock file holds, and back; nullopt for a text
// that names no process (a lock file not yet written, or not one of ours).
std::string lockHolderText(const LockHolder &holder);
std::optional<LockHolder> parseLockHolder(const std::string &text);

}  // namespace trk7700::client
