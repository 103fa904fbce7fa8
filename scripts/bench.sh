#!/usr/bin/env bash
# Installs what is missing, builds (Release) and runs the upload benchmark: the built-in
# image through a virtual MIDI port at normal pace and at full speed (about 23 s).
source "$(dirname "$0")/common.sh"

install_packages
build "$ROOT/build/release" Release "" bench_upload
"$ROOT/build/release/bench/bench_upload"
