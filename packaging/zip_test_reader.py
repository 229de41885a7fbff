#!/usr/bin/env python3
"""Lists a ZIP archive with Python's own reader, for the ZIP writer's tests.

One line per entry, in archive order: name, general-purpose flags, method, uncompressed size, the
CRC-32 of the content as read back (zipfile checks it against the stored one), the date and time
(YYYY-MM-DDThh:mm:ss), the host system and the Unix mode from the external attributes (octal),
tab-separated.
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
        date = "%04d-%02d-%02dT%02d:%02d:%02d" % info.date_time
        mode = oct(info.external_attr >> 16)[2:]
        print(f"{info.filename}\t{info.flag_bits}\t{info.compress_type}\t{info.file_size}\t{crc}"
              f"\t{date}\t{info.create_system}\t{mode}")
print("ok")
