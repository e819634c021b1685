/*
 * Finds, on a POSIX system, why a COM port would not open by retracing the way to it: the number's
 * mapping, the entry, the device it names, access rights, an open and an exclusive flock. The
 * first check that fails sets the reason and only the fields that reason uses; a port that passes
 * all of them is opensNow. The device is opened only for a moment and closed before returning.
 */
#include "system/port_diagnosis.h"

#include "serial/port_map.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace trk7700::client {
namespace {

using Reason = PortDiagnosis::Reason;
using Kind = PortDiagnosis::Kind;

std::string comName(int comNumber) { return "COM" + std::to_string(comNumber); }

std::string linkTargetOf(const std::string &path)
{
    std::vector<char> buffer(4096);
    const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size() - 1);
    return n > 0 ? std::string(buffer.data(), static_cast<size_t>(n)) : std::string();
}

// At the stat step only non-character modes arrive here; a character device arrives only after
// isatty has refused it, hence notTerminal.
Kind kindOf(mode_t mode)
{
    if (S_ISREG(mode)) return Kind::regularFile;
    if (S_ISDIR(mode)) return Kind::folder;
    if (S_ISFIFO(mode)) return Kind::fifo;
    if (S_ISSOCK(mode)) return Kind::socket;
    if (S_ISBLK(mode)) return Kind::blockDevice;
    if (S_ISCHR(mode)) return Kind::notTerminal;
    return Kind::other;
}

// Tried in order: a number below one, then TRK7700_PORT_DIR when set (even empty), then the active
// port folder, and only then the list of automatically numbered devices.
void diagnoseNotMapped(PortDiagnosis &d)
{
    if (d.comNumber <= 0) {
        d.reason = Reason::numberedFromOne;
        return;
    }
    if (const char *dir = std::getenv("TRK7700_PORT_DIR"); dir != nullptr) {
        d.reason = dir[0] == '\0' ? Reason::variableEmpty : Reason::notInVariableFolder;
        d.folder = dir;
        return;
    }
    d.folder = serial::activePortDirectory();
    if (!d.folder.empty()) {
        d.reason = Reason::notInPortFolder;
        return;
    }
    d.reason = Reason::notNumbered;
    d.devices = serial::automaticPortDevices();
}

// The program name of a process: argv[0]'s last part, else its comm.
std::string processName(const std::string &pid)
{
    // cmdline holds the arguments separated by NUL bytes, so reading up to the first NUL gives
    // argv[0]; it is empty for kernel threads, whose comm is used instead.
    std::ifstream cmdline("/proc/" + pid + "/cmdline", std::ios::binary);
    std::string argv0;
    std::getline(cmdline, argv0, '\0');
    if (!argv0.empty()) {
        const auto slash = argv0.rfind('/');
        return slash == std::string::npos ? argv0 : argv0.substr(slash + 1);
    }
    std::ifstream comm("/proc/" + pid + "/comm");
    std::string name;
    std::getline(comm, name);
    return name.empty() ? "?" : name;
}

// The processes that hold the character device open, as far as /proc shows
// them (other users' processes only to root).
std::vector<PortDiagnosis::Holder> holdersOf(dev_t device)
{
    std::vector<PortDiagnosis::Holder> holders;
    DIR *proc = ::opendir("/proc");
    if (proc == nullptr) return holders;
    while (const dirent *p = ::readdir(proc)) {
        char *end = nullptr;
        const long pid = std::strtol(p->d_name, &end, 10);
        // Only fully numeric names are process folders; others such as self are skipped.
        if (pid <= 0 || *end != '\0') continue;
        const std::string fdFolder = std::string("/proc/") + p->d_name + "/fd";
        DIR *fds = ::opendir(fdFolder.c_str());
        if (fds == nullptr) continue;
        bool holds = false;
        while (const dirent *f = ::readdir(fds)) {
            if (f->d_name[0] == '.') continue;
            struct stat info {};
            // stat follows each fd link to the open file, and a character device with the same
            // st_rdev is the port.
            if (::stat((fdFolder + "/" + f->d_name).c_str(), &info) == 0 && S_ISCHR(info.st_mode) &&
                info.st_rdev == device) {
                holds = true;
                break;
            }
        }
        ::closedir(fds);
        if (holds) holders.push_back({pid, processName(p->d_name), pid == static_cast<long>(::getpid())});
    }
    ::closedir(proc);
    return holders;
}

