#!/usr/bin/env python3
"""ferrobox-cli end to end: list and pack a plugin folder, exit codes and messages."""
import os
import subprocess
import sys
import tempfile
import unittest
import zipfile

CLI = sys.argv.pop(1) if len(sys.argv) > 1 else "build/bin/ferrobox-cli"
DESCRIPTOR = '<qbnplugin><property id="p" version="1" type="t" name="n"/></qbnplugin>'


def run(*args):
    return subprocess.run([CLI, *args], capture_output=True, text=True)


def write(root, relative, content=""):
    path = os.path.join(root, relative)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(content)
    os.utime(path, (1249549500, 1249549500))  # 2009-08-06 09:05 UTC


class CliTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.plugin = os.path.join(self.tmp.name, "demo")
        write(self.plugin, "a.dll", "x" * 2048)
        write(self.plugin, "cfg/p.info.v1.xml", DESCRIPTOR)
        write(self.plugin, "Debug/a.obj", "obj")
        write(self.plugin, ".git/HEAD", "ref")

    def tearDown(self):
        self.tmp.cleanup()

    def test_list_shows_ticks_sizes_dates_and_names(self):
        result = run("list", self.plugin)
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = sorted(line.split() for line in result.stdout.splitlines())
        self.assertEqual(lines, sorted([
            ["[x]", "2K", "2009-8-6", "9:5", "a.dll"],
            ["[x]", "0K", "2009-8-6", "9:5", "cfg\\p.info.v1.xml"],
            ["[", "]", "0K", "2009-8-6", "9:5", "Debug\\a.obj"],
        ]))

    def test_list_marks_an_earlier_package_unticked(self):
        with zipfile.ZipFile(os.path.join(self.plugin, "demo.zip"), "w") as archive:
            archive.writestr("vyxPluginInfo.xml", DESCRIPTOR)
            archive.writestr("demo/a.dll", "x")
        with zipfile.ZipFile(os.path.join(self.plugin, "other.zip"), "w") as archive:
            archive.writestr("readme.txt", "not ours")
        result = run("list", self.plugin)
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = result.stdout.splitlines()
        earlier = [line for line in lines if " demo.zip" in line]
        other = [line for line in lines if " other.zip" in line]
        self.assertEqual(len(earlier), 1, lines)
        self.assertRegex(earlier[0], r"^\[ \] .* demo\.zip  \(earlier package\)$")
        self.assertEqual(len(other), 1, lines)
        self.assertRegex(other[0], r"^\[x\] .* other\.zip$")

    def test_pack_with_default_path_and_tick_adjustments(self):
        result = run("pack", self.plugin, "--tick", "Debug/a.obj", "--untick", "a.dll")
        self.assertEqual(result.returncode, 0, result.stderr)
        package = os.path.join(self.plugin, "demo.zip")
        self.assertIn(f"package: {package}", result.stdout)
        self.assertIn("entries: 3", result.stdout)
        with zipfile.ZipFile(package) as archive:
            names = archive.namelist()
            self.assertEqual(names[0], "vyxPluginInfo.xml")
            self.assertEqual(sorted(names[1:]), ["demo/Debug/a.obj", "demo/cfg/p.info.v1.xml"])
        # Packing again replaces the package and never nests the old one.
        self.assertEqual(run("pack", self.plugin, "--tick", "demo.zip").returncode, 0)
        with zipfile.ZipFile(package) as archive:
            self.assertNotIn("demo/demo.zip", archive.namelist())

    def test_failures_and_usage(self):
        os.remove(os.path.join(self.plugin, "cfg/p.info.v1.xml"))
        out = os.path.join(self.tmp.name, "out.zip")
        result = run("pack", self.plugin, "-o", out)
        self.assertEqual(result.returncode, 1)
        self.assertIn("打包失败，没有找到插件的配置文件！", result.stderr)
        self.assertFalse(os.path.exists(out))
        for args in ([], ["pack"], ["frob", self.plugin], ["pack", self.plugin, "-o"],
                     ["pack", self.plugin, "--tick", "missing.txt"],
                     ["list", os.path.join(self.tmp.name, "nope")]):
            self.assertEqual(run(*args).returncode, 2, args)
        help_text = run("--help")
        self.assertEqual(help_text.returncode, 0)
        self.assertIn("--untick", help_text.stdout)


if __name__ == "__main__":
    unittest.main()
