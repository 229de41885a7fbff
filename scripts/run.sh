#!/usr/bin/env bash
# What `make run` does after building: starts the desktop program where there is a display;
# elsewhere packs the demo plugin with the command-line packer instead.
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
  echo "Starting build/bin/ferrobox: type a plugin folder (e.g. $PWD/examples/demo-plugin) and press"
  echo "Enter, or choose one with \"...\". Close the window (\"取消\", Esc) to end."
  status=0
  build/bin/ferrobox || status=$?
  # The dialog always ends with 2 when closed; anything else means it could not run.
  if [[ $status -ne 2 && $status -ne 0 ]]; then
    echo "ferrobox ended with exit status $status" >&2
    exit "$status"
  fi
  exit 0
fi

package=build/demo-plugin.zip
echo "No display here (neither DISPLAY nor WAYLAND_DISPLAY is set), so the desktop program"
echo "cannot open its window. To try it anyway: xvfb-run build/bin/ferrobox"
echo "Packing examples/demo-plugin with ferrobox-cli instead:"
rm -f "$package"
build/bin/ferrobox-cli pack examples/demo-plugin -o "$package"
echo "Package written: $package"
if command -v unzip >/dev/null; then
  unzip -l "$package"
fi
