// tonvex-synth on raw MIDI bytes: from standard input and from a FIFO it plays and ends; random
// bytes are survived; an input that cannot be had is one clear line.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <random>

#include "fm/banks/BankFile.h"
#include "library/LibraryRig.h"
#include "support/ScratchFolder.h"
#include "synth_program/SynthProgram.h"

namespace {

struct WavFile {
    uint32_t rate = 0;
    std::vector<int16_t> samples;
    bool valid = false;
};

// Reads the plain layout only: a 44-byte header with the samples right behind it. `valid` means
// both sizes in the header agree with the file's real length. One second of 16-bit stereo at 22050
// Hz is 88200 bytes of data, so the file has 88244 and the RIFF size must be 88236. A file shorter
// than the header comes back with `valid` false and no samples.
WavFile readWav(const std::string& path)
{
    WavFile wav;
    const std::string file = readWholeFile(path);
    if (file.size() < 44)
        return wav;
    uint32_t riff = 0, data = 0;
    std::memcpy(&riff, file.data() + 4, 4);
    std::memcpy(&wav.rate, file.data() + 24, 4);
    std::memcpy(&data, file.data() + 40, 4);
    wav.valid = riff == file.size() - 8 && data == file.size() - 44;
    wav.samples.resize((file.size() - 44) / 2);
    std::memcpy(wav.samples.data(), file.data() + 44, wav.samples.size() * 2);
    return wav;
}

// `from` and `to` count samples, not frames, and a `to` past the end stops at the end. Widening to
// int first lets -32768 give 32768.
int peakOf(const std::vector<int16_t>& samples, size_t from, size_t to)
{
    int peak = 0;
    for (size_t i = from; i < to && i < samples.size(); ++i)
        peak = std::max(peak, std::abs(int{samples[i]}));
    return peak;
}

// `mkstemp` writes the unique ending into `name` itself and creates the file. Only the name is
// kept; removing the file is up to the caller.
std::string scratchFile(const char* stem)
{
    std::string name = std::string("/tmp/tonvex-synth-") + stem + "-XXXXXX";
    close(mkstemp(name.data()));
    return name;
}

TEST(SynthRawInput, StandardInputPlaysAndEndsAfterItsRingOut)
{
    const std::string wav = scratchFile("stdin");
    SynthProcess synth;
    ASSERT_TRUE(synth.start({"--input=-", "--output=none", "--rate=22050", "--wav=" + wav}));
    // A short note, then nothing for a while: it is heard, then dies away.
    ASSERT_TRUE(synth.write({0xC0, 0, 0x90, 60, 100}));
    // Input stays open but quiet here: the synth has to go on playing in real time without new
    // bytes.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(synth.write({0x80, 60, 0}));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto closed = std::chrono::steady_clock::now();
    const ProgramRun run = synth.finish(5000);
    const double ending = std::chrono::duration<double>(std::chrono::steady_clock::now() - closed).count();
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.output, "");
    EXPECT_LT(ending, 2.5);  // a ring-out of at most 2 s
    const WavFile file = readWav(wav);
    unlink(wav.c_str());
    ASSERT_TRUE(file.valid);
    EXPECT_EQ(file.rate, 22050u);
    EXPECT_GT(peakOf(file.samples, 0, file.samples.size()), 1000);
    // 2 * 2205 samples are 2205 frames, the last 0.1 s at this rate.
    EXPECT_LT(peakOf(file.samples, file.samples.size() - 2 * 2205, file.samples.size()), 100);  // died away
}

// The note is never released, so the ring-out has to run to its limit. The lower bound catches a
// program that stops as soon as its input ends, the upper one a program that waits for silence.
TEST(SynthRawInput, AHeldNoteRingsOutForTwoSecondsAtMost)
{
    SynthProcess synth;
    ASSERT_TRUE(synth.start({"--input=-", "--output=none"}));
    ASSERT_TRUE(synth.write({0x90, 60, 100}));
    const auto closed = std::chrono::steady_clock::now();
    const ProgramRun run = synth.finish(5000);
    const double ending = std::chrono::duration<double>(std::chrono::steady_clock::now() - closed).count();
    EXPECT_EQ(run.status, 0);
    EXPECT_GT(ending, 1.8);
    EXPECT_LT(ending, 3.0);
}

