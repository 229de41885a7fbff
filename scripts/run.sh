#!/usr/bin/env bash
# What `make run` does after building: starts the desktop program where there is a display;
# elsewhere packs the demo plugin with the command-line packer instead.
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
  exec build/bin/ferrobox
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
