// One MIDI event through interpretEvent, with the note refreshes, register writes and drawing it
// causes. Each case is a track of events without delta-times: a set-up part that runs once
// (notes that keep sounding during the measurement), then a part that repeats. Time does not
// pass, so voice timers stay where the set-up left them.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchPlayer.h"
#include "midi/EventInterpreter.h"

namespace {

using Bytes = std::vector<uint8_t>;

void append(Bytes& to, std::initializer_list<uint8_t> bytes)
{
    for (uint8_t byte : bytes)
        to.push_back(byte);
}

// Only note-ons, so the notes still sound when the measured events arrive. Keys rise in steps of 3
// from 48: a count of 8 ends at 69. The channel is ORed into the status byte and so must be 0 to
// 15.
Bytes heldChord(uint8_t channel, int count)
{
    Bytes events;
    for (int i = 0; i < count; ++i)
        append(events, {static_cast<uint8_t>(0x90 | channel), static_cast<uint8_t>(48 + 3 * i), 100});
    return events;
}

// Both parts must hold whole events. `repeated` must not be empty and starts with a status byte,
// because playback jumps back to it from the end of the track and must not depend on the running
// status left there.
struct EventCase {
    const char* name;
    Bytes setUp;
    Bytes repeated;
};

std::vector<EventCase> eventCases()
{
    std::vector<EventCase> cases;

    Bytes noteOnOff;
    for (uint8_t key = 60; key < 72; ++key)
        append(noteOnOff, {0x90, key, 100, 0x80, key, 0x40});
    cases.push_back({"NoteOnOff/free", {}, noteOnOff});

    // Every FM channel already carries a held note of another MIDI channel: each note-on scores
    // all channels and makes room by sharing or moving.
    Bytes busy;
    // Three channels of six notes hold 18 voices. The measured notes use channel 0, so none of
    // them repeats a held note of its own channel.
    for (uint8_t channel = 1; channel <= 3; ++channel) {
        const Bytes chord = heldChord(channel, 6);
        busy.insert(busy.end(), chord.begin(), chord.end());
    }
    cases.push_back({"NoteOnOff/busy", busy, noteOnOff});

    Bytes drums;
    for (uint8_t key : {36, 38, 42, 44, 46, 49, 51})
        append(drums, {0x99, key, 110, 0x89, key, 0x40});
    cases.push_back({"NoteOnOff/drums", {}, drums});

    // The note-offs come while the pedal is down, and lifting it ends the pass. One pass is 10
    // events, so the reported mean mixes pedal and note events.
    Bytes sustained;
    append(sustained, {0xB0, 64, 127});
    for (uint8_t key = 60; key < 64; ++key)
        append(sustained, {0x90, key, 100, 0x80, key, 0x40});
    append(sustained, {0xB0, 64, 0});
    cases.push_back({"NoteOnOff/sustainPedal", {}, sustained});

    Bytes bends;
    for (int value = 0; value < 16; ++value) {
        // Bends run from 4992 to 10992 around the centre 8192, inside the 14-bit range. The low
        // seven bits go first: 4992 is sent as 0, 39 and 10992 as 112, 85.
        const int bend = 8192 + (value - 8) * 400;
        append(bends, {0xE0, static_cast<uint8_t>(bend & 0x7F), static_cast<uint8_t>(bend >> 7)});
    }
    cases.push_back({"PitchBend/8notes", heldChord(0, 8), bends});

    Bytes volumes;
    for (uint8_t value = 60; value < 76; ++value)
        append(volumes, {0xB0, 7, value});
    cases.push_back({"Volume/8notes", heldChord(0, 8), volumes});

    Bytes pans;
    // 64 stands between the extremes and again at the end, so every event changes the pan, also
    // when the track wraps to 0.
    for (uint8_t value : {0, 64, 127, 64})
        append(pans, {0xB0, 10, value});
    cases.push_back({"Pan/8notes", heldChord(0, 8), pans});

    Bytes pressure;
    for (uint8_t value = 60; value < 76; ++value)
        append(pressure, {0xD0, value});
    cases.push_back({"ChannelPressure/8notes", heldChord(0, 8), pressure});

    cases.push_back({"ProgramChange", {}, {0xC0, 5, 0xC0, 6}});
    cases.push_back({"Modulation", {}, {0xB0, 1, 64, 0xB0, 1, 0}});

    // Reported events: each one a log line.
    Bytes text = {0xFF, 0x01, 40};
    // The text must stay exactly 40 characters long, the length byte above; otherwise the next
    // event would be read from the wrong place.
    const std::string words = "a lyric line that fills half the log row";
    text.insert(text.end(), words.begin(), words.end());
    cases.push_back({"LogLine/textMeta", {}, text});
    cases.push_back({"LogLine/unhandledController", {}, {0xB0, 74, 20}});
    return cases;
}

void interpretOneEvent(benchmark::State& state, const EventCase& eventCase)
{
    auto player = std::make_unique<BenchPlayer>(TONVEX_DEMO_SONG);
    if (!player->loaded) {
        state.SkipWithError("the player does not set up");
        return;
    }
    Sequencer& sequencer = player->sequencer;
    Bytes track = eventCase.setUp;
    track.insert(track.end(), eventCase.repeated.begin(), eventCase.repeated.end());
    // The loaded song only serves to set up the player; its tracks are replaced by this single
    // one.
    sequencer.trackData.assign(1, track);
    sequencer.currentPosition.trackCursors.assign(1, TrackCursor{});
    TrackCursor& cursor = sequencer.currentPosition.trackCursors[0];
    const uint32_t repeatStart = static_cast<uint32_t>(eventCase.setUp.size());
    const uint32_t end = static_cast<uint32_t>(track.size());
    // The set-up plays outside the timed loop, and with an empty set-up nothing runs here.
    while (cursor.position < repeatStart)
        interpretEvent(sequencer, 0);

    const uint64_t writesBefore = player->platform.registerWrites;
    for (auto _ : state) {
        // Rewinding goes to the repeated part, not to 0, so held notes are not struck again. With
        // 24 set-up bytes and 48 repeated ones, position 72 returns to 24.
        if (cursor.position >= end)
            cursor.position = repeatStart;
        interpretEvent(sequencer, 0);
    }
    if (cursor.runningStatus < 0)
        state.SkipWithError("the track ended");
    state.counters["writes_per_event"] = benchmark::Counter(
        static_cast<double>(player->platform.registerWrites - writesBefore) / static_cast<double>(state.iterations()));
}

const bool registered = [] {
    // The list is gone once registration ends, so each lambda keeps its own copy of the case.
    for (const EventCase& eventCase : eventCases())
        benchmark::RegisterBenchmark(("InterpretEvent/" + std::string(eventCase.name)).c_str(),
                                     [eventCase](benchmark::State& state) { interpretOneEvent(state, eventCase); });
    return true;
}();

} // namespace
