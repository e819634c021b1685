/*
 * Holds the system-independent part of FolderLock: handing a held handle from one object to
 * another, giving it up, and turning a lock holder into lock file text and back.
 */
#include "system/folder_lock.h"

#include <cstdlib>
#include <utility>

namespace trk7700::client {

// Members start at their defaults, so the release inside the move assignment finds no handle and
// does nothing.
FolderLock::FolderLock(FolderLock &&other) noexcept { *this = std::move(other); }

FolderLock &FolderLock::operator=(FolderLock &&other) noexcept
{
    if (this == &other) return *this;
    release();
    outcome_ = other.outcome_;
    holder_ = std::move(other.holder_);
    error_ = std::move(other.error_);
    path_ = std::move(other.path_);
    // The source is left with no handle and cannotLock, so its destructor removes nothing that now
    // belongs here.
    handle_ = std::exchange(other.handle_, kNoHandle);
    other.outcome_ = Outcome::cannotLock;
    return *this;
}

FolderLock::~FolderLock() { release(); }

void FolderLock::release()
{
    if (handle_ != kNoHandle) releaseHandle();
    handle_ = kNoHandle;
    // An inUse outcome is kept, and a second call does nothing once the handle is gone.
    if (outcome_ == Outcome::held) outcome_ = Outcome::cannotLock;
}

std::string lockHolderText(const LockHolder &holder)
{
    return std::to_string(holder.pid) + " " + holder.program + "\n";
}

std::optional<LockHolder> parseLockHolder(const std::string &text)
{
    const auto space = text.find(' ');
    if (space == std::string::npos || space == 0 || space > 10) return std::nullopt;
    LockHolder holder;
    for (size_t i = 0; i < space; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        holder.pid = holder.pid * 10 + static_cast<unsigned long>(text[i] - '0');
    }
    const auto end = text.find_first_of("\r\n", space + 1);
    // For "1234 trk\r\n" the space is at 4, pid becomes 1234, and the program is the 3 characters
    // before the carriage return.
    holder.program = text.substr(space + 1, end == std::string::npos ? std::string::npos : end - space - 1);
    // Only a name, not whatever a planted file holds.
    if (holder.pid == 0 || holder.program.empty() || holder.program.size() > 64) return std::nullopt;
    for (const char c : holder.program)
        if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
    return holder;
}

}  // namespace trk7700::client
