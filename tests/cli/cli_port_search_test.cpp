// trk7700 --port auto: the search finds a logger whose banner comes late (a
// busy computer, a radio link), and when it finds none it says, port by port,
// why, as --port N says it of one port: held by which program, or silent.
// Each case runs trk7700 as a program against the simulated logger.
#include "support/command_line.h"
#include "support/device_fixture.h"

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <sys/wait.h>
#include <sys/file.h>
#include <unistd.h>

using namespace trk7700;
using namespace trk7700::testing;

namespace {

bool contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

class PortSearchTest : public DeviceTest {
protected:
    CommandRun run(const std::vector<std::string> &arguments) { return runCommand(dir.path(), arguments); }
};

// Another process that holds a port, as a terminal program would: it opens
// and locks the device and keeps it until it is ended.
class PortHolder {
public:
    explicit PortHolder(const std::string &device)
    {
        int ready[2];
        if (::pipe(ready) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
            const char held = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
            [[maybe_unused]] const ssize_t told = ::write(ready[1], &held, 1);
            for (;;) ::pause();
        }
        ::close(ready[1]);
        char held = 'n';
        holds_ = pid_ > 0 && ::read(ready[0], &held, 1) == 1 && held == 'y';
        ::close(ready[0]);
    }
    ~PortHolder()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    PortHolder(const PortHolder &) = delete;
    PortHolder &operator=(const PortHolder &) = delete;
    bool holds() const { return holds_; }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    bool holds_ = false;
};

}  // namespace

TEST_F(PortSearchTest, ALoggerWhoseBannerComesLateIsFound)
{
    logger->setFaults({sim::Fault{sim::FaultKind::lateReply, static_cast<int>(sim::FaultTarget::banner), 0, 700}});
    const CommandRun r = run({"--port", "auto", "info"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "Connected to the logger on COM3")) << r.err;
}

TEST_F(PortSearchTest, FindingNoLoggerIsToldPortByPort)
{
    // COM3 stays silent; COM5 is held by another process.
    logger->setFaults({sim::Fault{sim::FaultKind::silence, static_cast<int>(sim::FaultTarget::banner)}});
    auto held = addLogger(5);
    const PortHolder holder(held->slavePath());
    ASSERT_TRUE(holder.holds());

    const CommandRun r = run({"--port", "auto", "info"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_TRUE(contains(r.err, "no logger found on any port")) << r.err;
    EXPECT_TRUE(contains(r.err, "COM3 (")) << r.err;
    EXPECT_TRUE(contains(r.err, "opens, but no logger greeted on it")) << r.err;
    EXPECT_TRUE(contains(r.err, "COM5 (")) << r.err;
    EXPECT_TRUE(contains(r.err, "is in use by another program: ")) << r.err;
    EXPECT_TRUE(contains(r.err, "(process " + std::to_string(holder.pid()) + ")")) << r.err;

    // With no port there at all, the search says so.
    logger.reset();
    ::unsetenv("TRK7700_PORT_DIR");
    ::setenv("TRK7700_PORT_DIR", (dir / "empty-ports").c_str(), 1);
    std::filesystem::create_directories(dir / "empty-ports");
    const CommandRun none = run({"--port", "auto", "info"});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_TRUE(contains(none.err, "No port is there at all")) << none.err;
}
