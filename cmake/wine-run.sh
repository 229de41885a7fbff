#!/usr/bin/env bash
# Runs a Windows program under wine64: wine-run.sh PREFIX PROGRAM [ARGUMENT...].
# PREFIX is a private Wine prefix, created on first use.
set -euo pipefail
prefix=$1
shift
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
if [[ ! -f $prefix/system.reg ]]; then
  mkdir -p "$(dirname "$prefix")"
  # Tests run in parallel: one of them makes the prefix, the others wait for it.
  exec 9>"$prefix.lock"
  flock 9
  if [[ ! -f $prefix/system.reg ]]; then
    "$wine" wineboot -i >/dev/null 2>&1 || true
    # The registry files are written when the server ends.
    "$wineserver" -w
  fi
  exec 9>&-
fi
exec "$wine" "$@"
