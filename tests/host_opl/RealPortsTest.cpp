/*
 * Checks what opening the real OPL3 ports reports without permission, and how root is given up for
 * the user named by SUDO_UID and SUDO_GID. Each scenario becomes one string: a forked child acts
 * it out and sends the string through a pipe, and the parent compares it with the expected text.
 * Assertions on the outcome therefore stay in the parent, where their failures count. The tests
 * about giving up root skip unless they start as root.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "HostOplTestSupport.h"
#include "platform/desktop/ports/RealPorts.h"

namespace {

constexpr uid_t NobodyId = 65534;

// Runs `body` in a child process (identity changes must not reach the test process) and
// returns the text it reports.
template <typename Body>
std::string inChild(Body body)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return "pipe failed";
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        const std::string report = body();
        ssize_t ignored = write(pipeEnds[1], report.data(), report.size());
        (void)ignored;
        // _exit skips the exit handlers and stdio buffers copied from the parent, so the child
        // prints no test output of its own.
        _exit(0);
    }
    // The parent's copy of the write end must be closed first: while it is open, read never
    // returns 0 and the loop below would hang.
    close(pipeEnds[1]);
    std::string report;
    char chunk[256];
    ssize_t got;
    while ((got = read(pipeEnds[0], chunk, sizeof chunk)) > 0)
        report.append(chunk, static_cast<size_t>(got));
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return report;
}

std::string openPorts(HostOptions options)
{
    std::string error;
    auto opl = HostOpl::open(options, error);
    return opl ? "opened" : error;
}

TEST(RealPortsTest, WithoutPermissionTheErrorSaysHowToGetIt)
{
    // The group changes before the user, because after setuid the process may no longer change its
    // group.
    const std::string report = inChild([] {
        // As root, become nobody first: that takes CAP_SYS_RAWIO away.
        if (geteuid() == 0 && (setgid(NobodyId) != 0 || setuid(NobodyId) != 0))
            return std::string("cannot become nobody");
        return openPorts(quietOptions("ports"));
    });
#if __has_include(<sys/io.h>)
    if (report.rfind("tonvex: cannot open the OPL3 ports", 0) == 0)
        GTEST_SKIP() << "this kernel has no port access at all: " << report;
    EXPECT_EQ(report,
              "tonvex: no permission for the OPL3 ports 0x220-0x223 (Operation not permitted): run as root or grant "
              "CAP_SYS_RAWIO, e.g. sudo tonvex ... or sudo setcap cap_sys_rawio+ep tonvex");
#else
    EXPECT_EQ(report, "tonvex: --opl=ports is not available on this platform");
#endif
}

#if __has_include(<sys/io.h>)

TEST(RealPortsTest, UnderSudoRootIsGivenUpForTheUserWhoRanIt)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root";
    struct Case {
        const char* uid;
        const char* gid;
        std::string expected;
    };
    const Case cases[] = {
        {"65534", "65534", "nobody, for good"},
        {nullptr, nullptr, "root"},  // plain root, not through sudo: nothing to give up
        {"65534x", "65534", "tonvex: cannot give up root: SUDO_UID or SUDO_GID is not a number"},
        {"65534", "", "tonvex: cannot give up root: SUDO_UID or SUDO_GID is not a number"},
    };
    for (const Case& c : cases) {
        const std::string report = inChild([&c] {
            // Clearing both keeps the values of a sudo that started the tests out of the case. A
            // null then means unset, while "" sets an empty value, which counts as not a number.
            unsetenv("SUDO_UID");
            unsetenv("SUDO_GID");
            if (c.uid)
                setenv("SUDO_UID", c.uid, 1);
            if (c.gid)
                setenv("SUDO_GID", c.gid, 1);
            std::string error;
            if (!RealPorts::dropExtraPrivilege(error))
                return error;
            if (getuid() == 0 && geteuid() == 0)
                return std::string("root");
            const bool nobody = getuid() == NobodyId && geteuid() == NobodyId && getgid() == NobodyId &&
                                getegid() == NobodyId && getgroups(0, nullptr) <= 1;
            // The real and effective IDs do not prove it alone: a saved user ID of 0 would let
            // setuid(0) succeed and bring root back.
            return std::string(nobody && setuid(0) != 0 ? "nobody, for good" : "half dropped");
        });
        EXPECT_EQ(report, c.expected) << (c.uid ? c.uid : "no SUDO_UID");
    }
}

TEST(RealPortsTest, BadSudoIdEndsTheOpeningBeforeThePortsAreTaken)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root";
    const std::string report = inChild([] {
        // To setresuid and its relatives an ID of -1 means "leave unchanged", so it must be
        // refused as a number.
        setenv("SUDO_UID", "-1", 1);
        setenv("SUDO_GID", "0", 1);
        return openPorts(quietOptions("ports"));
    });
    EXPECT_EQ(report, "tonvex: cannot give up root: SUDO_UID or SUDO_GID is not a number");
}

#endif

} // namespace
