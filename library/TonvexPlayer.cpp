// The C interface's player functions. Every entry point keeps C++ failures inside: the only one
// the core can raise is the standard containers' out-of-memory, which becomes TONVEX_ENOMEM.
#include "library/TonvexPlayer.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "fm/banks/BankTable.h"
#include "player/FourOpChoice.h"

// Opens players on songs or as live synths, then renders, seeks and adjusts them through the C
// interface. Opening runs in a fixed order: settings are checked and resolved against the bank
// set, a session is built from them, and the player is handed out only when everything has
// succeeded. The session does the playing and can be replaced, while the player keeps what must
// survive that: the song's bytes, settings, mute mask, callback and screen exchange. When memory
// runs out during playback the session is dropped, after which rendering returns nothing; a song
// player can get a new one by seeking.
static_assert(static_cast<int>(EmulatorChoice::Nuked) == TONVEX_EMULATOR_NUKED &&
              static_cast<int>(EmulatorChoice::Fast) == TONVEX_EMULATOR_FAST &&
              static_cast<int>(EmulatorChoice::NukedReference) == TONVEX_EMULATOR_NUKED_REFERENCE);

namespace {

constexpr int MaxFourOpChannels = 6;
constexpr unsigned MinSampleRate = 8000;
constexpr unsigned MaxSampleRate = 192000;
// Keeps the frame number well inside 64 bits: 1.0e9 seconds at 192000 Hz is 1.92e14 frames, which
// a double also holds exactly.
constexpr double MaxSeekSeconds = 1.0e9;
constexpr size_t FileReadChunkBytes = size_t{1} << 16;
// Without a callback, a session keeps a fast core for a whole play call, so a long seek in chunks
// lets players in other threads in between.
constexpr size_t SeekChunkFrames = size_t{1} << 16;

bool settingsInRange(const tonvex_settings& s)
{
    // This must pass before the settings are used: the bank number selects statistics, and the
    // emulator lookup is dereferenced without another check.
    return s.bank >= 0 && s.bank < static_cast<int>(BankCount) && s.four_op_channels >= -1 &&
           s.four_op_channels <= MaxFourOpChannels && s.sample_rate >= MinSampleRate &&
           s.sample_rate <= MaxSampleRate &&
           emulatorNumbered(s.emulator) && s.loops >= -1;
}

// A new session at the start of the song; the player's mute mask applies from the first event.
int startSession(tonvex_player& player)
{
    // Built aside from the player's current session, which stays in place if the song fails to
    // load.
    auto session = std::make_unique<PlayerSession>(player.sessionSettings, player.tap, player.banks());
    session->sequencer.mutedChannels = player.mutedChannels;
    // The display choice is read from the exchange's presence, so it carries over to the session
    // that a seek builds.
    session->setDisplayShown(player.screens != nullptr);
    switch (session->open(player.song.data(), player.song.size())) {
    case MidiLoadStatus::Loaded:
        break;
    case MidiLoadStatus::Unreadable:
        return TONVEX_EREAD;
    case MidiLoadStatus::InvalidFormat:
        return TONVEX_EFORMAT;
    }
    player.session = std::move(session);
    return TONVEX_OK;
}

// Checks the settings and works out the session's; the four-op count is chosen from the bank
// when left to the player.
int takeSettings(tonvex_player& player, const tonvex_settings* settings)
{
    if (settings)
        player.settings = *settings;
    else
        tonvex_default_settings(&player.settings);
    // A reference, so the resolved values below land in the player's own copy, the one
    // tonvex_get_settings returns.
    tonvex_settings& s = player.settings;
    if (!settingsInRange(s))
        return TONVEX_ERANGE;
    const BankStatistics statistics = player.banks().statistics(static_cast<uint32_t>(s.bank));
    const uint32_t fourOpCount = s.four_op_channels >= 0 ? static_cast<uint32_t>(s.four_op_channels)
                                                         : automaticFourOpCount(statistics, 1, false);
    // Replaces -1 with the count chosen, so a caller who left it to the player can read back what
    // is in use.
    s.four_op_channels = static_cast<int>(fourOpCount);
    player.sessionSettings.bank = static_cast<uint32_t>(s.bank);
    player.sessionSettings.fourOpCount = fourOpCount;
    player.sessionSettings.sampleRateHz = s.sample_rate;
    player.sessionSettings.emulator = *emulatorNumbered(s.emulator);
    // The value -1 passes through and means that the song never ends at a loop return.
    player.sessionSettings.allowedLoopReturns = s.loops;
    // Sessions refer to this tap rather than copying it, so it can be changed later without
    // building a new session.
    player.tap.callback = s.register_callback;
    player.tap.user = s.register_user;
    return TONVEX_OK;
}

// A new player on a set (none: the built-in banks) with the caller's settings, checked.
int newPlayer(const tonvex_settings* settings, const tonvex_banks* banks, std::unique_ptr<tonvex_player>& player)
{
    // The set must be in place before the settings are taken, since the automatic four-op count
    // depends on the statistics of its banks.
    player = std::make_unique<tonvex_player>();
    if (banks)
        player->loadedBanks = banks->loaded;
    return takeSettings(*player, settings);
}

// Needs the resolved four-op count, so it is asked only after takeSettings has succeeded.
bool wouldBeSilent(const tonvex_player& player)
{
    return fourOpBankWouldBeSilent(player.banks().statistics(player.sessionSettings.bank),
                                   player.sessionSettings.fourOpCount);
}

int openSong(std::vector<uint8_t>&& song, const tonvex_settings* settings, const tonvex_banks* banks,
             tonvex_player** out)
{
    // Owns the player until the release at the end; each earlier return destroys it and leaves the
    // caller's pointer null.
    std::unique_ptr<tonvex_player> player;
    int status = newPlayer(settings, banks, player);
    if (status != TONVEX_OK)
        return status;
    player->song = std::move(song);
    status = startSession(*player);
    if (status != TONVEX_OK)
        return status;
    // The program loads the song before it refuses a silent bank; a broken file says so first.
    if (wouldBeSilent(*player))
        return TONVEX_ESILENT;
    *out = player.release();
    return TONVEX_OK;
}

// Counts the messages that `bytes` complete, on a copy of the parser's state.
size_t countMessages(MidiStreamParser parser, const uint8_t* bytes, size_t size)
{
    // The parser came by value, so the sender's own state does not move. A message begun in an
    // earlier call counts here if these bytes complete it.
    size_t count = 0;
    LiveMessage message;
    for (size_t i = 0; i < size; ++i)
        count += parser.feed(bytes[i], message);
    return count;
}

// The whole file, read in chunks so that its size is never trusted ahead of its bytes.
int readFile(const char* path, std::vector<uint8_t>& bytes)
{
    FILE* file = std::fopen(path, "rb");
    if (!file)
        return TONVEX_EREAD;
    int status = TONVEX_OK;
    for (;;) {
        // A file of 70000 bytes takes two rounds: 65536 bytes, then 4464, which is short and ends
        // the loop. One of exactly 65536 needs a second round that reads nothing.
        const size_t used = bytes.size();
        bytes.resize(used + FileReadChunkBytes);
        const size_t got = std::fread(bytes.data() + used, 1, FileReadChunkBytes, file);
        bytes.resize(used + got);
        if (got < FileReadChunkBytes) {
            // A short read means either the end of the file or a failure, and only ferror tells
            // them apart.
            if (std::ferror(file))
                status = TONVEX_EREAD;
            break;
        }
    }
    std::fclose(file);
    return status;
}

} // namespace

