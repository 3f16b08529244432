/* tonvex: Standard MIDI Files rendered on an emulated OPL3 through tonvex's FM banks and voice
 * allocation. C99 and C++.
 *
 * A player is opened from a file or from bytes in memory with a settings struct that
 * tonvex_default_settings() fills first, renders interleaved 16-bit stereo frames and is closed.
 * Players are independent of each other: each may live in its own thread (one thread at a time
 * per player). Nuked players in several threads run side by side; fast ones take turns in the
 * emulator (see TONVEX_EMULATOR_FAST). The library prints nothing, reads no keyboard, installs no
 * signal handler and never ends the process; every byte it is given is untrusted.
 */
#ifndef TONVEX_TONVEX_H
#define TONVEX_TONVEX_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TONVEX_VERSION_MAJOR 1
#define TONVEX_VERSION_MINOR 0
#define TONVEX_VERSION_PATCH 0
#define TONVEX_VERSION "1.0.0"

/* Statuses: 0 is success, every failure is negative. */
#define TONVEX_OK 0
#define TONVEX_EREAD (-1)    /* the file cannot be opened or read */
#define TONVEX_EFORMAT (-2)  /* the bytes are not a Standard MIDI File */
#define TONVEX_ERANGE (-3)   /* a setting or an argument out of its range */
#define TONVEX_ESILENT (-4)  /* the bank would play (nearly) silent on the four-op channels asked */
#define TONVEX_ENOMEM (-5)   /* out of memory */
#define TONVEX_EINVAL (-6)   /* a null pointer where a value is needed */

#define TONVEX_EMULATOR_NUKED 0 /* the exact Nuked OPL3 core */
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

typedef struct tonvex_player tonvex_player;

/* Receives every register write: `reg` is the 9-bit OPL3 register (0x100 and up: the second
 * set), `sample` the frame from which the write sounds, counted from the start of the song (a
 * seek back starts the writes again from the chip's reset at sample 0). */
typedef void (*tonvex_register_callback)(void *user, uint64_t sample, uint16_t reg, uint8_t value);

typedef struct tonvex_settings {
    int bank;              /* 0 to 51; default 0 */
    int four_op_channels;  /* 0 to 6, or -1 (default): chosen from the bank as the program chooses */
    unsigned sample_rate;  /* 8000 to 192000; default 44100 */
    int emulator;          /* TONVEX_EMULATOR_NUKED (default) or TONVEX_EMULATOR_FAST */
    int loops;             /* returns to the loop start before the song ends: 0 (default) ends at the
                              first, as --once does; -1 never ends */
    tonvex_register_callback register_callback; /* NULL (default): none; set here, it also sees
                                                   the chip's reset while the song opens */
    void *register_user;                        /* handed to the callback */
} tonvex_settings;

void tonvex_default_settings(tonvex_settings *settings);

/* Open a song: on success *player holds the new player and 0 is returned; on failure *player is
 * NULL and a status is returned. `settings` NULL means the defaults. */
int tonvex_open_file(const char *path, const tonvex_settings *settings, tonvex_player **player);
int tonvex_open_memory(const void *data, size_t size, const tonvex_settings *settings, tonvex_player **player);

/* Fills `frames` with up to `frame_count` interleaved left/right frames and returns how many it
 * wrote: fewer than asked only when the song has ended, 0 on every later call. */
size_t tonvex_render(tonvex_player *player, int16_t *frames, size_t frame_count);

/* Once tonvex_render has reached the song's end: the chip sounds on with no further register
 * writes (released notes die away, notes still held keep sounding), for a ring-out after the
 * song. Fills all `frame_count` frames and returns that count; 0 while the song has not ended. */
size_t tonvex_render_tail(tonvex_player *player, int16_t *frames, size_t frame_count);

/* Seconds of song rendered (or passed by a seek) so far. */
double tonvex_position(const tonvex_player *player);

/* Plays on to `seconds` from the start of the song without rendering sound (back to the start
 * first when `seconds` lies behind the position); stops early at the song's end. The time a seek
 * takes grows with the song time it passes. ERANGE for a time below 0, above 1e9 or not a number. */
int tonvex_seek(tonvex_player *player, double seconds);

/* Bit k set mutes MIDI channel k (0-15): its sounding notes stop and its note-ons start none
 * until the bit is cleared. */
void tonvex_set_muted_channels(tonvex_player *player, unsigned mask);
unsigned tonvex_muted_channels(const tonvex_player *player);

/* Replaces the settings' callback; NULL removes it. */
void tonvex_set_register_callback(tonvex_player *player, tonvex_register_callback callback, void *user);

/* The settings in effect, four_op_channels being the count chosen. */
void tonvex_get_settings(const tonvex_player *player, tonvex_settings *settings);

void tonvex_close(tonvex_player *player); /* NULL is harmless */

const char *tonvex_strerror(int status);
int tonvex_bank_count(void);
const char *tonvex_bank_name(int bank); /* NULL for a bank out of range */
const char *tonvex_version(void);

#ifdef __cplusplus
}
#endif

#endif
