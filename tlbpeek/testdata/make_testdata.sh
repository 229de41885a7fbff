#!/usr/bin/env bash
# Regenerates the committed fixtures: type libraries compiled from idl/ with
# widl, older-layout libraries from make_sltg.py, small PE files that carry
# them as TYPELIB resources, and the malformed samples in bad/. Needs Debian's
# mingw-w64-tools and mingw-w64 cross compilers (installed when missing); the
# tests themselves only read the results.
set -euo pipefail
cd "$(dirname "$0")"

if ! command -v x86_64-w64-mingw32-widl >/dev/null || ! command -v i686-w64-mingw32-gcc >/dev/null ||
   ! command -v x86_64-w64-mingw32-gcc >/dev/null; then
  apt-get update
  apt-get install -y --no-install-recommends mingw-w64-tools gcc-mingw-w64-x86-64 gcc-mingw-w64-i686
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 make_large_idl.py > idl/large.idl

# Standalone libraries in the current layout, as a 64-bit build writes them.
for name in several_classes interfaces_only leading_zeros kinds_before_class large; do
  (cd idl && x86_64-w64-mingw32-widl -t -o "../good/$name.tlb" "$name.idl")
done
python3 make_sltg.py good bad

# PE files: resource scripts name their libraries, found in the folder given.
build_pe() {  # prefix entry libraries-folder rc output [link flags]
  local prefix=$1 entry=$2 libs=$3 rc=$4 out=$5
  shift 5
  "$prefix-windres" -I "$libs" -O coff "pe/$rc" "$work/rc.res"
  "$prefix-gcc" -O2 -nostdlib -s -Wl,--entry="$entry" -Wl,--no-insert-timestamp "$@" \
    -o "$out" pe/stub.c "$work/rc.res"
}
mkdir -p "$work/32"
for name in several_classes leading_zeros; do
  (cd idl && i686-w64-mingw32-widl -t -o "$work/32/$name.tlb" "$name.idl")
done
cp good/sltg_classes.tlb "$work/32/"
build_pe i686-w64-mingw32 _DllEntry@12 "$work/32" one.rc good/classes32.dll -shared
build_pe i686-w64-mingw32 _DllEntry@12 "$work/32" two.rc good/two32.dll -shared
build_pe i686-w64-mingw32 _DllEntry@12 "$work/32" sltg.rc good/sltg32.dll -shared
build_pe x86_64-w64-mingw32 DllEntry good one.rc good/classes64.ocx -shared
build_pe x86_64-w64-mingw32 DllEntry good two.rc good/two64.dll -shared
build_pe x86_64-w64-mingw32 DllEntry good one.rc good/classes64.exe
build_pe x86_64-w64-mingw32 DllEntry good none.rc bad/noresource64.dll -shared

# Malformed samples: each must give a failure line, never a crash.
: > bad/empty.tlb
printf 'just some text, no type library\n' > bad/text.tlb
head -c 200 good/several_classes.tlb > bad/msft_truncated_header.tlb
head -c 1200 good/several_classes.tlb > bad/msft_truncated_tables.tlb
head -c 60 good/sltg_classes.tlb > bad/sltg_truncated_directory.tlb
head -c 400 good/sltg_classes.tlb > bad/sltg_truncated_blocks.tlb
head -c 1024 good/classes64.ocx > bad/pe_truncated.dll
printf 'MZ' > bad/mz_only.dll

# Samples of what a package may hold, for the component reader: COM servers with and without a
# type library, ordinary and delay-load imports, resources 1, 7 and one by name.
x86_64-w64-mingw32-windres -I good -O coff pe/one.rc "$work/one64.res"
x86_64-w64-mingw32-gcc -O2 -nostdlib -s -shared -Wl,--entry=DllEntry -Wl,--no-insert-timestamp \
  -o component/server64.dll pe/server.c "$work/one64.res" -lkernel32 -loleaut32
i686-w64-mingw32-gcc -O2 -nostdlib -s -shared -Wl,--entry=_DllEntry@12 -Wl,--kill-at \
  -Wl,--no-insert-timestamp -o component/server32_notlb.dll pe/server.c -lkernel32 -loleaut32
build_pe i686-w64-mingw32 _DllEntry@12 good three.rc component/three32.exe
# GNU ld leaves the delay-load directory empty; lld fills it from a short import library.
clang-14 --target=x86_64-w64-mingw32 -O2 -c pe/delay.c -o "$work/delay.o"
llvm-dlltool-14 -m i386:x86-64 -d pe/user32.def -l "$work/user32.lib"
lld-link-14 /dll /nodefaultlib /entry:DllEntry /brepro /out:component/delay64.dll \
  /libpath:/usr/x86_64-w64-mingw32/lib "$work/delay.o" "$work/user32.lib" libkernel32.a \
  libmingwex.a /delayload:user32.dll /alternatename:__image_base__=__ImageBase
rm -f component/delay64.lib
