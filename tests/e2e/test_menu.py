"""The menu bar of the real program: its titles and items, its shortcuts and
the actions behind them, checked through X and the accessibility tree."""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

sys.path.insert(0, os.path.dirname(__file__))
from e2e_lib import App, Display, pixel_stats, screenshot, wait_for  # noqa: E402

EXE = Path(os.environ["FERROGLEN_EXE"])
HERE = Path(__file__).resolve().parent
TITLES = ["Ferroglen OS", "File", "Edit", "View", "Window", "Help"]
# What Linux shows of the model: Services and Hide Others have no equivalent.
ITEMS = {
    "Ferroglen OS": ["About Ferroglen OS", "-", "Hide Ferroglen OS", "-", "Quit Ferroglen OS"],
    "File": ["Close Window"],
    "Edit": ["Undo", "Redo", "-", "Cut", "Copy", "Paste", "Select All"],
    "View": ["Toggle Full Screen"],
    "Window": ["Minimize", "Zoom", "-", "Close Window"],
    "Help": [],
}
SHORTCUTS = {
    "Hide Ferroglen OS": "<Primary>h", "Quit Ferroglen OS": "<Primary>q", "Close Window": "<Primary>w",
    "Undo": "<Primary>z", "Redo": "<Primary><Shift>z", "Cut": "<Primary>x", "Copy": "<Primary>c",
    "Paste": "<Primary>v", "Select All": "<Primary>a", "Toggle Full Screen": "<Primary><Super>f",
    "Minimize": "<Primary>m", "About Ferroglen OS": "", "Zoom": "",
}


def gi_python():
    """An interpreter that can load Atspi: this one, or the system's."""
    for candidate in (sys.executable, "/usr/bin/python3"):
        ok = subprocess.run([candidate, "-c", "import gi; gi.require_version('Atspi', '2.0')"],
                            capture_output=True).returncode == 0
        if ok:
            return candidate
    raise unittest.SkipTest("no Python with GObject introspection for Atspi")


