#!/usr/bin/env python3
"""Fails when an #include "..." reaches the wrong way along the dependency chain, or an
#include <...> of one system's headers stands outside that system's files.

A folder may include from itself, from the folders it is allowed to use (and what those use), and
a sub-folder from its parent (ui/qt from ui/), never the reverse. tests/support is open to tests
only. Windows headers belong in win32 folders and *_win32 files, POSIX headers in posix folders
and *_posix files, Qt headers in qt folders and *_qt files. Usage: include_direction_test.py
[<source root>]"""

import os
import re
import sys
import tempfile
import unittest

ROOT = os.path.abspath(sys.argv.pop(1) if len(sys.argv) > 1 else
                       os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

# What each top folder may use directly; the closure is taken below.
USES = {
    "platform": set(),
    "resources": set(),
    "window": set(),
    "catalogue": {"platform", "resources", "window"},
    "descriptor": {"platform", "resources"},
    "zip": {"platform"},
    "packaging": {"catalogue", "descriptor", "zip", "resources", "window", "tlbpeek"},
    "ui": {"packaging"},
    "cli": {"packaging"},
    "tlbpeek": set(),
    "tests": {"platform"},
    "bench": {"packaging", "ui"},
}
# What a folder may not reach even through the folders it uses: the desktop program reads no
# component (the check that does is ferrobox-cli's).
NEVER = {
    "ui": {"tlbpeek"},
}
SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cc", ".cpp", ".rc")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
SYSTEM_INCLUDE = re.compile(r'^\s*#\s*include\s*<([^>]+)>', re.MULTILINE)
SYSTEM_HEADERS = {
    "win32": re.compile(r"^(windows|win[a-z0-9]*|commctrl|commdlg|shlobj|shellapi|shlwapi|"
                        r"ole[a-z0-9]*|objbase|unknwn|io|direct|process)\.h$", re.IGNORECASE),
    "posix": re.compile(r"^(unistd|fcntl|dirent|pthread|poll|termios|pwd|grp|dlfcn|spawn|"
                        r"langinfo|iconv|signal|syslog|sys/.+)\.h$"),
    "qt": re.compile(r"^(Q[A-Za-z]+|Qt[A-Za-z]+/.+)$"),
}
# Files bound to one system by what they are, though their names do not say so.
SYSTEM_FILES = {
    "tests/support/fault_shim.c": "posix",     # a preloaded shim of the C library's calls
    "tests/windows": "win32",                  # programs run under Wine
    "tlbpeek/testdata/loader_probe.cpp": "win32",  # asks the system's loader, under Wine
    "tlbpeek/probe_test.cpp": "posix",         # starts the Linux tlbpeek
    "bench/list/list_bench.cpp": "qt",         # times the Qt list
}


def closure(uses):
    allowed = {}
    for folder in uses:
        seen, todo = set(), list(uses[folder])
        while todo:
            used = todo.pop()
            if used not in seen:
                seen.add(used)
                todo.extend(uses.get(used, ()))
        allowed[folder] = seen - NEVER.get(folder, set())
    return allowed


def is_test_source(relative):
    name = os.path.basename(relative)
    return relative.startswith("tests/") or re.search(r"_test(_support)?\.(cpp|h)$", name) is not None


def resolve(root, source, included):
    """The included file's path relative to root, or None when it is not in the tree."""
    for base in (os.path.dirname(os.path.join(root, source)), root):
        candidate = os.path.normpath(os.path.join(base, included))
        if os.path.isfile(candidate):
            return os.path.relpath(candidate, root).replace(os.sep, "/")
    return None


def violations(root, uses=USES):
    allowed = closure(uses)
    found = []
    for top in sorted(uses):
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs[:] = [d for d in dirs if not d.startswith(".")]
            for name in sorted(files):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                source = os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")
                with open(os.path.join(root, source), encoding="utf-8", errors="replace") as f:
                    text = f.read()
                for header in SYSTEM_INCLUDE.findall(text):
                    system = system_of(header)
                    if system is not None and not may_include_system(source, system):
                        found.append(f"{source}: #include <{header}> (a {system} header)")
                for included in INCLUDE.findall(text):
                    target = resolve(root, source, included)
                    if target is None:
                        continue  # a system or generated header
                    if not permitted(source, target, allowed):
                        found.append(f"{source}: #include \"{included}\" ({target})")
    return found


def system_of(header):
    """The system whose header this is, or None for a standard or library header."""
    for system, pattern in SYSTEM_HEADERS.items():
        if pattern.match(header):
            return system
    return None


def may_include_system(source, system):
    folders = source.split("/")[:-1]
    stem = os.path.splitext(os.path.basename(source))[0]
    if source.endswith(".rc"):
        return system == "win32"  # a resource script is the Windows resource compiler's
    for path, bound in SYSTEM_FILES.items():
        if source == path or source.startswith(path + "/"):
            return bound == system
    return system in folders or re.search(rf"_{system}(_test)?$", stem) is not None


CMAKE_CALL = re.compile(r"\b(add_library|target_link_libraries)\s*\(([^)]*)\)", re.DOTALL)


def cmake_targets(root):
    """Each library target of ours: its folder, its sources and the targets it links."""
    libraries, links = {}, {}
    for folder, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if not d.startswith((".", "build"))]
        if "CMakeLists.txt" not in files:
            continue
        relative = os.path.relpath(folder, root).replace(os.sep, "/")
        with open(os.path.join(folder, "CMakeLists.txt"), encoding="utf-8") as f:
            text = re.sub(r"#.*", "", f.read())
        for command, arguments in CMAKE_CALL.findall(text):
            words = arguments.split()
            if not words:
                continue
            if command == "add_library":
                sources = [f"{relative}/{w}" for w in words[1:] if w.endswith((".cpp", ".c"))]
                libraries[words[0]] = (relative, sources)
            else:
                links.setdefault(words[0], set()).update(words[1:])
    return libraries, links


