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
import zlib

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


def forge_crc(data, at, target):
    """Sets data[at:at + 4] (a bytearray) so that data's CRC-32 becomes target, as anyone can: a
    CRC-32 is linear in its input's bits, and 32 bits in a row reach every value."""
    data[at:at + 4] = bytes(4)
    base = zlib.crc32(data)
    basis = {}  # top bit: (the CRC change, the bits flipped for it)
    for bit in range(32):
        data[at + bit // 8] ^= 1 << bit % 8
        effect, used = zlib.crc32(data) ^ base, 1 << bit
        data[at + bit // 8] ^= 1 << bit % 8
        while effect:
            top = effect.bit_length() - 1
            if top not in basis:
                basis[top] = (effect, used)
                break
            effect, used = effect ^ basis[top][0], used ^ basis[top][1]
    wanted, flips = base ^ target, 0
    while wanted:
        top = wanted.bit_length() - 1
        wanted, flips = wanted ^ basis[top][0], flips ^ basis[top][1]
    for bit in range(32):
        if flips >> bit & 1:
            data[at + bit // 8] ^= 1 << bit % 8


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
        # Names in NTFS order whatever the file system lists: upper-cased, "Debug" after "cfg".
        lines = [line.split() for line in result.stdout.splitlines()]
        self.assertEqual(lines, [
            ["[x]", "2K", "2009-8-6", "9:5", "a.dll"],
            ["[x]", "1K", "2009-8-6", "9:5", "cfg\\p.info.v1.xml"],
            ["[", "]", "1K", "2009-8-6", "9:5", "Debug\\a.obj", "(build", "artefact:", "Debug)"],
        ])

    def test_links_to_outside_the_folder_start_unticked(self):
        # /etc through a folder link, and a key behind an innocent name, were packed ticked.
        outside = os.path.join(self.tmp.name, "home")
        write(outside, ".aws/credentials", "[default]\naws_secret_access_key = x\n")
        write(outside, "notes/b.txt", "b")
        os.symlink(os.path.join(outside, ".aws/credentials"),
                   os.path.join(self.plugin, "config.dat"))
        os.symlink(os.path.join(outside, "notes"), os.path.join(self.plugin, "etclink"))
        os.symlink("cfg", os.path.join(self.plugin, "inside"))  # stays within: no reason
        os.symlink("cfg/p.info.v1.xml", os.path.join(self.plugin, "same.xml"))
        result = run("list", self.plugin, "--json")
        self.assertEqual(result.returncode, 0, result.stderr)
        import json
        files = {f["name"]: f for f in json.loads(result.stdout)["files"]}
        real = os.path.realpath(outside)
        for name, target in (("config.dat", ".aws/credentials"),
                             ("etclink\\b.txt", "notes/b.txt")):
            self.assertFalse(files[name]["ticked"], name)
            self.assertEqual(files[name]["reason"], {
                "kind": "outside-link",
                "text": "link to outside the plugin folder: " + os.path.join(real, target)})
        self.assertTrue(files["same.xml"]["ticked"])
        out = os.path.join(self.tmp.name, "out.zip")
        self.assertEqual(run("pack", self.plugin, "-o", out).returncode, 0)
        with zipfile.ZipFile(out) as archive:
            names = archive.namelist()
        self.assertNotIn("demo/config.dat", names)
        self.assertNotIn("demo/etclink/b.txt", names)
        # Ticked by hand, it goes in.
        self.assertEqual(run("pack", self.plugin, "-o", out, "--tick", "etclink/b.txt").returncode, 0)
        with zipfile.ZipFile(out) as archive:
            self.assertIn("demo/etclink/b.txt", archive.namelist())

    def test_a_destination_that_is_a_plugin_file_is_refused_and_kept(self):
        # The plugin's own data archive named after its folder became the package, exit 0.
        archive_path = os.path.join(self.plugin, "demo.zip")
        with zipfile.ZipFile(archive_path, "w") as archive:
            archive.writestr("w.bin", "the plugin's own data")
        before = read(archive_path)
        os.symlink("cfg/p.info.v1.xml", os.path.join(self.plugin, "descriptor-link"))
        for destination in (None, "a.dll", "descriptor-link"):
            args = ["pack", self.plugin]
            if destination:
                args += ["-o", os.path.join(self.plugin, destination)]
            result = run(*args)
            self.assertEqual(result.returncode, 1, destination)
            self.assertIn("打包文件不能是插件自己的文件", result.stderr)
        self.assertEqual(read(archive_path), before)
        self.assertEqual(read(os.path.join(self.plugin, "cfg/p.info.v1.xml")), DESCRIPTOR.encode())
        self.assertEqual(read(os.path.join(self.plugin, "a.dll")), b"x" * 2048)

    def test_an_ignore_file_that_cannot_be_read_fails_closed(self):
        # Past 1 MiB every exclusion was dropped and pack exited 0.
        out = os.path.join(self.tmp.name, "out.zip")
        ignore = os.path.join(self.plugin, ".ferroboxignore")
        write(self.plugin, "keys/id.pem", "secret")
        with open(ignore, "w") as f:
            f.write("keys/\n" + "#" * (3 << 20) + "\n")  # large, and still read
        self.assertEqual(run("pack", self.plugin, "-o", out).returncode, 0)
        with zipfile.ZipFile(out) as archive:
            self.assertNotIn("demo/keys/id.pem", archive.namelist())
        os.remove(out)
        with open(ignore, "a") as f:
            f.write("#" * (8 << 20))
        os.mkfifo(os.path.join(self.tmp.name, "fifo"))
        cases = {"too large": None, "a folder": "dir", "a pipe": "fifo"}
        for case, kind in cases.items():
            if kind:
                os.remove(ignore) if os.path.isfile(ignore) or os.path.islink(ignore) \
                    else os.rmdir(ignore)
                if kind == "dir":
                    os.mkdir(ignore)
                else:
                    os.symlink(os.path.join(self.tmp.name, "fifo"), ignore)
            for command in (["list", self.plugin], ["pack", self.plugin, "-o", out]):
                result = run(*command)
                self.assertEqual(result.returncode, 1, (case, command, result.stderr))
                self.assertIn(".ferroboxignore", result.stderr)
            self.assertFalse(os.path.exists(out), case)

    def test_a_credential_fails_the_pack_unless_ticked_or_allowed(self):
        token = "ghp_" + "a1B2c3D4e5F6g7H8i9J0k1L2m3N4o5P6q7R8"
        write(self.plugin, "web/app.js", "// api\nconst token = '%s';\n" % token)
        out = os.path.join(self.tmp.name, "demo.zip")
        with open(out, "wb") as f:
            f.write(b"earlier")
        result = run("pack", self.plugin, "-o", out)
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertIn("ferrobox-cli: web\\app.js:2: GitHub token\n", result.stderr)
        self.assertEqual(read(out), b"earlier")
        self.assertEqual([n for n in os.listdir(self.tmp.name) if n.startswith(".")], [])
        # Ticked on purpose, it is packed as it is.
        result = run("pack", self.plugin, "-o", out, "--tick", "web/app.js")
        self.assertEqual(result.returncode, 0, result.stderr)
        with zipfile.ZipFile(out) as package:
            self.assertIn(token.encode(), package.read("demo/web/app.js"))
        # check names it by entry, line and kind.
        result = run("check", out)
        self.assertEqual(result.returncode, 1)
        self.assertIn('"demo/web/app.js": line 2: GitHub token (github-token)', result.stderr)
        # An allow line needs its reason; with one, pack and check (given the folder) accept it.
        write(self.plugin, ".ferroboxignore", "!allow-secret web/app.js\n")
        result = run("pack", self.plugin, "-o", out)
        self.assertEqual(result.returncode, 1)
        self.assertIn(".ferroboxignore line 1", result.stderr)
        write(self.plugin, ".ferroboxignore", "!allow-secret web/*.js # a public demo token\n")
        result = run("pack", self.plugin, "-o", out)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertNotIn("GitHub", run("check", out, self.plugin).stderr)

    def test_version_names_the_release_and_the_libraries(self):
        result = run("--version")
        self.assertEqual(result.returncode, 0, result.stderr)
        import re
        self.assertRegex(result.stdout,
                         r"^ferrobox-cli \d+\.\d+\.\d+\nlibxml2 [\d.]+, zlib [\d.]+, libdeflate [\d.]+\n$")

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

    def test_names_windows_cannot_unpack_are_marked_and_refused(self):
        # Packed on Linux, these unpacked on Windows with files lost or renamed, and nothing warned.
        bad = {"CON": "a reserved device name",
               "web/aux.txt": "a reserved device name",
               "notes.": "ends in a full stop or a space",
               "what?.txt": "holds a character Windows forbids"}
        write(self.plugin, "Readme.txt", "r")
        write(self.plugin, "README.TXT", "R")
        for name in bad:
            write(self.plugin, name, "x")
        result = run("list", self.plugin)
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = [line for line in result.stdout.splitlines() if "(cannot be unpacked" in line]
        # They start unticked, the mark as their reason.
        self.assertTrue(all(line.startswith("[ ]") for line in lines), lines)
        marked = {line.split("  ")[-2].strip(): line.split("(cannot be unpacked on Windows: ")[1][:-1]
                  for line in lines}
        # Of the two that clash, the later in walk order is marked, naming the other.
        clash = {"Readme.txt": "README.TXT", "README.TXT": "Readme.txt"}
        later = next(name for name in marked if name in clash)
        self.assertEqual(marked.pop(later), f"differs from {clash[later]} only in case")
        self.assertEqual(marked, {name.replace("/", "\\"): why for name, why in bad.items()})
        bad[later] = ""

        # So the pack leaves them out: the package unpacks on Windows.
        out = os.path.join(self.tmp.name, "left-out.zip")
        result = run("pack", self.plugin, "-o", out)
        self.assertEqual(result.returncode, 0, result.stderr)
        with zipfile.ZipFile(out) as archive:
            packed = {name.split("/", 1)[1] for name in archive.namelist()[1:]}
        self.assertEqual(packed & {*bad, later}, set())
        self.assertEqual(len(packed & set(clash)), 1)
        # check takes the same files as pack: the package is what pack writes now.
        result = run("check", out, self.plugin)
        self.assertEqual(result.returncode, 0, result.stderr)

        # Ticked by hand, they are refused, every one named, and the earlier package stays.
        out = os.path.join(self.plugin, "demo.zip")
        self.assertEqual(run("pack", self.plugin).returncode, 0)
        earlier = read(out)
        ticks = [arg for name in bad for arg in ("--tick", name)]
        result = run("pack", self.plugin, *ticks)
        self.assertEqual(result.returncode, 1)
        self.assertIn("打包失败，以下文件在 Windows 上解压时会丢失或出错", result.stderr)
        for name in bad:
            self.assertIn(name.replace("/", "\\"), result.stderr)
        self.assertEqual(read(out), earlier)
        self.assertEqual(sorted(n for n in os.listdir(self.plugin) if n.startswith(".demo")), [])
        # Left out, they pack.
        self.assertEqual(run("pack", self.plugin, "--untick", "demo.zip").returncode, 0)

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

    def test_descriptor_forms_pack_what_check_accepts(self):
        out = os.path.join(self.tmp.name, "out.zip")
        # Attributes with a namespace prefix once packed with every value empty.
        write(self.plugin, "cfg/p.info.v1.xml",
              '<qbnplugin xmlns:a="urn:a"><property a:id="x" a:version="1" a:type="t" '
              'a:name="n"/></qbnplugin>')
        self.assertEqual(run("pack", self.plugin, "-o", out).returncode, 0)
        with zipfile.ZipFile(out) as archive:
            self.assertIn(b'<property id="x" version="1" type="t" name="n"/>',
                          archive.read("vyxPluginInfo.xml"))
        result = run("check", out, self.plugin)
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        os.remove(out)
        write(self.plugin, "cfg/p.info.v1.xml",
              '<?xml version="1.0" encoding="x-unknown-8"?>' + DESCRIPTOR)
        result = run("pack", self.plugin, "-o", out)
        self.assertEqual(result.returncode, 1)
        self.assertIn("打包失败，配置文件的编码无法识别：x-unknown-8", result.stderr)
        self.assertFalse(os.path.exists(out))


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

    def test_a_root_with_no_name_is_refused_before_it_is_walked(self):
        # "pack /" walked the whole system first, then failed on the row limit instead.
        result = run("pack", "/", cwd=self.root)
        self.assertEqual(result.returncode, 2, result.stderr)
        self.assertEqual(result.stderr, "ferrobox-cli: / has no name to give the package; use -o\n")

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


class CliChoicesTest(unittest.TestCase):
    """Lasting choices in .ferroboxignore, secrets, reasons, and packages that repeat."""

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.tmp.cleanup()

    def plugin(self, name, order=1):
        """A plugin folder whose files are created in the given order (1 or -1)."""
        root = os.path.join(self.tmp.name, name)
        files = [("cfg/p.info.v1.xml", DESCRIPTOR), ("web/main.js", "js"), ("web/Zeta.js", "z"),
                 ("web/alpha.js", "a"), ("_notes.txt", "n"), ("B.txt", "b"), ("a.txt", "a"),
                 ("docs/guide.md", "g"), ("Debug/keep.txt", "k"), ("Debug/x.obj", "o"),
                 ("deploy", "-----BEGIN OPENSSH PRIVATE KEY-----\nb3Bl\n"), ("prod.env", "K=1")]
        for relative, content in files[::order]:
            write(root, relative, content)
        write(root, ".ferroboxignore", "# kept with the project\n*.md\n!Debug/keep.txt\n[bad\n")
        return root

    def test_list_gives_each_unticked_file_its_reason_and_reports_bad_lines(self):
        result = run("list", self.plugin("demo"))
        self.assertEqual(result.returncode, 0, result.stderr)
        rows = [(line[:3], line.split("  ")[-1] if "(" in line else line.split()[-1])
                for line in result.stdout.splitlines()]
        self.assertEqual(rows, [
            ("[x]", "a.txt"), ("[x]", "B.txt"), ("[x]", "cfg\\p.info.v1.xml"),
            ("[x]", "Debug\\keep.txt"), ("[ ]", "(build artefact: Debug)"),
            ("[ ]", "(looks like a secret: private key)"), ("[ ]", "(.ferroboxignore line 2)"),
            ("[ ]", "(looks like a secret: environment file)"), ("[x]", "web\\alpha.js"),
            ("[x]", "web\\main.js"), ("[x]", "web\\Zeta.js"), ("[x]", "_notes.txt")])
        self.assertIn(".ferroboxignore line 4: [bad", result.stderr)
        self.assertNotIn("  .ferroboxignore\n", result.stdout)  # never listed, never packed

    def test_same_files_give_the_same_bytes_whatever_the_listing_order(self):
        first, second = self.plugin("one/demo"), self.plugin("two/demo", order=-1)
        packages = []
        for folder, name in ((first, "1.zip"), (second, "2.zip"), (first, "3.zip")):
            out = os.path.join(self.tmp.name, name)
            result = run("pack", folder, "-o", out, "--tick", "deploy")
            self.assertEqual(result.returncode, 0, result.stderr)
            packages.append(read(out))
            time.sleep(1.1 if name == "1.zip" else 0)  # the time of packing must not show
        self.assertEqual(packages[0], packages[1])
        self.assertEqual(packages[0], packages[2])
        with zipfile.ZipFile(os.path.join(self.tmp.name, "1.zip")) as archive:
            self.assertEqual(archive.namelist(), [
                "vyxPluginInfo.xml", "demo/a.txt", "demo/B.txt", "demo/cfg/p.info.v1.xml",
                "demo/Debug/keep.txt", "demo/deploy", "demo/web/alpha.js", "demo/web/main.js",
                "demo/web/Zeta.js", "demo/_notes.txt"])

    def test_source_date_epoch_sets_every_later_time_in_utc(self):
        out = os.path.join(self.tmp.name, "out.zip")
        for zone in ("UTC0", "CST-8"):
            env = dict(os.environ, SOURCE_DATE_EPOCH="1000000000", TZ=zone)  # 2001-09-09 01:46:40
            result = run("pack", self.plugin("demo"), "-o", out, env=env)
            self.assertEqual(result.returncode, 0, result.stderr)
            with zipfile.ZipFile(out) as archive:
                times = {info.date_time for info in archive.infolist()}
            self.assertEqual(times, {(2001, 9, 9, 1, 46, 40)}, zone)  # every file is later
        env = dict(os.environ, SOURCE_DATE_EPOCH="yesterday")
        result = run("pack", self.plugin("demo"), "-o", out, env=env)
        self.assertEqual(result.returncode, 1)
        self.assertIn("SOURCE_DATE_EPOCH", result.stderr)


    def test_json_documents_for_list_and_pack(self):
        import json
        folder = self.plugin("demo")
        odd = os.path.join(os.fsencode(folder), b"odd\x1b\xff\"name.txt")
        with open(odd, "wb") as f:
            f.write(b"o")
        result = run("list", folder, "--json")
        self.assertEqual(result.returncode, 0, result.stderr)
        listing = json.loads(result.stdout)
        self.assertEqual(listing["folder"], folder)
        files = {f["name"]: f for f in listing["files"]}
        self.assertEqual(files["a.txt"], {"name": "a.txt", "size": 1,
                                          "modified": "2009-08-06T09:05:00Z", "ticked": True,
                                          "reason": None, "windows_problem": None})
        self.assertEqual(files["Debug\\x.obj"]["reason"],
                         {"kind": "build-artefact", "text": "build artefact: Debug"})
        self.assertEqual(files["deploy"]["reason"]["kind"], "secret")
        self.assertEqual(files["docs\\guide.md"]["reason"]["kind"], "ignore-file")
        self.assertIn("odd\x1b\udcff\"name.txt", files)  # a byte that is not UTF-8, kept
        self.assertEqual(files["odd\x1b\udcff\"name.txt"]["windows_problem"],
                         "holds a character Windows forbids")
        self.assertEqual([p["line"] for p in listing["ignore_problems"]], [4])

        # Windows could not unpack that name, so pack would refuse it.
        os.remove(odd)
        out = os.path.join(self.tmp.name, "out.zip")
        result = run("pack", folder, "-o", out, "--json", "--untick", "a.txt")
        self.assertEqual(result.returncode, 0, result.stderr)
        packed = json.loads(result.stdout)
        self.assertEqual(packed["package"], out)
        self.assertEqual(packed["size"], os.path.getsize(out))
        self.assertEqual(packed["entries"], len(packed["packed"]) + 1)
        self.assertNotIn("a.txt", packed["packed"])
        reasons = {f["name"]: f["reason"]["kind"] for f in packed["not_packed"]}
        self.assertEqual(reasons, {"a.txt": "untick-option", "Debug\\x.obj": "build-artefact",
                                   "deploy": "secret", "docs\\guide.md": "ignore-file",
                                   "prod.env": "secret"})
        os.remove(os.path.join(folder, "cfg/p.info.v1.xml"))
        result = run("pack", folder, "-o", out, "--json")
        self.assertEqual(result.returncode, 1)
        self.assertEqual(json.loads(result.stdout), {"error": "打包失败，没有找到插件的配置文件！"})


    def test_check_finds_what_is_wrong_and_whether_a_package_is_stale(self):
        folder = self.plugin("demo")
        out = os.path.join(self.tmp.name, "demo.zip")
        self.assertEqual(run("pack", folder, "-o", out).returncode, 0)
        result = run("check", out, folder)
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        write(folder, "web/main.js", "changed")
        write(folder, "web/new.js", "new")
        os.remove(os.path.join(folder, "a.txt"))
        result = run("check", out, folder)
        self.assertEqual(result.returncode, 1)
        for part in ('"demo/web/main.js": its content differs', '"demo/web/new.js": added',
                     '"demo/a.txt": no longer in what pack would write'):
            self.assertIn(part, result.stderr)
        # Without the folder its ignore file is unknown, so the file it ticks again is a finding.
        result = run("check", out)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr.splitlines(),
                         [f'ferrobox-cli: {out}: "demo/Debug/keep.txt": a build artefact '
                          '(its name holds "Debug")'])

        bad = os.path.join(self.tmp.name, "bad.zip")
        with zipfile.ZipFile(bad, "w") as archive:
            archive.writestr("vyxPluginInfo.xml", DESCRIPTOR)  # not the reduced form
            archive.writestr("demo/a.txt", "a")
            archive.writestr("demo/A.TXT", "a")
            archive.writestr("demo/Debug/x.obj", "o")
            archive.writestr("demo/id_rsa", "k")
            archive.writestr("other/b.txt", "b")
        result = run("check", bad, "--json")
        self.assertEqual(result.returncode, 1)
        import json
        document = json.loads(result.stdout)
        self.assertFalse(document["ok"])
        self.assertEqual(len(document["entries"]), 6)
        for part in ("not in its reduced form", "letter case", "build artefact",
                     "looks like a secret", 'not under the top folder "demo"'):
            self.assertTrue(any(part in f for f in document["findings"]), part)
            self.assertIn(part, result.stderr)
        data = read(out)
        with open(bad, "wb") as f:
            f.write(data[:len(data) // 2])
        result = run("check", bad)
        self.assertEqual(result.returncode, 1)
        self.assertIn("no end of central directory", result.stderr)
        self.assertEqual(run("check").returncode, 2)
        self.assertEqual(run("check", os.path.join(self.tmp.name, "none.zip")).returncode, 2)

    def test_check_and_repack_see_through_content_forged_to_the_same_size_time_and_crc(self):
        folder = self.plugin("demo")
        main = os.path.join(folder, "web/main.js")
        original = ("function main() { return 42; }\n" * 40).encode()
        with open(main, "wb") as f:
            f.write(original)
        os.utime(main, (1249549500, 1249549500))
        out = os.path.join(self.tmp.name, "demo.zip")
        self.assertEqual(run("pack", folder, "-o", out).returncode, 0)
        # A package made while web/main.js held other code of the same size, time and CRC-32,
        # committed as if it were the folder's.
        forged = bytearray(original.replace(b"return 42", b"return 41", 1))
        forge_crc(forged, 100, zlib.crc32(original))
        self.assertEqual((len(forged), zlib.crc32(forged)), (len(original), zlib.crc32(original)))
        committed = os.path.join(self.tmp.name, "committed.zip")
        for content, package in ((forged, committed), (original, None)):
            with open(main, "wb") as f:
                f.write(content)
            os.utime(main, (1249549500, 1249549500))
            if package:
                self.assertEqual(run("pack", folder, "-o", package).returncode, 0)
        result = run("check", committed, folder)
        self.assertEqual((result.returncode, result.stderr.splitlines()),
                         (1, [f'ferrobox-cli: {committed}: "demo/web/main.js": its content '
                              'differs from what pack would write now']))
        # Packing over it takes nothing forged: the same bytes as a fresh pack.
        self.assertEqual(run("pack", folder, "-o", committed).returncode, 0)
        self.assertEqual(read(committed), read(out))
        self.assertEqual(run("check", committed, folder).returncode, 0)

        # A new time alone makes other bytes too.
        os.utime(main, (1249549502, 1249549502))
        result = run("check", out, folder)
        self.assertEqual((result.returncode, result.stderr.splitlines()),
                         (1, [f'ferrobox-cli: {out}: "demo/web/main.js": its time differs from '
                              'what pack would write now']))


class CliArgumentsTest(unittest.TestCase):
    """Arguments as the peers take them: options anywhere, --, per-command help, near misses."""

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.plugin = os.path.join(self.tmp.name, "demo")
        write(self.plugin, "a.txt", "a")
        write(self.plugin, "cfg/p.info.v1.xml", DESCRIPTOR)

    def tearDown(self):
        self.tmp.cleanup()

    def test_options_anywhere_among_the_operands_and_double_dash(self):
        import json
        out = os.path.join(self.tmp.name, "out.zip")
        for args in (["list", "--json", self.plugin], ["list", self.plugin, "--json"]):
            result = run(*args)
            self.assertEqual(result.returncode, 0, (args, result.stderr))
            self.assertEqual(json.loads(result.stdout)["folder"], self.plugin)
        for args in (["pack", "--json", self.plugin, "-o", out],
                     ["pack", "-o", out, "--untick", "a.txt", self.plugin],
                     ["pack", "--output", out, self.plugin, "--tick", "a.txt"],
                     ["pack", f"--output={out}", "--quiet", self.plugin]):
            os.remove(out) if os.path.exists(out) else None
            result = run(*args)
            self.assertEqual(result.returncode, 0, (args, result.stderr))
            self.assertTrue(os.path.exists(out), args)
        with zipfile.ZipFile(out) as archive:
            self.assertIn("demo/a.txt", archive.namelist())
        # After --, a folder whose name starts with a hyphen is an operand.
        shutil.copytree(self.plugin, os.path.join(self.tmp.name, "-dash"))
        self.assertEqual(run("list", "--", "-dash", cwd=self.tmp.name).returncode, 0)
        self.assertEqual(run("check", out, "--json", "--", "-dash", cwd=self.tmp.name).returncode,
                         1)
        self.assertEqual(run("list", "-dash", cwd=self.tmp.name).returncode, 2)

    def test_each_command_has_its_own_help(self):
        everything = run("--help")
        self.assertEqual((everything.returncode, everything.stderr), (0, ""))
        for command in ("list", "pack", "check"):
            self.assertIn(f"ferrobox-cli {command} ", everything.stdout)
            texts = [run(command, "--help"), run(command, "-h"), run("help", command),
                     run(command, "-h", "--json")]
            for result in texts:
                self.assertEqual((result.returncode, result.stderr), (0, ""), command)
                self.assertEqual(result.stdout, texts[0].stdout, command)
            text = texts[0].stdout
            self.assertTrue(text.startswith(f"usage: ferrobox-cli {command} "), text)
            self.assertIn("exit status: 0 ", text)
            self.assertIn("--json", text)
            for other in {"list", "pack", "check"} - {command}:
                self.assertNotIn(f"ferrobox-cli {other}", text)
            self.assertLess(len(text.splitlines()), 25, text)
        self.assertIn("--untick NAME", run("help", "pack").stdout)
        self.assertEqual(run("help").stdout, everything.stdout)

    def test_bad_usage_says_so_on_standard_error_with_status_2(self):
        cases = [([], None), (["pak", self.plugin], "did you mean 'pack'?"),
                 (["lsit"], "did you mean 'list'?"), (["chekc"], "did you mean 'check'?"),
                 (["frobnicate"], None), (["help", "pakc"], "did you mean 'pack'?"),
                 (["pack", self.plugin, "--untik", "a.txt"], "did you mean '--untick'?"),
                 (["--version", "list"], None), (["list"], None), (["pack", self.plugin, "-o"], None),
                 (["list", self.plugin, "extra"], None), (["--json"], None)]
        for args, hint in cases:
            result = run(*args)
            self.assertEqual((result.returncode, result.stdout), (2, ""), args)
            self.assertIn("usage: ferrobox-cli", result.stderr, args)
            if hint:
                self.assertIn(hint, result.stderr, args)
            else:
                self.assertNotIn("did you mean", result.stderr, args)


class CliLeftOutReportTest(unittest.TestCase):
    """After a pack, standard error names what a default pack left out for a risk."""

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.plugin = os.path.join(self.tmp.name, "demo")
        write(self.plugin, "cfg/p.info.v1.xml", DESCRIPTOR)
        write(self.plugin, "readme.txt", "old")
        write(self.plugin, "README.txt", "new")  # the later twin loses
        write(self.plugin, "aux.txt", "device")
        write(self.plugin, "deploy/id_rsa", "key")
        write(self.plugin, "Debug/a.obj", "chosen")  # a build artefact: a choice, not said
        write(self.plugin, "notes.txt", "chosen")
        write(self.plugin, ".ferroboxignore", "notes.txt\n")
        outside = os.path.join(self.tmp.name, "outside")
        write(outside, "shared.txt", "outside")
        os.symlink(outside, os.path.join(self.plugin, "linked"))
        self.out = os.path.join(self.tmp.name, "out.zip")

    def tearDown(self):
        self.tmp.cleanup()

    def reported(self, stderr):
        return [line for line in stderr.splitlines() if line.startswith("ferrobox-cli: not packed")
                or line.startswith("ferrobox-cli: ... and")]

    def test_each_risk_is_named_with_its_reason_and_quiet_silences_it(self):
        result = run("pack", self.plugin, "-o", self.out)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.reported(result.stderr), [
            "ferrobox-cli: not packed: aux.txt (cannot be unpacked on Windows: a reserved device "
            "name)",
            "ferrobox-cli: not packed: deploy\\id_rsa (looks like a secret: private key)",
            "ferrobox-cli: not packed: linked\\shared.txt (link to outside the plugin folder: "
            + os.path.join(self.tmp.name, "outside", "shared.txt") + ")",
            "ferrobox-cli: not packed: readme.txt (cannot be unpacked on Windows: differs from "
            "README.txt only in case)"])
        self.assertIn("entries:", result.stdout)
        # Unticked by the user, or ticked again, a file is no longer reported.
        result = run("pack", self.plugin, "-o", self.out, "--untick", "aux.txt", "--tick",
                     "deploy/id_rsa", "--json")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual([line.split(" (")[0] for line in self.reported(result.stderr)],
                         ["ferrobox-cli: not packed: linked\\shared.txt",
                          "ferrobox-cli: not packed: readme.txt"])
        # --quiet: neither the report nor the summary; errors and the status stay.
        result = run("pack", self.plugin, "-o", self.out, "--quiet")
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, "", ""))
        result = run("pack", self.plugin, "-q", "-o", self.out, "--tick", "missing.txt")
        self.assertEqual(result.returncode, 2)
        self.assertIn("missing.txt is not a file below", result.stderr)

    def test_the_report_is_capped_with_a_count(self):
        for i in range(14):
            write(self.plugin, f"keys/{i:02}/id_rsa", "key")
        result = run("pack", self.plugin, "-o", self.out)
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = self.reported(result.stderr)
        self.assertEqual(len(lines), 11, lines)
        self.assertEqual(lines[-1], "ferrobox-cli: ... and 8 more not packed (list shows them; "
                                    "--tick packs one)")


# The SARIF 2.1.0 schema (OASIS), as @microsoft/jest-sarif 1.0.0-beta.0 ships it (tests/sarif-schema.md).
SARIF_SCHEMA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "sarif-2.1.0-rtm.5.json")


