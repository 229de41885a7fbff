#!/usr/bin/env python3
"""Compiles ui/ferrobox.rc with mingw's windres (UTF-8 source, code page 65001) and reads the
compiled resources back: ids, languages, the dialog templates control by control with their
numeric styles, the icon images, the manifest and the version strings; the icon file must be what
ui/make_icon.py makes of the artwork. Skipped (77) without windres. Usage: resource_script_test.py <windres>

With --exe, the same checks read the resources linked into a Windows program instead, and the
program must be a GUI program: resource_script_test.py --exe <ferrobox.exe>"""

import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

UI = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "ui")
SOURCE = os.path.join(UI, "ferrobox.rc")
HEADER = os.path.join(UI, "..", "resources", "resource.h")
sys.dont_write_bytecode = True
sys.path.insert(0, UI)
import dialog_script  # noqa: E402  (the reading of the script the Qt templates come from)
ICON_ID = dialog_script.read_ids(HEADER)["IDI_MAIN"]

EXE = sys.argv[2] if len(sys.argv) > 2 and sys.argv[1] == "--exe" else None
WINDRES = sys.argv[1] if len(sys.argv) > 1 and not EXE else "x86_64-w64-mingw32-windres"
# The manifest names the architecture the program is built for (set from the program's header).
ARCHITECTURE = "amd64" if "x86_64" in os.path.basename(WINDRES) else "x86"
IMAGE_FILE_MACHINE_AMD64, IMAGE_SUBSYSTEM_WINDOWS_GUI = 0x8664, 2

RT_ICON, RT_DIALOG, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 5, 14, 16, 24
CHINESE_PRC, ENGLISH_US = 2052, 1033

WS_POPUP, WS_CHILD, WS_VISIBLE = 0x80000000, 0x40000000, 0x10000000
WS_CAPTION, WS_BORDER, WS_SYSMENU = 0xC00000, 0x800000, 0x80000
WS_GROUP, WS_TABSTOP, WS_MINIMIZEBOX = 0x20000, 0x10000, 0x20000
DS_SETFONT, DS_MODALFRAME = 0x40, 0x80
BS_PUSHBUTTON, BS_GROUPBOX, SS_LEFT, ES_LEFT, ES_AUTOHSCROLL = 0, 7, 0, 0, 0x80
LVS_REPORT, LVS_ALIGNLEFT = 1, 0x800
PBS_SMOOTH = 1
BUTTON, EDIT, STATIC = 0x80, 0x81, 0x82  # predefined class atoms
CHILD = WS_CHILD | WS_VISIBLE

# What each kind of control compiles to beside the styles its statement names: its class and the
# styles the statement implies. A tab stop comes from the reading (which the Qt backend's
# templates are written from), so windres and the Qt dialogs must agree on it.
COMPILED_KINDS = {
    dialog_script.PUSH_BUTTON: (BUTTON, CHILD | BS_PUSHBUTTON),
    dialog_script.STATIC: (STATIC, CHILD | WS_GROUP | SS_LEFT),
    dialog_script.EDIT: (EDIT, CHILD | WS_BORDER | ES_LEFT),
    dialog_script.GROUP_BOX: (BUTTON, CHILD | BS_GROUPBOX),
    dialog_script.LIST_VIEW: (None, CHILD),  # the class the statement names
    dialog_script.PROGRESS_BAR: (None, CHILD),
}
STYLES = {name: value for name, value in globals().items()
          if name.startswith(("WS_", "DS_", "ES_", "LVS_", "PBS_"))}


def style_of(names):
    style = 0
    for name in names:
        style |= STYLES[name]
    return style


def expected_dialog(dialog):
    """The compiled template windres must make of a dialog as ui/dialog_script.py reads it."""
    controls = []
    for control in dialog.controls:
        window_class, style = COMPILED_KINDS[control.kind]
        style |= style_of(control.styles) | (WS_TABSTOP if control.tab_stop else 0)
        controls.append((control.id, window_class or control.window_class.upper(), control.text,
                         control.x, control.y, control.width, control.height, style))
    return {"style": style_of(dialog.styles),
            "rect": (dialog.x, dialog.y, dialog.width, dialog.height), "menu": None,
            "class": None, "caption": dialog.caption, "font": dialog.font, "controls": controls}


class Reader:
    def __init__(self, data, pos=0):
        self.data, self.pos = data, pos

    def take(self, fmt):
        values = struct.unpack_from("<" + fmt, self.data, self.pos)
        self.pos += struct.calcsize("<" + fmt)
        return values if len(values) > 1 else values[0]

    def align(self):
        self.pos += -self.pos % 4

    def string(self):
        end = self.pos
        while self.data[end:end + 2] != b"\0\0":
            end += 2
        text = self.data[self.pos:end].decode("utf-16-le")
        self.pos = end + 2
        return text

    def name(self):  # an ordinal (0xFFFF, id) or a string
        if self.take("H") == 0xFFFF:
            return self.take("H")
        self.pos -= 2
        return self.string()

    def short_name(self):  # a dialog's menu and class: 0, an ordinal or a string
        first = self.take("H")
        if first == 0:
            return None
        self.pos -= 2
        return self.name()


