#!/usr/bin/env bash
# Reads every artefact of a release folder back with tools other than those that wrote it, and
# fails, naming each fault, when a program, licence text, man page, signature or checksum is
# missing or wrong:
#   zips      unzip and 7z test every member; the programs, README.md and licence texts are
#             there, each program built for its machine; every member dated by the release
#   MSIs      msiinfo: the summary (architecture, release time), the version, the upgrade code,
#             the files (the zip's, byte for byte in size), the shortcut, the PATH entry
#   signing   with FERROBOX_SIGN_PKCS12 set, every .exe and .msi carries a signature; without
#             it, none does
#   .deb      dpkg-deb -I and -c: name, version, dependencies, the programs, menu entry, icons,
#             copyright and changelog; a man page per program once there are man pages
#   SHA256SUMS  every file listed, every sum right (sha256sum -c)
#   manifests   manifests.py check
# Usage: readback.sh [windows]   (windows: the zips, installers and checksums only)
# Environment: FERROBOX_DIST (default dist/), SOURCE_DATE_EPOCH (default: the last commit's).
# Not -e: a reader that fails is a finding, and the reading goes on to the next.
set -uo pipefail
release_name=readback
source "$(dirname "$0")/common.sh"
parts=${1:-all}
epoch=$(release_epoch)
programs=(ferrobox.exe ferrobox-cli.exe tlbpeek.exe)
failures=0
bad() {
  echo "readback: FAILED: $*" >&2
  failures=$((failures + 1))
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
shopt -s nullglob
zips=("$dist"/ferrobox-*-windows-*.zip)
[[ ${#zips[@]} -eq 2 ]] || release_fail "expected the x86 and x64 zips in $dist, found ${#zips[@]}"
version=$(basename "${zips[0]}" | sed 's/^ferrobox-\(.*\)-windows-.*$/\1/')
signed=${FERROBOX_SIGN_PKCS12:+yes}

has_signature() {  # file: status 0 when it carries an Authenticode signature
  osslsigncode extract-signature -in "$1" -out "$work/signature" >/dev/null 2>&1
  local status=$?
  rm -f "$work/signature"
  return $status
}
check_signing() {  # file
  if [[ -n $signed ]]; then
    has_signature "$1" || bad "$(basename "$1") is not signed"
  elif has_signature "$1"; then
    bad "$(basename "$1") is signed, but no certificate was given"
  fi
}

for arch in x86 x64; do
  top=ferrobox-$version-windows-$arch
  archive=$dist/$top.zip
  [[ -f $archive ]] || { bad "$top.zip is missing"; continue; }
  unzip -tq "$archive" >/dev/null || bad "unzip finds $top.zip damaged"
  7z t "$archive" >/dev/null || bad "7z finds $top.zip damaged"
  unzip -Z1 "$archive" >"$work/$arch.names"
  for file in "${programs[@]}" README.md; do
    grep -qxF "$top/$file" "$work/$arch.names" || bad "$top.zip lacks $file"
  done
  licences=$(grep -c "^$top/licences/..*\.txt$" "$work/$arch.names" || true)
  [[ $licences -gt 0 ]] || bad "$top.zip holds no licence texts"
  grep -vqE "^$top/" "$work/$arch.names" && bad "$top.zip holds files outside $top/"
  # Every member's date is the release's (DOS times: even seconds, here read as UTC).
  "$python" - "$archive" "$epoch" <<'EOF' || bad "$top.zip's member times are not the release's"
import calendar, sys, zipfile
times = {calendar.timegm(i.date_time + (0, 0, 0)) for i in zipfile.ZipFile(sys.argv[1]).infolist()}
sys.exit(any(abs(t - int(sys.argv[2])) > 1 for t in times))
EOF
  mkdir -p "$work/$arch"
  7z x -y -o"$work/$arch" "$archive" >/dev/null || bad "7z cannot extract $top.zip"
  machine=$([[ $arch == x86 ]] && echo pei-i386 || echo pei-x86-64)
  for program in "${programs[@]}"; do
    file=$work/$arch/$top/$program
    [[ -f $file ]] || continue
    objdump -f "$file" | grep -q "file format $machine\$" || bad "$top/$program is not a $machine program"
    objdump -h "$file" | grep -q '\.debug_' && bad "$top/$program is not stripped"
    check_signing "$file"
  done
  # The zip's files with their sizes, to hold the installer against.
  (cd "$work/$arch/$top" && find . -type f -printf '%f\t%s\n' | LC_ALL=C sort) >"$work/$arch.files"

  msi=$dist/$top.msi
  [[ -f $msi ]] || { bad "$top.msi is missing"; continue; }
  if ! msiinfo tables "$msi" >/dev/null 2>&1 || ! summary=$(msiinfo suminfo "$msi" 2>/dev/null); then
    bad "msiinfo cannot read $top.msi"
    continue
  fi
  template=$([[ $arch == x86 ]] && echo "Intel;1033" || echo "x64;1033")
  grep -qxF "Template: $template" <<<"$summary" || bad "$top.msi is not for $template"
  stamp=$(date -u -d "@$epoch" '+%a %b %e %H:%M:%S %Y')
  for field in Created "Last saved"; do
    grep -qxF "$field: $stamp" <<<"$summary" || bad "$top.msi's '$field' is not the release time ($stamp)"
  done
  msiinfo export "$msi" Property | tr -d '\r' >"$work/$arch.property"
  grep -qxF "ProductVersion	$version" "$work/$arch.property" || bad "$top.msi is not version $version"
  grep -qx 'UpgradeCode	{14F7C1C8-39AC-4CBC-9805-6A66F635FCCF}' "$work/$arch.property" ||
    bad "$top.msi has another upgrade code"
  msiinfo export "$msi" File | tr -d '\r' | tail -n +4 | awk -F'\t' '{ print $3 "\t" $4 }' |
    LC_ALL=C sort >"$work/$arch.msi-files"
  diff -u "$work/$arch.files" "$work/$arch.msi-files" >&2 ||
    bad "$top.msi's files are not those of $top.zip"
  msiinfo export "$msi" Shortcut | tr -d '\r' | grep -q $'^FerroboxShortcut\tProgramMenuFolder\tferrobox\t[^\t]*\t\[INSTALLDIR\]ferrobox\.exe\t' ||
    bad "$top.msi has no Start-menu shortcut to ferrobox.exe"
  msiinfo export "$msi" Environment | tr -d '\r' | grep -qx $'PathEntry\t=-PATH\t\[~\];\[INSTALLDIR\]\tPathEntry' ||
    bad "$top.msi does not add its folder to PATH"
  check_signing "$msi"
done

if [[ $parts == all ]]; then
  debs=("$dist"/ferrobox_*.deb)
  if [[ ${#debs[@]} -ne 1 ]]; then
    bad "expected one .deb in $dist, found ${#debs[@]}"
  else
    deb=${debs[0]}
    info=$(dpkg-deb -I "$deb") || bad "dpkg-deb -I cannot read $(basename "$deb")"
    field() { sed -n "s/^ $1: //p" <<<"$info"; }
    [[ $(field Package) == ferrobox ]] || bad "the .deb is not the package ferrobox"
    [[ $(field Version) == "$version" ]] || bad "the .deb is version '$(field Version)', not $version"
    [[ $(basename "$deb") == "ferrobox_${version}_$(field Architecture).deb" ]] ||
      bad "$(basename "$deb") is not named after its version and architecture"
    for dependency in libc6 libqt6widgets6 libxml2 libminizip1 libdeflate0 zlib1g; do
      [[ ", $(field Depends)," == *", $dependency "* ]] || bad "the .deb does not depend on $dependency"
    done
    dpkg-deb -c "$deb" | awk '{ print $1, $2, $6 }' >"$work/deb.contents" ||
      bad "dpkg-deb -c cannot read $(basename "$deb")"
    for program in ferrobox ferrobox-cli tlbpeek; do
      grep -qxF -- "-rwxr-xr-x root/root ./usr/bin/$program" "$work/deb.contents" ||
        bad "the .deb lacks /usr/bin/$program (executable, owned by root)"
    done
    for file in usr/share/applications/ferrobox.desktop usr/share/doc/ferrobox/copyright \
      usr/share/doc/ferrobox/changelog.gz usr/share/icons/hicolor/48x48/apps/ferrobox.png; do
      grep -qE -- "^-rw-r--r-- root/root \./$file\$" "$work/deb.contents" || bad "the .deb lacks /$file"
    done
    # Man pages: one per program as soon as the install rules install any.
    if grep -q ' \./usr/share/man/.*\.gz$' "$work/deb.contents"; then
      for program in ferrobox ferrobox-cli tlbpeek; do
        grep -q " \./usr/share/man/man1/$program\.1\.gz\$" "$work/deb.contents" ||
          bad "the .deb has man pages, but none for $program"
      done
    fi
    dpkg-deb --fsys-tarfile "$deb" | tar -t --full-time -v -f - | awk '{ print $4 " " $5 }' |
      sort -u >"$work/deb.times"
    [[ $(cat "$work/deb.times") == "$(date -u -d "@$epoch" '+%F %T')" ]] ||
      bad "the .deb's members are not all dated by the release"
  fi
  "$python" "$root/scripts/release/manifests.py" check "$dist" "$version" || bad "the manifests are wrong"
fi

if [[ ! -f $dist/SHA256SUMS ]]; then
  bad "SHA256SUMS is missing"
else
  (cd "$dist" && sha256sum --quiet --strict -c SHA256SUMS) >&2 || bad "SHA256SUMS does not match the files"
  diff -u <(cd "$dist" && find . -type f ! -name SHA256SUMS -printf '%P\n' | LC_ALL=C sort) \
    <(sed 's/^[0-9a-f]\{64\}  //' "$dist/SHA256SUMS" | LC_ALL=C sort) >&2 ||
    bad "SHA256SUMS does not list exactly the release's files"
fi

if [[ $failures -gt 0 ]]; then
  echo "readback: $failures faults in $dist" >&2
  exit 1
fi
echo "readback: every artefact in $dist reads back as it should"
