#!/usr/bin/env bash
# Runs the README's two commands for a new machine, `make run` (without a display) and then
# `make test`, on a copy of this checkout inside a fresh minimal Debian 12 root made for the run:
# whatever the project uses beyond a minimal Debian with make and git must come from its own
# package lists. The root shares with this machine only caches keyed by version: apt's downloaded
# package files and the cross-built Windows libraries. It is unmounted and removed at the end,
# also when the run fails or is stopped. Prints each phase's wall time.
#
# Where no root can be made (not root, no mounts, no mmdebstrap and no way to install it), says
# so in one line and runs the same two commands on this machine. FERROBOX_CI_ON_HOST=1 asks for
# that directly.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
shared=$(dirname "$repo")/shared
deps_cache=${FERROBOX_DEPS:-$HOME/.cache/ferrobox-deps}
apt_cache=/var/cache/apt/archives
suite=bookworm
started=$SECONDS
phases=$(mktemp)
root=""

say() { echo "ci: $*"; }

# Takes the phases that the make targets inside the root wrote.
absorb() {
  local inner=${root:+$root/tmp/ferrobox-phases.log}
  [[ -n $inner && -f $inner ]] || return 0
  sed -e 's/^/  /' "$inner" >>"$phases"
  rm -f "$inner"
}

# Appends a phase to the summary; the make targets add their own through FERROBOX_PHASE_LOG.
record() {  # name seconds
  printf '%-32s %6d s\n' "$1" "$2" >>"$phases"
  say "phase '$1' took $2 s"
}

summary() {
  local status=$1
  echo "ci: wall time of each phase"
  absorb
  sed -e 's/^/  /' "$phases"
  printf '  %-32s %6d s\n' "total" "$((SECONDS - started))"
  if [[ $status -eq 0 ]]; then say "passed"; else say "failed with status $status"; fi
}

run_on_host() {  # reason
  say "running on this machine instead of a fresh Debian 12 root: $1"
  cd "$repo"
  local t=$SECONDS status=0
  export FERROBOX_PHASE_LOG=$phases
  env -u DISPLAY -u WAYLAND_DISPLAY make run || status=$?
  [[ $status -eq 0 ]] || { summary "$status"; exit "$status"; }
  record "make run" $((SECONDS - t))
  t=$SECONDS
  make test || status=$?
  record "make test" $((SECONDS - t))
  summary "$status"
  exit "$status"
}

# Everything mounted below the root, deepest first.
mounts_below() { findmnt -rn -o TARGET | grep -E "^${root//./\\.}/" | sort -r || true; }

cleanup() {
  local status=$?
  trap - EXIT INT TERM HUP
  if [[ -n $root && -d $root ]]; then
    # Wine servers, virtual displays and whatever else the run left inside the root.
    local pid
    for pid in $(ls /proc | grep -E '^[0-9]+$'); do
      [[ $(readlink "/proc/$pid/root" 2>/dev/null) == "$root" ]] && kill -9 "$pid" 2>/dev/null || true
    done
    local target
    for target in $(mounts_below); do umount -R "$target" 2>/dev/null || umount -l "$target" 2>/dev/null || true; done
    if [[ -n $(mounts_below) ]]; then
      say "left $root in place: still mounted there: $(mounts_below | tr '\n' ' ')"
    else
      rm -rf --one-file-system "$root"
    fi
  fi
  summary "$status"
  rm -f "$phases"
  exit "$status"
}

[[ -z ${FERROBOX_CI_ON_HOST:-} ]] || run_on_host "FERROBOX_CI_ON_HOST is set"
[[ $(id -u) -eq 0 ]] || run_on_host "making and mounting a root needs root, and this runs as $(id -un)"
probe=$(mktemp -d)
if ! mount -t tmpfs ferrobox-probe "$probe" 2>/dev/null; then
  rmdir "$probe"
  run_on_host "this machine does not allow mounts (no mount of /proc, /sys and /dev into a root)"
fi
umount "$probe"
rmdir "$probe"
if ! command -v mmdebstrap >/dev/null; then
  say "installing mmdebstrap"
  if ! { apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q \
    --no-install-recommends mmdebstrap; } >/tmp/ferrobox-mmdebstrap-install.log 2>&1; then
    run_on_host "mmdebstrap could not be installed (see /tmp/ferrobox-mmdebstrap-install.log)"
  fi
fi

trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# The root takes this machine's binary package sources (not source entries: the project adds
# those itself when it needs them).
sources=()
for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
  [[ -f $file && $(basename "$file") != ferrobox-* ]] || continue
  if [[ $file == *.sources ]]; then
    grep -q '^Types:.*\bdeb\b' "$file" && sources+=("$file")
  else
    grep -qE '^deb[[:space:]]' "$file" && sources+=("deb-only:$file")
  fi
done
mirrors=()
for source in "${sources[@]}"; do
  if [[ $source == deb-only:* ]]; then
    while read -r line; do mirrors+=("$line"); done < <(grep -E '^deb[[:space:]]' "${source#deb-only:}")
  else
    mirrors+=("$source")
  fi
done

t=$SECONDS
root=$(mktemp -d /var/tmp/ferrobox-root.XXXXXX)
say "making a minimal Debian 12 root in $root"
if ! mmdebstrap --quiet --variant=minbase --include=make,git "$suite" "$root" "${mirrors[@]}" \
  2>/tmp/ferrobox-mmdebstrap.log; then
  tail -n 20 /tmp/ferrobox-mmdebstrap.log >&2
  say "mmdebstrap failed"
  exit 1
fi
record "fresh root" $((SECONDS - t))

mount -t proc proc "$root/proc"
mount --rbind /sys "$root/sys"
mount --make-rslave "$root/sys"
mount --rbind /dev "$root/dev"
mount --make-rslave "$root/dev"
mkdir -p "$apt_cache" "$deps_cache" "$root/root/.cache/ferrobox-deps"
mount --bind "$apt_cache" "$root/var/cache/apt/archives"
mount --bind "$deps_cache" "$root/root/.cache/ferrobox-deps"

# The checkout as committed, with the working tree's changes on top, beside ../shared as here.
name=$(basename "$repo")
git clone -q --no-hardlinks "$repo" "$root/work/$name"
git -C "$repo" ls-files -z --cached --others --exclude-standard |
  tar -C "$repo" --null -T - -cf - | tar -C "$root/work/$name" -xf -
git -C "$repo" ls-files -z --deleted | (cd "$root/work/$name" && xargs -0 -r rm -f --)
[[ ! -d $shared ]] || cp -a "$shared" "$root/work/shared"

inside() {  # command line, run as root in the root with a clean environment
  chroot "$root" /usr/bin/env -i HOME=/root TERM=dumb CI="${CI:-}" \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    FERROBOX_PHASE_LOG=/tmp/ferrobox-phases.log /bin/bash -c "cd /work/$name && $1"
}

step() {  # name command
  local t=$SECONDS status=0
  inside "$2" || status=$?
  absorb
  record "$1$([[ $status -eq 0 ]] || echo " (failed)")" $((SECONDS - t))
  [[ $status -eq 0 ]] || exit "$status"
}
step "make run (installs, builds, packs)" "make run"
step "make test" "make test"
