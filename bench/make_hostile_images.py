#!/usr/bin/env python3
"""Writes PE images whose counts are forged to cost the component reader as much as their length
allows, for bench/component_read: make_hostile_images.py FOLDER [SIZE_MB] (default 4).
- imports.dll: one section of import descriptors, every one naming the same 259-byte module.
- resources.dll: a TYPELIB level whose every id shares one language level of as many entries,
  none neutral.
- sections.dll: the most sections the headers can hold, each one file-alignment long.
- libraries.dll: as many TYPELIB ids as fit, each a small library of its own."""

import os
import struct
import sys


def image(sections, directories, size):
    """A PE32+ DLL: sections as (va, raw offset, raw size), directories as {index: (rva, size)}."""
    data = bytearray(size)
    data[0:2] = b"MZ"
    struct.pack_into("<I", data, 0x3C, 0x40)
    data[0x40:0x44] = b"PE\0\0"
    struct.pack_into("<HHIIIHH", data, 0x44, 0x8664, len(sections), 0, 0, 0, 240, 0x2022)
    optional = 0x58
    struct.pack_into("<H", data, optional, 0x20B)
    struct.pack_into("<Q", data, optional + 24, 0x180000000)
    struct.pack_into("<H", data, optional + 68, 2)
    struct.pack_into("<I", data, optional + 108, 16)
    for index, (rva, length) in directories.items():
        struct.pack_into("<II", data, optional + 112 + 8 * index, rva, length)
    table = optional + 240
    for i, (va, offset, length) in enumerate(sections):
        struct.pack_into("<8sIIII", data, table + 40 * i, b".s", length, va, length, offset)
    return data


def imports(size):
    start, va = 0x1000, 0x1000
    data = image([(va, start, size - start)], {1: (va + 0x200, 20)}, size)
    data[start + 0x100:start + 0x100 + 259] = b"a" * 259
    for offset in range(start + 0x200, size - 40, 20):
        struct.pack_into("<IIIII", data, offset, 0, 0, 0, va + 0x100, 1)
    return data


def resources(size):
    start, va = 0x1000, 0x1000
    length = size - start
    data = image([(va, start, length)], {2: (va, length)}, size)
    section = memoryview(data)[start:]
    count = min(0xFFFF, (length - 0x200) // 16)
    # Root: one named entry, TYPELIB, at offset 0x20.
    struct.pack_into("<IIHHHH", section, 0, 0, 0, 0, 0, 1, 0)
    struct.pack_into("<II", section, 16, 0x80000000 | 0x30, 0x80000000 | 0x100)
    struct.pack_into("<H", section, 0x30, 7)
    section[0x32:0x40] = "TYPELIB".encode("utf-16-le")
    ids = 0x100
    languages = ids + 16 + 8 * count
    struct.pack_into("<IIHHHH", section, ids, 0, 0, 0, 0, 0, count)
    struct.pack_into("<IIHHHH", section, languages, 0, 0, 0, 0, 0, count)
    for i in range(count):
        struct.pack_into("<II", section, ids + 16 + 8 * i, i + 1, 0x80000000 | languages)
        struct.pack_into("<II", section, languages + 16 + 8 * i, 0x409 + i, 0x40)
    return data


def sections(size):
    count = min(0xFFFF, (size - 0x1000) // 0x240)
    first = 0x58 + 240 + 40 * count
    first = (first + 0x1FF) & ~0x1FF
    table = [(0x1000 + 0x200 * i, first + 0x200 * i, 0x200) for i in range(count)
             if first + 0x200 * (i + 1) <= size]
    return image(table, {1: (0x1000 + 0x200 * (len(table) - 1), 20)}, size)


def libraries(size):
    with open(os.path.join(os.path.dirname(__file__), "../tlbpeek/testdata/good/leading_zeros.tlb"),
              "rb") as f:
        library = f.read()
    start, va = 0x1000, 0x1000
    length = size - start
    data = image([(va, start, length)], {2: (va, length)}, size)
    section = memoryview(data)[start:]
    count = min(0xFFFF, length // (len(library) + 48 + 16))
    struct.pack_into("<IIHHHH", section, 0, 0, 0, 0, 0, 1, 0)
    struct.pack_into("<II", section, 16, 0x80000000 | 0x30, 0x80000000 | 0x100)
    struct.pack_into("<H", section, 0x30, 7)
    section[0x32:0x40] = "TYPELIB".encode("utf-16-le")
    ids = 0x100
    levels = ids + 16 + 8 * count
    payload = levels + 40 * count
    for i in range(count):
        struct.pack_into("<II", section, ids + 16 + 8 * i, i + 1, 0x80000000 | (levels + 40 * i))
        level = levels + 40 * i
        struct.pack_into("<IIHHHH", section, level, 0, 0, 0, 0, 0, 1)
        struct.pack_into("<II", section, level + 16, 0, level + 24)
        offset = payload + len(library) * i
        if offset + len(library) > length:
            count = i
            break
        struct.pack_into("<II", section, level + 24, va + offset, len(library))
        section[offset:offset + len(library)] = library
    struct.pack_into("<IIHHHH", section, ids, 0, 0, 0, 0, 0, count)
    return data


def main():
    folder = sys.argv[1]
    size = int(sys.argv[2] if len(sys.argv) > 2 else 4) << 20
    os.makedirs(folder, exist_ok=True)
    for make in (imports, resources, sections, libraries):
        with open(os.path.join(folder, make.__name__ + ".dll"), "wb") as f:
            f.write(make(size))


if __name__ == "__main__":
    main()
