#!/usr/bin/env bash
# make test's release part (make test-release), after the Windows builds and their tests:
#   1. make release: every artefact into dist/, unsigned, read back (lintian included);
#   2. the same with a throwaway self-signed certificate made for this run, into a folder of its
#      own: every signature verified, each signed file differs from the unsigned one only by it,
#      the checksums are the signed files', and the password appears in no output;
#   3. the Windows programs built a second time in another folder, later, packed unsigned and
#      signed: zips and installers byte for byte those of 1 and 2 (rebuild-check.sh);
#   4. each installer installed, upgraded, used and uninstalled under Wine: x64 under wine64,
#      x86 under 32-bit Wine where scripts/probe-32bit.sh finds that this kernel runs it;
#   5. the .deb installed with apt-get into a fresh Debian 12 root, used and removed
#      (test-deb-root.sh), where a root can be made here.
# Prints each step's wall time; fails at the first step that fails.
set -euo pipefail
release_name=test-release
source "$(dirname "$0")/common.sh"
here=$root/scripts/release
SOURCE_DATE_EPOCH=$(release_epoch)
export SOURCE_DATE_EPOCH
work=$(mktemp -d /tmp/ferrobox-test-release.XXXXXX)
trap 'rm -rf "$work"' EXIT
step() {  # name command...
  local name=$1 t=$SECONDS
  shift
  echo "== release test: $name"
  "$@"
  echo "== release test: $name: $((SECONDS - t)) s"
}

step "make release" make -C "$root" --no-print-directory release

signed_release() {
  local password
  password=$(openssl rand -hex 16)
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=ferrobox throwaway test signer" \
    -addext extendedKeyUsage=codeSigning -addext keyUsage=digitalSignature \
    -keyout "$work/key.pem" -out "$work/certificate.pem" 2>/dev/null
  export FERROBOX_SIGN_PASSWORD=$password FERROBOX_SIGN_PKCS12=$work/throwaway.p12
  openssl pkcs12 -export -inkey "$work/key.pem" -in "$work/certificate.pem" \
    -passout env:FERROBOX_SIGN_PASSWORD -out "$FERROBOX_SIGN_PKCS12"
  rm -f "$work/key.pem"
  FERROBOX_DIST=$work/signed "$here/release.sh" >"$work/signed.log" 2>&1 || {
    cat "$work/signed.log" >&2
    release_fail "the signed release failed"
  }
  sed 's/^/  /' "$work/signed.log"
  ! grep -rqF -- "$password" "$work/signed.log" || release_fail "the password appears in the output"
  local count
  count=$(grep -c '^sign: .* signed and verified$' "$work/signed.log" || true)
  [[ $count -eq 8 ]] || release_fail "$count files signed and verified, not 8 (6 programs, 2 installers)"
}
step "signed with a throwaway certificate" signed_release

step "second build in another folder" "$here/rebuild-check.sh" "$dist" "$work/signed"
unset FERROBOX_SIGN_PKCS12 FERROBOX_SIGN_PASSWORD

wine_tests() {
  local version arches=(x64) status=0 arch pids=() failed=0
  version=$(release_version "$root/build-windows-x64")
  "$root/scripts/probe-32bit.sh" || status=$?
  if [[ $status -eq 0 ]]; then
    arches+=(x86)
  elif [[ $status -ne 77 ]]; then
    return "$status"
  fi
  # In parallel: each in a prefix of its own, mostly waiting on Wine.
  for arch in "${arches[@]}"; do
    "$here/test-msi-wine.sh" "$arch" "$dist/ferrobox-$version-windows-$arch.msi" >"$work/wine-$arch.log" 2>&1 &
    pids+=($!)
  done
  for i in "${!arches[@]}"; do
    wait "${pids[$i]}" || failed=1
    sed 's/^/  /' "$work/wine-${arches[$i]}.log"
  done
  return "$failed"
}
step "installers under Wine" wine_tests

deb_test() {
  local status=0
  "$here/test-deb-root.sh" "$dist"/ferrobox_*.deb || status=$?
  [[ $status -eq 0 || $status -eq 77 ]] || return "$status"
}
step "the .deb in a fresh root" deb_test
echo "test-release: every release check holds"
