#!/bin/sh
# Every benchmark in one go: builds build-bench (Release, -DTONVEX_BENCH=ON), runs the Google
# Benchmark suite (the loop, events, display on a null machine), then the end-to-end render
# comparison of the program and the library with the register-write budget and the peak resident
# size (bench/render.sh), library players in threads (bench/library-threads.sh), the Python
# module against the library and in threads (bench/python.sh), tonvex-render's
# scaling with 8 jobs on 8 Freedoom songs of uneven length for both cores (bench/render-parallel.sh),
# tonvex-render against FluidSynth on the same songs (bench/fluidsynth.sh), a
# corpus rendered by one process and by a Slurm array of 4 tasks (bench/corpus-slurm.py), and
# 30 s of live playback to SDL's disk driver (bench/live.sh), and the costly files against their
# budget (bench/costly-songs.py on the files of bench/make-costly-songs.py) with their longest loop
# iterations (tonvex-iteration-cost, also on fuzz/regressions/ and the songs).
#
# The exact OPL3 core alone against its reference and the fast core comes after the render
# comparison (bench/opl3-core.sh).
#
#   sh bench/run.sh [BUILD_DIR]          (default build-bench; the output also goes to BUILD_DIR/bench/results.txt)
#
# BENCH_FILTER picks Google Benchmark cases (a regular expression); render.sh's variables apply.
set -e
cd "$(dirname "$0")/.."
build="${1:-build-bench}"
cmake -S . -B "$build" -DTONVEX_BENCH=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target tonvex tonvex_shared tonvex_bench tonvex-opl-replay tonvex-dense-song \
    tonvex-iteration-cost tonvex-library-render tonvex-render >/dev/null
results="$build/bench/results.txt"
done_mark="$build/bench/run-finished"
rm -f "$done_mark"

run_all() {
    echo "tonvex benchmarks, $(date -u '+%Y-%m-%d %H:%M UTC'), $(git rev-parse --short HEAD 2>/dev/null || echo 'no git')"
    echo "$(grep -m 1 'model name' /proc/cpuinfo | sed 's/.*: //'), $(nproc) threads, load $(cut -d ' ' -f 1-3 /proc/loadavg)"
    echo
    "$build/bench/tonvex_bench" --benchmark_filter="${BENCH_FILTER:-.}" --benchmark_min_time=0.5 || return 1
    echo
    sh bench/render.sh "$build" || return 1
    echo
    sh bench/opl3-core.sh "$build" || return 1
    echo
    sh bench/library-threads.sh "$build" || return 1
    echo
    sh bench/python.sh "$build" || return 1
    echo
    # Eight songs of uneven length: Freedoom's first eight maps (without Freedoom, the script's
    # own choice of songs).
    songs=$(python3 bench/freedoom-songs.py "$build/bench/freedoom" 2>/dev/null || true)
    # shellcheck disable=SC2086
    JOBS=${JOBS:-8} sh bench/render-parallel.sh "$build" $songs || return 1
    # tonvex-render against FluidSynth on the same songs, Freedoom's E1M2 among them.
    sh bench/fluidsynth.sh "$build" || return 1
    echo
    # A corpus: one process against a Slurm array of 4 tasks on a throwaway cluster.
    python3 bench/corpus-slurm.py "$build" || return 1
    echo
    sh bench/live.sh "$build" || return 1
    echo
    python3 bench/make-costly-songs.py "$build/bench/costly" || return 1
    python3 bench/costly-songs.py "$build" "$build/bench/costly" "$build"/bench/costly/*.mid fuzz/regressions/*.mid || return 1
    echo
    "$build/bench/tonvex-iteration-cost" "$build"/bench/costly/*.mid fuzz/regressions/*.mid \
        "$build/bench/dense-song.mid" examples/tonvex-demo.mid || return 1
    touch "$done_mark"
}

run_all 2>&1 | tee "$results"
[ -f "$done_mark" ] || { echo "bench/run.sh: a benchmark failed" >&2; exit 1; }
