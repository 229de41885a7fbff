#!/usr/bin/env python3
"""Writes type libraries in the older compact "SLTG" layout.

The IDL compiler at hand writes only the current "MSFT" layout, so these
fixtures are produced here from the published description of the older one,
as the platform's loader reads it: header, block directory, "CompObj"/"dir"
marker, one index name per type (none for the library block), nine bytes of
padding, the blocks in chain order (one per type, each opening with its type
header) and the library block with its directory of types. Member tables and
the name table are kept minimal, since nothing in them bears on a type's kind
or identifier.

Usage: make_sltg.py GOOD_DIR BAD_DIR
"""
import struct
import sys
import uuid

TKIND = {"enum": 0, "record": 1, "module": 2, "interface": 3, "dispatch": 4,
         "coclass": 5, "alias": 6, "union": 7}

# Each library: file name, library id, its types in index order, and whether
# it is "dressed": block entries listed in reverse (the chain starts at the
# last), a help string, and each type's directory entry carrying a second
# name and extra bytes, all of which the loader steps over.
LIBRARIES = [
    ("sltg_classes.tlb", "5e1f0a00-7b2c-4d3e-8f40-5a6b7c8d9e0f", [
        ("IGreeter", "interface", "5e1f0a01-7b2c-4d3e-8f40-5a6b7c8d9e0f"),
        ("Mood", "enum", "5e1f0a02-7b2c-4d3e-8f40-5a6b7c8d9e0f"),
        ("Greeting", "record", "5e1f0a03-7b2c-4d3e-8f40-5a6b7c8d9e0f"),
        # Flagged dual, so the loader presents it as a dispatch interface and
        # the probe passes over it.
        ("DualGreeter", "dual coclass", "5e1f0a06-7b2c-4d3e-8f40-5a6b7c8d9e0f"),
        ("FirstGreeter", "coclass", "0000beef-0001-0002-0003-000000000004"),
        ("SecondGreeter", "coclass", "5e1f0a05-7b2c-4d3e-8f40-5a6b7c8d9e0f"),
    ], False),
    ("sltg_interfaces.tlb", "71c2d300-1e4f-4a5b-9c6d-0e1f2a3b4c5d", [
        ("IPainter", "interface", "71c2d301-1e4f-4a5b-9c6d-0e1f2a3b4c5d"),
        ("Colour", "enum", "71c2d302-1e4f-4a5b-9c6d-0e1f2a3b4c5d"),
    ], False),
    ("sltg_dressed.tlb", "9a0b1c00-2d3e-4f50-8617-28394a5b6c7d", [
        ("IWalker", "interface", "9a0b1c01-2d3e-4f50-8617-28394a5b6c7d"),
        ("Walker", "coclass", "9a0b1c02-2d3e-4f50-8617-28394a5b6c7d"),
        ("Runner", "coclass", "9a0b1c03-2d3e-4f50-8617-28394a5b6c7d"),
    ], True),
]

TYPEFLAG_FDUAL = 0x40
HEADER_SIZE = 0x24
MARKER = b"\x01CompObj\x00dir\x00"


def index_name(number):
    """Unique ten-letter block names: AAAAAAAAAA, BAAAAAAAAA, ..."""
    letters = []
    for _ in range(10):
        letters.append(chr(ord("A") + number % 26))
        number //= 26
    return "".join(letters).encode("ascii")


def guid_bytes(text):
    return uuid.UUID(text).bytes_le


def counted(text):
    """A length-prefixed 8-bit string, 0xFFFF when absent."""
    if text is None:
        return struct.pack("<H", 0xFFFF)
    return struct.pack("<H", len(text)) + text


