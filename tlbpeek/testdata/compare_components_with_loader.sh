#!/usr/bin/env bash
# Holds the component reader against the system's loader, as Wine implements it: builds
# component_probe_win32.cpp for both machines with the mingw-w64 cross compilers, runs it on every
# sample in good/, bad/, component/ and fuzz/ under the Wine of the sample's machine (32-bit Wine
# for x86 images, wine64 otherwise), and the Linux component_facts beside it.
#
# Agreement: an image the reader calls sound is one the loader maps, with the same answer on
# DllGetClassObject and the same numeric TYPELIB resources, each with the same first class id
# (or none from both, or a failure from both); a file the reader calls malformed or no image is
# one the loader refuses. Where Wine is known to answer otherwise, the sample is listed in
# EXPECTED with the reason.
#
# Usage: compare_components_with_loader.sh [COMPONENT_FACTS]   (default:
# build/bin/component_facts). Exit status 1 on a disagreement.
set -euo pipefail
shopt -s nullglob
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

# "Wine's answer|why", Wine's answer matched as a prefix.
declare -A EXPECTED=(
  [component/server_arm64.dll]="noload|wine64 on an x64 machine maps no ARM64 image"
)

wine64=$(command -v wine64 || echo /usr/lib/wine/wine64)
wine32=$(command -v wine || echo /usr/lib/wine/wine)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver64)
facts=$(realpath -m "${1:-$root/build/bin/component_facts}")
[[ -x $facts ]] || (cd "$root" && cmake --preset default >/dev/null &&
  cmake --build build --target component_facts)

work=$(mktemp -d /tmp/component-loader.XXXXXX)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  "$wineserver" -k >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

x86_64-w64-mingw32-g++-posix -std=c++17 -O2 -municode -static "$here/component_probe_win32.cpp" \
  -loleaut32 -o "$work/probe64.exe"
i686-w64-mingw32-g++-posix -std=c++17 -O2 -municode -static "$here/component_probe_win32.cpp" \
  -loleaut32 -o "$work/probe32.exe"
"$wine64" wineboot -i >/dev/null 2>&1 || true

# The reader's answer in the probe's words, and the machine that picks the Wine.
our_answer() {
  "$facts" "$here/$1" | awk '
    $1 == "kind" { kind = $2 }
    $1 == "machine" { machine = $2 }
    $1 == "com" { line = "com " $2 }
    $1 == "typelib" {
      id = $2; state = $3; guid = $4
      line = line "\ttlb" id ":" (state == "corrupt" ? "fail" : (guid == "" ? "none" : guid))
    }
    END { if (kind == "pe") print machine "|" line; else print machine "|" kind }'
}

disagreements=0
for folder in good bad component fuzz; do
  [[ -d $here/$folder ]] || continue
  for file in "$here/$folder"/*; do
    sample=${file#"$here/"}
    IFS='|' read -r machine ours <<<"$(our_answer "$sample")"
    if [[ $machine == 0x014c ]]; then wine=$wine32 probe=$work/probe32.exe; else wine=$wine64 probe=$work/probe64.exe; fi
    line=$(cd "$here" && timeout 120 "$wine" "$probe" "${sample//\//\\}" 2>/dev/null | tr -d '\r' |
      tail -n 1) || true
    theirs=${line#*$'\t'}
    [[ $line == *$'\t'* ]] || theirs="crash"
    verdict=""
    if [[ $ours == com* ]]; then
      [[ $theirs == "$ours" ]] || verdict=DISAGREE
    elif [[ $theirs != noload* ]]; then
      verdict=DISAGREE
    fi
    if [[ -n $verdict && -n ${EXPECTED[$sample]:-} ]] &&
      IFS='|' read -r expected reason <<<"${EXPECTED[$sample]}" && [[ $theirs == "$expected"* ]]; then
      verdict="expected: $reason"
    fi
    [[ $verdict == DISAGREE ]] && disagreements=$((disagreements + 1))
    printf '%-34s %-40s %s%s\n' "$sample" "${theirs//$'\t'/ }" "${ours//$'\t'/ }" \
      "${verdict:+  <- $verdict}"
  done
done
if ((disagreements > 0)); then
  echo "$disagreements disagreement(s) with the system's loader" >&2
  exit 1
fi
echo "the component reader agrees with the system's loader on every sample"
