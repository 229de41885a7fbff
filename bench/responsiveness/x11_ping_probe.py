#!/usr/bin/python3
"""Asks an X11 window whether it answers, as a window manager does (_NET_WM_PING).

  x11_ping_probe.py WINDOW_ID

Sends WINDOW_ID a _NET_WM_PING every 10 ms until SIGTERM or SIGINT, then prints one line:
  longest_ms N sent S answered A
N is the longest time a ping waited for its answer (or, unanswered at the end, the time it had
waited by then). "answering" is printed once the window has answered its first ping, so the
caller knows the window takes part before it starts what it measures. Needs python3-xlib.
"""
import select
import signal
import sys
import time

from Xlib import X, display, error
from Xlib.protocol import event

INTERVAL = 0.010


def main():
    window_id = int(sys.argv[1], 0)
    connection = display.Display()
    root = connection.screen().root
    window = connection.create_resource_object("window", window_id)
    protocols = connection.intern_atom("WM_PROTOCOLS")
    ping = connection.intern_atom("_NET_WM_PING")
    # The answer is sent to the root window for its window manager; Qt's versions name different
    # notify masks beside the redirect one, which only a window manager may select.
    root.change_attributes(event_mask=X.StructureNotifyMask | X.SubstructureNotifyMask)

    stopping = False

    def stop(*_):
        nonlocal stopping
        stopping = True

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)

    sent = {}  # sequence number -> time sent, while unanswered
    sequence = 0
    answered = 0
    longest = 0.0
    next_ping = time.monotonic()
    while not stopping:
        now = time.monotonic()
        if now >= next_ping:
            sequence += 1
            # The timestamp slot carries the sequence number; the client echoes it unchanged.
            message = event.ClientMessage(window=window, client_type=protocols,
                                          data=(32, [ping, sequence, window_id, 0, 0]))
            try:
                window.send_event(message, event_mask=X.NoEventMask)
                connection.flush()
            except error.XError:
                break  # the window is gone
            sent[sequence] = now
            next_ping = now + INTERVAL
        try:
            select.select([connection.fileno()], [], [], max(0.0, next_ping - time.monotonic()))
        except InterruptedError:
            pass
        while connection.pending_events():
            answer = connection.next_event()
            if answer.type != X.ClientMessage or answer.client_type != protocols:
                continue
            values = answer.data[1]
            if values[0] != ping or values[2] != window_id or values[1] not in sent:
                continue
            waited = time.monotonic() - sent.pop(values[1])
            longest = max(longest, waited)
            answered += 1
            if answered == 1:
                print("answering", flush=True)
    end = time.monotonic()
    for when in sent.values():
        longest = max(longest, end - when)
    print(f"longest_ms {longest * 1000:.0f} sent {sequence} answered {answered}", flush=True)


if __name__ == "__main__":
    main()
