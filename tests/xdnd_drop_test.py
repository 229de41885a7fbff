#!/usr/bin/env python3
"""A folder dragged from another X program onto the desktop program with the real pointer, on a
display of its own: Qt takes the XDND drop itself; under Wine the X11 driver takes it and hands
ferrobox.exe WM_DROPFILES. The drop lists the folder; a click on "打包..." and Enter in the save
dialog then pack it, which shows the listing.
Under Wine the prefix has no virtual desktop: with one, the drop reaches the desktop's own
process, whose HDROP means nothing in ours.
Usage: xdnd_drop_test.py SAVE_DIALOG_TITLE [WINEPREFIX] -- PROGRAM...
Exits 77 (skipped) when xdotool or GTK 3 for Python is missing."""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
DEMO = os.path.join(SOURCE, "examples", "demo-plugin")
MAIN_TITLE = "VYX插件打包工具"

# A window whose label drags the paths given as a text/uri-list, as a file manager does.
DRAG_SOURCE = r"""
import sys, urllib.parse
import gi
gi.require_version("Gtk", "3.0")
from gi.repository import Gtk, Gdk
win = Gtk.Window()
win.set_decorated(False)
win.move(int(sys.argv[1]), int(sys.argv[2]))
win.set_default_size(160, 60)
box = Gtk.EventBox()
box.add(Gtk.Label(label="folder"))
win.add(box)
box.drag_source_set(Gdk.ModifierType.BUTTON1_MASK,
                    [Gtk.TargetEntry.new("text/uri-list", 0, 0)], Gdk.DragAction.COPY)
box.connect("drag-data-get", lambda w, c, data, i, t: data.set_uris(
    ["file://" + urllib.parse.quote(p) for p in sys.argv[3:]]))
win.connect("map-event", lambda *a: print("ready", flush=True))
win.show_all()
Gtk.main()
"""


def have_tools():
    if shutil.which("xdotool") is None or shutil.which("Xvfb") is None:
        return False
    probe = "import gi; gi.require_version('Gtk', '3.0'); from gi.repository import Gtk"
    return subprocess.run([sys.executable, "-c", probe], env=dict(os.environ, DISPLAY=""),
                          capture_output=True).returncode == 0


def xdotool(*args):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True).stdout


def wait_for_window(title, seconds=60):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        found = xdotool("search", "--onlyvisible", "--name", "^" + title + "$").split()
        if found:
            return found[-1]
        time.sleep(0.2)
    return None


def origin_and_size(window):
    """The window's top-left corner on the screen, and its size."""
    info = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True).stdout
    value = {}
    for line in info.splitlines():
        key, _, rest = line.strip().partition(":")
        value[key] = rest.strip()
    return (int(value["Absolute upper-left X"]), int(value["Absolute upper-left Y"]),
            int(value["Width"]), int(value["Height"]))


def click(window, dx, dy):
    x, y, _, _ = origin_and_size(window)
    xdotool("mousemove", str(x + dx), str(y + dy))
    time.sleep(0.2)
    xdotool("click", "1")


def drag(from_xy, to_xy):
    """Pressed, moved in steps and released, as a hand would: a drag source needs the motion."""
    xdotool("mousemove", *map(str, from_xy))
    time.sleep(0.3)
    xdotool("mousedown", "1")
    time.sleep(0.2)
    steps = 20
    for i in range(1, steps + 1):
        x = from_xy[0] + (to_xy[0] - from_xy[0]) * i // steps
        y = from_xy[1] + (to_xy[1] - from_xy[1]) * i // steps
        xdotool("mousemove", str(x), str(y))
        time.sleep(0.05)
    time.sleep(0.5)
    xdotool("mousemove", str(to_xy[0] + 2), str(to_xy[1] + 2))
    time.sleep(0.5)
    xdotool("mouseup", "1")


class XdndDropTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.work, True)
        read, write = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
            pass_fds=(write,), stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as pipe:
            self.display = ":" + pipe.readline().strip()
        self.addCleanup(self.xvfb.wait)
        self.addCleanup(self.xvfb.terminate)
        os.environ["DISPLAY"] = self.display

    def test_a_dragged_folder_is_listed_and_packed(self):
        plugin = os.path.join(self.work, "demo-plugin")
        shutil.copytree(DEMO, plugin)
        # The Qt program keeps its settings here, not in the user's.
        env = dict(os.environ, DISPLAY=self.display,
                   XDG_CONFIG_HOME=os.path.join(self.work, "config"))
        program = subprocess.Popen(PROGRAM, env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        self.addCleanup(self.end_program, program)
        main = wait_for_window(MAIN_TITLE)
        self.assertIsNotNone(main, "the main dialog did not come up")
        source = subprocess.Popen([sys.executable, "-c", DRAG_SOURCE, "1100", "40", plugin],
                                  env=env, stdout=subprocess.PIPE, text=True)
        self.addCleanup(source.wait)
        self.addCleanup(source.terminate)
        self.assertEqual(source.stdout.readline().strip(), "ready")
        time.sleep(1)
        x, y, width, height = origin_and_size(main)
        drag((1170, 70), (x + width // 2, y + height // 2))

        time.sleep(2)
        # "打包...": its place in the client area scales with the dialog, whatever the DPI and
        # the backend (no window manager draws frames).
        click(main, width * 665 // 1000, height * 956 // 1000)
        # Without a listed folder the progress dialog would fail at once, asking nothing.
        save = wait_for_window(SAVE_TITLE, 20)
        self.assertIsNotNone(save, "no save dialog: the drop listed nothing")
        time.sleep(1)
        # A click on the dialog's corner makes it the X focus; its name box keeps the keyboard
        # focus, with the name proposed in the plugin folder.
        click(save, 5, 5)
        xdotool("key", "Return")
        package = os.path.join(plugin, "demo-plugin.zip")
        end = time.monotonic() + 60
        while not os.path.exists(package) or wait_for_window("正在打包...", 0) is not None:
            self.assertLess(time.monotonic(), end, "the pack did not end")
            time.sleep(0.2)
        with zipfile.ZipFile(package) as archive:
            names = archive.namelist()
        self.assertIn("demo-plugin/web/index.html", names)
        self.assertNotIn("demo-plugin/Debug/panel.obj", names)

    def end_program(self, program):
        if PREFIX:
            subprocess.run([WINESERVER, "-k"], env=dict(os.environ, WINEPREFIX=PREFIX),
                           stderr=subprocess.DEVNULL)
        else:
            program.terminate()
        program.wait()


if __name__ == "__main__":
    separator = sys.argv.index("--")
    SAVE_TITLE, PREFIX = (sys.argv[1:separator] + [""])[:2]
    PROGRAM = sys.argv[separator + 1:]
    WINESERVER = shutil.which("wineserver") or "/usr/lib/wine/wineserver"
    if not have_tools():
        print("skipped: xdotool, Xvfb or GTK 3 for Python is missing")
        sys.exit(77)
    unittest.main(argv=sys.argv[:1])
