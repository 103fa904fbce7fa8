#!/usr/bin/env bash
# Builds a libFuzzer target with clang and runs it, or runs the property test long.
#   scripts/fuzz.sh [seconds] [image | command-line | property]   (default 600, image)
# image: the image check; command-line: the reading of the arguments and the ports it chooses;
# property: the random runs of "one pedal, chosen once" (tests/unit/OnePedalPropertyTests.cpp)
# in the Release build, BRELLOMAT_PROPERTY_RUNS of each form (default 1000, about 6 minutes)
# from the seed BRELLOMAT_PROPERTY_SEED (default: the time), the three forms side by side;
# seconds is the longest each may take.
# Not part of the tests or CI. Finds in build/fuzz/crashes, corpus in build/fuzz/corpus
# (build/fuzz/command-line-corpus for the command line); the property runs print a failing
# run's seed and events.
source "$(dirname "$0")/lib/common.sh"

if [ "${2:-image}" = property ]; then
    install_packages
    build "$ROOT/build/release" Release "" brellomat_tests
    ensure_display
    export BRELLOMAT_PROPERTY_RUNS="${BRELLOMAT_PROPERTY_RUNS:-1000}"
    export BRELLOMAT_PROPERTY_SEED="${BRELLOMAT_PROPERTY_SEED:-$(date +%s)}"
    echo "property: $BRELLOMAT_PROPERTY_RUNS runs of each form from seed $BRELLOMAT_PROPERTY_SEED"
    pids=()
    for form in InTheWindow InTheUnattendedWindow WithoutAWindow; do
        timeout "${1:-600}" "$ROOT/build/release/tests/brellomat_tests" --gtest_filter="OnePedalChosenOnce.$form" &
        pids+=($!)
    done
    status=0
    for pid in "${pids[@]}"; do
        wait "$pid" || status=1
    done
    exit "$status"
fi

install_packages clang libclang-rt-14-dev
dir="$ROOT/build/fuzz"
CC=clang CXX=clang++ cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRELLOMAT_FUZZ=ON >/dev/null

mkdir -p "$dir/crashes"

case "${2:-image}" in
    image)
        CCACHE_SLOPPINESS=time_macros ninja -C "$dir" fuzz_image_check
        mkdir -p "$dir/corpus"
        cp "$ROOT"/fuzz/seeds/* "$ROOT/firmware/Plinx-1.1.01-R353.syx" "$dir/corpus/"
        "$dir/fuzz/fuzz_image_check" -max_total_time="${1:-600}" -max_len=65536 -artifact_prefix="$dir/crashes/" \
            -print_final_stats=1 "$dir/corpus" ;;
    command-line)
        CCACHE_SLOPPINESS=time_macros ninja -C "$dir" fuzz_command_line
        mkdir -p "$dir/command-line-corpus"
        cp "$ROOT"/fuzz/command-line-seeds/* "$dir/command-line-corpus/"
        "$dir/fuzz/fuzz_command_line" -max_total_time="${1:-600}" -max_len=512 -artifact_prefix="$dir/crashes/" \
            -print_final_stats=1 "$dir/command-line-corpus" ;;
    *)
        echo "usage: scripts/fuzz.sh [seconds] [image | command-line | property]" >&2
        exit 2 ;;
esac
