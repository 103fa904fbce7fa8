#!/usr/bin/env bash
# Takes the README's screenshots of the real window under Xvfb with virtual MIDI ports:
# docs/main-window.png (idle), docs/uploading.png, docs/completed.png, docs/help-window.png.
source "$(dirname "$0")/common.sh"

install_packages
build "$ROOT/build/release" Release "" Brellomat
APP="$ROOT/build/release/$APP_BINARY_SUBPATH/Release/Brellomat"

Xvfb :97 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=:97
capture="$(mktemp -d)"
trap 'kill $app $xvfb 2>/dev/null; rm -rf "$capture"' EXIT
sleep 1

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
click "$output_selector"; click "$port_x $((port_y + port_step))" # port 2
click "$update_button"
sleep 6
shot "$window" uploading.png
while [ "$(wc -l < "$capture/out-2.tsv")" -lt 297 ]; do sleep 0.5; done
sleep 1
shot "$window" completed.png
click "$help_button"
shot root help-root.png
convert "$ROOT/docs/help-root.png" -crop 650x400+315+312 +repage "$ROOT/docs/help-window.png"
rm "$ROOT/docs/help-root.png"
echo "screenshots written to docs/"
