#!/usr/bin/env bash
# Builds a libFuzzer target with clang and runs it.
#   scripts/fuzz.sh [seconds] [image | command-line]   (default 600, image)
# image: the image check; command-line: the reading of the arguments and the ports it chooses.
# Not part of the tests or CI. Finds in build/fuzz/crashes, corpus in build/fuzz/corpus
# (build/fuzz/command-line-corpus for the command line).
source "$(dirname "$0")/lib/common.sh"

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
        echo "usage: scripts/fuzz.sh [seconds] [image | command-line]" >&2
        exit 2 ;;
esac
