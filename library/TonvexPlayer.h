#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "library/PlayerSession.h"
#include "tonvex/tonvex.h"

// The handle behind the C interface: the song's bytes (a seek back plays them again from the
// start), the settings, the caller's tap and mute mask, and the pass through the song.
struct tonvex_player {
    tonvex_settings settings{};
    SessionSettings sessionSettings;
    RegisterTap tap;
    uint16_t mutedChannels = 0;
    std::vector<uint8_t> song;
    std::unique_ptr<PlayerSession> session;
};
