#!/usr/bin/env python3
"""Waits until a program has finished a burst of work, by its CPU time.

  listing_end.py DEADLINE_SECONDS PID [HELPER_PID...]

Started when the work is set off. The work is taken to have ended once PID (all its threads) and
its helpers (Wine's server, which does part of a Windows program's work) together have used less
than a tenth of a core over the last second, while PID's threads were neither waiting for the
disk nor, in most readings, ready to run but kept from a core by a loaded machine; that second's
start is the end. Prints "watching" once it has taken its first reading, then:
  listing_s S cpu_s C [deadline]
S the seconds from the start to the end, C the CPU seconds PID and its helpers used in them;
"deadline" when PID was still busy after DEADLINE_SECONDS (S is then the deadline), "gone" when it
ended first.
"""
import os
import sys
import time

QUIET_SECONDS = 1.0
# A window that answers a probe every 10 ms spends a few per cent of a core on it.
QUIET_SHARE = 0.1
# An idle window is seldom caught running; a starved busy one nearly always is.
RUNNABLE_SHARE = 0.25
POLL_SECONDS = 0.05
TICK = os.sysconf("SC_CLK_TCK")


def stat_fields(path):
    with open(path) as stat:
        # The fields after the command name, which may hold spaces: the state is field 3.
        return stat.read().rsplit(")", 1)[1].split()


def cpu_seconds(pid):
    fields = stat_fields(f"/proc/{pid}/stat")
    return (int(fields[11]) + int(fields[12])) / TICK  # utime and stime, fields 14 and 15


def thread_states(pid):
    states = set()
    for thread in os.listdir(f"/proc/{pid}/task"):
        try:
            states.add(stat_fields(f"/proc/{pid}/task/{thread}/stat")[0])
        except FileNotFoundError:
            pass  # the thread has ended
    return states


def main():
    deadline, pid, helpers = float(sys.argv[1]), int(sys.argv[2]), [int(p) for p in sys.argv[3:]]

    def total_cpu():
        return cpu_seconds(pid) + sum(cpu_seconds(helper) for helper in helpers)

    start = time.monotonic()
    samples = []  # (seconds since start, CPU seconds, waiting for the disk, runnable)
    try:
        first = total_cpu()
        print("watching", flush=True)
        while True:
            now = time.monotonic() - start
            states = thread_states(pid)
            if "Z" in states:
                raise ProcessLookupError(pid)  # ended, not yet reaped
            samples.append((now, total_cpu() - first, "D" in states, "R" in states))
            window = [s for s in samples if s[0] >= now - QUIET_SECONDS]
            if (now >= QUIET_SECONDS and window[-1][1] - window[0][1] < QUIET_SHARE * QUIET_SECONDS
                    and not any(s[2] for s in window)
                    and sum(s[3] for s in window) <= RUNNABLE_SHARE * len(window)):
                print(f"listing_s {window[0][0]:.2f} cpu_s {window[0][1]:.2f}")
                return
            if now >= deadline:
                print(f"listing_s {now:.2f} cpu_s {samples[-1][1]:.2f} deadline")
                return
            time.sleep(POLL_SECONDS)
    except (FileNotFoundError, ProcessLookupError):
        end, cpu = samples[-1][:2] if samples else (0.0, 0.0)
        print(f"listing_s {end:.2f} cpu_s {cpu:.2f} gone")


if __name__ == "__main__":
    main()
