#!/bin/sh
# The synth's live cost: 18 voices sounding (held notes on every FM channel) for SYNTH_SECONDS
# (30), played live by tonvex-synth from raw MIDI on standard input, once to SDL's disk driver
# and once to a JACK server with the dummy backend, against the same notes in a MIDI file
# rendered by `tonvex --fast --wav` (the emulator and the player in one hot run):
#
#   sh bench/synth-live.sh [BUILD_DIR]       (default build-bench)
#
# Reports processor time (GNU time) of each run, the best of REPEATS (3) runs of each, and the
# ratio live / render per second of sound (the goal is 1.3 at most), beside the library's synth
# rendering the same notes at real time's pace on its own (bench/PacedRender.cpp), which shows
# what running the emulator in a period's bursts costs on the machine. EMULATOR (nuked or fast),
# RATE (44100) and LATENCY (50 ms) come from the environment.
set -e
cd "$(dirname "$0")/.."
build="${1:-build-bench}"
seconds="${SYNTH_SECONDS:-30}"
emulator="${EMULATOR:-nuked}"
rate="${RATE:-44100}"
latency="${LATENCY:-50}"
repeats="${REPEATS:-3}"
if [ ! -x "$build/tonvex-synth" ] || [ ! -x "$build/tonvex" ] || [ ! -x "$build/bench/tonvex-paced-render" ]; then
    cmake -S . -B "$build" -DTONVEX_BENCH=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$build" -j"$(nproc)" --target tonvex tonvex-synth tonvex-paced-render >/dev/null
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/tonvex-synth-live.XXXXXX")
server="tonvex-bench-$$"
trap 'kill $jackd 2>/dev/null; rm -rf "$work"' EXIT
python3 bench/make-held-voices.py "$work/voices.raw" "$work/voices.mid" "$seconds"

# The notes, then standard input stays open for the seconds, then closes: the synth ends after its ring-out.
feed() { cat "$work/voices.raw"; sleep "$seconds"; }

jackd --no-realtime -n "$server" -d dummy -r "$rate" -p 256 >/dev/null 2>&1 &
jackd=$!
sleep 1
run=1
while [ "$run" -le "$repeats" ]; do
    feed | SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null /usr/bin/time -f '%U %S %e' -o "$work/sdl.time.$run" \
        "$build/tonvex-synth" --input=- --output=sdl --emulator="$emulator" --rate="$rate" --latency="$latency" \
        --wav="$work/sdl.wav" >/dev/null 2>"$work/sdl.err"
    feed | JACK_DEFAULT_SERVER="$server" JACK_NO_START_SERVER=1 /usr/bin/time -f '%U %S %e' -o "$work/jack.time.$run" \
        "$build/tonvex-synth" --input=- --output=jack --name=bench --emulator="$emulator" \
        --wav="$work/jack.wav" >/dev/null 2>"$work/jack.err"
    /usr/bin/time -f '%U %S %e' -o "$work/fast.time.$run" "$build/tonvex" --fast --emulator="$emulator" \
        --rate="$rate" --seconds="$seconds" --wav="$work/fast.wav" "$work/voices.mid" >/dev/null 2>&1 </dev/null
    "$build/bench/tonvex-paced-render" "$work/voices.raw" "$seconds" 256 "$emulator" >"$work/paced.$run"
    run=$((run + 1))
done
kill $jackd 2>/dev/null || true

python3 - "$work" "$seconds" "$emulator" "$repeats" <<'PY'
import sys, wave
work, seconds, emulator, repeats = sys.argv[1], float(sys.argv[2]), sys.argv[3], int(sys.argv[4])
def cpu(name):
    runs = []
    for run in range(1, repeats + 1):
        user, system, wall = map(float, open(f"{work}/{name}.time.{run}").read().split()[-3:])
        runs.append((user + system, wall))
    return min(runs)
def frames(name):
    with wave.open(f"{work}/{name}.wav") as w:
        return w.getnframes() / w.getframerate()
render, _ = cpu("fast")
print(f"synth live cost, 18 voices for {seconds:.0f} s, {emulator} core, best of {repeats}")
print(f"  tonvex --fast --wav render: {render:.2f} s of processor time for {frames('fast'):.1f} s of sound")
paced = min(float(open(f"{work}/paced.{run}").read()) for run in range(1, repeats + 1))
print(f"  the library alone at real time's pace (256-frame periods, no program): {paced:.2f} s, "
      f"{paced / render:.2f}x the render: what running in bursts costs on this machine")
for name, label in (("sdl", "SDL disk driver"), ("jack", "JACK dummy backend")):
    used, wall = cpu(name)
    sound = frames(name)
    # Per second of sound, as the render makes fewer seconds than the live run's ring-out adds.
    ratio = (used / sound) / (render / frames("fast"))
    errors = open(f"{work}/{name}.err").read().strip()
    alone = (used / sound) / (paced / seconds)
    print(f"  {label}: {used:.2f} s of processor time for {sound:.1f} s of sound over {wall:.1f} s "
          f"({100 * used / wall:.1f} % of a core); per second of sound {ratio:.2f}x the render, "
          f"{alone:.2f}x the library alone at the same pace"
          + (f"; said: {errors}" if errors else ""))
PY
