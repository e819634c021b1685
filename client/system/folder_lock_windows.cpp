// The folder lock on Windows: the lock file opened for writing while sharing
// only reading, so that a second run's open for writing fails with a sharing
// violation; the system closes it, and so removes it, when the process ends.
#include "system/folder_lock.h"
#include "system/windows_error.h"

#include <windows.h>

namespace trk7700::client {
namespace {

std::optional<LockHolder> readHolder(const std::string &path)
{
    const HANDLE handle =
        CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    char text[128] = {};
    DWORD got = 0;
    const bool read = ReadFile(handle, text, sizeof text - 1, &got, nullptr) != 0;
    CloseHandle(handle);
    if (!read || got == 0) return std::nullopt;
    return parseLockHolder(std::string(text, got));
}

}  // namespace

FolderLock FolderLock::take(const std::string &lockFile, const std::string &program)
{
    FolderLock lock;
    lock.path_ = lockFile;
    // A reparse point under the name is opened as itself, never followed.
    const HANDLE handle = CreateFileA(
        lockFile.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
        OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION) {
            lock.outcome_ = FolderLock::Outcome::inUse;
            lock.holder_ = readHolder(lockFile);
        } else {
            lock.error_ = windowsErrorText(code);
        }
        return lock;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
        CloseHandle(handle);
        lock.error_ = "something other than a file stands under its name";
        return lock;
    }
    const std::string holder = lockHolderText({GetCurrentProcessId(), program});
    DWORD written = 0;
    if (SetEndOfFile(handle)) WriteFile(handle, holder.data(), static_cast<DWORD>(holder.size()), &written, nullptr);
    FlushFileBuffers(handle);
    lock.handle_ = reinterpret_cast<std::intptr_t>(handle);
    lock.outcome_ = FolderLock::Outcome::held;
    return lock;
}

// Closing the last handle removes the file (FILE_FLAG_DELETE_ON_CLOSE).
void FolderLock::releaseHandle() { CloseHandle(reinterpret_cast<HANDLE>(handle_)); }

}  // namespace trk7700::client
