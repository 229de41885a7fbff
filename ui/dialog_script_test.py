#!/usr/bin/env python3
"""The reading of the resource script's dialogs (ui/dialog_script.py), which the Qt templates are
written from: a script it cannot read must stop the build with the line at fault, never yield a
dialog that differs from what windres compiles. The program's own script is held against windres
by tests/resource_script_test.py. Usage: dialog_script_test.py"""

import os
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dialog_script  # noqa: E402

HEADER = """#define IDD_ONE 100
#define IDC_FIRST 1001
#define IDC_SECOND 1002
#define IDC_THIRD_BAR 1003
#define IDC_STATIC (-1)
"""


def script(*controls, header_lines=("STYLE DS_SETFONT | WS_CAPTION", 'CAPTION "一"',
                                    'FONT 9, "宋体", 400, 0, 0x0')):
    return "\n".join(["LANGUAGE LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED", "",
                      "IDD_ONE DIALOGEX 0, 0, 100, 50", *header_lines, "BEGIN",
                      *("    " + control for control in controls), "END", ""])


class DialogScriptTest(unittest.TestCase):
    def read(self, text):
        with tempfile.TemporaryDirectory() as folder:
            paths = [os.path.join(folder, name) for name in ("dialogs.rc", "resource.h")]
            for path, content in zip(paths, (text, HEADER)):
                with open(path, "w", encoding="utf-8") as file:
                    file.write(content)
            return dialog_script.read_dialogs(*paths)

    def test_each_statement_with_its_kind_and_tab_stop(self):
        [dialog] = self.read(script(
            'PUSHBUTTON "好", IDOK, 1, 2, 3, 4',
            'LTEXT "文字:", IDC_STATIC, 5, 6, 7, 8',
            "EDITTEXT IDC_FIRST, 9, 10, 11, 12, ES_AUTOHSCROLL",
            'GROUPBOX "组", IDC_STATIC, 13, 14, 15, 16',
            'CONTROL "", IDC_SECOND, "SysListView32", LVS_REPORT | WS_TABSTOP, 17, 18, 19, 20',
            'CONTROL "", IDCANCEL, "SysListView32", LVS_REPORT, 21, 22, 23, 24',
            'CONTROL "", IDC_THIRD_BAR, "msctls_progress32", PBS_SMOOTH, 25, 26, 27, 28'))
        self.assertEqual((dialog.id_name, dialog.id, dialog.caption, dialog.styles, dialog.font),
                         ("IDD_ONE", 100, "一", ["DS_SETFONT", "WS_CAPTION"],
                          (9, 400, 0, 0, "宋体")))
        self.assertEqual(
            [(c.id, c.kind, c.text, c.x, c.y, c.width, c.height, c.styles, c.tab_stop)
             for c in dialog.controls],
            [(1, "push_button", "好", 1, 2, 3, 4, [], True),
             (-1, "static", "文字:", 5, 6, 7, 8, [], False),
             (1001, "edit", "", 9, 10, 11, 12, ["ES_AUTOHSCROLL"], True),
             (-1, "group_box", "组", 13, 14, 15, 16, [], False),
             (1002, "list_view", "", 17, 18, 19, 20, ["LVS_REPORT", "WS_TABSTOP"], True),
             (2, "list_view", "", 21, 22, 23, 24, ["LVS_REPORT"], False),
             (1003, "progress_bar", "", 25, 26, 27, 28, ["PBS_SMOOTH"], False)])

    def test_what_it_cannot_read_names_the_line(self):
        cases = {
            "unknown id": (script('PUSHBUTTON "好", IDC_THIRD, 1, 2, 3, 4'),
                           "dialogs.rc:8: unknown id IDC_THIRD"),
            "unknown dialog id": (script().replace("IDD_ONE", "IDD_TWO"),
                                  "dialogs.rc:3: unknown id IDD_TWO"),
            "id of two controls": (script('PUSHBUTTON "好", IDC_FIRST, 1, 2, 3, 4',
                                          'PUSHBUTTON "好", IDC_FIRST, 5, 6, 7, 8'),
                                   "dialogs.rc:9: IDC_FIRST names two controls of IDD_ONE"),
            "unknown statement": (script('CTEXT "中", IDC_FIRST, 1, 2, 3, 4'),
                                  "dialogs.rc:8: a statement no backend makes"),
            "unknown class": (script('CONTROL "", IDC_FIRST, "SysTreeView32", WS_TABSTOP, 1, 2, '
                                     '3, 4'), "a control of class SysTreeView32"),
            "style taken away": (script("EDITTEXT IDC_FIRST, 1, 2, 3, 4, NOT WS_TABSTOP"),
                                          "dialogs.rc:8: not a plain list of styles"),
            "tab stop given to a button": (
                script('PUSHBUTTON "好", IDC_FIRST, 1, 2, 3, 4, WS_TABSTOP'),
                "dialogs.rc:8: PUSHBUTTON with 7 fields"),
            "tab stop given in a style list": (
                script("EDITTEXT IDC_FIRST, 1, 2, 3, 4, ES_AUTOHSCROLL | WS_TABSTOP"),
                "a tab stop given to EDITTEXT"),
            "quote in a text": (script(r'PUSHBUTTON "a""b", IDC_FIRST, 1, 2, 3, 4'),
                                "not a plain string"),
            "position not a number": (script('PUSHBUTTON "好", IDC_FIRST, 1, 2 + 1, 3, 4'),
                                      "not a number: 2 + 1"),
            "dialog statement": (script(header_lines=("MENU IDC_FIRST",)),
                                 "dialogs.rc:4: a dialog statement no backend reads"),
            "old dialog form": (script().replace("DIALOGEX", "DIALOG"),
                                "dialogs.rc:3: a dialog in a form no backend reads"),
            "no END": (script().replace("END\n", ""), "IDD_ONE has no END"),
        }
        for name, (text, message) in cases.items():
            with self.subTest(name):
                with self.assertRaises(dialog_script.ScriptError) as caught:
                    self.read(text)
                self.assertIn(message, str(caught.exception))


if __name__ == "__main__":
    unittest.main()
