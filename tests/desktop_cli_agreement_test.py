#!/usr/bin/env python3
"""The desktop's file list and `ferrobox-cli list --json` agree on hostile trees.

Usage: desktop_cli_agreement_test.py DESKTOP_LIST_DUMP FERROBOX_CLI FAULT_SHIM

Each tree is listed by the desktop's list on the Qt backend (offscreen, desktop_list_dump) and by
the command line; both must show the same names in the same order with the same ticks, and each
row the reason the tree was built to give it (none for the rest). A folder made unreadable is
refused by the fault shim as well as by its mode, so that the case holds also for root.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

DUMP, CLI, SHIM = sys.argv[1:4]

# (desktop's reason line, list --json's reason kind, its text); None: starts ticked.
ARTEFACT = ("生成文件（含有“Debug”）", "build-artefact", "build artefact: Debug")
IGNORED = (".ferroboxignore 第1行", "ignore-file", ".ferroboxignore line 1")
EARLIER = ("以前生成的插件包", "earlier-package", "earlier package")
PRIVATE_KEY = ("疑似机密文件：私钥", "secret", "looks like a secret: private key")
ENVIRONMENT = ("疑似机密文件：环境变量文件", "secret", "looks like a secret: environment file")
DEVICE = ("在 Windows 上无法解压：含设备保留名", "host-name",
          "cannot be unpacked on Windows: a reserved device name")
TRAILING = ("在 Windows 上无法解压：以句点或空格结尾", "host-name",
            "cannot be unpacked on Windows: ends in a full stop or a space")
FORBIDDEN = ("在 Windows 上无法解压：含 Windows 不允许的字符", "host-name",
             "cannot be unpacked on Windows: holds a character Windows forbids")


def twin(other):
    return (f"在 Windows 上无法解压：与 {other} 仅大小写不同", "host-name",
            f"cannot be unpacked on Windows: differs from {other} only in case")


def outside(target):
    return (f"链接到插件文件夹以外：{target}", "outside-link",
            f"link to outside the plugin folder: {target}")


def write(root, relative, content="x"):
    path = os.path.join(root, relative)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(content)


class DesktopCliAgreementTest(unittest.TestCase):
    def setUp(self):
        self.temp = tempfile.mkdtemp(prefix="ferrobox-agree-")
        self.root = os.path.join(self.temp, "plugin")
        os.mkdir(self.root)
        self.env = dict(os.environ, LD_PRELOAD=SHIM, FERROBOX_FAULT_CALL="open",
                        FERROBOX_FAULT_FILE="locked", FERROBOX_FAULT_ERRNO="EACCES",
                        QT_QPA_PLATFORM="offscreen",
                        ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") +
                        ":verify_asan_link_order=0")
        self.env.pop("FERROBOX_ROW_LIMIT", None)

    def tearDown(self):
        for folder, dirs, _ in os.walk(self.temp):
            for name in dirs:
                os.chmod(os.path.join(folder, name), 0o755)
        shutil.rmtree(self.temp)

    def rows(self, row_limit=None):
        """The desktop's rows and the command line's, each as (name, ticked, reason)."""
        dump = [DUMP, self.root] + ([str(row_limit)] if row_limit else [])
        desktop = subprocess.run(dump, capture_output=True, env=self.env, timeout=60)
        self.assertEqual(desktop.returncode, 0, desktop.stderr.decode(errors="replace"))
        env = dict(self.env, **({"FERROBOX_ROW_LIMIT": str(row_limit)} if row_limit else {}))
        cli = subprocess.run([CLI, "list", self.root, "--json"], capture_output=True, env=env,
                             timeout=60)
        self.assertEqual(cli.returncode, 1 if row_limit else 0,
                         cli.stderr.decode(errors="replace"))
        shown = []
        for row in json.loads(desktop.stdout)["files"]:
            # The tooltip: the name, then the reason when there is one, then the size in bytes.
            lines = row["tooltip"].split("\n")
            self.assertEqual(lines[0], row["name"])
            self.assertTrue(lines[-1].endswith(" 字节"), row["tooltip"])
            shown.append((row["name"], row["ticked"], lines[1] if len(lines) == 3 else None))
        listed = [(row["name"], row["ticked"], row["reason"])
                  for row in json.loads(cli.stdout)["files"]]
        return shown, listed

    def assertAgree(self, reasons, row_limit=None):
        shown, listed = self.rows(row_limit)
        self.assertEqual([(name, ticked) for name, ticked, _ in shown],
                         [(name, ticked) for name, ticked, _ in listed])
        for (name, _, line), (_, _, reason) in zip(shown, listed):
            want = reasons.get(name)
            self.assertEqual(line, want and want[0], name)
            self.assertEqual(reason, want and {"kind": want[1], "text": want[2]}, name)
        return shown

    def test_every_kind_of_reason_and_names_windows_cannot_unpack(self):
        write(self.root, "vyxPluginInfo.xml", "<PluginInfo/>")
        write(self.root, ".ferroboxignore", "*.md\n[unclosed\n")
        for name in ["main.js", "Debug/a.obj", "Debug/aux.txt", "README.md", "prod.env",
                     "Readme.txt", "README.TXT", "aux.txt", "trail.", "a:b", "sub/Data.bin",
                     "SUB/data.bin", "odd\x1b\"name.txt", "docs/NOTES.md", "back\\slash.txt",
                     "x" * 200 + "/" + "y" * 70, "locked/in.txt", "深/文件.txt"]:
            write(self.root, name)
        write(self.root, "id_rsa", "-----BEGIN RSA PRIVATE KEY-----\n")
        with zipfile.ZipFile(os.path.join(self.root, "old.zip"), "w") as package:
            package.writestr("vyxPluginInfo.xml", "<x/>")
        os.chmod(os.path.join(self.root, "locked"), 0)
        write(self.temp, "secret.txt")
        os.symlink(os.path.join(self.temp, "secret.txt"), os.path.join(self.root, "out.txt"))
        os.symlink(self.temp, os.path.join(self.root, "up"))
        os.symlink(self.root, os.path.join(self.root, "loop"))
        # The later of two case twins is named: the list's order decides which that is.
        shown = self.assertAgree({
            "Debug\\a.obj": ARTEFACT, "Debug\\aux.txt": ARTEFACT, "README.md": IGNORED,
            "docs\\NOTES.md": IGNORED, "prod.env": ENVIRONMENT, "id_rsa": PRIVATE_KEY,
            "old.zip": EARLIER, "aux.txt": DEVICE, "trail.": TRAILING, "a:b": FORBIDDEN,
            "odd\x1b\"name.txt": FORBIDDEN, "Readme.txt": twin("README.TXT"),
            "sub\\Data.bin": twin("SUB\\data.bin"),
            "out.txt": outside(os.path.join(self.temp, "secret.txt")),
            "up\\secret.txt": outside(os.path.join(self.temp, "secret.txt")),
        })
        names = [name for name, _, _ in shown]
        self.assertIn("locked", names)  # the folder out of reach has a row of its own
        self.assertIn("深\\文件.txt", names)
        for left_out in ["back\\slash.txt", "loop\\main.js"]:
            self.assertNotIn(left_out, names)
        self.assertFalse([name for name in names if name.startswith("up\\plugin")])

    def test_more_files_than_the_row_limit(self):
        for i in range(30):
            write(self.root, f"f{i:02}.txt")
        write(self.root, "Debug/late.obj")
        shown = self.assertAgree({"Debug\\late.obj": ARTEFACT}, row_limit=7)
        self.assertEqual(len(shown), 7)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
