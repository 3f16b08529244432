// Without anyone watching the register writes, those that repeat a register's value are left out
// before the emulator: the sound must be the one of the full stream, on both cores.
#include <gtest/gtest.h>

#include <map>

#include "library/LibraryRig.h"

namespace {

// Checks that watching the register writes does not change the sound, first in the library with a
// callback and then in the program with a log file. Each case is rendered unwatched and watched,
// and the samples are compared. The library test also counts repeated writes, since a song without
// them would not exercise the difference.
struct SongCase {
    const char* song;
    int bank;
    int emulator;
};

void PrintTo(const SongCase& c, std::ostream* out)
{
    *out << c.song << " bank " << c.bank << (c.emulator == TONVEX_EMULATOR_FAST ? " fast" : " nuked");
}

// Counts the writes that repeat what their register last got.
struct RepeatCount {
    std::map<uint16_t, uint8_t> held;
    size_t writes = 0;
    size_t repeats = 0;

    // Static, so that its address fits the plain function pointer in the settings; the object
    // comes back through the user pointer.
    static void record(void* user, uint64_t, uint16_t reg, uint8_t value)
    {
        auto& count = *static_cast<RepeatCount*>(user);
        ++count.writes;
        // For a register already held, emplace changes nothing and returns the old entry, so the
        // old value is still there to compare. The new value is stored only after that.
        const auto [it, added] = count.held.emplace(reg, value);
        if (!added && it->second == value)
            ++count.repeats;
        it->second = value;
    }
};

class RepeatedWrites : public testing::TestWithParam<SongCase> {};

TEST_P(RepeatedWrites, LibraryFramesAreTheSameWithAndWithoutARegisterCallback)
{
    const SongCase& c = GetParam();
    tonvex_settings settings = settingsFor(c.bank);
    settings.emulator = c.emulator;
    settings.loops = 0;
    const std::vector<int16_t> unwatched = renderFile(sourcePath(c.song), settings);
    RepeatCount count;
    settings.register_callback = &RepeatCount::record;
    settings.register_user = &count;
    const std::vector<int16_t> watched = renderFile(sourcePath(c.song), settings);
    // The song makes writes that the unwatched render leaves out.
    EXPECT_GT(count.repeats, 100u) << count.writes << " writes";
    // An empty result means that the render failed, and two empty ones would compare as equal.
    ASSERT_FALSE(watched.empty());
    ASSERT_EQ(unwatched.size(), watched.size());
    EXPECT_EQ(firstDifference(unwatched, watched), watched.size()) << "first different sample";
}

TEST_P(RepeatedWrites, ProgramWavIsTheSameWithAndWithoutARegisterCapture)
{
    const SongCase& c = GetParam();
    const std::string emulator = c.emulator == TONVEX_EMULATOR_FAST ? "fast" : "nuked";
    const std::vector<std::string> arguments = {"--fast", "--once", "--emulator=" + emulator, sourcePath(c.song),
                                                std::to_string(c.bank)};
    char log[] = "/tmp/tonvex-repeat-log-XXXXXX";
    close(mkstemp(log));
    std::vector<std::string> captured = arguments;
    // Options go in front, before the song and the bank number.
    captured.insert(captured.begin(), std::string("--opl-log=") + log);
    const std::vector<int16_t> unwatched = programWav(arguments);
    const std::vector<int16_t> watched = programWav(captured);
    const std::string capture = readWholeFile(log);
    unlink(log);
    // Shows that the program really captured writes in the watched run.
    EXPECT_FALSE(capture.empty());
    ASSERT_FALSE(watched.empty());
    // Compared as a plain condition, so a mismatch does not print the contents of both vectors.
    EXPECT_TRUE(unwatched == watched);
}

// Banks 0 and 8 run on both cores, bank 12 on the fast one only.
INSTANTIATE_TEST_SUITE_P(Songs, RepeatedWrites,
                         testing::Values(SongCase{"examples/tonvex-demo.mid", 0, TONVEX_EMULATOR_NUKED},
                                         SongCase{"examples/tonvex-demo.mid", 0, TONVEX_EMULATOR_FAST},
                                         SongCase{"examples/tonvex-demo.mid", 8, TONVEX_EMULATOR_NUKED},
                                         SongCase{"examples/tonvex-demo.mid", 8, TONVEX_EMULATOR_FAST},
                                         SongCase{"examples/tonvex-demo.mid", 12, TONVEX_EMULATOR_FAST}));

} // namespace
