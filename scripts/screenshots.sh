#!/usr/bin/env bash
# Takes the screenshots of the README and docs/user-guide.md of the real window under Xvfb with virtual MIDI ports:
# docs/main-window.png (idle), docs/uploading.png, docs/completed.png, docs/help-window.png
# (with a few lines selected) and docs/keyboard-focus.png (the help button holding the focus).
source "$(dirname "$0")/lib/common.sh"

install_packages
build "$ROOT/build/release" Release "" Brellomat
APP="$ROOT/build/release/$APP_BINARY_SUBPATH/Release/Brellomat"

unset DISPLAY
ensure_display # a screen of its own, whatever else runs, so that the crop below holds
capture="$(mktemp -d)"
trap 'kill $app $XVFB_PID 2>/dev/null; rm -rf "$capture"' EXIT

BRELLOMAT_VIRTUAL_MIDI=3 BRELLOMAT_CAPTURE_DIR="$capture" "$APP" &
app=$!
window=$(xdotool search --sync --name '^Plinx version' | head -n 1)
# The points the tests click too.
source "$ROOT/tests/support/window-points.sh"
click() { xdotool mousemove --window "$window" $1 click 1; sleep 0.5; }
shot() { import -window "$1" "$ROOT/docs/$2"; }
read -r port_x port_y <<< "$first_port"

sleep 1
shot "$window" main-window.png
click "300 350"                       # the window's background
xdotool key Tab Tab; sleep 0.5        # the keyboard focus to the port selector, then the help button
shot "$window" keyboard-focus.png
click "$output_selector"; click "$port_x $((port_y + port_step))" # port 2
click "$update_button"
sleep 6
shot "$window" uploading.png
while [ "$(wc -l < "$capture/out-2.tsv")" -lt 297 ]; do sleep 0.5; done
sleep 1
shot "$window" completed.png
click "$help_button"
help=$(xdotool search --sync --onlyvisible --name '^Firmware Update Help$' | head -n 1)
xdotool mousemove --window "$help" 12 120 mousedown 1 mousemove --window "$help" 150 170 mouseup 1
sleep 0.5                             # a few lines selected by a drag
shot root help-root.png
convert "$ROOT/docs/help-root.png" -crop 650x400+315+312 +repage "$ROOT/docs/help-window.png"
rm "$ROOT/docs/help-root.png"
echo "screenshots written to docs/"
