/* tonvex: Standard MIDI Files rendered on an emulated OPL3 through tonvex's FM banks and voice
 * allocation. C99 and C++.
 *
 * A player is opened from a file or from bytes in memory with a settings struct that
 * tonvex_default_settings() fills first, renders interleaved 16-bit stereo frames and is closed.
 * A synth is a player without a song, the same instrument fed by live MIDI messages.
 * Players are independent of each other: each may live in its own thread (one thread at a time
 * per player). Nuked players (and Nuked reference ones) in several threads run side by side;
 * fast ones take turns in the emulator (see TONVEX_EMULATOR_FAST). The library prints nothing,
 * reads no keyboard, installs no signal handler and never ends the process; every byte it is
 * given is untrusted.
 */
#ifndef TONVEX_TONVEX_H
#define TONVEX_TONVEX_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The calling convention of every function and of the register callback: the C one, __cdecl on
 * Windows (tonvex.dll; 64-bit code has that one convention, named here for compilers and
 * foreign-function interfaces that ask), the platform's own C convention elsewhere. */
#if defined(_WIN32)
#define TONVEX_CALL __cdecl
#else
#define TONVEX_CALL
#endif

#define TONVEX_VERSION_MAJOR 1
#define TONVEX_VERSION_MINOR 4
#define TONVEX_VERSION_PATCH 0
#define TONVEX_VERSION "1.4.0"

/* Statuses: 0 is success, every failure is negative. */
#define TONVEX_OK 0
#define TONVEX_EREAD (-1)    /* the file cannot be opened or read */
#define TONVEX_EFORMAT (-2)  /* the bytes are not a Standard MIDI File */
#define TONVEX_ERANGE (-3)   /* a setting or an argument out of its range */
#define TONVEX_ESILENT (-4)  /* the bank would play (nearly) silent on the four-op channels asked */
#define TONVEX_ENOMEM (-5)   /* out of memory */
#define TONVEX_EINVAL (-6)   /* a null pointer where a value is needed, or a call the player does
                                not take (a seek on a synth, a message to a song) */
#define TONVEX_EFULL (-7)    /* a synth's message queue is full: nothing was taken, send again
                                once the renderer has played some */
#define TONVEX_EBANKS (-8)   /* the bytes are not a usable tonvex bank file */

#define TONVEX_EMULATOR_NUKED 0 /* the exact sound: Nuked OPL3's, sample for sample, computed by
                                   tonvex's own core */
#define TONVEX_EMULATOR_FAST 1  /* the faster DOSBox-derived core. Its tables and scratch are shared
                                   by the whole process, so fast players in one process must all
                                   use the same sample rate and take turns: a render, tail or seek
                                   call on one waits while another thread's call on another runs
                                   (a call with a register callback takes its turns a block of
                                   sound, about half a millisecond of song, at a time). Fast
                                   players in several threads therefore render no sooner together
                                   than one after the other (two threads took 0.97 to 0.99 of the
                                   time of the same two renders in one thread). Render in parallel
                                   with the fast core in processes of their own, as tonvex-render
                                   does. */
#define TONVEX_EMULATOR_NUKED_REFERENCE 2 /* Debian's Nuked OPL3 itself (libadplug), the reference
                                             that TONVEX_EMULATOR_NUKED matches: the same frames,
                                             slower. Players run side by side as Nuked ones do. */

typedef struct tonvex_player tonvex_player;
typedef struct tonvex_banks tonvex_banks;

/* Receives every register write: `reg` is the 9-bit OPL3 register (0x100 and up: the second
 * set), `sample` the frame from which the write sounds, counted from the start of the song (a
 * seek back starts the writes again from the chip's reset at sample 0). Without a callback a
 * write that repeats the value its register holds, and so changes nothing in the emulator, is not
 * made at all: the frames are the same either way. */
typedef void (TONVEX_CALL *tonvex_register_callback)(void *user, uint64_t sample, uint16_t reg, uint8_t value);

typedef struct tonvex_settings {
    int bank;              /* 0 to 51; default 0 */
    int four_op_channels;  /* 0 to 6, or -1 (default): chosen from the bank as the program chooses */
    unsigned sample_rate;  /* 8000 to 192000; default 44100 */
    int emulator;          /* TONVEX_EMULATOR_NUKED (default), TONVEX_EMULATOR_FAST or
                              TONVEX_EMULATOR_NUKED_REFERENCE */
    int loops;             /* returns to the loop start before the song ends: 0 (default) ends at the
                              first, as --once does; -1 never ends */
    tonvex_register_callback register_callback; /* NULL (default): none; set here, it also sees
                                                   the chip's reset while the song opens */
    void *register_user;                        /* handed to the callback */
} tonvex_settings;

