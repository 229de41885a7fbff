#!/usr/bin/env python3
"""Waits until a process has finished a burst of work, by its CPU time.

  listing_end.py PID DEADLINE_SECONDS

Started when the work is set off. The work is taken to have ended once the process (all its
threads) has used less than a tenth of a core over the last second, none of them waiting for the
disk meanwhile; that second's start is the end. Prints "watching" once it has taken its first
reading, then:
  listing_s S cpu_s C [deadline]
S the seconds from the start to the end, C the CPU seconds the process used in them; "deadline"
when the process was still busy after DEADLINE_SECONDS (S is then the deadline), "gone" when it
ended first.
"""
import os
import sys
import time

QUIET_SECONDS = 1.0
# A window that answers a probe every 10 ms spends a few per cent of a core on it.
QUIET_SHARE = 0.1
POLL_SECONDS = 0.05
TICK = os.sysconf("SC_CLK_TCK")


def stat_fields(path):
    with open(path) as stat:
        # The fields after the command name, which may hold spaces: the state is field 3.
        return stat.read().rsplit(")", 1)[1].split()


def cpu_seconds(pid):
    fields = stat_fields(f"/proc/{pid}/stat")
    return (int(fields[11]) + int(fields[12])) / TICK  # utime and stime, fields 14 and 15


def waiting_for_disk(pid):
    """Whether a thread sleeps uninterruptibly: a walk over a cold disk uses no CPU meanwhile."""
    for thread in os.listdir(f"/proc/{pid}/task"):
        try:
            if stat_fields(f"/proc/{pid}/task/{thread}/stat")[0] == "D":
                return True
        except FileNotFoundError:
            pass  # the thread has ended
    return False


def main():
    pid, deadline = int(sys.argv[1]), float(sys.argv[2])
    start = time.monotonic()
    samples = []  # (seconds since start, CPU seconds)
    try:
        first = cpu_seconds(pid)
        print("watching", flush=True)
        while True:
            now = time.monotonic() - start
            samples.append((now, cpu_seconds(pid) - first, waiting_for_disk(pid)))
            window = [s for s in samples if s[0] >= now - QUIET_SECONDS]
            if (now >= QUIET_SECONDS and window[-1][1] - window[0][1] < QUIET_SHARE * QUIET_SECONDS
                    and not any(s[2] for s in window)):
                end, cpu, _ = window[0]
                print(f"listing_s {end:.2f} cpu_s {cpu:.2f}")
                return
            if now >= deadline:
                print(f"listing_s {now:.2f} cpu_s {samples[-1][1]:.2f} deadline")
                return
            time.sleep(POLL_SECONDS)
    except (FileNotFoundError, ProcessLookupError):
        end, cpu, _ = samples[-1] if samples else (0.0, 0.0, False)
        print(f"listing_s {end:.2f} cpu_s {cpu:.2f} gone")


if __name__ == "__main__":
    main()
