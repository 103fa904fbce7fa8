#!/usr/bin/env bash
# Installs what is missing, builds and runs the whole test suite.
#   scripts/test.sh                      Release build, every test
#   scripts/test.sh --unit               Release build of the unit tests only, and those (the quick loop)
#   scripts/test.sh --sanitizer address  AddressSanitizer + UndefinedBehaviorSanitizer, every test
#   scripts/test.sh --sanitizer thread   ThreadSanitizer, every test but those of the real binary
# Starts its own Xvfb when there is no display.
source "$(dirname "$0")/lib/common.sh"

sanitizer=""
unit=""
case "${1:-}" in
    "") ;;
    --sanitizer) sanitizer="${2:?--sanitizer takes address or thread}" ;;
    --unit) unit=yes ;;
    *) echo "usage: scripts/test.sh [--unit | --sanitizer address|thread]" >&2; exit 2 ;;
esac

install_packages

case "$sanitizer" in
    "")      dir="$ROOT/build/release"; type=Release; selection=() ;;
    address) dir="$ROOT/build/asan";    type=RelWithDebInfo; selection=() ;;
    thread)  dir="$ROOT/build/tsan";    type=RelWithDebInfo; selection=(-LE app) ;;
    *) echo "unknown sanitizer: $sanitizer" >&2; exit 2 ;;
esac

if [ -n "$unit" ]; then
    build "$dir" "$type" "" brellomat_tests
    selection=(-L unit)
else
    build "$dir" "$type" "$sanitizer"
fi

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$ROOT/tests/lsan.supp:print_suppressions=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}"

ensure_display

cd "$dir"
ctest --output-on-failure --timeout 600 -j 2 "${selection[@]}"
