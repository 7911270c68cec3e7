#!/usr/bin/env python3
"""Checks the real program as a user and a page see it, and writes report.txt and window.png.

    python run_acceptance.py --program <nolva or nolva.exe> [--out <folder>] [--host <dashboard host>]

On Windows it drives the installed or built nolva.exe on the real WebView2 runtime; on Linux the Chromium-shell
build inside an X display. Python 3's standard library is all it needs. Ends with 0 when every case passed.
"""

import argparse
import pathlib
import struct
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))

import suite  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--program", required=True, type=pathlib.Path)
    parser.add_argument("--out", type=pathlib.Path, default=pathlib.Path("acceptance-report"))
    parser.add_argument("--host", default="app.quillmere.ai", help="the dashboard host the program was built with")
    args = parser.parse_args()
    if not args.program.is_file():
        parser.error("no program at %s" % args.program)
    if sys.platform == "win32":
        if struct.calcsize("P") != 8:
            parser.error("this Python (%s) is 32-bit; the suite reads 64-bit windows through the Win32 API and needs "
                         "a 64-bit Python" % sys.executable)
        import launch_windows as launcher
    else:
        import launch_linux as launcher
    return 0 if suite.run(launcher, args.program.resolve(), args.out, args.host) else 1


if __name__ == "__main__":
    sys.exit(main())
