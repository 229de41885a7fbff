#!/usr/bin/env bash
# Installs, upgrades and uninstalls one architecture's installer under Wine, in a fresh prefix of
# its own, as a user would with `msiexec /qn`:
#   1. an older version (the same programs, as the previous version), then this one over it:
#      one product registered, one copy of the files; the older one again is refused;
#   2. the installed ferrobox-cli.exe answers --version and packs the demo plugin, which its own
#      check and unzip accept; tlbpeek.exe reads a type library; the Start-menu shortcut points
#      at ferrobox.exe; PATH holds the folder once, after what it held before;
#   3. uninstall: the prefix's files are as before the first install, PATH holds what it held,
#      and no key of ours or of the product's registration is left;
#   4. without the PATH feature (ADDLOCAL=Programs): PATH untouched; then uninstall again.
# Folders that Windows itself keeps (the user's Programs folder, the Installer's caches) exist
# before the first install, as on Windows; what is in them must go. Wine leaves the separator
# of a PATH part it takes back (";"), so PATH is compared by its entries.
# x86 runs under 32-bit Wine (a win32 prefix, so that msiexec itself is 32-bit), x64 under
# wine64. Exit 0 when all holds; each failure names what differs.
#
# Usage: test-msi-wine.sh ARCH MSI
set -euo pipefail
release_name=test-msi-wine
source "$(dirname "$0")/common.sh"
[[ $# -eq 2 ]] || release_fail "usage: test-msi-wine.sh ARCH MSI"
arch=$1
msi=$(realpath "$2")
version=$(sed -n 's/^ferrobox-\(.*\)-windows-[a-z0-9]*\.msi$/\1/p' <<<"$(basename "$msi")")
[[ -n $version ]] || release_fail "$msi is not named ferrobox-<version>-windows-<arch>.msi"

case $arch in
  x86) wine=/usr/lib/wine/wine; export WINEARCH=win32 ;;
  x64) wine=/usr/lib/wine/wine64; export WINEARCH=win64 ;;
  *) release_fail "unknown architecture $arch (x86 or x64)" ;;
esac
wineserver=/usr/lib/wine/wineserver
[[ -x $wine ]] || release_fail "$wine is missing (wine32:i386 or wine64)"
[[ $(locale charmap 2>/dev/null) == UTF-8 ]] || export LC_ALL=C.UTF-8
work=$(mktemp -d /tmp/ferrobox-msi-wine.XXXXXX)
export WINEPREFIX=$work/prefix WINEDEBUG=-all
# No Mono or Gecko, no debugger, and no menu entries of the host's desktop for the shortcut.
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d;winemenubuilder.exe=d"
trap '"$wineserver" -k 2>/dev/null || true; rm -rf "$work"' EXIT
failures=0
say() { echo "test-msi-wine $arch: $*"; }
bad() {
  echo "test-msi-wine $arch: FAILED: $*" >&2
  failures=$((failures + 1))
}

