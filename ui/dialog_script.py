"""Reads the dialog templates of the resource script (ui/ferrobox.rc), where the program's dialogs
are defined once: the Qt backend's templates are written from this reading at build time, and the
resource test holds what windres compiles against it.

read_dialogs(script, header) returns the DIALOGEX templates in script order, with their ids
resolved through the resource header's numeric macros and the platform's fixed IDOK and IDCANCEL.
It takes only the statement forms the script uses and raises ScriptError, naming the file and line,
on anything else (an unknown statement or control class, an id the header does not define, an id
two controls of one dialog share), so a fault in the script stops the build."""

import dataclasses
import re

# The ids Windows defines itself; the Qt backend has them as kIdOk and kIdCancel.
PLATFORM_IDS = {"IDOK": 1, "IDCANCEL": 2}
STATIC_ID = -1  # IDC_STATIC: a control nothing addresses

# What each statement makes, and whether it is a tab stop without being told.
PUSH_BUTTON, STATIC, EDIT, LIST_VIEW, GROUP_BOX, PROGRESS_BAR = (
    "push_button", "static", "edit", "list_view", "group_box", "progress_bar")
STATEMENTS = {  # statement: (kind, implied tab stop, the numbers of fields it takes)
    "PUSHBUTTON": (PUSH_BUTTON, True, (6,)),
    "LTEXT": (STATIC, False, (6,)),
    "GROUPBOX": (GROUP_BOX, False, (6,)),
    "EDITTEXT": (EDIT, True, (5, 6)),
}
# CONTROL statements by their class; they take their tab stop from their style.
CONTROL_CLASSES = {"SysListView32": LIST_VIEW, "msctls_progress32": PROGRESS_BAR}


class ScriptError(Exception):
    pass


@dataclasses.dataclass
class Control:
    statement: str
    id_name: str
    id: int
    kind: str
    text: str
    x: int
    y: int
    width: int
    height: int
    styles: list  # the style names written in the statement, beside those it implies
    tab_stop: bool
    window_class: str = None  # CONTROL statements only


@dataclasses.dataclass
class Dialog:
    id_name: str
    id: int
    x: int
    y: int
    width: int
    height: int
    styles: list = dataclasses.field(default_factory=list)
    caption: str = ""
    font: tuple = None  # (points, weight, italic, charset, face)
    controls: list = dataclasses.field(default_factory=list)


def read_ids(header):
    """The numeric macros of the resource header, with the platform's own ids."""
    ids = dict(PLATFORM_IDS)
    define = re.compile(r"#define (\w+) \(?(-?\d+)\)?")
    with open(header, encoding="utf-8") as file:
        for line in file:
            match = define.fullmatch(line.strip())
            if match:
                ids[match[1]] = int(match[2])
    return ids


def split_fields(text):
    """Splits at the commas outside quotes; quoted fields keep their quotes."""
    fields, quoted, current = [], False, ""
    for c in text:
        if c == '"':
            quoted = not quoted
        if c == "," and not quoted:
            fields.append(current.strip())
            current = ""
        else:
            current += c
    fields.append(current.strip())
    return fields


class _Reader:
    def __init__(self, script, ids):
        self.script, self.ids, self.line_number = script, ids, 0

    def fail(self, what):
        raise ScriptError(f"{self.script}:{self.line_number}: {what}")

    def id(self, name):
        if name not in self.ids:
            self.fail(f"unknown id {name}: resources/resource.h does not define it")
        return self.ids[name]

    def number(self, field):
        if not re.fullmatch(r"\d+", field):
            self.fail(f"not a number: {field}")
        return int(field)

    def integer(self, field):  # decimal or 0x hexadecimal, as FONT takes them
        if not re.fullmatch(r"\d+|0x[0-9A-Fa-f]+", field):
            self.fail(f"not a number: {field}")
        return int(field, 0)

    def text(self, field):
        if len(field) < 2 or field[0] != '"' or field[-1] != '"' or '"' in field[1:-1]:
            self.fail(f"not a plain string: {field}")
        return field[1:-1]

    def styles(self, field):
        names = [name.strip() for name in field.split("|")]
        if not all(re.fullmatch(r"[A-Z][A-Z0-9_]*", name) for name in names):
            self.fail(f"not a plain list of styles: {field}")
        return names

    def control(self, line):
        statement, _, rest = line.partition(" ")
        fields = split_fields(rest)
        if statement in STATEMENTS:
            kind, tab_stop, sizes = STATEMENTS[statement]
            if len(fields) not in sizes:
                self.fail(f"{statement} with {len(fields)} fields: {line}")
            if statement == "EDITTEXT":
                fields.insert(0, '""')  # an edit control has no text in its statement
            styles = self.styles(fields[6]) if len(fields) > 6 else []
            # Their tab stops are implied; one given as a style would not reach the Qt templates.
            if any("TABSTOP" in name for name in styles):
                self.fail(f"a tab stop given to {statement}: {line}")
            window_class = None
        elif statement == "CONTROL" and len(fields) == 8:
            window_class = self.text(fields[2])
            if window_class not in CONTROL_CLASSES:
                self.fail(f"a control of class {window_class}, which no backend makes: {line}")
            kind, styles = CONTROL_CLASSES[window_class], self.styles(fields[3])
            tab_stop = "WS_TABSTOP" in styles
            del fields[2:4]
        else:
            self.fail(f"a statement no backend makes: {line}")
        return Control(statement, fields[1], self.id(fields[1]), kind, self.text(fields[0]),
                       *(self.number(field) for field in fields[2:6]), styles, tab_stop,
                       window_class)

    def read(self):
        dialogs = []
        header = re.compile(r"(\w+) DIALOGEX (\d+), (\d+), (\d+), (\d+)")
        dialog, in_body = None, False
        with open(self.script, encoding="utf-8") as file:
            lines = [line.strip() for line in file]
        for self.line_number, line in enumerate(lines, 1):
            if not line or line.startswith("//"):
                continue
            if dialog is None:
                match = header.fullmatch(line)
                if match:
                    dialog = Dialog(match[1], self.id(match[1]),
                                    *(int(match[i]) for i in range(2, 6)))
                    dialogs.append(dialog)
                elif re.search(r"\bDIALOG(EX)?\b", line):
                    self.fail(f"a dialog in a form no backend reads: {line}")
            elif not in_body:
                keyword, _, rest = line.partition(" ")
                if line == "BEGIN":
                    in_body = True
                elif keyword == "STYLE":
                    dialog.styles = self.styles(rest)
                elif keyword == "CAPTION":
                    dialog.caption = self.text(rest)
                elif keyword == "FONT":
                    fields = split_fields(rest)
                    if len(fields) != 5:
                        self.fail(f"FONT with {len(fields)} fields: {line}")
                    dialog.font = (*(self.integer(fields[i]) for i in (0, 2, 3, 4)),
                                   self.text(fields[1]))
                else:
                    self.fail(f"a dialog statement no backend reads: {line}")
            elif line == "END":
                dialog, in_body = None, False
            else:
                control = self.control(line)
                if control.id != STATIC_ID and any(c.id == control.id for c in dialog.controls):
                    self.fail(f"{control.id_name} names two controls of {dialog.id_name}")
                dialog.controls.append(control)
        if dialog is not None:
            self.fail(f"{dialog.id_name} has no END")
        return dialogs


def read_dialogs(script, header):
    """The dialogs of script, in script order; raises ScriptError on what it cannot read."""
    return _Reader(script, read_ids(header)).read()
