#pragma once
#include <gtest/gtest.h>
#include <sndfile.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/RunProgram.h"
#include "support/ScratchFolder.h"
#include "tonvex/tonvex.h"

inline ProgramRun runRender(const std::vector<std::string>& arguments, int timeLimitSeconds = 120)
{
    return runProgramAt(TONVEX_RENDER, arguments, timeLimitSeconds);
}

// An audio file read back through libsndfile.
struct Decoded {
    // Stays false when libsndfile can't open the file, and the other fields then keep their empty
    // values.
    bool opened = false;
    int rate = 0;
    int channels = 0;
    int format = 0;
    std::vector<int16_t> samples;
    std::string title;
    std::string comment;

    size_t frames() const { return samples.size() / 2; }
};

inline Decoded decodeAudio(const std::string& path)
{
    Decoded decoded;
    // libsndfile wants the format field to be zero when a file is opened for reading.
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        return decoded;
    decoded.opened = true;
    decoded.rate = info.samplerate;
    decoded.channels = info.channels;
    decoded.format = info.format;
    std::vector<int16_t> block(2 * 4096);
    for (;;) {
        const sf_count_t got = sf_readf_short(file, block.data(), 4096);
        if (got <= 0)
            break;
        // Only the frames just read are copied; the rest of the block still holds older samples.
        decoded.samples.insert(decoded.samples.end(), block.begin(), block.begin() + 2 * got);
    }
    // A missing tag comes back as null, which must not be assigned to a std::string. The text
    // belongs to the open file, so it is copied before sf_close.
    if (const char* title = sf_get_string(file, SF_STR_TITLE))
        decoded.title = title;
    if (const char* comment = sf_get_string(file, SF_STR_COMMENT))
        decoded.comment = comment;
    sf_close(file);
    return decoded;
}

// What the library renders for a song file: the song, then `tailFrames` of its ring-out.
inline std::vector<int16_t> libraryRender(const std::string& path, int loops, size_t tailFrames = 0,
                                          size_t* songFrames = nullptr, int bank = 0,
                                          int emulator = TONVEX_EMULATOR_NUKED)
{
    tonvex_settings settings;
    tonvex_default_settings(&settings);
    settings.loops = loops;
    settings.bank = bank;
    settings.emulator = emulator;
    tonvex_player* player = nullptr;
    // On failure songFrames is left untouched, so a caller should start it at 0 to notice.
    if (tonvex_open_file(path.c_str(), &settings, &player) != TONVEX_OK)
        return {};
    std::vector<int16_t> samples;
    std::vector<int16_t> block(2 * 1000);
    for (;;) {
        const size_t got = tonvex_render(player, block.data(), 1000);
        samples.insert(samples.end(), block.begin(), block.begin() + 2 * got);
        // A short block marks the end of the song. A song of exactly 2000 frames takes a third
        // call, which returns 0.
        if (got < 1000)
            break;
    }
    // Taken before the tail is added, so it counts the song alone.
    if (songFrames)
        *songFrames = samples.size() / 2;
    std::vector<int16_t> tail(2 * tailFrames);
    // The tail goes on from the notes still sounding in this player, so it must follow the loop
    // above.
    if (tailFrames > 0)
        tonvex_render_tail(player, tail.data(), tailFrames);
    samples.insert(samples.end(), tail.begin(), tail.end());
    tonvex_close(player);
    return samples;
}

// The decoded output is the song as the library plays it once, then the library's tail cut
// somewhere within ten seconds.
inline void expectSongThenTail(const Decoded& decoded, const std::string& song, int bank = 0,
                               int emulator = TONVEX_EMULATOR_NUKED)
{
    // An ASSERT here returns from this helper only; the calling test goes on.
    ASSERT_TRUE(decoded.opened);
    EXPECT_EQ(decoded.rate, 44100);
    EXPECT_EQ(decoded.channels, 2);
    size_t songFrames = 0;
    // 441000 frames are ten seconds at 44100 Hz, the longest tail allowed.
    const std::vector<int16_t> expected = libraryRender(song, 0, 441000, &songFrames, bank, emulator);
    ASSERT_GT(songFrames, 0u);
    ASSERT_GE(decoded.frames(), songFrames);
    // Also protects the comparison below, which reads as many samples from expected as decoded
    // holds.
    ASSERT_LE(decoded.frames(), songFrames + 441000);
    // Samples must match exactly, so this suits lossless output formats only.
    EXPECT_TRUE(std::equal(decoded.samples.begin(), decoded.samples.end(), expected.begin()));
}

// Standard MIDI Files made in the test: format 1, 96 ticks a quarter note and no tempo event, so
// that a quarter note lasts a second.
constexpr uint32_t TicksPerSecond = 96;

// Encodes a number in groups of seven bits, highest first, with the top bit set on all but the
// last byte. 57600, the ticks of a 600-second held note, becomes 83 C2 00 in hex; 0 still gives
// one byte.
inline std::vector<uint8_t> variableLength(uint32_t value)
{
    std::vector<uint8_t> bytes{static_cast<uint8_t>(value & 0x7F)};
    while (value >>= 7)
        bytes.insert(bytes.begin(), static_cast<uint8_t>(0x80 | (value & 0x7F)));
    return bytes;
}

