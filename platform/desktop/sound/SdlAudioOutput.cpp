/*
 * Opens the default sound card through SDL and feeds it from a callback on SDL's audio thread. The
 * device opens paused; either start function first sets the source, a FrameQueue or a function
 * that makes frames, and then lets the callback run. From then on the callback reads this object
 * from the other thread, so the source has to stay in place until the device is closed.
 */
#include "platform/desktop/sound/SdlAudioOutput.h"

#include <SDL.h>
#include <algorithm>
#include <cstring>

#include "platform/desktop/sound/FrameQueue.h"
#include "platform/desktop/sound/QuietStandardError.h"

namespace {

// Two channels of 16-bit samples.
constexpr uint32_t FrameBytes = 4;

} // namespace

std::unique_ptr<SdlAudioOutput> SdlAudioOutput::open(uint32_t sampleRateHz, uint32_t wantedPeriodFrames,
                                                     std::string& notice)
{
    // The program's own handlers finish the output files on SIGINT and SIGTERM.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    QuietStandardError quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        notice = std::string("tonvex: no sound device (") + SDL_GetError() + "); going on without sound";
        return nullptr;
    }
    auto output = std::make_unique<SdlAudioOutput>();
    SDL_AudioSpec wanted;
    SDL_zero(wanted);
    wanted.freq = static_cast<int>(sampleRateHz);
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 2;
    // The field has 16 bits: unclamped, a period of 65536 frames would become 0.
    wanted.samples = static_cast<Uint16>(std::clamp<uint32_t>(wantedPeriodFrames, 64, 8192));
    wanted.callback = fill;
    // The callback gets the heap object's address, which stays the same when the unique_ptr is
    // handed to the caller.
    wanted.userdata = output.get();
    SDL_AudioSpec obtained;
    // No changes allowed: SDL converts to whatever the card takes.
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (device == 0) {
        notice = std::string("tonvex: no sound device (") + SDL_GetError() + "); going on without sound";
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    output->device = device;
    // At least 1, so that the sizes LiveSound derives from the period never rest on 0.
    output->periodFrames = std::max<uint32_t>(obtained.samples, 1);
    return output;
}

void SdlAudioOutput::start(FrameQueue& source)
{
    // Set before the device is unpaused, because the callback may run at once and would find no
    // source.
    queue = &source;
    SDL_PauseAudioDevice(device, 0);
}

void SdlAudioOutput::start(std::function<void(int16_t* samples, size_t frameCount)> fill)
{
    maker = std::move(fill);
    SDL_PauseAudioDevice(device, 0);
}

void SdlAudioOutput::fill(void* self, uint8_t* stream, int bytes)
{
    SdlAudioOutput& output = *static_cast<SdlAudioOutput*>(self);
    const size_t frames = bytes > 0 ? static_cast<size_t>(bytes) / FrameBytes : 0;
    // A maker goes before a queue, and with neither the card gets silence. A request of 4096 bytes
    // is 1024 frames.
    if (output.maker)
        output.maker(reinterpret_cast<int16_t*>(stream), frames);
    else if (output.queue)
        output.queue->take(reinterpret_cast<int16_t*>(stream), frames);
    else
        std::memset(stream, 0, frames * FrameBytes);
}

SdlAudioOutput::~SdlAudioOutput()
{
    // Once this returns SDL makes no more callbacks, so nothing reads the object or its queue
    // while they go away.
    SDL_CloseAudioDevice(device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}
