#!/usr/bin/env bash
# Bounded fuzz run of tlbpeek's type-library reader with libFuzzer (clang-14).
# Builds the fuzzer with the fuzz preset (under build-fuzz/), seeds it from the
# committed samples and fails when the fuzzer finds a crash, a leak, a hang or
# runaway memory; the crashing input is left in build-fuzz/tlbpeek/crashes/ to
# be committed under tlbpeek/testdata/fuzz/ once fixed.
# TLBPEEK_FUZZ_SECONDS sets the length of the run (default 60).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
src=$root/tlbpeek
out=$root/build-fuzz/tlbpeek
seconds=${TLBPEEK_FUZZ_SECONDS:-60}
mkdir -p "$out/corpus" "$out/crashes"

echo "building the fuzz target (preset fuzz)"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

echo "fuzzing for ${seconds}s"
if ! "$root/build-fuzz/bin/tlbpeek_fuzzer" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -malloc_limit_mb=1024 -print_final_stats=1 \
    -artifact_prefix="$out/crashes/" \
    "$out/corpus" "$src/testdata/good" "$src/testdata/bad" "$src/testdata/fuzz"; then
  echo "tlbpeek-fuzz: the fuzzer found a failing input; see $out/crashes/" >&2
  exit 1
fi
