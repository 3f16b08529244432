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
    openttd-openmsx \
    lv2-dev liblilv-dev lilv-utils sordi jalv jackd2 libjack-jackd2-dev
