#!/usr/bin/env bash
# Bounded fuzz run of the package reader behind ferrobox-cli check, with libFuzzer (clang-14),
# beside tlbpeek-fuzz.sh. Builds the fuzzer with the fuzz preset (under build-fuzz/), seeds it
# with packages written by Python's zipfile and fails when the fuzzer finds a crash, a leak, a
# hang or runaway memory; the failing input is left in build-fuzz/package-check/crashes/.
# PACKAGE_FUZZ_SECONDS sets the length of the run (default 60). Then the credential scan that pack
# and check run over each file's content, seeded with a few credentials, for SECRET_FUZZ_SECONDS
# (default 30); its failing inputs go to build-fuzz/secret-scan/crashes/.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
out=$root/build-fuzz/package-check
seconds=${PACKAGE_FUZZ_SECONDS:-60}
mkdir -p "$out/corpus" "$out/seeds" "$out/crashes"

python3 - "$out/seeds" <<'PY'
import struct, sys, zipfile, zlib
folder = sys.argv[1]
descriptor = '<?xml version="1.0" encoding="utf-8"?>\n<qbnplugin><property id="p" version="1" type="t" name="n"/></qbnplugin>\n'
for name, method in (("deflated.zip", zipfile.ZIP_DEFLATED), ("stored.zip", zipfile.ZIP_STORED)):
    with zipfile.ZipFile(f"{folder}/{name}", "w", method) as archive:
        archive.writestr("vyxPluginInfo.xml", descriptor)
        archive.writestr("demo/a.txt", "hello " * 50)
        archive.writestr("demo/sub/b.bin", bytes(range(256)))
with zipfile.ZipFile(f"{folder}/zip64.zip", "w", zipfile.ZIP_DEFLATED, allowZip64=True) as archive:
    with archive.open("vyxPluginInfo.xml", "w", force_zip64=True) as entry:
        entry.write(descriptor.encode())


class Stream:
    """A file that cannot seek: zipfile then writes data descriptors."""
    def __init__(self, path):
        self.file = open(path, "wb")
    def write(self, data):
        return self.file.write(data)
    def flush(self):
        self.file.flush()
    def close(self):
        self.file.close()


stream = Stream(f"{folder}/descriptors.zip")
with zipfile.ZipFile(stream, "w", zipfile.ZIP_DEFLATED) as archive:
    archive.writestr("vyxPluginInfo.xml", descriptor)
    archive.writestr(zipfile.ZipInfo("demo/stored.txt"), "stored " * 20)
stream.close()
# An Info-ZIP Unicode Path field in both headers, and an archive comment.
with zipfile.ZipFile(f"{folder}/unicode-path.zip", "w", zipfile.ZIP_DEFLATED) as archive:
    archive.comment = b"comment"
    archive.writestr("vyxPluginInfo.xml", descriptor)
    info = zipfile.ZipInfo("demo/café.txt")
    name = info.filename.encode()
    info.extra = struct.pack("<HHBI", 0x7075, 5 + len(name), 1, zlib.crc32(name)) + name
    archive.writestr(info, "café")
PY

echo "building the fuzz target (preset fuzz)"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target package_reader_fuzzer

echo "fuzzing for ${seconds}s"
if ! "$root/build-fuzz/bin/package_reader_fuzzer" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -malloc_limit_mb=1024 -print_final_stats=1 \
    -artifact_prefix="$out/crashes/" "$out/corpus" "$out/seeds"; then
  echo "package-check-fuzz: the fuzzer found a failing input; see $out/crashes/" >&2
  exit 1
fi

scan=$root/build-fuzz/secret-scan
mkdir -p "$scan/corpus" "$scan/seeds" "$scan/crashes"
printf -- '-----BEGIN RSA PRIVATE KEY-----\nMIIE\n' >"$scan/seeds/pem"
printf 'PuTTY-User-Key-File-3: ssh-ed25519\n' >"$scan/seeds/putty"
printf 'id AKIAQ3EXAMPLE7TESTID secret wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY\n' >"$scan/seeds/aws"
printf 'ghp_0123456789abcdefghijklmnopqrstuvwxyz glpat-0123456789abcdefghij AIza\n' >"$scan/seeds/tokens"
printf 'postgres://admin:s3cret@db.example/x xoxb-1234567890-abc npm_ pypi-\n' >"$scan/seeds/url"
python3 -c 'import sys; sys.stdout.buffer.write("\ufeff-----BEGIN EC PRIVATE KEY-----\n".encode("utf-16-le"))' \
  >"$scan/seeds/utf16"
cmake --build --preset fuzz --target secret_scan_fuzzer
seconds=${SECRET_FUZZ_SECONDS:-30}
echo "fuzzing the credential scan for ${seconds}s"
if ! "$root/build-fuzz/bin/secret_scan_fuzzer" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$scan/crashes/" "$scan/corpus" "$scan/seeds"; then
  echo "package-check-fuzz: the credential scan failed on an input; see $scan/crashes/" >&2
  exit 1
fi