def type_block(kind):
    """The type header, an empty member header and a zeroed type tail."""
    flags = 0
    if kind.startswith("dual "):
        flags, kind = TYPEFLAG_FDUAL, kind[len("dual "):]
    header = struct.pack("<HIIIIHHIBBBBI",
                         0x0501,       # magic
                         0xFFFFFFFF,   # no reference table
                         0xFFFFFFFF,
                         0x22,         # members follow the header
                         0xFFFFFFFF,
                         1, 0,         # version 1.0
                         0xFFFE0000,
                         0x02 | (flags & 0x1F) << 3, flags >> 5, 0x02,
                         TKIND[kind],
                         0)
    assert len(header) == 0x22
    members = struct.pack("<hhbI", 0, 0, 0, 0)  # no extra member bytes
    tail = bytearray(0x36)
    struct.pack_into("<H", tail, 0x16, 0xFFFF)
    struct.pack_into("<HHHH", tail, 0x2A, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF)
    return header + members + bytes(tail)


def library_block(library_id, types, names, dressed):
    name_offsets, name_table = names
    block = struct.pack("<HHH", 0x51CC, 0x0004, name_offsets["library"])
    help_string = b"A library in its Sunday best" if dressed else None
    block += counted(None) + counted(help_string) + counted(None)  # reserved, help file
    block += struct.pack("<IHHIHHH", 0, 1, 0x0409, 0, 0, 1, 0)
    block += guid_bytes(library_id)
    slots = [0xFFFF] * 32
    for number in range(len(types)):
        slots[number % 32] = number
    block += struct.pack("<32H", *slots)
    for number, (name, kind, type_id) in enumerate(types):
        block += struct.pack("<H", number)
        block += counted(index_name(number))
        block += counted(name.encode("ascii") if dressed else None)
        extra = b"\xde\xad\xbe\xef" if dressed else b""
        block += struct.pack("<HHH", 0xFFFF, name_offsets[name], len(extra)) + extra
        block += struct.pack("<HIH", 0xFFFF, 0, 0xFFFF)
        block += guid_bytes(type_id)
    # Where the name table's preamble starts, counted from the library block;
    # the names follow 0x218 bytes later.
    block += struct.pack("<HI", 0x0003, len(block) + 6)
    block += struct.pack("<H", 0xFFFF) + bytes(0x216 - 2) + struct.pack("<H", 0)
    return block + name_table


def name_table(library_name, types):
    offsets = {}
    table = b""
    for name in [library_name] + [name for name, _, _ in types]:
        offsets["library" if name == library_name else name] = len(table)
        table += name.encode("ascii") + b"\x00"
    return offsets, table


def sltg_file(library_id, types, dressed, index_name_per_block=False):
    """index_name_per_block adds a name for the library block too, the layout
    the loader overruns."""
    blocks = [type_block(kind) for _, kind, _ in types]
    blocks.append(library_block(library_id, types, name_table("Library", types), dressed))
    count = len(blocks)

    # The 1-based entry that describes the block at each place in the chain.
    def entry_of(number):
        return count - number if dressed else number + 1

    header = struct.pack("<I4H6I", 0x47544C53, count + 1, 9, 0, entry_of(0),
                         0x000204FF, 0, 0xC0, 0x46000000, 0x44, 0xFFFF0000)
    assert len(header) == HEADER_SIZE
    entries = [b""] * count
    names = b""
    for number, block in enumerate(blocks):
        last = number == count - 1
        # Index names are addressed from the start of the marker.
        entries[entry_of(number) - 1] = struct.pack(
            "<IHH", len(block), len(MARKER) + 11 * number, 0 if last else entry_of(number + 1))
        if not last or index_name_per_block:
            name = b"dir" if last else index_name(number)
            names += name.ljust(11, b"\x00")
    return header + b"".join(entries) + MARKER + names + bytes(9) + b"".join(blocks)


def main():
    good_dir, bad_dir = sys.argv[1:3]
    for file_name, library_id, types, dressed in LIBRARIES:
        with open(f"{good_dir}/{file_name}", "wb") as out:
            out.write(sltg_file(library_id, types, dressed))
    file_name, library_id, types, dressed = LIBRARIES[0]
    with open(f"{bad_dir}/sltg_index_name_per_block.tlb", "wb") as out:
        out.write(sltg_file(library_id, types, dressed, index_name_per_block=True))


if __name__ == "__main__":
    main()
