#!/usr/bin/env bash
# Win32 calls per packed file (run by `make bench` when there is a Windows build): packs trees of
# N and 2N small files with ferrobox-cli.exe under Wine's relay trace and prints, per file, every
# call the program itself makes into a system library (C runtime excluded), from the difference
# of the two runs, so that start-up and the package's fixed part cancel out; and how many of those
# calls leave the process.
# Environment: BENCH_WINDOWS_BIN (default build-windows-x64/bin), CALLS_FILES (default 200).
set -euo pipefail

root="$(git -C "$(dirname "$0")" rev-parse --show-toplevel)"
windows_bin="${BENCH_WINDOWS_BIN:-$root/build-windows-x64/bin}"
files="${CALLS_FILES:-200}"
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
if [[ ! -f $windows_bin/ferrobox-cli.exe || ! -x $wine ]]; then
  echo "skipping the Win32 call count: no $windows_bin/ferrobox-cli.exe or no wine64" >&2
  exit 0
fi

work="$(mktemp -d /tmp/ferrobox-calls.XXXXXX)"
export WINEPREFIX="$work/prefix" WINEDEBUG=-all
[[ $(locale charmap 2>/dev/null) == UTF-8 ]] || export LC_ALL=C.UTF-8
trap '"$wineserver" -k 2>/dev/null || true; rm -rf "$work"' EXIT
for count in "$files" "$((2 * files))"; do
  python3 "$root/bench/make_plugin_tree.py" --mode small --out "$work/tree$count" \
    --files "$count" >/dev/null
done
"$wine" wineboot -i >/dev/null 2>&1 || true
"$wineserver" -w
# One server for every run, and Wine's services up before the traced runs start, so that the
# trace holds the program alone.
"$wineserver" -p 600
"$wine" "$windows_bin/ferrobox-cli.exe" --help >/dev/null 2>&1
for count in "$files" "$((2 * files))"; do
  WINEDEBUG=+relay,-snoop "$wine" "$windows_bin/ferrobox-cli.exe" pack "Z:${work//\//\\}\\tree$count" \
    -o "Z:${work//\//\\}\\out$count.zip" 2>"$work/relay$count.log" >/dev/null
done
# The requests that reach Wine's server, the costliest calls: each run with a server of its own
# that traces them (a server started by a traced program writes to that program's error output).
"$wineserver" -k 2>/dev/null || true
"$wineserver" -w
for count in "$files" "$((2 * files))"; do
  rm -f "$work/out$count.zip"
  WINEDEBUG=+server "$wine" "$windows_bin/ferrobox-cli.exe" pack "Z:${work//\//\\}\\tree$count" \
    -o "Z:${work//\//\\}\\out$count.zip" 2>"$work/server$count.log" >/dev/null
  "$wineserver" -w
done

python3 - "$work/relay$files.log" "$work/relay$((2 * files)).log" "$files" \
  "$work/server$files.log" "$work/server$((2 * files)).log" <<'PY'
import collections, re, sys

# Calls returning into the program's own image (an x64 executable's default base 0x140000000).
CALL = re.compile(r":Call ([\w-]+)\.(\w+)\(.*\) ret=(14[0-9a-f]{7})$")

def count(path):
    calls = collections.Counter()
    for line in open(path, errors="replace"):
        match = CALL.search(line.rstrip())
        if match and not match.group(1).startswith(("ucrtbase", "msvcrt", "api-ms-win-crt")):
            calls[f"{match.group(1)}.{match.group(2)}"] += 1
    return calls

small, large, files = count(sys.argv[1]), count(sys.argv[2]), int(sys.argv[3])
per_file = {name: (large[name] - small[name]) / files for name in set(small) | set(large)}
# Calls served inside the process: the slim locks and condition variables (which enter the kernel
# only to sleep or wake a thread) and path arithmetic. Every other call here enters the kernel, and
# under Wine most go to its server as well.
IN_PROCESS = re.compile(
    r"\.(Rtl\w*(SRWLock|ConditionVariable)\w*|SleepConditionVariableSRW|GetFullPathNameW)$")
inside = sum(calls for name, calls in per_file.items() if IN_PROCESS.search(name))
total = sum(per_file.values())
print(f"Win32 calls per packed file (ferrobox-cli.exe under Wine's relay trace): {total:.1f}, "
      f"{total - inside:.1f} of them leaving the process ({inside:.1f} in-process lock and path "
      "calls)")
for name, calls in sorted(per_file.items(), key=lambda item: -item[1]):
    if calls >= 0.05:
        print(f"  {calls:5.2f} {name}{'  (in-process)' if IN_PROCESS.search(name) else ''}")

REQUEST = re.compile(r"^[0-9a-f]{4}: (\w+)\( ")

def requests(path):
    found = collections.Counter()
    for line in open(path, errors="replace"):
        match = REQUEST.match(line)
        if match:
            found[match.group(1)] += 1
    return found

small, large = requests(sys.argv[4]), requests(sys.argv[5])
per_file = {name: (large[name] - small[name]) / files for name in set(small) | set(large)}
print(f"Requests to Wine's server per packed file: {sum(per_file.values()):.1f}")
for name, calls in sorted(per_file.items(), key=lambda item: -item[1]):
    if calls >= 0.05:
        print(f"  {calls:5.2f} {name}")
PY
