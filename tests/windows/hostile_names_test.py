#!/usr/bin/env python3
"""ferrobox-cli.exe under Wine on names that only Windows reads specially: files named like devices
(CON, nul.dll, COM1.txt) start unticked and named, and are refused by name when ticked, instead
of failing the pack with the system's "Bad device type"; and a plugin folder at a drive root
(P:\\, P:, P:\\.) gives entry names without the drive and no package named after it.

Usage: hostile_names_test.py FERROBOX_CLI_EXE WINE_RUN WINE_PREFIX
The drive is a link in the prefix's dosdevices folder, as winecfg makes one.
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
DEVICE_NAMES = ["CON", "NUL", "nul.dll", "PRN.txt", "AUX", "LPT9", "COM1.txt"]
DRIVE = "p:"


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def write(root, relative, content):
    path = os.path.join(root, relative)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(content)


def run(*args):
    result = subprocess.run([WINE_RUN, WINE_PREFIX, CLI, *args], capture_output=True)
    return result.returncode, result.stdout.decode(errors="replace"), \
        result.stderr.decode(errors="replace")


def entry_names(package):
    with zipfile.ZipFile(package) as archive:
        return archive.namelist()


class HostileNamesTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)
        self.package = os.path.join(self.tmp.name, "out.zip")

    def test_files_named_like_devices_start_unticked_and_are_refused_by_name(self):
        plugin = os.path.join(self.tmp.name, "demo")
        write(plugin, "cfg/p.info.v1.xml", DESCRIPTOR)
        write(plugin, "readme.txt", "readme")
        for name in DEVICE_NAMES:
            write(plugin, "dev/" + name, "not a device here")
        # They failed the whole pack with "Bad device type"; now they start unticked, saying why.
        status, listing, errors = run("list", windows_path(plugin))
        self.assertEqual(status, 0, errors)
        for name in DEVICE_NAMES:
            with self.subTest(name):
                self.assertRegex(listing, rf"(?m)^\[ \] .*  dev\\{name}  "
                                          r"\(cannot be unpacked on Windows: a reserved device name\)\r?$")
        status, _, errors = run("pack", windows_path(plugin), "-o", windows_path(self.package))
        self.assertEqual(status, 0, errors)
        self.assertEqual(sorted(entry_names(self.package)),
                         ["demo/cfg/p.info.v1.xml", "demo/readme.txt", "vyxPluginInfo.xml"])
        # Ticked by hand, they are refused by name, and the package made before stays.
        ticks = [arg for name in DEVICE_NAMES for arg in ("--tick", "dev\\" + name)]
        status, _, errors = run("pack", windows_path(plugin), "-o", windows_path(self.package),
                                *ticks)
        self.assertEqual(status, 1, errors)
        for name in DEVICE_NAMES:
            with self.subTest(name):
                self.assertIn(f"dev\\{name}（含设备保留名）", errors)
        self.assertEqual(len(entry_names(self.package)), 3)

    def test_a_plugin_folder_at_a_drive_root_gives_no_drive_in_entry_names(self):
        plugin = os.path.join(self.tmp.name, "root")
        write(plugin, "cfg/p.info.v1.xml", DESCRIPTOR)
        write(plugin, "readme.txt", "readme")
        # The author's own file of that name would overwrite the reduced descriptor on unpacking.
        write(plugin, "vyxPluginInfo.xml", "the plugin's own")
        run("--help")  # makes the prefix, should no test have made it yet
        drive = os.path.join(WINE_PREFIX, "dosdevices", DRIVE)
        if os.path.lexists(drive):
            os.remove(drive)
        os.symlink(plugin, drive)
        self.addCleanup(os.remove, drive)
        for form in ("P:\\", "P:", "P:\\.", "p:/"):
            with self.subTest(form):
                if os.path.exists(self.package):
                    os.remove(self.package)
                status, _, errors = run("pack", form, "-o", windows_path(self.package))
                self.assertEqual(status, 3, errors)
                self.assertIn("left out vyxPluginInfo.xml", errors)
                names = entry_names(self.package)
                self.assertEqual(names[0], "vyxPluginInfo.xml")
                self.assertEqual(sorted(names[1:]), ["cfg/p.info.v1.xml", "readme.txt"])
                with zipfile.ZipFile(self.package) as archive:
                    self.assertIn(b"<qbnplugin>", archive.read("vyxPluginInfo.xml"))
                # No name to give a default package: not P:\P:.zip, a stream of the drive's root.
                status, _, errors = run("pack", form)
                self.assertEqual(status, 2, errors)
                self.assertIn("use -o", errors)
                self.assertEqual(sorted(os.listdir(plugin)),
                                 ["cfg", "readme.txt", "vyxPluginInfo.xml"])


if __name__ == "__main__":
    unittest.main()
