#!/usr/bin/python3
"""Builds the Windows installer of one architecture from that architecture's portable zip, so
that both hand out the same files: release/windows/ferrobox.wxs.in filled in, built with wixl,
then completed with msibuild where wixl has no word for it (the PATH entry, an upgrade across
architectures of the same version), and last given summary information without a build time.

Usage: make_msi.py [--as-version OLDER] ARCH VERSION ZIP MSI
--as-version makes the same files an installer of another version: the upgrade test's older one.
Environment: SOURCE_DATE_EPOCH, the time the summary information carries (required).

Every code the installer carries is derived, never random: the product code from the version
and architecture (a new version is a new product, which the fixed upgrade code replaces), the
component codes from the architecture alone (stable across versions), and the package code from
the database's own contents (another build of other bytes is another package). Exits non-zero
with a message on standard error when a tool fails or the zip is not the expected one.
"""
import argparse
import hashlib
import os
import pathlib
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import uuid
import zipfile

import olefile

ROOT = pathlib.Path(__file__).resolve().parents[2]
TEMPLATE = ROOT / "release" / "windows" / "ferrobox.wxs.in"
ICON = ROOT / "ui" / "ferrobox.ico"
# Never change: Windows finds the installed ferrobox, of either architecture, by it.
UPGRADE_CODE = "{14F7C1C8-39AC-4CBC-9805-6A66F635FCCF}"
# Only a seed for the derived codes below.
NAMESPACE = uuid.UUID("0422babc-4a65-4054-b6d7-17f33f8e54f7")
SUMMARY = "\x05SummaryInformation"
PID_REVISION, PID_CREATED, PID_SAVED = 9, 12, 13
VT_LPSTR, VT_FILETIME = 0x1E, 0x40
WIXL_ARCH = {"x86": "x86", "x64": "x64"}


def fail(message):
    sys.exit(f"make_msi: {message}")


def code(name):
    return "{" + str(uuid.uuid5(NAMESPACE, name)).upper() + "}"


def run(command, cwd):
    result = subprocess.run(command, cwd=cwd, capture_output=True, text=True,
                            env=dict(os.environ, TZ="UTC"))
    # wixl reports what it ignores as GLib warnings and still succeeds: any output is a fault.
    noise = (result.stdout + result.stderr).strip()
    if result.returncode != 0 or noise:
        fail(f"{command[0]} failed (status {result.returncode}):\n{noise}")


def unpack(archive, stage, top, epoch):
    """The zip's files under stage/top, dated by the release so the cabinet does not vary."""
    with zipfile.ZipFile(archive) as z:
        names = z.namelist()
        if not names or any(n != top + "/" and not n.startswith(top + "/") for n in names):
            fail(f"{archive} does not hold exactly one folder {top}/")
        z.extractall(stage)
    for path in sorted((stage / top).rglob("*")):
        os.utime(path, (epoch, epoch))


def file_rows(stage, top, folder, prefix, indent):
    """A File element for each file of top/folder, with ids unique across the installer."""
    rows = []
    for path in sorted(p for p in (stage / top / folder).iterdir() if p.is_file()):
        ident = prefix + re.sub(r"[^A-Za-z0-9_]", "_", path.name)
        if ident in file_rows.ids:
            fail(f"two files map to the file id {ident}")
        file_rows.ids.add(ident)
        rows.append(f'{" " * indent}<File Id="{ident}" Name="{path.name}" '
                    f'Source="{top}/{folder}/{path.name}"/>')
    return "\n".join(rows)


file_rows.ids = set()


def render(arch, version, top, stage):
    fields = {
        "VERSION": version,
        "ARCH": arch,
        "TOP": top,
        "WIN64": "yes" if arch == "x64" else "no",
        "PRODUCT_CODE": code(f"product {version} {arch}"),
        "UPGRADE_CODE": UPGRADE_CODE,
        "LICENCE_FILES": file_rows(stage, top, "licences", "licence_", 16),
        "DOC_FILES": file_rows(stage, top, "docs", "doc_", 16),
        "DOC_IMAGE_FILES": file_rows(stage, top, "docs/images", "doc_image_", 18),
    }
    for component in ("Programs", "PathEntry", "Licences", "Docs", "DocImages", "StartMenu"):
        fields["GUID_" + component] = code(f"component {arch} {component}")
    text = TEMPLATE.read_text(encoding="utf-8")
    text = re.sub(r"@([A-Za-z0-9_]+)@", lambda m: fields.get(m.group(1), m.group(0)), text)
    left = re.findall(r"@[A-Za-z0-9_]+@", text)
    if left:
        fail(f"{TEMPLATE} has fields nobody fills in: {' '.join(sorted(set(left)))}")
    return text


# The PATH entry: "=-" sets the user's variable on install and takes the part back on
# uninstall; "[~];" keeps what PATH held and appends the folder.
ENVIRONMENT_IDT = ("Environment\tName\tValue\tComponent_\n"
                   "s72\tl255\tL255\ts72\n"
                   "Environment\tEnvironment\n"
                   "PathEntry\t=-PATH\t[~];[INSTALLDIR]\tPathEntry\n")
