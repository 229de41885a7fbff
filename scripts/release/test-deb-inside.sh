#!/usr/bin/env bash
# Run by test-deb-root.sh inside the fresh root, after `apt-get install` of the package: uses
# what it installed as a user would, then removes it and looks for anything of it left.
# Usage: test-deb-inside.sh DEB   (the demo plugin in /tmp/demo-plugin)
set -uo pipefail
deb=$1
failures=0
say() { echo "test-deb-inside: $*"; }
bad() {
  echo "test-deb-inside: FAILED: $*" >&2
  failures=$((failures + 1))
}
version=$(dpkg-deb -f "$deb" Version)
[[ $(dpkg-query -W -f='${Status}' ferrobox 2>/dev/null) == "install ok installed" ]] ||
  bad "dpkg does not list ferrobox as installed"

out=$(ferrobox-cli --version 2>&1)
status=$?
if [[ $status -ne 0 || $out != *"$version"* ]]; then
  bad "ferrobox-cli --version: status $status, '$out' (expected $version)"
fi
cd /tmp || exit 1
ferrobox-cli pack demo-plugin -o /tmp/demo.zip >/tmp/pack.log 2>&1 || bad "pack failed: $(cat /tmp/pack.log)"
ferrobox-cli check /tmp/demo.zip demo-plugin >/tmp/check.log 2>&1 || bad "check failed: $(cat /tmp/check.log)"
[[ $(unzip -Z1 /tmp/demo.zip 2>/dev/null | head -n 1) == vyxPluginInfo.xml ]] ||
  bad "unzip does not find vyxPluginInfo.xml first in the package"
tlbpeek >/dev/null 2>&1
[[ $? -ne 127 ]] || bad "tlbpeek does not start"

# The desktop program on a virtual display: its window appears, Esc closes it with status 2.
xvfb-run -a bash -c '
  ferrobox & pid=$!
  window=$(timeout 30 xdotool search --sync --onlyvisible --pid "$pid" | head -n 1)
  if [[ -z $window ]]; then kill "$pid"; wait "$pid"; exit 90; fi
  xdotool windowfocus --sync "$window" key Escape
  wait "$pid"' >/tmp/gui.log 2>&1
status=$?
[[ $status -eq 2 ]] || bad "ferrobox under xvfb-run ended with status $status, not 2: $(tail -n 5 /tmp/gui.log)"
[[ -f /usr/share/applications/ferrobox.desktop ]] || bad "no menu entry"
for page in ferrobox-cli tlbpeek ferrobox; do
  [[ -f /usr/share/man/man1/$page.1.gz ]] || bad "no man page $page(1)"
done
[[ -f /usr/share/bash-completion/completions/ferrobox-cli ]] || bad "no bash completion"

dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $6 }' >/tmp/files
DEBIAN_FRONTEND=noninteractive apt-get remove -y -q ferrobox >/tmp/remove.log 2>&1 ||
  bad "apt-get remove failed: $(tail -n 5 /tmp/remove.log)"
state=$(dpkg-query -W -f='${Status}' ferrobox 2>/dev/null)
[[ -z $state || $state == "unknown ok not-installed" || $state == "deinstall ok not-installed" ]] ||
  bad "after apt-get remove dpkg still has ferrobox as '$state'"
while read -r file; do
  [[ ! -e $file ]] || bad "$file is left after apt-get remove"
done </tmp/files
[[ ! -e /usr/share/doc/ferrobox ]] || bad "/usr/share/doc/ferrobox is left after apt-get remove"

if [[ $failures -gt 0 ]]; then
  echo "test-deb-inside: $failures failures" >&2
  exit 1
fi
say "installed, packed, checked, started and closed (status 2), removed without a trace"
