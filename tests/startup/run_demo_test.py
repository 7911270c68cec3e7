#!/usr/bin/env python3
"""What a newcomer sees with `scripts/run --demo`: the built Linux program on the demo dashboard inside Xvfb, its
invoke refused by the bridge, a screenshot that shows the demo page, and an orderly end when the window closes.

Usage: run_demo_test.py <repository> <nolva> <screenshot file>"""

import os
import pathlib
import subprocess
import sys
import unittest

REPOSITORY = NOLVA = SCREENSHOT = None
DEMO_BACKGROUND = "#0F2A3A"


def share_of_colour(png, colour):
    # ImageMagick: every pixel of the colour white, everything else black; the mean is the colour's share.
    result = subprocess.run(["convert", str(png), "-fill", "black", "+opaque", colour, "-fill", "white", "-opaque",
                             colour, "-format", "%[fx:mean]", "info:"], capture_output=True, text=True, check=True)
    return float(result.stdout.strip())


class RunDemo(unittest.TestCase):
    def test_the_demo_dashboard_shows_a_refused_invoke_and_ends_in_order(self):
        SCREENSHOT.unlink(missing_ok=True)
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env.update(NOLVA_RUN_PROGRAM=str(NOLVA), NOLVA_RUN_SCREENSHOT=str(SCREENSHOT))
        run = subprocess.run([str(REPOSITORY / "scripts" / "run"), "--demo"], cwd=REPOSITORY, env=env,
                             capture_output=True, text=True, timeout=240, stdin=subprocess.DEVNULL)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        self.assertIn("run: the demo dashboard stands in for https://", run.stdout)
        self.assertIn('run: window "Nolva demo: invoke refused"; screenshot saved to %s' % SCREENSHOT, run.stdout)
        self.assertIn("run: Nolva ended with status 0", run.stdout)
        # The window fills a good part of the 1920x1080 screen, most of it the demo page's background.
        self.assertGreater(share_of_colour(SCREENSHOT, DEMO_BACKGROUND), 0.2)


if __name__ == "__main__":
    REPOSITORY, NOLVA, SCREENSHOT = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2]), pathlib.Path(sys.argv[3])
    unittest.main(argv=sys.argv[:1], verbosity=2)
