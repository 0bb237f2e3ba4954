"""The bridge under load, end to end, with the bridge's harness application:
a flood of mixed requests, and the window closed while requests are in
flight."""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from e2e_lib import Display, close_window  # noqa: E402
from test_bridge import DROP_LINE, Harness  # noqa: E402

GOOD_ANSWERS = {
    "refused": "Command window:set_title not allowed by ACL",
    "unknown": "Command greet not found",
    "channel": "Channel 7 not found",
    "bad_args": 'Invalid bridge message: "args" must be an object',
    "bad_command": 'Invalid bridge message: "command" must be a string',
    "memory": "memory",
}


class BridgeSoak(unittest.TestCase):
    def harness(self, display, page):
        h = Harness(display, page)
        self.addCleanup(h.kill)
        return h

    def test_a_hundred_thousand_mixed_requests_are_each_answered_or_dropped_and_memory_returns(self):
        with Display() as display:
            h = self.harness(display, "soak_mixed.html")
            r = h.next_report("results", timeout=400)
            tally = r["tally"]
            self.assertEqual(sum(tally["sent"].values()), 100000)
            for kind, text in GOOD_ANSWERS.items():
                with self.subTest(kind=kind):
                    self.assertEqual(tally["answered"][kind], tally["sent"][kind])
                    self.assertEqual(tally["texts"][kind], {text: tally["sent"][kind]})
            self.assertEqual(r["badAnswered"], {k: 0 for k in r["badAnswered"]})
            before, after = r["before"], r["after"]
            print(f"PSS KiB, own part (anonymous + shared memory): before {before['pss_own']}, after "
                  f"{after['pss_own']} ({after['pss_own'] / before['pss_own']:.3f}); all of PSS {before['pss']} -> "
                  f"{after['pss']}; {r['seconds']:.1f} s for 100,000 requests", file=sys.stderr)
            self.assertGreater(before["pss_own"], 0)
            # A tenth, and never less than 4 MiB: what the engine's own caches
            # keep moves by a few MiB either way, and the own part is some 20
            # MiB now that the toolkit loads no GL on a new X server.
            self.assertLessEqual(after["pss_own"], before["pss_own"] + max(before["pss_own"] // 10, 4096))
            self.assertEqual(h.close(), 0)
            # Standard error holds the one line per dropped request, nothing else.
            self.assertEqual(set(h.stderr_lines), {DROP_LINE})

    def test_closing_the_window_while_requests_are_in_flight_exits_zero(self):
        for delay in (0, 0.05, 0.3, 1.0):
            with self.subTest(delay=delay), Display() as display:
                h = self.harness(display, "soak_close.html")
                h.next_report("started", timeout=60)
                time.sleep(delay)
                close_window(display, h.window())
                self.assertEqual(h.proc.wait(60), 0)
                h._stderr_reader.join(5)
                self.assertLessEqual(set(h.stderr_lines), {DROP_LINE})


if __name__ == "__main__":
    unittest.main()
