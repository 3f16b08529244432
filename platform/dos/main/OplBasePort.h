#pragma once
#include <cstdint>
#include <string_view>

// Where TONVEX.EXE finds the OPL3: the first of its four ports (the first register set's index and
// data at base and base + 1, the second set's at base + 2 and base + 3, as a Sound Blaster 16 or
// Pro 2 decodes them at its own base and at AdLib's 0x388).
constexpr uint16_t DefaultOplBasePort = 0x220;
constexpr uint16_t AdLibOplBasePort = 0x388;

// --port's value: hexadecimal digits (with or without 0x), a Sound Blaster's base or 0x388.
bool parseOplPortOption(std::string_view text, uint16_t& port);

// The base from BLASTER's value (`SET BLASTER=A220 I5 D1 H5 T6`; A is the card's base in
// hexadecimal): 0x220 where the variable is absent (null), and also where it is there but gives no
// Sound Blaster base, which `readable` then tells.
struct BlasterPort {
    uint16_t port = DefaultOplBasePort;
    bool readable = true;
};
BlasterPort blasterPort(const char* value);

// The line that says the program falls back to 0x220.
extern const char* const UnreadableBlasterLine;
