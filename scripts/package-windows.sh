#!/usr/bin/env bash
# Makes the Windows installer and archive from the Windows build (scripts/build-windows.sh):
#   build/package/Brellomat-<version>-x64.msi   per-machine, into C:\Program Files\Korvalt\Brellomat,
#                                                with a Start menu shortcut (packaging/windows/Brellomat.wxs)
#   build/package/Brellomat-<version>-x64.zip   the same files in a folder Brellomat-<version>-x64
# Both hold Brellomat.exe, README.txt, COPYRIGHT.txt (the Debian package's copyright file)
# and GPL-3.txt. Prints the two paths, the MSI's first.
#
#   scripts/package-windows.sh [--version X.Y[.Z]] [--output <folder>]
#
# The version is the project's (project(Brellomat VERSION …) in CMakeLists.txt) unless
# --version gives another: the installer's version, which decides what it upgrades; the
# program inside reports the project's own.
#
# Signing, with osslsigncode (Authenticode, SHA-256): when BRELLOMAT_SIGN_PFX names a PKCS#12
# file (certificate, its chain and key), Brellomat.exe is signed before it goes into the MSI
# and the archive, and the MSI is signed once built. BRELLOMAT_SIGN_PASSWORD is its password
# (unset: none), handed to osslsigncode in a file of this script's, never on a command line.
# BRELLOMAT_SIGN_TIMESTAMP_URL, when set, is a time-stamping server (RFC 3161) asked to
# countersign, so that the signatures stay valid after the certificate expires. Without
# BRELLOMAT_SIGN_PFX both are unsigned, and the script says so on stderr.
source "$(dirname "$0")/lib/common.sh"

version=""
OUT="$ROOT/build/package"
while [ $# -gt 0 ]; do
    case "$1" in
        --version) [ $# -ge 2 ] || { echo "package-windows.sh: --version needs a value" >&2; exit 2; }
                   version="$2"; shift 2 ;;
        --output)  [ $# -ge 2 ] || { echo "package-windows.sh: --output needs a folder" >&2; exit 2; }
                   OUT="$(realpath -m "$2")"; shift 2 ;;
        *) echo "usage: scripts/package-windows.sh [--version X.Y[.Z]] [--output <folder>]" >&2; exit 2 ;;
    esac
done

fail() { echo "package-windows.sh: $*" >&2; exit 1; }

if [ -z "$version" ]; then
    version="$(sed -n 's/^project(Brellomat VERSION \([0-9.]*\) .*/\1/p' "$ROOT/CMakeLists.txt")"
    [ -n "$version" ] || fail "no project(Brellomat VERSION …) line in CMakeLists.txt"
