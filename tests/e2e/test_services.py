"""The two services start with the window, exactly as configured, and outlive
the application; a launch that cannot start stays silent."""

import contextlib
import json
import os
import shutil
import signal
import socket
import sys
import tempfile
import time
import unittest
import urllib.request
from pathlib import Path

sys.path.insert(0, os.path.dirname(__file__))
from e2e_lib import FAKES, App, Display, close_window, wait_for, wait_painted  # noqa: E402

EXE = Path(os.environ["FERROGLEN_EXE"])
REPO = Path(os.environ["FERROGLEN_APP_DIR"]).parent

API_ARGS = ["-m", "uvicorn", "malvex.server:app", "--host", "127.0.0.1", "--port", "8555"]
UI_ARGS = ["run", "dev"]


def state(pid):
    """The process's one-letter state, or None once it is gone."""
    try:
        stat = Path(f"/proc/{pid}/stat").read_text()
    except OSError:
        return None
    return stat[stat.rindex(")") + 2]


def running(pid):
    return state(pid) not in (None, "Z", "X")


def descendants(pid):
    children = {}
    for entry in Path("/proc").iterdir():
        if entry.name.isdigit():
            with contextlib.suppress(OSError, ValueError, IndexError):
                stat = (entry / "stat").read_text()
                children.setdefault(int(stat[stat.rindex(")") + 2:].split()[1]), []).append(int(entry.name))
    found, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


def kill_tree(pid):
    """bun runs its script in a child of its own; stop them all."""
    for p in [pid, *descendants(pid)]:
        with contextlib.suppress(ProcessLookupError):
            os.kill(p, signal.SIGKILL)


def exe_name(pid):
    with contextlib.suppress(OSError):
        return os.path.basename(os.readlink(f"/proc/{pid}/exe"))
    return ""


def gpu_render_node():
    return any(os.access(f"/dev/dri/renderD{n}", os.R_OK | os.W_OK) for n in range(128, 136))


def path_without(program):
    """The inherited PATH with every directory that holds `program` left out."""
    dirs = os.environ.get("PATH", "").split(os.pathsep)
    return os.pathsep.join(d for d in dirs if d and not os.access(os.path.join(d, program), os.X_OK))


class Sandbox:
    """A scratch tree with app/ and, unless told not to, a sibling pelmo/."""

    def __init__(self, pelmo=True):
        self.root = Path(tempfile.mkdtemp(prefix="e2e-svc-root-")).resolve()
        self.app = self.root / "app"
        self.app.mkdir()
        self.pelmo = self.root / "pelmo"
        if pelmo:
            self.pelmo.mkdir()

    def close(self):
        shutil.rmtree(self.root, ignore_errors=True)


