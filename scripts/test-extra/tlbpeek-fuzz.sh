#!/usr/bin/env bash
# Bounded fuzz run of tlbpeek's type-library reader with libFuzzer (clang-14).
# Builds the fuzzer with the fuzz preset (under build-fuzz/), seeds it from the
# committed samples and fails when the fuzzer finds a crash, a leak, a hang or
# runaway memory; the crashing input is left in build-fuzz/tlbpeek/crashes/ to
# be committed under tlbpeek/testdata/fuzz/ once fixed.
# TLBPEEK_FUZZ_SECONDS sets the length of the run (default 60). Then the component reader that
# ferrobox-cli check runs over every file of a package, seeded with the PE samples, for
# COMPONENT_FUZZ_SECONDS (default 60); its failing inputs go to build-fuzz/component/crashes/.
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

component=$root/build-fuzz/component
mkdir -p "$component/corpus" "$component/crashes"
cmake --build --preset fuzz --target component_reader_fuzzer
seconds=${COMPONENT_FUZZ_SECONDS:-60}
echo "fuzzing the component reader for ${seconds}s"
if ! "$root/build-fuzz/bin/component_reader_fuzzer" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -malloc_limit_mb=1024 -print_final_stats=1 \
    -artifact_prefix="$component/crashes/" "$component/corpus" "$src/testdata/component" \
    "$src/testdata/good" "$src/testdata/fuzz"; then
  echo "tlbpeek-fuzz: the component reader failed on an input; see $component/crashes/" >&2
  exit 1
fi
