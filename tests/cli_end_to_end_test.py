#!/usr/bin/env python3
"""ferrobox-cli end to end: list and pack a plugin folder, exit codes and messages."""
import os
import random
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile

CLI = os.path.abspath(sys.argv.pop(1) if len(sys.argv) > 1 else "build/bin/ferrobox-cli")
# A preloadable library that makes chosen file operations fail (tests/support/fault_shim.c).
FAULT_SHIM = os.path.abspath(sys.argv.pop(1) if len(sys.argv) > 1 else
                             "build/tests/libferrobox_fault_shim.so")
DESCRIPTOR = '<qbnplugin><property id="p" version="1" type="t" name="n"/></qbnplugin>'


def run(*args, **options):
    return subprocess.run([CLI, *args], capture_output=True, text=True, **options)


def tree(folder):
    """Every name below folder, hidden ones included."""
    return sorted(os.path.relpath(os.path.join(d, n), folder)
                  for d, dirs, files in os.walk(folder) for n in dirs + files)


def read(path):
    with open(path, "rb") as f:
        return f.read()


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
        # Written with -o into a subfolder: once ticked and nested into the next package.
        os.makedirs(os.path.join(self.plugin, "dist"))
        shutil.copy(os.path.join(self.plugin, "demo.zip"),
                    os.path.join(self.plugin, "dist", "plugin.zip"))
        with zipfile.ZipFile(os.path.join(self.plugin, "other.zip"), "w") as archive:
            archive.writestr("readme.txt", "not ours")
        result = run("list", self.plugin)
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = result.stdout.splitlines()
        earlier = [line for line in lines if " demo.zip" in line]
        other = [line for line in lines if " other.zip" in line]
        self.assertEqual(len(earlier), 1, lines)
        self.assertRegex(earlier[0], r"^\[ \] .* demo\.zip  \(earlier package\)$")
        nested = [line for line in lines if "plugin.zip" in line]
        self.assertEqual(len(nested), 1, lines)
        self.assertRegex(nested[0], r"^\[ \] .* dist\\plugin\.zip  \(earlier package\)$")
        self.assertEqual(len(other), 1, lines)
        self.assertRegex(other[0], r"^\[x\] .* other\.zip$")
        # pack starts from the same ticks: a new package under another name leaves the old one out.
        out = os.path.join(self.tmp.name, "renamed.zip")
        result = run("pack", self.plugin, "-o", out)
        self.assertEqual(result.returncode, 0, result.stderr)
        with zipfile.ZipFile(out) as archive:
            names = archive.namelist()
        self.assertNotIn("demo/demo.zip", names)
        self.assertNotIn("demo/dist/plugin.zip", names)
        self.assertIn("demo/other.zip", names)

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