def link_violations(root):
    """Library targets whose sources include from a folder that no target they link covers."""
    libraries, links = cmake_targets(root)
    found = []
    for name, (folder, sources) in sorted(libraries.items()):
        reached, todo = set(), list(links.get(name, ()))
        while todo:
            linked = todo.pop()
            if linked in libraries and linked not in reached:
                reached.add(linked)
                todo.extend(links.get(linked, ()))
        covered = {libraries[linked][0].split("/")[0] for linked in reached}
        covered.add(folder.split("/")[0])
        # Through the folder's own headers too: a backend's sources reach the seam through them.
        seen, todo = set(), [source for source in sources if os.path.isfile(os.path.join(root, source))]
        while todo:
            source = todo.pop()
            if source in seen:
                continue
            seen.add(source)
            with open(os.path.join(root, source), encoding="utf-8", errors="replace") as f:
                text = f.read()
            for included in INCLUDE.findall(text):
                target = resolve(root, source, included)
                if target is None:
                    continue
                top = target.split("/")[0]
                if top not in covered:
                    found.append(f"{name}: {source} includes {target} but links no target of "
                                 f"{top}/")
                elif top == folder.split("/")[0]:
                    todo.append(target)
    return sorted(set(found))


def linked_by(root, target):
    """Every target that target links, directly or through the targets it links."""
    _, links = cmake_targets(root)
    reached, todo = set(), list(links.get(target, ()))
    while todo:
        linked = todo.pop()
        if linked not in reached:
            reached.add(linked)
            todo.extend(links.get(linked, ()))
    return reached


def write(root, path, text=""):
    """Writes a fixture file below root, making its folders."""
    os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
    with open(os.path.join(root, path), "w", encoding="utf-8") as f:
        f.write(text)


def permitted(source, target, allowed):
    source_dir, target_dir = os.path.dirname(source), os.path.dirname(target)
    source_top, target_top = source.split("/")[0], target.split("/")[0]
    if source_top == target_top:
        # The folder itself or one of its parents: ui/qt may use ui/, ui/ never ui/qt.
        return source_dir == target_dir or source_dir.startswith(target_dir + "/")
    if target.startswith("tests/support/"):
        return is_test_source(source)
    return target_top in allowed.get(source_top, set())


