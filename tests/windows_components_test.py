#!/usr/bin/env python3
"""check reads the Windows side of a package: plugins of DLLs built here with the mingw-w64
compilers (x86 and x64, one importing stand-ins for VCRUNTIME140.dll and a helper, COM servers
with and without an embedded type library), packed and checked, give the expected findings and
`components`. The same table runs under Wine against ferrobox-cli.exe.

Usage: windows_components_test.py CLI [WINE_RUN WINE_PREFIX]
Without the mingw-w64 compilers and windres the test is skipped, saying so.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

CLI = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else "build/bin/ferrobox-cli"
WINE = sys.argv[2:4] if len(sys.argv) > 3 else []
del sys.argv[1:]
SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
TYPE_LIBRARY = os.path.join(SOURCE, "tlbpeek", "testdata", "good", "several_classes.tlb")
CLASS_ID = "{3b9d4e21-7a5c-4f18-b2d6-0c4e8a1f9b37}"  # several_classes.tlb's first class
OTHER_ID = "{11111111-2222-3333-4444-555555555555}"
TOOLS = ["i686-w64-mingw32-gcc", "x86_64-w64-mingw32-gcc", "x86_64-w64-mingw32-windres"]

ENTRY = """int __stdcall DllEntry(void *instance, unsigned long reason, void *reserved) {
  (void)instance; (void)reason; (void)reserved;
  return 1 + 0 * START();
}
"""
SOURCES = {
    # Imports KERNEL32.dll only.
    "plain": "__declspec(dllimport) unsigned long __stdcall GetTickCount(void);\n"
             "#define START() GetTickCount()\n" + ENTRY,
    # Stand-ins: a module of the name, exporting one function of its own.
    "runtime": "__declspec(dllexport) int RuntimePart(void) { return 1; }\n"
               "#define START() RuntimePart()\n" + ENTRY,
    "helper": "__declspec(dllexport) int HelperPart(void) { return 1; }\n"
              "#define START() HelperPart()\n" + ENTRY,
    # Imports from both stand-ins.
    "importer": "__declspec(dllimport) int RuntimePart(void);\n"
                "__declspec(dllimport) int HelperPart(void);\n"
                "#define START() (RuntimePart() + HelperPart())\n" + ENTRY,
    "server": "__declspec(dllexport) long __stdcall DllGetClassObject(const void *c,\n"
              "    const void *i, void **o) { (void)c; (void)i; *o = 0; return 0x80040111L; }\n"
              "#define START() GetTickCount()\n"
              "__declspec(dllimport) unsigned long __stdcall GetTickCount(void);\n" + ENTRY,
}


def build(work, name, machine, source, shared=True, links=(), resource=None):
    """Builds work/<machine>/name from SOURCES[source]; returns its path."""
    prefix = "i686-w64-mingw32" if machine == "x86" else "x86_64-w64-mingw32"
    folder = os.path.join(work, machine)
    os.makedirs(folder, exist_ok=True)
    c_file = os.path.join(folder, source + ".c")
    with open(c_file, "w") as f:
        f.write(SOURCES[source])
    out = os.path.join(folder, name)
    command = [prefix + "-gcc", "-O2", "-nostdlib", "-s", "-Wl,--no-insert-timestamp",
               "-Wl,--entry=" + ("_DllEntry@12" if machine == "x86" else "DllEntry"),
               "-o", out, c_file, *links, "-lkernel32"]
    if shared:
        command[1:1] = ["-shared", "-Wl,--kill-at"]
    if resource:
        script = os.path.join(folder, name + ".rc")
        with open(script, "w") as f:
            f.write('1 TYPELIB "%s"\n' % resource)
        res = script + ".res"
        subprocess.run([prefix + "-windres", "-O", "coff", script, res], check=True)
        command.append(res)
    subprocess.run(command, check=True)
    return out


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def run(*args):
    if not WINE:
        return subprocess.run([CLI, *args], capture_output=True, text=True)
    converted = [windows_path(a) if a.startswith("/") else a for a in args]
    # Into files, not pipes: the services a first program starts keep its handles open while
    # the server lingers, and a pipe would not end until they go.
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        done = subprocess.run([*WINE, CLI, *converted], stdout=out, stderr=err,
                              env=dict(os.environ, LC_ALL="C.UTF-8"))
        out.seek(0)
        err.seek(0)
        return subprocess.CompletedProcess(done.args, done.returncode,
                                           out.read().decode(), err.read().decode())


@unittest.skipIf(any(shutil.which(tool) is None for tool in TOOLS),
                 "the mingw-w64 compilers and windres are not installed")
class ComponentsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="ferrobox-components.")
        w = cls.work
        shutil.copy(TYPE_LIBRARY, os.path.join(w, "classes.tlb"))
        runtime = build(w, "VCRUNTIME140.dll", "x64", "runtime")
        helper = build(w, "helper.dll", "x64", "helper")
        cls.built = {
            "plain32": build(w, "plain.dll", "x86", "plain"),
            "plain64": build(w, "plain.dll", "x64", "plain"),
            "program64": build(w, "tool.exe", "x64", "plain", shared=False),
            "helper64": helper,
            "importer64": build(w, "importer.dll", "x64", "importer", links=[runtime, helper]),
            "server64": build(w, "server.dll", "x64", "server"),
            "server64_tlb": build(w, "server_tlb.dll", "x64", "server",
                                  resource=os.path.join(w, "classes.tlb")),
            "server32_tlb": build(w, "server_tlb.dll", "x86", "server",
                                  resource=os.path.join(w, "classes.tlb")),
            "tlb": os.path.join(w, "classes.tlb"),
        }
        # "MZ" pointing at "PE\0\0" with nothing after it.
        malformed = os.path.join(w, "malformed.dll")
        with open(malformed, "wb") as f:
            f.write(b"MZ" + bytes(58) + (64).to_bytes(4, "little") + b"PE\0\0")
        cls.built["malformed"] = malformed
        text = os.path.join(w, "text.dll")
        with open(text, "w") as f:
            f.write("not an image, whatever its name says\n")
        cls.built["text"] = text

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work)

    def check(self, files, plugin_id="my.plugin", host=None):
        """Packs a plugin of files ({name below the plugin: key of built}) and checks it;
        returns (status, stderr, the --json document)."""
        root = tempfile.mkdtemp(dir=self.work)
        plugin = os.path.join(root, "plug")
        os.makedirs(os.path.join(plugin, "cfg"))
        with open(os.path.join(plugin, "cfg", "p.info.v1.xml"), "w") as f:
            f.write('<qbnplugin><property id="%s" version="1" type="t" name="n"/></qbnplugin>'
                    % plugin_id)
        for name, key in files.items():
            os.makedirs(os.path.dirname(os.path.join(plugin, name)), exist_ok=True)
            shutil.copy(self.built[key], os.path.join(plugin, name))
        package = os.path.join(root, "plug.zip")
        packed = run("pack", plugin, "-o", package, "--quiet")
        self.assertEqual(packed.returncode, 0, packed.stderr)
        host_args = ["--host", host] if host else []
        # Findings go to standard error in every format: --json's run shows the plain lines too.
        document = run("check", package, "--json", *host_args)
        github = run("check", package, "--format", "github", *host_args)
        self.assertEqual(github.returncode, document.returncode)
        self.assertEqual(github.stderr, document.stderr)
        return document.returncode, document.stderr, json.loads(document.stdout), github.stdout

    def test_the_fixture_table(self):
        dll = lambda machine, missing=(), libraries=(), kind="dll": {
            "kind": kind, "machine": machine, "imports_missing": list(missing),
            "type_libraries": [{"resource_id": 1, "readable": True, "first_class_id": c}
                               for c in libraries]}
        tlb = {"kind": "type-library", "machine": None, "imports_missing": [],
               "type_libraries": [{"resource_id": None, "readable": True,
                                   "first_class_id": CLASS_ID}]}
        cases = [
            # what, files, descriptor id, --host, [(rule's level, a part of its text)], components
            ("one machine, Windows' imports only", {"bin/plain.dll": "plain64"}, "my.plugin",
             None, [], {"bin/plain.dll": dll("x64")}),
            ("an image by its content, whatever its name; a text named .dll is none",
             {"data/blob.bin": "plain64", "data/types.olb": "tlb", "notes.dll": "text"},
             "my.plugin", None, [],
             {"data/blob.bin": dll("x64"), "data/types.olb": tlb}),
            ("two machines", {"x86/plain.dll": "plain32", "x64/plain.dll": "plain64"},
             "my.plugin", None,
             [("warning", 'more than one machine: x64 ("plug/x64/plain.dll"), '
                          'x86 ("plug/x86/plain.dll")')],
             {"x86/plain.dll": dll("x86"), "x64/plain.dll": dll("x64")}),
            ("an x86 host cannot load an x64 DLL; a program is started, not loaded",
             {"plain.dll": "plain64", "tool.exe": "program64"}, "my.plugin", "x86",
             [("error", '"plug/plain.dll": an x86 host cannot load this x64 DLL')],
             {"plain.dll": dll("x64"), "tool.exe": dll("x64", kind="program")}),
            ("an x64 host loads an x64 DLL", {"plain.dll": "plain64"}, "my.plugin", "x64", [],
             {"plain.dll": dll("x64")}),
            ("an arm64 host loads no x86 DLL", {"plain.dll": "plain32"}, "my.plugin", "arm64",
             [("error", "an arm64 host cannot load this x86 DLL")], {"plain.dll": dll("x86")}),
            ("the Visual C++ runtime named as such; the helper beside the importer",
             {"bin/importer.dll": "importer64", "bin/HELPER.DLL": "helper64"}, "my.plugin", None,
             [("error", '"plug/bin/importer.dll": needs the Visual C++ Redistributable: '
                        'VCRUNTIME140.dll')],
             {"bin/importer.dll": dll("x64", ["VCRUNTIME140.dll"]),
              "bin/HELPER.DLL": dll("x64")}),
            ("a helper neither beside the importer nor in the top folder",
             {"bin/importer.dll": "importer64", "other/helper.dll": "helper64"}, "my.plugin",
             None,
             [("error", '"plug/bin/importer.dll": imports what neither the package nor Windows '
                        'has: helper.dll'),
              ("error", "needs the Visual C++ Redistributable: VCRUNTIME140.dll")],
             {"bin/importer.dll": dll("x64", ["helper.dll", "VCRUNTIME140.dll"]),
              "other/helper.dll": dll("x64")}),
            ("the helper in the top folder is found", {"bin/importer.dll": "importer64",
                                                       "helper.dll": "helper64"},
             "my.plugin", None,
             [("error", "needs the Visual C++ Redistributable: VCRUNTIME140.dll")],
             {"bin/importer.dll": dll("x64", ["VCRUNTIME140.dll"]), "helper.dll": dll("x64")}),
            ("a COM server without a type library", {"server.dll": "server64"}, "my.plugin",
             None, [("warning", '"plug/server.dll": a COM server with no type library')],
             {"server.dll": dll("x64", kind="com-server")}),
            ("a COM server with an embedded type library and the descriptor's id",
             {"server.dll": "server64_tlb"}, CLASS_ID.upper(), None, [],
             {"server.dll": dll("x64", libraries=[CLASS_ID], kind="com-server")}),
            ("an x86 COM server with an embedded type library", {"server.dll": "server32_tlb"},
             CLASS_ID, "x86", [],
             {"server.dll": dll("x86", libraries=[CLASS_ID], kind="com-server")}),
            ("a descriptor id that no class in the package has: a note",
             {"server.dll": "server64_tlb"}, OTHER_ID, None,
             [("note", "vyxPluginInfo.xml's id %s is the class id of no component class" %
               OTHER_ID)],
             {"server.dll": dll("x64", libraries=[CLASS_ID], kind="com-server")}),
            ("a COM server with a type library beside it",
             {"server.dll": "server64", "server.olb": "tlb"}, CLASS_ID, None, [],
             {"server.dll": dll("x64", kind="com-server"), "server.olb": tlb}),
            ("an image that is not one", {"broken.dll": "malformed"}, "my.plugin", None,
             [("error", '"plug/broken.dll": starts as a Windows image but is not one')],
             {"broken.dll": {"kind": "malformed", "machine": None, "imports_missing": [],
                             "type_libraries": []}}),
        ]
        for what, files, plugin_id, host, expected, components in cases:
            with self.subTest(what):
                status, stderr, document, github = self.check(files, plugin_id, host)
                fails = [e for e in expected if e[0] != "note"]
                self.assertEqual(status, 1 if fails else 0, stderr)
                lines = stderr.splitlines()
                self.assertEqual(len(lines), len(expected), stderr)
                for level, text in expected:
                    self.assertTrue(any(text in line and (level != "note" or ": note: " in line)
                                        for line in lines), (text, stderr))
                self.assertEqual(document["ok"], not fails)
                self.assertEqual(len(document["findings"]), len(fails))
                self.assertEqual(len(document["notes"]), len(expected) - len(fails))
                got = {c["entry"]: {k: v for k, v in c.items() if k != "entry"}
                       for c in document["components"]}
                self.assertEqual(got, {"plug/" + k: v for k, v in components.items()})
                commands = {"error": "::error", "warning": "::warning", "note": "::notice"}
                self.assertEqual(sorted(line.split(" ", 1)[0] for line in github.splitlines()),
                                 sorted(commands[level] for level, _ in expected))

    def test_sarif_levels_and_rules(self):
        root = tempfile.mkdtemp(dir=self.work)
        plugin = os.path.join(root, "plug")
        os.makedirs(os.path.join(plugin, "cfg"))
        with open(os.path.join(plugin, "cfg", "p.info.v1.xml"), "w") as f:
            f.write('<qbnplugin><property id="%s" version="1" type="t" name="n"/></qbnplugin>'
                    % OTHER_ID)
        shutil.copy(self.built["server64"], os.path.join(plugin, "server.dll"))
        shutil.copy(self.built["importer64"], os.path.join(plugin, "importer.dll"))
        package = os.path.join(root, "plug.zip")
        self.assertEqual(run("pack", plugin, "-o", package, "--quiet").returncode, 0)
        sarif = run("check", package, "--format", "sarif", "--host", "x86")
        self.assertEqual(sarif.returncode, 1, sarif.stderr)
        run_log = json.loads(sarif.stdout)["runs"][0]
        rules = [rule["id"] for rule in run_log["tool"]["driver"]["rules"]]
        results = sorted((r["ruleId"], r["level"]) for r in run_log["results"])
        self.assertEqual(results, sorted([
            ("com/id-not-in-package", "note"),
            ("com/no-type-library", "warning"),
            ("pe/host-cannot-load", "error"),
            ("pe/host-cannot-load", "error"),
            ("pe/missing-import", "error"),
            ("pe/missing-import", "error"),
        ]))
        for rule, _ in results:
            self.assertIn(rule, rules)

    def test_host_is_checked_as_usage(self):
        bad = run("check", os.path.join(self.work, "none.zip"), "--host", "mips")
        self.assertEqual(bad.returncode, 2, bad.stderr)


if __name__ == "__main__":
    unittest.main()
