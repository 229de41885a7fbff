#!/usr/bin/env bash
# Packing benchmark (run by hand: `make bench`). Generates the two benchmark trees with
# bench/make_plugin_tree.py into a temporary folder, then times, in alternation and several runs
# each:
#   ferrobox-cli pack TREE -o OUT   the product (packs the files its list ticks by default)
#   repack                          the same over the package it made before (made untimed), the
#                                   files unchanged: it takes their entries from that package; its
#                                   bytes are compared with the fresh package's, and any difference
#                                   fails the run
#   zip_pack TREE OUT               the product's ZIP writer alone, on every file (as zip -r)
#   writer-scan                     the writer alone with the credential scan that pack runs on
#                                   every file's content (set against writer-alone: its cost)
#   zip_pack with one lever changed  the writer with 1 thread, with deflate in 1 MB pieces (zlib)
#                                   for every file above 1 MB, and with a 64 MB memory budget
#   zip -r -q -6                    Info-ZIP
#   7z a -tzip -mx=5                7-Zip's ZIP mode
#   ferrobox-cli.exe pack under wine64, from the windows-x64 build when there is one, beside
#   wine-idle, the same program's --help: Wine's start-up cost alone
#   ferrobox-cli-x86.exe: the 32-bit deliverable's ferrobox-cli.exe (windows-x86 build) under
#   32-bit Wine in the same prefix, where this machine runs 32-bit code
# and prints one table of medians: wall and CPU seconds, package size, peak memory, and each
# peer's wall time as a multiple of ours.
# Environment: RUNS (default 3), BENCH_TREES=DIR to reuse trees generated earlier in DIR,
# BENCH_BIN=DIR for binaries from another build folder, BENCH_WINDOWS_BIN=DIR for the Windows
# ones, BENCH_TOOLS="ferrobox-cli ferrobox-cli.exe ..." to time only those, BENCH_SIZE_MB and
# BENCH_SMALL_FILES for smaller trees (300 and 100000).
set -euo pipefail

root="$(git -C "$(dirname "$0")" rev-parse --show-toplevel)"
generator="$root/bench/make_plugin_tree.py"
bin="${BENCH_BIN:-$root/build/bin}"
runs="${RUNS:-3}"
windows_bin="${BENCH_WINDOWS_BIN:-$root/build-windows-x64/bin}"
windows_bin_x86="${BENCH_WINDOWS_X86_BIN:-$root/build-windows-x86/bin}"

work="$(mktemp -d /tmp/ferrobox-bench.XXXXXX)"
trap 'rm -rf "$work"' EXIT
trees="${BENCH_TREES:-$work/trees}"
mkdir -p "$trees"
if [[ ! -d "$trees/DemoPlugin" ]]; then
  echo "generating the ${BENCH_SIZE_MB:-300} MB tree..." >&2
  python3 "$generator" --out "$trees/DemoPlugin" --size-mb "${BENCH_SIZE_MB:-300}" >/dev/null
fi
if [[ ! -d "$trees/SmallPlugin" ]]; then
  echo "generating the ${BENCH_SMALL_FILES:-100000}-file tree..." >&2
  python3 "$generator" --mode small --out "$trees/SmallPlugin" \
    --files "${BENCH_SMALL_FILES:-100000}" >/dev/null
fi

tools=()
[[ -x "$bin/ferrobox-cli" ]] && tools+=(ferrobox-cli repack)
[[ -x "$bin/zip_pack" ]] && tools+=(writer-alone writer-scan writer-1-thread writer-pieces writer-64mb)
# The ceiling: every file deflated whole in memory at level 6 on two threads, the reading untimed;
# its row shows that program's own figure for the deflating, not the process's wall time.
[[ -x "$bin/deflate_ceiling" ]] && tools+=(ceiling)
tools+=(zip 7z)

