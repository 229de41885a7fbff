#!/usr/bin/env bash
# Signs Windows programs (.exe) and installers (.msi) in place with Authenticode, through
# osslsigncode, then checks each: `osslsigncode verify` accepts the signature, and the signed
# file differs from the unsigned one only by it (signature_diff.py).
#
# Usage: sign.sh FILE...
# Environment:
#   FERROBOX_SIGN_PKCS12         the PKCS#12 file with the certificate and its private key
#   FERROBOX_SIGN_PASSWORD_FILE  a file whose first line is its password, or else
#   FERROBOX_SIGN_PASSWORD       the password itself (neither: a file without a password)
#   FERROBOX_SIGN_TIMESTAMP_URL  an RFC 3161 time-stamp server (optional; its answer carries
#                                the server's time, so time-stamped files are not reproducible)
#   SOURCE_DATE_EPOCH            the signing time (default: the last commit's), so that two
#                                signings of the same file give the same bytes
# The password reaches osslsigncode and openssl through a pipe that a shell builtin writes: it
# is never on a command line, in the environment of another program or in a log.
# The signature is verified against the system's certificate authorities and the PKCS#12 file's
# own certificates (so a self-signed one verifies too).
set -euo pipefail
release_name=sign
source "$(dirname "$0")/common.sh"
[[ $# -gt 0 ]] || release_fail "usage: sign.sh FILE..."
pkcs12=${FERROBOX_SIGN_PKCS12:-}
[[ -n $pkcs12 ]] || release_fail "FERROBOX_SIGN_PKCS12 is not set"
[[ -r $pkcs12 ]] || release_fail "cannot read the certificate $pkcs12"
command -v osslsigncode >/dev/null || release_fail "osslsigncode is not installed"

password=""
if [[ -n ${FERROBOX_SIGN_PASSWORD_FILE:-} ]]; then
  [[ -r $FERROBOX_SIGN_PASSWORD_FILE ]] ||
    release_fail "cannot read the password file $FERROBOX_SIGN_PASSWORD_FILE"
  IFS= read -r password <"$FERROBOX_SIGN_PASSWORD_FILE" || true
elif [[ -n ${FERROBOX_SIGN_PASSWORD+set} ]]; then
  password=$FERROBOX_SIGN_PASSWORD
fi
# The children need not see it.
unset FERROBOX_SIGN_PASSWORD
epoch=$(release_epoch)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The certificates of the PKCS#12 file, and the system's authorities, to verify with.
if ! openssl pkcs12 -in "$pkcs12" -nokeys -passin "file:"<(printf '%s\n' "$password") \
  -out "$work/own.pem" 2>"$work/openssl.log"; then
  # OpenSSL 3 reads only what it knows by default; older files need its legacy provider.
  openssl pkcs12 -legacy -in "$pkcs12" -nokeys -passin "file:"<(printf '%s\n' "$password") \
    -out "$work/own.pem" 2>>"$work/openssl.log" ||
    release_fail "cannot read $pkcs12 (wrong password?): $(tail -n 1 "$work/openssl.log")"
fi
cat "$work/own.pem" >"$work/ca.pem"
[[ ! -r /etc/ssl/certs/ca-certificates.crt ]] || cat /etc/ssl/certs/ca-certificates.crt >>"$work/ca.pem"

timestamp=()
[[ -z ${FERROBOX_SIGN_TIMESTAMP_URL:-} ]] || timestamp=(-ts "$FERROBOX_SIGN_TIMESTAMP_URL")

for file in "$@"; do
  [[ -f $file ]] || release_fail "$file is missing"
  cp "$file" "$work/unsigned"
  rm -f "$work/signed"
  if ! osslsigncode sign -pkcs12 "$pkcs12" -readpass <(printf '%s' "$password") -h sha256 \
    -n ferrobox -time "$epoch" "${timestamp[@]}" -in "$work/unsigned" -out "$work/signed" \
    >"$work/sign.log" 2>&1; then
    cat "$work/sign.log" >&2
    release_fail "osslsigncode could not sign $file"
  fi
  if ! osslsigncode verify -CAfile "$work/ca.pem" -in "$work/signed" >"$work/verify.log" 2>&1; then
    cat "$work/verify.log" >&2
    release_fail "the signature of $file does not verify"
  fi
  "$python" "$root/scripts/release/signature_diff.py" "$work/unsigned" "$work/signed" ||
    release_fail "signing $file changed more than its signature"
  # Keeps the file's own mode and times; only the bytes are new.
  cat "$work/signed" >"$file"
  echo "sign: $(basename "$file") signed and verified"
done
