// Starting outside programs on a POSIX system: posix_spawnp searches PATH; the
// program's standard input and output are /dev/null, its time zone is set.
#include "system/program_runner.h"
#include "system/file_ops.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace trk7700::client {
namespace {

std::vector<char *> argv(const std::string &program, const std::vector<std::string> &arguments)
{
    std::vector<char *> list;
    list.push_back(const_cast<char *>(program.c_str()));
    for (const auto &a : arguments) list.push_back(const_cast<char *>(a.c_str()));
    list.push_back(nullptr);
    return list;
}

std::string startFailure(const std::string &program, int code)
{
    return "cannot start " + program + ": " + std::strerror(code);
}

// The environment the program gets: this process's, with TZ set to the zone
// the system uses when the user set none. Programs that convert times (GPSBabel)
// otherwise look at /etc/localtime again for every time they convert; with
// TZ naming the same file they show the same local times.
std::vector<char *> programEnvironment(std::string &zone)
{
    std::vector<char *> list;
    for (char **entry = environ; *entry != nullptr; ++entry) list.push_back(*entry);
    struct stat info {};
    if (std::getenv("TZ") == nullptr && ::stat("/etc/localtime", &info) == 0) {
        zone = "TZ=:/etc/localtime";
        list.push_back(zone.data());
    }
    list.push_back(nullptr);
    return list;
}

// The programs runAndWait waits for, where a signal handler can reach them.
// With each its private folder, opened, whose files a stop removes.
constexpr size_t kProgramSlots = 16;
constexpr pid_t kSlotTaken = -1;     // being filled
constexpr pid_t kSlotStopping = -2;  // a stop ends its program and empties its folder
std::atomic<pid_t> startedPrograms[kProgramSlots];
int startedFolders[kProgramSlots];

// The slot the program takes, or kProgramSlots when all are taken.
size_t rememberProgram(pid_t pid, int folder)
{
    for (size_t i = 0; i < kProgramSlots; ++i) {
        pid_t free = 0;
        if (startedPrograms[i].compare_exchange_strong(free, kSlotTaken)) {
            startedFolders[i] = folder;
            startedPrograms[i].store(pid);
            return i;
        }
    }
    return kProgramSlots;
}

// The private folder opened as it stands now (no link followed), or -1 when
// it is not one: what the program's current folder becomes.
int openPrivateFolder(const std::string &folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat info {};
    if (fd >= 0 && ::fstat(fd, &info) == 0 && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0) return fd;
    if (fd >= 0) ::close(fd);
    return -1;
}

}  // namespace

int runAndWait(const std::string &program, const std::vector<std::string> &arguments, std::string &error,
               std::string &diagnostics, const std::function<void(pid_t)> &started, bool *programMissing,
               const std::string &workFolder)
{
    if (programMissing != nullptr) *programMissing = false;
    const int folder = workFolder.empty() ? -1 : openPrivateFolder(workFolder);
    if (!workFolder.empty() && folder < 0) {
        error = "cannot start " + program + ": " + workFolder + " is no private folder of this run";
        return -1;
    }
    struct FolderCloser {
        int fd;
        ~FolderCloser()
        {
            if (fd >= 0) ::close(fd);
        }
    } folderCloser{folder};
    int errPipe[2];
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        error = startFailure(program, errno);
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The folder itself, not its path: a name swapped meanwhile does not count.
    if (folder >= 0) posix_spawn_file_actions_addfchdir_np(&actions, folder);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
    // The program starts with no signal blocked and Ctrl-C and SIGTERM at their
    // defaults, whatever the calling thread blocks or catches.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    auto list = argv(program, arguments);
    std::string zone;
    auto environment = programEnvironment(zone);
    const int rc = posix_spawnp(&pid, program.c_str(), &actions, &attributes, list.data(), environment.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(errPipe[1]);
    if (rc != 0) {
        ::close(errPipe[0]);
        error = startFailure(program, rc);
        if (programMissing != nullptr) *programMissing = rc == ENOENT;
        return -1;
    }
    const size_t slot = rememberProgram(pid, folder);
    if (started) started(pid);
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(errPipe[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0 && diagnostics.size() < 65536) diagnostics.append(buffer, static_cast<size_t>(n));
    ::close(errPipe[0]);
    // Waited for without reaping first: until the slot is cleared, the
    // number cannot be taken by another process that a stop would hit.
    siginfo_t ended{};
    while (waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    // A stop under way still uses the folder: it is kept open until that is done.
    for (pid_t mine = pid; slot < kProgramSlots && !startedPrograms[slot].compare_exchange_strong(mine, 0); mine = pid)
        std::this_thread::yield();
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    error = program + " ended by signal " + std::to_string(WTERMSIG(status));
    return -1;
}

bool startedProgramsRunning()
{
    for (const auto &slot : startedPrograms)
        if (slot.load() != 0) return true;
    return false;
}

void stopStartedPrograms()
{
    for (size_t i = 0; i < kProgramSlots; ++i)
        if (pid_t pid = startedPrograms[i].load();
            pid > 0 && startedPrograms[i].compare_exchange_strong(pid, kSlotStopping)) {
            ::kill(pid, SIGKILL);
            // Once it is gone (not yet reaped: its wait does that), nothing
            // writes into its folder any more.
            siginfo_t ended{};
            while (::waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
            }
            if (startedFolders[i] >= 0) removeFilesInOpenedFolder(startedFolders[i]);
            startedPrograms[i].store(pid);
        }
}

// PATH finds it.
const char kGpsBabelProgram[] = "gpsbabel";

std::string gpsBabelProgram() { return kGpsBabelProgram; }

// As posix_spawnp looks: each folder of PATH (an empty entry is the current one).
bool gpsBabelFound()
{
    const char *path = std::getenv("PATH");
    const std::string folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    for (;;) {
        const size_t end = folders.find(':', start);
        std::string folder = folders.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (folder.empty()) folder = ".";
        const std::string candidate = folder + "/" + kGpsBabelProgram;
        struct stat status {};
        if (::stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0)
            return true;
        if (end == std::string::npos) return false;
        start = end + 1;
    }
}

GpsBabelSource gpsBabelSource() { return GpsBabelSource::package; }

}  // namespace trk7700::client