class FakeServices(unittest.TestCase):
    def setUp(self):
        self.display = Display()
        self.addCleanup(self.display.close)
        self.apps = []

    def tearDown(self):
        for app in self.apps:
            app.kill()
            for recs in app.services().values():
                for rec in recs:
                    kill_tree(int(rec["pid"]))

    def start(self, cwd, stay=60, **kwargs):
        extra = dict(kwargs.pop("extra_env", {}), FAKE_SERVICE_STAY=str(stay))
        app = App(self.display, EXE, cwd, extra_env=extra, **kwargs)
        self.apps.append(app)
        return app

    def both_started(self, app):
        return wait_for(lambda: (lambda s: s if len(s.get("python3", [])) == 1 and len(s.get("bun", [])) == 1
                                 else None)(app.services()), 15)

    def test_exact_command_lines_directories_and_launch_environment_and_both_outlive_the_app(self):
        box = Sandbox()
        self.addCleanup(box.close)
        app = self.start(box.app)
        wid = app.window()
        services = self.both_started(app)
        api, ui = services["python3"][0], services["bun"][0]
        self.assertEqual(api["args"], API_ARGS)
        self.assertEqual(Path(api["cwd"]).resolve(), box.app)
        self.assertEqual(ui["args"], UI_ARGS)
        self.assertEqual(Path(ui["cwd"]).resolve(), box.pelmo)
        # Exactly what the application was launched with, nothing the process
        # set for its web engine since.
        for rec in (api, ui):
            self.assertEqual(rec["env"], app.env)
        if not gpu_render_node():
            # ...while the web engine's own processes run on its software path.
            engines = [p for p in descendants(app.proc.pid) if exe_name(p).startswith("WebKit")]
            self.assertTrue(engines)
            for pid in engines:
                environ = Path(f"/proc/{pid}/environ").read_bytes().split(b"\0")
                for switch in (b"WEBKIT_DISABLE_COMPOSITING_MODE=1", b"WEBKIT_DISABLE_DMABUF_RENDERER=1",
                               b"WEBKIT_WEB_RENDER_DEVICE_FILE=/dev/null"):
                    self.assertIn(switch, environ)

        close_window(self.display, wid)
        self.assertEqual(app.wait(), 0)
        self.assertEqual(app.stderr(), b"")
        time.sleep(0.3)
        for rec in (api, ui):
            self.assertTrue(running(int(rec["pid"])), rec)

    def test_a_second_launch_starts_a_second_pair_beside_the_first(self):
        box = Sandbox()
        self.addCleanup(box.close)
        first = self.start(box.app)
        wid = first.window()
        first_pair = self.both_started(first)
        close_window(self.display, wid)
        self.assertEqual(first.wait(), 0)

        second = self.start(box.app)
        wid = second.window()
        second_pair = self.both_started(second)
        close_window(self.display, wid)
        self.assertEqual(second.wait(), 0)

        pids = lambda pair: {int(pair[name][0]["pid"]) for name in ("python3", "bun")}  # noqa: E731
        self.assertEqual(len(pids(first_pair) | pids(second_pair)), 4)
        for pid in pids(first_pair) | pids(second_pair):
            self.assertTrue(running(pid), pid)
        self.assertEqual(second_pair["python3"][0]["args"], API_ARGS)
        self.assertEqual(second_pair["bun"][0]["args"], UI_ARGS)

    def test_without_bun_or_without_pelmo_the_api_server_still_starts_and_nothing_is_said(self):
        only_python = Path(tempfile.mkdtemp(prefix="e2e-only-python-"))
        self.addCleanup(shutil.rmtree, only_python, True)
        (only_python / "python3").symlink_to(FAKES / "python3")
        cases = {
            "no bun on PATH": dict(pelmo=True, path_prefix=(), extra_env={
                "PATH": os.pathsep.join([str(only_python), path_without("bun")])}),
            "no ../pelmo": dict(pelmo=False),
        }
        for name, case in cases.items():
            with self.subTest(name):
                box = Sandbox(pelmo=case.pop("pelmo"))
                self.addCleanup(box.close)
                app = self.start(box.app, **case)
                wid = app.window()
                wait_for(lambda: app.services().get("python3"), 15)
                # Give a bun that should not start every chance to show up.
                time.sleep(1.0)
                services = app.services()
                self.assertEqual(services["python3"][0]["args"], API_ARGS)
                self.assertNotIn("bun", services)
                close_window(self.display, wid)
                self.assertEqual(app.wait(), 0)
                self.assertEqual(app.stderr(), b"")
                self.assertTrue(running(int(services["python3"][0]["pid"])))


def service_pids(app_pid):
    """The services among the application's descendants, by their command lines."""
    found = []
    for pid in descendants(app_pid):
        with contextlib.suppress(OSError):
            argv = Path(f"/proc/{pid}/cmdline").read_bytes().split(b"\0")
            if any(b"uvicorn" in a or b"bun" in a for a in argv):
                found.append(pid)
    return found


def port_free(port):
    with contextlib.suppress(OSError), socket.create_connection(("127.0.0.1", port), timeout=0.5):
        return False
    return True


def fetch(url):
    with urllib.request.urlopen(url, timeout=2) as r:
        return r.status, r.headers.get("Content-Type", ""), r.read()


class RealServices(unittest.TestCase):
    """Debian's uvicorn serving malvex, and pelmo's bun, as `make run` has them."""

    def test_api_and_dev_server_answer_while_the_window_shows_its_page(self):
        bun_dir = REPO / "pelmo" / "node_modules" / ".bin"
        if not (bun_dir / "bun").exists():
            self.skipTest("pelmo's bun is not installed (scripts/install-deps installs it)")
        for port in (8555, 3000):
            self.assertTrue(port_free(port), f"port {port} is taken before the start; the test could not tell")
        env = {"PYTHONPATH": str(REPO)}
        with Display() as display, tempfile.TemporaryDirectory() as tmp:
            app = App(display, EXE, REPO / "app", extra_env=env,
                      path_prefix=(REPO / "scripts" / "run-path", bun_dir))
            pids = []
            try:
                wid = app.window()
                status, kind, body = wait_for(lambda: _try(fetch, "http://127.0.0.1:8555/health"), 30, 0.2)
                self.assertEqual(status, 200)
                self.assertEqual(kind, "application/json")
                self.assertEqual(json.loads(body)["name"], "Ferroglen OS")
                self.assertEqual(json.loads(body)["version"], "0.1.0")
                status, kind, body = wait_for(lambda: _try(fetch, "http://127.0.0.1:3000/"), 30, 0.2)
                self.assertEqual(status, 200)
                self.assertIn(b"<h1>Pelmo</h1>", body)

                wait_painted(display, wid, tmp)
                pids = service_pids(app.proc.pid)
                close_window(display, wid)
                self.assertEqual(app.wait(), 0)
            finally:
                pids = pids or service_pids(app.proc.pid)
                app.kill()
                for pid in pids:
                    kill_tree(pid)


def _try(f, *args):
    try:
        return f(*args)
    except OSError:
        return None


if __name__ == "__main__":
    unittest.main()