# Under Wine: one private prefix beside the Windows build, made before the timing starts, and one
# wineserver kept alive for the whole run, as on a desktop where Wine is already up; each run
# then pays what starting a program costs, which wine-idle shows alone. The server's CPU time is
# read from /proc and added to each Wine run's, as /usr/bin/time sees only its own children.
wine_server_pid=""
if [[ -f $windows_bin/ferrobox-cli.exe ]] &&
  { command -v wine64 >/dev/null || [[ -x /usr/lib/wine/wine64 ]]; }; then
  WINEPREFIX="$(dirname "$windows_bin")/wine-prefix-bench"
  export WINEPREFIX WINEDEBUG=-all
  wine_run="$root/cmake/wine-run.sh"
  wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
  "$wine_run" "$WINEPREFIX" cmd /c exit 0 >/dev/null 2>&1 || true
  "$wineserver" -w
  "$wineserver" -f -p &
  wine_server_pid=$!
  # The first program of a session also starts Wine's services; that is not the per-run cost.
  "$wine_run" "$WINEPREFIX" "$windows_bin/ferrobox-cli.exe" --help >/dev/null
  # -k ends the server and every program of this prefix, such as the services Wine starts.
  trap '"$wineserver" -k 2>/dev/null; wait "$wine_server_pid" 2>/dev/null; rm -rf "$work"' EXIT
  tools+=(wine-idle ferrobox-cli.exe)
  if [[ ! -f $windows_bin_x86/ferrobox-cli.exe ]]; then
    echo "skipping the x86 row: no $windows_bin_x86/ferrobox-cli.exe (make windows builds it)" >&2
  elif "$root/scripts/probe-32bit.sh" >/dev/null; then
    tools+=(ferrobox-cli-x86.exe)
  else
    echo "skipping the x86 row: $("$root/scripts/probe-32bit.sh" 2>&1)" >&2
  fi
else
  echo "skipping ferrobox-cli.exe under Wine: no $windows_bin/ferrobox-cli.exe or no wine64" \
    "(make windows builds it)" >&2
fi
if [[ -n ${BENCH_TOOLS:-} ]]; then
  read -r -a wanted <<<"$BENCH_TOOLS"
  selected=()
  for tool in "${tools[@]}"; do
    [[ " ${wanted[*]} " == *" $tool "* ]] && selected+=("$tool")
  done
  tools=("${selected[@]}")
fi

# Wine's name for a path of this system: drive Z: is the root.
windows_path() { local path="Z:$1"; echo "${path//\//\\}"; }

wine_server_cpu() {  # the server's user + system seconds so far
  if [[ -n $wine_server_pid && -r /proc/$wine_server_pid/stat ]]; then
    awk -v tick="$(getconf CLK_TCK)" '{ sub(/^.*\) /, ""); print ($12 + $13) / tick }' \
      "/proc/$wine_server_pid/stat"
  else
    echo 0
  fi
}

# run_tool TOOL TREE OUT: packs TREE (a folder name inside $trees) into OUT.
run_tool() {
  local tool="$1" tree="$2" out="$3"
  case "$tool" in
    ferrobox-cli | repack) "$bin/ferrobox-cli" pack "$trees/$tree" -o "$out" >/dev/null ;;
    writer-alone) "$bin/zip_pack" "$trees/$tree" "$out" >/dev/null ;;
    writer-1-thread) "$bin/zip_pack" --threads 1 "$trees/$tree" "$out" >/dev/null ;;
    writer-scan) "$bin/zip_pack" --scan 1 "$trees/$tree" "$out" >/dev/null ;;
    writer-pieces) "$bin/zip_pack" --whole-mb 1 "$trees/$tree" "$out" >/dev/null ;;
    writer-64mb) "$bin/zip_pack" --budget-mb 64 "$trees/$tree" "$out" >/dev/null ;;
    ceiling) "$bin/deflate_ceiling" --threads 2 --level 6 "$trees/$tree" >"$out.ceiling" ;;
    zip) (cd "$trees" && zip -r -q -6 "$out" "$tree") ;;
    7z) (cd "$trees" && 7z a -tzip -mx=5 "$out" "$tree" >/dev/null) ;;
    wine-idle) "$wine_run" "$WINEPREFIX" "$windows_bin/ferrobox-cli.exe" --help >/dev/null ;;
    ferrobox-cli.exe) "$wine_run" "$WINEPREFIX" "$windows_bin/ferrobox-cli.exe" pack \
      "$(windows_path "$trees/$tree")" -o "$(windows_path "$out")" >/dev/null ;;
    ferrobox-cli-x86.exe) "$wine_run" "$WINEPREFIX" "$windows_bin_x86/ferrobox-cli.exe" pack \
      "$(windows_path "$trees/$tree")" -o "$(windows_path "$out")" >/dev/null ;;
  esac
}

