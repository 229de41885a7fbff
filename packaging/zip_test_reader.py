#!/usr/bin/env python3
"""Lists a ZIP archive with Python's own reader, for the ZIP writer's tests.

One line per entry, in archive order: name, general-purpose flags, method, uncompressed size and
the CRC-32 of the content as read back (zipfile checks it against the stored one), tab-separated.
A last line "ok" when the whole archive read back without error. With "--directory" after the
archive, only the central directory is read, and the CRC column shows the stored value.
"""
import sys
import zipfile
import zlib

with zipfile.ZipFile(sys.argv[1]) as archive:
    for info in archive.infolist():
        if sys.argv[2:] == ["--directory"]:
            crc = info.CRC
        else:
            crc = zlib.crc32(archive.read(info))
        print(f"{info.filename}\t{info.flag_bits}\t{info.compress_type}\t{info.file_size}\t{crc}")
print("ok")
