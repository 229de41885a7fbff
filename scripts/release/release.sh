#!/usr/bin/env bash
# Writes every release artefact from this checkout's builds (`make release` builds them first)
# into an emptied dist/, then reads each one back (readback.sh):
#   ferrobox-<version>-windows-{x86,x64}.zip  the portable programs (scripts/package-windows.sh)
#   ferrobox-<version>-windows-{x86,x64}.msi  the per-user installers (make_msi.py)
#   ferrobox_<version>_amd64.deb              the Debian package (deb.sh)
#   winget/..., scoop/ferrobox.json           package managers' manifests (manifests.py)
#   SHA256SUMS                                the SHA-256 of every file above
# With FERROBOX_SIGN_PKCS12 set, the .exe files (before they are packed) and the .msi files are
# signed (sign.sh), and the checksums are those of the signed files; without it nothing is
# signed, and the script says so. Every artefact carries the version of CMakeLists.txt and the
# release time: SOURCE_DATE_EPOCH, by default the last commit's.
#
# Usage: release.sh [windows]   (windows: only the zips and installers, with their checksums)
# Environment: FERROBOX_DIST (default dist/), SOURCE_DATE_EPOCH, FERROBOX_SIGN_* (sign.sh),
# FERROBOX_RELEASE_URL, where the files will be downloadable, for the manifests.
set -euo pipefail
release_name=release
source "$(dirname "$0")/common.sh"
parts=${1:-all}
[[ $parts == all || $parts == windows ]] || release_fail "usage: release.sh [windows]"
started=$SECONDS

builds=(build-windows-x86 build-windows-x64)
[[ $parts == windows ]] || builds+=(build)
version=$(release_version "$root/${builds[0]}")
for build in "${builds[@]}"; do
  [[ $(release_version "$root/$build") == "$version" ]] ||
    release_fail "$build is configured for version $(release_version "$root/$build"), not $version: reconfigure it"
done
SOURCE_DATE_EPOCH=$(release_epoch)
export SOURCE_DATE_EPOCH
commit=$(git -C "$root" rev-parse --short=12 HEAD 2>/dev/null || echo "unknown")
if [[ -n $(git -C "$root" status --porcelain --untracked-files=normal 2>/dev/null) ]]; then
  echo "release: the work tree has changes that are not committed: these artefacts are not" \
    "those of commit $commit"
fi
if [[ -n ${FERROBOX_SIGN_PKCS12:-} ]]; then
  echo "release: signing the programs and installers with $FERROBOX_SIGN_PKCS12"
else
  echo "release: FERROBOX_SIGN_PKCS12 is not set: nothing is signed"
fi
base_url=${FERROBOX_RELEASE_URL:-https://downloads.invalid/ferrobox/$version}
[[ -n ${FERROBOX_RELEASE_URL:-} ]] ||
  echo "release: FERROBOX_RELEASE_URL is not set: the manifests point at $base_url"

rm -rf "$dist"
mkdir -p "$dist"
# Their signing lines, not the names of the archives.
"$root/scripts/package-windows.sh" | sed '\|^/|d'
for arch in x86 x64; do
  msi=$dist/ferrobox-$version-windows-$arch.msi
  "$python" "$root/scripts/release/make_msi.py" "$arch" "$version" \
    "$dist/ferrobox-$version-windows-$arch.zip" "$msi"
  release_sign "$msi"
done
if [[ $parts == all ]]; then
  # Its lintian tags, not the name it ends with.
  "$root/scripts/release/deb.sh" | sed '\|^/|d'
  "$python" "$root/scripts/release/manifests.py" write "$dist" "$version" "$base_url"
fi
sums=$(cd "$dist" && find . -type f -printf '%P\n' | LC_ALL=C sort | xargs -d '\n' sha256sum)
echo "$sums" >"$dist/SHA256SUMS"

"$root/scripts/release/readback.sh" "$parts"
echo "release: ferrobox $version (commit $commit, dated $(date -u -d "@$SOURCE_DATE_EPOCH" '+%F %T') UTC)" \
  "in $dist, $((SECONDS - started)) s:"
(cd "$dist" && find . -maxdepth 1 -type f -printf '%P\n' | LC_ALL=C sort | while read -r file; do
  printf '  %-40s %10d bytes\n' "$file" "$(stat -c %s "$file")"
done)
