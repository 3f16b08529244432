#!/bin/sh
# Live playback to a sound card, measured on SDL's disk driver (it writes what a card would get
# to a file, at about a card's pace):
#
#   sh bench/live.sh [BUILD_DIR] [SONG.mid]       (default build-bench, examples/tonvex-demo.mid)
#
# Plays LIVE_SECONDS (30) of the song live with --wav, then reports the processor time of the
# live run (GNU time) as a share of one core over its wall time, next to the same seconds
# rendered with --fast (the emulator and the player without the card), the stall line if any,
# and whether the driver's file holds exactly the WAV's samples after its leading silence.
# EMULATOR (nuked or fast), RATE (44100) and LATENCY (50 ms) come from the environment.
set -e
cd "$(dirname "$0")/.."
build="${1:-build-bench}"
song="${2:-examples/tonvex-demo.mid}"
seconds="${LIVE_SECONDS:-30}"
emulator="${EMULATOR:-nuked}"
rate="${RATE:-44100}"
latency="${LATENCY:-50}"
if [ ! -x "$build/tonvex" ]; then
    cmake -S . -B "$build" -DTONVEX_BENCH=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$build" -j"$(nproc)" --target tonvex >/dev/null
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/tonvex-live.XXXXXX")
trap 'rm -rf "$work"' EXIT

SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/card.raw" /usr/bin/time -f '%U %S %e' -o "$work/live.time" \
    "$build/tonvex" --emulator="$emulator" --rate="$rate" --latency="$latency" --seconds="$seconds" \
    --wav="$work/live.wav" "$song" >/dev/null 2>"$work/live.err" </dev/null
/usr/bin/time -f '%U %S %e' -o "$work/fast.time" \
    "$build/tonvex" --fast --emulator="$emulator" --rate="$rate" --seconds="$seconds" \
    --wav="$work/fast.wav" "$song" >/dev/null 2>&1 </dev/null

python3 - "$work" "$seconds" "$rate" "$song" "$emulator" "$latency" <<'PY'
import sys
work, seconds, rate, song, emulator, latency = sys.argv[1], float(sys.argv[2]), int(sys.argv[3]), sys.argv[4], sys.argv[5], sys.argv[6]
def times(name):
    user, system, wall = map(float, open(f"{work}/{name}.time").read().split()[-3:])
    return user + system, wall
live_cpu, live_wall = times("live")
fast_cpu, _ = times("fast")
wav = open(f"{work}/live.wav", "rb").read()[44:]
card = open(f"{work}/card.raw", "rb").read()
first = next((i for i in range(0, len(wav), 2) if wav[i:i + 2] != b"\0\0"), None)
lead = None
if first is not None:
    at = card.find(wav[first:first + 4096])
    if at >= 0 and (at - first) % 4 == 0:
        lead = (at - first) // 4
identical = lead is not None and card[4 * lead:4 * lead + len(wav)] == wav and not any(card[:4 * lead]) \
    and not any(card[4 * lead + len(wav):])
stalls = open(f"{work}/live.err").read().strip().splitlines()
stalls = [line for line in stalls if "stalled" in line]
print(f"live playback of {seconds:g} s of {song} to SDL's disk driver ({emulator} core, {rate} Hz, latency {latency} ms)")
print(f"  processor time       {live_cpu:.2f} s over {live_wall:.2f} s: {100 * live_cpu / live_wall:.2f} % of one core")
print(f"  --fast render alone  {fast_cpu:.2f} s: {100 * fast_cpu / seconds:.2f} % of one core for the song's time")
print(f"  driver's file        {len(card) // 4} frames; WAV {len(wav) // 4} frames")
if lead is None:
    print("  the WAV's sound was not found in the driver's file")
else:
    print(f"  leading silence      {lead} frames ({1000 * lead / rate:.1f} ms)")
    print(f"  after it, frame for frame the WAV: {'yes' if identical else 'NO'}")
print(f"  stalls               {stalls[0] if stalls else 'none'}")
sys.exit(0 if identical else 1)
PY
