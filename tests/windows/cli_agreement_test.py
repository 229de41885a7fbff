#!/usr/bin/env python3
"""ferrobox-cli on Linux and ferrobox-cli.exe under Wine, given the same plugin folder, list the
same rows and write packages with the same entries, the same descriptor bytes and the same
contents; on bad input both end with the same status and write nothing.

Usage: cli_agreement_test.py LINUX_CLI WINE_RUN WINE_PREFIX WINDOWS_CLI
Wine runs in C.UTF-8, so its ANSI code page is 1252: unflagged names there are decoded with it.
Both walk each folder in one order (NTFS's), so rows and entries also stand in the same order;
with SOURCE_DATE_EPOCH set the two packages differ only where each system must write differently:
the host in "version made by", the external attributes and the encoding of names.
"""
import os
import random
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

LINUX_CLI, WINE_RUN, WINE_PREFIX, WINDOWS_CLI = sys.argv[1:5]
del sys.argv[1:5]
DEMO = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples",
                    "demo-plugin")
UTF8_FLAG = 1 << 11


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def linux(*args):
    return subprocess.run([LINUX_CLI, *args], capture_output=True)


def windows(*args):
    converted = [windows_path(a) if a.startswith("/") else a for a in args]
    return subprocess.run([WINE_RUN, WINE_PREFIX, WINDOWS_CLI, *converted], capture_output=True,
                          env=dict(os.environ, LC_ALL="C.UTF-8"))


def package_entries(path, ansi):
    """{name: (content, compressed or not)} with names decoded as their writer meant them."""
    with zipfile.ZipFile(path) as archive:
        entries = {}
        for info in archive.infolist():
            if info.flag_bits & UTF8_FLAG:
                name = info.filename
            else:
                name = info.filename.encode("cp437").decode(ansi)
            entries[name] = archive.read(info)
        return entries


def listing(result):
    return result.stdout.decode("utf-8").replace("\r\n", "\n").splitlines()


def raw_entries(path, ansi):
    """[(name, method, flags less the UTF-8 one, date_time, CRC, sizes, extra, raw data)] in order."""
    out = []
    with zipfile.ZipFile(path) as archive, open(path, "rb") as f:
        for info in archive.infolist():
            f.seek(info.header_offset + 26)
            name_length, extra_length = int.from_bytes(f.read(2), "little"), int.from_bytes(
                f.read(2), "little")
            f.seek(info.header_offset + 30 + name_length + extra_length)
            name = (info.filename if info.flag_bits & UTF8_FLAG else
                    info.filename.encode("cp437").decode(ansi))
            out.append((name, info.compress_type, info.flag_bits & ~UTF8_FLAG, info.date_time,
                        info.CRC, info.compress_size, info.file_size, info.extra,
                        f.read(info.compress_size)))
    return out


class CliAgreementTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)
        self.plugin = os.path.join(self.tmp.name, "plugin", "demo-plugin")
        shutil.copytree(DEMO, self.plugin)
        rng = random.Random(7)
        extra = {
            # Compressible, incompressible and empty; several levels deep; names in scripts
            # that only UTF-8 holds, and one that code page 1252 holds.
            "data/big.txt": b"".join(b"line %d of the plugin's data\n" % i for i in range(200000)),
            "data/noise.bin": bytes(rng.getrandbits(8) for _ in range(300000)),
            "data/empty.txt": b"",
            "a/b/c/d/deep.ini": b"[deep]\n",
            "说明/使用 说明.txt": "中文说明".encode("utf-8"),
            "café menu.txt": b"menu",
            "Release/plugin.pdb": b"artefact",
        }
        for name, content in extra.items():
            path = os.path.join(self.plugin, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(content)

    def test_same_rows_and_same_package(self):
        linux_rows, windows_rows = listing(linux("list", self.plugin)), listing(
            windows("list", self.plugin))
        self.assertIn("Debug\\panel.obj", " ".join(linux_rows))
        self.assertEqual(windows_rows, linux_rows)

        packages, raw = {}, {}
        os.environ["SOURCE_DATE_EPOCH"] = "1500000000"
        self.addCleanup(os.environ.pop, "SOURCE_DATE_EPOCH")
        for name, run, ansi in (("linux", linux, "utf-8"), ("windows", windows, "cp1252")):
            out = os.path.join(self.tmp.name, name + ".zip")
            result = run("pack", self.plugin, "-o", out, "--tick", "Debug\\panel.obj",
                         "--untick", "data\\empty.txt")
            self.assertEqual(result.returncode, 0, (name, result.stderr))
            # Both are complete for an independent reader.
            self.assertEqual(subprocess.run(["unzip", "-tqq", out]).returncode, 0, name)
            packages[name] = package_entries(out, ansi)
            raw[name] = raw_entries(out, ansi)
        self.assertEqual(list(packages["windows"]), list(packages["linux"]))  # in the same order
        self.assertEqual(packages["windows"], packages["linux"])
        self.assertEqual(raw["windows"], raw["linux"])
        self.assertIn("vyxPluginInfo.xml", packages["linux"])
        self.assertIn("demo-plugin/说明/使用 说明.txt", packages["linux"])
        self.assertIn("demo-plugin/Debug/panel.obj", packages["linux"])
        self.assertNotIn("demo-plugin/data/empty.txt", packages["linux"])

    def test_same_status_for_bad_input(self):
        out = os.path.join(self.tmp.name, "out.zip")
        missing = os.path.join(self.tmp.name, "nope")
        no_descriptor = os.path.join(self.tmp.name, "bare")
        os.makedirs(no_descriptor)
        with open(os.path.join(no_descriptor, "a.txt"), "w") as f:
            f.write("a")
        cases = [
            ("unknown command", ["frob", self.plugin]),
            ("no folder", ["pack"]),
            ("-o without a path", ["pack", self.plugin, "-o"]),
            ("tick of a name not listed", ["pack", self.plugin, "--tick", "missing.txt"]),
            ("missing folder", ["list", missing]),
            ("no descriptor", ["pack", no_descriptor, "-o", out]),
        ]
        for what, args in cases:
            with self.subTest(what):
                expected = linux(*args).returncode
                self.assertNotEqual(expected, 0)
                self.assertEqual(windows(*args).returncode, expected)
                self.assertFalse(os.path.exists(out))


if __name__ == "__main__":
    unittest.main()
