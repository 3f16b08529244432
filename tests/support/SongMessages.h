#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "fm/banks/BankTable.h"
#include "fm/banks/BankSet.h"
#include "library/PlayerSession.h"
#include "midi/MessageLength.h"
#include "player/FourOpChoice.h"
#include "support/RunProgram.h"
#include "support/SongFiles.h"

// A song played by the file player, as the messages a live sender would send for it: every
// channel message with the frame from which the file player's writes for it sound, and every
// register write with its frame.
struct SongWrite {
    uint64_t frame;
    uint16_t reg;
    uint8_t value;
    auto operator<=>(const SongWrite&) const = default;
};

struct SentMessage {
    uint64_t frame;
    std::vector<uint8_t> bytes;
};

struct FilePlay {
    std::vector<SongWrite> writes;
    std::vector<SentMessage> messages;
    uint64_t frames = 0;
    bool wireless = false;  // a message that MIDI bytes cannot express
};

inline void recordSongWrite(void* user, uint64_t frame, uint16_t reg, uint8_t value)
{
    static_cast<std::vector<SongWrite>*>(user)->push_back({frame, reg, value});
}

inline uint32_t fourOpCountFor(int bank)
{
    return automaticFourOpCount(builtInBanks().statistics(static_cast<uint32_t>(bank)), 1, false);
}

namespace song_messages_detail {

struct TapState {
    FilePlay* play;
    PlayerSession* session;
};

inline void recordMessage(void* user, uint8_t status, uint8_t first, uint8_t second)
{
    auto& tap = *static_cast<TapState*>(user);
    std::vector<uint8_t> bytes{status, first};
    if (channelDataBytes(status) == 2)
        bytes.push_back(second);
    const uint8_t kind = status & 0xF0;
    // All sound off is the one channel message a synth answers and a song player does not.
    if (kind == 0xB0 && first == 120)
        return;
    // A track may hold data bytes of 0x80 and above, which no MIDI stream can carry.
    if (first >= 0x80 || (bytes.size() == 3 && second >= 0x80))
        tap.play->wireless = true;
    tap.play->messages.push_back({tap.session->frame, std::move(bytes)});
}

} // namespace song_messages_detail

// The song as the file player plays it, once (at most `longestFrames`), on the bank with the
// four-op count the player chooses for it.
inline FilePlay playFile(const std::string& path, int bank, uint64_t longestFrames = 60 * 44100)
{
    FilePlay play;
    SessionSettings settings;
    settings.bank = static_cast<uint32_t>(bank);
    settings.fourOpCount = fourOpCountFor(bank);
    RegisterTap tap{recordSongWrite, &play.writes};
    PlayerSession session(settings, tap, builtInBanks());
    song_messages_detail::TapState state{&play, &session};
    session.sequencer.messageTap = song_messages_detail::recordMessage;
    session.sequencer.messageTapUser = &state;
    const std::string song = readWholeFile(path);
    if (session.open(reinterpret_cast<const uint8_t*>(song.data()), song.size()) != MidiLoadStatus::Loaded)
        return play;
    play.frames = session.play(nullptr, longestFrames);
    return play;
}

