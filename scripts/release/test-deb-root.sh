#!/usr/bin/env bash
# Installs the Debian package as a user would, `apt-get install ./ferrobox_<version>_<arch>.deb`,
# into a fresh minimal Debian 12 root that mmdebstrap makes for the run and throws away, and
# there: `ferrobox-cli --version`; a pack of the demo plugin that `ferrobox-cli check` and unzip
# accept; `xvfb-run ferrobox` started, its window closed with Esc, exit status 2; then
# `apt-get remove`, after which dpkg knows no ferrobox and none of the package's files is left.
# Package files the host's apt has downloaded before are copied into the root first, so that
# only what is new comes over the network.
#
# Usage: test-deb-root.sh DEB
# Exit 0 when all holds; 77 when no root can be made here (not root, no mounts, no mmdebstrap),
# with the reason; else 1.
set -euo pipefail
release_name=test-deb-root
source "$(dirname "$0")/common.sh"
here=$(cd "$(dirname "$0")" && pwd)

# Inside mmdebstrap's customize hook: ROOT is the new root, as root.
if [[ ${1:-} == --hook ]]; then
  new_root=$2 deb=$3
  say() { echo "test-deb-root: $*"; }
  in_root() { chroot "$new_root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
    LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"; }
  cp "$deb" "$new_root/tmp/"
  cp -r "$root/examples/demo-plugin" "$new_root/tmp/demo-plugin"
  cp "$here/test-deb-inside.sh" "$new_root/tmp/"
  # The package, and the test's own tools: a virtual display, a hand on it, a zip reader.
  wanted=("/tmp/$(basename "$deb")" xvfb xauth xdotool unzip)
  # What apt would download, taken from the host's cache where it is (apt checks each file).
  in_root apt-get install -qq --print-uris --no-install-recommends "${wanted[@]}" |
    awk '{ print $2 }' | while read -r file; do
    [[ ! -f /var/cache/apt/archives/$file ]] || cp "/var/cache/apt/archives/$file" "$new_root/var/cache/apt/archives/"
  done
  say "apt-get install ./$(basename "$deb") into a fresh Debian 12 root"
  in_root apt-get install -y -q --no-install-recommends "${wanted[@]}" >"$new_root/tmp/install.log" 2>&1 || {
    tail -n 30 "$new_root/tmp/install.log" >&2
    exit 1
  }
  # The new downloads go back to the host's cache for the next run.
  cp -n "$new_root"/var/cache/apt/archives/*.deb /var/cache/apt/archives/ 2>/dev/null || true
  in_root bash /tmp/test-deb-inside.sh "/tmp/$(basename "$deb")"
  exit
fi

[[ $# -eq 1 ]] || release_fail "usage: test-deb-root.sh DEB"
deb=$(realpath "$1")
skip() {
  echo "test-deb-root: no fresh root here: $*"
  exit 77
}
[[ $(id -u) -eq 0 ]] || skip "making and mounting a root needs root, and this runs as $(id -un)"
command -v mmdebstrap >/dev/null || skip "mmdebstrap is not installed"
probe=$(mktemp -d)
mount -t tmpfs ferrobox-probe "$probe" 2>/dev/null || { rmdir "$probe"; skip "this machine does not allow mounts"; }
umount "$probe"
rmdir "$probe"

# This machine's binary package sources.
mirrors=()
for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
  [[ -f $file ]] || continue
  if [[ $file == *.sources ]]; then
    grep -q '^Types:.*\bdeb\b' "$file" && mirrors+=("$file")
  else
    while read -r line; do mirrors+=("$line"); done < <(grep -E '^deb[[:space:]]' "$file" || true)
  fi
done
[[ ${#mirrors[@]} -gt 0 ]] || skip "apt has no binary package sources here"

log=$(mktemp)
trap 'rm -f "$log"' EXIT
started=$SECONDS
status=0
mmdebstrap --mode=root --variant=minbase --skip=cleanup/apt/cache \
  --customize-hook="\"$here/test-deb-root.sh\" --hook \"\$1\" \"$deb\"" \
  bookworm /dev/null "${mirrors[@]}" >"$log" 2>&1 || status=$?
grep '^test-deb-' "$log" || true
if [[ $status -ne 0 ]]; then
  grep -v '^test-deb-' "$log" | tail -n 30 >&2
  release_fail "the package does not install, run or go again in a fresh root"
fi
echo "test-deb-root: installed, used and removed in a fresh Debian 12 root ($((SECONDS - started)) s)"
