#!/usr/bin/env bash
# Runs a Windows program under Wine: ctest's emulator for the Windows build
# (CMAKE_CROSSCOMPILING_EMULATOR), and the ALSA tests' way to the Windows program. Its Wine
# prefix lives in build/wineprefix unless WINEPREFIX names another, made on first use.
#   scripts/lib/wine-run.sh <program.exe> [arguments...]
#   scripts/lib/wine-run.sh                  only makes the prefix
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
export WINEPREFIX="${WINEPREFIX:-$root/build/wineprefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
# No dialog offering to download Mono or Gecko when the prefix is made, no debugger waiting
# on a crashed test (it ends, and says so), and no PulseAudio: MIDI is ALSA's.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=;winedbg.exe=d;winepulse.drv=d}"

# Debian's Wine keeps its server's socket under XDG_RUNTIME_DIR when that is set; in the ALSA
# rig's guest, which sets it for the Linux program's instance lock, wineboot then failed
# without a word. Wine runs without it, as it always did there; the Windows program's own
# lock does not use it.
unset XDG_RUNTIME_DIR

# Written last, once the prefix is whole.
ready="$WINEPREFIX/.brellomat-ready"

if [ ! -f "$ready" ]; then
    # Tests run in parallel: one of them makes the prefix, the others wait for it.
    mkdir -p "$(dirname "$WINEPREFIX")"
    exec {lock}>"$WINEPREFIX.lock"
    flock "$lock"
    if [ ! -f "$ready" ]; then
        # Its output is kept and shown only when it fails: it is the only word on why.
        if ! wineboot --init >"$WINEPREFIX.log" 2>&1; then
            echo "wineboot --init failed for $WINEPREFIX:" >&2
            tail -n 20 "$WINEPREFIX.log" >&2
            exit 1
        fi
        # JUCE asks DXGI for the displays and does not check that the factory was made; Wine
        # makes none when its OpenGL renderer cannot start (it failed now and then in the
        # emulated guest), and the program then crashes as its window opens. Wine's renderer
        # without 3D still lists the displays, and the program draws with GDI anyway.
        wine reg add 'HKCU\Software\Wine\Direct3D' /v renderer /d gdi /f >/dev/null 2>&1
        wineserver --wait
        touch "$ready"
    fi
    flock --unlock "$lock"
fi

[ $# -gt 0 ] || exit 0
exec wine "$@"
