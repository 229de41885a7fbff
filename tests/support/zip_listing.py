#!/usr/bin/env python3
"""Lists a ZIP archive with Python's own reader, independent of the writer under test.

One line per entry, in central-directory order, tab-separated: name, general-purpose flags,
method, uncompressed size, the CRC-32 of the content as read back (zipfile checks it against the
stored one), the date and time (YYYY-MM-DDThh:mm:ss), the host system, the Unix mode from the
external attributes (octal) and the content in hex. A last line "ok" when the whole archive read
back without error. With "--directory" after the archive only the central directory is read: the
CRC column shows the stored value and the content is left empty.
"""
import sys
import zipfile
import zlib

directory_only = sys.argv[2:] == ["--directory"]
try:
    with zipfile.ZipFile(sys.argv[1]) as archive:
        for info in archive.infolist():
            data = b"" if directory_only else archive.read(info)
            crc = info.CRC if directory_only else zlib.crc32(data)
            date = "%04d-%02d-%02dT%02d:%02d:%02d" % info.date_time
            mode = oct(info.external_attr >> 16)[2:]
            print(f"{info.filename}\t{info.flag_bits}\t{info.compress_type}\t{info.file_size}"
                  f"\t{crc}\t{date}\t{info.create_system}\t{mode}\t{data.hex()}")
except (zipfile.BadZipFile, OSError, zlib.error, EOFError) as error:
    print(error)
    sys.exit(1)
print("ok")