void TONVEX_CALL tonvex_default_settings(tonvex_settings *settings);

/* Open a song: on success *player holds the new player and 0 is returned; on failure *player is
 * NULL and a status is returned. `settings` NULL means the defaults. */
int TONVEX_CALL tonvex_open_file(const char *path, const tonvex_settings *settings, tonvex_player **player);
int TONVEX_CALL tonvex_open_memory(const void *data, size_t size, const tonvex_settings *settings, tonvex_player **player);

/* Opens a synth: a player without a song whose chip is set up as for a song (the same reset, the
 * same four-op choice from the bank) and whose playback loop runs from the open as a song's does,
 * playing the messages handed to tonvex_synth_send instead of a file's events. tonvex_render on a
 * synth never ends; tonvex_position is the time rendered; tonvex_seek gives TONVEX_EINVAL;
 * `loops` is not used. Statuses as for a song: ERANGE, ESILENT, ENOMEM, EINVAL. */
int TONVEX_CALL tonvex_synth_open(const tonvex_settings *settings, tonvex_player **player);

/* Hands MIDI bytes to a synth: any number of messages, running status allowed, system exclusive
 * from F0 to F7, real-time bytes (F8-FF) anywhere (they are ignored), a message split across calls
 * kept until it is complete. They are played by the first loop iteration whose register writes
 * sound from `frame` or later (frames counted from the open, as the register callback counts
 * them); a frame already rendered means the next iteration, and a frame before that of an
 * earlier call means that call's frame, so messages always play in the order sent. Channel
 * messages mean what they mean in a song; beyond that, controller 120 (all sound off) silences its
 * channel at once and a GM reset (F0 7E 7F 09 01 F7) silences and resets every channel as at the
 * open. Bytes that make no message (data without a status, a message cut short by a new status,
 * a system common message, a system exclusive message of 65,536 bytes or more) are dropped.
 *
 * May be called from one thread while another renders the same player: the messages wait in a
 * queue of 65,536. A call whose messages do not fit takes none of its bytes and returns
 * TONVEX_EFULL; more messages in one call than the whole queue holds give TONVEX_ERANGE.
 * TONVEX_EINVAL for a player that is not a synth or null bytes with a size. */
int TONVEX_CALL tonvex_synth_send(tonvex_player *player, uint64_t frame, const void *bytes, size_t size);

/* Messages sent to a synth and not yet played (0 for a song). Either thread may ask. */
size_t TONVEX_CALL tonvex_synth_pending(const tonvex_player *player);

/* Fills `frames` with up to `frame_count` interleaved left/right frames and returns how many it
 * wrote: fewer than asked only when the song has ended, 0 on every later call (a synth never
 * ends). */
size_t TONVEX_CALL tonvex_render(tonvex_player *player, int16_t *frames, size_t frame_count);

/* Once tonvex_render has reached the song's end: the chip sounds on with no further register
 * writes (released notes die away, notes still held keep sounding), for a ring-out after the
 * song. Fills all `frame_count` frames and returns that count; 0 while the song has not ended. */
size_t TONVEX_CALL tonvex_render_tail(tonvex_player *player, int16_t *frames, size_t frame_count);

/* Seconds of song rendered (or passed by a seek) so far. */
double TONVEX_CALL tonvex_position(const tonvex_player *player);

/* Plays on to `seconds` from the start of the song without rendering sound (back to the start
 * first when `seconds` lies behind the position); stops early at the song's end. The time a seek
 * takes grows with the song time it passes. ERANGE for a time below 0, above 1e9 or not a number. */
int TONVEX_CALL tonvex_seek(tonvex_player *player, double seconds);

/* Bit k set mutes MIDI channel k (0-15): its sounding notes stop and its note-ons start none
 * until the bit is cleared. */
void TONVEX_CALL tonvex_set_muted_channels(tonvex_player *player, unsigned mask);
unsigned TONVEX_CALL tonvex_muted_channels(const tonvex_player *player);

