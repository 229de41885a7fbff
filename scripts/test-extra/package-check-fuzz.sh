#!/usr/bin/env bash
# Bounded fuzz run of the package reader behind ferrobox-cli check, with libFuzzer (clang-14),
# beside tlbpeek-fuzz.sh. Builds the fuzzer with the fuzz preset (under build-fuzz/), seeds it
# with packages written by Python's zipfile and fails when the fuzzer finds a crash, a leak, a
# hang or runaway memory; the failing input is left in build-fuzz/package-check/crashes/.
# PACKAGE_FUZZ_SECONDS sets the length of the run (default 60).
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