fi
# Windows Installer compares the first three fields: major and minor up to 255, build up to 65535.
[[ "$version" =~ ^([0-9]+)\.([0-9]+)(\.([0-9]+))?$ ]] || fail "version '$version' is not X.Y or X.Y.Z"
major=$((10#${BASH_REMATCH[1]})) minor=$((10#${BASH_REMATCH[2]})) build=$((10#${BASH_REMATCH[4]:-0}))
[ "$major" -le 255 ] && [ "$minor" -le 255 ] && [ "$build" -le 65535 ] ||
    fail "version '$version' is out of Windows Installer's range (255.255.65535)"

signing=""
if [ -n "${BRELLOMAT_SIGN_PFX:-}" ]; then
    [ -f "$BRELLOMAT_SIGN_PFX" ] && [ -r "$BRELLOMAT_SIGN_PFX" ] ||
        fail "BRELLOMAT_SIGN_PFX: no readable file $BRELLOMAT_SIGN_PFX"
    signing=yes
elif [ -n "${BRELLOMAT_SIGN_PASSWORD:-}" ] || [ -n "${BRELLOMAT_SIGN_TIMESTAMP_URL:-}" ]; then
    fail "BRELLOMAT_SIGN_PASSWORD or BRELLOMAT_SIGN_TIMESTAMP_URL is set but BRELLOMAT_SIGN_PFX is not"
fi

# wixl is msitools' WiX compiler; zip for the archive; ImageMagick (common.sh) for the icon.
install_packages wixl msitools zip ${signing:+osslsigncode}

exe="$("$ROOT/scripts/build-windows.sh" Brellomat | tail -n 1)"
[ -f "$exe" ] || fail "scripts/build-windows.sh made no $exe"

WXS="$ROOT/packaging/windows/Brellomat.wxs"
name="Brellomat-$version-x64"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
stage="$work/$name"
mkdir -p "$stage" "$OUT"

# The program without its symbols (as the Debian package's), then signed: the MSI's cabinet
# and the archive take the signed file.
x86_64-w64-mingw32-strip --strip-unneeded -o "$stage/Brellomat.exe" "$exe"

# Text for Notepad: CRLF line ends.
crlf() { sed 's/\r$//; s/$/\r/' "$1" > "$2"; }
sed "s/@VERSION@/$version/" "$ROOT/packaging/windows/README.txt" > "$work/README.txt"
crlf "$work/README.txt" "$stage/README.txt"
crlf "$ROOT/packaging/copyright" "$stage/COPYRIGHT.txt"
[ -f /usr/share/common-licenses/GPL-3 ] || fail "no /usr/share/common-licenses/GPL-3 (Debian's base-files)"
crlf /usr/share/common-licenses/GPL-3 "$stage/GPL-3.txt"

# The installer's icon (Start menu, installed programs): the app's own, as Brellomat.exe has it.
convert "$ROOT/ui/icons/qv_icon_round_large.png" -define icon:auto-resize=256,48,32,16 "$work/Brellomat.ico"

sign() {
    local file="$1" description="$2"
    local args=(sign -pkcs12 "$BRELLOMAT_SIGN_PFX" -readpass "$work/password" -h sha256 -n "$description")
    [ -z "${BRELLOMAT_SIGN_TIMESTAMP_URL:-}" ] || args+=(-ts "$BRELLOMAT_SIGN_TIMESTAMP_URL")
    rm -f "$file.signed"
    osslsigncode "${args[@]}" -in "$file" -out "$file.signed" >"$work/sign.log" 2>&1 ||
        { cat "$work/sign.log" >&2; fail "osslsigncode could not sign $(basename "$file")"; }
    mv "$file.signed" "$file"
}

if [ -n "$signing" ]; then
    # printf is a builtin: the password is on no process's command line.
    (umask 077 && printf '%s' "${BRELLOMAT_SIGN_PASSWORD:-}" > "$work/password")
    sign "$stage/Brellomat.exe" "Brellomat"
else
    echo "package-windows.sh: BRELLOMAT_SIGN_PFX is not set: Brellomat.exe and the MSI are NOT signed" >&2
fi

# One ProductCode per version, derived from the fixed UpgradeCode (a name-based UUID, SHA-1):
# an installer rebuilt for the same version is the same product to Windows, not a second
# entry in the installed programs. 1.0 and 1.0.0 are the same version to Windows, and here.
upgrade_code="$(sed -n 's/.*UpgradeCode="\([0-9a-fA-F-]\{36\}\)".*/\1/p' "$WXS")"
[ -n "$upgrade_code" ] || fail "no UpgradeCode in $WXS"
hash="$(printf '%s %s' "${upgrade_code,,}" "$major.$minor.$build" | sha1sum | cut -c1-32)"
product_code="${hash:0:8}-${hash:8:4}-5${hash:13:3}-$(printf '%x' $(((0x${hash:16:1} & 3) | 8)))${hash:17:3}-${hash:20:12}"

msi="$OUT/$name.msi"
zip="$OUT/$name.zip"
rm -f "$msi" "$zip"
# wixl notes what it does not implement on stderr and carries on: that is a failure here.
# wixl finds files by paths relative to the folder it runs in only.
(cd "$work" && wixl -a x64 -D Version="$version" -D ProductCode="$product_code" -D SourceDir="$name" \
                    -D IconFile=Brellomat.ico -o "$msi" "$WXS" 2>"$work/wixl.log") ||
    { cat "$work/wixl.log" >&2; fail "wixl failed"; }
if [ -s "$work/wixl.log" ]; then
    cat "$work/wixl.log" >&2
    rm -f "$msi"
    fail "wixl reported the above for $WXS"
fi
if [ -n "$signing" ]; then
    sign "$msi" "Brellomat $version installer"
fi

(cd "$work" && zip -q -X -r "$zip" "$name")

echo "package-windows.sh: $(basename "$msi") $(stat -c %s "$msi") bytes, $(basename "$zip") $(stat -c %s "$zip") bytes${signing:+, signed}" >&2
echo "$msi"
echo "$zip"
