#!/usr/bin/env python3
"""Every command example in docs/cli.md and in the README's quick start, run in order in a copy
of the checkout's examples/, as the docs show them: each exits with the status its comment gives
(0 when none does), and a ```text or ```json block right after a ```sh block is that block's last
command's output. Text must match apart from dates and paths; JSON must match member for member,
apart from dates and paths, where the example does not say "…"."""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

CLI, SOURCE, BUILD = (os.path.abspath(a) for a in sys.argv[1:4])
del sys.argv[1:4]
SHOWN_CHECKOUT = "/home/me/ferrobox"  # where the docs' paths pretend the checkout is
DATE = re.compile(r"\d{4}-\d{1,2}-\d{1,2} \d{1,2}:\d{1,2}")
ISO_DATE = re.compile(r"\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}Z")
STATUS = re.compile(r"\s#\s*(?:exit status\s+)?(\d+)\b")


def fenced_blocks(path, section=None):
    """(language, text, first line, last line) of each fenced block, in the section named by its
    heading if given."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    blocks, inside, current, start, heading = [], False, [], 0, None
    for number, line in enumerate(lines):
        if not inside and line.startswith("#"):
            heading = line
        if line.startswith("```"):
            if inside:
                if section is None or heading == section:
                    blocks.append((language, "\n".join(current), start, number))
                inside = False
            else:
                inside, language, current, start = True, line[3:].strip(), [], number
        elif inside:
            current.append(line)
    return blocks, lines


class Checkout:
    """A copy of the checkout's examples/, with build/ holding the built programs and pages."""

    def __init__(self, root):
        self.root = root
        shutil.copytree(os.path.join(SOURCE, "examples"), os.path.join(root, "examples"),
                        symlinks=True)
        os.makedirs(os.path.join(root, "build", "bin"))
        os.symlink(CLI, os.path.join(root, "build", "bin", "ferrobox-cli"))
        for folder in ("man", "completions"):
            os.symlink(os.path.join(BUILD, folder), os.path.join(root, "build", folder))

    def run(self, line):
        env = dict(os.environ, MANPAGER="cat", PAGER="cat", MANWIDTH="80")
        env.pop("SOURCE_DATE_EPOCH", None)
        return subprocess.run(["bash", "--norc", "--noprofile", "-e", "-c", line], cwd=self.root,
                              capture_output=True, text=True, env=env)

    def shown(self, text):
        return text.replace(os.path.realpath(self.root), SHOWN_CHECKOUT).replace(self.root,
                                                                                SHOWN_CHECKOUT)


def text_lines(text):
    """The lines with dates made alike (a list pads its date column to one width)."""
    return [re.sub(DATE.pattern + " +", "<date> ", line).rstrip() for line in text.splitlines()]


def json_matches(shown, actual):
    """Whether the documented value is the actual one, "…" standing for whatever it leaves out."""
    if isinstance(shown, dict):
        return (isinstance(actual, dict) and set(shown) == set(actual)
                and all(json_matches(v, actual[k]) for k, v in shown.items()))
    if isinstance(shown, list):
        if not isinstance(actual, list):
            return False
        wildcard = "…" in shown
        rest = list(actual)
        for item in (i for i in shown if i != "…"):
            found = next((a for a in rest if json_matches(item, a)), None)
            if found is None:
                return False
            rest.remove(found)
        return wildcard or not rest
    if isinstance(shown, str) and isinstance(actual, str):
        if shown == "…":
            return True
        return ISO_DATE.sub("<date>", shown) == ISO_DATE.sub("<date>", actual)
    return type(shown) is type(actual) and shown == actual


class DocExamplesTest(unittest.TestCase):
    def run_doc(self, path, section=None):
        blocks, lines = fenced_blocks(path, section)
        self.assertTrue(any(b[0] == "sh" for b in blocks), path)
        with tempfile.TemporaryDirectory() as tmp:
            checkout = Checkout(os.path.join(tmp, "ferrobox"))
            previous, last, command = None, None, None
            for language, text, start, end in blocks:
                where = f"{os.path.relpath(path, SOURCE)}:{start + 1}"
                if language == "sh":
                    for line in filter(str.strip, text.splitlines()):
                        match = STATUS.search(line)
                        expected = int(match.group(1)) if match else 0
                        last, command = checkout.run(line), line
                        self.assertEqual(last.returncode, expected,
                                         f"{where}: {line}\n{last.stdout}{last.stderr}")
                elif language in ("text", "json"):
                    # Output only right after its command, so that none goes unchecked.
                    self.assertTrue(previous and previous[0] == "sh" and
                                    not "".join(lines[previous[3] + 1:start]).strip(),
                                    f"{where}: output without its command just above it")
                    self.check_output(language, text, last, command, checkout, where)
                previous = (language, text, start, end)

    def check_output(self, language, text, result, command, checkout, where):
        if language == "json":
            shown = json.loads(text)
            actual = json.loads(checkout.shown(result.stdout))
            self.assertTrue(json_matches(shown, actual),
                            f"{where}: {command}\n{json.dumps(actual, ensure_ascii=False)}")
            return
        # Messages (each starting with the program's name), and all a run without output says,
        # are standard error's.
        on_error = not result.stdout or all(
            l.startswith("ferrobox-cli:") for l in text.splitlines())
        actual = checkout.shown(result.stderr if on_error else result.stdout)
        self.assertEqual(text_lines(text), text_lines(actual), f"{where}: {command}")

    def test_cli_reference(self):
        self.run_doc(os.path.join(SOURCE, "docs", "cli.md"))

    def test_readme_quick_start(self):
        self.run_doc(os.path.join(SOURCE, "README.md"), "## Quick start: the command line")


if __name__ == "__main__":
    unittest.main()