struct TrackBuilder {
    std::vector<uint8_t> bytes;

    // Appends one event, with delta counted in ticks from the event before it. The data must carry
    // its own status byte. Returning the builder allows calls to be chained, and their order is
    // the order in the track.
    TrackBuilder& event(uint32_t delta, std::vector<uint8_t> data)
    {
        const std::vector<uint8_t> time = variableLength(delta);
        bytes.insert(bytes.end(), time.begin(), time.end());
        bytes.insert(bytes.end(), data.begin(), data.end());
        return *this;
    }

    TrackBuilder& meta(uint32_t delta, uint8_t type, const std::string& text)
    {
        std::vector<uint8_t> data{0xFF, type};
        const std::vector<uint8_t> length = variableLength(static_cast<uint32_t>(text.size()));
        data.insert(data.end(), length.begin(), length.end());
        data.insert(data.end(), text.begin(), text.end());
        return event(delta, data);
    }

    // A track must close with this event. A delta above zero stretches the song past its last
    // note, which is how heldNoteSong gets its length.
    TrackBuilder& end(uint32_t delta = 0) { return event(delta, {0xFF, 0x2F, 0x00}); }
};

inline std::vector<uint8_t> midiFile(const std::vector<TrackBuilder>& tracks)
{
    // The last two bytes are the ticks per quarter note and must agree with TicksPerSecond. The
    // track count is put in a single byte, so it holds up to 255 tracks.
    std::vector<uint8_t> file{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, static_cast<uint8_t>(tracks.size()), 0, 96};
    for (const TrackBuilder& track : tracks) {
        const uint32_t size = static_cast<uint32_t>(track.bytes.size());
        // MIDI files store sizes with the highest byte first, so the size is split by hand
        // whatever the machine's byte order.
        const uint8_t header[] = {'M', 'T', 'r', 'k', static_cast<uint8_t>(size >> 24), static_cast<uint8_t>(size >> 16),
                                  static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size)};
        file.insert(file.end(), header, header + 8);
        file.insert(file.end(), track.bytes.begin(), track.bytes.end());
    }
    return file;
}

// A short note released at the end: the song ends with its release sounding for a moment.
inline std::vector<uint8_t> releasedNoteSong(const std::string& name = "Night Theme")
{
    TrackBuilder track;
    // Meta type 3 is the track name, which the tests look for as the title of the output. The note
    // lasts 48 ticks, half of TicksPerSecond.
    track.meta(0, 0x03, name).event(0, {0xC0, 24}).event(0, {0x90, 72, 110}).event(TicksPerSecond / 2, {0x80, 72, 0}).end();
    return midiFile({track});
}

// An organ chord that is never released: it sounds on after the song for as long as the tail lasts.
inline std::vector<uint8_t> heldNoteSong(uint32_t seconds = 1)
{
    TrackBuilder track;
    track.event(0, {0xC0, 19}).event(0, {0x90, 60, 110}).event(0, {0x90, 64, 110}).end(seconds * TicksPerSecond);
    return midiFile({track});
}

// Half a second of intro, then a loop of one second between the markers.
inline std::vector<uint8_t> loopingSong()
{
    TrackBuilder track;
    track.meta(0, 0x03, "Loop Theme").event(0, {0xC0, 19}).event(0, {0x90, 55, 100});
    // Meta type 6 is a marker. The intro's note is released before loopStart, so it isn't held
    // into the loop. The markers fall at ticks 48 and 144, which makes the loop 96 ticks long.
    track.event(TicksPerSecond / 2, {0x80, 55, 0}).meta(0, 0x06, "loopStart").event(0, {0x90, 60, 110});
    track.event(TicksPerSecond / 2, {0x80, 60, 0}).event(0, {0x90, 67, 110});
    track.event(TicksPerSecond / 2, {0x80, 67, 0}).meta(0, 0x06, "loopEnd").end();
    return midiFile({track});
}

// The comment tag of an output made with these settings (`fourOp`: the channels in effect; the
// other defaults: the exact core, a loop and a fade of 8 seconds).
inline std::string settingsComment(int bank, int fourOp, const std::string& emulator = "nuked", int loops = 1,
                                   const std::string& fade = "8")
{
    return "tonvex, bank " + std::to_string(bank) + ": " + tonvex_bank_name(bank) + "; four-op " +
           std::to_string(fourOp) + ", emulator " + emulator + ", loops " + std::to_string(loops) + ", fade " + fade +
           " s";
}

// Gives the loudest sample of both channels from firstFrame up to, but not including, lastFrame. A
// range past the end is cut short, and an empty one gives 0. The result is an int because -32768
// turns into 32768, which an int16_t can't hold.
inline int peakOf(const std::vector<int16_t>& samples, size_t firstFrame, size_t lastFrame)
{
    int peak = 0;
    for (size_t i = 2 * firstFrame; i < 2 * lastFrame && i < samples.size(); ++i)
        peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
    return peak;
}
