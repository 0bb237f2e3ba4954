"""The message bridge end to end: a harness built from webshell shows its
compiled-in test pages under the product's policy; the pages send requests
and report what came back through the harness's own command.

Where no X11 tool can reach the window (on macOS, in a real WKWebView; or
with BRIDGE_WITHOUT_X11 set, on a display that is already there), the tests
judge the pages' reports alone and the harness closes its own window when
its standard input says so."""

import functools
import http.server
import json
import os
import queue
import re
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest
from pathlib import Path

sys.path.insert(0, os.path.dirname(__file__))
from e2e_lib import Display, close_window, free_port, wait_for, xwininfo  # noqa: E402

HARNESS = Path(os.environ["BRIDGE_HARNESS"])
PAGES = Path(os.environ["BRIDGE_PAGES"])
TITLE = "Bridge Harness"
DROP_LINE = "webshell: dropped a bridge request: the bridge key did not match"
WITHOUT_X11 = sys.platform == "darwin" or bool(os.environ.get("BRIDGE_WITHOUT_X11"))
needs_x11 = unittest.skipIf(WITHOUT_X11, "reads the window through X11 tools")


def judged_by_reports(test):
    """Marks a test that judges only what the pages report: it runs where no
    X11 tool reaches the window too, on a Mac and here once more without X11
    (bridge_reports.cmake finds them by this mark)."""
    return test


class _AmbientDisplay:
    """Whatever display the harness finds by itself: the Mac's, or the one
    this test was started on."""

    def __init__(self):
        self.env = dict(os.environ)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        pass


def session():
    return _AmbientDisplay() if WITHOUT_X11 else Display()


def not_allowed(command):
    return {"ok": False, "error": f"Command {command} not allowed by ACL", "type": "string"}


def refused(text):
    return {"ok": False, "error": text, "type": "string"}


def running(pid, *argv):
    """Whether the process is there and not yet ended, running argv (so that
    a pid taken over by another program does not count)."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            stat = f.read()
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            cmdline = f.read()
    except (FileNotFoundError, ProcessLookupError):
        return False
    return stat[stat.rindex(")") + 2] != "Z" and cmdline == b"".join(a.encode() + b"\0" for a in argv)


class Harness:
    def __init__(self, display, target, args=(), new_session=False):
        self.display = display
        self.home = tempfile.TemporaryDirectory(prefix="e2e-bridge-")
        env = dict(display.env, XDG_DATA_HOME=self.home.name + "/data", XDG_CACHE_HOME=self.home.name + "/cache",
                   XDG_CONFIG_HOME=self.home.name + "/config")
        if WITHOUT_X11:
            args = [*args, "--close-on-input"]
        self.proc = subprocess.Popen([str(HARNESS), *args, target], env=env, cwd=self.home.name,
                                     stdin=subprocess.PIPE if WITHOUT_X11 else None,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                     start_new_session=new_session)
        self.reports = queue.Queue()
        self.stderr_lines = []
        threading.Thread(target=self._read_stdout, daemon=True).start()
        self._stderr_reader = threading.Thread(target=self._read_stderr, daemon=True)
        self._stderr_reader.start()

    def _read_stdout(self):
        for line in self.proc.stdout:
            text = line.decode("utf-8", "replace").rstrip("\n")
            if text.startswith("REPORT "):
                self.reports.put(json.loads(text[len("REPORT "):]))

    def _read_stderr(self):
        for line in self.proc.stderr:
            self.stderr_lines.append(line.decode("utf-8", "replace").rstrip("\n"))

    def next_report(self, name, timeout=60):
        """The next report of that name; others met on the way are kept."""
        deadline = time.monotonic() + timeout
        seen = []
        try:
            while True:
                left = deadline - time.monotonic()
                if left <= 0:
                    raise TimeoutError(f"no report {name!r}; saw {seen}")
                try:
                    report = self.reports.get(timeout=left)
                except queue.Empty:
                    raise TimeoutError(f"no report {name!r}; saw {seen}") from None
                if report["name"] == name:
                    return report["value"]
                seen.append(report)
        finally:
            for r in seen:
                self.reports.put(r)

    def drain(self):
        out = []
        while True:
            try:
                out.append(self.reports.get_nowait())
            except queue.Empty:
                return out

    def window(self):
        def find():
            out = self.display.x(["xdotool", "search", "--onlyvisible", "--pid", str(self.proc.pid), "--name",
                                  "^" + TITLE + "$"])
            ids = out.split()
            return ids[0].decode() if ids else None
        return wait_for(find, 30)

    def top_level_windows(self):
        """The harness's windows that the window manager manages."""
        time.sleep(0.5)  # a dialog would take a moment to map
        out = self.display.x(["xprop", "-root", "_NET_CLIENT_LIST"]).decode()
        mine = []
        for wid in re.findall(r"0x[0-9a-f]+", out):
            pid = self.display.x(["xprop", "-id", wid, "_NET_WM_PID"]).decode()
            if pid.strip().endswith("= " + str(self.proc.pid)):
                mine.append(wid)
        return mine

    def close(self):
        """Closes the window as a user would; returns the exit status."""
        if WITHOUT_X11:
            self.proc.stdin.write(b"close\n")
            self.proc.stdin.flush()
        else:
            close_window(self.display, self.window())
        status = self.proc.wait(30)
        self._stderr_reader.join(5)
        return status

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self.home.cleanup()


