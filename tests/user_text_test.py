#!/usr/bin/env python3
"""Fails when a user text stands outside its front end's place: the desktop's texts belong in
resources/ (texts.h, and resource.h for those the resource compiler reads), the command line's in
cli/.

A user text here is a string or character literal of a C or C++ source that holds a character
beyond ASCII written out, or a Chinese character or punctuation mark as a \\u escape or in UTF-8
\\x escapes (the desktop's texts are Chinese; keywords, names, formats and the descriptor's element
names are ASCII); and any use of resource.h's TEXT_ macros, which C++ reaches through texts.h.
Comments do not count, nor do test sources and the programs that only tests run, which look for
the texts they expect. Usage: user_text_test.py [<source root>]"""

import os
import re
import sys
import tempfile
import unittest

ROOT = os.path.abspath(sys.argv.pop(1) if len(sys.argv) > 1 else
                       os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cc", ".cpp", ".inc")
# plugin_packer_test.cpp, decoder_feed_test_support.h, gb18030_glibc_test_table.inc,
# fake_window_services.h, test_fixtures.h
TEST_NAME = re.compile(r"_test(_\w+)?\.\w+$|^fake_|^test_fixtures\.")
# Where each front end keeps its texts.
TEXT_HOMES = ("resources/", "cli/")
# Programs that only ctest runs, whose literals are the texts they wait for.
TEST_PROGRAMS = {
    "ui/qt/screenshots.cpp",           # photographs the dialogs once their texts appear
    "ui/win32/ferrobox_end_to_end.cpp",  # drives the Windows program under Wine
}
# Folders whose texts are on their way to resources/texts.h in a change of their own.
PENDING = ()
SKIPPED_FOLDERS = {"tests", "testdata", "fuzz", "bench", "release", "examples", "docs"}

TEXT_MACRO = re.compile(r"\bTEXT_[A-Z0-9_]+\b")
# Where a literal begins: an optional encoding prefix, R for a raw string, then the quote.
LITERAL_START = re.compile(r"(?<![A-Za-z0-9_])(u8|u|U|L)?(R)?([\"'])")


def is_test_source(relative):
    """Tests, their support files and fakes, and the programs only tests run."""
    return (relative.startswith("tests/") or relative in TEST_PROGRAMS or
            TEST_NAME.search(os.path.basename(relative)) is not None)


IDENTIFIER = re.compile(r"[A-Za-z_0-9]+")


def tokens(text):
    """The string and character literals of a C++ source, outside its comments, as (line, prefix,
    body as written); and its code outside comments and literals, as (line, text)."""
    found, code = [], []
    i, line, n = 0, 1, len(text)
    while i < n:
        if text[i] == "\n":
            line += 1
            i += 1
        elif text.startswith("//", i):
            end = text.find("\n", i)
            i = n if end < 0 else end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            line += text.count("\n", i, end)
            i = end
        elif (match := LITERAL_START.match(text, i)) is not None:
            prefix, raw, quote = match.groups()
            start = match.end()
            if raw:
                open_paren = text.find("(", start)
                delimiter = text[start:open_paren]
                close = text.find(")" + delimiter + '"', open_paren)
                close = n if close < 0 else close
                body = text[open_paren + 1:close]
                end = close + len(delimiter) + 2
            else:
                j = start
                while j < n and text[j] != quote and text[j] != "\n":
                    j += 2 if text[j] == "\\" else 1
                body = text[start:j]
                end = j + 1
            found.append((line, prefix or "", body))
            line += text.count("\n", i, end)
            i = end
        else:
            # An identifier or number goes whole, so that its tail never reads as a prefix and a
            # digit separator never opens a literal.
            word = IDENTIFIER.match(text, i)
            end = word.end() if word else i + 1
            code.append((line, text[i:end]))
            i = end
    return found, code


# What an escape may spell for it to count as a user text: CJK characters and their punctuation,
# full-width forms, and the general punctuation of the texts (quotation marks, the ellipsis).
# Escapes to other characters (a byte order mark, a letter of a test table) are data.
TEXT_RANGES = ((0x2010, 0x206F), (0x2E80, 0x9FFF), (0xAC00, 0xD7AF), (0xF900, 0xFAFF),
               (0xFE30, 0xFE4F), (0xFF00, 0xFFEF))


def is_text_character(code):
    return any(low <= code <= high for low, high in TEXT_RANGES)


def holds_user_text(prefix, body):
    if any(ord(ch) > 0x7F for ch in body):
        return True  # written out: nothing but a text is written so
    for escape in re.findall(r"\\u([0-9A-Fa-f]{4})|\\U([0-9A-Fa-f]{8})", body):
        if is_text_character(int(escape[0] or escape[1], 16)):
            return True
    if prefix in ("", "u8"):
        run = bytes(int(h, 16) & 0xFF for h in re.findall(r"\\x([0-9A-Fa-f]{1,2})", body))
        try:
            if any(is_text_character(ord(ch)) for ch in run.decode("utf-8")):
                return True
        except UnicodeDecodeError:
            pass  # bytes of a format (a signature, a code page), not a text
    return False


def violations(root, pending=PENDING):
    found = []
    for folder, dirs, files in os.walk(root):
        relative_folder = os.path.relpath(folder, root).replace(os.sep, "/")
        dirs[:] = sorted(d for d in dirs
                         if not d.startswith((".", "build")) and d not in SKIPPED_FOLDERS)
        for name in sorted(files):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            source = os.path.normpath(os.path.join(relative_folder, name)).replace(os.sep, "/")
            if source.startswith(TEXT_HOMES + tuple(pending)) or is_test_source(source):
                continue
            with open(os.path.join(folder, name), encoding="utf-8", errors="replace") as f:
                text = f.read()
            strings, code = tokens(text)
            for line, prefix, body in strings:
                if holds_user_text(prefix, body):
                    found.append(f"{source}:{line}: user text {prefix}\"{body}\"")
            for line, word in code:
                if TEXT_MACRO.fullmatch(word):
                    found.append(f"{source}:{line}: {word} outside resources/texts.h")
    return found


def write(root, path, text):
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w", encoding="utf-8") as f:
        f.write(text)


class UserTextTest(unittest.TestCase):
    def test_the_tree_keeps_its_user_texts_at_home(self):
        found = violations(ROOT)
        self.assertEqual(found, [], "\n".join(["move these to resources/texts.h:"] + found))

    def test_a_text_outside_its_home_is_caught(self):
        # (file, its content, whether it passes)
        cases = [
            ("ui/dialog.cpp", 'auto t = u"打包";\n', False),
            ("ui/dialog.cpp", "auto c = u'，';\n", False),
            ("ui/dialog.cpp", 'auto t = u"\\u6253\\u5305";\n', False),
            ("ui/dialog.cpp", 'auto t = "\\xe6\\x89\\x93";\n', False),
            ("ui/dialog.cpp", 'auto t = uR"x(打包)x";\n', False),
            ("ui/dialog.cpp", 'auto t = u"…";\n', False),
            ("ui/dialog.cpp", 'auto bom = "\\xEF\\xBB\\xBF"; auto c = u"\\u00c4";\n', True),
            ("packaging/job.h", 'auto t = u"" TEXT_FAILURE_PREFIX;\n', False),
            ("ui/dialog.cpp", '// shows "打包成功"\nauto t = u"qbnplugin";\n', True),
            ("ui/dialog.cpp", '/* "打包"\n */ auto t = "PK\\x03\\x04";\n', True),
            ("ui/dialog.cpp", 'auto t = "a\\"b"; // 打包\n', True),
            ("ui/dialog.cpp", "auto t = 'a'; auto u = u'\\\\';\n", True),
            ("ui/dialog_test.cpp", 'auto t = u"打包";\n', True),
            ("resources/texts.h", 'auto t = u"打包" TEXT_FAILURE_PREFIX;\n', True),
            ("cli/output.cpp", 'auto t = "ferrobox-cli: " TEXT_FAILURE_PREFIX;\n', True),
        ]
        for source, text, passes in cases:
            with self.subTest(source=source, text=text), tempfile.TemporaryDirectory() as root:
                write(root, source, text)
                found = violations(root)
                self.assertEqual(found == [], passes, found)


if __name__ == "__main__":
    unittest.main()
