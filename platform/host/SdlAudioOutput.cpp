#include "platform/host/SdlAudioOutput.h"

#include <SDL.h>
#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr uint16_t DeviceBufferFrames = 512;
constexpr uint32_t BatchMs = 5;
constexpr uint32_t PrimeMs = 40;
constexpr uint32_t HighMs = 100;

// The sound libraries below SDL print their own complaints on stderr while they look for a
// device (ALSA without a card prints a dozen lines); the notice says what matters in one line.
struct QuietStderr {
    int saved = -1;
    QuietStderr()
    {
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null < 0)
            return;
        saved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
        if (saved >= 0)
            dup2(null, STDERR_FILENO);
        ::close(null);
    }
    ~QuietStderr()
    {
        if (saved >= 0) {
            dup2(saved, STDERR_FILENO);
            ::close(saved);
        }
    }
};

} // namespace

std::unique_ptr<SdlAudioOutput> SdlAudioOutput::open(uint32_t sampleRateHz, std::string& notice)
{
    // The program's own handlers finish the output files on SIGINT and SIGTERM.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    QuietStderr quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        notice = std::string("tonvex: no sound device (") + SDL_GetError() + "); going on without sound";
        return nullptr;
    }
    SDL_AudioSpec wanted;
    SDL_zero(wanted);
    wanted.freq = static_cast<int>(sampleRateHz);
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 2;
    wanted.samples = DeviceBufferFrames;
    SDL_AudioSpec obtained;
    // No changes allowed: SDL converts to whatever the card takes.
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (device == 0) {
        notice = std::string("tonvex: no sound device (") + SDL_GetError() + "); going on without sound";
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    auto output = std::make_unique<SdlAudioOutput>();
    output->device = device;
    output->sampleRateHz = sampleRateHz;
    const uint32_t deviceFrames = std::max<uint32_t>(obtained.samples, DeviceBufferFrames);
    output->batchFrames = sampleRateHz * BatchMs / 1000;
    output->lowFrames = deviceFrames;
    output->primeFrames = 2 * deviceFrames + sampleRateHz * PrimeMs / 1000;
    output->highFrames = output->primeFrames + deviceFrames + sampleRateHz * HighMs / 1000;
    output->pending.reserve(2 * (output->batchFrames + 1024));
    SDL_PauseAudioDevice(device, 0);
    return output;
}

uint32_t SdlAudioOutput::queuedFrames() const
{
    return SDL_GetQueuedAudioSize(device) / 4;
}

void SdlAudioOutput::queue(const int16_t* samples, size_t frameCount)
{
    pending.insert(pending.end(), samples, samples + 2 * frameCount);
    if (pending.size() / 2 >= batchFrames)
        submit();
}

void SdlAudioOutput::submit()
{
    const uint32_t frames = static_cast<uint32_t>(pending.size() / 2);
    uint32_t queued = queuedFrames();
    if (queued < lowFrames) {
        // The card ran faster than the loop (or this is the start): rebuild the cushion.
        const std::vector<int16_t> silence(2 * static_cast<size_t>(primeFrames - queued), 0);
        SDL_QueueAudio(device, silence.data(), static_cast<uint32_t>(silence.size() * sizeof(int16_t)));
        paddedFrames += primeFrames - queued;
        queued = primeFrames;
    }
    if (queued + frames > highFrames) {
        // The loop ran faster than the card: keep the delay bounded by dropping the excess.
        const uint32_t room = highFrames > queued ? highFrames - queued : 0;
        droppedFrames += frames - room;
        if (room > 0)
            SDL_QueueAudio(device, pending.data(), room * 4);
    } else {
        SDL_QueueAudio(device, pending.data(), frames * 4);
    }
    pending.clear();
}

SdlAudioOutput::~SdlAudioOutput()
{
    SDL_CloseAudioDevice(device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}
