#!/usr/bin/env bash
# Brellomat.exe under Wine with no X display and no MIDI ports: an unattended update, with
# and without --no-window, ends with the error line and status 1, where JUCE's message loop
# would wait forever without its hidden window and the main window crash. Wine's display driver is each process's own: this one
# gets none even while the other tests' programs have theirs in the same prefix.
#   without-display.sh <wine-run.sh> <Brellomat.exe>
set -uo pipefail

wineRun="$1"
app="$2"
expected='Brellomat: no display: no window can be made, not even the hidden one it runs on \(CreateWindow: error [0-9]+\); nothing done'
failures=0

while IFS= read -r arguments; do
    # shellcheck disable=SC2086 # the arguments are words
    # The limit is the harness's own: a program that waits forever fails its case rather than
    # holding up the run (ctest's time-out ends the script, not Wine's processes).
    errors="$(env -u DISPLAY -u BRELLOMAT_VIRTUAL_MIDI timeout --kill-after=10 300 "$wineRun" "$app" $arguments 2>&1 >/dev/null)"
    status=$?
    errors="${errors//$'\r'/}" # a Windows program's text streams end their lines with CR LF

    if [ "$status" -ne 1 ] || ! grep -Eqx "$expected" <<<"$errors"; then
        echo "FAILED: Brellomat.exe $arguments: status $status, standard error:"
        printf '%s\n' "$errors"
        failures=$((failures + 1))
    else
        echo "ok: Brellomat.exe $arguments: status 1, $(grep -Ex "$expected" <<<"$errors")"
    fi
done <<'CASES'
--autoupdate --outputid 2 --no-window
--autoupdate --outputid 2
--autoupdate --output Plinx --no-window
CASES

exit $((failures > 0))
