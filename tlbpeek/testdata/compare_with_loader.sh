#!/usr/bin/env bash
# Holds tlbpeek's reader against the platform's own type-library loader, as
# Wine implements it: builds loader_probe.cpp with the mingw-w64 cross
# compiler, runs it under wine64 in a private prefix and the Linux tlbpeek on
# every sample in good/, bad/ and fuzz/, and reports where they disagree.
#
# Agreement: the same first class id, or no class from both, or a failure
# from both (the codes may differ: Wine reports every unreadable library as
# "cannot load"). Where Wine itself crashes or fails on a sample that tlbpeek
# answers or refuses cleanly, the sample is listed in EXPECTED below with the
# reason; the reader is not loosened to follow a crash.
#
# Usage: compare_with_loader.sh [TLBPEEK_BINARY]   (default: build/bin/tlbpeek,
# built with the default preset when missing). Exit status 1 on a disagreement.
# Installs wine64 and the cross compiler from Debian when they are missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

# Samples where Wine cannot agree: "Wine's answer|tlbpeek's answer|why", each
# answer matched as a prefix.
declare -A EXPECTED=(
  [bad/msft_truncated_header.tlb]="crash|fail|Wine does not check the current layout's lengths"
  [bad/msft_truncated_tables.tlb]="crash|fail|Wine does not check the current layout's lengths"
  [bad/sltg_index_name_per_block.tlb]="crash|fail|an index name too many sends Wine past the end"
)

# Resource-number arguments, beside every sample file.
extra_arguments=("good/two32.dll\\2" "good/two64.dll\\2" "good/two64.dll\\3")

wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver64)
compiler=x86_64-w64-mingw32-g++-posix
if [[ ! -x $wine ]] || ! command -v "$compiler" >/dev/null; then
  apt-get update
  apt-get install -y --no-install-recommends wine64 g++-mingw-w64-x86-64-posix
  wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
  wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver64)
fi

tlbpeek=$(realpath -m "${1:-$root/build/bin/tlbpeek}")  # the answers are taken from testdata/
if [[ ! -x $tlbpeek ]]; then
  (cd "$root" && cmake --preset default >/dev/null && cmake --build build --target tlbpeek)
fi

work=$(mktemp -d /tmp/tlbpeek-loader.XXXXXX)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  "$wineserver" -k >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

"$compiler" -std=c++17 -O2 -municode -static "$here/loader_probe.cpp" -loleaut32 \
  -o "$work/loader_probe.exe"
"$wine" wineboot -i >/dev/null 2>&1 || true

# The loader's answer for one argument: {guid}, none, fail CODE STEP or crash CODE.
loader_answer() {
  local line
  line=$(cd "$here" && timeout 120 "$wine" "$work/loader_probe.exe" "${1//\//\\}" 2>/dev/null |
    tr -d '\r' | tail -n 1) || true
  [[ $line == *$'\t'* ]] && echo "${line#*$'\t'}" || echo "no answer"
}

# tlbpeek's answer in the same words; failure texts are mapped back to codes.
tlbpeek_answer() {
  local output text
  output=$(cd "$here" && "$tlbpeek" "$1" | tr -d '\r')
  if [[ -z $output ]]; then echo none; return; fi
  text=${output#*$'\t'}
  case $text in
    \{*\}) echo "$text" ;;
    " Error loading type library/DLL."*) echo "fail 0x80029c4a" ;;
    " Old format or invalid type library."*) echo "fail 0x80028018" ;;
    " Element not found."*) echo "fail 0x8002802b" ;;
    " Not enough memory"*) echo "fail 0x8007000e" ;;
    *) echo "fail ($text)" ;;
  esac
}

arguments=()
for folder in good bad fuzz; do
  [[ -d $here/$folder ]] || continue
  while IFS= read -r file; do arguments+=("$folder/$file"); done < <(ls "$here/$folder")
done
arguments+=("${extra_arguments[@]}")

disagreements=0
printf '%-40s %-42s %s\n' sample "loader (Wine)" tlbpeek
for argument in "${arguments[@]}"; do
  theirs=$(loader_answer "$argument")
  ours=$(tlbpeek_answer "$argument")
  verdict=""
  if [[ $theirs == "$ours" ]] || [[ $theirs == fail* && $ours == fail* ]]; then
    verdict=""
  elif [[ -n ${EXPECTED[$argument]:-} ]] &&
    IFS='|' read -r expected_theirs expected_ours reason <<<"${EXPECTED[$argument]}" &&
    [[ $theirs == "$expected_theirs"* && $ours == "$expected_ours"* ]]; then
    verdict="expected: $reason"
  else
    verdict="DISAGREE"
    disagreements=$((disagreements + 1))
  fi
  printf '%-40s %-42s %s%s\n' "$argument" "$theirs" "$ours" "${verdict:+  <- $verdict}"
done

for argument in "${!EXPECTED[@]}"; do
  [[ -e $here/$argument ]] || echo "note: expectation for missing sample $argument"
done
if ((disagreements > 0)); then
  echo "$disagreements disagreement(s) with the platform's loader" >&2
  exit 1
fi
echo "tlbpeek agrees with the platform's loader on every sample"