class Bridge(unittest.TestCase):
    def run_page(self, display, target, granted=False, extra=(), new_session=False):
        harness = Harness(display, target, (["--granted"] if granted else []) + list(extra), new_session)
        self.addCleanup(harness.kill)
        return harness

    @judged_by_reports
    def test_refusals_have_the_exact_texts_and_the_title_stays(self):
        with session() as display:
            h = self.run_page(display, "refusals.html")
            results = h.next_report("results")
            h.next_report("done")

            self.assertEqual(results["set_title"], not_allowed("window:set_title"))
            if not WITHOUT_X11:
                self.assertEqual(display.x(["xdotool", "getwindowname", h.window()]).decode().strip(), TITLE)
            self.assertEqual(results["listen"], not_allowed("event:listen"))
            self.assertEqual(results["version"], not_allowed("app:version"))
            self.assertEqual(results["default_menu"], not_allowed("menu:default"))
            # The policy is asked before any group is looked up.
            self.assertEqual(results["unknown_in_known_group"], not_allowed("window:no_such_operation"))
            self.assertEqual(results["unknown_group"], not_allowed("nosuchgroup:operation"))
            # An application command from own content goes unchecked to the
            # handler, which has no such command.
            self.assertEqual(results["app_command"], refused("Command greet not found"))
            # The channel collection passes without the policy.
            self.assertEqual(results["channel"], refused("Channel 1 not found"))
            # print() shows no dialog; its result fails with the refusal.
            self.assertEqual(results["print"], not_allowed("webview:print"))
            if not WITHOUT_X11:
                self.assertEqual(len(h.top_level_windows()), 1)

            self.assertEqual(results["command_not_text"], refused('Invalid bridge message: "command" must be a string'))
            self.assertEqual(results["command_missing"], refused('Invalid bridge message: missing "command"'))
            self.assertEqual(results["args_not_object"], refused('Invalid bridge message: "args" must be an object'))
            self.assertEqual(results["too_deep"], refused("Invalid bridge message: nested deeper than 64 levels"))
            self.assertFalse(results["lone_surrogate"]["ok"])
            self.assertTrue(results["lone_surrogate"]["error"].startswith("Invalid bridge message: not valid JSON"))
            self.assertEqual(results["nul_in_operation"], not_allowed("window:set_title\x00x"))
            self.assertEqual(results["nul_in_app_command"], refused('Command a\x00"b" not found'))
            self.assertEqual(results["location"], "webshell://localhost/refusals.html")

            self.assertEqual(h.close(), 0)
            self.assertNotIn(DROP_LINE, h.stderr_lines)

    @judged_by_reports
    def test_messages_far_past_a_mebibyte_are_carried_whole_up_to_the_default_limit(self):
        with session() as display:
            h = self.run_page(display, "large.html")
            results = h.next_report("results", timeout=120)
            h.next_report("done")
            for case in ("ascii_16m", "mixed_1m", "at_the_limit"):
                self.assertIs(results[case], True, case)
            self.assertEqual(results["past_the_limit"], refused("Invalid bridge message: larger than 67108864 bytes"))
            self.assertEqual(h.close(), 0)

    @judged_by_reports
    def test_a_web_views_unanswered_messages_are_held_to_the_applications_budget(self):
        with session() as display:
            h = self.run_page(display, "budget.html", extra=["--unanswered-bytes", "3000000"])
            results = h.next_report("results")
            h.next_report("done")
            over = refused("too many bytes in unanswered messages for web view main (at most 3000000)")
            self.assertEqual(results["third"], over)
            # What fits beside the waiting two still passes.
            self.assertEqual(results["small"], {"ok": True, "value": {"s": "x"}})
            self.assertEqual(results["released"], 2)
            self.assertEqual(results["waiting"], [{"ok": True, "value": None}] * 2)
            self.assertEqual(results["after"], {"ok": True, "value": True})
            self.assertEqual(h.close(), 0)

    @judged_by_reports
    def test_a_wrong_key_gets_no_answer_and_one_stderr_line_each(self):
        with session() as display:
            h = self.run_page(display, "wrong_key.html")
            results = h.next_report("results")
            h.next_report("done")
            self.assertEqual(results["wrong_key"], "pending")
            self.assertEqual(results["no_key"], "pending")
            self.assertEqual(results["not_text"], "pending")
            self.assertEqual(results["after"], refused("Command greet not found"))
            self.assertEqual(h.close(), 0)
            drops = [line for line in h.stderr_lines if "bridge" in line]
            self.assertEqual(drops, [DROP_LINE] * 3)
            self.assertFalse(any(re.search(r"[0-9a-f]{32}", line) for line in h.stderr_lines))

    @judged_by_reports
    def test_links_with_a_blank_target_open_nothing_others_are_left_alone(self):
        with session() as display:
            h = self.run_page(display, "links.html")
            results = h.next_report("results")
            h.next_report("done")
            # Intercepted: the framework prevented the default action.
            for link in ("https-blank", "inside", "mailto-blank", "tel-blank"):
                self.assertIs(results[link], True, link)
            # Not intercepted: no "_blank" target, or a scheme that is not opened.
            self.assertIs(results["https-self"], False)
            self.assertIs(results["ftp-blank"], False)
            self.assertEqual(results["location"], "webshell://localhost/links.html")
            unhandled = [r["value"] for r in h.drain() if r["name"] == "unhandled"]
            self.assertEqual(unhandled, ["Command shell:open not allowed by ACL"] * 4)
            if not WITHOUT_X11:
                self.assertEqual(len(h.top_level_windows()), 1)
            self.assertEqual(h.close(), 0)

    @needs_x11
    def test_a_drag_region_neither_moves_nor_maximizes_the_window(self):
        with session() as display:
            h = self.run_page(display, "drag.html")
            h.next_report("ready")
            wid = h.window()
            time.sleep(0.5)  # let the window manager place it
            before = xwininfo(display, wid)

            display.x(["xdotool", "mousemove", "--window", wid, "400", "300", "mousedown", "1"], check=True)
            for step in range(1, 11):
                display.x(["xdotool", "mousemove", "--window", wid, str(400 + 20 * step), str(300 + 15 * step)])
            display.x(["xdotool", "mouseup", "1"], check=True)
            self.assertEqual(h.next_report("unhandled"), "Command window:start_dragging not allowed by ACL")

            # Far enough in time from that press not to make a double click with it.
            time.sleep(1.0)
            display.x(["xdotool", "mousemove", "--window", wid, "400", "300", "click", "--repeat", "2", "--delay",
                       "60", "1"], check=True)
            self.assertEqual(h.next_report("unhandled"), "Command window:start_dragging not allowed by ACL")
            self.assertEqual(h.next_report("unhandled"), "Command window:internal_toggle_maximize not allowed by ACL")
            time.sleep(0.5)

            self.assertEqual(xwininfo(display, wid), before)
            state = display.x(["xprop", "-id", wid, "_NET_WM_STATE"]).decode()
            self.assertNotIn("MAXIMIZED", state)
            self.assertEqual(h.close(), 0)

    def drag(self, display, wid, at, by, steps=10):
        """Presses at a point of the window, moves by a distance in screen
        coordinates (the window may move under the pointer), releases."""
        origin = xwininfo(display, wid)
        x, y = origin["x"] + at[0], origin["y"] + at[1]
        display.x(["xdotool", "mousemove", str(x), str(y), "mousedown", "1"], check=True)
        for step in range(1, steps + 1):
            display.x(["xdotool", "mousemove", str(x + by[0] * step // steps), str(y + by[1] * step // steps)])
            time.sleep(0.03)
        display.x(["xdotool", "mouseup", "1"], check=True)

    @needs_x11
    def test_granted_a_drag_region_moves_the_window_and_a_double_click_toggles_maximize(self):
        with session() as display:
            h = self.run_page(display, "drag.html", granted=True)
            h.next_report("ready")
            wid = h.window()
            time.sleep(0.5)  # let the window manager place it
            before = xwininfo(display, wid)

            self.drag(display, wid, (400, 300), (200, 150))
            wait_for(lambda: xwininfo(display, wid) != before, 10)
            time.sleep(0.3)  # the last moves may still be on their way
            moved = xwininfo(display, wid)
            self.assertEqual((moved["x"] - before["x"], moved["y"] - before["y"]), (200, 150))
            self.assertEqual((moved["width"], moved["height"]), (before["width"], before["height"]))

            def maximized():
                return "MAXIMIZED_HORZ" in display.x(["xprop", "-id", wid, "_NET_WM_STATE"]).decode()

            for expected in (True, False):
                time.sleep(1.0)  # apart from the last click, so as not to make a triple click
                display.x(["xdotool", "mousemove", "--window", wid, "400", "300", "click", "--repeat", "2",
                           "--delay", "60", "1"], check=True)
                wait_for(lambda: maximized() == expected, 10)
            self.assertEqual([r for r in h.drain() if r["name"] == "unhandled"], [])
            self.assertEqual(h.close(), 0)

    @needs_x11
    def test_granted_print_opens_the_engines_print_dialog_and_answers_without_waiting_for_it(self):
        with session() as display:
            h = self.run_page(display, "print.html", granted=True)
            # Both answers come while the dialog is open: the first has started
            # the operation, the second finds it under way.
            results = h.next_report("results")
            self.assertEqual(results["first"], {"ok": True, "value": None})
            self.assertEqual(results["second"], refused("a print dialog is open for this window already"))
            self.assertEqual(results["closing"], refused(
                "a print dialog is open for this window; it can be closed once the dialog is dismissed"))
            main = int(h.window())  # xdotool gives it in decimal
            dialogs = wait_for(lambda: [w for w in h.top_level_windows() if int(w, 16) != main], 30)
            self.assertEqual(len(dialogs), 1)
            props = display.x(["xprop", "-id", dialogs[0], "_NET_WM_WINDOW_TYPE", "WM_TRANSIENT_FOR"]).decode()
            self.assertIn("_NET_WM_WINDOW_TYPE_DIALOG", props)
            self.assertIn(hex(main), props)
            self.assertEqual(len(h.top_level_windows()), 2, "the window stays while its dialog is open")
            # The page keeps asking; the window goes once the dialog has.
            close_window(display, dialogs[0])
            self.assertEqual(h.proc.wait(30), 0)

    def test_granted_a_position_past_what_x11_can_place_is_refused_and_one_within_goes_that_way(self):
        with Display() as display:
            h = self.run_page(display, "position.html", granted=True)
            results = h.next_report("results")
            self.assertEqual(results["beyond"], refused(
                "Command window:set_position: the window cannot be placed beyond \u00b132767 on this screen"))
            self.assertEqual(results["far"], {"ok": True, "value": None})
            # The window manager keeps a corner on the 2560-pixel screen, but
            # on the right: a position that wrapped would have gone left.
            wid = h.window()
            wait_for(lambda: xwininfo(display, wid)["x"] > 2000, 10)
            self.assertEqual(h.close(), 0)

    @judged_by_reports
    def test_granted_scopes_run_what_they_name_spawned_lines_arrive_in_order_and_events_round_trip(self):
        with session() as display:
            h = self.run_page(display, "granted.html", granted=True)
            results = h.next_report("results")
            h.next_report("done")
            scope_refusal = "program not allowed on the configured shell scope: "
            self.assertEqual(results["hello"],
                             {"ok": True, "value": {"code": 0, "signal": None, "stdout": "hello\n", "stderr": ""}})
            self.assertEqual(results["other_args"], refused(scope_refusal + "hello"))
            self.assertEqual(results["unnamed"], refused(scope_refusal + "sh"))
            self.assertEqual(results["denied"], refused(scope_refusal + "denied"))
            # A page names a scope entry, never a program.
            self.assertEqual(results["program"], refused("invalid arguments for shell execute: name"))

            self.assertEqual(results["spawned"], {"pid": "number", "channel": "number"})
            items = results["items"]
            self.assertEqual([i["stdout"] for i in items if "stdout" in i], ["one", "two", "three"])
            self.assertEqual([i["stderr"] for i in items if "stderr" in i], ["oops"])
            self.assertEqual(items[-1], {"terminated": {"code": 7, "signal": None}})

            self.assertEqual(results["pongs"], [{"n": 1}, {"n": 2}])
            self.assertFalse(results["bad_event"]["ok"])
            self.assertEqual(h.close(), 0)

    def test_granted_a_page_that_listens_at_load_keeps_listening_over_hundreds_of_loads(self):
        with session() as display:
            h = self.run_page(display, "listeners.html", granted=True)
            self.assertEqual(h.next_report("results", timeout=150), {"loads": 300, "failure": None})
            self.assertEqual(h.close(), 0)

    @unittest.skipIf(sys.platform == "darwin", "reads the processes from /proc")
    def test_granted_a_pages_children_go_with_it_and_leave_nothing_behind(self):
        with session() as display:
            # A sanitizer passes each byte on many times slower: fewer there.
            sanitized = bool(os.environ.get("WEBSHELL_SANITIZED"))
            h = self.run_page(display, "children.html?megabytes=2" if sanitized else "children.html", granted=True)
            first = h.next_report("first", timeout=150)
            self.assertEqual(first["refused"], refused("too many running children for web view main (at most 64)"))
            second = h.next_report("second", timeout=150)
            before, held, after = first["memory"]["before"], first["memory"]["held"], second["memory"]["after"]
            print(f"anonymous KiB, threads: before {before['anonymous']}, {before['threads']}; with 64 children and "
                  f"their input waiting {held['anonymous']}, {held['threads']}; after the reload "
                  f"{after['anonymous']}, {after['threads']}", file=sys.stderr)
            # The reload stopped them and let go of what waited for them: the
            # new page has every place.
            self.assertEqual(second["again"], {"ok": True, "value": {"code": 0, "signal": None, "stdout": "again\n",
                                                                      "stderr": ""}})
            self.assertEqual([p for p in first["pids"] if running(p, "sleep", "600")], [])
            # The engine has made a few threads of its own since.
            self.assertLess(after["threads"] - before["threads"], 32)
            if not sanitized:
                self.assertGreater(held["anonymous"] - before["anonymous"], 200 * 1024)
                self.assertLess(after["anonymous"] - before["anonymous"], 64 * 1024)
            # What a child leaves running ends with it...
            left = h.next_report("grandchildren", timeout=150)
            writer = ["/bin/sh", "-c", '(trap "" PIPE; while :; do echo x || :; done) & echo $!']
            wait_for(lambda: not running(left["writer"], *writer), 10)
            self.assertEqual([p for p in left["left_asleep"] if running(p, "sleep", "60")], [])
            # ...and the stop at exit reaches what a running child started.
            self.assertTrue(running(left["waiting"], "sleep", "301"))
            self.assertEqual(h.close(), 0)
            wait_for(lambda: not running(left["waiting"], "sleep", "301"), 10)

    @unittest.skipIf(sys.platform == "darwin", "reads the processes from /proc")
    def test_granted_ctrl_c_in_the_terminal_takes_what_a_page_started_along(self):
        with session() as display:
            # A terminal's job: Ctrl+C signals the group the program leads.
            h = self.run_page(display, "children.html?stay", granted=True, new_session=True)
            grandchild = h.next_report("stay")["grandchild"]
            self.assertTrue(running(grandchild, "sleep", "301"))
            os.killpg(h.proc.pid, signal.SIGINT)
            self.assertEqual(h.proc.wait(30), -signal.SIGINT)
            wait_for(lambda: not running(grandchild, "sleep", "301"), 10)

    @unittest.skipIf(sys.platform == "darwin", "the harness reads its memory from /proc")
    def test_granted_large_events_for_listeners_that_never_collect_hold_memory_flat(self):
        with session() as display:
            h = self.run_page(display, "fanout.html", granted=True)
            results = h.next_report("results", timeout=150)
            before, first, after = (results["memory"][k]["anonymous"] for k in ("before", "first", "after"))
            print(f"anonymous KiB: before {before}, after the first 1 MB event for 8 listeners {first}, after 120 "
                  f"{after} (+{(after - first) / 1024:.1f} MiB since the first, +{(after - before) / 1024:.1f} MiB "
                  f"in all); {results['outcomes']}", file=sys.stderr)
            # Each channel holds 16 MiB of the one text; the rest is counted as dropped.
            self.assertEqual(results["outcomes"], {"delivered": 16,
                                                   "event big was dropped for 8 listeners whose queue is full": 104})
            if not os.environ.get("WEBSHELL_SANITIZED"):
                # The first message's parse sets the heap's high-water mark;
                # from there on what is held stays flat.
                self.assertLess(after - first, 64 * 1024)
                self.assertLess(after - before, 128 * 1024)
            self.assertEqual(h.close(), 0)

    def serve_pages(self):
        """A loopback server for the test pages; "/slow" answers after 3 seconds."""
        handler = functools.partial(_QuietHandler, directory=str(PAGES))
        server = http.server.ThreadingHTTPServer(("127.0.0.1", free_port()), handler)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        self.addCleanup(server.server_close)
        self.addCleanup(server.shutdown)
        return f"http://127.0.0.1:{server.server_address[1]}"

    @judged_by_reports
    def test_a_remote_loopback_page_is_refused_application_commands(self):
        url = self.serve_pages() + "/remote.html"
        with session() as display:
            h = self.run_page(display, url)
            results = h.next_report("results")
            self.assertEqual(results["location"], url)
            self.assertEqual(results["app_command"], not_allowed("greet"))
            self.assertEqual(results["set_title"], not_allowed("window:set_title"))
            self.assertEqual(results["channel"], refused("Channel 1 not found"))
            self.assertEqual(h.close(), 0)

    @unittest.skipIf(sys.platform == "darwin", "the harness reads its memory from /proc")
    def test_a_burst_of_requests_is_all_answered_and_memory_returns(self):
        with session() as display:
            h = self.run_page(display, "burst.html")
            results = h.next_report("results", timeout=150)
            for burst in ("first", "second"):
                self.assertEqual(results[burst], {"answered": 100000, "refused": 100000})
            before, first, second = results["before"], results["afterFirst"], results["afterSecond"]
            print("memory KiB, pss/anonymous: before {}, after one burst {}, after two {}".format(
                *("{pss}/{anonymous}".format(**m) for m in (before, first, second))), file=sys.stderr)
            b, f, s = (m["anonymous"] for m in (before, first, second))
            self.assertGreater(b, 0)
            # Judged on the anonymous memory (heaps): PSS also counts a share
            # of the libraries that the engine's own processes map too, which
            # moves by megabytes as they come and go. A sanitizer's quarantine
            # holds on to freed memory by design, so there only the answers
            # count.
            if not os.environ.get("WEBSHELL_SANITIZED"):
                self.assertLess(f - b, 4 * 1024)
                self.assertLess(s - b, 4 * 1024)
            self.assertEqual(h.close(), 0)


    @judged_by_reports
    def test_a_page_is_judged_by_its_own_address_while_a_navigation_is_pending(self):
        url = self.serve_pages() + "/navigating.html"
        with session() as display:
            h = self.run_page(display, url)
            results = h.next_report("results")
            self.assertEqual(results["before"], {"ok": True, "value": {"n": 1}})
            self.assertEqual(results["during"], {"ok": True, "value": {"n": 2}})
            self.assertEqual(results["location"], url)
            self.assertEqual(h.close(), 0)


class _QuietHandler(http.server.SimpleHTTPRequestHandler):
    def do_GET(self):
        if self.path == "/slow":
            time.sleep(3)
            self.path = "/index.html"
        super().do_GET()

    def log_message(self, *args):
        pass


if __name__ == "__main__":
    unittest.main()
