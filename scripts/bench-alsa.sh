#!/usr/bin/env bash
# Runs the benchmarks of the ALSA rig (tests/alsa/RigBenchmarks.cpp) in one boot of the guest
# of scripts/test-alsa.sh: the app beside amidi on the kernel's sequencer, the USB pedal's
# path, what a message costs and the look for the device before each (under callgrind).
# Their figures are the lines that begin "[ bench ]". About 25 minutes.
#   scripts/bench-alsa.sh [--against <Brellomat binary>] [gtest arguments...]
# --against: another build's binary (from another checkout), which the cost of a message and
# the look are measured for too, in turn with this build's.
source "$(dirname "$0")/lib/common.sh"

if [ "${1:-}" = --against ]; then
    [ -x "${2:-}" ] || { echo "--against needs a Brellomat binary" >&2; exit 2; }
    BRELLOMAT_BENCH_OTHER_APP=$(realpath "$2")
    # The guest has a /tmp and a /run of its own.
    case "$BRELLOMAT_BENCH_OTHER_APP" in
        /tmp/* | /run/*) echo "--against: the guest cannot see $BRELLOMAT_BENCH_OTHER_APP; build it outside /tmp" >&2; exit 2 ;;
    esac
    export BRELLOMAT_BENCH_OTHER_APP
    shift 2
fi

install_packages alsa-utils valgrind
build "$ROOT/build/release" Release "" bench_upload
exec "$ROOT/scripts/test-alsa.sh" --gtest_also_run_disabled_tests --gtest_filter='DISABLED_RigBenchmark.*' "$@"
