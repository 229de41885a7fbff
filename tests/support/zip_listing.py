#!/usr/bin/env python3
"""Lists a ZIP archive with Python's own reader, independent of the writer under test.

One line per entry, in central-directory order, tab-separated: name, general-purpose flags,
method, uncompressed size, CRC-32, date and time (YYYY-MM-DDThh:mm:ss), host system of "version
made by", Unix mode from the external attributes (octal), content in hex.
Every entry is read back and its CRC checked; the CRC column is that of the content read. With
"--directory" only the central directory is read: the CRC column is the stored value and the
content column is empty. With "--no-content" entries are read and checked but not printed.
Exits 1 with the reason when the archive cannot be read or an entry fails its check.
Usage: zip_listing.py <archive> [--directory | --no-content]
"""
import sys
import zipfile
import zlib

mode = sys.argv[2] if len(sys.argv) > 2 else ""
try:
    with zipfile.ZipFile(sys.argv[1]) as archive:
        for info in archive.infolist():
            content = b""
            if mode == "--directory":
                crc = info.CRC
            else:
                content = archive.read(info)  # raises on a CRC mismatch
                crc = zlib.crc32(content)
            shown = content.hex() if mode == "" else ""
            date = "%04d-%02d-%02dT%02d:%02d:%02d" % info.date_time
            print(f"{info.filename}\t{info.flag_bits}\t{info.compress_type}\t{info.file_size}"
                  f"\t{crc}\t{date}\t{info.create_system}\t{oct(info.external_attr >> 16)[2:]}"
                  f"\t{shown}")
except (zipfile.BadZipFile, OSError, EOFError, NotImplementedError, ValueError) as error:
    print(f"unreadable: {error}")
    sys.exit(1)