class Session:
    """A display with an accessibility bus, and the program on it with fake
    services that stay up, started from a directory whose sibling "pelmo"
    exists so that both services start."""

    def __init__(self, test):
        self.test = test
        self.python = gi_python()
        self.display = Display()
        # The bus launcher puts its socket under the runtime directory; keep
        # it private to this display.
        self.display.env.pop("NO_AT_BRIDGE", None)
        self.display.env["XDG_RUNTIME_DIR"] = str(self.display.tmp)
        self.root = Path(tempfile.mkdtemp(prefix="e2e-menu-"))
        (self.root / "app").mkdir()
        (self.root / "pelmo").mkdir()
        self.app = App(self.display, EXE, self.root / "app", extra_env={"FAKE_SERVICE_STAY": "120"})
        self.wid = self.app.window()

    def close(self):
        self.app.kill()
        self.app.cleanup_services()
        self.display.close()
        shutil.rmtree(self.root, ignore_errors=True)

    def x(self, *argv):
        return self.display.x(list(argv))

    def activate(self):
        self.x("xdotool", "windowactivate", "--sync", self.wid)
        time.sleep(0.2)

    def key(self, chord):
        self.activate()
        self.x("xdotool", "key", "--clearmodifiers", chord)

    def tree(self):
        r = subprocess.run([self.python, str(HERE / "atspi_tree.py"), str(self.app.proc.pid)], env=self.display.env,
                           capture_output=True, text=True, timeout=60)
        self.test.assertEqual(r.returncode, 0, r.stderr)
        return json.loads(r.stdout)

    def menu_bar(self):
        bars = find_all(self.tree(), lambda n: n["role"] == "menu bar")
        self.test.assertEqual(len(bars), 1)
        return bars[0]

    def click(self, node):
        x, y, w, h = node["extents"]
        self.x("xdotool", "mousemove", str(x + w // 2), str(y + h // 2), "click", "1")

    def choose(self, title, item):
        """Opens a menu with the mouse and clicks one of its items."""
        self.activate()
        self.click(next(m for m in self.menu_bar()["children"] if m["name"] == title))

        def shown_item():
            for m in self.menu_bar()["children"]:
                if m["name"] == title:
                    for c in m["children"]:
                        if c["name"] == item and c["showing"] and c["extents"][0] >= 0:
                            return c
            return None
        self.click(wait_for(shown_item, 10, interval=0.2))

    def wm_state(self):
        return self.x("xprop", "-id", self.wid, "_NET_WM_STATE", "WM_STATE").decode()

    def services_up(self):
        recs = self.app.services()
        if len(recs.get("python3", [])) == 1 and len(recs.get("bun", [])) == 1:
            return recs
        return None


def dark_pixels(path, threshold="50%"):
    """How many pixels of an image are darker than the threshold."""
    out = subprocess.run(["convert", str(path), "-colorspace", "Gray", "-threshold", threshold, "-format", "%c",
                          "histogram:info:-"], capture_output=True, text=True, check=True).stdout
    return sum(int(line.split(":")[0]) for line in out.splitlines() if "#000000" in line or "gray(0)" in line)


def find_all(node, predicate):
    found = [node] if predicate(node) else []
    for c in node["children"]:
        found += find_all(c, predicate)
    return found


def alive(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except FileNotFoundError:
        return False


class MenuBar(unittest.TestCase):
    def session(self):
        s = Session(self)
        self.addCleanup(s.close)
        return s

    def test_quit_and_close_window_shortcuts_exit_zero_and_leave_the_services_running(self):
        for chord in ("ctrl+q", "ctrl+w"):
            with self.subTest(chord=chord):
                s = self.session()
                recs = wait_for(s.services_up, 30)
                s.key(chord)
                self.assertEqual(s.app.wait(30), 0)
                self.assertEqual(s.app.stderr(), b"")
                for name in ("python3", "bun"):
                    self.assertTrue(alive(recs[name][0]["pid"]), name)

    def test_titles_items_and_shortcuts_are_shown_in_order_and_enabled(self):
        s = self.session()
        def full_bar():
            bar = s.menu_bar()
            return bar if len(bar["children"]) == len(TITLES) else None
        bar = wait_for(full_bar, 20)
        menus = bar["children"]
        self.assertEqual([m["name"] for m in menus], TITLES)
        self.assertTrue(all(m["showing"] and m["sensitive"] for m in menus))
        xs = [m["extents"][0] for m in menus]
        self.assertEqual(xs, sorted(xs))
        self.assertEqual(len(set(xs)), len(xs))

        for m in menus:
            names = ["-" if c["role"] == "separator" else c["name"] for c in m["children"]]
            self.assertEqual(names, ITEMS[m["name"]], m["name"])
            for c in m["children"]:
                self.assertTrue(c["sensitive"], c["name"])
                if c["role"] != "separator":
                    # "mnemonic;path;accelerator"
                    self.assertEqual(c["keys"].split(";")[-1], SHORTCUTS[c["name"]], c["name"])

        # Each title is drawn: its box holds text darker than the bar's light
        # background.
        shot = screenshot(s.display, "root", s.display.tmp / "bar.png")
        for m in menus:
            x, y, w, h = m["extents"]
            crop = s.display.tmp / "title.png"
            subprocess.run(["convert", str(shot), "-crop", f"{w}x{h}+{x}+{y}", "+repage", str(crop)], check=True)
            self.assertGreater(dark_pixels(crop), 30, m["name"])

    def test_about_shows_the_name_and_version_and_nothing_else_of_the_program(self):
        s = self.session()
        s.choose("Ferroglen OS", "About Ferroglen OS")
        def dialog_windows():
            return sorted(s.x("xdotool", "search", "--onlyvisible", "--pid", str(s.app.proc.pid),
                              "--name", "^About Ferroglen OS$").split())
        dialog_ids = wait_for(dialog_windows, 20)

        def about_labels():
            dialogs = find_all(s.tree(), lambda n: n["name"] == "About Ferroglen OS" and n["role"] in ("dialog", "frame"))
            if not dialogs:
                return None
            labels = {n["name"] for n in find_all(dialogs[0], lambda n: n["role"] == "label" and n["showing"])}
            buttons = {n["name"] for n in find_all(dialogs[0], lambda n: "button" in n["role"] and n["showing"])}
            return (labels - {""}, buttons) if labels else None
        labels, buttons = wait_for(about_labels, 20, interval=0.3)
        self.assertEqual(labels, {"Ferroglen OS", "0.1.0"})
        self.assertNotIn("Credits", buttons)

        # Choosing About again shows the same dialog, not a second one.
        s.x("xdotool", "key", "Escape")
        s.choose("Ferroglen OS", "About Ferroglen OS")
        time.sleep(0.5)
        self.assertEqual(wait_for(dialog_windows, 20), dialog_ids)

    def test_select_all_then_copy_from_the_menu_puts_the_heading_on_the_clipboard(self):
        s = self.session()
        # The page is painted once its heading shows as dark pixels.
        wait_for(lambda: pixel_stats(screenshot(s.display, s.wid, s.display.tmp / "p.png"))["dark"] > 200, 30,
                 interval=0.3)
        s.choose("Edit", "Select All")
        s.choose("Edit", "Copy")
        clip = wait_for(lambda: s.x("xclip", "-o", "-selection", "clipboard"), 10, interval=0.2)
        self.assertEqual(clip.decode().strip(), "Ferroglen OS")

    def test_window_commands_act_on_the_focused_window(self):
        s = self.session()
        s.key("ctrl+super+f")
        wait_for(lambda: "_NET_WM_STATE_FULLSCREEN" in s.wm_state(), 10)
        s.key("ctrl+super+f")
        wait_for(lambda: "_NET_WM_STATE_FULLSCREEN" not in s.wm_state(), 10)

        s.choose("Window", "Zoom")
        wait_for(lambda: "_NET_WM_STATE_MAXIMIZED_VERT" in s.wm_state(), 10)
        s.choose("Window", "Zoom")
        wait_for(lambda: "MAXIMIZED" not in s.wm_state(), 10)

        for chord in ("ctrl+m", "ctrl+h"):  # Minimize, then Hide
            s.key(chord)
            wait_for(lambda: "window state: Iconic" in s.wm_state(), 10)
            s.activate()
            wait_for(lambda: "window state: Normal" in s.wm_state(), 10)

        # None of it ended the application.
        self.assertIsNone(s.app.proc.poll())


if __name__ == "__main__":
    unittest.main()
