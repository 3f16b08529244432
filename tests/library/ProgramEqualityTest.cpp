// The library renders what the program writes to its WAV file, sample for sample.
#include <gtest/gtest.h>

#include "emulator/EmulatorChoice.h"
#include "library/LibraryRig.h"

namespace {

// One comparison: the song's path is relative to the source folder, and the same four values set
// up both the library's render and the program's.
struct RenderCase {
    const char* song;
    int bank;
    const char* emulator;  // the program's --emulator
    unsigned rate;
};

// Found by gtest through argument-dependent lookup, so it must stay in RenderCase's namespace;
// without it a failing case is shown as raw bytes.
void PrintTo(const RenderCase& c, std::ostream* out)
{
    *out << c.song << " bank " << c.bank << " " << c.emulator << " " << c.rate << " Hz";
}

class ProgramEquality : public testing::TestWithParam<RenderCase> {};

TEST_P(ProgramEquality, LibraryFramesAreTheProgramsWavData)
{
    const RenderCase& c = GetParam();
    tonvex_settings settings = settingsFor(c.bank);
    settings.sample_rate = c.rate;
    settings.emulator = static_cast<int>(*emulatorNamed(c.emulator));
    const std::vector<int16_t> library = renderFile(sourcePath(c.song), settings);
    const std::vector<int16_t> program =
        programWav({"--fast", "--once", "--emulator=" + std::string(c.emulator), "--rate=" + std::to_string(c.rate),
                    sourcePath(c.song), std::to_string(c.bank)});
    // Both helpers return an empty vector on failure, so without this check two failed renders
    // would compare as equal.
    ASSERT_FALSE(program.empty());
    // Equal lengths come first, because firstDifference stops at the end of the shorter render and
    // would miss a missing tail.
    ASSERT_EQ(library.size(), program.size());
    // The index counts single values, left and right in turn: 2001 is the right sample of frame
    // 1000.
    EXPECT_EQ(firstDifference(library, program), library.size()) << "first different sample";
}

INSTANTIATE_TEST_SUITE_P(
    SongsAndBanks, ProgramEquality,
    testing::Values(RenderCase{"examples/tonvex-demo.mid", 0, "nuked", 44100},
                    RenderCase{"examples/tonvex-demo.mid", 5, "nuked", 44100},
                    RenderCase{"examples/tonvex-demo.mid", 8, "nuked", 44100},
                    RenderCase{"examples/tonvex-demo.mid", 51, "nuked", 44100},
                    RenderCase{"fuzz/seeds/loop-markers.mid", 0, "nuked", 44100},
                    RenderCase{"fuzz/seeds/four-op-bank.mid", 8, "nuked", 44100},
                    RenderCase{"fuzz/seeds/every-event.mid", 12, "nuked", 44100},
                    RenderCase{"examples/tonvex-demo.mid", 3, "nuked", 22050},
                    RenderCase{"fuzz/seeds/four-op-bank.mid", 8, "nuked-reference", 48000},
                    RenderCase{"examples/tonvex-demo.mid", 0, "fast", 49716}));

} // namespace
