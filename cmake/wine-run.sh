#!/usr/bin/env bash
# Runs a Windows program under wine64: wine-run.sh PREFIX PROGRAM [ARGUMENT...].
# PREFIX is a private Wine prefix, created on first use.
set -euo pipefail
# Wine reads Linux file names in the locale's character set, so in a C locale every other name
# comes out garbled: a locale that is not UTF-8 gives way to C.UTF-8 (ANSI code page 1252).
[[ $(locale charmap 2>/dev/null) == UTF-8 ]] || export LC_ALL=C.UTF-8
prefix=$1
shift
# No Mono or Gecko installers, and no debugger: a crash ends the program with a status, and
# leaves no report on its standard output.
export WINEPREFIX=$prefix WINEDEBUG=-all
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-"mscoree,mshtml=;winedbg.exe=d"}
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
# Under ctest (the test preset sets FERROBOX_WINE_PERSIST) one server serves every test and stays
# that many seconds after the last program: a server that stops between two tests can meet a
# program connecting at that moment, which then dies with "recvmsg: Connection reset by peer".
# Where a server already runs this start fails, as intended.
if [[ -n ${FERROBOX_WINE_PERSIST:-} ]]; then
  "$wineserver" -p"$FERROBOX_WINE_PERSIST" </dev/null >/dev/null 2>&1 || true
fi
exec "$wine" "$@"
