"""The Linux build on the Chromium shell, inside an X display (xdotool and ImageMagick's import)."""

import pathlib
import re
import subprocess
import time

name = "Linux (Chromium shell)"


def environment(env, workspace):
    # A fresh profile per run, so the extra switches never meet a browser already running on the usual one.
    env.update(HOME=str(workspace), XDG_DATA_HOME=str(workspace / "data"))
    return env


class Overrides:
    how = "the WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS environment variable"

    def undo(self):
        pass


def overrides(program, env, workspace, arguments):
    # The Chromium shell appends the variable's switches to its browser's command line, as the runtime would.
    env["WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS"] = arguments
    return Overrides()


def windows_build():
    return None


def start(program, env, stderr):
    return subprocess.Popen([str(program)], env=env, stdout=subprocess.DEVNULL, stderr=stderr)


def xdotool(*args):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True, check=False).stdout.strip()


def children(pid):
    found = []
    for stat in pathlib.Path("/proc").glob("[0-9]*/stat"):
        try:
            if int(stat.read_text().rsplit(")", 1)[1].split()[1]) == pid:
                found.append(int(stat.parent.name))
        except (OSError, ValueError, IndexError):
            continue
    return found


def find_window(process, timeout=60):
    # The window belongs to the browser that the program starts as its child.
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        for browser in children(process.pid):
            windows = xdotool("search", "--onlyvisible", "--pid", str(browser)).split()
            if windows:
                return windows[0]
        time.sleep(0.2)
    raise AssertionError("no window within %d s" % timeout)


def expected_title(configured, page_title):
    return page_title  # the Chromium shell's window follows the page's title


def title(window):
    return xdotool("getwindowname", window)


def bounds(window):
    return xdotool("getwindowgeometry", "--shell", window)


def resize(window):
    geometry = dict(line.split("=", 1) for line in xdotool("getwindowgeometry", "--shell", window).splitlines())
    xdotool("windowsize", window, str(int(geometry["WIDTH"]) + 40), str(int(geometry["HEIGHT"]) + 30))


def screenshot(window):
    ppm = subprocess.run(["import", "-window", window, "-depth", "8", "ppm:-"], capture_output=True,
                         check=True).stdout
    head = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", ppm)
    if not head:
        raise AssertionError("import gave no 8-bit PPM")
    width, height = int(head.group(1)), int(head.group(2))
    rest = ppm[head.end():]
    return width, height, rest[:width * height * 3]


def close(window):
    xdotool("windowfocus", "--sync", window, "key", "--clearmodifiers", "ctrl+w")


def wait(process, timeout):
    return process.wait(timeout)


def window_cases(window):
    return []


def missing_runtime_cases(program, env, workspace):
    return []


# The Chromium shell raises focus and blur from the page's own window events.
focus_from_page_events = True
