#!/usr/bin/env python3
"""check against the ZIP readers users have: packages that pack writes are damaged in many ways, and
whenever unzip, 7-Zip, bsdtar (from a file, and streaming from a pipe, which reads the local
headers only) or Python's zipfile reports an error, or reads other names or contents than from
the package undamaged, check must report a finding. Every damage below is a fault, so check must
name it in any case; seeded byte flips over the headers are held to the readers alone.

Usage: package_check_differential_test.py FERROBOX_CLI
A reader that is not installed is skipped, with a message.
"""
import concurrent.futures
import io
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import zipfile
import zlib

CLI = os.path.abspath(sys.argv.pop(1) if len(sys.argv) > 1 else "build/bin/ferrobox-cli")
DESCRIPTOR = '<qbnplugin><property id="p" version="1" type="t" name="n"/></qbnplugin>'
ENV = dict(os.environ, LC_ALL="C.UTF-8", SOURCE_DATE_EPOCH="1249549500")


# --- A ZIP archive as a list of entries, written back with fresh offsets -----------------------

class Entry:
    """One entry: its central record, its local header, its data and any data descriptor."""

    def __init__(self, data, offset):
        (self.made_by, self.needed, self.flags, self.method, self.time, self.date, self.crc,
         self.csize, self.size, name_length, extra_length, comment_length, self.disk,
         self.internal, self.external, self.offset) = struct.unpack_from(
            "<4x6H3I5H2I", data, offset)
        at = offset + 46
        self.name = data[at:at + name_length]
        self.extra = data[at + name_length:at + name_length + extra_length]
        self.comment = data[at + name_length + extra_length:
                            at + name_length + extra_length + comment_length]
        self.central_size = 46 + name_length + extra_length + comment_length
        (self.l_needed, self.l_flags, self.l_method, self.l_time, self.l_date, self.l_crc,
         self.l_csize, self.l_size, name_length, extra_length) = struct.unpack_from(
            "<4x5H3I2H", data, self.offset)
        at = self.offset + 30
        self.l_name = data[at:at + name_length]
        self.l_extra = data[at + name_length:at + name_length + extra_length]
        at += name_length + extra_length
        self.data = data[at:at + self.csize]
        self.descriptor = b""  # written after the data, as it stands
        self.before = b""      # bytes written before the local header

    def set_name(self, name, utf8=None):
        self.name = self.l_name = name
        if utf8 is not None:
            self.flags = self.l_flags = (self.flags & ~0x800) | (0x800 if utf8 else 0)

    def add_extra(self, field_id, payload, local=True, central=True):
        field = struct.pack("<2H", field_id, len(payload)) + payload
        if central:
            self.extra += field
        if local:
            self.l_extra += field

    def local_bytes(self):
        return (self.before + struct.pack(
            "<I5H3I2H", 0x04034b50, self.l_needed, self.l_flags, self.l_method, self.l_time,
            self.l_date, self.l_crc, self.l_csize, self.l_size, len(self.l_name),
            len(self.l_extra)) + self.l_name + self.l_extra + self.data + self.descriptor)

    def central_bytes(self, offset):
        return struct.pack(
            "<I6H3I5H2I", 0x02014b50, self.made_by, self.needed, self.flags, self.method,
            self.time, self.date, self.crc, self.csize, self.size, len(self.name), len(self.extra),
            len(self.comment), self.disk, self.internal, self.external,
            offset) + self.name + self.extra + self.comment


