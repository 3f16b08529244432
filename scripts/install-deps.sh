#!/bin/sh
# Installs what tonvex needs to build, play and test on Debian (run as root or through sudo).
set -e
if [ "$(id -u)" -ne 0 ]; then
    exec sudo "$0" "$@"
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update
apt-get install -y --no-install-recommends \
    build-essential cmake pkg-config googletest libgtest-dev libbenchmark-dev \
    libadplug-dev libsdl2-dev libsndfile1-dev freedoom adplay clang libclang-rt-14-dev python3 tmux time \
    openttd-openmsx jackd2 libjack-jackd2-dev libasound2-dev \
    lv2-dev liblilv-dev lilv-utils sordi jalv
# The Python module (python/): Debian's python3 with its headers, venv and pip, setuptools and
# wheel to build it, pybind11 (the build asks its Python package for the headers) and NumPy;
# soundfile for the Python guide's example.
apt-get install -y --no-install-recommends \
    python3-dev python3-venv python3-pip python3-setuptools python3-wheel python3-pybind11 pybind11-dev python3-numpy \
    python3-soundfile
# The README's pictures (scripts/make-pictures.sh): Pillow and a monospace font to draw the
# terminal's cells; tmux (above) is the terminal.
apt-get install -y --no-install-recommends python3-pil fonts-dejavu-core
# A corpus rendered as a Slurm job array: the test runs a throwaway one-node cluster of its own.
apt-get install -y --no-install-recommends slurmctld slurmd slurm-client munge
# The web page (scripts/build-web.sh, scripts/test-web.sh): Debian's emscripten and chromium, what
# `apt-get source` needs to unpack adplug's source package, and node with npm for the browser
# test (Debian's npm only where the node installed brings none: the two would conflict).
apt-get install -y --no-install-recommends \
    emscripten chromium nodejs dpkg-dev xz-utils debian-archive-keyring
command -v npm >/dev/null 2>&1 || apt-get install -y --no-install-recommends npm
# The DOS program (scripts/build-dos.sh): the 32-bit compiler and headers, nasm for the start-up,
# and the gcc and glibc sources its runtime compiles a few files from.
apt-get install -y --no-install-recommends \
    g++-multilib libc6-dev-i386 nasm gcc-12-source glibc-source
# The DOS tests (scripts/test-dos.sh): DOSBox as the PC, Python with NumPy (above) to compare what
# it played, a virtual X display and xdotool to type into its window.
apt-get install -y --no-install-recommends dosbox xvfb xdotool
# The Debian packages (scripts/build-deb.sh, which installs their Build-Depends itself, and
# scripts/test-deb.sh): dpkg-dev (above) to build them, lintian to check them, man-db for their
# manual pages.
apt-get install -y --no-install-recommends lintian man-db
# The benchmarks' yardstick for rendering (bench/fluidsynth.sh): FluidSynth with Debian's OPL3
# SoundFont, what a corpus renderer would otherwise pick.
apt-get install -y --no-install-recommends fluidsynth opl3-soundfont
# The Windows programs (scripts/build-windows.sh, scripts/test-windows.sh): MinGW-w64 (its -posix
# compilers have std::thread), make and bzip2 for the libraries built by their configure (mpg123's
# source is a .tar.bz2), Wine to run them, and (above) tmux, Xvfb and xdotool for their console
# and soundfile with NumPy for their tests.
apt-get install -y --no-install-recommends \
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix make bzip2 wine wine64
