#!/usr/bin/env bash
# How long the desktop window goes without answering while it lists a folder (run by `make
# bench`). For each build and folder it starts the program on a virtual display of its own, puts
# the folder into the folder box, moves the focus out of the box (which starts the listing) and
# asks the window every 10 ms whether it answers, until the listing is over: the program's CPU
# time has stayed flat for a second (or the deadline has passed). Builds:
#   qt     build/bin/ferrobox, as a user would drive it (xdotool), asked by _NET_WM_PING as a
#          window manager asks (x11_ping_probe.py)
#   win64  ferrobox.exe of the windows-x64 build under wine64, and
#   win32  the 32-bit deliverable's under 32-bit Wine, where this machine runs 32-bit code: both
#          driven and asked with SendMessageTimeout(WM_NULL) by window_probe.exe, which the
#          windows-x64 build makes (built here when missing)
# Folders: / and a tree of 200,000 small files (bench/make_plugin_tree.py --mode small).
# Prints one line per build and folder: the longest time a question waited for its answer, how
# long the listing took, and whether the goal (every answer within 250 ms) is met.
# Environment: BENCH_TREES=DIR keeps the tree as DIR/Web200k (default
# /tmp/ferrobox-responsiveness-bench), BENCH_BIN and BENCH_WINDOWS_BIN / BENCH_WINDOWS_X86_BIN for
# binaries from other build folders, RESPONSIVENESS_BUILDS="qt win64 win32" for only some,
# RESPONSIVENESS_FOLDERS="DIR..." for other folders, RESPONSIVENESS_DEADLINE (seconds a listing
# may take before it is reported as longer, default 60), RESPONSIVENESS_RUNS (default 1; the
# worst run is reported).
set -euo pipefail

root="$(git -C "$(dirname "$0")" rev-parse --show-toplevel)"
here="$root/bench/responsiveness"
bin="${BENCH_BIN:-$root/build/bin}"
windows_bin="${BENCH_WINDOWS_BIN:-$root/build-windows-x64/bin}"
windows_bin_x86="${BENCH_WINDOWS_X86_BIN:-$root/build-windows-x86/bin}"
deadline="${RESPONSIVENESS_DEADLINE:-60}"
runs="${RESPONSIVENESS_RUNS:-1}"
read -r -a builds <<<"${RESPONSIVENESS_BUILDS:-qt win64 win32}"
goal_ms=250
# python3-xlib is the system interpreter's.
system_python=/usr/bin/python3
[[ -x $system_python ]] || system_python=python3

trees="${BENCH_TREES:-/tmp/ferrobox-responsiveness-bench}"
if [[ -n ${RESPONSIVENESS_FOLDERS:-} ]]; then
  read -r -a folders <<<"$RESPONSIVENESS_FOLDERS"
else
  if [[ ! -d $trees/Web200k ]]; then
    echo "generating the 200,000-file tree in $trees/Web200k..." >&2
    mkdir -p "$trees"
    rm -rf "$trees/Web200k.partial"
    python3 "$root/bench/make_plugin_tree.py" --mode small --out "$trees/Web200k.partial" \
      --files 200000 >/dev/null
    mv "$trees/Web200k.partial" "$trees/Web200k"
  fi
  folders=(/ "$trees/Web200k")
fi

