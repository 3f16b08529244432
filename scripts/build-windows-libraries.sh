#!/bin/sh
# Cross-builds the libraries the Windows programs link, static, with the compiler that builds
# them: SDL2 (its audio alone), libsndfile with FLAC, Ogg, Vorbis, Opus and MP3 (mpg123, LAME).
# Each comes from Debian 12's source package, fetched by scripts/debian-source.sh, with adplug's
# (whose two emulator cores platform/windows/CMakeLists.txt builds with their headers); nothing of
# them but what tonvex calls is built.
# Usage: sh scripts/build-windows-libraries.sh BUILD_FOLDER  (installs into BUILD_FOLDER/prefix)
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
build=$1
prefix=$build/prefix
sources=$build/sources
work=$build/libraries
jobs=${TONVEX_JOBS:-$(nproc)}
toolchain=$root/platform/windows/mingw-w64.cmake
host=x86_64-w64-mingw32
. "$root/scripts/debian-source.sh"

packages="libsdl2 libogg flac libvorbis opus mpg123 lame libsndfile adplug"
if [ ! -f "$sources/.complete" ]; then
    rm -rf "$sources"
    debian_source "$build/apt" "$sources" $packages
    touch "$sources/.complete"
fi
source_of() {
    find "$sources" -mindepth 1 -maxdepth 1 -type d -name "$1-*" | head -n 1
}

# A CMake project configured for Windows, built and installed into the prefix, its log kept.
cmake_library() {
    name=$1
    source=$2
    shift 2
    [ -f "$work/$name.done" ] && return 0
    echo "build-windows-libraries: $name"
    rm -rf "$work/$name"
    if ! { cmake -S "$source" -B "$work/$name" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DTONVEX_WINDOWS_PREFIX="$prefix" \
            -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" \
            -DBUILD_SHARED_LIBS=OFF -DCMAKE_POSITION_INDEPENDENT_CODE=ON "$@" &&
           cmake --build "$work/$name" -j"$jobs" && cmake --install "$work/$name"; } >"$work/$name.log" 2>&1; then
        tail -40 "$work/$name.log"
        exit 1
    fi
    touch "$work/$name.done"
}
# A project with a configure script, built out of its source in the folders named (".": all).
autotools_library() {
    name=$1
    source=$2
    folders=$3
    shift 3
    [ -f "$work/$name.done" ] && return 0
    echo "build-windows-libraries: $name"
    rm -rf "$work/$name"
    mkdir -p "$work/$name"
    if ! (cd "$work/$name" && "$source/configure" --host=$host --prefix="$prefix" --enable-static --disable-shared \
            --disable-dependency-tracking "$@" &&
          for folder in $folders; do make -j"$jobs" -C "$folder" && make -C "$folder" install || exit 1; done) \
            >"$work/$name.log" 2>&1; then
        tail -40 "$work/$name.log"
        exit 1
    fi
    touch "$work/$name.done"
}
mkdir -p "$work" "$prefix"

# SDL2: the audio subsystem (WASAPI, DirectSound, waveOut, the disk and dummy drivers) and the
# threads, timers and loading it rests on; no input or rendering. Its Windows video driver stays:
# SDL's table of its own functions, in every build, names the driver's.
cmake_library sdl2 "$(source_of libsdl2)" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF \
    -DSDL_VIDEO=ON -DSDL_RENDER=OFF -DSDL_EVENTS=ON -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF -DSDL_HIDAPI=OFF \
    -DSDL_POWER=OFF -DSDL_SENSOR=OFF -DSDL_LOCALE=OFF -DSDL_MISC=OFF -DSDL_FILESYSTEM=OFF -DSDL_FILE=OFF \
    -DSDL_DIRECTX=ON -DSDL_WASAPI=ON -DSDL_DISKAUDIO=ON -DSDL_DUMMYAUDIO=ON -DSDL_XINPUT=OFF \
    -DSDL_OPENGL=OFF -DSDL_OPENGLES=OFF -DSDL_VULKAN=OFF -DSDL_RENDER_D3D=OFF -DSDL_LIBSAMPLERATE=OFF
cmake_library ogg "$(source_of libogg)" -DBUILD_TESTING=OFF -DINSTALL_DOCS=OFF
cmake_library flac "$(source_of flac)" -DBUILD_CXXLIBS=OFF -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF \
    -DBUILD_TESTING=OFF -DBUILD_DOCS=OFF -DINSTALL_MANPAGES=OFF -DWITH_STACK_PROTECTOR=OFF -DWITH_FORTIFY_SOURCE=OFF
cmake_library vorbis "$(source_of libvorbis)"
# Opus 1.3.1's tarball lacks a file its CMake project includes, and LAME has none: their configure.
autotools_library opus "$(source_of opus)" . --disable-doc --disable-extra-programs --disable-stack-protector \
    --disable-hardening
cmake_library mpg123 "$(source_of mpg123)/ports/cmake" -DBUILD_PROGRAMS=OFF -DBUILD_LIBOUT123=OFF
# LAME's encoder library alone, with its header.
autotools_library lame "$(source_of lame)" "libmp3lame include" --disable-frontend --disable-decoder \
    --disable-gtktest

# FLAC's header imports its functions from a DLL unless told that it is linked in.
cmake_library sndfile "$(source_of libsndfile)" -DCMAKE_C_FLAGS=-DFLAC__NO_DLL -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF \
    -DENABLE_EXTERNAL_LIBS=ON -DENABLE_MPEG=ON -DENABLE_CPACK=OFF -DENABLE_PACKAGE_CONFIG=ON -DINSTALL_MANPAGES=OFF
