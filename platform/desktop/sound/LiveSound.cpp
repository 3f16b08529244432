#include "platform/desktop/sound/LiveSound.h"

#include <algorithm>
#include <chrono>

#include "platform/desktop/sound/HostClock.h"
#include "platform/desktop/sound/HostOpl.h"
#include "platform/desktop/sound/SdlAudioOutput.h"

namespace {

// Long enough for any device period; short enough that a wait never looks like a hang.
constexpr uint32_t AwaitTimeoutMs = 200;
constexpr uint32_t DrainExtraMs = 500;

// The device takes a period at a time: at most half the latency, so that the queue still holds
// a period when the device comes for the next one.
uint32_t periodForLatency(uint32_t latencyFrames)
{
    uint32_t period = 64;
    while (period * 4 <= latencyFrames)
        period *= 2;
    return period;
}

} // namespace

std::unique_ptr<LiveSound> LiveSound::open(HostOpl& opl, uint32_t latencyMs, std::string& notice)
{
    const uint32_t latencyFrames = static_cast<uint32_t>(uint64_t{opl.sampleRateHz} * latencyMs / 1000);
    std::unique_ptr<SdlAudioOutput> card =
        SdlAudioOutput::open(opl.sampleRateHz, periodForLatency(latencyFrames), notice);
    if (!card)
        return nullptr;
    SdlAudioOutput* output = card.get();
    SoundDevice device;
    device.periodFrames = output->periodFrames;
    device.start = [output](FrameQueue& queue) { output->start(queue); };
    device.awaitTake = [](FrameQueue& queue, uint64_t taken) { queue.waitUntilTakenBeyond(taken, AwaitTimeoutMs); };
    auto live = std::make_unique<LiveSound>(opl, std::move(device), latencyFrames);
    live->card = std::move(card);
    return live;
}

LiveSound::LiveSound(HostOpl& opl, SoundDevice device, uint32_t latencyFrames)
    : opl(opl),
      device(std::move(device)),
      // A device that takes more than half the latency at a time would find the queue empty.
      latencyFrames(std::max(latencyFrames, 2 * this->device.periodFrames)),
      // Rendering stops one tick past the latency; the rest is room to spare.
      queue(this->latencyFrames + 4 * this->device.periodFrames + opl.sampleRateHz / 10)
{
    opl.deviceQueue = &queue;
}

LiveSound::~LiveSound()
{
    card.reset();
    opl.deviceQueue = nullptr;
}

void LiveSound::awaitPeriods(int64_t periods)
{
    const uint64_t frame = opl.frameAtSeconds(HostClock::secondsOf(periods));
    for (;;) {
        const uint64_t taken = queue.framesTaken();
        if (taken + latencyFrames >= frame)
            return;
        // Every tick before this one is done: its sound can go.
        opl.renderTo(opl.currentFrame());
        if (!started) {
            started = true;
            device.start(queue);
        }
        device.awaitTake(queue, taken);
    }
}

void LiveSound::drain()
{
    opl.renderTo(opl.currentFrame());
    queue.finish();
    if (!started)
        return;
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(uint64_t{latencyFrames} * 1000 / opl.sampleRateHz + DrainExtraMs);
    while (queue.framesTaken() < queue.framesPushed() && std::chrono::steady_clock::now() < deadline)
        device.awaitTake(queue, queue.framesTaken());
}
