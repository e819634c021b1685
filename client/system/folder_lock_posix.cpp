// The folder lock on a POSIX system: flock on the lock file. flock belongs to
// the open file, so two runs in one process exclude each other too, and the
// system gives it up when the process ends, however it ends.
#include "system/folder_lock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace trk7700::client {
namespace {

constexpr int kAttempts = 8;

std::optional<LockHolder> readHolder(int fd)
{
    char text[128] = {};
    const ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
    if (got <= 0) return std::nullopt;
    return parseLockHolder(std::string(text, static_cast<size_t>(got)));
}

bool sameFile(const struct stat &a, const struct stat &b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

FolderLock FolderLock::take(const std::string &lockFile, const std::string &program)
{
    FolderLock lock;
    lock.path_ = lockFile;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        // No link is followed and a FIFO never blocks the open.
        constexpr int flags = O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
        int fd = ::open(lockFile.c_str(), O_RDWR | flags, 0644);
        // A lock file another user made may be read only to us: a lock all the same.
        if (fd < 0 && errno == EACCES) fd = ::open(lockFile.c_str(), O_RDONLY | flags);
        if (fd < 0) {
            lock.error_ = errno == ELOOP ? "a link stands under its name" : std::strerror(errno);
            return lock;
        }
        struct stat opened {};
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            ::close(fd);
            lock.error_ = "something other than a file stands under its name";
            return lock;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int why = errno;
            if (why == EWOULDBLOCK) {
                lock.outcome_ = Outcome::inUse;
                lock.holder_ = readHolder(fd);
            } else {
                lock.error_ = std::strerror(why);
            }
            ::close(fd);
            return lock;
        }
        // The run before removes its lock file as it ends: a lock on a file
        // that is no longer under the name locks nothing, so take the new one.
        struct stat named {};
        if (::lstat(lockFile.c_str(), &named) != 0 || !sameFile(opened, named)) {
            ::close(fd);
            continue;
        }
        const std::string holder = lockHolderText({static_cast<unsigned long>(::getpid()), program});
        if (::ftruncate(fd, 0) == 0) {
            [[maybe_unused]] const ssize_t written = ::pwrite(fd, holder.data(), holder.size(), 0);
        }
        lock.handle_ = fd;
        lock.outcome_ = Outcome::held;
        return lock;
    }
    lock.error_ = "its lock file keeps changing";
    return lock;
}

void FolderLock::releaseHandle()
{
    const int fd = static_cast<int>(handle_);
    // Removed while still held, and only while it is still this run's file.
    struct stat opened {};
    struct stat named {};
    if (::fstat(fd, &opened) == 0 && ::lstat(path_.c_str(), &named) == 0 && sameFile(opened, named))
        ::unlink(path_.c_str());
    ::close(fd);
}

}  // namespace trk7700::client