void inUse(PortDiagnosis &d, dev_t rdev)
{
    d.reason = Reason::inUse;
    d.holders = holdersOf(rdev);
}

void permissionDenied(PortDiagnosis &d, const struct stat &info)
{
    d.reason = Reason::permissionDenied;
    // The group is left empty when it is dialout or cannot be looked up.
    if (const struct group *g = ::getgrgid(info.st_gid); g != nullptr && std::strcmp(g->gr_name, "dialout") != 0)
        d.group = g->gr_name;
}

}  // namespace

PortDiagnosis diagnosePort(int comNumber)
{
    PortDiagnosis d;
    d.comNumber = comNumber;
    d.com = d.port = comName(comNumber);
    if (comNumber <= 0) {
        diagnoseNotMapped(d);
        return d;
    }
    d.entry = serial::resolvePortPath(comNumber);
    if (d.entry.empty()) {
        diagnoseNotMapped(d);
        return d;
    }
    d.port = d.com + " (" + d.entry + ")";

    struct stat link {};
    // lstat looks at the entry itself, so a link whose device is gone still passes here and is
    // told apart as dangling below.
    if (::lstat(d.entry.c_str(), &link) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            // In a port directory a missing entry means "not mapped"; an
            // automatically numbered device that is gone was unplugged.
            if (!serial::activePortDirectory().empty() || std::getenv("TRK7700_PORT_DIR") != nullptr)
                diagnoseNotMapped(d);
            else
                d.reason = Reason::unplugged;
            return d;
        }
        d.reason = Reason::cannotLook;
        d.error = std::strerror(errno);
        return d;
    }
    const std::string target = S_ISLNK(link.st_mode) ? linkTargetOf(d.entry) : std::string();
    d.port = d.com + " (" + d.entry + (target.empty() ? "" : " -> " + target) + ")";
    d.device = target.empty() ? d.entry : target;

    struct stat info {};
    // stat follows the link: ENOENT here after lstat succeeded means the link names nothing; with
    // EACCES only the entry's own information is at hand for the group.
    if (::stat(d.entry.c_str(), &info) != 0) {
        if (errno == ENOENT) {
            d.reason = Reason::dangling;
        } else if (errno == EACCES) {
            permissionDenied(d, link);
        } else {
            d.reason = Reason::cannotLook;
            d.error = std::strerror(errno);
        }
        return d;
    }
    if (!S_ISCHR(info.st_mode)) {
        d.reason = Reason::notSerial;
        d.kind = kindOf(info.st_mode);
        return d;
    }

    // access checks with the real user and groups; errors other than EACCES fall through to the
    // open, which reports them itself.
    if (::access(d.entry.c_str(), R_OK | W_OK) != 0 && errno == EACCES) {
        permissionDenied(d, info);
        return d;
    }
    // O_NONBLOCK keeps the open from waiting for a modem line, and O_NOCTTY keeps the port from
    // becoming this process's controlling terminal.
    const int fd = ::open(d.entry.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        d.error = std::strerror(error);
        if (error == EACCES || error == EPERM)
            permissionDenied(d, info);
        else if (error == EBUSY)
            inUse(d, info.st_rdev);
        else if (error == ENXIO || error == ENODEV || error == EIO)
            d.reason = Reason::noResponse;
        else
            d.reason = Reason::cannotOpen;
        return d;
    }
    if (::isatty(fd) != 1) {
        ::close(fd);
        d.reason = Reason::notSerial;
        d.kind = kindOf(info.st_mode);
        return d;
    }
    // Another program's exclusive flock on the device makes this fail at once; closing the
    // descriptor drops this check's own lock again.
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    if (locked)
        inUse(d, info.st_rdev);
    else
        d.reason = Reason::opensNow;
    return d;
}

}  // namespace trk7700::client
