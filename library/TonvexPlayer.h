#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "fm/banks/BankFile.h"
#include "library/PlayerSession.h"
#include "library/ScreenExchange.h"
#include "tonvex/tonvex.h"

// What a synth's sender keeps: the stream parser's state, the queue to the renderer and the
// frame of the last message queued (a message is never queued before an earlier one).
struct SynthInput {
    MidiStreamParser parser;
    MessageQueue queue{MessageQueueCapacity};
    uint64_t lastFrame = 0;
};

// The handle behind a bank set: the loaded file, shared with every player that uses it.
struct tonvex_banks {
    std::shared_ptr<const LoadedBanks> loaded;
};

// The handle behind the C interface: the bank set it plays (none: the built-in banks), the song's bytes (a seek back plays them again from the
// start) or a synth's input, the settings, the caller's tap and mute mask, and the pass
// through the song.
struct tonvex_player {
    std::shared_ptr<const LoadedBanks> loadedBanks;  // declared first: whatever reads it is released before it
    tonvex_settings settings{};
    SessionSettings sessionSettings;
    RegisterTap tap;
    uint16_t mutedChannels = 0;
    std::vector<uint8_t> song;
    std::unique_ptr<SynthInput> synth;
    std::unique_ptr<ScreenExchange> screens;  // set while the display is kept
    std::unique_ptr<PlayerSession> session;

    const BankSet& banks() const { return loadedBanks ? loadedBanks->set : builtInBanks(); }
};
