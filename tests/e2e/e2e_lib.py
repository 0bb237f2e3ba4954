"""Shared pieces of the end-to-end tests: a private X display with a window
manager, the program under test, and what X says about its window."""

import atexit
import contextlib
import os
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
FAKES = HERE / "fakes"


class Display:
    def __init__(self, screen="2560x1600x24"):
        self.tmp = Path(tempfile.mkdtemp(prefix="e2e-x-"))
        r, w = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(w), "-screen", "0", screen, "-nolisten", "tcp", "-noreset"],
            pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        with os.fdopen(r) as f:
            number = f.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.name = ":" + number
        self.env = dict(os.environ, DISPLAY=self.name, NO_AT_BRIDGE="1", GTK_USE_PORTAL="0")
        self.wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(lambda: b"window id" in self.x(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"]), 10)
        # A session bus of our own, so nothing reaches the machine's.
        out = subprocess.run(["dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"],
                             capture_output=True, text=True, env=self.env).stdout.split()
        self.env["DBUS_SESSION_BUS_ADDRESS"] = out[0]
        self.dbus_pid = int(out[1])

    def x(self, argv, check=False):
        r = subprocess.run(argv, env=self.env, capture_output=True, timeout=30)
        if check and r.returncode != 0:
            raise RuntimeError(f"{argv}: {r.stderr.decode()}")
        return r.stdout

    def close(self):
        with contextlib.suppress(ProcessLookupError):
            os.kill(self.dbus_pid, signal.SIGTERM)
        for p in (self.wm, self.xvfb):
            p.terminate()
            with contextlib.suppress(subprocess.TimeoutExpired):
                p.wait(5)
        shutil.rmtree(self.tmp, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def proc_table():
    """pid -> (parent pid, state letter, command name) for every process."""
    table = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        close = stat.rindex(")")
        fields = stat[close + 2:].split()
        table[int(name)] = (int(fields[1]), fields[0], stat[stat.index("(") + 1:close])
    return table


def wait_for(predicate, timeout, interval=0.05):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(interval)
    raise TimeoutError("condition not met in %ss" % timeout)


def window_unless_ended(display, proc, title="Ferroglen OS", timeout=30):
    """The visible window of the program started as proc, or None once the
    program has ended without one."""
    def find():
        if proc.poll() is not None:
            return "ended"
        ids = display.x(["xdotool", "search", "--onlyvisible", "--pid", str(proc.pid), "--name",
                         "^" + re.escape(title) + "$"]).split()
        return ids[0].decode() if ids else None
    wid = wait_for(find, timeout)
    return None if wid == "ended" else wid


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class App:
    """The program under test, started with fake services unless told not to."""

    def __init__(self, display, exe, cwd, extra_env=None, path_prefix=(FAKES,), args=()):
        self.display = display
        self.log_dir = Path(tempfile.mkdtemp(prefix="e2e-svc-"))
        # Tests read the services' records up to their last line; the folder
        # goes when the test process ends.
        atexit.register(shutil.rmtree, self.log_dir, True)
        env = dict(display.env)
        env["PATH"] = os.pathsep.join([str(p) for p in path_prefix] + [env.get("PATH", "")])
        env["FAKE_SERVICE_LOG"] = str(self.log_dir)
        env.update(extra_env or {})
        self.env = env
        self.stderr_path = self.log_dir / "stderr"
        self.stderr_file = open(self.stderr_path, "wb")
        self.proc = subprocess.Popen([str(exe), *args], cwd=cwd, env=env, stdout=subprocess.DEVNULL,
                                     stderr=self.stderr_file, start_new_session=False)

    def window(self, title="Ferroglen OS", timeout=30):
        def find():
            out = self.display.x(["xdotool", "search", "--onlyvisible", "--pid", str(self.proc.pid),
                                  "--name", "^" + re.escape(title) + "$"])
            ids = out.split()
            return ids[0].decode() if ids else None
        return wait_for(find, timeout)

    def wait(self, timeout=30):
        status = self.proc.wait(timeout)
        self.stderr_file.close()
        return status

    def stderr(self):
        return self.stderr_path.read_bytes()

    def services(self):
        """Each fake service's record: program name -> list of (pid, cwd, args,
        env: the environment it was executed with)."""
        found = {}
        for f in sorted(self.log_dir.glob("*.*")):
            if f.name == "stderr":
                continue
            lines = f.read_text().splitlines()
            env_file = self.log_dir / "env" / f.name
            env = env_file.read_bytes().split(b"\0")[:-1] if env_file.exists() else []
            rec = {"pid": None, "cwd": None, "args": [],
                   "env": dict(e.decode(errors="surrogateescape").split("=", 1) for e in env)}
            for line in lines:
                key, _, value = line.partition("=")
                if key == "arg":
                    rec["args"].append(value)
                elif key in ("pid", "cwd"):
                    rec[key] = value
            found.setdefault(f.name.split(".")[0], []).append(rec)
        return found

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        if not self.stderr_file.closed:
            self.stderr_file.close()

    def cleanup_services(self):
        for recs in self.services().values():
            for rec in recs:
                with contextlib.suppress(ProcessLookupError, TypeError, ValueError):
                    os.kill(int(rec["pid"]), signal.SIGKILL)


def xwininfo(display, wid):
    out = display.x(["xwininfo", "-id", wid]).decode()
    get = lambda k: int(re.search(k + r":\s+(-?\d+)", out).group(1))
    return {"width": get("Width"), "height": get("Height"), "x": get("Absolute upper-left X"),
            "y": get("Absolute upper-left Y")}


def size_hints(display, wid):
    out = display.x(["xprop", "-id", wid, "WM_NORMAL_HINTS"]).decode()
    hints = {}
    for key, name in (("min", "minimum size"), ("max", "maximum size")):
        m = re.search(r"program specified " + name + r": (\d+) by (\d+)", out)
        hints[key] = (int(m.group(1)), int(m.group(2))) if m else None
    return hints


def screenshot(display, wid, path):
    display.x(["import", "-window", wid, str(path)], check=True)
    return path


def pixel_stats(path):
    """Counts of near-white and of dark pixels in an image, via ImageMagick."""
    def count_below(threshold):
        out = subprocess.run(["convert", str(path), "-colorspace", "Gray", "-threshold", threshold,
                              "-format", "%c", "histogram:info:-"], capture_output=True, text=True).stdout
        black = white = 0
        for line in out.splitlines():
            n = int(line.split(":")[0].strip())
            if "#000000" in line or "gray(0)" in line:
                black += n
            else:
                white += n
        return black, white
    dark, _ = count_below("25%")
    not_white, white = count_below("96%")
    return {"white": white, "dark": dark, "total": white + not_white}


def wait_painted(display, wid, tmp, timeout=30):
    """The page is painted once the heading's dark pixels show on white. The
    menu bar's labels alone make some 230 dark pixels, the heading some 2000."""
    def painted():
        stats = pixel_stats(screenshot(display, wid, Path(tmp) / "shot.png"))
        return stats if stats["dark"] > 1000 and stats["white"] > stats["total"] * 0.8 else None
    return wait_for(painted, timeout, interval=0.3)


def wait_size(display, wid, width, height, timeout=10):
    def check():
        g = xwininfo(display, wid)
        return g if (g["width"], g["height"]) == (width, height) else None
    return wait_for(check, timeout)


def close_window(display, wid):
    """Closes the window as its close button does: the WM asks it to."""
    display.x(["wmctrl", "-i", "-c", wid], check=True)