class IncludeDirectionTest(unittest.TestCase):
    def test_system_headers_stay_in_their_systems_files(self):
        # (file, its system include, whether it is allowed)
        cases = [
            ("catalogue/list.cpp", "windows.h", False),
            ("catalogue/list.cpp", "unistd.h", False),
            ("catalogue/list.cpp", "sys/stat.h", False),
            ("window/seam.h", "QWidget", False),
            ("packaging/zip.cpp", "vector", True),
            ("packaging/zip.cpp", "csignal", True),
            ("platform/win32/file.cpp", "windows.h", True),
            ("platform/win32/file.cpp", "unistd.h", False),
            ("platform/posix/file.cpp", "sys/stat.h", True),
            ("ui/qt/dialog.cpp", "QtWidgets/QDialog", True),
            ("ui/win32/dialog.cpp", "commctrl.h", True),
            ("tests/support/time_win32.cpp", "windows.h", True),
            ("catalogue/walk_posix_test.cpp", "unistd.h", True),
            ("catalogue/walk_test.cpp", "unistd.h", False),
            ("ui/app.rc", "windows.h", True),
        ]
        for source, header, expected in cases:
            with self.subTest(source=source, header=header), \
                    tempfile.TemporaryDirectory() as root:
                write(root, source, f"#include <{header}>\n")
                self.assertEqual(violations(root) == [], expected, violations(root))

    def test_the_tree_includes_only_down_the_chain(self):
        found = violations(ROOT)
        self.assertEqual(found, [], "includes against the dependency chain:\n" + "\n".join(found))

    def test_every_library_links_the_targets_whose_headers_it_includes(self):
        found = link_violations(ROOT)
        self.assertEqual(found, [], "libraries that do not link what they include:\n" +
                         "\n".join(found))

    def test_a_missing_link_is_caught(self):
        with tempfile.TemporaryDirectory() as root:
            for path, text in {
                "window/seam.h": "",
                "window/CMakeLists.txt": "add_library(seam INTERFACE)\n",
                "ui/b/backend.cpp": '#include "ui/b/backend.h"\n',
                "ui/b/backend.h": '#include "window/seam.h"\n',
                "ui/b/CMakeLists.txt": "add_library(backend STATIC\n  backend.cpp)\n",
            }.items():
                write(root, path, text)
            self.assertEqual(len(link_violations(root)), 1)
            with open(os.path.join(root, "ui/b/CMakeLists.txt"), "a", encoding="utf-8") as f:
                f.write("target_link_libraries(backend PUBLIC seam)\n")
            self.assertEqual(link_violations(root), [])

    def test_a_wrong_way_include_is_caught(self):
        # (file, its include, whether it is allowed)
        cases = [
            ("catalogue/list.h", "window/seam.h", True),
            ("window/seam.h", "catalogue/list.h", False),
            ("descriptor/reader.cpp", "window/seam.h", False),
            ("packaging/job.cpp", "ui/dialog.h", False),
            ("ui/qt/backend.cpp", "ui/dialog.h", True),
            ("ui/dialog.h", "ui/qt/backend.h", False),
            ("ui/dialog.cpp", "platform/file.h", True),
            ("platform/file_test.cpp", "tests/support/tree.h", True),
            ("platform/file.cpp", "tests/support/tree.h", False),
            ("tlbpeek/reader.cpp", "platform/file.h", False),
            ("packaging/check.cpp", "tlbpeek/component_reader.h", True),
            ("cli/check.cpp", "tlbpeek/component_reader.h", True),
            ("ui/dialog.cpp", "tlbpeek/component_reader.h", False),
            ("ui/qt/dialog.cpp", "tlbpeek/component_reader.h", False),
            ("ui/app.rc", "resources/ids.h", True),
        ]
        for source, included, expected in cases:
            with self.subTest(source=source, included=included), \
                    tempfile.TemporaryDirectory() as root:
                write(root, included)
                write(root, source, f'#include <vector>\n#include "{included}"\n')
                self.assertEqual(violations(root) == [], expected, violations(root))


    def test_the_desktop_program_links_no_component_reader(self):
        reached = linked_by(ROOT, "ferrobox")
        self.assertIn("ferrobox_packaging", reached)
        self.assertNotIn("tlbpeek_reader", reached)

    def test_a_link_is_followed_through_other_targets(self):
        with tempfile.TemporaryDirectory() as root:
            write(root, "tlbpeek/CMakeLists.txt", "add_library(tlbpeek_reader STATIC reader.cpp)\n")
            write(root, "packaging/CMakeLists.txt",
                  "add_library(pack STATIC pack.cpp)\nadd_library(check STATIC check.cpp)\n"
                  "target_link_libraries(check PUBLIC pack tlbpeek_reader)\n")
            write(root, "ui/CMakeLists.txt",
                  "add_executable(ferrobox main.cpp)\ntarget_link_libraries(ferrobox PRIVATE pack)\n")
            self.assertNotIn("tlbpeek_reader", linked_by(root, "ferrobox"))
            with open(os.path.join(root, "ui/CMakeLists.txt"), "a", encoding="utf-8") as f:
                f.write("target_link_libraries(ferrobox PRIVATE check)\n")
            self.assertIn("tlbpeek_reader", linked_by(root, "ferrobox"))

if __name__ == "__main__":
    unittest.main()
