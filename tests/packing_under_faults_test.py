#!/usr/bin/env python3
"""ferrobox-cli pack under injected faults: each row makes one file operation fail (through the
preloaded fault library) and says what the user must get. A package is published only when every
byte in it is right, the descriptor entry is present and every ticked file is in it or reported;
otherwise the pack fails with a reason, and the package that stood at the path before is kept.

Every published package is read back by two independent readers: Info-ZIP unzip and Python.
"""
import os
import resource
import subprocess
import sys
import tempfile
import unittest
import zipfile

CLI = sys.argv.pop(1) if len(sys.argv) > 1 else "build/bin/ferrobox-cli"
SHIM = sys.argv.pop(1) if len(sys.argv) > 1 else "build/tests/libferrobox_fault_shim.so"
DESCRIPTOR = '<qbnplugin><property id="p" version="1" type="t" name="n"/></qbnplugin>'
OLD_PACKAGE = b"an earlier package, to be kept when packing fails"
# Larger than the size up to which the packer reads a file whole: read and deflated in pieces.
BIG_SIZE = (64 << 20) + (1 << 20)


def write(root, relative, content):
    path = os.path.join(root, relative)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(content.encode() if isinstance(content, str) else content)
    return path


class Row:
    def __init__(self, name, call, file, errno=None, *, skip=0, size=None, big=False, fails=None,
                 left_out=(), says=None, either=False):
        self.name = name
        self.environment = {"FERROBOX_FAULT_CALL": call, "FERROBOX_FAULT_FILE": file,
                            "FERROBOX_FAULT_SKIP": str(skip)}
        if errno:
            self.environment["FERROBOX_FAULT_ERRNO"] = errno
        if size is not None:
            self.environment["FERROBOX_FAULT_SIZE"] = str(size)
        self.big = big
        self.fails = fails  # the reason the pack fails with; None: the package is published
        self.left_out = left_out  # listed names missing from a published package
        self.says = says  # what standard error must hold besides
        self.either = either  # failing and publishing a complete package are both right


ROWS = [
    # A source that is not there for this user is left out, by name.
    Row("source gone", "open", "a.txt", "ENOENT", left_out=["a.txt"]),
    Row("source not permitted", "open", "a.txt", "EACCES", left_out=["a.txt"]),
    # Any other failure to read a source fails the pack, naming the file and the system's error.
    Row("source open, too many files", "open", "a.txt", "EMFILE",
        fails="读取失败：demo\\a.txt：Too many open files"),
    Row("source open, file table full", "open", "a.txt", "ENFILE",
        fails="读取失败：demo\\a.txt：Too many open files in system"),
    Row("source read, input/output error", "read", "a.txt", "EIO",
        fails="读取失败：demo\\a.txt：Input/output error"),
    Row("source read, no memory", "read", "a.txt", "ENOMEM",
        fails="读取失败：demo\\a.txt：Cannot allocate memory"),
    Row("large source, input/output error midway", "read", "big.txt", "EIO", skip=20, big=True,
        fails="读取失败：demo\\big.txt：Input/output error"),
    # A large file rewritten while it is read: a torn but self-consistent entry is published.
    Row("large source changes while read", "change", "big.txt", big=True),
    Row("large source shrinks while read", "shrink", "big.txt", size=BIG_SIZE // 2, big=True,
        fails="文件在打包时被改动：demo\\big.txt"),
    # A log or build output still being written must not be shipped cut off at its listed size.
    Row("large source grows while read", "grow", "big.txt", size=BIG_SIZE + 4096, big=True,
        fails="文件在打包时被改动：demo\\big.txt"),
    # The walk: a folder out of this user's reach is left out by name; the system failing to open
    # one fails the pack, which once shipped the package without it and called the folder a file.
    Row("folder not permitted", "open", "sub", "EACCES", left_out=["sub/c.txt"],
        says="left out sub (folder could not be read: Permission denied)"),
    Row("folder open, too many files", "open", "sub", "EMFILE",
        fails="无法读取文件夹：sub：Too many open files"),
    # The descriptor is read once, into memory: a read error fails the pack as unreadable.
    Row("descriptor read, input/output error", "read", "p.info.v1.xml", "EIO",
        fails="配置文件读取错误"),
    # Threads: the command line's signal thread starts first, then the compressing threads. With
    # none of those, the pack fails with the reason; with one, it only runs slower.
    Row("no compressing thread starts", "thread", "*", skip=1, fails="无法启动打包线程："),
    Row("one compressing thread starts", "thread", "*", skip=2),
    Row("destination full", "write", "*out.zip*", "ENOSPC",
        fails="写入失败：No space left on device"),
    Row("destination write, input/output error", "write", "*out.zip*", "EIO",
        fails="写入失败：Input/output error"),
    Row("destination flush fails", "fsync", "*out.zip*", "EIO", fails="Input/output error"),
]


class PackingUnderFaultsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.shared = tempfile.TemporaryDirectory()
        lines = b"".join(b"%09d plugin resource line\n" % i for i in range(BIG_SIZE // 30 + 1))
        cls.big = write(cls.shared.name, "big.txt", lines[:BIG_SIZE])

    @classmethod
    def tearDownClass(cls):
        cls.shared.cleanup()

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.plugin = os.path.join(self.tmp.name, "demo")
        self.temporary = os.path.join(self.tmp.name, "tmp")
        os.makedirs(self.temporary)
        self.files = {
            "a.txt": "alpha\n" * 5000,
            "b.txt": "beta\n",
            "sub/c.txt": "gamma\n",
            "cfg/p.info.v1.xml": DESCRIPTOR,
        }
        for name, content in self.files.items():
            write(self.plugin, name, content)
        self.out_folder = os.path.join(self.tmp.name, "out")
        self.package = write(self.out_folder, "out.zip", OLD_PACKAGE)

    def tearDown(self):
        self.tmp.cleanup()

    def pack(self, environment, limit_files=None):
        env = dict(os.environ, TMPDIR=self.temporary, **environment)
        if environment:
            env["LD_PRELOAD"] = SHIM
            # Sanitizer runtimes want to come first; the fault library only wraps file calls.
            env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0"

        def lower_limit():
            if limit_files:
                resource.setrlimit(resource.RLIMIT_NOFILE, (limit_files, limit_files))

        return subprocess.run([CLI, "pack", self.plugin, "-o", self.package], env=env,
                              capture_output=True, text=True, preexec_fn=lower_limit)

    def check_package(self, expected_names):
        unzip = subprocess.run(["unzip", "-tqq", self.package], capture_output=True, text=True)
        self.assertEqual(unzip.returncode, 0, unzip.stdout + unzip.stderr)
        with zipfile.ZipFile(self.package) as archive:
            self.assertIsNone(archive.testzip())
            names = archive.namelist()
        self.assertEqual(names[0], "vyxPluginInfo.xml")
        self.assertEqual(sorted(names[1:]), sorted("demo/" + name for name in expected_names))

    def check_nothing_left(self):
        with open(self.package, "rb") as f:
            self.assertEqual(f.read(), OLD_PACKAGE, "the earlier package was touched")
        self.assertEqual(os.listdir(self.out_folder), ["out.zip"])
        self.assertEqual(os.listdir(self.temporary), [])

    def test_fault_table(self):
        for row in ROWS:
            with self.subTest(row.name):
                self.tearDown()
                self.setUp()
                self.run_row(row)

    def run_row(self, row):
        names = list(self.files)
        if row.big:
            os.link(self.big, os.path.join(self.plugin, "big.txt"))
            names.append("big.txt")
        result = self.pack(row.environment)
        if row.either and result.returncode == 0:
            self.check_package(names)
            return
        if row.fails is not None:
            self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
            self.check_nothing_left()
            self.assertIn("打包失败，", result.stderr)
            self.assertIn(row.fails, result.stderr)
            return
        self.check_package([name for name in names if name not in row.left_out])
        self.assertEqual(result.returncode, 3 if row.left_out else 0, result.stderr)
        for name in row.left_out if row.says is None else ():
            self.assertIn(name, result.stderr)
        if row.says is not None:
            self.assertIn(row.says, result.stderr)

    def test_a_walk_that_runs_out_of_open_files_fails_list_and_pack(self):
        # Deeper than the limit lets the walk hold its folders open: listing the deep folders as
        # empty files and packing without them once passed for success.
        write(self.plugin, "/".join(f"level{i}" for i in range(12)) + "/deep.txt", "deep\n")
        env = dict(os.environ, TMPDIR=self.temporary)
        limit = lambda: resource.setrlimit(resource.RLIMIT_NOFILE, (8, 8))
        listed = subprocess.run([CLI, "list", self.plugin], env=env, capture_output=True,
                                text=True, preexec_fn=limit)
        self.assertEqual(listed.returncode, 1, listed.stdout + listed.stderr)
        self.assertIn("cannot read folder level", listed.stderr)
        self.assertIn("Too many open files", listed.stderr)
        self.assertNotIn("deep.txt", listed.stdout)
        packed = subprocess.run([CLI, "pack", self.plugin, "-o", self.package], env=env,
                                capture_output=True, text=True, preexec_fn=limit)
        self.assertEqual(packed.returncode, 1, packed.stdout + packed.stderr)
        self.assertIn("打包失败，无法读取文件夹：level", packed.stderr)
        self.check_nothing_left()

    def test_a_plugin_folder_named_like_the_descriptor_entry_is_refused(self):
        # Its files stood under a folder named like the file beside it: unzip and Python could not
        # unpack the package, and the pack exited 0.
        plugin = os.path.join(self.tmp.name, "vyxPluginInfo.xml")
        os.rename(self.plugin, plugin)
        result = subprocess.run([CLI, "pack", plugin, "-o", self.package], capture_output=True,
                                text=True, env=dict(os.environ, TMPDIR=self.temporary))
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        self.assertIn("打包失败，插件文件夹与打包文件中的配置文件同名", result.stderr)
        self.check_nothing_left()

    def test_many_folders_pack_completely_under_a_low_open_file_limit(self):
        names = list(self.files)
        for i in range(2000):
            name = f"f{i:04d}/x.txt"
            write(self.plugin, name, f"file {i}\n")
            names.append(name)
        result = self.pack({}, limit_files=64)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn(f"entries: {len(names) + 1}", result.stdout)
        self.check_package(names)


if __name__ == "__main__":
    unittest.main()
