"""The real program opens its one window with its page, and ends cleanly."""

import http.server
import os
import subprocess
import sys
import tempfile
import threading
import time
import unittest
from pathlib import Path

sys.path.insert(0, os.path.dirname(__file__))
from e2e_lib import App, Display, close_window, size_hints, wait_painted, wait_size, xwininfo  # noqa: E402

EXE = Path(os.environ["FERROGLEN_EXE"])
APP_DIR = Path(os.environ["FERROGLEN_APP_DIR"])
ICON_ARGB = 0xFF3B82F6


def icon_values(display, wid):
    out = display.x(["xprop", "-notype", "-id", wid, "-f", "_NET_WM_ICON", "32c", "=$0+\n", "_NET_WM_ICON"]).decode()
    numbers = out.split("=", 1)[1].replace(",", " ").split()
    return [int(n, 0) for n in numbers]


class MainWindow(unittest.TestCase):
    def test_opens_titled_sized_with_icon_and_page_then_closes_with_zero(self):
        with Display() as display, tempfile.TemporaryDirectory() as tmp:
            xdg = {k: os.path.join(tmp, k) for k in ("XDG_DATA_HOME", "XDG_CACHE_HOME")}
            app = App(display, EXE, APP_DIR, extra_env=xdg)
            try:
                wid = app.window()
                geo = wait_size(display, wid, 1280, 800)
                self.assertEqual((geo["width"], geo["height"]), (1280, 800))
                hints = size_hints(display, wid)
                self.assertEqual(hints["min"], (1024, 640))
                self.assertIsNone(hints["max"])

                icon = icon_values(display, wid)
                self.assertEqual(icon[:2], [32, 32])
                self.assertEqual(len(icon), 2 + 32 * 32)
                self.assertTrue(all(v == ICON_ARGB for v in icon[2:]))

                wait_painted(display, wid, tmp)

                # The window manager holds the window to its minimum size.
                display.x(["xdotool", "windowsize", wid, "600", "400"])
                time.sleep(0.5)
                small = xwininfo(display, wid)
                self.assertGreaterEqual(small["width"], 1024)
                self.assertGreaterEqual(small["height"], 640)

                close_window(display, wid)
                self.assertEqual(app.wait(), 0)
                self.assertEqual(app.stderr(), b"")
                # The web view keeps its data under the bundle identifier.
                self.assertTrue(os.path.isdir(os.path.join(xdg["XDG_CACHE_HOME"], "com.ferroglen.os")))
            finally:
                app.kill()
                app.cleanup_services()

    def test_scale_factor_two_doubles_the_content_area(self):
        with Display(screen="3200x2000x24") as display:
            app = App(display, EXE, APP_DIR, extra_env={"GDK_SCALE": "2"})
            try:
                wid = app.window()
                geo = wait_size(display, wid, 2560, 1600)
                self.assertEqual((geo["width"], geo["height"]), (2560, 1600))
                close_window(display, wid)
                self.assertEqual(app.wait(), 0)
            finally:
                app.kill()
                app.cleanup_services()

    def test_a_server_on_the_development_address_changes_nothing(self):
        red = b"<!DOCTYPE html><html><body style='background:#f00'><h1>DEV SERVER</h1></body></html>"

        class Handler(http.server.BaseHTTPRequestHandler):
            hits = 0

            def do_GET(self):  # noqa: N802
                Handler.hits += 1
                self.send_response(200)
                self.send_header("Content-Type", "text/html")
                self.end_headers()
                self.wfile.write(red)

            def log_message(self, *args):
                pass

        # A development server that another test started may still be on
        # its way out; give the port a moment.
        deadline = time.monotonic() + 15
        while True:
            try:
                server = http.server.ThreadingHTTPServer(("127.0.0.1", 3000), Handler)
                break
            except OSError:
                if time.monotonic() > deadline:
                    raise
                time.sleep(0.2)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        try:
            with Display() as display, tempfile.TemporaryDirectory() as tmp:
                app = App(display, EXE, APP_DIR)
                try:
                    wid = app.window()
                    stats = wait_painted(display, wid, tmp)
                    self.assertGreater(stats["white"], stats["total"] * 0.8)
                    self.assertEqual(Handler.hits, 0)
                    close_window(display, wid)
                    self.assertEqual(app.wait(), 0)
                finally:
                    app.kill()
                    app.cleanup_services()
        finally:
            server.shutdown()
            server.server_close()


class FatalStartup(unittest.TestCase):
    HARNESS = Path(os.environ["FERROGLEN_FAULT_HARNESS"])

    def run_fault(self, exe, args, env_extra=None, display=True):
        with Display() as d:
            env = dict(d.env if display else os.environ)
            if not display:
                env.pop("DISPLAY", None)
                env.pop("WAYLAND_DISPLAY", None)
            app_log = tempfile.mkdtemp()
            env["FAKE_SERVICE_LOG"] = app_log
            env["PATH"] = str(Path(__file__).parent / "fakes") + os.pathsep + env["PATH"]
            env.update(env_extra or {})
            r = subprocess.run([str(exe), *args], cwd=APP_DIR, env=env, capture_output=True, timeout=60)
            visible = d.x(["xdotool", "search", "--onlyvisible", "--name", "Ferroglen OS"]).split()
            return r.returncode, r.stderr.decode(), os.listdir(app_log), visible

    def test_each_fatal_path_exits_101_with_its_report_before_any_service(self):
        cases = [
            ("context-thread", ["unable to create thread with 8MiB stack: "]),
            ("context", ["thread 'gen-app-context' failed: package version",
                         "the generated application context failed during its creation"]),
            ("context-throw", ["thread 'gen-app-context' failed: injected throw\n"
                               "the generated application context failed during its creation\n"]),
            ("build", ["error while running Ferroglen OS: ", "injected initialisation failure"]),
            ("window", ["Failed to setup app: "]),
            ("setup", ["no window labelled \"main\""]),
        ]
        for fault, texts in cases:
            with self.subTest(fault=fault):
                status, err, services, visible = self.run_fault(self.HARNESS, [fault])
                self.assertEqual(status, 101, err)
                for text in texts:
                    self.assertIn(text, err)
                self.assertEqual(services, [])
                if fault != "setup":
                    self.assertEqual(visible, [])

    def test_no_display_fails_the_build_of_the_real_program(self):
        status, err, services, _ = self.run_fault(EXE, [], display=False)
        self.assertEqual(status, 101)
        self.assertTrue(err.startswith("error while running Ferroglen OS: "), err)
        self.assertEqual(services, [])


if __name__ == "__main__":
    unittest.main()
