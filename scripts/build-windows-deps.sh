#!/usr/bin/env bash
# Cross-builds the Windows programs' third-party libraries as static libraries from Debian's
# source packages, into ${FERROBOX_DEPS:-$HOME/.cache/ferrobox-deps}/<triplet>:
#   libxml2, libdeflate, minizip (zlib's contrib/minizip, with its Win32 file layer), GoogleTest.
# zlib itself comes from libz-mingw-w64-dev.
#
# Usage: build-windows-deps.sh [TRIPLET...]   (default: i686-w64-mingw32 x86_64-w64-mingw32)
# Idempotent: a library whose stamp file matches this recipe is not built again; delete the
# cache folder (or one stamp) to rebuild. Installs the Debian packages it needs and, when apt
# has no source entries yet, adds deb-src entries beside the existing ones.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
cache=${FERROBOX_DEPS:-$HOME/.cache/ferrobox-deps}
triplets=("$@")
[[ ${#triplets[@]} -gt 0 ]] || triplets=(i686-w64-mingw32 x86_64-w64-mingw32)
jobs=$(nproc)
sudo=""
[[ $(id -u) -eq 0 ]] || sudo="sudo"

# Bump a recipe when its build flags change, so that warm caches rebuild it.
declare -A RECIPE=([libxml2]=1 [libdeflate]=1 [minizip]=1 [googletest]=1)

"$here/setup-debian.sh" debian-packages-windows.txt

log() { echo "windows-deps: $*"; }

# Runs a build step with its output in a log, shown only when the step fails.
quietly() {  # log command...
  local file=$1
  shift
  if ! "$@" >>"$file" 2>&1; then
    tail -n 40 "$file" >&2
    log "failed: $* (whole output in $file)"
    exit 1
  fi
}

stamp_current() {  # triplet library
  [[ -f $cache/$1/.stamp-$2 && $(head -n 1 "$cache/$1/.stamp-$2") == "recipe ${RECIPE[$2]}" ]]
}

write_stamp() {  # triplet library version
  printf 'recipe %s\nversion %s\n' "${RECIPE[$2]}" "$3" > "$cache/$1/.stamp-$2"
}

# Debian 12 ships only binary entries; source entries are added beside them, never edited in,
# from every file apt reads (a root made by debootstrap or mmdebstrap names its own).
ensure_source_entries() {
  if [[ -n $(apt-cache showsrc zlib 2>/dev/null) ]]; then
    return
  fi
  local file deb822="" one_line=""
  for file in /etc/apt/sources.list.d/*.sources; do
    [[ -f $file && $file != */ferrobox-deb-src.sources ]] || continue
    deb822+=$(sed -e 's/^Types:.*/Types: deb-src/' "$file")$'\n\n'
  done
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [[ -f $file && $file != */ferrobox-deb-src.list ]] || continue
    one_line+=$(grep -E '^deb[[:space:]]' "$file" | sed -e 's/^deb/deb-src/' || true)$'\n'
  done
  if [[ -z ${deb822//[[:space:]]/} && -z ${one_line//[[:space:]]/} ]]; then
    log "apt has no entries to take source entries from; add deb-src entries and run again" >&2
    exit 1
  fi
  [[ -z ${deb822//[[:space:]]/} ]] ||
    printf '%s' "$deb822" | $sudo tee /etc/apt/sources.list.d/ferrobox-deb-src.sources >/dev/null
  [[ -z ${one_line//[[:space:]]/} ]] ||
    printf '%s' "$one_line" | $sudo tee /etc/apt/sources.list.d/ferrobox-deb-src.list >/dev/null
  log "added deb-src entries; updating apt"
  $sudo apt-get update -q
}

# Unpacks the newest source of a Debian package that the mirror serves, once, into $cache/src;
# prints its folder. A mirror may list a security update whose files it does not hold: then the
# next older version is taken, and said so.
fetch_source() {  # package
  local package=$1 version folder unpacked
  mkdir -p "$cache/src"
  for folder in "$cache/src/$package"-*/; do
    [[ -f $folder/.unpacked ]] && { echo "${folder%/}"; return; }
  done
  while read -r version; do
    rm -rf "$cache/src/tmp-$package"
    mkdir -p "$cache/src/tmp-$package"
    if (cd "$cache/src/tmp-$package" && apt-get source -qq "$package=$version" \
      >"$cache/src/$package.log" 2>&1); then
      unpacked=$(find "$cache/src/tmp-$package" -mindepth 1 -maxdepth 1 -type d | head -n 1)
      folder=$cache/src/$package-${version#*:}
      rm -rf "$folder"
      mv "$unpacked" "$folder"
      rm -rf "$cache/src/tmp-$package"
      echo "${version#*:}" > "$folder/.unpacked"
      echo "$folder"
      return
    fi
    log "the mirror has no source of $package $version; trying an older version" >&2
  done < <(apt-cache showsrc --only-source "$package" | sed -n 's/^Version: //p' | sort -u -r -V)
  log "no source of $package could be fetched (see $cache/src/$package.log)" >&2
  exit 1
}

toolchain_file() { echo "$root/cmake/toolchain-$1.cmake"; }

build_libxml2() {  # triplet prefix
  local triplet=$1 prefix=$2 source build
  source=$(fetch_source libxml2)
  build=$cache/build/$triplet/libxml2
  # Debian's patches touch the autotools inputs, so the build scripts are made anew, as
  # Debian's own build does.
  if [[ ! -f $source/.autoreconf ]]; then
    (cd "$source" && quietly "$cache/src/libxml2-autoreconf.log" autoreconf -fi)
    touch "$source/.autoreconf"
  fi
  rm -rf "$build" "$build.log"
  mkdir -p "$build"
  # No iconv on Windows; the program registers code-page encodings of its own.
  (cd "$build" && quietly "$build.log" "$source/configure" --host="$triplet" --prefix="$prefix" \
    --enable-static --disable-shared --without-iconv --without-threads --without-python \
    --without-lzma --without-zlib --without-http --without-ftp --without-modules \
    --without-debug --without-readline --without-history)
  quietly "$build.log" make -C "$build" -j"$jobs" libxml2.la
  quietly "$build.log" make -C "$build" install-libLTLIBRARIES install-pkgconfigDATA
  quietly "$build.log" make -C "$build/include" install
  write_stamp "$triplet" libxml2 "$(cat "$source/.unpacked")"
}

build_libdeflate() {  # triplet prefix
  local triplet=$1 prefix=$2 source build
  source=$(fetch_source libdeflate)
  build=$cache/build/$triplet/libdeflate
  rm -rf "$build"
  mkdir -p "$(dirname "$build")" "$prefix/include" "$prefix/lib"
  # This release builds in its source folder, which both triplets share.
  cp -a "$source" "$build"
  quietly "$build.log" make -C "$build" -j"$jobs" CC="$triplet-gcc-posix" AR="$triplet-ar" \
    libdeflatestatic.lib
  # Its Windows name, under the name the GNU linker looks for.
  install -m 644 "$build/libdeflatestatic.lib" "$prefix/lib/libdeflate.a"
  install -m 644 "$build/libdeflate.h" "$prefix/include/"
  write_stamp "$triplet" libdeflate "$(cat "$source/.unpacked")"
}

build_minizip() {  # triplet prefix
  local triplet=$1 prefix=$2 source build object objects=()
  source=$(fetch_source zlib)
  build=$cache/build/$triplet/minizip
  rm -rf "$build" "$build.log"
  mkdir -p "$build" "$prefix/include/minizip" "$prefix/lib"
  # zlib.h from libz-mingw-w64-dev, as the programs link that zlib.
  for object in ioapi iowin32 zip unzip mztools; do
    quietly "$build.log" "$triplet-gcc-posix" -O2 -I/usr/$triplet/include -c \
      "$source/contrib/minizip/$object.c" -o "$build/$object.o"
    objects+=("$build/$object.o")
  done
  rm -f "$prefix/lib/libminizip.a"
  "$triplet-ar" rcs "$prefix/lib/libminizip.a" "${objects[@]}"
  for header in ioapi iowin32 zip unzip mztools crypt; do
    install -m 644 "$source/contrib/minizip/$header.h" "$prefix/include/minizip/"
  done
  write_stamp "$triplet" minizip "$(cat "$source/.unpacked")"
}

build_googletest() {  # triplet prefix
  local triplet=$1 prefix=$2 build version
  build=$cache/build/$triplet/googletest
  version=$(dpkg-query -W -f='${Version}' googletest)
  rm -rf "$build" "$build.log"
  quietly "$build.log" cmake -S /usr/src/googletest -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$(toolchain_file "$triplet")" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF -DBUILD_GMOCK=ON
  quietly "$build.log" cmake --build "$build"
  quietly "$build.log" cmake --install "$build"
  write_stamp "$triplet" googletest "$version"
}

needs_sources=false
for triplet in "${triplets[@]}"; do
  for library in libxml2 libdeflate minizip; do
    stamp_current "$triplet" "$library" || needs_sources=true
  done
done
$needs_sources && ensure_source_entries

for triplet in "${triplets[@]}"; do
  prefix=$cache/$triplet
  mkdir -p "$prefix"
  for library in libxml2 libdeflate minizip googletest; do
    if stamp_current "$triplet" "$library"; then
      log "$triplet $library $(sed -n 's/^version //p' "$prefix/.stamp-$library") (cached)"
      continue
    fi
    log "$triplet $library: building"
    "build_$library" "$triplet" "$prefix"
    log "$triplet $library $(sed -n 's/^version //p' "$prefix/.stamp-$library")"
  done
done
