#!/usr/bin/python3
"""Writes, or checks, the package managers' manifests of a release folder:
  winget/manifests/f/ferrobox/ferrobox/<version>/  a winget manifest set (version, default
      locale, installer) for the x86 and x64 installers (.msi)
  scoop/ferrobox.json  a scoop manifest for the x86 and x64 portable zips

Usage: manifests.py write DIST VERSION BASE_URL
       manifests.py check DIST VERSION
BASE_URL is where the release's files will be downloadable (each file's URL is BASE_URL/name).
check reads the manifests back with a YAML and a JSON parser and holds each download's SHA-256,
name, architecture, product and upgrade codes against the files in DIST (the codes as msiinfo
reads them from the installers); exit 1 with each difference on standard error.
"""
import hashlib
import json
import pathlib
import subprocess
import sys

import yaml

IDENTIFIER = "ferrobox.ferrobox"
MANIFEST_VERSION = "1.6.0"
SCHEMA = "https://aka.ms/winget-manifest.{kind}.1.6.0.schema.json"
ARCHES = {"x86": "32bit", "x64": "64bit"}
DESCRIPTION = "Packs a plugin folder into one ZIP package."


def sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest().upper()


def msi_property(msi, name):
    table = subprocess.run(["msiinfo", "export", str(msi), "Property"], check=True,
                           capture_output=True, text=True).stdout
    for line in table.splitlines():
        key, _, value = line.rstrip("\r").partition("\t")
        if key == name:
            return value
    raise SystemExit(f"manifests: {msi} has no property {name}")


def winget_folder(dist, version):
    return dist / "winget" / "manifests" / "f" / "ferrobox" / "ferrobox" / version


def msi_name(version, arch):
    return f"ferrobox-{version}-windows-{arch}.msi"


def zip_name(version, arch):
    return f"ferrobox-{version}-windows-{arch}.zip"


def header(kind):
    return f"# yaml-language-server: $schema={SCHEMA.format(kind=kind)}\n"


def write(dist, version, base_url):
    base_url = base_url.rstrip("/")
    folder = winget_folder(dist, version)
    folder.mkdir(parents=True, exist_ok=True)
    # Quoted: YAML would read 1.10 as a number.
    common = f"PackageIdentifier: {IDENTIFIER}\nPackageVersion: '{version}'\n"
    (folder / f"{IDENTIFIER}.yaml").write_text(
        header("version") + common + "DefaultLocale: en-US\nManifestType: version\n"
        f"ManifestVersion: {MANIFEST_VERSION}\n", encoding="utf-8")
    (folder / f"{IDENTIFIER}.locale.en-US.yaml").write_text(
        header("defaultLocale") + common + "PackageLocale: en-US\nPublisher: ferrobox\n"
        "PackageName: ferrobox\nLicense: no licence stated\n"
        f"ShortDescription: {DESCRIPTION}\nMoniker: ferrobox\nManifestType: defaultLocale\n"
        f"ManifestVersion: {MANIFEST_VERSION}\n", encoding="utf-8")
    installers = []
    for arch in ARCHES:
        msi = dist / msi_name(version, arch)
        installers.append(
            f"- Architecture: {arch}\n"
            f"  InstallerUrl: {base_url}/{msi.name}\n"
            f"  InstallerSha256: {sha256(msi)}\n"
            f"  ProductCode: '{msi_property(msi, 'ProductCode')}'\n"
            f"  AppsAndFeaturesEntries:\n"
            f"  - UpgradeCode: '{msi_property(msi, 'UpgradeCode').upper()}'\n")
    (folder / f"{IDENTIFIER}.installer.yaml").write_text(
        header("installer") + common + "InstallerType: wix\nScope: user\n"
        "InstallModes:\n- silent\n- silentWithProgress\nUpgradeBehavior: install\n"
        "Commands:\n- ferrobox-cli\n- tlbpeek\nInstallers:\n" + "".join(installers) +
        f"ManifestType: installer\nManifestVersion: {MANIFEST_VERSION}\n", encoding="utf-8")

    scoop = {
        "version": version,
        "description": DESCRIPTION,
        "homepage": base_url,
        "license": "Unknown",
        "architecture": {
            ARCHES[arch]: {
                "url": f"{base_url}/{zip_name(version, arch)}",
                "hash": sha256(dist / zip_name(version, arch)).lower(),
                "extract_dir": f"ferrobox-{version}-windows-{arch}",
            } for arch in ARCHES
        },
        "bin": ["ferrobox-cli.exe", "tlbpeek.exe"],
        "shortcuts": [["ferrobox.exe", "ferrobox"]],
    }
    (dist / "scoop").mkdir(exist_ok=True)
    (dist / "scoop" / "ferrobox.json").write_text(json.dumps(scoop, indent=2) + "\n",
                                                  encoding="utf-8")


