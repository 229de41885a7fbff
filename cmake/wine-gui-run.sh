#!/usr/bin/env bash
# Runs a windowed Windows program under wine64 on a virtual display of its own:
# wine-gui-run.sh PREFIX PROGRAM [ARGUMENT...]. PREFIX is a private Wine prefix, created on first
# use with fonts standing in for the dialogs' "宋体" and a virtual desktop. The display, and every Wine process
# of the prefix, end with the program; its exit status is the script's.
set -euo pipefail
prefix=$1
shift
here=$(cd "$(dirname "$0")" && pwd)
export WINEPREFIX=$prefix WINEDEBUG=-all
# This prefix's server ends with each run (and is waited for while the prefix is prepared).
unset FERROBOX_WINE_PERSIST
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)

if [[ -z ${FERROBOX_IN_DISPLAY:-} ]]; then
  # Display numbers from 91 up, clear of those other tools pick by default.
  export FERROBOX_IN_DISPLAY=1
  exec xvfb-run -a -n 91 -s "-screen 0 1280x1024x24 -nolisten tcp" "$0" "$prefix" "$@"
fi

if [[ ! -f $prefix/.prepared ]]; then
  mkdir -p "$(dirname "$prefix")"
  exec 9>"$prefix.prepare-lock"
  flock 9
  if [[ ! -f $prefix/.prepared ]]; then
    # Made without the display: with one, start-up windows keep the new prefix's server alive.
    env -u DISPLAY "$here/wine-run.sh" "$prefix" cmd /c exit 0 >/dev/null 2>&1 || true
    # regedit reads UTF-16 with a byte-order mark, so the Chinese name survives any locale.
    reg=$prefix/fonts.reg
    python3 - "$reg" <<'PYTHON'
import sys
substitutes = r"HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes"
links = r"HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink"
lines = ["Windows Registry Editor Version 5.00", "", f"[{substitutes}]"]
# The dialogs' font: Latin from DejaVu, Chinese linked in from WenQuanYi (at the dialogs' size
# WenQuanYi's own Latin glyphs lose hyphens and colons). The system's fonts fall back on SimSun
# for Chinese, in captions for one.
lines.append('"宋体"="DejaVu Sans"')
for name in ("SimSun", "新宋体", "NSimSun"):
    lines.append(f'"{name}"="WenQuanYi Zen Hei"')
chinese = "wqy-zenhei.ttc,WenQuanYi Zen Hei\0\0".encode("utf-16-le")
lines += ["", f"[{links}]", '"DejaVu Sans"=hex(7):' + ",".join(f"{b:02x}" for b in chinese)]
# One virtual desktop window: Wine then draws the frames and captions itself (there is no window
# manager on the display) and keeps the focus among its own windows.
lines += ["", r"[HKEY_CURRENT_USER\Software\Wine\Explorer]", '"Desktop"="Default"',
          "", r"[HKEY_CURRENT_USER\Software\Wine\Explorer\Desktops]", '"Default"="1024x768"']
with open(sys.argv[1], "w", encoding="utf-16") as file:
    file.write("\r\n".join(lines) + "\r\n")
PYTHON
    env -u DISPLAY "$here/wine-run.sh" "$prefix" regedit /S "Z:${reg//\//\\}" \
      >/dev/null 2>&1
    "$wineserver" -w
    touch "$prefix/.prepared"
  fi
  exec 9>&-
fi

status=0
"$here/wine-run.sh" "$prefix" "$@" || status=$?
# The prefix's desktop process would outlive the display otherwise.
"$wineserver" -k 2>/dev/null || true
exit $status
