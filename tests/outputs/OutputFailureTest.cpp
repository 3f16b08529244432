// Every program and every output it writes, on a full device and past a file size limit (writes that fail
// part-way, as on a disk that fills): the status, the one line that names the file and the reason, and what is
// left (valid as far as it goes, or removed; a file that was to be replaced keeps its content).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/bankformats/BankFileWriters.h"
#include "tests/exits/WavFileCheck.h"
#include "platform/desktop/capture/SignalSafeFile.h"
#include "tests/host_opl/CaptureReaders.h"
#include "tests/support/RunProgram.h"
#include "tests/support/ScratchFolder.h"

namespace {

const std::string Tonvex = std::string(TONVEX_BINARY_DIR) + "/tonvex";
const std::string Banks = TONVEX_BANKS_TOOL;
const std::string Render = TONVEX_RENDER;
const std::string Synth = std::string(TONVEX_BINARY_DIR) + "/tonvex-synth";
const std::string Demo = std::string(TONVEX_SOURCE_DIR) + "/examples/tonvex-demo.mid";
constexpr char NoSpace[] = ": No space left on device\n";
constexpr char TooLarge[] = ": File too large\n";

// A bank file for the importer: 175 records, none of them silent.
std::vector<uint8_t> genmidiFile()
{
    std::vector<Op2Record> records(175);
    for (size_t i = 0; i < records.size(); ++i)
        records[i].name = "record " + std::to_string(i);
    return op2File(records);
}

// Standard output to /dev/null (not a file that the limit applies to), files no larger than `limit` (0: any size).
RunSetup outputDropped(rlim_t limit = 0)
{
    RunSetup setup;
    setup.output = "/dev/null";
    setup.fileSizeLimit = limit;
    return setup;
}

bool isCharacterDevice(const char* path)
{
    struct stat status;
    return stat(path, &status) == 0 && S_ISCHR(status.st_mode);
}

TEST(OutputFailure, EveryProgramAndOutputOnAFullDeviceIsStatusOneAndOneLine)
{
    ScratchFolder folder;
    const std::string bank = folder.write("bank.op2", genmidiFile());
    struct Case {
        const char* name;
        std::string program;
        std::vector<std::string> arguments;
        bool standardOutputFull;  // else the output named in the arguments is /dev/full
        std::string errors;
    };
    const std::string file = std::string("tonvex: /dev/full") + NoSpace;
    const std::string output = std::string("tonvex: standard output") + NoSpace;
    const std::string synthFile = std::string("tonvex-synth: /dev/full") + NoSpace;
    const Case cases[] = {
        {"--wav", Tonvex, {"--fast", "--once", "--wav=/dev/full", Demo}, false, file},
        {"--opl-log", Tonvex, {"--fast", "--once", "--opl=none", "--opl-log=/dev/full", Demo}, false, file},
        {"--dro", Tonvex, {"--fast", "--once", "--opl=none", "--dro=/dev/full", Demo}, false, file},
        {"--vgm", Tonvex, {"--fast", "--once", "--opl=none", "--vgm=/dev/full", Demo}, false, file},
        // The outputs opened before it go with the run.
        {"--wav, then a --vgm that fails", Tonvex,
         {"--fast", "--once", "--wav=" + folder.file("new.wav"), "--vgm=/dev/full", Demo}, false, file},
        {"playing", Tonvex, {"--fast", "--once", "--opl=none", Demo}, true, output},
        {"the tester", Tonvex, {"--fast", "--seconds=0.5", "--opl=none", Demo, "-1"}, true, output},
        {"the bank list", Tonvex, {}, true, output},
        {"--help", Tonvex, {"--help"}, true, output},
        {"--version", Tonvex, {"--version"}, true, output},
        {"tonvex-banks --text", Banks, {"--text"}, true, std::string("tonvex-banks: standard output") + NoSpace},
        {"tonvex-banks --help", Banks, {"--help"}, true, std::string("tonvex-banks: standard output") + NoSpace},
        {"tonvex-banks --version", Banks, {"--version"}, true, std::string("tonvex-banks: standard output") + NoSpace},
        {"tonvex-banks import-genmidi", Banks, {"import-genmidi", bank, "/dev/full"}, false,
         std::string("tonvex-banks: /dev/full") + NoSpace},
        {"tonvex-render --help", Render, {"--help"}, true, std::string("tonvex-render: standard output") + NoSpace},
        {"tonvex-render --version", Render, {"--version"}, true,
         std::string("tonvex-render: standard output") + NoSpace},
        {"tonvex-synth --help", Synth, {"--help"}, true, std::string("tonvex-synth: standard output") + NoSpace},
        {"tonvex-synth --wav", Synth, {"--input=-", "--output=none", "--wav=/dev/full"}, false, synthFile},
        {"tonvex-synth --opl-log", Synth, {"--input=-", "--output=none", "--opl-log=/dev/full"}, false, synthFile},
        {"tonvex-synth --dro", Synth, {"--input=-", "--output=none", "--dro=/dev/full"}, false, synthFile},
        {"tonvex-synth --vgm", Synth, {"--input=-", "--output=none", "--vgm=/dev/full"}, false, synthFile},
    };
    for (const Case& c : cases) {
        RunSetup setup;
        if (c.standardOutputFull)
            setup.output = "/dev/full";
        const ProgramRun run = runProgramAt(c.program, c.arguments, 60, setup);
        EXPECT_EQ(run.status, 1) << c.name;
        EXPECT_EQ(run.errors, c.errors) << c.name;
    }
    // Nothing was renamed over the device.
    EXPECT_TRUE(isCharacterDevice("/dev/full"));
    EXPECT_EQ(folder.names(), std::vector<std::string>{"bank.op2"});
}

// What is left of a capture that could not be written to its end: checked against the complete one.
using CutCheck = std::function<void(const std::string& cut, const std::string& complete)>;

bool startsWith(const std::vector<TimedWrite>& writes, const std::vector<TimedWrite>& prefix)
{
    return prefix.size() <= writes.size() && std::equal(prefix.begin(), prefix.end(), writes.begin());
}

void checkWav(const std::string& cut, const std::string& complete)
{
    const std::string bytes = readWholeFile(cut);
    EXPECT_EQ(wavFault(bytes, 44100), "");
    EXPECT_EQ(readWholeFile(complete).compare(44, bytes.size() - 44, bytes, 44), 0) << "not the sound's beginning";
}

void checkLog(const std::string& cut, const std::string& complete)
{
    const std::string text = readWholeFile(cut);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(readWholeFile(complete).compare(0, text.size(), text), 0) << "not the log's beginning";
}

void checkDro(const std::string& cut, const std::string& complete)
{
    const DroContents dro = readDro(cut);
    ASSERT_TRUE(dro.ok);
    EXPECT_EQ(dro.totalMs, dro.endMs);
    EXPECT_GT(dro.writes.size(), 1u);
    EXPECT_TRUE(startsWith(readDro(complete).writes, dro.writes));
}

void checkVgm(const std::string& cut, const std::string& complete)
{
    const VgmContents vgm = readVgm(cut);
    ASSERT_TRUE(vgm.ok);
    EXPECT_TRUE(vgm.ended);
    EXPECT_EQ(vgm.eofOffset, vgm.fileSize - 4);
    EXPECT_EQ(vgm.totalSamples, vgm.endSamples);
    EXPECT_FALSE(vgm.writes.empty());
    EXPECT_TRUE(startsWith(readVgm(complete).writes, vgm.writes));
}

struct CaptureCase {
    const char* option;
    const char* name;
    bool sound;  // the WAV needs the emulator; the register captures are quicker without it
    CutCheck check;

