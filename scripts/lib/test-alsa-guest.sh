#!/usr/bin/env bash
# Inside the guest of scripts/test-alsa.sh: the host's root, read-only, with the kernel's ALSA
# sequencer and an emulated USB link loaded, and tmpfs on /tmp. Starts Xvfb, makes a Wine
# prefix for the Windows program and runs brellomat_alsa_tests.
#   test-alsa-guest.sh <results folder> [gtest arguments...]
source "$(dirname "$0")/common.sh"
results="$1"
shift

[ -c /dev/snd/seq ] || { echo "no ALSA sequencer in the guest" >&2; exit 1; }
echo "Guest kernel $(uname -r); sound modules: $(grep -o '^snd[^ ]*' /proc/modules | sort | tr '\n' ' ')"
# The emulated USB controller that the USB-MIDI pedal's gadget plugs into, and configfs to make it in.
[ -n "$(ls /sys/class/udc 2>/dev/null)" ] && [ -d /sys/kernel/config/usb_gadget ] ||
    echo "no emulated USB controller (dummy_hcd) or no configfs gadgets: the USB pedal's cases will fail" >&2

ensure_display 120 # slow to start without hardware acceleration

# The app keeps its one-instance lock in the user's runtime folder, as a desktop session
# gives one; without it the lock would go to the home folder, read-only here.
export XDG_RUNTIME_DIR=/run/user/0
mkdir -p "$XDG_RUNTIME_DIR" && chmod 0700 "$XDG_RUNTIME_DIR"

# Wine loaded the program from the read-only share with zeros where its code should be;
# from tmpfs it loads whole. The prefix is made here, where it can be written to; the tests
# start the program through scripts/lib/wine-run.sh as well.
windows="/tmp/brellomat-windows"
mkdir -p "$windows"
cp "$ROOT/build/windows/$APP_BINARY_SUBPATH/Release/Brellomat.exe" "$windows/"
export BRELLOMAT_WINDOWS_APP="$windows/Brellomat.exe" WINEPREFIX="$windows/prefix"
echo "Making a Wine prefix ($(wine --version 2>/dev/null))"
"$ROOT/scripts/lib/wine-run.sh" || { echo "No Wine prefix could be made" >&2; exit 1; }

# The guest is slow: every wait gets the longest patience.
export BRELLOMAT_TEST_PATIENCE_SECONDS=600
"$ROOT/build/release/tests/brellomat_alsa_tests" --gtest_output="xml:$results/alsa_tests.xml" "$@"