SEQUENCE = [
    "INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) "
    "VALUES ('RemoveEnvironmentStrings', 3300)",
    "INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) "
    "VALUES ('WriteEnvironmentStrings', 5200)",
]


def upgrade_idt(version):
    """wixl's two rows, but the first up to and including this version (1 migrate features + 512
    maximum inclusive): the other architecture's installer of the same version replaces it
    instead of sitting beside it. The second detects a newer one (2: only detect), which the
    launch condition then refuses to downgrade."""
    return ("UpgradeCode\tVersionMin\tVersionMax\tLanguage\tAttributes\tRemove\tActionProperty\n"
            "s38\tS20\tS20\tS255\ti4\tS255\ts72\n"
            "Upgrade\tUpgradeCode\tVersionMin\tVersionMax\tLanguage\tAttributes\n"
            f"{UPGRADE_CODE}\t\t{version}\t\t513\t\tWIX_UPGRADE_DETECTED\n"
            f"{UPGRADE_CODE}\t{version}\t\t\t2\t\tWIX_DOWNGRADE_DETECTED\n")


def property_offsets(data):
    """Offsets of the values in the summary stream's first property set, by property id."""
    (count_sets,) = struct.unpack_from("<I", data, 24)
    if count_sets < 1:
        fail("the summary information holds no property set")
    (base,) = struct.unpack_from("<I", data, 28 + 16)
    _, count = struct.unpack_from("<II", data, base)
    offsets = {}
    for i in range(count):
        pid, offset = struct.unpack_from("<II", data, base + 8 + 8 * i)
        offsets[pid] = base + offset
    return offsets


def fix_summary(msi, arch, version, epoch):
    """Build times out, a package code from the contents in, without changing the stream's size
    (olefile rewrites a stream only in place)."""
    with olefile.OleFileIO(str(msi)) as ole:
        digest = hashlib.sha256(f"{version} {arch}".encode())
        for entry in sorted(ole.listdir(streams=True, storages=False)):
            name = "/".join(entry)
            if name == SUMMARY:
                continue
            digest.update(name.encode("utf-8") + b"\0")
            digest.update(ole.openstream(entry).read())
        data = bytearray(ole.openstream(SUMMARY).read())
    offsets = property_offsets(data)
    filetime = (epoch + 11644473600) * 10_000_000
    for pid in (PID_CREATED, PID_SAVED):
        at = offsets.get(pid)
        if at is None or struct.unpack_from("<H", data, at)[0] != VT_FILETIME:
            fail(f"summary property {pid} is not a time")
        struct.pack_into("<Q", data, at + 4, filetime)
    at = offsets.get(PID_REVISION)
    if at is None or struct.unpack_from("<H", data, at)[0] != VT_LPSTR:
        fail("the summary information has no package code")
    package_code = code("package " + digest.hexdigest()).encode("ascii") + b"\0"
    (size,) = struct.unpack_from("<I", data, at + 4)
    if size != len(package_code):
        fail(f"the package code takes {size} bytes, not {len(package_code)}")
    data[at + 8:at + 8 + size] = package_code
    with olefile.OleFileIO(str(msi), write_mode=True) as ole:
        ole.write_stream(SUMMARY, bytes(data))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--as-version")
    parser.add_argument("arch")
    parser.add_argument("version")
    parser.add_argument("zip")
    parser.add_argument("msi")
    args = parser.parse_args()
    arch, archive, out = args.arch, args.zip, args.msi
    # The zip's folder is named by its own version; the installer may claim another.
    version = args.as_version or args.version
    if arch not in WIXL_ARCH:
        fail(f"unknown architecture {arch} (x86 or x64)")
    epoch_text = os.environ.get("SOURCE_DATE_EPOCH", "")
    if not epoch_text.isdigit():
        fail("SOURCE_DATE_EPOCH must be set to whole seconds since 1970")
    epoch = int(epoch_text)
    top = f"ferrobox-{args.version}-windows-{arch}"
    with tempfile.TemporaryDirectory(prefix="ferrobox-msi.") as work:
        stage = pathlib.Path(work)
        unpack(archive, stage, top, epoch)
        shutil.copyfile(ICON, stage / "ferrobox.ico")
        os.utime(stage / "ferrobox.ico", (epoch, epoch))
        (stage / "ferrobox.wxs").write_text(render(arch, version, top, stage), encoding="utf-8")
        (stage / "Environment.idt").write_text(ENVIRONMENT_IDT, encoding="ascii")
        (stage / "Upgrade.idt").write_text(upgrade_idt(version), encoding="ascii")
        run(["wixl", "-a", WIXL_ARCH[arch], "-o", "ferrobox.msi", "ferrobox.wxs"], stage)
        query = ["msibuild", "ferrobox.msi", "-i", "Environment.idt", "-i", "Upgrade.idt"]
        for statement in SEQUENCE:
            query += ["-q", statement]
        run(query, stage)
        fix_summary(stage / "ferrobox.msi", arch, version, epoch)
        os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
        shutil.move(stage / "ferrobox.msi", out)


if __name__ == "__main__":
    main()
