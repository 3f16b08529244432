/*
 * Drives HostOpl by port writes, port reads and time steps, and checks its register log, its
 * status values, its count of rendered frames and its error texts. No test here needs a sound card
 * or real ports. The fixture supplies a scratch directory and a tick that the tests set by hand,
 * so the times in the log are exact. Tests that read the log close the HostOpl object first.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "HostOplTestSupport.h"

namespace {

struct HostOplPortTest : ::testing::Test {
    ScratchDirectory scratch;
    uint32_t tick = 0;

    // Opens a backend that logs to opl.log in the scratch directory. A failed EXPECT does not stop
    // the caller, so each test still has to check the pointer it gets.
    std::unique_ptr<HostOpl> openLogged(const std::string& backend)
    {
        HostOptions options = quietOptions(backend);
        options.oplLogFile = scratch.file("opl.log");
        std::string error;
        auto opl = HostOpl::open(options, error);
        EXPECT_TRUE(opl) << error;
        // The callback looks up the fixture's tick at the time of the call, so a test sets tick
        // before a write to choose its time in the log. It captures this, so the object must not
        // outlive the fixture.
        if (opl)
            opl->currentTick = [this] { return tick; };
        return opl;
    }
};

TEST_F(HostOplPortTest, PairsIndexAndDataWritesPerRegisterSet)
{
    auto opl = openLogged("none");
    ASSERT_TRUE(opl);
    // writeRegister also makes 41 status reads. The expected log has one line for each data write,
    // so reads and index writes must leave no trace in it.
    writeRegister(*opl, 0x0B0, 0x2E);
    tick = 1903;
    writeRegister(*opl, 0x105, 0x01);
    // Each set keeps its own index: a write to the second set does not disturb the first.
    opl->writePort(0x220, 0xA3);
    // The index port of the second set adds 0x100 to the register number, so index 0x04 here
    // appears as 104 in the log.
    opl->writePort(0x222, 0x04);
    opl->writePort(0x221, 0x7F);
    opl->writePort(0x223, 0x3F);
    // A second data write without a new index goes to the same register again.
    tick = 4294967295u;
    // The tick is now the largest 32-bit value, which the log must print unsigned, not as -1.
    opl->writePort(0x221, 0x80);
    // Ports outside 0x220-0x223 are not the chip's.
    opl->writePort(0x224, 0x11);
    opl->writePort(0x21F, 0x11);
    opl.reset();
    EXPECT_EQ(readText(scratch.file("opl.log")),
              "0 0B0 2E\n"
              "1903 105 01\n"
              "1903 0A3 7F\n"
              "1903 104 3F\n"
              "4294967295 0A3 80\n");
}

TEST_F(HostOplPortTest, StatusReadsShowIdleTimersOnEveryBackendWithoutTheChip)
{
    for (const char* backend : {"emu", "none"}) {
        auto opl = openLogged(backend);
        ASSERT_TRUE(opl);
        EXPECT_EQ(opl->readPort(0x220), 0x00) << backend;
        EXPECT_EQ(opl->readPort(0x222), 0x00) << backend;
        writeRegister(*opl, 0x004, 0x80);  // a timer reset leaves the status clear
        EXPECT_EQ(opl->readPort(0x220), 0x00) << backend;
        // A port that does not belong to the chip reads as all ones.
        EXPECT_EQ(opl->readPort(0x300), 0xFF) << backend;
    }
}

TEST_F(HostOplPortTest, NoneBackendHasNoEmulatorAndAdvancingDoesNothing)
{
    HostOptions options = quietOptions("none");
    std::string error;
    auto opl = HostOpl::open(options, error);
    ASSERT_TRUE(opl);
    EXPECT_FALSE(opl->hasEmulator);
    EXPECT_FALSE(opl->wantsSoundCard);
    playMiddleC(*opl);
    opl->advanceTo(2.0);
    EXPECT_EQ(opl->renderedFrames, 0u);
}

TEST_F(HostOplPortTest, WithoutAnySinkTheEmulatorIsNotRun)
{
    // --fast and no WAV: nothing would hear the sound, so none is made.
    auto opl = openLogged("emu");
    ASSERT_TRUE(opl);
    // The register log does not count as a sink for sound: openLogged asks for one and still no
    // emulator is kept.
    EXPECT_FALSE(opl->hasEmulator);
}

TEST_F(HostOplPortTest, BadCombinationsAndUncreatableFilesAreOneErrorLine)
{
    struct Case {
        const char* name;
        // A plain function pointer accepts only lambdas that capture nothing, so the missing path
        // is passed in as an argument.
        void (*set)(HostOptions&, const std::string& missing);
        std::string expected;
    };
    // The parent directory does not exist, so creating the file fails with the same message even
    // when the tests run as root.
    const std::string missing = scratch.file("no-such-dir/out");
    const Case cases[] = {
        {"wav with none", [](HostOptions& o, const std::string&) { o.opl = "none"; o.wavFile = "x.wav"; },
         "tonvex: --wav needs the emulator (--opl=emu), not --opl=none"},
        {"wav with ports", [](HostOptions& o, const std::string&) { o.opl = "ports"; o.wavFile = "x.wav"; },
         "tonvex: --wav needs the emulator (--opl=emu), not --opl=ports"},
        {"same file", [](HostOptions& o, const std::string&) { o.oplLogFile = "song.out"; o.vgmFile = "song.out"; },
         "tonvex: --opl-log and --vgm name the same file 'song.out'"},
        {"wav", [](HostOptions& o, const std::string& m) { o.wavFile = m; },
         "tonvex: cannot create '" + missing + "': No such file or directory"},
        {"log", [](HostOptions& o, const std::string& m) { o.oplLogFile = m; },
         "tonvex: cannot create '" + missing + "': No such file or directory"},
        {"dro", [](HostOptions& o, const std::string& m) { o.droFile = m; },
         "tonvex: cannot create '" + missing + "': No such file or directory"},
        {"vgm", [](HostOptions& o, const std::string& m) { o.vgmFile = m; },
         "tonvex: cannot create '" + missing + "': No such file or directory"},
    };
    for (const Case& c : cases) {
        HostOptions options = quietOptions();
        c.set(options, missing);
        std::string error;
        EXPECT_EQ(HostOpl::open(options, error), nullptr) << c.name;
        // The whole text is compared, so a trailing newline or a second message would fail the
        // case.
        EXPECT_EQ(error, c.expected) << c.name;
    }
}

TEST_F(HostOplPortTest, AdvancingBackwardsOrToNonsenseRendersNothing)
{
    HostOptions options = quietOptions();
    options.wavFile = scratch.file("out.wav");
    std::string error;
    auto opl = HostOpl::open(options, error);
    ASSERT_TRUE(opl) << error;
    opl->advanceTo(0.5);
    // Half a second at 44100 Hz is 22050 frames. The three calls below must leave that count
    // alone; NaN is the subtle one, since every ordering comparison with it is false.
    EXPECT_EQ(opl->renderedFrames, 22050u);
    opl->advanceTo(0.25);
    opl->advanceTo(-1.0);
    opl->advanceTo(std::nan(""));
    EXPECT_EQ(opl->renderedFrames, 22050u);
}

} // namespace