class Archive:
    def __init__(self, data):
        end = data.rindex(b"PK\x05\x06")
        count, cd_size, cd_offset, comment_length = struct.unpack_from("<10xHIIH", data, end)
        self.entries, at = [], cd_offset
        for _ in range(count):
            entry = Entry(data, at)
            self.entries.append(entry)
            at += entry.central_size
        self.comment = data[end + 22:end + 22 + comment_length]
        self.comment_length = None  # as written, when it must differ from the comment's
        self.trailer = b""          # bytes after the end record

    def bytes(self):
        out, offsets = b"", []
        for entry in self.entries:
            offsets.append(len(out) + len(entry.before))
            out += entry.local_bytes()
        directory = b"".join(e.central_bytes(o) for e, o in zip(self.entries, offsets))
        length = len(self.comment) if self.comment_length is None else self.comment_length
        end = struct.pack("<I4H2IH", 0x06054b50, 0, 0, len(self.entries), len(self.entries),
                          len(directory), len(out), length)
        return out + directory + end + self.comment + self.trailer


# --- The damage: each takes the archive and the index of the entry to damage -------------------

def first(archive, method):
    """The index of the first entry after the descriptor with the given method, else None."""
    return next((i for i, e in enumerate(archive.entries) if i > 0 and e.method == method), None)


def with_descriptor(entry, crc=0, csize=0, size=0):
    """Moves the entry's CRC-32 and sizes into a data descriptor, each changed by the deltas."""
    entry.flags |= 8
    entry.l_flags |= 8
    entry.descriptor = struct.pack("<4I", 0x08074b50, entry.crc ^ crc, entry.csize + csize,
                                   entry.size + size)
    entry.l_crc = entry.l_csize = entry.l_size = 0


def without_signature(archive, i):
    with_descriptor(archive.entries[i])
    archive.entries[i].descriptor = archive.entries[i].descriptor[4:]


def unicode_path(name, stored):
    return b"\x01" + struct.pack("<I", zlib.crc32(stored)) + name


def renamed(name, utf8=None):
    def damage(archive, i):
        top = archive.entries[i].name.split(b"/")[0]
        archive.entries[i].set_name(name.replace(b"TOP", top), utf8)
    return damage


def setter(**fields):
    def damage(archive, i):
        for field, change in fields.items():
            setattr(archive.entries[i], field, change(getattr(archive.entries[i], field)))
    return damage


def duplicate(archive, i, name=None):
    copy = Entry.__new__(Entry)
    copy.__dict__ = dict(archive.entries[i].__dict__)
    if name:
        copy.set_name(name(copy.name))
    archive.entries.append(copy)


def unowned_bytes(archive, i):
    archive.entries[i].before = b"PK\x03\x04 hidden"


