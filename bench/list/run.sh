#!/usr/bin/env bash
# The desktop file list on the 100,000-file tree: walk, fill, refresh, tick and clear all, and the
# names read by a packing worker, through the Qt backend on the offscreen platform.
# Environment: LIST_TREE=DIR for the tree (generated there when missing; default
# $BENCH_TREES/SmallPlugin when the packing bench's trees are kept there, else
# /tmp/ferrobox-list-bench/SmallPlugin, kept for later runs), RUNS (default 3), BENCH_BIN=DIR for
# binaries from another build folder.
set -euo pipefail

root="$(git -C "$(dirname "$0")" rev-parse --show-toplevel)"
generator="$root/bench/make_plugin_tree.py"
bin="${BENCH_BIN:-$root/build/bin}"
default_tree=/tmp/ferrobox-list-bench/SmallPlugin
[[ -n "${BENCH_TREES:-}" && -d "$BENCH_TREES/SmallPlugin" ]] && default_tree="$BENCH_TREES/SmallPlugin"
tree="${LIST_TREE:-$default_tree}"

if [[ ! -d "$tree" ]]; then
  echo "generating the 100,000-file tree in $tree..." >&2
  mkdir -p "$(dirname "$tree")"
  python3 "$generator" --mode small --out "$tree" >/dev/null
fi
QT_QPA_PLATFORM=offscreen "$bin/list_bench" "$tree" "${RUNS:-3}"
