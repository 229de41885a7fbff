#!/usr/bin/env bash
# Every source outside the system-specific folders (platform/<system>/, ui/qt/) must compile for
# 32-bit Windows: this parses each one with mingw-w64's compiler. Third-party headers it has no
# Windows copy of (libxml2, minizip, libdeflate, GoogleTest) come from the Linux ones, which is
# enough to parse against. Extra arguments are passed to the compiler.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
compiler=${MINGW_CXX:-i686-w64-mingw32-g++-posix}
command -v "$compiler" >/dev/null || { echo "mingw-syntax: $compiler not installed" >&2; exit 1; }

# Sources that are POSIX (or Qt) by nature, and why.
exceptions=(
  bench/list/list_bench.cpp         # times the Qt list; belongs with ui/qt/
  tlbpeek/probe_test.cpp            # runs the probe in a child with fork and waitpid
  # symbolic links, FIFOs, file modes, setrlimit or utimensat in the fixtures of the POSIX layers
  catalogue/default_tick_test.cpp
  catalogue/recursive_find_test.cpp
  descriptor/plugin_descriptor_test.cpp
  packaging/plugin_packer_test.cpp
  packaging/zip_writer_test.cpp
  platform/file_system_test.cpp
  platform/find_file_test.cpp
  platform/process_test.cpp
  # needs minizip's Windows file layer (iowin32.h), built only by scripts/build-windows-deps.sh
  tests/windows/windows_libraries_test.cpp
)

mapfile -t sources < <(git ls-files '*.cpp' '*.h' | grep -v -e '^platform/[^/]*/' -e '^ui/qt/' |
                       grep -v -x -F "${exceptions[@]/#/-e}" || true)
# libxml2's headers include <iconv.h>, which mingw-w64 lacks (its Windows build has no iconv);
# the declaration they need is enough to parse.
shim=$(mktemp -d)
trap 'rm -rf "$shim"' EXIT
echo 'typedef void* iconv_t;' >"$shim/iconv.h"
# The compile definitions CMake gives the tests.
defines=(-DFERROBOX_SOURCE_DIR='""' -DFERROBOX_PYTHON='""' -DFERROBOX_ZIP_READER='""'
         -DTLBPEEK_TESTDATA='""' -DTLBPEEK_X86_EXE='""' -DTLBPEEK_X64_EXE='""')
flags=(-std=c++20 -fsyntax-only -Wall -Wextra -Wpedantic -x c++ -I"$root" -I"$root/tlbpeek"
       "${defines[@]}" -idirafter "$shim" -idirafter /usr/include/libxml2 -idirafter /usr/include
       "$@")
failed=0
for file in "${sources[@]}"; do
  if ! "$compiler" "${flags[@]}" "$file" 2>"$shim/errors"; then
    echo "== $file"; head -n 20 "$shim/errors"; failed=1
  fi
done
[[ $failed == 0 ]] && echo "mingw-syntax: ${#sources[@]} sources parse for Windows"
exit $failed