    // The song once; or, for a register capture, long enough to take more than a flush of its buffer.
    std::vector<std::string> arguments(const std::string& path, bool longRun) const
    {
        return {option + path, "--fast", longRun && !sound ? "--seconds=300" : "--once", sound ? "--opl=emu" : "--opl=none",
                Demo};
    }
};

const CaptureCase CaptureCases[] = {{"--wav=", "song.wav", true, checkWav},
                                    {"--opl-log=", "song.log", false, checkLog},
                                    {"--dro=", "song.dro", false, checkDro},
                                    {"--vgm=", "song.vgm", false, checkVgm}};

// The limit falls after a flush: what is left ends where the last whole flush ended.
TEST(OutputFailure, APartWayFailureLeavesTheCaptureValidUpToItsLastWholeFlush)
{
    constexpr rlim_t Limit = 70000;
    for (const CaptureCase& c : CaptureCases) {
        SCOPED_TRACE(c.option);
        ScratchFolder folder;
        const std::string complete = folder.file(std::string("complete-") + c.name);
        const std::string cut = folder.file(c.name);
        ASSERT_EQ(runProgram(c.arguments(complete, true), 120, outputDropped()).status, 0);
        const ProgramRun run = runProgram(c.arguments(cut, true), 120, outputDropped(Limit));
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.errors, "tonvex: " + cut + TooLarge);
        ASSERT_TRUE(std::filesystem::exists(cut));
        const uintmax_t size = std::filesystem::file_size(cut);
        EXPECT_LE(size, Limit);
        EXPECT_GT(size + SignalSafeFile::BufferBytes, Limit);
        c.check(cut, complete);
    }
}