def check(dist, version):
    problems = []

    def expect(what, actual, wanted):
        if actual != wanted:
            problems.append(f"{what} is {actual!r}, not {wanted!r}")

    folder = winget_folder(dist, version)
    documents = {}
    for kind, name in (("version", f"{IDENTIFIER}.yaml"),
                       ("defaultLocale", f"{IDENTIFIER}.locale.en-US.yaml"),
                       ("installer", f"{IDENTIFIER}.installer.yaml")):
        path = folder / name
        if not path.is_file():
            problems.append(f"{path} is missing")
            continue
        try:
            document = yaml.safe_load(path.read_text(encoding="utf-8"))
        except yaml.YAMLError as error:
            problems.append(f"{path} is not YAML: {error}")
            continue
        if not isinstance(document, dict):
            problems.append(f"{path} is not a YAML mapping")
            continue
        documents[kind] = document
        expect(f"{name}: ManifestType", document.get("ManifestType"), kind)
        expect(f"{name}: PackageIdentifier", document.get("PackageIdentifier"), IDENTIFIER)
        expect(f"{name}: PackageVersion", document.get("PackageVersion"), version)
    installers = {i.get("Architecture"): i for i in documents.get("installer", {}).get("Installers", [])}
    expect("winget installers' architectures", sorted(installers), sorted(ARCHES))
    for arch, entry in installers.items():
        msi = dist / msi_name(version, arch)
        if not msi.is_file():
            problems.append(f"{msi} is missing")
            continue
        expect(f"winget {arch} InstallerUrl's file", entry.get("InstallerUrl", "").rsplit("/", 1)[-1],
               msi.name)
        expect(f"winget {arch} InstallerSha256", str(entry.get("InstallerSha256")).upper(), sha256(msi))
        expect(f"winget {arch} ProductCode", entry.get("ProductCode"), msi_property(msi, "ProductCode"))
        upgrade = [e.get("UpgradeCode") for e in entry.get("AppsAndFeaturesEntries", [])]
        expect(f"winget {arch} UpgradeCode", upgrade, [msi_property(msi, "UpgradeCode").upper()])

    path = dist / "scoop" / "ferrobox.json"
    if not path.is_file():
        problems.append(f"{path} is missing")
    else:
        scoop = json.loads(path.read_text(encoding="utf-8"))
        expect("scoop version", scoop.get("version"), version)
        expect("scoop architectures", sorted(scoop.get("architecture", {})), sorted(ARCHES.values()))
        for arch, key in ARCHES.items():
            entry = scoop.get("architecture", {}).get(key, {})
            archive = dist / zip_name(version, arch)
            if not archive.is_file():
                problems.append(f"{archive} is missing")
                continue
            expect(f"scoop {key} url's file", entry.get("url", "").rsplit("/", 1)[-1], archive.name)
            expect(f"scoop {key} hash", str(entry.get("hash")).upper(), sha256(archive))
            expect(f"scoop {key} extract_dir", entry.get("extract_dir"), archive.name[:-len(".zip")])
    for problem in problems:
        print(f"manifests: {problem}", file=sys.stderr)
    return not problems


def main():
    if len(sys.argv) == 5 and sys.argv[1] == "write":
        write(pathlib.Path(sys.argv[2]), sys.argv[3], sys.argv[4])
    elif len(sys.argv) == 4 and sys.argv[1] == "check":
        sys.exit(0 if check(pathlib.Path(sys.argv[2]), sys.argv[3]) else 1)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
