"""A HOME that is empty or relative names no directory: the program takes the
home from the user database and starts as with any other."""

import os
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, os.path.dirname(__file__))
from e2e_lib import App, Display, close_window, wait_painted  # noqa: E402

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


if __name__ == "__main__":
    unittest.main()
