#!/usr/bin/env python3
"""The decoders that the Windows build registers with libxml2 read every code of their encodings
as glibc's iconv does, which libxml2 uses on Linux, and know every name that glibc knows them by.

Usage: code_page_agreement_test.py CODE_PAGE_DUMP [WINE_RUN WINE_PREFIX]
CODE_PAGE_DUMP is the code_page_dump tool, run under Wine when WINE_RUN is given. On Linux its
code pages come from glibc too, and an encoding with no code page there (EUC-JP's 20932) is left
to glibc itself; under Wine every encoding must have its decoder.
Each input is decoded alone, as a descriptor's bytes would be: every code of one and two bytes (and
EUC-JP's of three), followed by a blank; every byte and prefix alone; and letters with the marks
that glibc composes with them. Two results agree when they give the same characters and, but for
an input's last code, end at the same place: libxml2 reads no further than a decoder's first code
that it cannot decode, or first NUL, and at the end of the input it makes no difference whether the
last code was refused, cut off or held back for a mark.
"""
import glob
import os
import subprocess
import sys
import unicodedata
import unittest

import glibc_iconv

DUMP = sys.argv[1]
WINE = sys.argv[2:4]
del sys.argv[1:]


SINGLE_BYTE = ["CP%d" % n for n in range(1250, 1259)] + ["KOI8-R", "KOI8-U"]
MULTI_BYTE = ["SJIS", "CP932", "EUC-JP", "EUC-KR", "UHC", "BIG5"]
ISO_8859 = ["ISO-8859-%d" % n for n in range(1, 17) if n != 12]
CHINESE = ["EUC-CN", "GBK", "GB18030"]  # their codes have tests of their own
WITH_MARKS = ["CP1255", "CP1258"]


def glibc_aliases():
    """{module: [its names]} from the gconv configuration that glibc's iconv reads."""
    names = {}
    files = glob.glob("/usr/lib/*/gconv/gconv-modules") + glob.glob(
        "/usr/lib/*/gconv/gconv-modules.d/*.conf")
    for path in files:
        with open(path, encoding="latin-1") as f:
            for line in f:
                fields = line.split()
                if len(fields) == 3 and fields[0] == "alias":
                    alias, module = fields[1].rstrip("/"), fields[2].rstrip("/")
                    names.setdefault(module.upper(), []).append(alias.upper())
    return names


def outcome(result, has_blank):
    """What libxml2 makes of a decoder's result: the characters up to where decoding ends, and for
    an input with a blank after its code, whether it ends before that blank."""
    state, _, hex_text = result.partition(" ")
    text = bytes.fromhex(hex_text)
    if b"\0" in text:
        text, state = text[:text.index(b"\0")], "end"
    return (text, state) if has_blank else text


class Glibc:
    def __init__(self, name):
        self.converter = glibc_iconv.open_converter(b"UTF-8", name.encode())
        assert self.converter is not None, name

    def decode(self, code):
        """What libxml2 makes of code through iconv: no flush, a code cut off waits."""
        decoded, refused, _ = glibc_iconv.convert(self.converter, code, flush=False)
        return ("end " if refused else "ok ") + decoded.hex().upper()


def inputs(module):
    """The byte strings to compare for module, each with whether it ends in a blank after its
    code."""
    blank = b" "
    alone = [bytes([b]) for b in range(256)]
    followed = [bytes([b]) for b in range(256)]
    if module in MULTI_BYTE:
        followed += [bytes([a, b]) for a in range(0x80, 0x100) for b in range(256)]
    if module == "EUC-JP":
        alone += [bytes([0x8F, a]) for a in range(256)]
        followed += [bytes([0x8F, a, b]) for a in range(0xA0, 0x100) for b in range(256)]
    if module in WITH_MARKS:
        glibc = Glibc(module)
        letters, marks = [], []
        for b in range(0x20, 0x100):
            decoded = glibc.decode(bytes([b]) + blank)
            if not decoded.startswith("ok "):
                continue
            character = bytes.fromhex(decoded[3:]).decode("utf-8")[0]
            (marks if unicodedata.combining(character) else letters).append(b)
        followed += [bytes([a, m]) for a in letters + marks for m in marks]
        followed += [bytes([a, m, n]) for a in letters for m in marks for n in marks]
        alone += [bytes([a, m]) for a in letters for m in marks]
    return [(code, False) for code in alone] + [(code + blank, True) for code in followed]


def run_dump(lines):
    command = [*WINE, DUMP] if WINE else [DUMP]
    result = subprocess.run(command, input="\n".join(lines) + "\n", capture_output=True,
                            text=True, check=True)
    return result.stdout.replace("\r\n", "\n").splitlines()


class CodePageAgreementTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.aliases = glibc_aliases()
        modules = SINGLE_BYTE + MULTI_BYTE + ISO_8859
        lines, cls.expected = [], []
        for module in modules:
            lines.append("= " + module)
            glibc = Glibc(module)
            for code, has_blank in inputs(module):
                lines.append(code.hex().upper())
                cls.expected.append((module, code, has_blank, glibc.decode(code)))
        cls.names = [name for module in modules + CHINESE
                     for name in [module] + cls.aliases.get(module, [])]
        lines += ["? " + name for name in cls.names]
        cls.output = run_dump(lines)

    def module_of(self, name):
        name = name.upper()
        for module, aliases in self.aliases.items():
            if name == module or name in aliases:
                return module
        return name

    def test_every_code_reads_as_glibc_reads_it(self):
        mismatches, unregistered = {}, set()
        for (module, code, has_blank, expected), actual in zip(self.expected, self.output):
            if actual == "unknown":
                unregistered.add(module)
            elif outcome(actual, has_blank) != outcome(expected, has_blank):
                mismatches.setdefault(module, []).append(f"{code.hex()}: {actual} not {expected}")
        if WINE:
            self.assertEqual(unregistered, set())
        else:
            # glibc reads these itself there, where the library has it.
            self.assertLessEqual(unregistered, {"EUC-JP", *ISO_8859})
        self.assertEqual(len(self.output), len(self.expected) + len(self.names))
        report = {module: f"{len(found)} codes, such as {found[:8]}"
                  for module, found in mismatches.items()}
        self.maxDiff = None
        self.assertEqual(report, {})

    def test_every_name_of_glibc_finds_that_encoding(self):
        found = dict(zip(self.names, self.output[len(self.expected):]))
        wrong = {name: decoder for name, decoder in found.items()
                 if decoder == "unknown" or self.module_of(decoder) != self.module_of(name)}
        self.assertEqual(wrong, {})


if __name__ == "__main__":
    unittest.main()
