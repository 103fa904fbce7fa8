#!/usr/bin/env bash
# Inside the guest of scripts/test-alsa.sh: the host's root, read-only, with the kernel's ALSA
# sequencer loaded and tmpfs on /tmp. Starts Xvfb and runs brellomat_alsa_tests.
#   test-alsa-guest.sh <results folder> [gtest arguments...]
source "$(dirname "$0")/common.sh"
results="$1"
shift

[ -c /dev/snd/seq ] || { echo "no ALSA sequencer in the guest" >&2; exit 1; }
echo "Guest kernel $(uname -r); sound modules: $(grep -o '^snd[^ ]*' /proc/modules | sort | tr '\n' ' ')"

ensure_display 120 # slow to start without hardware acceleration

"$ROOT/build/release/tests/brellomat_alsa_tests" --gtest_output="xml:$results/alsa_tests.xml" "$@"