def flip_data(archive, i):
    entry = archive.entries[i]
    entry.data = entry.data[:len(entry.data) // 2] + bytes([entry.data[len(entry.data) // 2] ^ 1]) \
        + entry.data[len(entry.data) // 2 + 1:]


def aes(archive, i):
    entry = archive.entries[i]
    entry.method = entry.l_method = 99
    entry.flags |= 1
    entry.l_flags |= 1
    entry.add_extra(0x9901, struct.pack("<HH", 2, 0x4541) + b"\x03" + struct.pack("<H", 8))


# (kind, damage(archive, index) or None for damage to the bytes, entry to damage, what check says)
STORED, DEFLATED = "stored", "deflated"
DAMAGES = [
    ("local compressed size", setter(l_csize=lambda v: v + 1), DEFLATED,
     "disagree on the compressed size"),
    ("local size", setter(l_size=lambda v: v + 1), STORED, "disagree on the size"),
    ("local method", setter(l_method=lambda v: 0), DEFLATED, "disagree on the method"),
    ("local CRC-32", setter(l_crc=lambda v: v ^ 1), DEFLATED, "disagree on the CRC-32"),
    ("local encryption flag", setter(l_flags=lambda v: v | 1), DEFLATED, "disagree on the flags"),
    ("local UTF-8 flag", setter(l_flags=lambda v: v ^ 0x800), 1, "disagree on the flags"),
    ("local time", setter(l_time=lambda v: v ^ 0x20), 1, "disagree on the time"),
    ("local name", setter(l_name=lambda v: v[:-1] + b"_"), 1, "its local header names"),
    ("descriptor CRC-32", lambda a, i: with_descriptor(a.entries[i], crc=1), DEFLATED,
     "data descriptor and its central record disagree on the CRC-32"),
    ("descriptor size", lambda a, i: with_descriptor(a.entries[i], size=1), STORED,
     "data descriptor and its central record disagree on the size"),
    ("stored data's descriptor without its signature", without_signature, STORED,
     "data descriptor whose start"),
    ("Unicode path leaves the folder",
     lambda a, i: a.entries[i].add_extra(0x7075, unicode_path(b"../../../evil.txt",
                                                              a.entries[i].name)), 1,
     'Unicode path field names "../../../evil.txt"'),
    ("Unicode path in the local header only",
     lambda a, i: a.entries[i].add_extra(0x7075, unicode_path(b"evil.txt", a.entries[i].name),
                                         central=False), 1, "local header's Unicode path field"),
    ("stale Unicode path", lambda a, i: a.entries[i].add_extra(
        0x7075, unicode_path(b"TOP/evil.txt".replace(b"TOP", a.entries[i].name.split(b"/")[0]),
                             b"other")), 1, "Unicode path field names"),
    ("drive letter", renamed(b"C:/evil.txt"), 1, "drive letter"),
    ("device name", renamed(b"TOP/CON.txt"), 1, "a reserved device name"),
    ("device folder", renamed(b"TOP/com1/x.txt"), 1, "a reserved device name"),
    ("final dot", renamed(b"TOP/readme."), 1, "ends in a full stop or a space"),
    ("final space", renamed(b"TOP/sub /x.txt"), 1, "ends in a full stop or a space"),
    ("colon", renamed(b"TOP/a:b.txt"), 1, "a character Windows forbids"),
    ("question mark", renamed(b"TOP/a?.txt"), 1, "a character Windows forbids"),
    ("control character", renamed(b"TOP/a\x01b.txt"), 1, "a character Windows forbids"),
    ("name not UTF-8", renamed(b"TOP/\xff\xfe.txt", utf8=False), 1, "is not UTF-8"),
    ("UTF-8 flag on other bytes", renamed(b"TOP/\xc3(.txt", utf8=True), 1,
     "flagged as UTF-8 but is not"),
    ("parent folder", renamed(b"TOP/../../evil.txt"), 1, 'has a ".." component'),
    ("hidden", renamed(b"TOP/.git/config"), 1, "starts with a full stop"),
    ("too long", renamed(b"TOP/" + b"x" * 250 + b"/" + b"y" * 9), 1, "longer than 259"),
    ("absolute", renamed(b"/tmp/evil.txt"), 1, "is absolute"),
    ("backslash", renamed(b"TOP\\..\\evil.txt"), 1, "holds a backslash"),
    ("stored twice", lambda a, i: duplicate(a, i), 1, "stored twice"),
    ("twice but for case", lambda a, i: duplicate(a, i, lambda n: n.upper()), 1, "letter case"),
    ("file where a folder goes", lambda a, i: duplicate(a, i, lambda n: n + b"/x"), 1,
     "needs a file and a folder"),
    ("encrypted", setter(flags=lambda v: v | 1, l_flags=lambda v: v | 1), DEFLATED, "encrypted"),
    ("strong encryption flag", setter(flags=lambda v: v | 0x40, l_flags=lambda v: v | 0x40),
     STORED, "strong encryption flag"),
    ("strong encryption field",
     lambda a, i: a.entries[i].add_extra(0x0017, struct.pack("<HHH", 2, 0x6601, 128)), 1,
     "strong encryption field"),
    ("AES", aes, DEFLATED, "encrypted"),
    ("symbolic link", setter(external=lambda v: (0o120777 << 16)), 1, "symbolic link"),
    ("folder attribute", setter(external=lambda v: v | 0x10), 1, "marked as a folder"),
    ("extra field runs past", setter(extra=lambda v: v[:2] + b"\xff\x00" + v[4:]), 1,
     "extra fields run past"),
    ("version needed", setter(needed=lambda v: 63, l_needed=lambda v: 63), 1, "needs version 6.3"),
    ("another disk", setter(disk=lambda v: 1), 1, "on another disk"),
    ("unowned bytes", unowned_bytes, 1, "belong to no entry"),
    ("flipped data byte", flip_data, DEFLATED, ""),
    ("flipped stored byte", flip_data, STORED, "CRC-32"),
    ("comment past the end", lambda a, i: setattr(a, "comment_length", 40), None,
     "comment runs past the end"),
    ("bytes after the end", lambda a, i: setattr(a, "trailer", b"PK\x03\x04"), None,
     "bytes follow the end record"),
    ("cut short", None, "cut", "no end of central directory"),
    ("last byte cut", None, "cut1", ""),
]


def code_page_names(archive, i):
    # As pack writes them on a Chinese Windows: the ANSI code page, unflagged, host MS-DOS.
    for entry in archive.entries:
        entry.made_by &= 0xFF
        if entry.flags & 0x800:
            entry.set_name(entry.name.decode("utf-8").encode("gbk"), utf8=False)


# Changes that leave a sound package, which check must pass: (kind, change, entry, whether every
# reader still reads the same names and contents).
SOUND_CHANGES = [
    ("data descriptor", lambda a, i: with_descriptor(a.entries[i]), DEFLATED, True),
    ("data descriptor after stored data", lambda a, i: with_descriptor(a.entries[i]), STORED,
     True),
    ("data descriptor without its signature", without_signature, DEFLATED, True),
    ("Unicode path of the same name",
     lambda a, i: a.entries[i].add_extra(0x7075, unicode_path(a.entries[i].name,
                                                              a.entries[i].name)), 1, True),
    ("comment", lambda a, i: setattr(a, "comment", b"made by pack"), None, True),
    ("code page names from Windows", code_page_names, None, False),
]


# --- The readers --------------------------------------------------------------------------------

def command_reader(label, tests, names, contents, stdin=False):
    """A reader from three commands, each given the archive's path last, or standard input (a
    pipe) when stdin. Each is given a password, so that none waits for one to be typed."""
    def read(path, data):
        results = {}
        for command in (tests, names, contents):
            if tuple(command) in results:
                continue
            if stdin:
                result = subprocess.run(command, input=data, capture_output=True, env=ENV)
            else:
                result = subprocess.run([*command, path], capture_output=True, env=ENV,
                                        stdin=subprocess.DEVNULL)
            results[tuple(command)] = result
        error = next((f"{label} ({' '.join(command[:2])}): exit {r.returncode}: "
                      f"{(r.stderr or r.stdout)[-200:].decode(errors='replace').strip()}"
                      for command, r in results.items() if r.returncode != 0), None)
        return error, names_of(results[tuple(names)].stdout), results[tuple(contents)].stdout
    return read


def names_of(listing):
    lines = listing.decode("utf-8", "surrogateescape").splitlines()
    if any(line.startswith("Path = ") for line in lines):
        return [line[7:] for line in lines if line.startswith("Path = ")]
    return lines


def python_reader(path, data):
    try:
        with zipfile.ZipFile(io.BytesIO(data)) as archive:
            bad = archive.testzip()
            names = archive.namelist()
            contents = b"".join(archive.read(info) for info in archive.infolist())
        return (f"zipfile: testzip names {bad}" if bad else None), names, contents
    except Exception as error:  # every failure of the reader is its verdict
        return f"zipfile: {type(error).__name__}: {error}", None, None


def readers():
    found, missing = {"zipfile": python_reader}, []
    if shutil.which("unzip"):
        found["unzip"] = command_reader("unzip", ["unzip", "-P", "wrong", "-t", "-q"],
                                        ["unzip", "-Z1"], ["unzip", "-P", "wrong", "-p"])
    else:
        missing.append("unzip")
    if shutil.which("7z"):
        found["7z"] = command_reader("7z", ["7z", "t", "-bd", "-pwrong"], ["7z", "l", "-slt", "-ba"],
                                     ["7z", "x", "-so", "-bd", "-pwrong"])
    else:
        missing.append("7z")
    if shutil.which("bsdtar"):
        found["bsdtar"] = command_reader("bsdtar", ["bsdtar", "--passphrase", "wrong", "-tf"],
                                         ["bsdtar", "--passphrase", "wrong", "-tf"],
                                         ["bsdtar", "--passphrase", "wrong", "-xOf"])
        # From a pipe it cannot seek to the central directory and reads the local headers.
        found["bsdtar stream"] = command_reader(
            "bsdtar stream", ["bsdtar", "--passphrase", "wrong", "-tf", "-"],
            ["bsdtar", "--passphrase", "wrong", "-tf", "-"],
            ["bsdtar", "--passphrase", "wrong", "-xOf", "-"], stdin=True)
    else:
        missing.append("bsdtar")
    return found, missing


READERS, MISSING = readers()


def write(root, relative, content):
    path = os.path.join(root, relative)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(content if isinstance(content, bytes) else content.encode("utf-8"))


class DifferentialTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        for name in MISSING:
            print(f"skipping the reader {name}: it is not installed", file=sys.stderr)
        cls.tmp = tempfile.TemporaryDirectory()
        cls.packages = {}
        demo = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples",
                            "demo-plugin")
        shutil.copytree(demo, os.path.join(cls.tmp.name, "demo"))
        plugin = os.path.join(cls.tmp.name, "naming")
        write(plugin, "cfg/p.info.v1.xml", DESCRIPTOR)
        write(plugin, "说明/读我.txt", "中文 " * 40)
        write(plugin, "café/menu.txt", "crème brûlée\n" * 30)
        write(plugin, "empty.txt", b"")
        write(plugin, "img/logo.png", bytes(range(256)) * 4)
        plugin = os.path.join(cls.tmp.name, "large")
        write(plugin, "cfg/p.info.v1.xml", DESCRIPTOR)
        generator = random.Random(7)
        write(plugin, "data/words.txt", " ".join(generator.choice(["alpha", "beta", "gamma", "x"])
                                                 for _ in range(60000)))
        write(plugin, "data/noise.bin", bytes(generator.getrandbits(8) for _ in range(70000)))
        for i in range(20):
            write(plugin, f"many/f{i:02}.js", f"var v{i} = {i};\n" * i)
        for folder in ("demo", "naming", "large"):
            out = os.path.join(cls.tmp.name, folder + ".zip")
            result = subprocess.run([CLI, "pack", os.path.join(cls.tmp.name, folder), "-o", out],
                                    capture_output=True, env=ENV)
            assert result.returncode == 0, result.stderr
            with open(out, "rb") as f:
                cls.packages[folder] = f.read()
        jobs = [(data, "sound " + name) for name, data in cls.packages.items()]
        cls.sound = dict(zip(cls.packages, cls.run_all(jobs)))

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    @classmethod
    def verdicts(cls, data, label):
        """Every reader's (error, names, contents), and check's exit status and findings."""
        path = os.path.join(cls.tmp.name, label.replace(" ", "_").replace("/", "_") + ".zip")
        with open(path, "wb") as f:
            f.write(data)
        read = {name: reader(path, data) for name, reader in READERS.items()}
        result = subprocess.run([CLI, "check", path], capture_output=True, env=ENV)
        return read, result.returncode, result.stderr.decode("utf-8", "replace")

    @classmethod
    def run_all(cls, jobs):
        with concurrent.futures.ThreadPoolExecutor(8) as pool:
            return list(pool.map(lambda job: cls.verdicts(*job), jobs))

    def disagreements(self, package, read):
        """The readers that fail on the damaged package or read it otherwise than the sound one."""
        found = []
        for name, (error, names, contents) in read.items():
            _, sound_names, sound_contents = self.sound[package][0][name]
            if error:
                found.append(error)
            elif names != sound_names:
                found.append(f"{name} reads the names {sorted(set(names) - set(sound_names))} "
                             f"for {sorted(set(sound_names) - set(names))}")
            elif contents != sound_contents:
                found.append(f"{name} reads other contents")
        return found

    def test_sound_packages_read_alike_everywhere_and_check_clean(self):
        for name, (read, status, stderr) in self.sound.items():
            with self.subTest(package=name):
                self.assertEqual((status, stderr), (0, ""))
                count = len(zipfile.ZipFile(io.BytesIO(self.packages[name])).namelist())
                for reader, (error, names, _) in read.items():
                    self.assertIsNone(error, reader)
                    self.assertEqual(len(names), count, reader)
                # The model writes the package back byte for byte.
                self.assertEqual(Archive(self.packages[name]).bytes(), self.packages[name])

    def test_sound_changes_pass_check(self):
        cases = self.damaged(SOUND_CHANGES)
        results = self.run_all([(data, f"{package} {kind}") for package, kind, data, _ in cases])
        for (package, kind, data, same), (read, status, stderr) in zip(cases, results):
            with self.subTest(package=package, change=kind):
                self.assertEqual((status, stderr), (0, ""))
                if same:
                    self.assertEqual(self.disagreements(package, read), [])

    def damaged(self, damages=DAMAGES):
        """(package, kind, bytes, expected finding) for every damage that applies."""
        out = []
        for package, data in self.packages.items():
            for kind, damage, target, expected in damages:
                archive = Archive(data)
                if target == "cut":
                    out.append((package, kind, data[:len(data) // 2], expected))
                    continue
                if target == "cut1":
                    out.append((package, kind, data[:-1], expected))
                    continue
                if target in (STORED, DEFLATED):
                    index = first(archive, 0 if target == STORED else 8)
                    if index is None:
                        continue
                else:
                    index = target
                damage(archive, index)
                out.append((package, kind, archive.bytes(), expected))
        return out

    def test_check_finds_every_damage_and_all_that_a_reader_objects_to(self):
        cases = self.damaged()
        kinds = {kind for _, kind, _, _ in cases}
        self.assertGreaterEqual(len(kinds), 12)
        results = self.run_all([(data, f"{package} {kind}") for package, kind, data, _ in cases])
        for (package, kind, data, expected), (read, status, stderr) in zip(cases, results):
            with self.subTest(package=package, damage=kind):
                objections = self.disagreements(package, read)
                self.assertEqual(status, 1, f"check exits {status} on {kind} ({package}); "
                                            f"readers: {objections or 'none object'}\n{stderr}")
                self.assertIn(expected, stderr)

    def test_check_finds_what_readers_object_to_after_byte_flips(self):
        # Single byte changes in the headers and records, never in data, so the readers' own
        # view decides: where one of them errs or reads otherwise, check must have a finding.
        generator = random.Random(1249549500)
        jobs, labels = [], []
        for package, data in self.packages.items():
            archive = Archive(data)
            structure = []
            at = 0
            for entry in archive.entries:
                header = 30 + len(entry.l_name) + len(entry.l_extra)
                structure.extend(range(at, at + header))
                at += header + len(entry.data)
            structure.extend(range(at, len(data)))
            for _ in range(60):
                spot = generator.choice(structure)
                changed = bytearray(data)
                changed[spot] ^= 1 << generator.randrange(8)
                jobs.append((bytes(changed), f"{package} flip {spot}"))
                labels.append((package, spot, changed[spot]))
        missed = []
        for (package, spot, value), (read, status, stderr) in zip(labels, self.run_all(jobs)):
            objections = self.disagreements(package, read)
            if objections and status != 1:
                missed.append(f"{package} byte {spot} set to {value:#04x}: check exits {status}; "
                              f"{'; '.join(objections)}")
        self.assertEqual(missed, [])


if __name__ == "__main__":
    unittest.main()
