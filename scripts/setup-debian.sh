#!/usr/bin/env bash
# Installs the Debian packages listed in scripts/debian-packages.txt, or in the lists named as
# arguments (file names inside scripts/), all in one apt call, so the order of the lists does not
# matter. A package written as name:i386 adds that architecture to dpkg first.
# Idempotent and quiet when everything is present; runs apt-get update only when something is missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
lists=("$@")
[[ ${#lists[@]} -gt 0 ]] || lists=(debian-packages.txt)
mapfile -t wanted < <(for list in "${lists[@]}"; do sed -e 's/#.*//' -e 's/[[:space:]]//g' "$here/$list"; done |
  grep -v '^$' | sort -u)
missing=()
for pkg in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0
sudo=""
[[ $(id -u) -eq 0 ]] || sudo="sudo"
native=$(dpkg --print-architecture)
for pkg in "${missing[@]}"; do
  arch=${pkg##*:}
  [[ $pkg == *:* && $arch != "$native" ]] || continue
  if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
    echo "setup: adding the $arch architecture to dpkg (for $pkg)"
    $sudo dpkg --add-architecture "$arch"
  fi
done
echo "setup: installing ${missing[*]}"
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
