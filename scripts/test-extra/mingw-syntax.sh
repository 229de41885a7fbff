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

# Sources that are POSIX (or Qt) by nature, and why. Files named *_posix.cpp and *_posix_test.cpp
# are POSIX-only by their names; the build picks them only there.
exceptions=(
  bench/list/list_bench.cpp         # times the Qt list; belongs with ui/qt/
  tlbpeek/probe_test.cpp            # runs the probe in a child with fork and waitpid
  tests/support/zip_listing.cpp  # starts Python and Info-ZIP, which Wine cannot
  # need minizip's Windows file layer (iowin32.h), built only by scripts/build-windows-deps.sh
  tests/support/zip_listing_minizip.cpp
  tests/windows/windows_libraries_test.cpp
)

mapfile -t sources < <(git ls-files '*.cpp' '*.h' |
                       grep -v -e '^platform/[^/]*/' -e '^ui/qt/' -e '_posix\(_test\)\?\.cpp$' |
                       grep -v -x -F "${exceptions[@]/#/-e}" || true)
# libxml2's headers include <iconv.h>, which mingw-w64 lacks (its Windows build has no iconv);
# the declaration they need is enough to parse.
shim=$(mktemp -d)
trap 'rm -rf "$shim"' EXIT
echo 'typedef void* iconv_t;' >"$shim/iconv.h"
# The compile definitions CMake gives the tests.
defines=(-DFERROBOX_SOURCE_DIR='""' -DFERROBOX_PYTHON='""' -D__MINGW_USE_VC2005_COMPAT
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
