/* Renders a MIDI file to a 16-bit stereo WAV file through tonvex's C interface.
 *   render-wav SONG.mid OUT.wav [BANK]
 * The song plays once, to its first return to the loop start. */
#include <stdio.h>
#include <stdlib.h>

#include <tonvex/tonvex.h>

/* Low byte first, since WAV fields are little-endian; writing byte by byte keeps the file the same
   on any host. */
static void put16(FILE *out, unsigned value)
{
    fputc((int)(value & 0xFF), out);
    fputc((int)(value >> 8 & 0xFF), out);
}

static void put32(FILE *out, unsigned long value)
{
    put16(out, (unsigned)(value & 0xFFFF));
    put16(out, (unsigned)(value >> 16 & 0xFFFF));
}

/* Writes 44 bytes whatever the sizes, which lets main write it again over itself. The RIFF size
   leaves out its own first 8 bytes, hence 36 plus the data: 16384 data bytes give 16420. */
static void header(FILE *out, unsigned rate, unsigned long data_bytes)
{
    fputs("RIFF", out);
    put32(out, 36 + data_bytes);
    fputs("WAVEfmt ", out);
    put32(out, 16);
    put16(out, 1); /* PCM */
    put16(out, 2); /* stereo */
    put32(out, rate);
    /* Bytes per second at 4 bytes a frame: 44100 Hz gives 176400. */
    put32(out, rate * 4UL);
    put16(out, 4);
    put16(out, 16);
    fputs("data", out);
    put32(out, data_bytes);
}

int main(int argc, char **argv)
{
    tonvex_settings settings;
    tonvex_player *player = NULL;
    int16_t frames[2 * 4096];
    unsigned long data_bytes = 0;
    size_t got, i;
    FILE *out;
    int status;

    if (argc < 3) {
        fprintf(stderr, "usage: %s SONG.mid OUT.wav [BANK]\n", argv[0]);
        return 2;
    }
    tonvex_default_settings(&settings);
    if (argc > 3)
        settings.bank = atoi(argv[3]);
    status = tonvex_open_file(argv[1], &settings, &player);
    if (status != TONVEX_OK) {
        fprintf(stderr, "%s: %s\n", argv[1], tonvex_strerror(status));
        return 1;
    }
    out = fopen(argv[2], "wb");
    if (!out) {
        perror(argv[2]);
        tonvex_close(player);
        return 1;
    }
    /* The length is unknown until the song ends, so zero sizes hold the place. */
    header(out, settings.sample_rate, 0);
    /* A block shorter than 4096 frames marks the end, and its frames are still written. */
    do {
        got = tonvex_render(player, frames, 4096);
        for (i = 0; i < 2 * got; ++i)
            put16(out, (unsigned)(uint16_t)frames[i]);
        data_bytes += 4UL * got;
    } while (got == 4096);
    rewind(out);
    header(out, settings.sample_rate, data_bytes);
    printf("%s: bank %d (%s), %.2f s, tonvex %s\n", argv[1], settings.bank, tonvex_bank_name(settings.bank),
           tonvex_position(player), tonvex_version());
    tonvex_close(player);
    /* Buffered samples may reach the disk only here, so a failed close becomes exit code 1. */
    return fclose(out) == 0 ? 0 : 1;
}
