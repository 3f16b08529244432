#pragma once
#include <cstdint>
#include <memory>
#include <string>

// The real OPL3 at ports 0x220-0x223 through Linux's x86 port access (Windows gives a program none:
// there opening refuses in one line). On Linux opening asks the kernel
// for the four ports, then gives up any privilege the program was started with beyond the
// user's own (setuid, sudo); the port permission outlives that.
struct RealPorts {
    static constexpr uint16_t FirstPort = 0x220;
    static constexpr uint16_t PortCount = 4;

    // On failure returns nullptr and sets `error` to one line saying what to do.
    static std::unique_ptr<RealPorts> open(std::string& error);
    // Started through sudo (uid 0 with SUDO_UID/SUDO_GID) or as a setuid/setgid binary: becomes
    // the user who started the program, and checks that it took. Done once the ports are granted.
    static bool dropExtraPrivilege(std::string& error);
    void write(uint16_t port, uint8_t value);
    uint8_t read(uint16_t port);
    ~RealPorts();  // gives the ports back
};