work="$(mktemp -d /tmp/ferrobox-responsiveness.XXXXXX)"
started=()  # processes of this run still to end, newest last
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
wine_prefix=""
cleanup() {
  local pid
  # -k ends the server and every program of the prefix, such as the services Wine starts.
  [[ -z $wine_prefix ]] || WINEPREFIX=$wine_prefix "$wineserver" -k 2>/dev/null || true
  for pid in "${started[@]}"; do
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

# A display of our own, from :71 up, clear of those other tools pick by default.
display=71
while [[ -e /tmp/.X$display-lock || -e /tmp/.X11-unix/X$display ]]; do ((display++)); done
Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
started+=($!)
for ((i = 0; i < 100; i++)); do
  [[ -e /tmp/.X11-unix/X$display ]] && break
  sleep 0.1
done
export DISPLAY=":$display"

# Waits up to $2 seconds until file $1 holds a line starting with $3.
wait_for_line() {
  local end=$((SECONDS + $2))
  while ((SECONDS < end)); do
    grep -q "^$3" "$1" 2>/dev/null && return 0
    sleep 0.02
  done
  return 1
}

# Ends a process this run started: politely, then for good; its number is then forgotten, as
# another process may get it.
stop_process() {
  local pid=$1 i kept=()
  kill -TERM "$pid" 2>/dev/null || true
  for ((i = 0; i < 50; i++)); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  for i in "${started[@]}"; do [[ $i == "$pid" ]] || kept+=("$i"); done
  started=("${kept[@]}")
}

# Each case leaves its figures in $work/result: "GAP_MS LISTING_S FLAG" (FLAG "deadline" when the
# listing was cut off), or a reason on one line starting with "-".
qt_case() {
  local folder=$1 pid window="" width height probe listing i
  QT_QPA_PLATFORM=xcb "$bin/ferrobox" >"$work/program.log" 2>&1 &
  pid=$!
  started+=("$pid")
  for ((i = 0; i < 300; i++)); do
    window=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1) || true
    [[ -z $window ]] || break
    sleep 0.1
  done
  if [[ -z ${window:-} ]]; then
    echo "- no window appeared" >"$work/result"
    stop_process "$pid"
    return
  fi
  : >"$work/probe.out"
  "$system_python" "$here/x11_ping_probe.py" "$window" >"$work/probe.out" 2>&1 &
  probe=$!
  started+=("$probe")
  if ! wait_for_line "$work/probe.out" 10 answering; then
    echo "- the window does not answer _NET_WM_PING" >"$work/result"
    stop_process "$probe"
    stop_process "$pid"
    return
  fi
  # The folder box's centre, from the main dialog's template (268 by 329 units; the box at 62,20,
  # 164 by 14), scaled to the window as Qt laid it out.
  read -r width height < <(xdotool getwindowgeometry --shell "$window" |
    awk -F= '$1 == "WIDTH" { w = $2 } $1 == "HEIGHT" { h = $2 } END { print w, h }')
  xdotool windowfocus --sync "$window"
  xdotool mousemove --window "$window" $((width * 144 / 268)) $((height * 27 / 329)) click 1
  xdotool type --delay 5 -- "$folder"
  : >"$work/listing.out"
  "$system_python" "$here/listing_end.py" "$deadline" "$pid" >"$work/listing.out" &
  listing=$!
  wait_for_line "$work/listing.out" 10 watching || true
  # Leaving the box starts the listing.
  xdotool key Tab
  wait "$listing"
  stop_process "$probe"
  stop_process "$pid"
  result_from "$work/probe.out" "$work/listing.out"
}

# Wine's name for a path of this system: drive Z: is the root.
windows_path() { local path="Z:$1"; echo "${path//\//\\}"; }

# Once per run: a private prefix beside the Windows build with the dialogs' fonts and one virtual
# desktop (made as the GUI tests make theirs), and one wineserver kept up for every case, as on a
# desktop where Wine is already running.
wine_ready=""
wine_start() {
  [[ -z $wine_ready ]] || return 0
  wine_prefix="$(dirname "$windows_bin")/wine-prefix-responsiveness"
  "$root/cmake/wine-gui-run.sh" "$wine_prefix" cmd /c exit 0 >/dev/null 2>&1 || true
  export WINEPREFIX=$wine_prefix WINEDEBUG=-all
  "$wineserver" -w
  "$wineserver" -f -p &
  wine_server=$!
  started+=("$wine_server")
  # The first program of a session also starts Wine's services; that is not what is measured.
  "$root/cmake/wine-run.sh" "$wine_prefix" "$windows_bin/window_probe.exe" >/dev/null 2>&1 || true
  wine_ready=1
}

# The process of this prefix named $1: wine64 runs a 64-bit program in the process it was started
# as, but hands a 32-bit one to a new process of Wine's 32-bit half.
wine_process() {
  local proc name
  for proc in /proc/[0-9]*; do
    read -r name 2>/dev/null <"$proc/comm" || continue
    [[ $name == "$1" ]] || continue
    if tr '\0' '\n' 2>/dev/null <"$proc/environ" | grep -qxF "WINEPREFIX=$wine_prefix"; then
      echo "${proc#/proc/}"
      return 0
    fi
  done
  return 1
}

wine_case() {
  local program=$1 folder=$2 starter pid="" probe i
  wine_start
  "$root/cmake/wine-run.sh" "$wine_prefix" "$program" >"$work/program.log" 2>&1 &
  starter=$!
  started+=("$starter")
  for ((i = 0; i < 600; i++)); do
    pid=$(wine_process ferrobox.exe) && break
    sleep 0.1
  done
  [[ -z $pid ]] || started+=("$pid")
  rm -f "$work/stop"
  : >"$work/probe.out"
  "$root/cmake/wine-run.sh" "$wine_prefix" "$windows_bin/window_probe.exe" \
    "$(windows_path "$folder")" "$(windows_path "$work/stop")" >"$work/probe.out" 2>&1 &
  probe=$!
  started+=("$probe")
  if [[ -z $pid ]] || ! wait_for_line "$work/probe.out" 120 triggered; then
    echo "- the probe did not start the listing: $(tr '\n' ' ' <"$work/probe.out")" >"$work/result"
    stop_process "$probe"
    [[ -z $pid ]] || stop_process "$pid"
    stop_process "$starter"
    return
  fi
  # Wine's server does part of the program's work.
  "$system_python" "$here/listing_end.py" "$deadline" "$pid" "$wine_server" >"$work/listing.out"
  touch "$work/stop"
  wait_for_line "$work/probe.out" 30 longest_ms || true
  stop_process "$probe"
  # The probe asked the dialog to close; one still listing is ended.
  for ((i = 0; i < 50; i++)); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  stop_process "$pid"
  stop_process "$starter"
  result_from "$work/probe.out" "$work/listing.out"
}

