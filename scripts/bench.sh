#!/usr/bin/env bash
# Installs what is missing, builds (Release) and runs the upload benchmark: the built-in
# image through a virtual MIDI port at normal pace and at full speed (about 23 s), then the
# whole unattended update by the app, in its window and without one (about 10 s), then 1, 4,
# 8 and 16 pedals at once without a window (about 20 s), then what the idle window and the
# idle station (--watch, no pedal coming) each cost over a minute (about 130 s).
# Starts its own Xvfb for the window when there is no display.
source "$(dirname "$0")/lib/common.sh"

install_packages
build "$ROOT/build/release" Release "" bench_upload Brellomat
ensure_display
"$ROOT/build/release/bench/bench_upload"
"$ROOT/build/release/bench/bench_upload" app "$ROOT/build/release/$APP_BINARY_SUBPATH/Release/Brellomat"
"$ROOT/build/release/bench/bench_upload" pedals "$ROOT/build/release/$APP_BINARY_SUBPATH/Release/Brellomat"
"$ROOT/build/release/bench/bench_upload" idle "$ROOT/build/release/$APP_BINARY_SUBPATH/Release/Brellomat" 60
"$ROOT/build/release/bench/bench_upload" idle-station "$ROOT/build/release/$APP_BINARY_SUBPATH/Release/Brellomat" 60
