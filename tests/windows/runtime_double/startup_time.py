#!/usr/bin/env python3
"""Start-up of nolva.exe under Wine in Xvfb against the runtime double, from process start to the web view's first
navigation, against the minimal WebView2 host (environment, controller, navigate) on the same double: one warm-up
round, then the median of N alternating runs. A measurement for scripts/bench, not a test.

Usage: startup_time.py --build-dir B --runtime R --wine-run W [--runs 21] <nolva.exe> <minimal_webview2_host.exe>
       <startup_to_navigation.exe>
Prints {"nolva_ms": ..., "minimal_ms": ..., "ratio": ..., "runs": N, "nolva": [...], "minimal": [...]}.
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile

def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--runtime", required=True)
    parser.add_argument("--wine-run", required=True)
    parser.add_argument("--runs", type=int, default=21)
    parser.add_argument("nolva")
    parser.add_argument("minimal")
    parser.add_argument("timer")
    options = parser.parse_args()
    if not os.environ.get("NOLVA_STARTUP_TIME_UNDER_XVFB"):
        os.environ["NOLVA_STARTUP_TIME_UNDER_XVFB"] = "1"
        os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", sys.executable, *sys.argv])

    # A prefix of its own, so that no test's prefix lock is needed and none of their state is met.
    prefix = os.path.abspath(os.path.join(options.build_dir, "wineprefix-startup-time"))
    with tempfile.TemporaryDirectory(prefix="startup-time-") as folder:
        script = os.path.join(folder, "script.json")
        with open(script, "w") as file:
            json.dump({}, file)
        env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all", LANG="C.UTF-8", LC_ALL="C.UTF-8",
                   WEBVIEW2_BROWSER_EXECUTABLE_FOLDER=windows_path(options.runtime),
                   NOLVA_RUNTIME_DOUBLE_SCRIPT=windows_path(script))
        for name in ("WEBVIEW2_USER_DATA_FOLDER", "WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS",
                     "WEBVIEW2_RELEASE_CHANNEL_PREFERENCE", "WEBVIEW2_CHANNEL_SEARCH_KIND", "WEBVIEW2_RELEASE_CHANNELS"):
            env.pop(name, None)
        log = os.path.join(folder, "calls.jsonl")
        env["NOLVA_RUNTIME_DOUBLE_LOG"] = windows_path(log)
        programs = [windows_path(options.nolva), windows_path(options.minimal)]
        try:
            times = None
            for runs in (1, options.runs):  # the warm-up round meets a cold wineserver and library cache
                run = subprocess.run([options.wine_run, options.timer, str(runs), windows_path(log), *programs],
                                     env=env, capture_output=True, text=True, timeout=1800)
                if run.returncode != 0:
                    print(f"FAIL: {run.stderr[-2000:]}", file=sys.stderr)
                    return 1
                times = json.loads(run.stdout.strip().splitlines()[-1])["milliseconds"]
        finally:
            for flag in ("-k", "-w"):
                subprocess.run(["wineserver", flag], env=dict(os.environ, WINEPREFIX=prefix),
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
    nolva, minimal = (statistics.median(t) for t in times)
    print(json.dumps({"nolva_ms": nolva, "minimal_ms": minimal, "ratio": round(nolva / minimal, 3),
                      "runs": options.runs, "nolva": times[0], "minimal": times[1]}))
    return 0


if __name__ == "__main__":
    sys.exit(main())
