#!/usr/bin/env bash
# Installs what is missing, builds the app (Release) and starts it with the built-in
# firmware. Arguments are passed to the app: scripts/run.sh --help
# Without a display the app says how to get one; with --autoupdate it needs none.
source "$(dirname "$0")/lib/common.sh"

install_packages
build "$ROOT/build/release" Release "" Brellomat

APP="$ROOT/build/release/$APP_BINARY_SUBPATH/Release/Brellomat"
exec "$APP" "$@"
