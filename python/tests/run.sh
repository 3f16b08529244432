#!/bin/sh
# Builds the module as a user would: a wheel made by pip in a virtual environment of Debian's
# python3 (no network: Debian's setuptools, wheel and pybind11), installed into a second one, where
# its tests run against tonvex-render of BUILD_DIR. Also checks that the build names the
# requirements a Python lacks. With --sanitize the module is built with AddressSanitizer and
# UndefinedBehaviorSanitizer, whose runtimes python then preloads.
#   sh python/tests/run.sh BUILD_DIR [--sanitize]
set -eu
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "$1" && pwd)"
python="${PYTHON:-/usr/bin/python3}"
work=$(mktemp -d "${TMPDIR:-/tmp}/tonvex-python.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "python test: $*" >&2; exit 1; }

# A Python with pip and setuptools alone (a virtual environment without the system's packages):
# the build stops at once with one line that names what is missing.
"$python" -m venv "$work/bare"
if "$work/bare/bin/pip" install --no-build-isolation --no-index "$here/.." >"$work/bare.log" 2>&1; then
    fail "the module built without wheel and pybind11"
fi
grep -q "^ *tonvex's build needs wheel and pybind11, which the Python in .* lacks: pip install wheel pybind11," \
    "$work/bare.log" || { cat "$work/bare.log"; fail "the build did not say what is missing"; }

if [ "${2:-}" = --sanitize ]; then
    export CFLAGS="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
    export LDFLAGS="-fsanitize=address,undefined"
fi
"$python" -m venv --system-site-packages "$work/build"
"$work/build/bin/pip" wheel --quiet --no-build-isolation --no-index --no-deps -w "$work/dist" "$here/.." \
    >"$work/pip.log" 2>&1 || { cat "$work/pip.log"; fail "pip wheel failed"; }
wheel=$(ls "$work/dist"/tonvex-*.whl)
"$work/build/bin/python" - "$wheel" <<'PY' || fail "the wheel's metadata does not name NumPy"
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as wheel:
    metadata = next(name for name in wheel.namelist() if name.endswith(".dist-info/METADATA"))
    sys.exit("Requires-Dist: numpy" not in wheel.read(metadata).decode().splitlines())
PY
unset CFLAGS LDFLAGS
"$python" -m venv --system-site-packages "$work/venv"
"$work/venv/bin/pip" install --quiet --no-index "$wheel" >"$work/pip.log" 2>&1 || { cat "$work/pip.log"; fail "the wheel does not install"; }
if [ "${2:-}" = --sanitize ]; then
    # The interpreter's own allocations are not the module's: leaks are not looked for.
    export LD_PRELOAD="$(cc -print-file-name=libasan.so) $(cc -print-file-name=libubsan.so)"
    export ASAN_OPTIONS=detect_leaks=0
fi
cd "$work"
TONVEX_RENDER="$build/render/tonvex-render" "$work/venv/bin/python" -m unittest discover -s "$here" -t "$here"