/* Replaces the settings' callback; NULL removes it. */
void TONVEX_CALL tonvex_set_register_callback(tonvex_player *player, tonvex_register_callback callback, void *user);

/* The text screen that the tonvex program shows while it plays: the event log's lines and one
 * coloured cell per sounding note in a row per FM channel, TONVEX_SCREEN_ROWS rows of
 * TONVEX_SCREEN_COLUMNS characters (row 0, the program's title line, stays blank here). */
#define TONVEX_SCREEN_COLUMNS 80
#define TONVEX_SCREEN_ROWS 19

/* Keeps the screen (shown 1) from now on, or no longer (0: the default, which costs nothing).
 * A player that keeps it from its open has the program's screen; turned on later, the cells
 * drawn from then on. 0, EINVAL for a null player, ENOMEM. */
int TONVEX_CALL tonvex_set_display(tonvex_player *player, int shown);

/* Copies the screen as the last tonvex_render call left it: `chars` and `attributes` (either
 * may be NULL) receive TONVEX_SCREEN_ROWS x TONVEX_SCREEN_COLUMNS bytes, row after row; an
 * attribute is a PC text attribute, the colour 0-15 (0 black .. 7 grey, 8-15 their bright
 * forms) in its low four bits. One thread may read the screen while another renders. 0, or
 * EINVAL when the screen is not kept. */
int TONVEX_CALL tonvex_get_screen(tonvex_player *player, char *chars, uint8_t *attributes);

/* The settings in effect, four_op_channels being the count chosen. */
void TONVEX_CALL tonvex_get_settings(const tonvex_player *player, tonvex_settings *settings);

void TONVEX_CALL tonvex_close(tonvex_player *player); /* NULL is harmless */

/* A bank set: the 52 banks of a bank file (one that tonvex-banks writes) in place of the built-in
 * ones. Opened once, from a path or from bytes, it can serve any number of players and synths in
 * any threads, since it never changes. Each player opened with it holds it for as long as the
 * player lives: tonvex_banks_close gives up the caller's hold, at any time, and the set is freed
 * when the last holder lets go. The bytes are untrusted: a file cut short, of another version,
 * with a bad checksum, a count or an index out of range gives TONVEX_EBANKS, and when `message`
 * is not NULL it receives one line (cut to message_size bytes with its ending 0) saying what is
 * wrong, led by the path for a file: "my.tvxbanks: bad checksum: the file is damaged". On failure
 * *banks is NULL. Statuses: EREAD (the file cannot be opened or read, the system's reason in the
 * message), EBANKS, ENOMEM, EINVAL (a NULL path, bytes or out-pointer). */
int TONVEX_CALL tonvex_banks_open_file(const char *path, tonvex_banks **banks, char *message,
                                       size_t message_size);
int TONVEX_CALL tonvex_banks_open_memory(const void *data, size_t size, tonvex_banks **banks, char *message,
                                         size_t message_size);
void TONVEX_CALL tonvex_banks_close(tonvex_banks *banks); /* NULL is harmless */

/* A bank's name in a set (NULL: the built-in banks), valid while the set is open or held; NULL
 * for a bank out of range. */
const char *TONVEX_CALL tonvex_banks_name(const tonvex_banks *banks, int bank);

/* tonvex_open_file, tonvex_open_memory and tonvex_synth_open with the banks of a set: settings.bank
 * is a bank of the set (0 to 51, as in every set), and the four-op choice and the silent-bank check
 * look at it. NULL banks means the built-in ones. */
int TONVEX_CALL tonvex_open_file_with_banks(const char *path, const tonvex_settings *settings,
                                            const tonvex_banks *banks, tonvex_player **player);
int TONVEX_CALL tonvex_open_memory_with_banks(const void *data, size_t size, const tonvex_settings *settings,
                                              const tonvex_banks *banks, tonvex_player **player);
int TONVEX_CALL tonvex_synth_open_with_banks(const tonvex_settings *settings, const tonvex_banks *banks,
                                             tonvex_player **player);

const char *TONVEX_CALL tonvex_strerror(int status);
int TONVEX_CALL tonvex_bank_count(void);
const char *TONVEX_CALL tonvex_bank_name(int bank); /* the built-in banks'; NULL for a bank out of range */
const char *TONVEX_CALL tonvex_version(void);

#ifdef __cplusplus
}
#endif

#endif