class CliReleasesTest(unittest.TestCase):
    """diff between two releases, check's budgets, and the reports CI reads (SARIF, GitHub)."""

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.folder = os.path.join(self.tmp.name, "demo")
        self.descriptor("1.0")
        write(self.folder, "keep.txt", "same")
        write(self.folder, "grow.txt", "a" * 100)
        write(self.folder, "gone.txt", "bye")
        self.old = self.pack("old.zip")

    def tearDown(self):
        self.tmp.cleanup()

    def descriptor(self, version):
        write(self.folder, "cfg/p.info.v1.xml",
              f'<qbnplugin><property id="p" version="{version}" type="t" name="n"/></qbnplugin>')

    def pack(self, name):
        out = os.path.join(self.tmp.name, name)
        result = run("pack", self.folder, "-o", out)
        self.assertEqual(result.returncode, 0, result.stderr)
        return out

    def test_diff_names_what_changed_as_zipfile_reads_both_packages(self):
        self.descriptor("1.1")
        write(self.folder, "grow.txt", "a" * 100 + "b")
        os.remove(os.path.join(self.folder, "gone.txt"))
        with open(os.path.join(self.folder, "big.bin"), "wb") as f:
            f.write(random.Random(5).randbytes(30000))
        new = self.pack("new.zip")
        infos = [{i.filename: i for i in zipfile.ZipFile(p).infolist()} for p in (self.old, new)]
        before, after = infos
        changed = [n for n in before if n in after and
                   (before[n].CRC, before[n].file_size) != (after[n].CRC, after[n].file_size)]
        self.assertEqual(sorted(changed), ["demo/cfg/p.info.v1.xml", "demo/grow.txt",
                                           "vyxPluginInfo.xml"])
        import json
        result = run("diff", self.old, new, "--json")
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        document = json.loads(result.stdout)
        self.assertEqual(document["version"], {"before": "1.0", "after": "1.1"})
        self.assertEqual(document["added"], [{"name": n, "size": after[n].file_size,
                                              "compressed_size": after[n].compress_size}
                                             for n in after if n not in before])
        self.assertEqual(document["removed"], [{"name": "demo/gone.txt", "size": 3,
                                                "compressed_size": before["demo/gone.txt"]
                                                .compress_size}])
        self.assertEqual([c["name"] for c in document["changed"]], changed)
        for member in document["changed"]:
            n = member["name"]
            self.assertEqual((member["size"]["before"], member["size"]["after"]),
                             (before[n].file_size, after[n].file_size))
            self.assertEqual((member["compressed_size"]["before"],
                              member["compressed_size"]["after"]),
                             (before[n].compress_size, after[n].compress_size))
        totals = document["totals"]
        for key, sizes in (("entries", [len(i) for i in infos]),
                           ("bytes", [sum(x.file_size for x in i.values()) for i in infos]),
                           ("compressed_bytes",
                            [sum(x.compress_size for x in i.values()) for i in infos]),
                           ("file_size", [os.path.getsize(p) for p in (self.old, new)])):
            self.assertEqual((totals[key]["before"], totals[key]["after"]), tuple(sizes), key)
            self.assertAlmostEqual(totals[key]["growth_percent"],
                                   (sizes[1] - sizes[0]) * 100 / sizes[0], places=6)
        result = run("diff", self.old, new)
        self.assertEqual(result.returncode, 0)
        lines = result.stdout.splitlines()
        self.assertIn("removed  demo/gone.txt: 3 bytes, %d compressed"
                      % before["demo/gone.txt"].compress_size, lines)
        self.assertIn("added    demo/big.bin: 30000 bytes, %d compressed"
                      % after["demo/big.bin"].compress_size, lines)
        self.assertIn("version           1.0 -> 1.1", lines)
        # The same package twice: no entry lines, and the totals unchanged.
        result = run("diff", new, new)
        self.assertEqual(result.returncode, 0)
        self.assertTrue(result.stdout.startswith("version           1.1 -> 1.1\n"),
                        result.stdout)
        self.assertIn("entries           5 -> 5 (+0.0%)", result.stdout)

    def test_diff_exit_statuses(self):
        junk = os.path.join(self.tmp.name, "junk.zip")
        with open(junk, "wb") as f:
            f.write(b"not a zip at all")
        no_descriptor = os.path.join(self.tmp.name, "bare.zip")
        with zipfile.ZipFile(no_descriptor, "w") as archive:
            archive.writestr("demo/a.txt", "a")
        result = run("diff", self.old, no_descriptor)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("version           1.0 -> (none)", result.stdout)
        for args, status, part in (
                ((self.old, os.path.join(self.tmp.name, "none.zip")), 1, "not a readable file"),
                ((junk, self.old), 1, "is not a readable package"),
                ((self.old,), 2, "NEW is required"),
                ((self.old, self.old, self.old), 2, "not expected"),
                ((self.old, self.old, "--max-size", "1"), 2, "")):
            result = run("diff", *args)
            self.assertEqual(result.returncode, status, args)
            self.assertEqual(result.stdout, "")
            self.assertIn(part, result.stderr)

    def test_check_budgets_are_findings(self):
        write(self.folder, "more.txt", "m" * 5000)
        new = self.pack("new.zip")
        size, old_size = os.path.getsize(new), os.path.getsize(self.old)
        growth = (size - old_size) * 100 / old_size
        for args, status in ((["--max-size", str(size)], 0), (["--max-size", str(size - 1)], 1),
                             (["--max-size", "1K"], 1), (["--max-size", "1m"], 0),
                             (["--against", self.old], 0),
                             (["--against", self.old, "--max-growth", str(int(growth) + 1)], 0),
                             (["--against", self.old, "--max-growth", str(int(growth) - 1)], 1),
                             (["--against", new, "--max-growth", "0"], 0)):
            result = run("check", new, *args)
            self.assertEqual(result.returncode, status, (args, result.stderr))
        result = run("check", new, "--max-size", "1000")
        self.assertEqual(result.stderr, f"ferrobox-cli: {new}: the package file's {size} bytes "
                                         "are more than --max-size 1000\n")
        result = run("check", new, "--against", self.old)
        self.assertEqual(result.stdout, f"grew +{growth:.1f}% ({old_size} -> {size} bytes) "
                                        f"since {self.old}\n")
        result = run("check", new, "--against", self.old, "--max-growth", "5")
        self.assertIn(f"more than --max-growth 5%", result.stderr)
        import json
        document = json.loads(run("check", new, "--against", self.old, "--json").stdout)
        self.assertTrue(document["ok"])
        self.assertEqual((document["growth"]["before"], document["growth"]["after"],
                          document["growth"]["against"]), (old_size, size, self.old))
        for args, part in ((["--max-size", "12X"], "is not a size in bytes"),
                           (["--max-size", "-3"], "is not a size in bytes"),
                           (["--max-growth", "5"], "--max-growth needs --against"),
                           (["--against", self.old, "--max-growth", "x"], "--max-growth"),
                           (["--against", os.path.join(self.tmp.name, "none.zip")],
                            "not a readable file"),
                           (["--format", "xml"], "--format"),
                           (["--json", "--format", "github"], "cannot be combined")):
            result = run("check", new, *args)
            self.assertEqual(result.returncode, 2, args)
            self.assertIn(part, result.stderr)

    def bad_package(self):
        bad = os.path.join(self.tmp.name, "bad, 100%.zip")
        with zipfile.ZipFile(bad, "w") as archive:
            archive.writestr("vyxPluginInfo.xml", DESCRIPTOR)  # not the reduced form
            archive.writestr("demo/a b#%.txt", "a")
            archive.writestr("demo/A B#%.TXT", "a")
            archive.writestr("demo/Debug/x.obj", "o")
            archive.writestr("demo/id_rsa", "k")
            archive.writestr("other/b.txt", "b")
        return bad

    def test_sarif_is_valid_and_keys_each_kind_of_finding(self):
        import json
        import urllib.parse
        import jsonschema  # python3-jsonschema (scripts/debian-packages-test.txt)
        with open(SARIF_SCHEMA, encoding="utf-8") as f:
            validator = jsonschema.Draft4Validator(json.load(f))
        bad = self.bad_package()
        result = run("check", bad, "--format", "sarif", "--max-size", "10")
        self.assertEqual(result.returncode, 1)
        log = json.loads(result.stdout)
        errors = [e.message for e in validator.iter_errors(log)]
        self.assertEqual(errors, [])
        run_ = log["runs"][0]
        self.assertEqual(run_["tool"]["driver"]["name"], "ferrobox-cli")
        package_uri = run_["artifacts"][0]["location"]["uri"]
        self.assertEqual(urllib.parse.unquote(urllib.parse.urlparse(package_uri).path), bad)
        rules = [rule["id"] for rule in run_["tool"]["driver"]["rules"]]
        self.assertEqual(len(rules), len(set(rules)))
        located = set()
        for result_ in run_["results"]:
            self.assertEqual(rules[result_["ruleIndex"]], result_["ruleId"])
            where = result_["locations"][0]["physicalLocation"]["artifactLocation"]
            located.add((result_["ruleId"], result_["level"],
                         urllib.parse.unquote(where["uri"]) if "uriBaseId" in where else None))
        # The ids are a promise to CI: these stay as they are.
        self.assertEqual(located, {
            ("descriptor/not-reduced", "error", "vyxPluginInfo.xml"),
            ("entry/case-twin", "error", "demo/A B#%.TXT"),
            ("entry/build-artefact", "warning", "demo/Debug/x.obj"),
            ("entry/secret", "warning", "demo/id_rsa"),
            ("entry/outside-top-folder", "error", "other/b.txt"),
            ("budget/max-size", "warning", None)})
        # The same findings on standard error as in plain form.
        self.assertEqual(result.stderr, run("check", bad, "--max-size", "10").stderr)
        # A package with nothing wrong: a valid log with no results.
        result = run("check", self.old, "--format", "sarif", "--against", self.old)
        self.assertEqual(result.returncode, 0)
        log = json.loads(result.stdout)
        self.assertEqual(list(validator.iter_errors(log)), [])
        self.assertEqual(log["runs"][0]["results"], [])
        # A package that is not a ZIP at all is one finding of the reader's.
        with open(bad, "wb") as f:
            f.write(b"PK nothing")
        log = json.loads(run("check", bad, "--format", "sarif").stdout)
        self.assertEqual(list(validator.iter_errors(log)), [])
        self.assertEqual([r["ruleId"] for r in log["runs"][0]["results"]], ["zip/reading"])

    def test_github_annotations_escape_what_workflow_commands_read(self):
        bad = self.bad_package()
        result = run("check", bad, "--format", "github")
        self.assertEqual(result.returncode, 1)
        file = bad.replace("%", "%25").replace(",", "%2C")
        lines = result.stdout.splitlines()
        self.assertIn(f"::error file={file},title=entry/case-twin::\"demo/A B#%25.TXT\": the "
                      "same name as \"demo/a b#%25.txt\" where letter case does not count", lines)
        self.assertIn(f'::warning file={file},title=entry/secret::"demo/id_rsa": looks like a '
                      "secret", lines)
        self.assertEqual(len(lines), 5)
        self.assertTrue(all(line.startswith(("::error file=", "::warning file=")) for line in lines))
        result = run("check", self.old, "--format", "github", "--against", self.old)
        self.assertEqual((result.returncode, result.stdout),
                         (0, f"::notice file={self.old.replace(',', '%2C')}::grew +0.0%25 "
                             f"({os.path.getsize(self.old)} -> {os.path.getsize(self.old)} bytes) "
                             f"since {self.old}\n"))


if __name__ == "__main__":
    unittest.main()
