/*
 * Runs a thread that has `fill` make one period of frames, then sleeps until those frames would
 * have played out. Due times come from the running frame total, so a late wake does not delay the
 * periods after it. The stop flag is looked at once per period, so stopping can wait for a fill
 * and a sleep.
 */
#include "platform/desktop/sound/ClockedOutput.h"

#include <chrono>

ClockedOutput::ClockedOutput(uint32_t sampleRateHz, uint32_t periodFrames)
    : sampleRateHz(sampleRateHz), periodFrames(periodFrames), block(2 * size_t{periodFrames})
{
}

void ClockedOutput::start(std::function<void(int16_t* samples, size_t frameCount)> fill)
{
    worker = std::thread([this, fill = std::move(fill)] {
        using Clock = std::chrono::steady_clock;
        const auto start = Clock::now();
        uint64_t frames = 0;
        while (!stopping.load(std::memory_order_acquire)) {
            fill(block.data(), periodFrames);
            frames += periodFrames;
            const auto due = start + std::chrono::nanoseconds(frames * 1000000000ull / sampleRateHz);
            const auto now = Clock::now();
            // With 441 frames at 44100 Hz the first block is due at 10 ms and is late only after
            // 20 ms.
            if (now > due + std::chrono::nanoseconds(uint64_t{periodFrames} * 1000000000ull / sampleRateHz)) {
                // Far behind: counted, and the clock starts again from now rather than racing to catch up.
                lateCount.fetch_add(1, std::memory_order_relaxed);
                // The frames that fit the time gone by, so the next block is due about one period
                // from now.
                frames = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now - start).count() *
                                               (sampleRateHz / 1e9));
                continue;
            }
            std::this_thread::sleep_until(due);
        }
    });
}

void ClockedOutput::stop()
{
    stopping.store(true, std::memory_order_release);
    // Lets stop() run without a start, and again from the destructor.
    if (worker.joinable())
        worker.join();
}
