#include "platform/desktop/ports/RealPorts.h"

// Windows lets no program reach I/O ports without a driver of its own: the real chip is Linux's
// alone, and the emulator plays in its place.
bool RealPorts::dropExtraPrivilege(std::string&)
{
    return true;
}

std::unique_ptr<RealPorts> RealPorts::open(std::string& error)
{
    error = "tonvex: --opl=ports is Linux's alone (Windows gives a program no port access): "
            "use --opl=emu or --opl=none";
    return nullptr;
}

void RealPorts::write(uint16_t, uint8_t) {}

uint8_t RealPorts::read(uint16_t)
{
    return 0xFF;
}

RealPorts::~RealPorts() = default;
