"""A HOME that is empty or relative names no directory: the program takes the
home from the user database and starts as with any other; a user with no
home at all starts as well where the XDG variables name every directory."""

import os
import pwd
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, os.path.dirname(__file__))
from e2e_lib import FAKES, App, Display, close_window, wait_painted, window_unless_ended  # noqa: E402

EXE = Path(os.environ["FERROGLEN_EXE"])
APP_DIR = Path(os.environ["FERROGLEN_APP_DIR"])


class Home(unittest.TestCase):
    def test_an_empty_or_relative_home_starts_from_the_user_databases(self):
        with Display() as display:
            for home in ("", "relative/home"):
                with self.subTest(home=home), tempfile.TemporaryDirectory() as tmp:
                    xdg = {k: os.path.join(tmp, k)
                           for k in ("XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME")}
                    app = App(display, EXE, APP_DIR, extra_env=dict(xdg, HOME=home))
                    try:
                        wid = app.window()
                        self.assertIsNotNone(wid, app.stderr())
                        wait_painted(display, wid, tmp)
                        close_window(display, wid)
                        self.assertEqual(app.wait(), 0)
                        self.assertEqual(app.stderr(), b"")
                        self.assertTrue((Path(tmp) / "XDG_DATA_HOME" / "com.ferroglen.os").is_dir())
                    finally:
                        app.kill()
                        app.cleanup_services()

    def test_without_any_home_the_xdg_directories_suffice(self):
        if os.getuid() != 0:
            self.skipTest("only root can start the program as a user the user database does not know")
        uid = next(u for u in range(54321, 60000) if not _known_uid(u))
        with Display() as display, tempfile.TemporaryDirectory() as tmp:
            os.chmod(tmp, 0o777)
            env = {k: v for k, v in display.env.items() if k != "HOME"}
            env.update({k: os.path.join(tmp, k)
                        for k in ("XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME")})
            env.update(PATH=f"{FAKES}{os.pathsep}{os.environ['PATH']}", FAKE_SERVICE_LOG=tmp)

            def stranger():
                os.setgroups([])
                os.setgid(uid)
                os.setuid(uid)
            proc = subprocess.Popen([str(EXE)], cwd=APP_DIR, env=env, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.PIPE, preexec_fn=stranger)
            try:
                wid = window_unless_ended(display, proc)
                if not wid:
                    self.fail(proc.communicate()[1])
                wait_painted(display, wid, tmp)
                close_window(display, wid)
                _, err = proc.communicate(timeout=30)
                self.assertEqual(proc.returncode, 0, err)
                # GLib, asked for a home, says nothing either.
                self.assertEqual(err, b"")
                self.assertTrue((Path(tmp) / "XDG_DATA_HOME" / "com.ferroglen.os").is_dir())
            finally:
                if proc.poll() is None:
                    proc.kill()
                    proc.communicate()


def _known_uid(uid):
    try:
        pwd.getpwuid(uid)
        return True
    except KeyError:
        return False


if __name__ == "__main__":
    unittest.main()
