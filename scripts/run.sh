#!/usr/bin/env bash
# Installs what is missing, builds the app (Release) and starts it with the built-in
# firmware. Arguments are passed to the app: scripts/run.sh --help
source "$(dirname "$0")/common.sh"

install_packages
build "$ROOT/build/release" Release "" Brellomat

APP="$ROOT/build/release/$APP_BINARY_SUBPATH/Release/Brellomat"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    cat >&2 <<MSG
Brellomat is a desktop application and there is no display here (DISPLAY is not set).
Start it on a virtual display with:   xvfb-run -a scripts/run.sh $*
or run the built binary from a desktop session: $APP
MSG
    exit 1
fi

exec "$APP" "$@"
