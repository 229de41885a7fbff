#!/usr/bin/env python3
"""Lists a ZIP archive with Python's own reader, independent of the writer under test.

One line per entry, in central-directory order: name, UTF-8 flag (0/1), method, content in hex.
Exits 1 when the archive cannot be read or an entry fails its CRC check.
"""
import sys
import zipfile

try:
    with zipfile.ZipFile(sys.argv[1]) as archive:
        bad = archive.testzip()
        if bad is not None:
            print(f"bad entry {bad}", file=sys.stderr)
            sys.exit(1)
        for info in archive.infolist():
            flag = 1 if info.flag_bits & 0x800 else 0
            data = archive.read(info)
            print(f"{info.filename}\t{flag}\t{info.compress_type}\t{data.hex()}")
except (zipfile.BadZipFile, OSError) as error:
    print(error, file=sys.stderr)
    sys.exit(1)
