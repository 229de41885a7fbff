#!/usr/bin/env python3
"""Writes the Qt backend's dialog templates (kDialogTemplates, included by dialog_template.cpp)
from the resource script, so the dialogs are defined in ferrobox.rc alone. Fails, naming the line,
on a script it cannot read. Usage: make_dialog_templates.py <ferrobox.rc> <resource.h> <output>"""

import os
import sys

sys.dont_write_bytecode = True  # nothing of the build's own in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import dialog_script  # noqa: E402

KINDS = {
    dialog_script.PUSH_BUTTON: "kPushButton",
    dialog_script.STATIC: "kStatic",
    dialog_script.EDIT: "kEdit",
    dialog_script.LIST_VIEW: "kListView",
    dialog_script.GROUP_BOX: "kGroupBox",
    dialog_script.PROGRESS_BAR: "kProgressBar",
}
# The platform's ids under the seam's names; the others are resource.h's macros.
PLATFORM_ID_NAMES = {"IDOK": "kIdOk", "IDCANCEL": "kIdCancel"}


def literal(text):
    return 'u"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def boolean(value):
    return "true" if value else "false"


def generate(dialogs, script_name):
    lines = [
        f"// Written from {script_name} by ui/qt/make_dialog_templates.py at build time.",
        "const DialogTemplate kDialogTemplates[] = {",
    ]
    for dialog in dialogs:
        minimize_box = "WS_MINIMIZEBOX" in dialog.styles
        lines.append(f"    {{{dialog.id_name}, {literal(dialog.caption)}, {dialog.x}, {dialog.y}, "
                     f"{dialog.width}, {dialog.height}, {boolean(minimize_box)},")
        lines.append("     {")
        for control in dialog.controls:
            lines.append(
                f"         {{{PLATFORM_ID_NAMES.get(control.id_name, control.id_name)}, "
                f"ControlKind::{KINDS[control.kind]}, {literal(control.text)}, {control.x}, "
                f"{control.y}, {control.width}, {control.height}, {boolean(control.tab_stop)}}},")
        lines.append("     }},")
    lines.append("};")
    return "\n".join(lines) + "\n"


def main(script, header, output):
    try:
        dialogs = dialog_script.read_dialogs(script, header)
    except dialog_script.ScriptError as error:
        print(f"error: {error}", file=sys.stderr)
        return 1
    with open(output, "w", encoding="utf-8") as file:
        file.write(generate(dialogs, os.path.basename(script)))
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    sys.exit(main(*sys.argv[1:]))
