#!/usr/bin/env python3
"""ferrobox-cli.exe under Wine names entries in the ANSI code page, the host MS-DOS, and falls back
to UTF-8 with the language-encoding flag for names that code page cannot hold exactly.

Usage: entry_names_test.py FERROBOX_CLI_EXE WINE_RUN WINE_PREFIX
The ANSI code page follows the locale Wine starts in: zh_CN gives 936, en_US gives 1252. Both are
UTF-8 locales, built privately with localedef (LOCPATH): in the C locale Wine reads the Linux file
names as ASCII and garbles every other character. Names are checked with Python's zipfile,
decoding the raw name bytes itself.
"""
import os
import subprocess
import sys
import tempfile
import unittest
import zipfile

CLI, WINE_RUN, WINE_PREFIX = sys.argv[1:4]
del sys.argv[1:4]
DESCRIPTOR = '<qbnplugin><property id="p" version="1" type="t" name="n"/></qbnplugin>'
UTF8_FLAG = 1 << 11

# File name below the plugin folder, then how each code page stores it: the code page's own
# bytes, or None when only UTF-8 with the flag holds it exactly.
NAMES = [
    ("readme.txt", "ascii", "ascii"),
    ("说明.txt", "cp936", None),
    # The second byte of 乗 in code page 936 is a backslash: it must not become a separator.
    ("乗/x.txt", "cp936", None),
    ("café.txt", "cp936", "cp1252"),
    # Code page 1252 has no ā, only the look-alike "a" that a best-fit conversion picks.
    ("ā.txt", "cp936", None),
    # Neither has Hangul: a default character would make it "??.txt".
    ("한국.txt", None, None),
]


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


class EntryNamesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.locales = tempfile.TemporaryDirectory()
        for name in ("zh_CN", "en_US"):
            subprocess.run(["localedef", "-i", name, "-f", "UTF-8",
                            os.path.join(cls.locales.name, name + ".UTF-8")], check=True)

    @classmethod
    def tearDownClass(cls):
        cls.locales.cleanup()

    def pack(self, locale):
        tmp = tempfile.TemporaryDirectory()
        self.addCleanup(tmp.cleanup)
        plugin = os.path.join(tmp.name, "demo")
        os.makedirs(os.path.join(plugin, "cfg"))
        with open(os.path.join(plugin, "cfg", "p.info.v1.xml"), "w") as f:
            f.write(DESCRIPTOR)
        for name, _, _ in NAMES:
            path = os.path.join(plugin, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(name)
        package = os.path.join(tmp.name, "demo.zip")
        environment = dict(os.environ, LOCPATH=self.locales.name, LANG=locale, LC_ALL=locale)
        result = subprocess.run([WINE_RUN, WINE_PREFIX, CLI, "pack", windows_path(plugin), "-o",
                                 windows_path(package)], capture_output=True, env=environment)
        self.assertEqual(result.returncode, 0, result.stderr.decode(errors="replace"))
        with zipfile.ZipFile(package) as archive:
            entries = {}
            for info in archive.infolist():
                self.assertEqual(info.create_system, 0, info.filename)  # MS-DOS
                # zipfile decodes unflagged names as code page 437; that gives the bytes back.
                flagged = bool(info.flag_bits & UTF8_FLAG)
                raw = info.filename.encode("utf-8" if flagged else "cp437")
                entries[raw] = (flagged, archive.read(info))
            return entries

    def check(self, locale, column):
        entries = self.pack(locale)
        for name, *encodings in NAMES:
            with self.subTest(locale=locale, name=name):
                encoding = encodings[column]
                full = "demo/" + name
                raw = full.encode(encoding or "utf-8")
                self.assertTrue(raw in entries, f"{raw!r} not among {sorted(entries)}")
                flagged, content = entries[raw]
                self.assertEqual(flagged, encoding is None)
                self.assertEqual(content, name.encode("utf-8"))
        self.assertIn(b"vyxPluginInfo.xml", entries)

    def test_chinese_code_page(self):
        self.check("zh_CN.UTF-8", 0)

    def test_western_code_page(self):
        self.check("en_US.UTF-8", 1)


if __name__ == "__main__":
    unittest.main()