TEST(SynthRawInput, RandomBytesAreSurvived)
{
    // The fixed seed gives the same 65536 bytes in each run, so a failure can be repeated.
    std::mt19937 random(23);
    std::vector<uint8_t> bytes(1 << 16);
    for (uint8_t& b : bytes)
        b = static_cast<uint8_t>(random());
    SynthProcess synth;
    // Logging to /dev/null keeps the register log at work under the flood without leaving a file.
    ASSERT_TRUE(synth.start({"--input=-", "--output=none", "--opl-log=/dev/null"}));
    EXPECT_TRUE(synth.write(bytes));
    const ProgramRun run = synth.finish(30000);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.errors, "");
}

TEST(SynthRawInput, AFifoWaitsForItsWriterAndEndsWhenItLeaves)
{
    const std::string fifo = scratchFile("fifo");
    // `mkfifo` fails on a path that exists, so the file that reserved the name has to go first.
    unlink(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    SynthProcess synth;
    ASSERT_TRUE(synth.start({"--input=" + fifo, "--output=none"}));
    EXPECT_TRUE(synth.runningAfter(500));  // no writer yet: it waits
    // Opening a FIFO for writing blocks until a reader has it open, so on return the synth is
    // known to hold its end.
    const int writer = open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    const uint8_t note[] = {0x90, 60, 100, 0x80, 60, 0};
    EXPECT_EQ(write(writer, note, sizeof note), static_cast<ssize_t>(sizeof note));
    // A writer that is connected but silent is not the end of input.
    EXPECT_TRUE(synth.runningAfter(300));
    // Closing the last writer is what gives the reader its end of file.
    close(writer);
    const ProgramRun run = synth.finish(5000);
    unlink(fifo.c_str());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.errors, "");
}

// One run that must fail. `status` is 2 when the command line is refused and 1 when something it
// asks for cannot be had.
struct RefusalCase {
    const char* what;
    std::vector<std::string> arguments;
    int status;
    std::string error;  // the start of the one line
};

// The register writes of a log, without their ticks (which follow the wall clock).
std::string writesOf(const std::string& log)
{
    std::string writes;
    for (size_t at = 0; at < log.size();) {
        // A last line without a newline ends at the end of the log.
        const size_t end = std::min(log.find('\n', at), log.size());
        const size_t blank = log.find(' ', at);
        // The first blank ends the tick. From "7 ab" and its newline, `blank` is 1 and `end` is 4,
        // so three characters are kept: "ab" and the newline. In a line with no blank the search
        // runs on past `end`, and the line is skipped.
        if (blank < end)
            writes += log.substr(blank + 1, end - blank);
        at = end + 1;
    }
    return writes;
}

// A bank file whose bank 0 is the built-in bank 8 plays as --bank=8 does, four-op choice included.
TEST(SynthRawInput, ABankFilesBankPlaysAsTheSameBuiltInBank)
{
    ScratchFolder folder;
    BankSet moved = builtInBanks();
    // Only slot 0 changes, so the second run can match the first only if it plays from the file:
    // the built-in bank 0 is not what `--bank=8` plays.
    moved.slots[0] = builtInBanks().slots[8];
    const std::string banks = folder.write("moved.tvb", bankFileBytes(moved));
    // The input is a regular file, which ends by itself, so nothing has to be written to the
    // synth. Neither note is released.
    const std::string song = folder.write("chord.raw", std::vector<uint8_t>{0xC0, 5, 0x90, 60, 100, 0x90, 64, 100});
    std::string logs[2];
    const std::vector<std::string> choices[2] = {{"--bank=8"}, {"--bank-file=" + banks, "--bank=0"}};
    for (int i = 0; i < 2; ++i) {
        const std::string log = folder.file("log" + std::to_string(i));
        std::vector<std::string> arguments{"--input=" + song, "--output=none", "--opl-log=" + log};
        arguments.insert(arguments.end(), choices[i].begin(), choices[i].end());
        SynthProcess synth;
        ASSERT_TRUE(synth.start(arguments));
        const ProgramRun run = synth.finish(10000);
        EXPECT_EQ(run.status, 0) << run.errors;
        logs[i] = writesOf(readWholeFile(log));
    }
    // Two empty logs would be equal too; this makes sure there is something to compare.
    EXPECT_GT(logs[0].size(), 500u);
    EXPECT_EQ(logs[0], logs[1]);
}

