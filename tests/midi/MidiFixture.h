#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "display/NoteView.h"
#include "display/ScreenLog.h"
#include "player/Sequencer.h"
#include "midi/MidiLoader.h"
#include "midi/TrackScheduler.h"
#include "support/RecordingConsole.h"
#include "support/RecordingMachine.h"
#include "support/SequencerRig.h"
#include "MidiBytes.h"

// Writes bytes to a file of its own that is removed again at the end of the scope.
struct TemporaryFile {
    std::string path;

    explicit TemporaryFile(const std::string& bytes)
    {
        static int counter = 0;
        path = ::testing::TempDir() + "tonvex-midi-" + std::to_string(getpid()) + "-" +
               std::to_string(counter++) + ".mid";
        FILE* file = std::fopen(path.c_str(), "wb");
        if (file) {
            std::fwrite(bytes.data(), 1, bytes.size(), file);
            std::fclose(file);
        }
    }
    ~TemporaryFile() { std::remove(path.c_str()); }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
};

// The log lines in a display transcript: the text written after each placement at the log's
// first column, without the attribute markers.
inline std::vector<std::string> logLinesIn(const std::string& display)
{
    std::vector<std::string> lines;
    const std::string start = "{at 2,";
    for (size_t at = display.find(start); at != std::string::npos; at = display.find(start, at + 1)) {
        size_t i = display.find('}', at) + 1;
        std::string line;
        while (i < display.size()) {
            if (display[i] == '{') {
                if (display.compare(i, 3, "{at") == 0 || display.compare(i, 7, "{flush}") == 0)
                    break;
                i = display.find('}', i) + 1;
                continue;
            }
            line += display[i++];
        }
        lines.push_back(line);
    }
    return lines;
}

// A sequencer on a recording machine and console with a reset chip of 18 two-operator
// channels, as the player set-up leaves it; songs are loaded through a real file.
struct MidiFixture : ::testing::Test, SequencerRig {
    static constexpr double TimerPeriodSeconds = 1.0 / 1903.0;

    void SetUp() override { resetChip(0); }

    bool load(const std::string& bytes)
    {
        TemporaryFile file(bytes);
        return loadMidiFile(sequencer, file.path.c_str(), console.console);
    }

    void loadSong(std::initializer_list<midibytes::Bytes> trackBodies, uint32_t division = 96)
    {
        ASSERT_TRUE(load(midibytes::song(trackBodies, division))) << console.errors;
    }

    // Plays passes until the song first returns to its loop start (bounded by maxPasses).
    void playThrough(int maxPasses = 1000)
    {
        const uint32_t returns = sequencer.loopReturns;
        for (int i = 0; i < maxPasses && sequencer.loopReturns == returns; ++i)
            runEventPass(sequencer);
    }

    // The log lines printed since the last call.
    std::vector<std::string> takeLog()
    {
        std::vector<std::string> lines = logLinesIn(console.display);
        console.display.clear();
        return lines;
    }

    const TrackCursor& cursor(size_t track) const { return sequencer.currentPosition.trackCursors.at(track); }
    int64_t delay(uint32_t track) const { return sequencer.currentPosition.delay(track); }
    const MidiChannelState& channel(size_t k) const { return sequencer.channels.at(k); }
    const ActiveNote* note(uint32_t k, uint32_t key) { return findActiveNote(sequencer, k, key); }
};
