#!/usr/bin/env bash
# Checks that this machine runs 32-bit code, before the 32-bit Windows programs' tests: runs the
# 32-bit half of Wine (an i386 program). Exit 0: it runs; 77: the kernel takes no 32-bit code
# (the reason is printed, the caller skips the x86 runs); anything else: 32-bit Wine is missing
# or broken, which is a failure, never a skip.
set -uo pipefail
loader=/usr/lib/wine/wine
if [[ ! -x $loader ]]; then
  echo "probe-32bit: $loader is missing: 32-bit Wine (wine32:i386) is not installed" >&2
  exit 1
fi
output=$("$loader" --version 2>&1)
status=$?
if [[ $status -eq 0 ]]; then
  echo "probe-32bit: this machine runs 32-bit code ($output)"
  exit 0
fi
if [[ $status -eq 126 || $output == *"Exec format error"* ]]; then
  echo "probe-32bit: x86 tests skipped: this kernel does not run 32-bit code ($output)"
  exit 77
fi
echo "probe-32bit: 32-bit Wine does not start (status $status): $output" >&2
exit "$status"
