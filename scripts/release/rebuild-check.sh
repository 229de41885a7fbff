#!/usr/bin/env bash
# Proves that the Windows artefacts are reproducible: builds the three Windows programs of both
# architectures a second time, from a copy of this checkout (its committed files with the work
# tree's changes) in a folder of another path, later and with another umask, packs them there as
# release.sh does, and compares each zip and installer byte for byte with those of a release
# folder made here. On a difference it shows where (diffoscope, where installed; else the first
# differing bytes and the zip members that differ) and fails.
#
# Usage: rebuild-check.sh REFERENCE_DIST [SIGNED_REFERENCE_DIST]
# REFERENCE_DIST was made without signing; SIGNED_REFERENCE_DIST, when given, with the
# certificate that FERROBOX_SIGN_* name now (signatures are reproducible too: the signing time
# is the release time), and the second build is packed both ways.
# Environment: SOURCE_DATE_EPOCH (default: the last commit's), the same as the references';
# FERROBOX_KEEP_REBUILD=1 keeps the copy for a look.
set -euo pipefail
release_name=rebuild-check
source "$(dirname "$0")/common.sh"
[[ $# -eq 1 || $# -eq 2 ]] || release_fail "usage: rebuild-check.sh REFERENCE_DIST [SIGNED_REFERENCE_DIST]"
[[ $# -eq 1 || -n ${FERROBOX_SIGN_PKCS12:-} ]] ||
  release_fail "a signed reference needs the certificate it was signed with (FERROBOX_SIGN_PKCS12)"
SOURCE_DATE_EPOCH=$(release_epoch)
export SOURCE_DATE_EPOCH
started=$SECONDS

# Another depth and another name, so that no path of this checkout can hide in the programs.
outer=$(mktemp -d /tmp/ferrobox-rebuild.XXXXXX)
copy=$outer/elsewhere/ferrobox-second-build
[[ ${FERROBOX_KEEP_REBUILD:-} == 1 ]] || trap 'rm -rf "$outer"' EXIT
mkdir -p "$copy"
umask 077
git -C "$root" ls-files -z --cached --others --exclude-standard |
  (cd "$root" && tar --null -T - -cf -) | tar -C "$copy" -xf -
git -C "$root" ls-files -z --deleted | (cd "$copy" && xargs -0 -r rm -f --)

jobs=$(nproc)
[[ $jobs -le 8 ]] || jobs=8
for arch in x86 x64; do
  (cd "$copy" && scripts/configure.sh "windows-$arch" &&
    cmake --build --preset "windows-$arch" -j "$jobs" --target ferrobox ferrobox-cli tlbpeek \
      >"$outer/build-$arch.log" 2>&1) || {
    tail -n 30 "$outer/build-$arch.log" >&2
    release_fail "the second windows-$arch build failed"
  }
done
failures=0
compare() {  # reference folder, the second build's folder
  local reference_file name second
  for reference_file in "$1"/ferrobox-*-windows-*.zip "$1"/ferrobox-*-windows-*.msi; do
    name=$(basename "$reference_file")
    second=$2/$name
    if [[ ! -f $second ]]; then
      echo "rebuild-check: the second build made no $name" >&2
      failures=$((failures + 1))
    elif ! cmp -s "$reference_file" "$second"; then
      echo "rebuild-check: $name differs between $reference_file and $second:" >&2
      if command -v diffoscope >/dev/null; then
        diffoscope --text - "$reference_file" "$second" 2>/dev/null | head -n 80 >&2 || true
      else
        cmp -l "$reference_file" "$second" | head -n 10 >&2 || true
        [[ $name != *.zip ]] || "$python" - "$reference_file" "$second" >&2 <<'EOF'
import sys, zipfile
a, b = (zipfile.ZipFile(p) for p in sys.argv[1:])
for info in a.infolist():
    if info.filename not in b.namelist() or a.read(info) != b.read(info.filename):
        print("  member differs:", info.filename)
EOF
      fi
      failures=$((failures + 1))
    fi
  done
}
pack() {  # folder, then FERROBOX_SIGN_* or not, as the reference was made
  FERROBOX_DIST=$1 "$copy/scripts/release/release.sh" windows >"$1.log" 2>&1 || {
    cat "$1.log" >&2
    release_fail "packing the second build failed"
  }
}
(unset FERROBOX_SIGN_PKCS12; pack "$outer/dist")
compare "$(realpath "$1")" "$outer/dist"
if [[ $# -eq 2 ]]; then
  pack "$outer/signed"
  compare "$(realpath "$2")" "$outer/signed"
fi
[[ $failures -eq 0 ]] || release_fail "$failures Windows artefacts are not reproducible"
echo "rebuild-check: the Windows zips and installers of a second build in $copy are byte for" \
  "byte those of $* ($((SECONDS - started)) s)"
