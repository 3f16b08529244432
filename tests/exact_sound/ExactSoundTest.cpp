// The exact sound through the programs: `--emulator=nuked` (tonvex's own core) writes the sound
// of the WAV files that `--emulator=nuked-reference` (Debian's Nuked OPL3) writes, sample for
// sample, from the player and from tonvex-render, for the repository's songs and a real
// soundtrack on two-op and four-op banks at the usual rates and an odd one.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/RunProgram.h"
#include "support/ScratchFolder.h"
#include "support/SongMessages.h"
#include "support/WavContents.h"

namespace {

const std::string Player = std::string(TONVEX_BINARY_DIR) + "/tonvex";
const std::string Render = TONVEX_RENDER;
const std::string Demo = std::string(TONVEX_SOURCE_DIR) + "/examples/tonvex-demo.mid";

// Two-op (AIL), partly four-op (Doom's DMX), four-op throughout (AIL), a mix of both.
constexpr int Banks[] = {0, 5, 8, 51};
// 4 banks and 5 rates: over 20 songs every bank meets every rate.
constexpr unsigned Rates[] = {22050, 44100, 48000, 49716, 31337};
// The player's share of each song: enough for its first notes, the soundtrack's included.
constexpr int PlayerSeconds = 10;
// tonvex-render plays a song whole; these of the soundtrack join the repository's songs.
constexpr size_t RenderedRealSongs = 2;

struct SongCase {
    std::string path;
    int bank = 0;
    unsigned rateHz = 44100;
};

void PrintTo(const SongCase& c, std::ostream* out)
{
    *out << c.path << " bank " << c.bank << " at " << c.rateHz << " Hz";
}

std::string caseName(const testing::TestParamInfo<SongCase>& info)
{
    std::string name = std::filesystem::path(info.param.path).stem().string() + "_bank" +
                       std::to_string(info.param.bank) + "_" + std::to_string(info.param.rateHz);
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

// Each song on a bank and a rate of its own; `turn` shifts the pairing, so that the player and
// tonvex-render meet a song on different ones.
std::vector<SongCase> pairedWithBanksAndRates(const std::vector<std::string>& songs, size_t turn)
{
    std::vector<SongCase> cases;
    for (size_t i = 0; i < songs.size(); ++i)
        cases.push_back({songs[i], Banks[(i + turn) % std::size(Banks)], Rates[(i + 2 * turn) % std::size(Rates)]});
    return cases;
}

std::vector<SongCase> playerCases()
{
    std::vector<std::string> songs = repositorySongs();
    for (const std::string& song : realSongs())
        songs.push_back(song);
    return pairedWithBanksAndRates(songs, 0);
}

std::vector<SongCase> renderCases()
{
    std::vector<std::string> songs = repositorySongs();
    const std::vector<std::string> real = realSongs();
    for (size_t i = 0; i < real.size() && i < RenderedRealSongs; ++i)
        songs.push_back(real[i]);
    return pairedWithBanksAndRates(songs, 1);
}

// What one run left: its status and the samples of the file it wrote (none when none).
struct RunOutput {
    int status = -1;
    std::vector<int16_t> samples;
    std::string errors;
};

RunOutput playerOutput(const SongCase& c, const std::string& emulator, const ScratchFolder& folder)
{
    const std::string wav = folder.file(emulator + ".wav");
    const ProgramRun run = runProgramAt(Player,
                                        {"--fast", "--once", "--seconds=" + std::to_string(PlayerSeconds),
                                         "--emulator=" + emulator, "--rate=" + std::to_string(c.rateHz),
                                         "--wav=" + wav, c.path, std::to_string(c.bank)},
                                        300);
    return {run.timedOut ? -1 : run.status, readWav(wav).samples, run.errors};
}

RunOutput renderOutput(const SongCase& c, const std::string& emulator, const ScratchFolder& folder)
{
    const std::string out = folder.file(emulator);
    const ProgramRun run = runProgramAt(Render,
                                        {"--format=wav", "--jobs=1", "--out=" + out, "--emulator=" + emulator,
                                         "--bank=" + std::to_string(c.bank), "--rate=" + std::to_string(c.rateHz),
                                         c.path},
                                        300);
    const std::string wav = out + "/" + std::filesystem::path(c.path).stem().string() + ".wav";
    // Only the data chunk: tonvex-render's comment chunk names the emulator.
    return {run.timedOut ? -1 : run.status, readWav(wav).samples, run.errors};
}

// "" when both runs ended alike and wrote the same samples, else where they part.
std::string difference(const RunOutput& a, const RunOutput& b)
{
    if (a.status != b.status)
        return "status " + std::to_string(a.status) + " against " + std::to_string(b.status) + "\n" + a.errors +
               b.errors;
    if (a.samples.size() != b.samples.size())
        return std::to_string(a.samples.size()) + " samples against " + std::to_string(b.samples.size());
    for (size_t i = 0; i < a.samples.size(); ++i)
        if (a.samples[i] != b.samples[i])
            return "sample " + std::to_string(i) + " differs";
    return "";
}

using ProgramOutput = RunOutput (*)(const SongCase&, const std::string& emulator, const ScratchFolder&);

void expectBothNukedCoresAlike(ProgramOutput output, const SongCase& c)
{
    ScratchFolder folder;
    const RunOutput exact = output(c, "nuked", folder);
    const RunOutput reference = output(c, "nuked-reference", folder);
    if (exact.status == 0) {
        EXPECT_FALSE(exact.samples.empty());
    }
    EXPECT_EQ(difference(exact, reference), "");
}

class PlayerSong : public testing::TestWithParam<SongCase> {};

TEST_P(PlayerSong, BothNukedCoresWriteTheSameWav)
{
    expectBothNukedCoresAlike(playerOutput, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Songs, PlayerSong, testing::ValuesIn(playerCases()), caseName);

class RenderedSong : public testing::TestWithParam<SongCase> {};

TEST_P(RenderedSong, BothNukedCoresWriteTheSameWav)
{
    expectBothNukedCoresAlike(renderOutput, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Songs, RenderedSong, testing::ValuesIn(renderCases()), caseName);

// The comparison above would pass if both names led to one core: the fast core, which sounds
// otherwise, must be caught by it in both programs.
TEST(ExactSoundComparison, CatchesAnotherCore)
{
    ScratchFolder folder;
    for (const SongCase& c : {SongCase{Demo, 0, 44100}, SongCase{Demo, 8, 49716}}) {
        const RunOutput fast = playerOutput(c, "fast", folder);
        const RunOutput reference = playerOutput(c, "nuked-reference", folder);
        ASSERT_EQ(fast.status, 0) << fast.errors;
        EXPECT_NE(difference(fast, reference), "") << "player, bank " << c.bank;
        EXPECT_NE(difference(renderOutput(c, "fast", folder), renderOutput(c, "nuked-reference", folder)), "")
            << "tonvex-render, bank " << c.bank;
    }
}

} // namespace