results="$work/results.tsv"
: >"$results"
for tree in DemoPlugin SmallPlugin; do
  for ((run = 1; run <= runs; run++)); do
    for tool in "${tools[@]}"; do
      out="$work/out-$tool.zip"
      rm -f "$out"
      if [[ $tool == repack ]]; then
        run_tool ferrobox-cli "$tree" "$out"  # the package to be replaced
        cp "$out" "$work/fresh.zip"
      fi
      sync
      server_before=$(wine_server_cpu)
      /usr/bin/time -f "%e %U %S %M" -o "$work/time" bash -c "$(declare -f run_tool windows_path); \
        bin='$bin' trees='$trees' windows_bin='$windows_bin' windows_bin_x86='$windows_bin_x86' wine_run='${wine_run:-}' \
        run_tool '$tool' '$tree' '$out'"
      read -r wall user sys rss <"$work/time"
      if [[ -f $out.ceiling ]]; then
        read -r _ wall _ _ _ size <"$out.ceiling"
        rm -f "$out.ceiling"
      fi
      server=$(awk "BEGIN { print $(wine_server_cpu) - $server_before }")
      [[ $tool == ceiling ]] || size=0
      entries=0
      if [[ -f $out ]]; then
        size=$(stat -c %s "$out")
        entries=$(unzip -Z1 "$out" | wc -l)
      fi
      printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$tree" "$tool" "$wall" \
        "$(awk "BEGIN { print $user + $sys + $server }")" "$size" "$rss" "$entries" "$server" \
        >>"$results"
      echo "  $tree $tool run $run: ${wall}s" >&2
      if [[ $tool == repack ]]; then
        # Against the package it replaced and, when timed in this run, the fresh pack's row.
        for fresh in "$work/fresh.zip" "$work/out-ferrobox-cli.zip"; do
          [[ -f $fresh ]] || continue
          if ! cmp -s "$fresh" "$out"; then
            echo "repack $tree: the repacked package differs from $(basename "$fresh")" >&2
            exit 1
          fi
        done
        echo "$tree" >>"$work/identical"
      fi
    done
  done
done

# Scaling: the writer alone against the ceiling on the same number of threads (best of the runs);
# the critical-path share (the writer's longest task over the sum of its tasks, on one thread,
# where a task's seconds are its CPU's); the repack against a fresh pack on two cores and on all.
now() { date +%s.%N; }
scaling="$work/scaling.tsv"
: >"$scaling"
if [[ -x $bin/zip_pack && -x $bin/deflate_ceiling ]] && [[ " ${tools[*]} " == *" writer-alone "* ]]; then
  cores=$(nproc)
  for threads in 1 2 4 8 "$cores"; do
    ((threads <= cores)) || continue
    best_writer="" best_ceiling=""
    for ((run = 1; run <= runs; run++)); do
      start=$(now)
      "$bin/zip_pack" --threads "$threads" "$trees/DemoPlugin" "$work/scaling.zip" >/dev/null
      writer=$(awk "BEGIN { print $(now) - $start }")
      read -r _ ceiling _ < <("$bin/deflate_ceiling" --threads "$threads" "$trees/DemoPlugin")
      best_writer=$(awk -v a="$writer" -v b="${best_writer:-1e9}" 'BEGIN { print (a < b ? a : b) }')
      best_ceiling=$(awk -v a="$ceiling" -v b="${best_ceiling:-1e9}" 'BEGIN { print (a < b ? a : b) }')
    done
    printf 'scale\t%s\t%s\t%s\n' "$threads" "$best_writer" "$best_ceiling" >>"$scaling"
    echo "  scaling $threads threads: writer ${best_writer}s ceiling ${best_ceiling}s" >&2
  done
  read -r _ _ longest _ sum < <("$bin/zip_pack" --threads 1 --tasks 1 "$trees/DemoPlugin" \
    "$work/scaling.zip" | tail -1)
  printf 'share\t%s\t%s\n' "$longest" "$sum" >>"$scaling"
  rm -f "$work/scaling.zip"