// A run on the virtual clock replaces an existing file only with a complete one, keeping its permissions (and the
// link that leads to it); one that fails leaves it as it was and no temporary file behind.
TEST(OutputFailure, AFileThatExistedKeepsItsContentUntilTheNewOneIsComplete)
{
    for (const CaptureCase& c : CaptureCases) {
        SCOPED_TRACE(c.option);
        ScratchFolder folder;
        const std::string complete = folder.file(std::string("complete-") + c.name);
        const std::string existing = folder.write(c.name, std::string("old content"));
        std::filesystem::permissions(existing, std::filesystem::perms(0640));
        ASSERT_EQ(runProgram(c.arguments(complete, false), 120, outputDropped()).status, 0);

        const ProgramRun failed = runProgram(c.arguments(existing, false), 120, outputDropped(1000));
        EXPECT_EQ(failed.status, 1);
        EXPECT_EQ(failed.errors, "tonvex: " + existing + TooLarge);
        EXPECT_EQ(readWholeFile(existing), "old content");
        EXPECT_EQ(folder.names(), (std::vector<std::string>{std::string("complete-") + c.name, c.name}));

        const std::string link = folder.file("link");
        std::filesystem::create_symlink(c.name, link);
        const ProgramRun replaced = runProgram(c.arguments(link, false), 120, outputDropped());
        EXPECT_EQ(replaced.status, 0);
        EXPECT_EQ(replaced.errors, "");
        EXPECT_TRUE(std::filesystem::is_symlink(link));
        EXPECT_EQ(readWholeFile(existing), readWholeFile(complete));
        EXPECT_EQ(std::filesystem::status(existing).permissions(), std::filesystem::perms(0640));
        EXPECT_EQ(folder.names().size(), 3u);
    }
}

// Whole files (the importer's bank text, the renderer's audio files) appear only complete: a failure leaves none,
// and an existing one as it was.
TEST(OutputFailure, AWholeFileThatFailsPartWayLeavesNothingOfItself)
{
    ScratchFolder folder;
    const std::string bank = folder.write("bank.op2", genmidiFile());
    const std::string song = folder.file("tonvex-demo.mid");
    std::filesystem::copy_file(Demo, song);
    const std::string existing = folder.write("existing.txt", std::string("old bank text"));
    const RunSetup limited = outputDropped(4096);

    const ProgramRun fresh = runProgramAt(Banks, {"import-genmidi", bank, folder.file("new.txt")}, 60, limited);
    EXPECT_EQ(fresh.status, 1);
    EXPECT_EQ(fresh.errors, "tonvex-banks: " + folder.file("new.txt") + TooLarge);
    const ProgramRun replacing = runProgramAt(Banks, {"import-genmidi", bank, existing}, 60, limited);
    EXPECT_EQ(replacing.status, 1);
    EXPECT_EQ(replacing.errors, "tonvex-banks: " + existing + TooLarge);
    EXPECT_EQ(readWholeFile(existing), "old bank text");

    const ProgramRun rendered = runProgramAt(Render, {"--format=wav", song}, 120, limited);
    EXPECT_EQ(rendered.status, 1);
    EXPECT_EQ(rendered.errors.rfind("tonvex-render: " + song + ": ", 0), 0u) << rendered.errors;
    EXPECT_NE(rendered.errors.find("File too large"), std::string::npos) << rendered.errors;
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"bank.op2", "existing.txt", "tonvex-demo.mid"}));
}

