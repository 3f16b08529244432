#!/bin/sh
# Installs the module as a user would, into a virtual environment of its own made by Debian's
# python3, and runs its tests against tonvex-render of BUILD_DIR. With --sanitize the module is
# built with AddressSanitizer and UndefinedBehaviorSanitizer, whose runtimes python then preloads.
#   sh python/tests/run.sh BUILD_DIR [--sanitize]
set -eu
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "$1" && pwd)"
python="${PYTHON:-/usr/bin/python3}"
work=$(mktemp -d "${TMPDIR:-/tmp}/tonvex-python.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$python" -m venv --system-site-packages "$work/venv"
if [ "${2:-}" = --sanitize ]; then
    export CFLAGS="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
    export LDFLAGS="-fsanitize=address,undefined"
fi
"$work/venv/bin/pip" install --quiet --no-build-isolation --no-index "$here/.." >"$work/pip.log" 2>&1 ||
    { cat "$work/pip.log"; exit 1; }
if [ "${2:-}" = --sanitize ]; then
    # The interpreter's own allocations are not the module's: leaks are not looked for.
    export LD_PRELOAD="$(cc -print-file-name=libasan.so) $(cc -print-file-name=libubsan.so)"
    export ASAN_OPTIONS=detect_leaks=0
fi
cd "$work"
TONVEX_RENDER="$build/render/tonvex-render" "$work/venv/bin/python" -m unittest discover -s "$here" -t "$here"
