#!/usr/bin/env bash
# Writes packaging/windows_system_modules.inc: the modules Windows ships, one C string a line.
# The source is the import libraries of Debian's mingw-w64 (mingw-w64-x86-64-dev and
# mingw-w64-i686-dev), each asked for its module's name with dlltool --identify, less the ones
# that Windows does not ship (listed below: redistributables, drivers' kernel modules, others'
# libraries). API sets and the Visual C++ runtime are matched by name elsewhere, not listed here.
# Usage: scripts/make-windows-system-modules.sh (from the checkout's top).
set -euo pipefail
out=packaging/windows_system_modules.inc

# Not part of Windows, though mingw-w64 has an import library for them.
not_windows='^(libwinpthread-1|zlib1|glut|glut32|glaux|hgfs|vmx_mode|dsetup|msoledbsql'
not_windows+='|d3dx[0-9_]*[0-9d]|d3dx8d|d3dx9d|d3dcompiler_(3[0-9]|4[0-6])|d3dcsxd?_[0-9]+'
not_windows+='|x3daudiod?1_[0-9]|xapofxd?1_[0-9]|xinput1_[123]'
not_windows+='|msvcr[0-9].*|msvcp([7-9]|1[0-9])[0-9].*|vcruntime.*|msvcrt10)\.[a-z]+$'

{
  echo "// Made by scripts/make-windows-system-modules.sh from mingw-w64 $(dpkg-query -W -f '${Version}' mingw-w64-common 2>/dev/null || echo unknown); do not edit."
  for arch in x86_64 i686; do
    for lib in "/usr/$arch-w64-mingw32/lib"/lib*.a; do
      "$arch-w64-mingw32-dlltool" --identify "$lib" 2>/dev/null || true
    done
  done | tr 'A-Z' 'a-z' | grep -E '\.(dll|drv|ocx|cpl|ax)$' | grep -vE '^(api|ext)-ms-' |
    grep -vE "$not_windows" | LC_ALL=C sort -u | sed 's/.*/"&",/'
} > "$out"
echo "wrote $out: $(($(wc -l < "$out") - 1)) modules"