// Standard output that fails part-way is an error; one whose reader has gone (a closed pipe) ends quietly.
TEST(OutputFailure, StandardOutputFailingPartWayIsAnErrorAndAClosedPipeIsNot)
{
    struct Case {
        std::string program;
        std::vector<std::string> arguments;
        const char* name;  // the program's, in its messages
    };
    const Case cases[] = {
        {Tonvex, {"--help"}, "tonvex"},
        {Tonvex, {}, "tonvex"},
        {Tonvex, {"--fast", "--once", "--opl=none", Demo}, "tonvex"},
        {Banks, {"--text"}, "tonvex-banks"},
        {Render, {"--help"}, "tonvex-render"},
        {Synth, {"--help"}, "tonvex-synth"},
    };
    for (const Case& c : cases) {
        ScratchFolder folder;
        const std::string first = c.arguments.empty() ? "" : c.arguments[0];
        RunSetup limited;
        limited.output = folder.file("output.txt");
        limited.fileSizeLimit = 200;
        const ProgramRun cut = runProgramAt(c.program, c.arguments, 60, limited);
        EXPECT_EQ(cut.status, 1) << c.name << " " << first;
        EXPECT_EQ(cut.errors, std::string(c.name) + ": standard output" + TooLarge) << c.name << " " << first;
        EXPECT_EQ(std::filesystem::file_size(folder.file("output.txt")), 200u) << c.name << " " << first;

        RunSetup closed;
        closed.outputPipeClosed = true;
        const ProgramRun quiet = runProgramAt(c.program, c.arguments, 60, closed);
        EXPECT_EQ(quiet.status, 0) << c.name << " " << first;
        EXPECT_EQ(quiet.errors, "") << c.name << " " << first;
    }
}

// A live capture grows under its own name while the music plays: when the disk fills, the music plays on to its
// end and the file is left valid as far as it got.
TEST(OutputFailure, ALiveCaptureThatFailsIsLeftValidAndTheMusicPlaysOn)
{
    ScratchFolder folder;
    const std::string wav = folder.file("live.wav");
    setenv("SDL_AUDIODRIVER", "tonvex-test-none", 1);
    const ProgramRun run = runProgram({"--seconds=1.2", "--wav=" + wav, Demo}, 60, outputDropped(100000));
    unsetenv("SDL_AUDIODRIVER");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors.rfind("tonvex: no sound device (", 0), 0u) << run.errors;
    EXPECT_TRUE(run.errors.ends_with("\ntonvex: " + wav + TooLarge)) << run.errors;
    EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 2) << run.errors;
    const std::string bytes = readWholeFile(wav);
    EXPECT_EQ(wavFault(bytes, 44100), "");
    EXPECT_LE(bytes.size(), 100000u);
}

// Live captures of the player and of the synth that a signal ends after the disk filled (or while their last
// writes fail in the emergency actions, on a slow machine): the program ends by the signal, the failure is one
// line, and the WAV is valid as far as it got.
TEST(OutputFailure, ASignalAfterAFailedWriteStillLeavesAValidFileAndOneLine)
{
    struct Case {
        std::string program;
        std::vector<std::string> arguments;  // the WAV's option comes first
        std::string name;
    };
    const Case cases[] = {
        {Tonvex, {"--opl=emu", "--seconds=30", Demo}, "tonvex"},
        {Synth, {"--input=-", "--output=none"}, "tonvex-synth"},
    };
    setenv("SDL_AUDIODRIVER", "tonvex-test-none", 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        const std::string wav = folder.file("live.wav");
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.begin(), "--wav=" + wav);
        RunSetup setup = outputDropped(100000);
        setup.inputHeldOpen = true;
        // About 0.6 s of sound fill the limit.
        setup.signalAfterSeconds = 1.5;
        const ProgramRun run = runProgramAt(c.program, arguments, 60, setup);
        EXPECT_EQ(run.status, 128 + SIGTERM);
        const std::string line = c.name + ": " + wav + TooLarge;
        EXPECT_TRUE(run.errors.ends_with(line)) << run.errors;
        EXPECT_EQ(run.errors.find(line), run.errors.size() - line.size()) << run.errors;
        const std::string bytes = readWholeFile(wav);
        EXPECT_EQ(wavFault(bytes, 44100), "");
        EXPECT_LE(bytes.size(), 100000u);
    }
    unsetenv("SDL_AUDIODRIVER");
}

} // namespace
