#!/usr/bin/env bash
# Writes the Windows release archives from the builds of the presets windows-x86 and windows-x64
# (`make windows` builds them first):
#   dist/ferrobox-<version>-windows-<arch>.zip
#     ferrobox-<version>-windows-<arch>/ferrobox.exe, ferrobox-cli.exe, tlbpeek.exe (stripped),
#       README.md, docs/*.md and docs/images/* (the pages the README links to)
#     ferrobox-<version>-windows-<arch>/licences/<library>.txt  for every statically linked library
# Each archive is then read back with unzip and 7z; a missing program or licence, or a program
# built for the other machine, fails the script. Two runs on the same programs give the same
# bytes: members sorted, dated by the release time and given fixed modes.
#
# Usage: package-windows.sh [ARCH...]   (default: x86 x64)
# Environment: FERROBOX_DEPS, the cache of scripts/build-windows-deps.sh, whose source trees and
# stamps give the libraries' licence texts and versions; FERROBOX_DIST, the output folder
# (default dist/); SOURCE_DATE_EPOCH, the release time (default: the last commit's);
# FERROBOX_SIGN_PKCS12 and its password, to sign the programs (scripts/release/sign.sh).
set -euo pipefail
release_name=package-windows
source "$(dirname "$0")/release/common.sh"
cache=${FERROBOX_DEPS:-$HOME/.cache/ferrobox-deps}
arches=("$@")
[[ ${#arches[@]} -gt 0 ]] || arches=(x86 x64)
programs=(ferrobox.exe ferrobox-cli.exe tlbpeek.exe)
# The README's links lead here, so the pages travel with it.
mapfile -t docs < <(cd "$root" && LC_ALL=C ls docs/*.md)
mapfile -t doc_images < <(cd "$root" && LC_ALL=C ls docs/images/*)

fail() { release_fail "$@"; }

triplet_of() {
  case $1 in
    x86) echo i686-w64-mingw32 ;;
    x64) echo x86_64-w64-mingw32 ;;
    *) fail "unknown architecture $1 (x86 or x64)" ;;
  esac
}

# What objdump calls each machine; the other build's programs must not slip into an archive.
machine_of() {
  case $1 in
    x86) echo pei-i386 ;;
    x64) echo pei-x86-64 ;;
  esac
}

source_tree() {  # package: the tree build-windows-deps.sh unpacked
  local folder
  for folder in "$cache/src/$1"-*/; do
    [[ -f $folder/.unpacked ]] && { echo "${folder%/}"; return; }
  done
  fail "no source of $1 in $cache/src: run scripts/build-windows-deps.sh first"
}

# The licence text of each library linked into the programs, from the exact package or source
# tree the build used. The GCC runtime and libstdc++ come with the compiler (GPL with the GCC
# Runtime Library Exception); winpthreads and the C runtime's start-up code with mingw-w64.
licence_sources() {  # triplet: prints "library<TAB>file" lines
  local triplet=$1
  printf '%s\t%s\n' \
    libxml2 "$(source_tree libxml2)/Copyright" \
    zlib /usr/share/doc/libz-mingw-w64-dev/copyright \
    minizip "$(source_tree zlib)/debian/copyright" \
    libdeflate "$(source_tree libdeflate)/COPYING" \
    libgcc /usr/share/doc/gcc-mingw-w64-base/copyright \
    libstdc++ /usr/share/doc/gcc-mingw-w64-base/copyright \
    winpthreads "/usr/share/doc/mingw-w64-$(mingw_dev_arch "$triplet")-dev/copyright"
}

mingw_dev_arch() {
  case $1 in
    i686-w64-mingw32) echo i686 ;;
    x86_64-w64-mingw32) echo x86-64 ;;
  esac
}

package() {  # arch
  local arch=$1 triplet build version name stage archive program library file stamp
  triplet=$(triplet_of "$arch")
  build=$root/build-windows-$arch
  version=$(release_version "$build")
  name=ferrobox-$version-windows-$arch
  stage=$work/$arch
  mkdir -p "$stage/$name/licences" "$dist"
  # Dated by the release, so that the same programs give the same archive: strip would
  # otherwise write the time of packing into each program's header.
  stamp=$(release_epoch)

  for program in "${programs[@]}"; do
    [[ -f $build/bin/$program ]] || fail "$build/bin/$program is missing: run make windows first"
    # Without the symbols a program is a third of the size; the build folder keeps them.
    SOURCE_DATE_EPOCH=$stamp "$triplet-strip" -o "$stage/$name/$program" "$build/bin/$program"
    release_sign "$stage/$name/$program"
  done
  cp "$root/README.md" "$stage/$name/"
  mkdir -p "$stage/$name/docs/images"
  cp "${docs[@]/#/$root/}" "$stage/$name/docs/"
  cp "${doc_images[@]/#/$root/}" "$stage/$name/docs/images/"
  while IFS=$'\t' read -r library file; do
    [[ -s $file ]] || fail "no licence text for $library ($file)"
    cp "$file" "$stage/$name/licences/$library.txt"
  done < <(licence_sources "$triplet")

  find "$stage/$name" -type d -exec chmod 755 {} +
  find "$stage/$name" -type f -exec chmod 644 {} +
  chmod 755 "${programs[@]/#/$stage/$name/}"
  find "$stage/$name" -exec touch -h -d "@$stamp" {} +
  archive=$dist/$name.zip
  rm -f "$archive"
  (cd "$stage" && find "$name" -print | LC_ALL=C sort | zip -q -X -9 "$archive" -@)
  check "$arch" "$archive" "$name"
  echo "$archive"
}

# Reads the archive back with two readers that share no code with zip: unzip lists the names,
# 7z extracts the programs, whose machine objdump then reads.
check() {  # arch archive top-folder
  local arch=$1 archive=$2 top=$3 listing expected extracted program machine missing
  listing=$(unzip -Z1 "$archive") || fail "unzip cannot read $archive"
  expected=("${programs[@]}" README.md "${docs[@]}" "${doc_images[@]}")
  while IFS=$'\t' read -r library _; do
    expected+=("licences/$library.txt")
  done < <(licence_sources "$(triplet_of "$arch")")
  missing=()
  for file in "${expected[@]}"; do
    grep -qxF "$top/$file" <<<"$listing" || missing+=("$file")
  done
  [[ ${#missing[@]} -eq 0 ]] || fail "$archive lacks ${missing[*]}"

  extracted=$work/extracted-$arch
  7z x -y -o"$extracted" "$archive" >/dev/null || fail "7z cannot extract $archive"
  machine=$(machine_of "$arch")
  for program in "${programs[@]}"; do
    objdump -f "$extracted/$top/$program" | grep -q "file format $machine\$" ||
      fail "$program in $archive is not a $machine program"
  done
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for arch in "${arches[@]}"; do
  package "$arch"
done
