#!/usr/bin/env bash
# Builds Brellomat.exe and the Windows test executables (scripts/build-windows.sh) and runs
# the unit and pacing tests under Wine, each test in a Wine process of its own
# (scripts/lib/wine-run.sh). Starts its own Xvfb when there is no display: the tests that
# make windows need one under Wine as on Linux.
source "$(dirname "$0")/lib/common.sh"

"$ROOT/scripts/build-windows.sh"

ensure_display
cd "$ROOT/build/windows"
ctest --output-on-failure --timeout 600 -j 2
