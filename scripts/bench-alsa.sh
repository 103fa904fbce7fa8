#!/usr/bin/env bash
# Runs the benchmarks of the ALSA rig (tests/alsa/RigBenchmarks.cpp) in one boot of the guest
# of scripts/test-alsa.sh: the app beside amidi on the kernel's sequencer, and the USB pedal's
# path. Their figures are the lines that begin "[ bench ]". About 10 minutes.
source "$(dirname "$0")/lib/common.sh"

install_packages alsa-utils
build "$ROOT/build/release" Release "" bench_upload
exec "$ROOT/scripts/test-alsa.sh" --gtest_also_run_disabled_tests --gtest_filter='DISABLED_RigBenchmark.*' "$@"
