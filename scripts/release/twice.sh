#!/usr/bin/env bash
# The whole reproducibility proof, run by hand (it builds everything twice from nothing, which
# CI has no time for): two fresh clones of the current commit, in folders of different paths,
# each runs `make release` from scratch, the second later and with another umask; then every
# artefact of the two dist/ folders is compared byte for byte (the .exe files inside the zips,
# the zips, the installers, the .deb, the manifests, SHA256SUMS). On a difference it shows
# where (diffoscope, where installed) and fails. Then, with the first release, the installer
# tests under Wine and the .deb in a fresh root, as make test runs them.
#
# Usage: twice.sh   (commit first: only committed files are built)
# Environment: FERROBOX_KEEP_TWICE=1 keeps both clones.
set -euo pipefail
release_name=twice
source "$(dirname "$0")/common.sh"
commit=$(git -C "$root" rev-parse HEAD)
outer=$(mktemp -d /var/tmp/ferrobox-twice.XXXXXX)
[[ ${FERROBOX_KEEP_TWICE:-} == 1 ]] || trap 'rm -rf "$outer"' EXIT
first=$outer/one/ferrobox
second=$outer/a/second/much/deeper/place/ferrobox-again
started=$SECONDS

build() {  # folder umask
  mkdir -p "$(dirname "$1")"
  git clone -q --no-hardlinks "$root" "$1"
  git -C "$1" checkout -q --detach "$commit"
  (umask "$2" && cd "$1" && make --no-print-directory release) >"$1.log" 2>&1 || {
    tail -n 40 "$1.log" >&2
    release_fail "make release failed in $1 (log: $1.log)"
  }
  echo "twice: make release in $1: done ($((SECONDS - started)) s so far)"
}
build "$first" 022
build "$second" 077

failures=0
while read -r name; do
  if ! cmp -s "$first/dist/$name" "$second/dist/$name"; then
    echo "twice: $name differs:" >&2
    if command -v diffoscope >/dev/null; then
      diffoscope --text - "$first/dist/$name" "$second/dist/$name" 2>/dev/null | head -n 80 >&2 || true
    fi
    failures=$((failures + 1))
  fi
done < <(cd "$first/dist" && find . -type f -printf '%P\n' | LC_ALL=C sort)
diff <(cd "$first/dist" && find . -type f | LC_ALL=C sort) <(cd "$second/dist" && find . -type f | LC_ALL=C sort) >&2 ||
  { echo "twice: the two releases hold other files" >&2; failures=$((failures + 1)); }
[[ $failures -eq 0 ]] || release_fail "$failures artefacts differ between the two builds"
echo "twice: two make release runs of $commit give the same bytes:"
sed 's/^/  /' "$first/dist/SHA256SUMS"

version=$(release_version "$first/build")
for arch in x64 x86; do
  if [[ $arch == x86 ]] && ! "$root/scripts/probe-32bit.sh"; then continue; fi
  "$first/scripts/release/test-msi-wine.sh" "$arch" "$first/dist/ferrobox-$version-windows-$arch.msi"
done
"$first/scripts/release/test-deb-root.sh" "$first/dist"/ferrobox_*.deb
echo "twice: all holds ($((SECONDS - started)) s)"