TEST(SynthRawInput, WhatCannotBeHadIsOneLine)
{
    ScratchFolder folder;
    std::vector<uint8_t> damaged = bankFileBytes(builtInBanks());
    // One flipped bit in the last byte is enough to break the checksum.
    damaged.back() ^= 1;
    const std::string badBanks = folder.write("damaged.tvb", damaged);
    // No JACK server by this name: the default finds no input.
    const std::vector<std::string> noJack{"JACK_DEFAULT_SERVER=tonvex-test-none", "JACK_NO_START_SERVER=1"};
    const bool alsaMissing = access("/dev/snd/seq", F_OK) != 0;
    // Some cases would fail in two ways, and the expected text fixes which is told first. With no
    // JACK server, `--input=jack` and a damaged bank file must still name the bank file, and a bad
    // rate must be refused as an option.
    std::vector<RefusalCase> cases = {
        {"a missing file", {"--input=/nonexistent/song.raw", "--output=none"}, 1,
         "tonvex-synth: /nonexistent/song.raw: No such file or directory"},
        {"no JACK server", {"--input=jack", "--output=none"}, 1, "tonvex-synth: no JACK server is running"},
        {"an unwritable capture", {"--input=-", "--output=none", "--wav=/nonexistent/x.wav"}, 1,
         "tonvex-synth: cannot create '/nonexistent/x.wav'"},
        {"a silent bank", {"--input=-", "--output=none", "--bank=8", "--four-op=0"}, 1, "tonvex-synth: bank 8: the bank"},
        {"a bad option", {"--input=-", "--bank=52"}, 2, "tonvex-synth: bad option: --bank=52\nusage:"},
        {"a damaged bank file", {"--input=jack", "--bank-file=" + badBanks}, 1,
         "tonvex-synth: " + badBanks + ": bad checksum: the file is damaged\n"},
        {"a missing bank file", {"--bank-file=/nonexistent.tvb"}, 1,
         "tonvex-synth: /nonexistent.tvb: No such file or directory\n"},
        {"an argument", {"song.mid"}, 2, "tonvex-synth: bad argument: song.mid"},
        {"a rate out of range", {"--input=jack", "--rate=1000"}, 2, "tonvex-synth: bad option: --rate=1000"},
    };
    // These messages appear only on a machine without the sequencer device, so elsewhere the cases
    // are left out.
    if (alsaMissing) {
        cases.push_back({"no ALSA sequencer", {"--input=alsa", "--output=none"}, 1,
                         "tonvex-synth: no ALSA sequencer (/dev/snd/seq is missing): load it with 'modprobe snd-seq', "
                         "or use --input=jack or --input=FILE\n"});
        cases.push_back({"no input at all", {"--output=none"}, 1, "tonvex-synth: no MIDI input: no ALSA sequencer"});
    }
    for (const RefusalCase& c : cases) {
        SynthProcess synth;
        ASSERT_TRUE(synth.start(c.arguments, noJack));
        const ProgramRun run = synth.finish(5000);
        EXPECT_EQ(run.status, c.status) << c.what;
        // Cutting the output to the expected length compares its start and still shows the
        // differing text on failure.
        EXPECT_EQ(run.errors.substr(0, c.error.size()), c.error) << c.what;
        // A refused command line is followed by the usage text, so only status 1 promises a single
        // line.
        if (c.status == 1) {
            EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << c.what << ": " << run.errors;
        }
        EXPECT_EQ(run.output, "") << c.what;
    }
}

TEST(SynthRawInput, HelpAndVersion)
{
    SynthProcess help;
    ASSERT_TRUE(help.start({"--help"}));
    const ProgramRun helpRun = help.finish();
    EXPECT_EQ(helpRun.status, 0);
    EXPECT_EQ(helpRun.output.rfind("usage: tonvex-synth [options]\n", 0), 0u);
    SynthProcess version;
    ASSERT_TRUE(version.start({"--version"}));
    const ProgramRun versionRun = version.finish();
    // The whole output is compared, so the program must report the library's own version and
    // nothing else.
    EXPECT_EQ(versionRun.output, std::string("tonvex-synth ") + tonvex_version() + "\n");
}

} // namespace