fi
if [[ -x $bin/ferrobox-cli ]] && [[ " ${tools[*]} " == *" repack "* ]]; then
  for cpus in 2 "$(nproc)"; do
    pin=(taskset -c "0-$((cpus - 1))")
    "${pin[@]}" "$bin/ferrobox-cli" pack "$trees/DemoPlugin" -o "$work/pinned.zip" >/dev/null
    best_fresh="" best_repack=""
    for ((run = 1; run <= runs; run++)); do
      rm -f "$work/pinned-fresh.zip"
      start=$(now)
      "${pin[@]}" "$bin/ferrobox-cli" pack "$trees/DemoPlugin" -o "$work/pinned-fresh.zip" >/dev/null
      fresh=$(awk "BEGIN { print $(now) - $start }")
      start=$(now)
      "${pin[@]}" "$bin/ferrobox-cli" pack "$trees/DemoPlugin" -o "$work/pinned.zip" >/dev/null
      repack=$(awk "BEGIN { print $(now) - $start }")
      cmp -s "$work/pinned.zip" "$work/pinned-fresh.zip" ||
        { echo "repack on $cpus cores: the bytes differ from a fresh pack" >&2; exit 1; }
      best_fresh=$(awk -v a="$fresh" -v b="${best_fresh:-1e9}" 'BEGIN { print (a < b ? a : b) }')
      best_repack=$(awk -v a="$repack" -v b="${best_repack:-1e9}" 'BEGIN { print (a < b ? a : b) }')
    done
    printf 'repack\t%s\t%s\t%s\n' "$cpus" "$best_repack" "$best_fresh" >>"$scaling"
  done
fi

touch "$work/identical"
python3 - "$results" "$work/identical" "$scaling" <<'PY'
import statistics, sys
rows = {}
for line in open(sys.argv[1]):
    tree, tool, wall, cpu, size, rss, entries, server = line.split("\t")
    rows.setdefault((tree, tool), []).append((float(wall), float(cpu), int(size), int(rss), int(entries),
                                              float(server)))
print(f"{'tree':<12} {'tool':<20} {'wall s':>7} {'CPU s':>7} {'size MB':>8} {'peak MB':>8} {'entries':>8} {'wall/cli':>9} {'wall/writer':>11}")
for tree in ("DemoPlugin", "SmallPlugin"):
    med = {tool: (statistics.median(r[0] for r in v), statistics.median(r[1] for r in v), v[-1][2],
                  max(r[3] for r in v), v[-1][4]) for (t, tool), v in rows.items() if t == tree}
    for tool, (wall, cpu, size, rss, entries) in med.items():
        ratio = lambda base: f"{wall / med[base][0]:.2f}x" if base in med else "-"
        print(f"{tree:<12} {tool:<20} {wall:7.2f} {cpu:7.2f} {size / 1e6:8.1f} {rss / 1024:8.0f} {entries:8d} "
              f"{ratio('ferrobox-cli'):>9} {ratio('writer-alone'):>11}")
print("wall/cli, wall/writer: the tool's median wall time divided by ours (ferrobox-cli, or the")
print("writer alone on every file as zip -r packs them). Warm page cache; medians of", len(next(iter(rows.values()))), "runs.")
print("ferrobox-cli packs the files its list ticks by default (build artefacts left out); the writer")
print("rows pack every file, like zip and 7z.")
for tree in ("DemoPlugin", "SmallPlugin"):
    def median(tool, column):
        v = rows.get((tree, tool))
        return statistics.median(r[column] for r in v) if v else None
    linux, wine, idle = (median(t, 0) for t in ("ferrobox-cli", "ferrobox-cli.exe", "wine-idle"))
    if wine is not None and idle is not None:
        line = (f"wine {tree}: ferrobox-cli.exe {wine:.2f} s wall, of which {idle:.2f} s Wine's start-up "
                f"(wine-idle); {median('ferrobox-cli.exe', 1):.2f} s CPU, of which "
                f"{median('ferrobox-cli.exe', 5):.2f} s in wineserver")
        if linux:
            line += (f"; {wine / linux:.2f}x the Linux build's {linux:.2f} s, "
                     f"{(wine - idle) / linux:.2f}x without the start-up")
        print(line)
        if linux and tree == "SmallPlugin":
            print(f"goal {tree}: ferrobox-cli.exe under Wine within 2x of Linux: "
                  f"{'met' if wine <= 2 * linux else 'NOT met'} ({wine / linux:.2f}x)")
if any(tool == "ferrobox-cli.exe" for _, tool in rows):
    print("Wine rows: ferrobox-cli.exe the 64-bit Windows build (wine64), ferrobox-cli-x86.exe the")
    print("32-bit deliverable (32-bit Wine, same prefix); one wineserver kept up for the whole run;")
    print("their CPU includes the server's.")
identical = [line.strip() for line in open(sys.argv[2])]
for tree in ("DemoPlugin", "SmallPlugin"):
    fresh, repack = (rows.get((tree, t)) for t in ("ferrobox-cli", "repack"))
    if fresh and repack:
        ratio = statistics.median(r[0] for r in repack) / statistics.median(r[0] for r in fresh)
        line = f"repack {tree}: {ratio:.2f}x a fresh pack's wall time"
        if tree == "DemoPlugin":
            line = (f"goal {tree}: repack of the unchanged tree at most 1/3 of a fresh pack's wall time: "
                    f"{'met' if ratio <= 1 / 3 else 'NOT met'} ({ratio:.2f}x)")
        print(line + f"; bytes identical to the fresh package in {identical.count(tree)} of {len(repack)} runs")
