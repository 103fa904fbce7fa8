# Shared by the commands in scripts/: installs what is missing and builds.
# Usage from a command in scripts/: source "$(dirname "$0")/lib/common.sh"

set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

PACKAGES=(juce-modules-source cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev
          xvfb xauth fonts-dejavu-core imagemagick xdotool x11-utils openbox libxtst-dev ccache)

install_packages() {
    local missing=()
    for p in "${PACKAGES[@]}" "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# build <dir> <cmake build type> <sanitizer or ""> [ninja targets...]
# BUILD_TESTING=OFF in the environment leaves the tests out.
build() {
    local dir="$1" type="$2" sanitizer="$3"
    shift 3
    # JUCE's __DATE__, and a checkout in another folder each time (CI), still hit the cache.
    export CCACHE_SLOPPINESS=time_macros CCACHE_BASEDIR="$ROOT" CCACHE_NOHASHDIR=1
    cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" \
          -DBRELLOMAT_SANITIZER="$sanitizer" -DBUILD_TESTING="${BUILD_TESTING:-ON}" >/dev/null
    ninja -C "$dir" "$@"
}

# Starts an Xvfb of its own when there is no display, for as long as the script runs,
# waiting for it up to the given seconds (15). -noreset: by default an X server resets when
# its last client leaves, and a client connecting during that reset is refused (an app
# started right after the previous one closed found no display, about 1 start in 500).
ensure_display() {
    [ -n "${DISPLAY:-}" ] && return 0
    local fd number seconds="${1:-15}"
    exec {fd}<> <(:)
    Xvfb -displayfd "$fd" -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
    XVFB_PID=$!
    trap 'kill "$XVFB_PID" 2>/dev/null || true' EXIT
    read -r -t "$seconds" -u "$fd" number || { echo "Xvfb did not start" >&2; exit 1; }
    export DISPLAY=":$number"
}

APP_BINARY_SUBPATH="app/Brellomat_artefacts"
