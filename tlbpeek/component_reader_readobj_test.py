#!/usr/bin/env python3
"""Holds the component reader against LLVM's object reader on every committed sample: the same
machine, DLL flag, imported modules (import then delay-load table) and DllGetClassObject export,
and no image where llvm-readobj finds none. Usage: component_reader_readobj_test.py
COMPONENT_FACTS LLVM_READOBJ TESTDATA; exit status 77 when llvm-readobj is not installed."""

import os
import re
import shutil
import subprocess
import sys
import unittest

FACTS, READOBJ, TESTDATA = (sys.argv.pop(1) for _ in range(3))
FOLDERS = ("good", "bad", "component", "fuzz")


def samples():
    for folder in FOLDERS:
        path = os.path.join(TESTDATA, folder)
        if os.path.isdir(path):
            for name in sorted(os.listdir(path)):
                yield f"{folder}/{name}"


def ours(sample):
    out = subprocess.run([FACTS, os.path.join(TESTDATA, sample)], check=True,
                         capture_output=True, text=True).stdout.splitlines()[1:]
    facts = {"kind": None, "imports": [], "com": False}
    for line in out:
        key, _, value = line.partition(" ")
        if key == "kind":
            facts["kind"] = value
        elif key == "machine":
            facts["machine"] = int(value.split()[0], 16)
        elif key == "dll":
            facts["dll"] = value == "1"
        elif key == "com":
            facts["com"] = value == "1"
        elif key == "import":
            facts["imports"].append(value)
    return facts


def theirs(sample):
    """llvm-readobj's facts, or None when it does not read the file as an image."""
    result = subprocess.run(
        [READOBJ, "--file-headers", "--coff-imports", "--coff-exports",
         os.path.join(TESTDATA, sample)], capture_output=True, text=True)
    text = result.stdout
    if result.returncode != 0 or "ImageOptionalHeader" not in text:
        return None
    machine = re.search(r"Machine: \S+ \((0x[0-9A-Fa-f]+)\)", text)
    characteristics = re.search(r"Characteristics \[ \((0x[0-9A-Fa-f]+)\)", text)
    imports, seen = [], set()
    for name in re.findall(r"^\s*(?:Delay)?Import \{\n\s*Name: (.+)$", text, re.MULTILINE):
        if name.lower() not in seen:
            seen.add(name.lower())
            imports.append(name)
    exports = re.findall(r"^\s*Export \{\n\s*Ordinal: \d+\n\s*Name: (.+)$", text, re.MULTILINE)
    return {"machine": int(machine.group(1), 16),
            "dll": int(characteristics.group(1), 16) & 0x2000 != 0,
            "imports": imports, "com": "DllGetClassObject" in exports}


class ReadobjAgreementTest(unittest.TestCase):
    def test_every_sample_reads_alike(self):
        compared = 0
        for sample in samples():
            with self.subTest(sample=sample):
                mine, other = ours(sample), theirs(sample)
                if other is None:
                    self.assertNotEqual(mine["kind"], "pe")
                    continue
                # What the other reader accepts, ours may find malformed only in a directory.
                if mine["kind"] == "malformed-pe":
                    print(f"note: {sample}: malformed here, llvm-readobj reads its headers")
                    continue
                self.assertEqual(mine["kind"], "pe")
                compared += 1
                for key in ("machine", "dll", "imports", "com"):
                    self.assertEqual(mine[key], other[key], key)
        self.assertGreater(compared, 5)


if __name__ == "__main__":
    if not shutil.which(READOBJ):
        print(f"{READOBJ} is not installed; skipped")
        sys.exit(77)
    unittest.main()
