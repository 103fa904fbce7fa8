#!/usr/bin/env bash
# Cross-builds Brellomat.exe for 64-bit Windows with mingw-w64: Release, statically linked
# (only system DLLs), into build/windows/app/Brellomat_artefacts/Release/Brellomat.exe.
#   scripts/build-windows.sh [ninja targets...]   (default: the app and the test executables)
# Installs what is missing; builds libpng and libjpeg-turbo for the target from Debian's
# source packages once, into build/mingw-deps (delete it to build them again).
source "$(dirname "$0")/lib/common.sh"

TRIPLET=x86_64-w64-mingw32
DEPS="$ROOT/build/mingw-deps"
PREFIX="$DEPS/prefix"
WINDOWS_BUILD="$ROOT/build/windows"
TOOLCHAIN="$ROOT/cmake/mingw-w64.cmake"

install_packages g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine64 dpkg-dev

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

# apt-get source needs deb-src entries; add them for the mirrors the machine already uses.
ensure_source_entries() {
    apt-cache showsrc libpng1.6 2>/dev/null | grep -q '^Package:' && return 0
    local list=/etc/apt/sources.list.d/brellomat-deb-src
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
        sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources | $sudo tee "$list.sources" >/dev/null
    else
        sed -n 's/^deb /deb-src /p' /etc/apt/sources.list | $sudo tee "$list.list" >/dev/null
    fi
    $sudo apt-get update -qq
}

# unpack <source package> <folder name prefix>: prints its unpacked folder, with Debian's
# patches applied. Tries the versions apt knows, newest first: a mirror may lack the newest.
unpack() {
    local package="$1" folder="$2" version
    mkdir -p "$DEPS/src"
    if ! find "$DEPS/src" -maxdepth 1 -type d -name "$folder-*" | grep -q .; then
        for version in $(apt-cache showsrc "$package" | sed -n 's/^Version: //p' | sort -r -V -u); do
            (cd "$DEPS/src" && apt-get source -qq "$package=$version" >/dev/null 2>&1) && break
        done
    fi
    local unpacked
    unpacked="$(find "$DEPS/src" -maxdepth 1 -type d -name "$folder-*" | head -1)"
    [ -n "$unpacked" ] || { echo "Cannot download the source package $package" >&2; return 1; }
    echo "$unpacked"
}

# cmake_dependency <source folder> <name> <cmake options...>: a static build installed into PREFIX.
cmake_dependency() {
    local source="$1" name="$2"
    shift 2
    cmake -S "$source" -B "$DEPS/build-$name" -G Ninja -DCMAKE_BUILD_TYPE=Release \
          -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_INSTALL_PREFIX="$PREFIX" \
          -DBRELLOMAT_MINGW_PREFIX="$PREFIX" "$@" >/dev/null
    ninja -C "$DEPS/build-$name" install >/dev/null
}

if [ ! -f "$PREFIX/lib/libpng.a" ]; then
    ensure_source_entries
    src="$(unpack libpng1.6 libpng1.6)" || exit 1
    cmake_dependency "$src" png -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF
fi

if [ ! -f "$PREFIX/lib/libjpeg.a" ]; then
    ensure_source_entries
    src="$(unpack libjpeg-turbo libjpeg-turbo)" || exit 1
    cmake_dependency "$src" jpeg -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF
    # JUCE's loader includes jpegint.h, which the install leaves out.
    cp "$src/jpegint.h" "$PREFIX/include/"
    # Windows' headers define boolean (unsigned char) and jconfig.h then skips its own, but
    # JUCE's loader names it inside its own namespace: declare it always, as the same type.
    sed -i 's|^#ifndef __RPCNDR_H__.*$|#if 1 /* always: JUCE declares it in a namespace of its own */|' "$PREFIX/include/jconfig.h"
    grep -q 'typedef unsigned char boolean;' "$PREFIX/include/jconfig.h" ||
        { echo "jconfig.h: no boolean typedef to keep" >&2; exit 1; }
fi

# GoogleTest for the target, from the sources Debian's libgtest-dev ships.
if [ "${BUILD_TESTING:-ON}" = ON ] && [ ! -f "$PREFIX/lib/libgtest.a" ]; then
    cmake_dependency /usr/src/googletest gtest -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
fi

# The host's JUCE: a cross build does not search the host's CMake folders.
JUCE_DIR="$(dirname "$(find /usr/lib -path '*/cmake/JUCE-*/JUCEConfig.cmake' | head -1)")"

export CCACHE_SLOPPINESS=time_macros CCACHE_BASEDIR="$ROOT" CCACHE_NOHASHDIR=1
cmake -S "$ROOT" -B "$WINDOWS_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DBRELLOMAT_MINGW_PREFIX="$PREFIX" -DJUCE_DIR="$JUCE_DIR" \
      -DCMAKE_CROSSCOMPILING_EMULATOR="$ROOT/scripts/lib/wine-run.sh" -DBUILD_TESTING="${BUILD_TESTING:-ON}" >/dev/null
ninja -C "$WINDOWS_BUILD" "$@"

exe="$WINDOWS_BUILD/$APP_BINARY_SUBPATH/Release/Brellomat.exe"
# Only DLLs that every Windows has: the runtimes are linked in.
unexpected="$($TRIPLET-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' |
              grep -viE '^(kernel32|user32|gdi32|advapi32|shell32|ole32|oleaut32|comdlg32|comctl32|imm32|shlwapi|version|winmm|ws2_32|wininet|rpcrt4|uuid|dwmapi|msvcrt|crypt32|setupapi|winhttp|iphlpapi|dxgi|d2d1|dwrite|opengl32|netapi32|mpr|userenv|wsock32|shcore|bcrypt|ntdll)\.dll$' || true)"
if [ -n "$unexpected" ]; then
    echo "Brellomat.exe needs DLLs that Windows does not have: $unexpected" >&2
    exit 1
fi
echo "$exe"