class CliFaultTest(unittest.TestCase):
    """Regressions on the packing road: each test is named after the fault it pins."""

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.root = self.tmp.name
        self.plugin = os.path.join(self.root, "demo")
        write(self.plugin, "main.js", "1")
        write(self.plugin, "cfg/p.info.v1.xml", DESCRIPTOR)
        self.private_tmp = os.path.join(self.root, "tmp")
        os.mkdir(self.private_tmp)
        self.env = dict(os.environ, TMPDIR=self.private_tmp)

    def tearDown(self):
        self.tmp.cleanup()

    def names(self, package):
        """The first entry, then the others sorted (the walk's order is the file system's)."""
        with zipfile.ZipFile(package) as archive:
            names = archive.namelist()
        return names[:1] + sorted(names[1:])

    def test_dot_and_trailing_separator_no_longer_name_the_package(self):
        # "pack ." wrote "..zip" with entries "./…"; "demo/" and "demo/cfg/.." leaked the same way.
        for cwd, folder in ((self.plugin, "."), (self.root, "demo/"), (self.root, "demo/cfg/..")):
            result = run("pack", folder, cwd=cwd)
            self.assertEqual(result.returncode, 0, (folder, result.stderr))
            package = os.path.join(self.plugin, "demo.zip")
            self.assertIn(f"package: {package}\n", result.stdout)
            self.assertEqual(self.names(package),
                             ["vyxPluginInfo.xml", "demo/cfg/p.info.v1.xml", "demo/main.js"])
            os.remove(package)
        self.assertEqual(tree(self.root), ["demo", "demo/cfg", "demo/cfg/p.info.v1.xml",
                                           "demo/main.js", "tmp"])

    def test_backslash_in_a_path_argument_no_longer_names_another_file(self):
        # "my\\plug" packed the decoy "my/plug"; "-o out\\pkg.zip" overwrote "out/pkg.zip".
        write(self.root, "my\\plug/cfg/p.info.v1.xml", DESCRIPTOR)
        write(self.root, "my/plug/cfg/p.info.v1.xml", DESCRIPTOR)
        write(self.root, "out/pkg.zip", "keep")
        before = tree(self.root)
        for args in (["pack", "my\\plug"], ["pack", self.plugin, "-o", "out\\pkg.zip"],
                     ["list", "my\\plug"]):
            result = run(*args, cwd=self.root)
            self.assertEqual(result.returncode, 2, args)
            self.assertIn("backslash", result.stderr)
        self.assertEqual(tree(self.root), before)
        self.assertEqual(read(os.path.join(self.root, "out/pkg.zip")), b"keep")

    def test_files_left_out_are_named_and_exit_3(self):
        # Left-out files were counted, never named, and the run exited 0.
        os.mkfifo(os.path.join(self.plugin, "pipe.txt"))
        out = os.path.join(self.root, "out.zip")
        result = run("pack", self.plugin, "-o", out)
        self.assertEqual(result.returncode, 3, result.stderr)
        self.assertIn("left out pipe.txt", result.stderr)
        self.assertIn("1 listed file(s) could not be read", result.stderr)
        self.assertEqual(self.names(out),
                         ["vyxPluginInfo.xml", "demo/cfg/p.info.v1.xml", "demo/main.js"])

    def test_control_characters_in_printed_names_are_escaped(self):
        # "list" sent file names to the terminal raw: ESC sequences recoloured the screen.
        write(self.plugin, "red\x1b[31m\x07.txt", "x")
        # Names on disk that are not UTF-8 (a stray byte, an overlong "/", a surrogate's encoding)
        # and a C1 control, with what the listing shows for each.
        names = ((b"bad\xff.txt", b"bad\\xff.txt"),
                 (b"long\xc0\xaf.txt", b"long\\xc0\\xaf.txt"),
                 (b"half\xed\xa0\x80.txt", b"half\\xed\\xa0\\x80.txt"),
                 (b"next\xc2\x85line.txt", b"next\\u0085line.txt"))
        for raw, _ in names:
            os.close(os.open(os.path.join(os.fsencode(self.plugin), raw),
                             os.O_CREAT | os.O_WRONLY))
        result = subprocess.run([CLI, "list", self.plugin], capture_output=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn(b"red\\x1b[31m\\x07.txt", result.stdout)
        for _, shown in names:
            self.assertIn(shown, result.stdout)
        self.assertNotIn(b"\x1b", result.stdout)
        self.assertNotIn(b"\x07", result.stdout)
        result.stdout.decode("utf-8")  # nothing that is not UTF-8 reaches the terminal

    def test_empty_output_path_and_full_standard_output_fail(self):
        # "-o ''" used the default package; output to a full disk exited 0.
        result = run("pack", self.plugin, "-o", "")
        self.assertEqual(result.returncode, 2)
        self.assertFalse(os.path.exists(os.path.join(self.plugin, "demo.zip")))
        if os.path.exists("/dev/full"):
            for args in (["list", self.plugin], ["pack", self.plugin]):
                with open("/dev/full", "w") as full:
                    result = subprocess.run([CLI, *args], stdout=full, stderr=subprocess.PIPE,
                                            text=True)
                self.assertNotEqual(result.returncode, 0, args)
                self.assertIn("standard output", result.stderr)

    def test_failed_save_leaves_the_older_package_byte_identical(self):
        # No test pinned "the save fails while an older file stands at the output path"; the
        # failure also came without a reason.
        with open(os.path.join(self.plugin, "big.bin"), "wb") as f:
            f.write(random.Random(1).randbytes(2 << 20))
        out = os.path.join(self.root, "out.zip")
        older = b"older package\0\xff"
        with open(out, "wb") as f:
            f.write(older)

        def small_file_limit():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (256 << 10, 256 << 10))

        result = run("pack", self.plugin, "-o", out, env=self.env, preexec_fn=small_file_limit)
        self.assertEqual(result.returncode, 1)
        self.assertRegex(result.stderr, "打包失败，无法写入打包文件" + out + "：.+")
        self.assertEqual(read(out), older)
        self.assertEqual(os.listdir(self.private_tmp), [])
        self.assertEqual(sorted(os.listdir(self.root)), ["demo", "out.zip", "tmp"])

    def test_descriptor_entry_is_never_dropped(self):
        # A read error on the private descriptor copy left "vyxPluginInfo.xml" out and exited 0.
        out = os.path.join(self.root, "out.zip")
        env = dict(self.env, LD_PRELOAD=FAULT_SHIM, FERROBOX_FAULT_FILE="ferrobox-descriptor-*",
                   FERROBOX_FAULT_CALL="open", FERROBOX_FAULT_ERRNO="EIO",
                   ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0")
        result = run("pack", self.plugin, "-o", out, env=env)
        self.assertEqual(result.returncode, 0, result.stderr)
        with zipfile.ZipFile(out) as archive:
            self.assertEqual(archive.namelist()[0], "vyxPluginInfo.xml")
            self.assertIn(b'<property id="p" version="1" type="t" name="n"/>',
                          archive.read("vyxPluginInfo.xml"))
        self.assertEqual(os.listdir(self.private_tmp), [])
        # A descriptor that cannot be read fails the job with the reason and touches nothing.
        write(self.root, "out.zip", "older")
        result = run("pack", self.plugin, "-o", out,
                     env=dict(env, FERROBOX_FAULT_FILE="p.info.v1.xml"))
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertRegex(result.stderr, "打包失败，.+")
        self.assertEqual(read(out), b"older")

    def test_package_is_flushed_before_and_after_the_rename(self):
        # The package was renamed into place unflushed: a power cut could leave it empty.
        strace = shutil.which("strace")
        if strace is None:
            self.skipTest("strace is not installed")
        log = os.path.join(self.root, "trace")
        out = os.path.join(self.root, "out.zip")
        traced = subprocess.run([strace, "-f", "-y", "-o", log, "-e",
                                 "trace=fsync,fdatasync,rename,renameat,renameat2",
                                 CLI, "pack", self.plugin, "-o", out], capture_output=True)
        if traced.returncode != 0 and not os.path.exists(out):
            self.skipTest("strace cannot trace here: " + traced.stderr.decode(errors="replace"))
        calls = [line.split(None, 1)[1] for line in read(log).decode().splitlines()
                 if "(" in line and "resumed" not in line and "+++" not in line]
        rename = next(i for i, call in enumerate(calls) if call.startswith("rename"))
        self.assertTrue(any("sync(" in c and "ferrobox-partial" in c for c in calls[:rename]),
                        calls)
        self.assertTrue(any("sync(" in c and f"<{self.root}>" in c for c in calls[rename:]),
                        calls)

    def test_signals_remove_what_the_pack_made(self):
        # SIGINT, SIGTERM and SIGHUP left the hidden partial package and the descriptor copy.
        with open(os.path.join(self.plugin, "big.bin"), "wb") as f:
            f.write(random.Random(2).randbytes(96 << 20))
        out = os.path.join(self.root, "out.zip")
        write(self.root, "out.zip", "older")
        for name, status in (("SIGINT", 130), ("SIGTERM", 143), ("SIGHUP", 129)):
            process = subprocess.Popen([CLI, "pack", self.plugin, "-o", out], env=self.env,
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            partial = []
            while not partial and process.poll() is None:
                partial = [n for n in os.listdir(self.root) if n.startswith(".out.zip.")]
                time.sleep(0.002)
            self.assertTrue(partial, f"{name}: the pack ended before it could be interrupted")
            # Found after a kill -9, the hidden name says what it is.
            self.assertTrue(partial[0].endswith(".ferrobox-partial"), partial)
            process.send_signal(getattr(signal, name))
            process.communicate()
            self.assertEqual(process.returncode, status, name)
            self.assertEqual(sorted(os.listdir(self.root)), ["demo", "out.zip", "tmp"], name)
            self.assertEqual(os.listdir(self.private_tmp), [], name)
            self.assertEqual(read(out), b"older", name)


if __name__ == "__main__":
    unittest.main()
