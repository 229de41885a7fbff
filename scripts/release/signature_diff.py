#!/usr/bin/python3
"""Checks that a signed Windows program or installer differs from the unsigned file only by its
Authenticode signature.

Usage: signature_diff.py UNSIGNED SIGNED
A program (PE): the signed file is the unsigned one, but for the header's checksum and the
certificate table's directory entry, padded with zeros to eight bytes and followed by exactly
one certificate table, a PKCS#7 signature, that runs to the end of the file.
An installer (MSI, an OLE compound file): the same streams and storages with the same bytes,
plus the signature's streams.
Exit 0 when that holds, else 1 with each difference on standard error.
"""
import struct
import sys

import olefile

MSI_SIGNATURE_STREAMS = {"\x05DigitalSignature", "\x05MsiDigitalSignatureEx"}
WIN_CERT_REVISION_2_0 = 0x0200
WIN_CERT_TYPE_PKCS_SIGNED_DATA = 0x0002


def pe_fields(data):
    """Offsets of the checksum and of the certificate table's directory entry."""
    if data[:2] != b"MZ":
        raise ValueError("not a PE file")
    (pe,) = struct.unpack_from("<I", data, 0x3C)
    if data[pe:pe + 4] != b"PE\0\0":
        raise ValueError("no PE signature")
    optional = pe + 24
    (magic,) = struct.unpack_from("<H", data, optional)
    directories = {0x10B: 96, 0x20B: 112}.get(magic)
    if directories is None:
        raise ValueError(f"unknown optional header magic {magic:#x}")
    return optional + 64, optional + directories + 4 * 8


def compare_pe(unsigned, signed):
    problems = []
    checksum, security = pe_fields(unsigned)
    if pe_fields(signed) != (checksum, security):
        return ["the headers are laid out differently"]
    offset, size = struct.unpack_from("<II", signed, security)
    if struct.unpack_from("<II", unsigned, security) != (0, 0):
        problems.append("the unsigned file already has a certificate table")
    if offset + size != len(signed):
        problems.append(f"the certificate table ({offset}+{size}) does not end the file "
                        f"({len(signed)} bytes)")
    if not len(unsigned) <= offset < len(unsigned) + 8 or offset % 8:
        problems.append(f"the certificate table starts at {offset}, not at the unsigned file's "
                        f"end ({len(unsigned)}) rounded up to eight")
    if any(signed[len(unsigned):offset]):
        problems.append("the padding before the certificate table is not zeros")
    masked = [checksum, checksum + 4, security, security + 8]
    for start, end in ((0, masked[0]), (masked[1], masked[2]), (masked[3], len(unsigned))):
        if signed[start:end] != unsigned[start:end]:
            first = next(i for i in range(start, end) if signed[i] != unsigned[i])
            problems.append(f"byte {first} differs outside the signature's fields")
    if offset + 8 <= len(signed):
        length, revision, kind = struct.unpack_from("<IHH", signed, offset)
        if length != size or revision != WIN_CERT_REVISION_2_0 or kind != WIN_CERT_TYPE_PKCS_SIGNED_DATA:
            problems.append(f"the certificate table is not one PKCS#7 signature "
                            f"(length {length}, revision {revision:#x}, type {kind:#x})")
    return problems


def ole_entries(path):
    with olefile.OleFileIO(path) as ole:
        entries = {}
        for entry in ole.listdir(streams=True, storages=True):
            name = "/".join(entry)
            kind = ole.get_type(entry)
            entries[name] = ole.openstream(entry).read() if kind == olefile.STGTY_STREAM else None
        return ole.root.clsid, entries


def compare_msi(unsigned_path, signed_path):
    problems = []
    clsid_u, unsigned = ole_entries(unsigned_path)
    clsid_s, signed = ole_entries(signed_path)
    if clsid_u != clsid_s:
        problems.append(f"the root's class differs ({clsid_u} against {clsid_s})")
    if MSI_SIGNATURE_STREAMS & unsigned.keys():
        problems.append("the unsigned installer is already signed")
    added = signed.keys() - unsigned.keys()
    if "\x05DigitalSignature" not in added:
        problems.append("the signed installer has no signature stream")
    for name in sorted(added - MSI_SIGNATURE_STREAMS):
        problems.append(f"signing added {name!r}")
    for name in sorted(unsigned.keys() - signed.keys()):
        problems.append(f"signing removed {name!r}")
    for name in sorted(unsigned.keys() & signed.keys()):
        if unsigned[name] != signed[name]:
            problems.append(f"signing changed {name!r}")
    return problems


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    unsigned_path, signed_path = sys.argv[1:]
    with open(unsigned_path, "rb") as f:
        unsigned = f.read()
    with open(signed_path, "rb") as f:
        signed = f.read()
    try:
        if unsigned[:2] == b"MZ":
            problems = compare_pe(unsigned, signed)
        elif olefile.isOleFile(unsigned_path):
            problems = compare_msi(unsigned_path, signed_path)
        else:
            problems = ["neither a PE file nor an installer"]
    except (ValueError, struct.error, OSError) as error:
        problems = [str(error)]
    for problem in problems:
        print(f"signature_diff: {signed_path}: {problem}", file=sys.stderr)
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