extern "C" {

void tonvex_default_settings(tonvex_settings* settings)
{
    if (!settings)
        return;
    *settings = tonvex_settings{};
    settings->bank = 0;
    settings->four_op_channels = -1;
    settings->sample_rate = 44100;
    settings->emulator = TONVEX_EMULATOR_NUKED;
    settings->loops = 0;
    settings->register_callback = nullptr;
    settings->register_user = nullptr;
}

int tonvex_open_file_with_banks(const char* path, const tonvex_settings* settings, const tonvex_banks* banks,
                                tonvex_player** player)
{
    if (!player)
        return TONVEX_EINVAL;
    *player = nullptr;
    if (!path)
        return TONVEX_EINVAL;
    // No exception may cross into a C caller, so the allocating work stays inside the try.
    try {
        std::vector<uint8_t> bytes;
        const int status = readFile(path, bytes);
        if (status != TONVEX_OK)
            return status;
        return openSong(std::move(bytes), settings, banks, player);
    } catch (const std::bad_alloc&) {
        return TONVEX_ENOMEM;
    }
}

int tonvex_open_memory_with_banks(const void* data, size_t size, const tonvex_settings* settings,
                                  const tonvex_banks* banks, tonvex_player** player)
{
    if (!player)
        return TONVEX_EINVAL;
    *player = nullptr;
    if (!data && size > 0)
        return TONVEX_EINVAL;
    try {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        // The song is copied because each seek backwards loads it again; the caller may free the
        // buffer once this returns.
        return openSong(std::vector<uint8_t>(bytes, bytes + size), settings, banks, player);
    } catch (const std::bad_alloc&) {
        return TONVEX_ENOMEM;
    }
}

int tonvex_synth_open_with_banks(const tonvex_settings* settings, const tonvex_banks* banks, tonvex_player** player)
{
    if (!player)
        return TONVEX_EINVAL;
    *player = nullptr;
    try {
        std::unique_ptr<tonvex_player> synth;
        const int status = newPlayer(settings, banks, synth);
        if (status != TONVEX_OK)
            return status;
        // There is no song whose errors should come first, so a silent bank is refused before a
        // session is built.
        if (wouldBeSilent(*synth))
            return TONVEX_ESILENT;
        // The input must exist before openSynth, because the session keeps a pointer to its queue.
        synth->synth = std::make_unique<SynthInput>();
        synth->session = std::make_unique<PlayerSession>(synth->sessionSettings, synth->tap, synth->banks());
        synth->session->sequencer.mutedChannels = synth->mutedChannels;
        synth->session->openSynth(synth->synth->queue);
        *player = synth.release();
        return TONVEX_OK;
    } catch (const std::bad_alloc&) {
        return TONVEX_ENOMEM;
    }
}

int tonvex_open_file(const char* path, const tonvex_settings* settings, tonvex_player** player)
{
    return tonvex_open_file_with_banks(path, settings, nullptr, player);
}

int tonvex_open_memory(const void* data, size_t size, const tonvex_settings* settings, tonvex_player** player)
{
    return tonvex_open_memory_with_banks(data, size, settings, nullptr, player);
}

int tonvex_synth_open(const tonvex_settings* settings, tonvex_player** player)
{
    return tonvex_synth_open_with_banks(settings, nullptr, player);
}

int tonvex_synth_send(tonvex_player* player, uint64_t frame, const void* bytes, size_t size)
{
    // A player opened on a song has no input to send to and is turned away here.
    if (!player || !player->synth || (!bytes && size > 0))
        return TONVEX_EINVAL;
    SynthInput& input = *player->synth;
    const uint8_t* data = static_cast<const uint8_t*>(bytes);
    // All or nothing: the caller may send the same bytes again once the renderer has taken some.
    const size_t count = countMessages(input.parser, data, size);
    // More messages than the queue holds could never fit, even when it is empty, so this is a
    // range error and trying again will not help.
    if (count > MessageQueueCapacity)
        return TONVEX_ERANGE;
    // The renderer only removes messages, so room found here is still there when the pushes below
    // run. Nothing has changed yet, and the same call can be repeated later.
    if (count > input.queue.writable())
        return TONVEX_EFULL;
    // Frames never run backwards in the queue, as the renderer looks only at the oldest message.
    // After a send for frame 1000, one for 400 is queued at 1000. A call without bytes raises the
    // mark too.
    input.lastFrame = std::max(input.lastFrame, frame);
    QueuedMessage queued;
    queued.frame = input.lastFrame;
    for (size_t i = 0; i < size; ++i)
        if (input.parser.feed(data[i], queued.message))
            input.queue.push(queued);
    return TONVEX_OK;
}

size_t tonvex_synth_pending(const tonvex_player* player)
{
    // Counts messages not yet played, including those whose frame is still to come.
    return player && player->synth ? player->synth->queue.readable() : 0;
}

size_t tonvex_render(tonvex_player* player, int16_t* frames, size_t frame_count)
{
    // Frames are required here, since a session takes a null buffer as a request to pass over the
    // sound.
    if (!player || !player->session || !frames)
        return 0;
    try {
        // For a song, fewer frames than asked for mean that it has ended, and later calls return
        // 0.
        const size_t played = player->session->play(frames, frame_count);
        // Published once per call, after its frames are made, so a reader sees no steps in
        // between.
        if (player->screens)
            player->screens->publish(player->session->screen);
        return played;
    } catch (const std::bad_alloc&) {
        // The pass is left half-way through an event: it ends here.
        player->session.reset();
        return 0;
    }
}

size_t tonvex_render_tail(tonvex_player* player, int16_t* frames, size_t frame_count)
{
    // Before the end there is no tail, and a synth never ends, so both get 0.
    if (!player || !player->session || !frames || !player->session->ended)
        return 0;
    try {
        return player->session->play(frames, frame_count, true);
    } catch (const std::bad_alloc&) {
        player->session.reset();
        return 0;
    }
}

double tonvex_position(const tonvex_player* player)
{
    if (!player || !player->session)
        return 0.0;
    // Frames made but still waiting in the session are not counted.
    return static_cast<double>(player->session->position()) / player->sessionSettings.sampleRateHz;
}

int tonvex_seek(tonvex_player* player, double seconds)
{
    // A synth has no song to replay, so it cannot seek.
    if (!player || player->synth)
        return TONVEX_EINVAL;
    // Written as a negated range so that NaN, which fails every comparison, is refused as well.
    if (!(seconds >= 0.0 && seconds <= MaxSeekSeconds))
        return TONVEX_ERANGE;
    try {
        const uint64_t target = static_cast<uint64_t>(std::llround(seconds * player->sessionSettings.sampleRateHz));
        // Playback only runs forwards, so an earlier target starts the song again. A target equal
        // to the position does nothing.
        if (!player->session || player->session->position() > target) {
            const int status = startSession(*player);
            if (status != TONVEX_OK)
                return status;
        }
        PlayerSession& session = *player->session;
        while (session.position() < target) {
            // At 44100 Hz, seeking from the start to 2 seconds means 88200 frames: a chunk of
            // 65536, then one of 22664.
            const size_t n = static_cast<size_t>(std::min<uint64_t>(target - session.position(), SeekChunkFrames));
            // A target beyond the end stops at the end and still counts as success.
            if (session.play(nullptr, n) < n)
                break;
        }
        return TONVEX_OK;
    } catch (const std::bad_alloc&) {
        player->session.reset();
        return TONVEX_ENOMEM;
    }
}

void tonvex_set_muted_channels(tonvex_player* player, unsigned mask)
{
    if (!player)
        return;
    // Kept in the player as well, so that the mask also holds for later sessions; bits above the
    // sixteen channels are dropped.
    player->mutedChannels = static_cast<uint16_t>(mask & 0xFFFF);
    if (!player->session)
        return;
    try {
        player->session->setMutedChannels(player->mutedChannels);
    } catch (const std::bad_alloc&) {
        player->session.reset();
    }
}

unsigned tonvex_muted_channels(const tonvex_player* player)
{
    return player ? player->mutedChannels : 0;
}

void tonvex_set_register_callback(tonvex_player* player, tonvex_register_callback callback, void* user)
{
    if (!player)
        return;
    // The session reads the tap through its reference and reroutes its writes at the next play
    // call.
    player->tap.callback = callback;
    player->tap.user = user;
    player->settings.register_callback = callback;
    player->settings.register_user = user;
}

int tonvex_set_display(tonvex_player* player, int shown)
{
    if (!player)
        return TONVEX_EINVAL;
    try {
        // Asking again while shown keeps the exchange and the screen it last received.
        if (shown && !player->screens)
            player->screens = std::make_unique<ScreenExchange>();
        else if (!shown)
            player->screens.reset();
    } catch (const std::bad_alloc&) {
        return TONVEX_ENOMEM;
    }
    if (player->session) {
        player->session->setDisplayShown(shown != 0);
        // Cleared so that a later showing does not begin with old contents.
        if (!shown)
            player->session->screen.clear();
    }
    return TONVEX_OK;
}

int tonvex_get_screen(tonvex_player* player, char* chars, uint8_t* attributes)
{
    if (!player || !player->screens)
        return TONVEX_EINVAL;
    // Taking the newest copy changes the reader's index, so only one thread may read. Before the
    // first render it holds spaces.
    const ScreenExchange::Copy& copy = player->screens->latest();
    // Either output may be null. The rows follow one another without terminators.
    if (chars)
        std::memcpy(chars, copy.chars, sizeof copy.chars);
    if (attributes)
        std::memcpy(attributes, copy.attributes, sizeof copy.attributes);
    return TONVEX_OK;
}

void tonvex_get_settings(const tonvex_player* player, tonvex_settings* settings)
{
    if (player && settings)
        *settings = player->settings;
}

void tonvex_close(tonvex_player* player)
{
    delete player;
}

} // extern "C"
