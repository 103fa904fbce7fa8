#!/usr/bin/env bash
# Makes the Debian package (scripts/package.sh) and checks it: the desktop entry and the
# AppStream data validate, lintian finds no error, and the package installs with apt-get,
# runs from /usr/bin (--help, --list-ports, its window under Xvfb) and leaves nothing of
# itself behind when purged. Installing needs root (CI runs as root).
source "$(dirname "$0")/lib/common.sh"

[ "$(id -u)" -eq 0 ] || { echo "test-package.sh installs the package and must run as root" >&2; exit 1; }
if dpkg-query -W -f='${Status}' brellomat 2>/dev/null | grep -q "install ok installed"; then
    echo "brellomat is installed already; remove it first (apt-get purge brellomat)" >&2
    exit 1
fi

install_packages desktop-file-utils appstream lintian
deb="$("$ROOT/scripts/package.sh" | tail -n 1)"
ID=com.korvalt.Brellomat
ensure_display # sets its own exit trap, replaced below by one that also ends the Xvfb

work="$(mktemp -d)"
installed=""
cleanup() {
    [ -n "${APP_PID:-}" ] && kill "$APP_PID" 2>/dev/null
    [ -n "$installed" ] && apt-get purge -y -qq brellomat >/dev/null 2>&1
    [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAILED: $*" >&2; exit 1; }
running() { local state; state="$(ps -o stat= -p "$1")" && [[ "$state" != Z* ]]; }
step() { echo "== $*"; }

step "the package's files"
dpkg-deb -x "$deb" "$work/root"
desktop-file-validate "$work/root/usr/share/applications/$ID.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$work/root/usr/share/metainfo/$ID.metainfo.xml" || fail "appstreamcli validate"

step "lintian"
# Root is not recommended to lintian; CI is root, and lintian only reads the package.
status=0
report="$(lintian --fail-on error "$deb" 2>&1)" || status=$?
grep -v '^running with root privileges' <<<"$report" || true
[ "$status" -eq 0 ] || fail "lintian reports errors (status $status)"

step "apt-get install $deb"
installed=yes
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >/dev/null || fail "apt-get install"
[ "$(command -v brellomat)" = /usr/bin/brellomat ] || fail "brellomat is not /usr/bin/brellomat"
mapfile -t files < <(dpkg -L brellomat)
[ -s /usr/share/man/man1/brellomat.1.gz ] || fail "no manual page"
# The whole usage is the synopsis, from its first line to its last.
synopsis="$(zcat /usr/share/man/man1/brellomat.1.gz | sed -n '/^\.SH SYNOPSIS/,/^\.SH DESCRIPTION/p')"
grep -q 'file <path>' <<<"$synopsis" && grep -q 'brellomat \\fB\\-\\-list\\-ports' <<<"$synopsis" ||
    fail "the manual page's synopsis is not the whole usage: $synopsis"

step "brellomat --help, --list-ports"
help="$(env -u DISPLAY /usr/bin/brellomat --help)" || fail "--help exits $?"
grep -q -- "--autoupdate" <<<"$help" || fail "--help does not list --autoupdate"
env -u DISPLAY /usr/bin/brellomat --list-ports || fail "--list-ports exits $?"
ports="$(env -u DISPLAY BRELLOMAT_VIRTUAL_MIDI=2 /usr/bin/brellomat --list-ports)" || fail "--list-ports exits $?"
[ "$ports" = "$(printf '1\tVirtual Out 1\tno USB identity\n2\tVirtual Out 2\tno USB identity')" ] || fail "--list-ports printed: $ports"

step "the window under Xvfb"
BRELLOMAT_VIRTUAL_MIDI=1 /usr/bin/brellomat &
APP_PID=$!
window=""
for _ in $(seq 100); do
    window="$(xdotool search --name '^Plinx version' 2>/dev/null | head -n 1 || true)"
    [ -n "$window" ] && break
    running "$APP_PID" || fail "the app ended before its window appeared"
    sleep 0.2
done
[ -n "$window" ] || fail "no window titled 'Plinx version …' within 20 s"
echo "window $window: $(xdotool getwindowname "$window")"
# The close button of the window's own title bar, where the tests of the app press it.
xdotool mousemove --window "$window" 629 15
sleep 0.2
xdotool click 1
for _ in $(seq 100); do
    running "$APP_PID" || break
    sleep 0.2
done
running "$APP_PID" && fail "the app is still running 20 s after its close button"
status=0
wait "$APP_PID" || status=$?
APP_PID=""
[ "$status" -eq 0 ] || fail "the app exited with $status after its close button"

step "apt-get purge brellomat"
DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq brellomat >/dev/null || fail "apt-get purge"
installed=""
dpkg-query -W -f='${db:Status-Status}' brellomat 2>/dev/null | grep -qv "^not-installed$" &&
    fail "dpkg still knows brellomat: $(dpkg-query -W -f='${Status}' brellomat)"
left=()
for f in "${files[@]}"; do
    if [ -d "$f" ] && [ ! -L "$f" ]; then
        # A folder stays only as another package's.
        dpkg-query -S "$f" >/dev/null 2>&1 || left+=("$f/")
    elif [ -e "$f" ] || [ -L "$f" ]; then
        left+=("$f")
    fi
done
[ ${#left[@]} -eq 0 ] || fail "left behind: ${left[*]}"

echo "package checks passed: $deb ($(stat -c %s "$deb") bytes)"
