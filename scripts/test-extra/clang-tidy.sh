#!/usr/bin/env bash
# Naming and bug-pattern checks (.clang-tidy at the root) over the product's source files and the
# headers they include, tests, test fixtures and benchmarks too, in parallel on all cores. Fails on
# any finding.
# The build comes first: the Qt sources include headers that moc generates.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
cmake --preset default >/dev/null
cmake --build --preset default >/dev/null

# Sources of our own only: the build folder holds Qt's generated files.
mapfile -t files < <(python3 - <<'PY'
import json, os
root = os.getcwd()
seen = set()
for command in json.load(open("build/compile_commands.json")):
    path = os.path.realpath(os.path.join(command["directory"], command["file"]))
    relative = os.path.relpath(path, root)
    if relative.startswith(("build", "..")) or relative in seen:
        continue
    seen.add(relative)
    print(path)
PY
)
echo "clang-tidy over ${#files[@]} files"
run-clang-tidy-14 -quiet -p build -j "$(nproc)" "${files[@]}" >build/clang-tidy.log 2>&1 || {
  sed 's/\x1b\[[0-9;]*m//g' build/clang-tidy.log | grep -E -A3 '(warning|error):' ||
    tail -n 40 build/clang-tidy.log
  exit 1
}
