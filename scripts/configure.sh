#!/usr/bin/env bash
# Configures a CMake preset quietly: configure.sh PRESET [CMAKE ARGUMENT...]. CMake's output is
# shown only when the configuration fails, since it names what is missing.
set -uo pipefail
preset=$1
shift
if ! output=$(cmake --preset "$preset" "$@" 2>&1); then
  printf '%s\n' "$output" >&2
  echo "configure: cmake --preset $preset failed" >&2
  exit 1
fi
