#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

// Sound made at the pace of the system clock and given to nobody: a thread asks for a period
// of frames every period, as a card's thread would, for a synth that plays without a card.
struct ClockedOutput {
    ClockedOutput(uint32_t sampleRateHz, uint32_t periodFrames);
    ~ClockedOutput() { stop(); }
    ClockedOutput(const ClockedOutput&) = delete;
    ClockedOutput& operator=(const ClockedOutput&) = delete;

    void start(std::function<void(int16_t* samples, size_t frameCount)> fill);
    void stop();
    // Periods that came later than the next one was due (the machine was busy).
    uint32_t stalls() const { return lateCount.load(std::memory_order_relaxed); }

    uint32_t sampleRateHz;
    uint32_t periodFrames;
    std::vector<int16_t> block;
    std::thread worker;
    std::atomic<bool> stopping{false};
    std::atomic<uint32_t> lateCount{0};
};
