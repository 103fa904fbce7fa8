#!/usr/bin/env bash
# Builds the image check's libFuzzer target with clang and runs it.
#   scripts/fuzz.sh [seconds]   (default 600)
# Not part of the tests or CI. Finds in build/fuzz/crashes, corpus in build/fuzz/corpus.
source "$(dirname "$0")/lib/common.sh"

install_packages clang libclang-rt-14-dev
dir="$ROOT/build/fuzz"
CC=clang CXX=clang++ cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRELLOMAT_FUZZ=ON >/dev/null
CCACHE_SLOPPINESS=time_macros ninja -C "$dir" fuzz_image_check

mkdir -p "$dir/corpus" "$dir/crashes"
cp "$ROOT"/fuzz/seeds/* "$ROOT/firmware/Plinx-1.1.01-R353.syx" "$dir/corpus/"
"$dir/fuzz/fuzz_image_check" -max_total_time="${1:-600}" -max_len=65536 -artifact_prefix="$dir/crashes/" \
    -print_final_stats=1 "$dir/corpus"
