#!/usr/bin/env bash
# Makes the Windows installer and archive (scripts/package-windows.sh) signed with a
# throw-away certificate and checks them: the signatures against that certificate's root
# (and not against another), the MSI's tables, the archive's files; then, in a Wine prefix
# of its own, what a Windows user does: installs an older version, upgrades it to this one,
# runs this one's installer again, tries the older one over it (refused), runs the program
# from where it was installed and from its Start menu shortcut, and removes it the way the
# installed programs list does, after which nothing of it may be left. Prints each phase's time.
#   scripts/test-package-windows.sh [--screenshot <file.png>]
# --screenshot saves the window started from the shortcut (docs/windows-installed.png).
source "$(dirname "$0")/lib/common.sh"

screenshot=""
case "${1:-}" in
    "") ;;
    --screenshot) [ $# -eq 2 ] || { echo "usage: scripts/test-package-windows.sh [--screenshot <file.png>]" >&2; exit 2; }
                  screenshot="$(realpath -m "$2")" ;;
    *) echo "usage: scripts/test-package-windows.sh [--screenshot <file.png>]" >&2; exit 2 ;;
esac

install_packages openssl osslsigncode msitools wixl zip unzip wine wine64

work="$(mktemp -d)"
export WINEPREFIX="$work/prefix"
# As scripts/lib/wine-run.sh has them, and no winemenubuilder: the shortcut would otherwise
# become a menu entry of this machine's desktop.
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d;winepulse.drv=d;winemenubuilder.exe=d"
export WINEDEBUG=-all
cleanup() {
    set +e # all of it, whatever fails
    if [ -d "$WINEPREFIX" ]; then # this prefix's programs, before their display goes
        wineserver -k 2>/dev/null
        timeout 20 wineserver --wait 2>/dev/null
    fi
    [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAILED: $*" >&2; exit 1; }
now_ms() { echo $(($(date +%s%N) / 1000000)); }
phase_name="" phase_start=0 test_start="$(now_ms)"
phase_done() {
    [ -n "$phase_name" ] || return 0
    local ms=$(($(now_ms) - phase_start))
    printf '   %s: %d.%d s\n' "$phase_name" $((ms / 1000)) $((ms % 1000 / 100))
}
phase() { phase_done; phase_name="$*"; phase_start="$(now_ms)"; echo "== $*"; }

WXS="$ROOT/packaging/windows/Brellomat.wxs"
version="$(sed -n 's/^project(Brellomat VERSION \([0-9.]*\) .*/\1/p' "$ROOT/CMakeLists.txt")"
[ -n "$version" ] || fail "no project version in CMakeLists.txt"
upgrade_code="$(sed -n 's/.*UpgradeCode="\([0-9a-fA-F-]\{36\}\)".*/\1/p' "$WXS")"
[ -n "$upgrade_code" ] || fail "no UpgradeCode in $WXS"
upgrade_code="{${upgrade_code^^}}"

# A version just below this one, for the installer that this one upgrades.
older_version() {
    local a b c
    IFS=. read -r a b c <<<"$1"
    c="${c:-0}"
    if [ "$c" -gt 0 ]; then echo "$a.$b.$((c - 1))"
    elif [ "$b" -gt 0 ]; then echo "$a.$((b - 1))"
    elif [ "$a" -gt 0 ]; then echo "$((a - 1)).9"
    else fail "no version below $1"; fi
}
old_version="$(older_version "$version")"

phase "a throw-away root and code-signing certificate"
ca() { # ca <name> <subject>: a self-signed root, <name>.key and <name>.pem
    openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/$1.key" -out "$work/$1.pem" -days 2 \
        -subj "/CN=$2" -addext "basicConstraints=critical,CA:TRUE" \
        -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
}
ca root "Brellomat test root"
ca stranger "Some other root"
openssl req -newkey rsa:2048 -nodes -keyout "$work/signer.key" -out "$work/signer.csr" \
    -subj "/CN=Korvalt test code signing" 2>/dev/null
printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' > "$work/signer.ext"
openssl x509 -req -in "$work/signer.csr" -CA "$work/root.pem" -CAkey "$work/root.key" -CAcreateserial \
    -days 2 -extfile "$work/signer.ext" -out "$work/signer.pem" 2>/dev/null
password="$(openssl rand -hex 12)"
(umask 077 && printf '%s' "$password" > "$work/password")
openssl pkcs12 -export -inkey "$work/signer.key" -in "$work/signer.pem" -certfile "$work/root.pem" \
    -passout "file:$work/password" -out "$work/signer.pfx"

phase "package $version, signed"
# osslsigncode through a stand-in that logs its arguments: the password must be in none.
mkdir "$work/shim"
printf '#!/bin/sh\nprintf "%%s\\n" "$*" >> "%s"\nexec "%s" "$@"\n' "$work/osslsigncode.args" "$(command -v osslsigncode)" \
    > "$work/shim/osslsigncode"
chmod +x "$work/shim/osslsigncode"
PATH="$work/shim:$PATH" BRELLOMAT_SIGN_PFX="$work/signer.pfx" BRELLOMAT_SIGN_PASSWORD="$password" \
    "$ROOT/scripts/package-windows.sh" --output "$work/new" >"$work/package.out" 2>"$work/package.err" ||
    { cat "$work/package.err" >&2; fail "package-windows.sh, signed"; }
cat "$work/package.err" >&2
mapfile -t made <"$work/package.out"
msi="$work/new/Brellomat-$version-x64.msi"
zip="$work/new/Brellomat-$version-x64.zip"
[ "${made[*]}" = "$msi $zip" ] || fail "package-windows.sh printed '${made[*]}', not the MSI's and the archive's paths"
grep -q "NOT signed" "$work/package.err" && fail "package-windows.sh says it did not sign, with a certificate given"
[ "$(wc -l < "$work/osslsigncode.args")" -eq 2 ] || fail "osslsigncode ran $(wc -l < "$work/osslsigncode.args") times, not 2 (the program, the MSI)"
grep -qF -- "$password" "$work/osslsigncode.args" && fail "the password was on osslsigncode's command line"

phase "package $old_version, unsigned"
"$ROOT/scripts/package-windows.sh" --version "$old_version" --output "$work/old" >/dev/null 2>"$work/package.err" ||
    { cat "$work/package.err" >&2; fail "package-windows.sh --version $old_version"; }
old_msi="$work/old/Brellomat-$old_version-x64.msi"
[ -f "$old_msi" ] || fail "no $old_msi"
grep -q "BRELLOMAT_SIGN_PFX is not set: Brellomat.exe and the MSI are NOT signed" "$work/package.err" ||
    fail "package-windows.sh did not say on stderr that it left the files unsigned: $(cat "$work/package.err")"

phase "the archive"
mapfile -t entries < <(unzip -Z1 "$zip" | sort)
folder="Brellomat-$version-x64"
expected=("$folder/" "$folder/Brellomat.exe" "$folder/COPYRIGHT.txt" "$folder/GPL-3.txt" "$folder/README.txt")
[ "${entries[*]}" = "${expected[*]}" ] || fail "the archive holds: ${entries[*]}"
unzip -q "$zip" -d "$work/unzipped"
unpacked="$work/unzipped/$folder"
grep -q "^Brellomat $version for Windows" "$unpacked/README.txt" || fail "README.txt does not name version $version"
for text in README.txt COPYRIGHT.txt GPL-3.txt; do
    # Every line ends in CR LF, for Notepad.
    [ "$(grep -c $'\r$' "$unpacked/$text")" -eq "$(wc -l < "$unpacked/$text")" ] || fail "$text has lines without CR LF"
done
cmp -s <(tr -d '\r' < "$unpacked/COPYRIGHT.txt") "$ROOT/packaging/copyright" || fail "COPYRIGHT.txt is not packaging/copyright"

phase "signatures"
verify() { # verify <file> <root>: osslsigncode's verdict, its report in $work/verify.log
    osslsigncode verify -in "$1" -CAfile "$2" >"$work/verify.log" 2>&1
}
for file in "$unpacked/Brellomat.exe" "$msi"; do
    verify "$file" "$work/root.pem" || { cat "$work/verify.log" >&2; fail "$(basename "$file"): not signed by the test certificate"; }
    grep -q "Subject: /CN=Korvalt test code signing" "$work/verify.log" || fail "$(basename "$file"): another signer"
    verify "$file" "$work/stranger.pem" && fail "$(basename "$file"): verifies against a root that did not sign it"
done
verify "$old_msi" "$work/root.pem" && fail "the MSI made without a certificate has a signature"

phase "the MSI's tables"
# msi_field <msi> <table> <column>=<value> <column>: that column of the rows where the first
# column named has that value. Each table is exported once.
msi_field() {
    local export="$work/tables/$(basename "$1").$2"
    if [ ! -f "$export" ]; then
        mkdir -p "$work/tables"
        # A table with a binary column (Icon) writes its streams into a folder here.
        (cd "$work/tables" && msiinfo export "$1" "$2") | tr -d '\r' > "$export" || return 1
    fi
    awk -F'\t' -v key="${3%%=*}" -v value="${3#*=}" -v column="$4" '
        NR == 1 { for (i = 1; i <= NF; i++) at[$i] = i
                  if (!(key in at) || !(column in at)) { print "no column " key " or " column > "/dev/stderr"; exit 2 } }
        NR > 3 && $at[key] == value { print $at[column] }' "$export"
}
# table | row (column=value) | column | expected value
cases=(
    "Property|Property=ProductName|Value|Brellomat"
    "Property|Property=Manufacturer|Value|Korvalt"
    "Property|Property=ProductVersion|Value|$version"
    "Property|Property=UpgradeCode|Value|$upgrade_code"
    "Property|Property=ALLUSERS|Value|1"
    "Property|Property=ARPPRODUCTICON|Value|Brellomat.ico"
    "Icon|Name=Brellomat.ico|Name|Brellomat.ico"
    # Older versions: removed (no OnlyDetect), below this one (VersionMax not inclusive).
    "Upgrade|ActionProperty=WIX_UPGRADE_DETECTED|UpgradeCode|$upgrade_code"
    "Upgrade|ActionProperty=WIX_UPGRADE_DETECTED|VersionMin|"
    "Upgrade|ActionProperty=WIX_UPGRADE_DETECTED|VersionMax|$version"
    "Upgrade|ActionProperty=WIX_UPGRADE_DETECTED|Attributes|1"
    # Newer versions: only detected (2), above this one (VersionMin not inclusive), then refused.
    "Upgrade|ActionProperty=WIX_DOWNGRADE_DETECTED|UpgradeCode|$upgrade_code"
    "Upgrade|ActionProperty=WIX_DOWNGRADE_DETECTED|VersionMin|$version"
    "Upgrade|ActionProperty=WIX_DOWNGRADE_DETECTED|VersionMax|"
    "Upgrade|ActionProperty=WIX_DOWNGRADE_DETECTED|Attributes|2"
    "LaunchCondition|Condition=NOT WIX_DOWNGRADE_DETECTED|Description|A newer version of [ProductName] is already installed."
    "Shortcut|Shortcut=StartMenuShortcut|Directory_|ProgramMenuFolder"
    "Shortcut|Shortcut=StartMenuShortcut|Name|Brellomat"
    "Shortcut|Shortcut=StartMenuShortcut|Target|[#BrellomatExe]"
    "Shortcut|Shortcut=StartMenuShortcut|Icon_|Brellomat.ico"
    "Shortcut|Shortcut=StartMenuShortcut|Component_|Program"
    "Directory|Directory=VendorFolder|Directory_Parent|ProgramFiles64Folder"
    "Directory|Directory=VendorFolder|DefaultDir|Korvalt"
    "Directory|Directory=INSTALLDIR|Directory_Parent|VendorFolder"
    "Directory|Directory=INSTALLDIR|DefaultDir|Brellomat"
    "Component|Component=Program|KeyPath|BrellomatExe"
    "Component|Component=Program|Attributes|256"
    "File|File=BrellomatExe|FileName|Brellomat.exe"
    "File|File=BrellomatExe|Component_|Program"
    "RemoveFile|FileKey=RemoveVendorFolder|DirProperty|VendorFolder"
)
for case in "${cases[@]}"; do
    IFS='|' read -r table row column want <<<"$case"
    got="$(msi_field "$msi" "$table" "$row" "$column")" || fail "msiinfo export $table"
    # GUIDs: the Property table keeps wixl's case, the Upgrade table upper case.
    [ "${got^^}" = "${want^^}" ] || fail "$table ($row) $column is '$got', not '$want'"
done
sequence() { msi_field "$msi" InstallExecuteSequence "Action=$1" Sequence; }
remove="$(sequence RemoveExistingProducts)" validate="$(sequence InstallValidate)" initialize="$(sequence InstallInitialize)"
[ -n "$remove" ] && [ "$validate" -lt "$remove" ] && [ "$remove" -lt "$initialize" ] ||
    fail "RemoveExistingProducts ($remove) is not between InstallValidate ($validate) and InstallInitialize ($initialize)"
msiinfo suminfo "$msi" | grep -qx "Template: x64;1033" || fail "the MSI is not for x64: $(msiinfo suminfo "$msi" | grep Template)"
product="$(msi_field "$msi" Property Property=ProductCode Value)"
old_product="$(msi_field "$old_msi" Property Property=ProductCode Value)"
[ "$(msi_field "$old_msi" Property Property=UpgradeCode Value)" = "$(msi_field "$msi" Property Property=UpgradeCode Value)" ] ||
    fail "the two versions have different UpgradeCodes"
[ "$(msi_field "$old_msi" Property Property=ProductVersion Value)" = "$old_version" ] || fail "the older MSI is not version $old_version"
[ "$product" != "$old_product" ] || fail "the two versions have one ProductCode, $product"

phase "a Wine prefix"
# The display first: Wine's desktop process, started with the prefix, keeps the display it
# found for every program after it (without one, JUCE's window crashes in Wine's DXGI).
ensure_display
trap cleanup EXIT # ensure_display set one of its own; cleanup ends its Xvfb as well
"$ROOT/scripts/lib/wine-run.sh"
drive_c="$WINEPREFIX/drive_c"
dir="$drive_c/Program Files/Korvalt/Brellomat"
exe='C:\Program Files\Korvalt\Brellomat\Brellomat.exe'
windows_path() { local p="${1//\//\\}"; echo "Z:$p"; }
msiexec() { "$ROOT/scripts/lib/wine-run.sh" msiexec "$@"; }
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
# reg_value <key> <name>: a value from the prefix's registry, empty when there is none.
reg_value() {
    local out
    out="$("$ROOT/scripts/lib/wine-run.sh" reg query "$1" /v "$2" 2>/dev/null)" || return 0
    tr -d '\r' <<<"$out" | sed -n "s/^ *$2 *REG_[A-Z_]* *//p"
}
# entry <ProductCode> <name>: a value of the product's entry in the installed programs list.
entry() { reg_value "$uninstall_key\\$1" "$2"; }
readme_version() { sed -n 's/^Brellomat \([^ ]*\) for Windows.*/\1/p' "$dir/README.txt" | tr -d '\r'; }
installed() { # installed <ProductCode> <version>: the one Brellomat in the list, its files of that version
    [ "$(entry "$1" DisplayVersion)" = "$2" ] || fail "the installed programs do not list $1 as version $2"
    [ "$(brellomat_entries)" -eq 1 ] || fail "$(brellomat_entries) entries named Brellomat in the installed programs, not 1"
    [ "$(readme_version)" = "$2" ] || fail "the installed README.txt is version '$(readme_version)', not $2"
}
# The entries of the list whose DisplayName is Brellomat.
brellomat_entries() {
    "$ROOT/scripts/lib/wine-run.sh" reg query "$uninstall_key" /s | tr -d '\r' |
        awk '/^ +DisplayName +REG_SZ +Brellomat$/ { n++ } END { print n + 0 }'
}
# packed_guid <{GUID}>: the form of Windows Installer's registry keys.
packed_guid() {
    local g="${1//[\{\}-]/}"
    echo "$(rev <<<"${g:0:8}")$(rev <<<"${g:8:4}")$(rev <<<"${g:12:4}")$(sed -E 's/(.)(.)/\2\1/g' <<<"${g:16:16}")"
}
# unix_path <C:\…>: where a path on the prefix's drive C is.
unix_path() { local p="${1#[Cc]:\\}"; echo "$drive_c/${p//\\//}"; }

phase "install $old_version"
msiexec /i "$(windows_path "$old_msi")" /qn || fail "msiexec /i of version $old_version exits $?"
installed "$old_product" "$old_version"

phase "install $version over $old_version (an upgrade)"
msiexec /i "$(windows_path "$msi")" /qn || fail "msiexec /i of version $version over $old_version exits $?"
installed "$product" "$version"

phase "install $version again"
msiexec /i "$(windows_path "$msi")" /qn || fail "msiexec /i of version $version again exits $?"
installed "$product" "$version"

phase "install $old_version over $version (refused)"
status=0
msiexec /i "$(windows_path "$old_msi")" /qn || status=$?
# ERROR_INSTALL_FAILURE, 1603, of which a Unix exit status keeps the low byte.
[ "$status" -eq $((1603 % 256)) ] || fail "msiexec /i of version $old_version over $version exits $status, not 1603 (67)"
installed "$product" "$version"

phase "the installed files, entry and shortcut"
mapfile -t files < <(cd "$dir" && ls)
[ "${files[*]}" = "Brellomat.exe COPYRIGHT.txt GPL-3.txt README.txt" ] || fail "$dir holds: ${files[*]}"
for f in "${files[@]}"; do
    cmp -s "$dir/$f" "$unpacked/$f" || fail "the installed $f differs from the archive's"
done
verify "$dir/Brellomat.exe" "$work/root.pem" || fail "the installed Brellomat.exe is not signed"
want_entry=(
    "DisplayName|Brellomat"
    "Publisher|Korvalt"
    "DisplayVersion|$version"
    "UninstallString|MsiExec.exe /X$product"
    "NoModify|0x1"
)
for case in "${want_entry[@]}"; do
    IFS='|' read -r name want <<<"$case"
    got="$(entry "$product" "$name")"
    [ "$got" = "$want" ] || fail "the installed programs' $name is '$got', not '$want'"
done
# The list's icon: Windows Installer keeps it under the product's code.
packed="$(packed_guid "$product")"
icon="$(reg_value "HKLM\\Software\\Classes\\Installer\\Products\\$packed" ProductIcon)"
[ "$icon" = "C:\\windows\\Installer\\$product\\Brellomat.ico" ] || fail "the product's icon is '$icon'"
icon_file="$drive_c/windows/Installer/$product/Brellomat.ico"
cmp -s "$icon_file" "$work/tables/Icon/Icon.Brellomat.ico" || fail "$icon is not the MSI's icon"
sizes="$(identify -format '%wx%h ' "$icon_file")"
[ "$sizes" = "256x256 48x48 32x32 16x16 " ] || fail "the product's icon holds the sizes $sizes"
# A per-machine install puts the shortcut in the common Start menu; Wine's msi puts it in
# the user's (it does not yet switch ProgramMenuFolder for ALLUSERS).
mapfile -t links < <(find "$drive_c/ProgramData" "$drive_c/users" -ipath '*/Start Menu/Programs/*' \
                          -iname 'Brellomat*.lnk')
[ ${#links[@]} -eq 1 ] || fail "${#links[@]} Brellomat shortcuts in the Start menu, not 1: ${links[*]}"
link="${links[0]}"
# The link's target path (ANSI) and icon location (UTF-16).
strings -n 8 "$link" | grep -qxF "$exe" || fail "the shortcut does not point at $exe"
strings -n 8 -e l "$link" | grep -qF "C:\\windows\\Installer\\$product\\Brellomat.ico" ||
    fail "the shortcut's icon is not the product's"

phase "Brellomat.exe --help, installed"
help="$("$ROOT/scripts/lib/wine-run.sh" "$exe" --help)" || fail "Brellomat.exe --help exits $?"
grep -q "^Usage:" <<<"$help" && grep -q -- "--autoupdate" <<<"$help" || fail "Brellomat.exe --help printed: $help"

phase "the window, started from the Start menu shortcut"
# Wine's ALSA driver tells of the sound cards it does not find: kept for a failure.
"$ROOT/scripts/lib/wine-run.sh" start /unix "$link" >"$work/window.log" 2>&1 ||
    { cat "$work/window.log" >&2; fail "wine start of the shortcut exits $?"; }
window=""
for _ in $(seq 300); do
    window="$(xdotool search --name '^Plinx version' 2>/dev/null | head -n 1 || true)"
    [ -n "$window" ] && break
    sleep 0.2
done
[ -n "$window" ] || { cat "$work/window.log" >&2; fail "no window titled 'Plinx version …' within 60 s of starting the shortcut"; }
echo "window $window: $(xdotool getwindowname "$window")"
if [ -n "$screenshot" ]; then
    sleep 1 # the first paint
    import -window "$window" "$screenshot"
    echo "saved $screenshot"
fi
source "$ROOT/tests/support/window-points.sh"
# A click that comes before the program takes input (its window is mapped first) is lost, so
# it clicks again for as long as the window stays, at most five times, 10 s apart; a program
# that does not end on its close button still fails below.
for _ in 1 2 3 4 5; do
    xdotool mousemove --window "$window" $close_button click 1 2>/dev/null || true
    for _ in $(seq 50); do
        xdotool search --name '^Plinx version' >/dev/null 2>&1 || break 2
        sleep 0.2
    done
done
# The prefix's server ends a few seconds after its last program has.
timeout 60 wineserver --wait || fail "Brellomat.exe still runs 60 s after its close button"

phase "remove it as the installed programs list does"
uninstall="$(entry "$product" UninstallString)"
# The copy of the MSI that Windows Installer keeps for the removal.
local_package="$(reg_value "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Installer\\UserData\\S-1-5-18\\Products\\$packed\\InstallProperties" LocalPackage)"
[ -f "$(unix_path "$local_package")" ] || fail "no copy of the installed MSI kept: '$local_package'"
read -r -a command <<<"$uninstall"
"$ROOT/scripts/lib/wine-run.sh" "${command[@]}" /qn || fail "$uninstall /qn exits $?"
[ -z "$(entry "$product" DisplayName)" ] || fail "Brellomat is still in the installed programs"
# The registry is written to system.reg as the server ends.
timeout 60 wineserver --wait || fail "Wine's programs still run 60 s after the removal"
left=()
[ -e "$drive_c/Program Files/Korvalt" ] && left+=("C:\\Program Files\\Korvalt")
[ -e "$link" ] && left+=("the shortcut")
[ -e "$drive_c/windows/Installer/$product" ] && left+=("C:\\windows\\Installer\\$product")
[ -e "$(unix_path "$local_package")" ] && left+=("$local_package")
for key in "$product" "$packed" "$(packed_guid "$upgrade_code")" 'Korvalt\\Brellomat'; do
    grep -qiF -- "$key" "$WINEPREFIX/system.reg" "$WINEPREFIX/user.reg" && left+=("registry: $key")
done
[ ${#left[@]} -eq 0 ] || fail "left behind: ${left[*]}"

phase_done
total=$(($(now_ms) - test_start))
echo "Windows package checks passed in $((total / 1000)) s: $(basename "$msi") $(stat -c %s "$msi") bytes," \
     "$(basename "$zip") $(stat -c %s "$zip") bytes"
