#pragma once
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "library/SpscRing.h"

// Raw MIDI bytes from a file, a FIFO, a character device (/dev/snd/midiC1D0, /dev/midi1) or
// standard input ("-"), played as they arrive. A FIFO waits for its first writer; the end of
// the file, or the last writer leaving a FIFO, is the end of the input.
struct RawMidiInput {
    // On failure returns nullptr and sets `error` to one line ("FILE: reason").
    static std::unique_ptr<RawMidiInput> open(const std::string& path, std::string& error);
    ~RawMidiInput();
    RawMidiInput(const RawMidiInput&) = delete;
    RawMidiInput& operator=(const RawMidiInput&) = delete;

    void start(SpscRing<uint8_t>& ring);
    void stop();
    bool ended() const { return endReached.load(std::memory_order_acquire); }
    // A read error that ended the input; empty when it ended cleanly.
    std::string readError() const;

    RawMidiInput() = default;
    int fd = -1;
    bool ownsFd = false;
    std::string name;
    std::thread reader;
    std::atomic<bool> stopping{false};
    std::atomic<bool> endReached{false};
    int error = 0;

private:
    void run(SpscRing<uint8_t>& ring);
};