def read_res(data):
    """{(type, name): (language, data)} of a 32-bit .res file."""
    resources, reader = {}, Reader(data)
    while reader.pos < len(data):
        start = reader.pos
        size, header_size = reader.take("II")
        kind, name = reader.name(), reader.name()
        reader.align()
        _, _, language = reader.take("IHH")
        body = data[start + header_size:start + header_size + size]
        if size:  # the empty entry every .res starts with
            resources[(kind, name)] = (language, body)
        reader.pos = start + header_size + size
        reader.align()
    return resources


def read_pe(data):
    """(machine, subsystem, {(type, name): (language, data)}) of a PE program's resources."""
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    assert data[pe:pe + 4] == b"PE\0\0"
    machine, sections, _, _, _, optional_size, _ = struct.unpack_from("<HHIIIHH", data, pe + 4)
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    subsystem = struct.unpack_from("<H", data, optional + 68)[0]
    directories = optional + (96 if magic == 0x10B else 112)
    resource_rva, _ = struct.unpack_from("<II", data, directories + 8 * 2)
    table = optional + optional_size

    def offset(rva):
        for i in range(sections):
            _, virtual_size, address, raw_size, raw = struct.unpack_from(
                "<8sIIII", data, table + 40 * i)
            if address <= rva < address + max(virtual_size, raw_size):
                return rva - address + raw
        raise ValueError(f"RVA {rva:#x} in no section")

    base = offset(resource_rva)

    def entries(directory):
        named, numbered = struct.unpack_from("<HH", data, base + directory + 12)
        for i in range(named + numbered):
            name, target = struct.unpack_from("<II", data, base + directory + 16 + 8 * i)
            if name & 0x80000000:
                at = base + (name & 0x7FFFFFFF)
                length = struct.unpack_from("<H", data, at)[0]
                name = data[at + 2:at + 2 + 2 * length].decode("utf-16-le")
            yield name, target

    resources = {}
    for kind, kinds in entries(0):
        for name, names in entries(kinds & 0x7FFFFFFF):
            for language, leaf in entries(names & 0x7FFFFFFF):
                rva, size = struct.unpack_from("<II", data, base + leaf)
                resources[(kind, name)] = (language, data[offset(rva):offset(rva) + size])
    return machine, subsystem, resources


def read_dialog(data):
    reader = Reader(data)
    version, signature, _, ex_style, style, count, x, y, cx, cy = reader.take("HHIIIHhhhh")
    assert (version, signature, ex_style) == (1, 0xFFFF, 0)
    menu, window_class, caption = reader.short_name(), reader.short_name(), reader.string()
    points, weight, italic, charset = reader.take("HHBB")
    font = reader.string()
    controls = []
    for _ in range(count):
        reader.align()
        help_id, item_ex_style, item_style, ix, iy, icx, icy, item_id = reader.take("IIIhhhhi")
        assert (help_id, item_ex_style) == (0, 0)
        item_class, text = reader.name(), reader.name()
        if isinstance(item_class, str):  # class names are case-insensitive
            item_class = item_class.upper()
        assert reader.take("H") == 0  # no creation data
        controls.append((item_id, item_class, text, ix, iy, icx, icy, item_style))
    return {"style": style, "rect": (x, y, cx, cy), "menu": menu, "class": window_class,
            "caption": caption, "font": (points, weight, italic, charset, font),
            "controls": controls}


def blocks(data, pos, end):
    """(key, value position, value length, end) of each version block from pos to end."""
    while pos < end:
        length, value_length, _ = struct.unpack_from("<HHH", data, pos)
        reader = Reader(data, pos + 6)
        key = reader.string()
        reader.align()
        yield key, reader.pos, value_length, pos + length
        pos += length + (-length % 4)


def version_strings(data):
    """The fixed part and the StringFileInfo values of a version resource."""
    [(key, value, value_length, end)] = blocks(data, 0, len(data))
    assert key == "VS_VERSION_INFO"
    fixed = struct.unpack_from("<13I", data, value)
    strings = {}
    for key, child, _, child_end in blocks(data, value + value_length + (-value_length % 4), end):
        if key != "StringFileInfo":
            continue
        for _, table, _, table_end in blocks(data, child, child_end):
            for name, text, text_length, _ in blocks(data, table, table_end):
                strings[name] = data[text:text + 2 * text_length].decode("utf-16-le").rstrip("\0")
    return fixed, strings


class ResourceScriptTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        global ARCHITECTURE
        cls.dialogs = dialog_script.read_dialogs(SOURCE, HEADER)
        if EXE:
            with open(EXE, "rb") as file:
                machine, cls.subsystem, cls.resources = read_pe(file.read())
            ARCHITECTURE = "amd64" if machine == IMAGE_FILE_MACHINE_AMD64 else "x86"
            return
        folder = tempfile.mkdtemp()
        cls.addClassCleanup(shutil.rmtree, folder)
        output = os.path.join(folder, "ferrobox.res")
        # The script names the resource header from the top of the tree.
        subprocess.run([WINDRES, "-c", "65001", "-I", os.path.join(UI, ".."), "-i", SOURCE,
                        "-O", "res", "-o", output], check=True)
        with open(output, "rb") as file:
            cls.resources = read_res(file.read())

    @unittest.skipUnless(EXE, "a program's header")
    def test_program_is_a_gui_program(self):
        self.assertEqual(self.subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI)

    def test_resources_with_their_ids_and_languages(self):
        languages = {key: language for key, (language, _) in self.resources.items()}
        self.assertEqual(languages, {
            (RT_ICON, 1): CHINESE_PRC, (RT_ICON, 2): CHINESE_PRC,
            (RT_GROUP_ICON, ICON_ID): CHINESE_PRC,
            **{(RT_DIALOG, dialog.id): CHINESE_PRC for dialog in self.dialogs},
            (RT_MANIFEST, 1): ENGLISH_US, (RT_VERSION, 1): ENGLISH_US,
        })

    def test_dialog_templates_control_by_control(self):
        for script in self.dialogs:
            with self.subTest(dialog=script.id):
                dialog = read_dialog(self.resources[(RT_DIALOG, script.id)][1])
                expected = expected_dialog(script)
                self.assertEqual(dialog["caption"], expected["caption"])  # UTF-8 read as such
                self.assertEqual(dialog["rect"], expected["rect"])
                self.assertEqual(hex(dialog["style"]), hex(expected["style"]))
                self.assertEqual((dialog["menu"], dialog["class"]), (None, None))
                self.assertEqual(dialog["font"], expected["font"])
                self.assertEqual(dialog["controls"], expected["controls"])

    def test_icon_group_holds_two_16_colour_images(self):
        group = self.resources[(RT_GROUP_ICON, ICON_ID)][1]
        reserved, kind, count = struct.unpack_from("<HHH", group)
        self.assertEqual((reserved, kind, count), (0, 1, 2))
        sizes = []
        for i in range(count):
            width, height, colours, _, planes, bits, size, image_id = struct.unpack_from(
                "<BBBBHHIH", group, 6 + 14 * i)
            self.assertEqual((colours, planes, bits), (16, 1, 4))
            image = self.resources[(RT_ICON, image_id)][1]
            self.assertEqual(len(image), size)
            header = struct.unpack_from("<IiiHH", image)
            self.assertEqual(header, (40, width, 2 * height, 1, 4))
            sizes.append((width, height))
        self.assertEqual(sizes, [(32, 32), (16, 16)])

    def test_icon_file_is_what_its_script_makes_of_the_artwork(self):
        with tempfile.TemporaryDirectory() as folder:
            made = os.path.join(folder, "made.ico")
            subprocess.run([sys.executable, os.path.join(UI, "make_icon.py"), made], check=True)
            with open(made, "rb") as file, open(os.path.join(UI, "ferrobox.ico"), "rb") as kept:
                self.assertEqual(file.read(), kept.read(), "run ui/make_icon.py")

    def test_manifest_asks_for_common_controls_6_as_invoker(self):
        manifest = self.resources[(RT_MANIFEST, 1)][1].decode("utf-8")
        self.assertIn('level="asInvoker" uiAccess="false"', manifest)
        self.assertIn('name="Microsoft.Windows.Common-Controls" version="6.0.0.0"', manifest)
        self.assertIn(f'processorArchitecture="{ARCHITECTURE}" publicKeyToken="6595b64144ccf1df"',
                      manifest)

    def test_manifest_asks_for_sharp_dialogs_and_long_paths(self):
        # Without these Windows stretched the dialogs as a bitmap at 125-200 % (the SimSun text
        # blurred) and refused paths of 260 characters and more.
        manifest = self.resources[(RT_MANIFEST, 1)][1].decode("utf-8")
        self.assertRegex(manifest, r"<dpiAware [^>]*>true</dpiAware>")
        self.assertRegex(manifest, r"<dpiAwareness [^>]*>PerMonitorV2, System</dpiAwareness>")
        self.assertRegex(manifest, r"<longPathAware [^>]*>true</longPathAware>")

    def test_version_numbers_and_strings(self):
        fixed, strings = version_strings(self.resources[(RT_VERSION, 1)][1])
        signature, _, file_ms, file_ls, product_ms, product_ls = fixed[:6]
        self.assertEqual(signature, 0xFEEF04BD)
        self.assertEqual((file_ms, file_ls, product_ms, product_ls), (0x10000, 1, 0x10000, 1))
        self.assertEqual(fixed[8], 0x4)  # VOS__WINDOWS32
        self.assertEqual(strings, {
            "FileDescription": "ferrobox Module", "FileVersion": "1, 0, 0, 1",
            "InternalName": "ferrobox", "OriginalFilename": "ferrobox.exe",
            "ProductName": "ferrobox Module", "ProductVersion": "1, 0, 0, 1",
        })


if __name__ == "__main__":
    if not EXE and shutil.which(WINDRES) is None:
        print(f"{WINDRES} not found: skipped")
        sys.exit(77)
    unittest.main(argv=sys.argv[:1])
