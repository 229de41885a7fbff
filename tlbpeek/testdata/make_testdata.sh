#!/usr/bin/env bash
# Regenerates the committed fixtures: type libraries compiled from idl/ with
# widl, older-layout libraries from make_sltg.py, small PE files that carry
# them as TYPELIB resources, the component reader's samples in component/, and
# the malformed samples in bad/. Needs Debian's mingw-w64-tools, the mingw-w64
# cross compilers and LLVM 14 (installed when missing); the
# tests themselves only read the results.
set -euo pipefail
cd "$(dirname "$0")"

if ! command -v x86_64-w64-mingw32-widl >/dev/null || ! command -v i686-w64-mingw32-gcc >/dev/null ||
   ! command -v x86_64-w64-mingw32-gcc >/dev/null; then
  apt-get update
  apt-get install -y --no-install-recommends mingw-w64-tools gcc-mingw-w64-x86-64 gcc-mingw-w64-i686
fi
# The delay-load sample needs LLVM's linker.
if ! command -v lld-link-14 >/dev/null || ! command -v llvm-dlltool-14 >/dev/null ||
   ! command -v clang-14 >/dev/null; then
  apt-get update
  apt-get install -y --no-install-recommends clang-14 lld-14 llvm-14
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

# No compiler here targets ARM64: its samples are written by hand. server64.dll with the machine
# field of ARM64, and an x64 image whose load configuration points at hybrid (ARM64EC) metadata.
python3 - <<'PY'
import struct
data = bytearray(open("component/server64.dll", "rb").read())
pe = struct.unpack_from("<I", data, 0x3C)[0]
struct.pack_into("<H", data, pe + 4, 0xAA64)
open("component/server_arm64.dll", "wb").write(data)

data = bytearray(0x600)
data[0:2] = b"MZ"
struct.pack_into("<I", data, 0x3C, 0x80)
data[0x80:0x84] = b"PE\0\0"
struct.pack_into("<HHIIIHH", data, 0x84, 0x8664, 1, 0, 0, 0, 240, 0x2022)
optional = 0x98
struct.pack_into("<HBBIIII", data, optional, 0x20B, 0, 0, 0x400, 0, 0, 0)
struct.pack_into("<QII", data, optional + 24, 0x180000000, 0x1000, 0x200)
struct.pack_into("<HHHHHHI", data, optional + 40, 6, 0, 0, 0, 6, 0, 0)
struct.pack_into("<IIIHH", data, optional + 56, 0x2000, 0x200, 0, 2, 0x160)
struct.pack_into("<QQQQII", data, optional + 72, 0x100000, 0x1000, 0x100000, 0x1000, 0, 16)
struct.pack_into("<II", data, optional + 112 + 10 * 8, 0x1000, 0x140)  # load configuration
section = optional + 240
struct.pack_into("<8sIIII", data, section, b".rdata", 0x400, 0x1000, 0x400, 0x200)
struct.pack_into("<I", data, section + 36, 0x40000040)  # initialised data, readable
struct.pack_into("<I", data, 0x200, 0x140)
struct.pack_into("<Q", data, 0x200 + 200, 0x180001100)  # the hybrid metadata's address
open("component/hybrid_arm64ec.dll", "wb").write(data)
PY

# Images whose headers are sound but whose directories are not: the component reader calls them
# malformed, the loader refuses them too (compare_components_with_loader.sh).
python3 - <<'PY'
import struct
good = open("component/server64.dll", "rb").read()
pe = struct.unpack_from("<I", good, 0x3C)[0]
optional = pe + 24
directories = optional + 112
table = optional + struct.unpack_from("<H", good, pe + 20)[0]
count = struct.unpack_from("<H", good, pe + 6)[0]


def offset(data, rva):
    for i in range(count):
        va, raw, start = struct.unpack_from("<III", data, table + 40 * i + 12)
        if va <= rva < va + raw:
            return start + rva - va
    raise ValueError(hex(rva))


data = bytearray(good)
imports = offset(data, struct.unpack_from("<I", data, directories + 8)[0])
name = offset(data, struct.unpack_from("<I", data, imports + 12)[0])
data[name:name + 300] = b"k" * 300
open("bad/import_unterminated64.dll", "wb").write(data)

data = bytearray(good)
first = struct.unpack_from("<I", data, table + 12)[0]
struct.pack_into("<I", data, table + 12, struct.unpack_from("<I", data, table + 52)[0])
struct.pack_into("<I", data, table + 52, first)
open("bad/sections_swapped64.dll", "wb").write(data)
PY