# A Wine program's output without carriage returns; its failure is the caller's to judge.
w() { "$wine" "$@" 2>/dev/null | tr -d '\r' || true; }
msiexec() {  # arguments; prints nothing, returns msiexec's status
  local status=0
  "$wine" msiexec "$@" /qn >/dev/null 2>&1 || status=$?
  "$wineserver" -w
  return "$status"
}
reg_value() {  # key name: the value's data, or nothing
  w reg query "$1" /v "$2" | sed -n "s/^ *$2 *REG_[A-Z_]* *//p" || true
}
path_entries() { reg_value 'HKCU\Environment' PATH | tr ';' '\n' | grep -v '^$' | paste -sd '|' || true; }
reg_has() { "$wine" reg query "$1" >/dev/null 2>&1; }
# A packed product code, as the Installer's registry keys name products.
packed() {
  local g=${1//[\{\}-]/}
  local out="" part
  for part in "${g:0:8}" "${g:8:4}" "${g:12:4}"; do out+=$(rev <<<"$part"); done
  for ((i = 16; i < 32; i += 2)); do out+=${g:i+1:1}${g:i:1}; done
  echo "$out"
}
product_code() { msiinfo export "$1" Property | sed -n 's/^ProductCode\t//p' | tr -d '\r'; }
snapshot() {  # the prefix's drive as a sorted list of paths, Wine's temporary folders aside
  (cd "$WINEPREFIX/drive_c" && find . -path ./windows/temp -prune -o -path './users/*/Temp' -prune \
    -o -print | LC_ALL=C sort)
}

say "making a prefix"
"$wine" wineboot -i >/dev/null 2>&1 || true
"$wineserver" -w
# Wine names the profile after the Unix user.
user=$(id -un)
profile=$WINEPREFIX/drive_c/users/$user
[[ -d $profile ]] || release_fail "Wine made no profile $profile"
installed=$profile/AppData/Local/Programs/ferrobox
win_installed="C:\\users\\$user\\AppData\\Local\\Programs\\ferrobox\\"
shortcut="$profile/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/ferrobox.lnk"
# A PATH the user had before: the install appends to it, the uninstall gives it back.
w reg add 'HKCU\Environment' /v PATH /t REG_EXPAND_SZ /d 'C:\keep' /f >/dev/null
"$wineserver" -w
mkdir -p "$profile/AppData/Local/Programs" "$profile/AppData/Roaming/Microsoft/Installer" \
  "$WINEPREFIX/drive_c/windows/Installer"
before=$(snapshot)

# The previous version: the same programs under a lower version number.
older_version=$(awk -F. '{ for (i = NF; i > 0; i--) if ($i > 0) { $i--; break } } 1' OFS=. <<<"$version")
older=$work/ferrobox-$older_version-windows-$arch.msi
zip=$(dirname "$msi")/ferrobox-$version-windows-$arch.zip
SOURCE_DATE_EPOCH=$(release_epoch)
export SOURCE_DATE_EPOCH
[[ -f $zip ]] || release_fail "$zip is missing: the older installer is made from it"
"$python" "$root/scripts/release/make_msi.py" --as-version "$older_version" "$arch" "$version" \
  "$zip" "$older"
[[ $older_version != "$version" ]] || release_fail "no version below $version to upgrade from"

say "installing $older_version, then $version over it"
msiexec /i "$older" || bad "msiexec /i of $older_version failed"
old_code=$(product_code "$older")
new_code=$(product_code "$msi")
reg_has "HKCU\\Software\\Microsoft\\Installer\\Products\\$(packed "$old_code")" ||
  bad "$older_version is not registered after its install"
msiexec /i "$msi" || bad "msiexec /i of $version over $older_version failed"
reg_has "HKCU\\Software\\Microsoft\\Installer\\Products\\$(packed "$old_code")" &&
  bad "$older_version is still registered after the upgrade"
reg_has "HKCU\\Software\\Microsoft\\Installer\\Products\\$(packed "$new_code")" ||
  bad "$version is not registered after the upgrade"
products=$(w reg query 'HKCU\Software\Microsoft\Installer\Products' | grep -c 'Products\\' || true)
[[ $products -eq 1 ]] || bad "$products products registered after the upgrade, not 1"
status=0
msiexec /i "$older" || status=$?
[[ $status -ne 0 ]] || bad "the older installer ran over the newer one"

say "checking the installed programs"
for file in ferrobox.exe ferrobox-cli.exe tlbpeek.exe README.md; do
  [[ -f $installed/$file ]] || bad "$file is not installed"
done
unzip -Z1 "$zip" | grep -v '/$' | sed "s|^ferrobox-$version-windows-$arch/||" | LC_ALL=C sort \
  >"$work/expected"
(cd "$installed" && find . -type f | sed 's|^\./||' | LC_ALL=C sort) >"$work/actual"
diff -u "$work/expected" "$work/actual" >&2 || bad "the installed files are not the zip's"
for file in $(cat "$work/expected"); do
  cmp -s <(unzip -p "$zip" "ferrobox-$version-windows-$arch/$file") "$installed/$file" ||
    bad "$file differs from the zip's"
done
[[ -f $shortcut ]] || bad "no Start-menu shortcut"
[[ -f $shortcut ]] && { grep -aq 'ferrobox\.exe' "$shortcut" || bad "the shortcut does not lead to ferrobox.exe"; }
cli="$win_installed"ferrobox-cli.exe
status=0
out=$("$wine" "$cli" --version 2>&1 | tr -d '\r') || status=$?
if [[ $status -ne 0 || $out != *"$version"* ]]; then
  bad "ferrobox-cli.exe --version: status $status, '$out' (expected $version)"
fi
cp -r "$root/examples/demo-plugin" "$work/demo-plugin"
"$wine" "$cli" pack "$work/demo-plugin" -o "$work/demo.zip" >"$work/pack.log" 2>&1 ||
  bad "the installed ferrobox-cli.exe did not pack the demo plugin: $(tr -d '\r' <"$work/pack.log")"
"$wine" "$cli" check "$work/demo.zip" >/dev/null 2>&1 || bad "the installed check rejects its package"
[[ $(unzip -Z1 "$work/demo.zip" 2>/dev/null | head -n 1) == vyxPluginInfo.xml ]] ||
  bad "unzip does not find vyxPluginInfo.xml first in the package"
out=$(w "${win_installed}tlbpeek.exe" 'C:\windows\system32\stdole2.tlb')
[[ $out =~ \{[0-9A-Fa-f-]{36}\} ]] || bad "the installed tlbpeek.exe printed '$out'"
path=$(path_entries)
[[ $path == "C:\\keep|$win_installed" ]] || bad "PATH after the install is '$path'"

say "uninstalling"
msiexec /x "$msi" || bad "msiexec /x failed"
diff -u <(echo "$before") <(snapshot) >&2 || bad "the uninstall left files behind"
path=$(path_entries)
[[ $path == 'C:\keep' ]] || bad "PATH after the uninstall is '$path'"
reg_has 'HKCU\Software\ferrobox' && bad "HKCU\\Software\\ferrobox is left"
reg_has "HKCU\\Software\\Microsoft\\Installer\\Products\\$(packed "$new_code")" &&
  bad "the product is still registered"
reg_has "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$new_code" &&
  bad "the uninstall entry is left"

say "installing without the PATH feature"
msiexec /i "$msi" ADDLOCAL=Programs || bad "msiexec /i ADDLOCAL=Programs failed"
[[ -f $installed/ferrobox-cli.exe ]] || bad "ADDLOCAL=Programs installed no programs"
path=$(path_entries)
[[ $path == 'C:\keep' ]] || bad "PATH without the PATH feature is '$path'"
msiexec /x "$msi" || bad "the second msiexec /x failed"
diff -u <(echo "$before") <(snapshot) >&2 || bad "the second uninstall left files behind"

if [[ $failures -gt 0 ]]; then
  echo "test-msi-wine $arch: $failures failures" >&2
  exit 1
fi
say "install, upgrade, use and uninstall hold"
