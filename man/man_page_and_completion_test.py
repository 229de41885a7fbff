#!/usr/bin/env python3
"""ferrobox-cli's man page and bash completion hold to what its parser takes: each command's
options in the man page are the ones the parser accepts and help lists, the page renders without
warnings, and the completion, once loaded, completes commands, options and file names."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

CLI, MAN_DIR, COMPLETION_DIR = (os.path.abspath(a) for a in sys.argv[1:4])
del sys.argv[1:4]
COMMANDS = ("list", "pack", "check", "diff", "help")


def run(*args):
    return subprocess.run([CLI, *args], capture_output=True, text=True)


def man_options():
    """{command: set of option spellings} from the page's COMMANDS section ("" for the program's
    own OPTIONS)."""
    with open(os.path.join(MAN_DIR, "ferrobox-cli.1"), encoding="utf-8") as f:
        lines = f.read().splitlines()
    options, section = {}, None
    for i, line in enumerate(lines):
        if line == ".SH OPTIONS":
            section = ""
        elif line.startswith(".SS "):
            section = line.split()[1]
        elif line.startswith(".SH "):
            section = None if line != ".SH OPTIONS" else ""
        elif line == ".TP" and section is not None:
            names = re.findall(r"\\fB([^\\]*(?:\\-[^\\]*)*)\\fR", lines[i + 1])
            options.setdefault(section, set()).update(n.replace("\\-", "-") for n in names)
    return options


def help_options(command):
    """The option spellings that the command's help lists."""
    text = run("help", command).stdout if command else run("--help").stdout
    block = text.split("options:\n", 1)[1].split("\n\n", 1)[0]
    names = set()
    for line in block.splitlines():
        if line.startswith("  -"):
            heading = re.split(r"\s{2,}", line.strip())[0]
            names.update(part.split()[0] for part in heading.split(", "))
    return names


class ManPageTest(unittest.TestCase):
    def test_each_commands_options_are_the_parsers(self):
        options = man_options()
        self.assertEqual(set(options), {"", *COMMANDS})
        for command in ("", *COMMANDS):
            self.assertEqual(options[command], help_options(command), command)
            if not command:
                continue
            for option in options[command] - {"-h", "--help"}:
                # The parser knows it: whatever else is wrong, the option is not unexpected.
                result = run(command, option, "x") if option in (
                    "-o", "--output", "--tick", "--untick") else run(command, option)
                self.assertNotIn("not expected", result.stderr, (command, option))
            operands = ("x", "y") if command == "diff" else ("x",)
            self.assertIn("not expected", run(command, *operands, "--no-such-option").stderr)

    def test_pages_render_without_warnings(self):
        for page in ("ferrobox-cli.1", "tlbpeek.1", "ferrobox.1"):
            result = subprocess.run(["groff", "-man", "-ww", "-z", os.path.join(MAN_DIR, page)],
                                    capture_output=True, text=True)
            self.assertEqual((result.returncode, result.stderr), (0, ""), page)
        with open(os.path.join(MAN_DIR, "ferrobox-cli.1"), encoding="utf-8") as f:
            page = f.read()
        self.assertEqual(page, run("--man").stdout)
        for text in ("SOURCE_DATE_EPOCH", "EXIT STATUS", "pack FOLDER", "\\-\\-untick"):
            self.assertIn(text, page)


class BashCompletionTest(unittest.TestCase):
    def complete(self, words, cwd):
        """The completions bash offers for the last of words, as a user's Tab would ask."""
        script = os.path.join(COMPLETION_DIR, "ferrobox-cli.bash")
        quoted = " ".join("'" + w + "'" for w in words)
        program = (f"source '{script}'\ncomplete -p ferrobox-cli\n"
                   f"COMP_WORDS=({quoted}); COMP_CWORD={len(words) - 1}\n"
                   f"_ferrobox_cli\nprintf '%s\\n' \"${{COMPREPLY[@]}}\"\n")
        result = subprocess.run(["bash", "--norc", "--noprofile", "-c", program], cwd=cwd,
                                capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        registered, *offered = result.stdout.splitlines()
        self.assertEqual(registered, "complete -o filenames -F _ferrobox_cli ferrobox-cli")
        return sorted(o for o in offered if o)

    def test_commands_options_and_paths_complete(self):
        with tempfile.TemporaryDirectory() as tmp:
            os.makedirs(os.path.join(tmp, "plugin"))
            open(os.path.join(tmp, "plugin.zip"), "w").close()
            self.assertEqual(self.complete(["ferrobox-cli", "pa"], tmp), ["pack"])
            self.assertEqual(self.complete(["ferrobox-cli", ""], tmp),
                             sorted([*COMMANDS, "--version", "-h", "--help"]))
            self.assertEqual(self.complete(["ferrobox-cli", "pack", "plugin", "--un"], tmp),
                             ["--untick"])
            self.assertEqual(set(self.complete(["ferrobox-cli", "pack", "-"], tmp)),
                             man_options()["pack"])
            self.assertEqual(self.complete(["ferrobox-cli", "pack", "plu"], tmp),
                             ["plugin", "plugin.zip"])
            self.assertEqual(self.complete(["ferrobox-cli", "pack", "x", "-o", "plugin."], tmp),
                             ["plugin.zip"])
            self.assertEqual(self.complete(["ferrobox-cli", "pack", "x", "--tick", "plu"], tmp), [])
            self.assertEqual(self.complete(["ferrobox-cli", "help", "ch"], tmp), ["check"])
            self.assertEqual(self.complete(["ferrobox-cli", "list", "--js"], tmp), ["--json"])

    def test_other_shells_scripts_are_made(self):
        for name, marker in (("ferrobox-cli.ps1", "Register-ArgumentCompleter"),
                             ("_ferrobox-cli", "#compdef ferrobox-cli")):
            with open(os.path.join(COMPLETION_DIR, name), encoding="utf-8") as f:
                self.assertIn(marker, f.read())
        if shutil.which("zsh"):
            path = os.path.join(COMPLETION_DIR, "_ferrobox-cli")
            self.assertEqual(subprocess.run(["zsh", "-n", path]).returncode, 0)


if __name__ == "__main__":
    unittest.main()
