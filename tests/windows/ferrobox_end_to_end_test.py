#!/usr/bin/env python3
"""ferrobox.exe under Wine on a virtual display, driven by ferrobox_end_to_end.exe as an author
would: the demo plugin's folder typed and Enter, the rows with their ticks, the pack command's
proposal, the package, a failing pack, and Esc. The package must hold what ferrobox-cli packs for
the same ticks. Pictures of the dialogs go to the screenshot folder.
Usage: ferrobox_end_to_end_test.py SCREENSHOTS FERROBOX_EXE DRIVER_EXE -- GUI_RUN... -- CLI..."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
DEMO = os.path.join(SOURCE, "examples", "demo-plugin")


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def cli_path(path):
    """A path as the command line under test takes it: the Windows one wants Windows paths."""
    return windows_path(path) if CLI[-1].lower().endswith(".exe") else path


def entries(package):
    with zipfile.ZipFile(package) as archive:
        return [(info.filename, archive.read(info)) for info in archive.infolist()]


class FerroboxEndToEndTest(unittest.TestCase):
    def test_type_the_folder_pack_fail_and_leave(self):
        with tempfile.TemporaryDirectory() as work:
            plugin = os.path.join(work, "gui", "demo-plugin")
            shutil.copytree(DEMO, plugin)
            shutil.copytree(DEMO, os.path.join(work, "cli", "demo-plugin"))
            os.makedirs(SHOTS, exist_ok=True)
            run = subprocess.run(
                [*GUI_RUN, DRIVER, windows_path(FERROBOX), windows_path(plugin),
                 windows_path(SHOTS)],
                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=400)
            output = run.stdout.decode("utf-8", "replace")
            self.assertEqual(run.returncode, 0, output + run.stderr.decode("utf-8", "replace"))
            facts = [line.split(" ", 1) for line in output.splitlines() if " " in line]
            rows = [(key == "row+", value) for key, value in facts if key.startswith("row")]
            first = {key: value for key, value in reversed(facts)}

            # The rows and ticks are the command line's listing of the same folder.
            listing = subprocess.run([*CLI, "list", cli_path(os.path.join(work, "cli", "demo-plugin"))],
                                     stdout=subprocess.PIPE, check=True).stdout.decode("utf-8")
            expected = []
            for line in listing.splitlines():
                # "[x] SIZE  DATE(16)  NAME", the date padded to its widest, then why a file
                # starts unticked, in brackets.
                match = re.match(r"\[(x| )\] +\S+  .{16}  (.*?)(  \(.*\))?$", line)
                if match:
                    expected.append((match.group(1) == "x", match.group(2).replace("/", "\\")))
            self.assertEqual(sorted(rows, key=lambda row: row[1]),
                             sorted(expected, key=lambda row: row[1]))
            self.assertIn((False, "Debug\\panel.obj"), rows)

            self.assertEqual(first["proposed"], "demo-plugin.zip")
            self.assertEqual(first["folder"].lower(), windows_path(plugin).lower())
            self.assertRegex(first["success"], r"^打包成功,用时:\d+秒")
            self.assertEqual(first["button"], "确定")
            self.assertEqual(first["f5"], "refreshed")
            # After a pack the program holds no folder: the plugin folder could be renamed.
            self.assertEqual(first["renamed"], "yes")
            self.assertTrue(first["failure"].startswith("打包失败，"), first["failure"])
            self.assertEqual(first["exit"], "2")

            package = os.path.join(plugin, "demo-plugin.zip")
            reference = os.path.join(work, "reference.zip")
            # The same folder, since the walk's order is the directory's own: two copies of a
            # folder may list in different orders. The program's package there starts unticked.
            subprocess.run([*CLI, "pack", cli_path(plugin), "-o", cli_path(reference)],
                           stdout=subprocess.DEVNULL, check=True)
            self.assertEqual(entries(package), entries(reference))
            self.assertFalse(os.path.exists(os.path.join(plugin, "nothing-ticked.zip")))
            for name in ("main-dialog.png", "progress-success.png", "progress-failure.png"):
                self.assertTrue(os.path.getsize(os.path.join(SHOTS, name)) > 0, name)


if __name__ == "__main__":
    first_split = sys.argv.index("--")
    second_split = sys.argv.index("--", first_split + 1)
    SHOTS, FERROBOX, DRIVER = sys.argv[1:first_split]
    GUI_RUN = sys.argv[first_split + 1:second_split]
    CLI = sys.argv[second_split + 1:]
    unittest.main(argv=sys.argv[:1])
