#pragma once
#include <windows.h>
#include <mmsystem.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "library/SpscRing.h"

// MIDI from Windows's MIDI input devices (the multimedia calls, winmm): each device opened
// delivers its messages on a thread of Windows's, which hands their bytes to the engine's ring in
// order, short messages and system exclusive alike. Devices are numbered from 0, as Windows lists
// them.
struct WinmmInput {
    // The devices' names, by number.
    static std::vector<std::string> deviceNames();
    // Opens the devices named (by number or by name; none: the first). On failure returns
    // nullptr and sets `error` to one line.
    static std::unique_ptr<WinmmInput> open(const std::vector<std::string>& wanted, std::string& error);
    ~WinmmInput();
    WinmmInput(const WinmmInput&) = delete;
    WinmmInput& operator=(const WinmmInput&) = delete;

    void start(SpscRing<uint8_t>& ring);
    void stop();
    std::string name;  // the devices', for the status line

    WinmmInput() = default;

private:
    struct Device {
        HMIDIIN handle = nullptr;
        std::vector<MIDIHDR> headers;
        std::vector<std::vector<char>> buffers;
    };
    std::vector<Device> devices;
    SpscRing<uint8_t>* ring = nullptr;
    std::atomic<bool> stopping{false};
    std::atomic<bool> started{false};
    std::mutex handing;  // the devices' callbacks may come on threads of their own

    static void CALLBACK arrived(HMIDIIN device, UINT message, DWORD_PTR self, DWORD_PTR first, DWORD_PTR second);
    void hand(const uint8_t* bytes, size_t size);
};
