#!/usr/bin/env python3
"""tlbpeek.exe (the platform's loader, here Wine's) and the Linux tlbpeek (our
own reader) on every sample: the same first class id, no class from both, or a
failure from both.

Usage: loader_agreement_test.py --linux TLBPEEK --windows TLBPEEK_EXE
                                --testdata DIR -- EMULATOR...
"""
import argparse
import os
import re
import subprocess
import sys

# Samples on which Wine's loader faults instead of failing. Our reader refuses
# them, and is not loosened to follow a crash; Wine may answer with a failure
# or a crash, but never with a class.
WINE_CRASHES = {
    "bad/msft_truncated_header.tlb": "Wine does not check the current layout's lengths",
    "bad/msft_truncated_tables.tlb": "Wine does not check the current layout's lengths",
    "bad/sltg_index_name_per_block.tlb": "an index name too many sends Wine past the end",
}

# Beside every sample: resource numbers, a missing file and a folder.
EXTRA_ARGUMENTS = ["good/two32.dll\\2", "good/two64.dll\\2", "good/two64.dll\\3",
                   "no_such_file.tlb", "good"]

LINE = re.compile(r"\[(.*)\]\t(.*)")


def answers(output, arguments):
    """Maps each argument to its answer: the class id, 'fail TEXT' or 'none'.
    Fails the test when lines are out of argument order or name another argument."""
    lines = [line for line in output.replace("\r", "").split("\n") if line]
    result = {argument: "none" for argument in arguments}
    position = 0
    for line in lines:
        match = LINE.fullmatch(line)
        if not match:
            raise AssertionError(f"unexpected line {line!r}")
        argument, text = match.groups()
        if argument not in arguments[position:]:
            raise AssertionError(f"line for {argument!r} out of order or unknown: {line!r}")
        position = arguments.index(argument, position) + 1
        result[argument] = text if text.startswith("{") else "fail" + text
    return result


def run(command, cwd):
    completed = subprocess.run(command, cwd=cwd, capture_output=True, timeout=300)
    return completed.returncode, completed.stdout.decode("utf-8", "replace")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--linux", required=True)
    parser.add_argument("--windows", required=True)
    parser.add_argument("--testdata", required=True)
    parser.add_argument("emulator", nargs="+")
    options = parser.parse_args()
    if not os.access(options.linux, os.X_OK):
        print(f"{options.linux} is missing: build the default preset's tlbpeek first")
        return 1
    windows = options.emulator + [options.windows]
    here = options.testdata

    arguments = []
    for folder in ("good", "bad", "fuzz"):
        if os.path.isdir(os.path.join(here, folder)):
            arguments += [f"{folder}/{name}" for name in sorted(os.listdir(os.path.join(here, folder)))
                          if not name.startswith(".")]
    arguments += EXTRA_ARGUMENTS
    steady = [argument for argument in arguments if argument not in WINE_CRASHES]
    # The same argument as Windows spells it; the resource number needs the backslash anyway.
    def windows_spelling(argument):
        return argument.replace("/", "\\")

    failures = []

    status, output = run([options.linux], here)
    status_exe, output_exe = run(windows, here)
    for name, code, text in (("tlbpeek", status, output), ("tlbpeek.exe", status_exe, output_exe)):
        if code != 0 or text.replace("\r", "") != "Usage: tlbpeek [dll file name]\n":
            failures.append(f"{name} without arguments: status {code}, output {text!r}")

    status, output = run([options.linux] + steady, here)
    linux = answers(output, steady)
    status_exe, output_exe = run(windows + [windows_spelling(a) for a in steady], here)
    platform = answers(output_exe, [windows_spelling(a) for a in steady])
    if status != 0 or status_exe != 0:
        failures.append(f"exit status {status} (Linux), {status_exe} (Windows); both must be 0")
    for argument in steady:
        ours, theirs = linux[argument], platform[windows_spelling(argument)]
        agree = ours == theirs or (ours.startswith("fail") and theirs.startswith("fail"))
        print(f"{argument:40} {theirs[:60]:60} {ours[:60]}")
        if not agree:
            failures.append(f"{argument}: tlbpeek.exe {theirs!r}, tlbpeek {ours!r}")

    for argument, reason in WINE_CRASHES.items():
        _, output = run([options.linux, argument], here)
        ours = answers(output, [argument])[argument]
        code, output_exe = run(windows + [windows_spelling(argument)], here)
        theirs = "crash" if code else answers(output_exe, [windows_spelling(argument)])[
            windows_spelling(argument)]
        print(f"{argument:40} {theirs[:60]:60} {ours[:60]}  ({reason})")
        if not ours.startswith("fail") or theirs.startswith("{"):
            failures.append(f"{argument}: tlbpeek.exe {theirs!r} (status {code}), tlbpeek {ours!r}")

    for failure in failures:
        print("DISAGREE:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
