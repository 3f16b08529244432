#!/bin/sh
# The parallel speed-up of tonvex-render: one set of songs rendered to FLAC with one job, then with
# N jobs for each N given, best of REPEATS wall times each, for each emulator core.
#   sh bench/render-parallel.sh BUILD_DIR [SONG.mid ...]
# JOBS ("2 4 8 <all cores>"), REPEATS (3), FORMAT (flac), EMULATORS ("nuked fast") come from the
# environment. Without songs it takes the OpenTTD soundtrack of Debian's openttd-openmsx when
# installed, else 32 copies of the demo song. The load average before each table says how busy
# the machine was.
set -eu
build=${1:?usage: render-parallel.sh BUILD_DIR [SONG.mid ...]}
shift
render="$build/render/tonvex-render"
[ -x "$render" ] || { echo "no $render: build it first" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/tonvex-render-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/songs"
if [ $# -eq 0 ]; then
    if ls /usr/share/games/openttd/baseset/openmsx/*.mid >/dev/null 2>&1; then
        set -- /usr/share/games/openttd/baseset/openmsx/*.mid
    else
        here=$(dirname "$0")/..
        for i in $(seq 1 32); do cp "$here/examples/tonvex-demo.mid" "$work/songs/demo-$i.mid"; done
        set -- "$work"/songs/*.mid
    fi
fi
cores=$(nproc)
jobs=${JOBS:-"2 4 8 $cores"}
repeats=${REPEATS:-3}
format=${FORMAT:-flac}
emulators=${EMULATORS:-"nuked fast"}

now() { date +%s.%N; }
calc() { awk "BEGIN { print $1 }"; }

best() {  # the best wall seconds of $repeats runs of the songs with $1 jobs on core $2
    n=$1
    core=$2
    shift 2
    bestTime=""
    for r in $(seq 1 "$repeats"); do
        rm -rf "$work/out"
        start=$(now)
        "$render" --jobs="$n" --format="$format" --emulator="$core" --out="$work/out" "$@" 2>"$work/log" ||
            { cat "$work/log" >&2; exit 1; }
        t=$(calc "$(now) - $start")
        if [ -z "$bestTime" ] || [ "$(calc "$t < $bestTime")" = 1 ]; then bestTime=$t; fi
    done
    echo "$bestTime"
}

for core in $emulators; do
    echo "songs: $#, format $format, emulator $core, $cores cores, best of $repeats, load $(cut -d ' ' -f 1-3 /proc/loadavg)"
    one=$(best 1 "$core" "$@")
    tail -1 "$work/log"
    printf '%-6s %10s %9s %11s %11s\n' jobs "wall (s)" speed-up "per job" "time ratio"
    printf '%-6s %10.2f %9.2f %11.2f %11.2f\n' 1 "$one" 1 1 1
    for n in $jobs; do
        t=$(best "$n" "$core" "$@")
        printf '%-6s %10.2f %9.2f %11.2f %11.2f\n' "$n" "$t" "$(calc "$one / $t")" "$(calc "$one / $t / $n")" \
            "$(calc "$t / $one")"
    done
    echo "time ratio = N jobs' wall time / one job's (the goal for 8 jobs on 8 songs: 0.25 or less)"
    echo
done
