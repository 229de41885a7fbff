# Sourced by the release scripts (and scripts/package-windows.sh): the checkout, the release
# folder, the version and the release time, and how a script fails. Sets `root`, `dist` and
# `python`; exports TZ=UTC so that no archive's member times depend on the machine's zone.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
dist=$(realpath -m "${FERROBOX_DIST:-$root/dist}")
# Debian's interpreter, with the Debian packages the scripts import (python3-olefile).
python=/usr/bin/python3
export TZ=UTC

release_fail() {
  echo "${release_name:-release}: $*" >&2
  exit 1
}

# The version a build folder was configured with: the project version in CMakeLists.txt.
release_version() {  # build folder
  local version
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$1/CMakeCache.txt" 2>/dev/null || true)
  [[ -n $version ]] || release_fail "$1 is not configured: build it first (make release)"
  echo "$version"
}

# The time every artefact carries: SOURCE_DATE_EPOCH when set, else the last commit's. Never the
# clock: two builds of one commit must agree.
release_epoch() {
  local epoch=${SOURCE_DATE_EPOCH:-}
  if [[ -z $epoch ]]; then
    epoch=$(git -C "$root" log -1 --format=%ct 2>/dev/null) ||
      release_fail "no commit to date the artefacts by: set SOURCE_DATE_EPOCH"
  fi
  [[ $epoch =~ ^[0-9]+$ ]] || release_fail "SOURCE_DATE_EPOCH is not whole seconds: $epoch"
  echo "$epoch"
}

# Signs one .exe or .msi in place when FERROBOX_SIGN_PKCS12 names a certificate; else nothing.
release_sign() {  # file
  [[ -z ${FERROBOX_SIGN_PKCS12:-} ]] || "$root/scripts/release/sign.sh" "$1"
}