# result_from PROBE_OUTPUT LISTING_OUTPUT
result_from() {
  local gap listing flag
  gap=$(awk '$1 == "longest_ms" { print $2 }' "$1")
  read -r _ listing _ _ flag < <(grep '^listing_s' "$2") || true
  if [[ -z $gap || -z $listing ]]; then
    echo "- no measurement: $(tr '\n' ' ' <"$1")" >"$work/result"
  else
    echo "$gap $listing ${flag:-done}" >"$work/result"
  fi
}

# One line per build and folder; with several runs the worst.
report() {
  local build=$1 folder=$2 worst_gap=-1 worst_listing=0 worst_flag="" line gap listing flag
  for line in "${@:3}"; do
    if [[ $line == -* ]]; then
      printf '%-6s %-*s %s\n' "$build" "$folder_width" "$folder" "not measured: ${line#- }"
      return
    fi
    read -r gap listing flag <<<"$line"
    if ((gap > worst_gap)); then worst_gap=$gap; fi
    if awk "BEGIN { exit !($listing > $worst_listing) }"; then worst_listing=$listing; fi
    [[ $flag == deadline ]] && worst_flag=deadline
  done
  # printf pads by bytes, so the "≥" stands outside the padded fields.
  local listed="listing ${worst_listing} s" at_least="  "
  if [[ $worst_flag == deadline ]]; then
    listed="listing over ${deadline} s (cut off)"
    at_least="≥ "
  fi
  local verdict="not met"
  ((worst_gap <= goal_ms)) && verdict="met"
  printf '%-6s %-*s longest without answer %s%-9s %-28s goal ≤ %d ms: %s\n' "$build" \
    "$folder_width" "$folder" "$at_least" "$worst_gap ms" "$listed" "$goal_ms" "$verdict"
}

folder_width=0
for folder in "${folders[@]}"; do ((${#folder} <= folder_width)) || folder_width=${#folder}; done
for build in "${builds[@]}"; do
  case $build in
    qt)
      if [[ ! -x $bin/ferrobox ]]; then
        echo "skipping qt: no $bin/ferrobox (make build builds it)" >&2
        continue
      fi
      if ! command -v xdotool >/dev/null || ! "$system_python" -c "import Xlib" 2>/dev/null; then
        echo "skipping qt: needs xdotool and python3-xlib (make setup-test installs them)" >&2
        continue
      fi
      ;;
    win64 | win32)
      program="$windows_bin/ferrobox.exe"
      [[ $build == win32 ]] && program="$windows_bin_x86/ferrobox.exe"
      if [[ ! -f $program ]] ||
        ! { command -v wine64 >/dev/null || [[ -x /usr/lib/wine/wine64 ]]; }; then
        echo "skipping $build: no $program or no wine64 (make windows builds it)" >&2
        continue
      fi
      if [[ ! -f $windows_bin/window_probe.exe && -f $(dirname "$windows_bin")/build.ninja ]]; then
        cmake --build "$(dirname "$windows_bin")" --target window_probe >/dev/null
      fi
      if [[ ! -f $windows_bin/window_probe.exe ]]; then
        echo "skipping $build: no $windows_bin/window_probe.exe" \
          "(cmake --build --preset windows-x64 --target window_probe builds it)" >&2
        continue
      fi
      if [[ $build == win32 ]] && ! reason=$("$root/scripts/probe-32bit.sh" 2>&1); then
        echo "skipping win32: $reason" >&2
        continue
      fi
      ;;
    *)
      echo "unknown build $build (qt, win64 or win32)" >&2
      exit 2
      ;;
  esac
  for folder in "${folders[@]}"; do
    results=()
    for ((run = 1; run <= runs; run++)); do
      echo "  $build $folder run $run..." >&2
      if [[ $build == qt ]]; then qt_case "$folder"; else wine_case "$program" "$folder"; fi
      results+=("$(cat "$work/result")")
    done
    report "$build" "$folder" "${results[@]}"
  done
done
echo "longest without answer: the longest a question to the window waited for its answer while it"
echo "listed the folder (_NET_WM_PING every 10 ms for qt, SendMessageTimeout(WM_NULL) for the Wine"
echo "builds); listing: from leaving the folder box until the program's CPU time stayed flat."
