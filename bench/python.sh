#!/bin/sh
# The Python module's costs (bench/python-render.py): the module installed by pip into a scratch
# virtual environment, then timed on the demo song and the dense song.
#   sh bench/python.sh [BUILD_DIR] [SONG.mid ...]      (default build-bench, built with -DTONVEX_BENCH=ON)
set -eu
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../build-bench}" && pwd)"
[ $# -gt 0 ] && shift
[ -x "$build/bench/tonvex-library-render" ] || { echo "python.sh: $build/bench/tonvex-library-render is missing (build with -DTONVEX_BENCH=ON)" >&2; exit 1; }
if [ $# -eq 0 ]; then
    set -- "$here/../examples/tonvex-demo.mid" "$build/bench/dense-song.mid"
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/tonvex-python-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
"${PYTHON:-/usr/bin/python3}" -m venv --system-site-packages "$work/venv"
"$work/venv/bin/pip" install --quiet --no-build-isolation --no-index "$here/../python" >"$work/pip.log" 2>&1 ||
    { cat "$work/pip.log"; exit 1; }
"$work/venv/bin/python" "$here/python-render.py" "$build" "$@"
