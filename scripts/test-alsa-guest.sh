#!/usr/bin/env bash
# Inside the guest of scripts/test-alsa.sh: the host's root, read-only, with the kernel's ALSA
# sequencer loaded and tmpfs on /tmp. Starts Xvfb and runs brellomat_alsa_tests.
#   test-alsa-guest.sh <results folder> [gtest arguments...]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
results="$1"
shift

[ -c /dev/snd/seq ] || { echo "no ALSA sequencer in the guest" >&2; exit 1; }
echo "Guest kernel $(uname -r); sound modules: $(grep -o '^snd[^ ]*' /proc/modules | sort | tr '\n' ' ')"

exec {fd}<> <(:)
Xvfb -displayfd "$fd" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null || true' EXIT
# Slow to start without hardware acceleration.
read -r -t 120 -u "$fd" display_number || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$display_number"

"$ROOT/build/release/tests/brellomat_alsa_tests" --gtest_output="xml:$results/alsa_tests.xml" "$@"
