#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "fm/banks/BankTable.h"
#include "library/PlayerSession.h"
#include "player/FourOpChoice.h"
#include "support/RunProgram.h"

// A song as the file player plays it once: every register write and every channel message, with
// the frame from which each sounds, for a synth to be sent the same messages at the same frames.
struct SongMessages {
    struct Write {
        uint64_t frame;
        uint16_t reg;
        uint8_t value;
        auto operator<=>(const Write&) const = default;
    };
    struct Message {
        uint64_t frame;
        std::vector<uint8_t> bytes;
    };

    std::vector<Write> writes;
    std::vector<Message> messages;
    uint64_t frames = 0;    // the song's length; 0: not a file the player loads
    bool wireless = false;  // a message with data bytes of 0x80 and above, which no MIDI stream carries
};

inline void recordSongWrite(void* user, uint64_t frame, uint16_t reg, uint8_t value)
{
    static_cast<std::vector<SongMessages::Write>*>(user)->push_back({frame, reg, value});
}

// At most `longestFrames` of the song on `bank` at 44100 Hz.
inline SongMessages playSongMessages(const std::string& path, int bank, uint64_t longestFrames = 60 * 44100)
{
    struct Tap {
        SongMessages* song;
        PlayerSession* session;
        static void message(void* user, uint8_t status, uint8_t first, uint8_t second)
        {
            auto& tap = *static_cast<Tap*>(user);
            std::vector<uint8_t> bytes{status, first};
            const uint8_t kind = status & 0xF0;
            if (kind != 0xC0 && kind != 0xD0)
                bytes.push_back(second);
            // All sound off is the one channel message a synth answers and a song player does not.
            if (kind == 0xB0 && first == 120)
                return;
            if (first >= 0x80 || (bytes.size() == 3 && second >= 0x80))
                tap.song->wireless = true;
            tap.song->messages.push_back({tap.session->frame, std::move(bytes)});
        }
    };
    SongMessages song;
    SessionSettings settings;
    settings.bank = static_cast<uint32_t>(bank);
    settings.fourOpCount = automaticFourOpCount(bankStatistics(settings.bank), 1, false);
    RegisterTap registers{recordSongWrite, &song.writes};
    PlayerSession session(settings, registers);
    Tap tap{&song, &session};
    session.sequencer.messageTap = Tap::message;
    session.sequencer.messageTapUser = &tap;
    const std::string bytes = readWholeFile(path);
    if (session.open(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()) != MidiLoadStatus::Loaded)
        return song;
    song.frames = session.play(nullptr, longestFrames);
    return song;
}