goals = [("DemoPlugin", 3.0), ("SmallPlugin", 2.0)]
for tree, factor in goals:
    def median_wall(tool):
        v = rows.get((tree, tool))
        return statistics.median(r[0] for r in v) if v else None
    zip_wall = median_wall("zip")
    for ours in ("ferrobox-cli", "writer-alone"):
        wall = median_wall(ours)
        if wall and zip_wall:
            verdict = "met" if zip_wall / wall >= factor else "NOT met"
            print(f"goal {tree}: {ours} at most 1/{factor:g} of zip's wall time: {verdict} ({zip_wall / wall:.2f}x)")
    for ours in ("ferrobox-cli",):
        v = rows.get((tree, ours))
        if v:
            peak = max(r[3] for r in v) / 1024
            print(f"goal {tree}: {ours} peak memory under 300 MB: {'met' if peak < 300 else 'NOT met'} ({peak:.0f} MB)")
    scan, alone = rows.get((tree, "writer-scan")), rows.get((tree, "writer-alone"))
    if scan and alone and tree == "DemoPlugin":
        # Judged on CPU: the scan's cost is work, and wall time on a shared machine is mostly load.
        cpu = statistics.median(r[1] for r in scan) / statistics.median(r[1] for r in alone) - 1
        median = statistics.median(r[0] for r in scan) / statistics.median(r[0] for r in alone) - 1
        best = min(r[0] for r in scan) / min(r[0] for r in alone) - 1
        print(f"goal {tree}: the credential scan costs the writer under 5 % of its CPU: "
              f"{'met' if cpu < 0.05 else 'NOT met'} ({cpu * 100:+.1f} % CPU; wall "
              f"{median * 100:+.1f} % by medians, {best * 100:+.1f} % by the best runs)")
    ceiling = median_wall("ceiling")
    writer = median_wall("writer-alone")
    if ceiling and writer:
        print(f"goal {tree}: writer-alone at most 0.8x the two-core libdeflate level-6 ceiling: "
              f"{'met' if writer <= 0.8 * ceiling else 'NOT met'} ({writer / ceiling:.2f}x: "
              f"{writer:.2f} s against {ceiling:.2f} s)")
    w, z = rows.get((tree, "writer-alone")), rows.get((tree, "zip"))
    if w and z:
        print(f"goal {tree}: package no larger than zip -6 (same files): "
              f"{'met' if w[-1][2] <= z[-1][2] else 'NOT met'} ({w[-1][2]} vs {z[-1][2]} bytes)")
scale = [line.rstrip("\n").split("\t") for line in open(sys.argv[3])]
if any(r[0] == "scale" for r in scale):
    print("scaling DemoPlugin (best of the runs; ceiling: every file deflated whole, libdeflate level 6)")
    print(f"{'threads':>7} | {'writer s':>8} | {'ceiling s':>9} | {'ratio':>5}")
    worst = 0
    for _, threads, writer, ceiling in (r for r in scale if r[0] == "scale"):
        ratio = float(writer) / float(ceiling)
        worst = max(worst, ratio)
        print(f"{threads:>7} | {float(writer):8.2f} | {float(ceiling):9.2f} | {ratio:5.2f}")
    print(f"goal DemoPlugin: writer at most 1.0x the ceiling at every thread count: "
          f"{'met' if worst <= 1.0 else 'NOT met'} (worst {worst:.2f}x)")
for r in scale:
    if r[0] == "share":
        share = float(r[1]) / float(r[2])
        print(f"goal DemoPlugin: longest compression task at most 1/16 of all compression CPU: "
              f"{'met' if share <= 1 / 16 else 'NOT met'} (1/{1 / share:.0f}: {float(r[1]):.3f} s of {float(r[2]):.2f} s)")
    if r[0] == "repack":
        ratio = float(r[2]) / float(r[3])
        print(f"goal DemoPlugin: repack at most 1/3 of a fresh pack on {r[1]} cores (taskset, best of the runs): "
              f"{'met' if ratio <= 1 / 3 else 'NOT met'} ({ratio:.2f}x: {float(r[2]):.2f} s against {float(r[3]):.2f} s)")
PY
