#!/usr/bin/env python3
"""The Linux program as a process: a normal run and close, the context worker's lifetime, the bridge key's
freshness and secrecy, a fatal start-up through the real shell, the data folder's checks, a second launch, and
killed renderers and browsers. Runs inside Xvfb with a window manager. The dashboard host is answered by a
loopback HTTPS server: the browser Nolva starts is found on PATH, where a wrapper maps the host to that server.

Usage: startup_process_test.py <nolva> <probe> <dashboard host> <https_dashboard_server.py> <app identifier>"""

import os
import pathlib
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "support"))
from test_support import start_xvfb  # noqa: E402

NOLVA = PROBE = DASHBOARD_HOST = SERVER_SCRIPT = APP_IDENTIFIER = None
DASHBOARD = None
WINDOW_MANAGER = None  # the loopback server: its process, the browser wrapper's folder, the requests it has seen
Z85 = set("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#")


def children(pid):
    found = []
    for stat in pathlib.Path("/proc").glob("[0-9]*/stat"):
        try:
            fields = stat.read_text().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[1]) == pid:
            found.append(int(stat.parent.name))
    return found


def descendants(pid):
    result = []
    for child in children(pid):
        result += [child] + descendants(child)
    return result


def xdotool(*args):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True).stdout.split()


def wait_for_window(process, timeout=60):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if process.poll() is not None:
            raise AssertionError(f"Nolva ended before showing its window, status {process.returncode}")
        for browser in children(process.pid):
            windows = xdotool("search", "--onlyvisible", "--pid", str(browser))
            if windows:
                return windows[0]
        time.sleep(0.25)
    raise AssertionError("no window within a minute")


def window_exists(window):
    return subprocess.run(["xdotool", "getwindowname", window], capture_output=True).returncode == 0


def close_and_wait(process, window, timeout=30):
    # Ctrl+W as a user presses it. Under the window manager on a busy machine the key can reach the screen before
    # the focus reaches the window; a window still open a few seconds later gets the key again, as a user would
    # press it again. A window that has gone while the program runs on is a failure all the same.
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if window_exists(window):
            xdotool("windowfocus", "--sync", window, "key", "--clearmodifiers", "ctrl+w")
        try:
            return process.wait(5)
        except subprocess.TimeoutExpired:
            pass
    gone = not window_exists(window)
    process.kill()
    raise AssertionError("Nolva did not end after its window was closed" +
                         (" (the window has gone)" if gone else " (the window is still open)"))


class Dashboard:
    """The loopback HTTPS server for the dashboard host and a `chromium` on PATH that sends that host there."""

    def __init__(self):
        browser = shutil.which("chromium") or "/usr/bin/chromium"
        self.server = subprocess.Popen([sys.executable, SERVER_SCRIPT, DASHBOARD_HOST], stdin=subprocess.PIPE,
                                       stdout=subprocess.PIPE, text=True)
        ready = self.server.stdout.readline().split()
        if len(ready) != 3 or ready[0] != "ready":
            self.server.kill()
            raise RuntimeError(f"the loopback dashboard server did not start: {ready}")
        port, spki = ready[1], ready[2]
        self.requests, self.lock = [], threading.Lock()
        threading.Thread(target=self.read_requests, daemon=True).start()
        self.folder = tempfile.TemporaryDirectory(prefix="nolva-startup-browser-")
        wrapper = os.path.join(self.folder.name, "chromium")
        with open(wrapper, "w") as file:
            file.write(f"#!/bin/sh\nexec {browser} '--host-resolver-rules=MAP {DASHBOARD_HOST}:443 127.0.0.1:{port}' "
                       f"'--ignore-certificate-errors-spki-list={spki}' \"$@\"\n")
        os.chmod(wrapper, 0o755)

    def read_requests(self):
        for line in self.server.stdout:
            with self.lock:
                self.requests.append(line.strip())

    def seen(self, request):
        with self.lock:
            return request in self.requests

    def count(self, request):
        with self.lock:
            return self.requests.count(request)

    def wait_for_count(self, request, count, timeout=120):
        deadline = time.monotonic() + timeout
        while self.count(request) < count and time.monotonic() < deadline:
            time.sleep(0.1)
        return self.count(request) >= count

    def stop(self):
        self.server.stdin.close()
        try:
            self.server.wait(30)
        except subprocess.TimeoutExpired:
            self.server.kill()
            self.server.wait()
        self.folder.cleanup()


def setUpModule():
    global DASHBOARD, WINDOW_MANAGER
    DASHBOARD = Dashboard()
    # Minimising, stacking and focus are the window manager's; a desktop always has one.
    WINDOW_MANAGER = subprocess.Popen(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 60
    while "window id" not in subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], capture_output=True,
                                            text=True).stdout:
        if time.monotonic() > deadline or WINDOW_MANAGER.poll() is not None:
            raise RuntimeError("the window manager did not start")
        time.sleep(0.1)


def tearDownModule():
    WINDOW_MANAGER.terminate()
    WINDOW_MANAGER.wait(30)
    DASHBOARD.stop()


def browser_of(process, timeout=120, other_than=None):
    """The browser Nolva runs now (its one child), waiting for a new one when other_than is given."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if process.poll() is not None:
            raise AssertionError(f"Nolva ended, status {process.returncode}")
        found = [pid for pid in children(process.pid) if pid != other_than and comm(pid) != ""]
        if found:
            return found[0]
        time.sleep(0.1)
    raise AssertionError("no browser")


def comm(pid):
    try:
        return pathlib.Path(f"/proc/{pid}/comm").read_text().strip()
    except OSError:
        return ""


def renderers(browser):
    found = []
    for pid in descendants(browser):
        try:
            if b"--type=renderer" in pathlib.Path(f"/proc/{pid}/cmdline").read_bytes():
                found.append(pid)
        except OSError:
            pass
    return found


def active_window():
    found = xdotool("getactivewindow")
    return found[0] if found else None


def wait_until(condition, what, timeout=60):
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError(f"{what} within {timeout} s")
        time.sleep(0.1)


COVER = """import gi
gi.require_version("Gtk", "3.0")
from gi.repository import Gtk
window = Gtk.Window(title="nolva-cover")
window.set_default_size(1920, 1080)
window.move(0, 0)
window.connect("destroy", Gtk.main_quit)
window.show_all()
window.present()
Gtk.main()
"""


def end_all(process):
    """Ends a Nolva that is still running (a test that failed early) and everything it started."""
    if process.poll() is not None:
        return
    for pid in [process.pid] + descendants(process.pid):
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    process.wait()


class StartupProcess(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.TemporaryDirectory(prefix="nolva-startup-")
        # Registered first, so it runs after the cleanups that end the processes using the folder.
        self.addCleanup(self.home.cleanup)
        self.env = dict(os.environ, HOME=self.home.name, XDG_DATA_HOME=os.path.join(self.home.name, "data"),
                        PATH=DASHBOARD.folder.name + os.pathsep + os.environ.get("PATH", ""))

    def start(self, argv, **kwargs):
        stderr = open(os.path.join(self.home.name, f"stderr-{time.monotonic_ns()}.txt"), "w+b")
        self.addCleanup(stderr.close)
        process = subprocess.Popen(argv, env=self.env, stdout=subprocess.DEVNULL, stderr=stderr, **kwargs)
        self.addCleanup(end_all, process)
        return process, stderr

    def test_normal_run_and_close_leaves_standard_error_empty_and_ends_with_zero(self):
        process, stderr = self.start([NOLVA])
        window = wait_for_window(process)
        # The context worker exists only during start-up; its system name is the first 15 bytes of its description.
        thread_names = [p.read_text().strip() for p in pathlib.Path(f"/proc/{process.pid}/task").glob("*/comm")]
        self.assertTrue(thread_names)
        self.assertNotIn("generated conte", thread_names)
        deadline = time.monotonic() + 60
        while not DASHBOARD.seen("GET /dashboard/agents") and time.monotonic() < deadline:
            time.sleep(0.1)
        self.assertTrue(DASHBOARD.seen("GET /dashboard/agents"), "the dashboard was not asked for")
        self.assertEqual(close_and_wait(process, window), 0)
        stderr.seek(0)
        self.assertEqual(stderr.read(), b"")

    def test_each_start_draws_its_own_key_and_never_writes_it_out(self):
        keys, exposed = [], []
        for _ in range(2):
            read_end, write_end = os.pipe()
            process, stderr = self.start([PROBE, "reveal-key", str(write_end)], pass_fds=(write_end,))
            os.close(write_end)
            key = b""
            while len(key) < 20:
                chunk = os.read(read_end, 20 - len(key))
                if not chunk:
                    break
                key += chunk
            os.close(read_end)
            window = wait_for_window(process)
            for pid in [process.pid] + descendants(process.pid):
                try:
                    exposed.append(pathlib.Path(f"/proc/{pid}/cmdline").read_bytes())
                    exposed.append(pathlib.Path(f"/proc/{pid}/environ").read_bytes())
                except OSError:
                    pass
            self.assertEqual(close_and_wait(process, window), 0)
            stderr.seek(0)
            exposed.append(stderr.read())
            keys.append(key)

        for key in keys:
            self.assertEqual(len(key), 20, key)
            self.assertTrue(set(key.decode()) <= Z85, key)
        self.assertNotEqual(keys[0], keys[1])

        # Nowhere on disk (the browser profile included), on a command line, in an environment or on stderr.
        for path in pathlib.Path(self.home.name).rglob("*"):
            if path.is_file() and not path.is_symlink():
                exposed.append(path.read_bytes())
        self.assertGreater(len(exposed), 10)
        for key in keys:
            for blob in exposed:
                self.assertNotIn(key, blob)
                self.assertNotIn(key.decode().encode("utf-16-le"), blob)

    def test_a_missing_browser_ends_start_up_through_the_fatal_path(self):
        process, stderr = self.start([PROBE, "no-browser"])
        self.assertEqual(process.wait(60), -signal.SIGABRT)
        stderr.seek(0)
        report = stderr.read().decode()
        self.assertRegex(report, r'^Nolva fatal error \[thread "main", src/open_window\.cpp:\d+\]: '
                                 r"Failed to setup app: runtime error: "
                                 r"Could not find the webview runtime, make sure it is installed\n$")


    def report_of(self, process, stderr):
        self.assertEqual(process.wait(60), -signal.SIGABRT)
        stderr.seek(0)
        return stderr.read().decode()

    def test_a_data_folder_that_is_a_file_or_cannot_be_written_ends_start_up_naming_it(self):
        folder = os.path.join(self.env["XDG_DATA_HOME"], APP_IDENTIFIER)
        os.makedirs(os.path.dirname(folder))
        # The source position is relative to the source root, or to the build folder with a compiler cache.
        head = r'^Nolva fatal error \[thread "main", (\.\./)*src/run_application\.cpp:\d+\]: Failed to setup app: '
        with self.subTest("a file in its place"):
            pathlib.Path(folder).write_text("not a folder")
            process, stderr = self.start([NOLVA])
            self.assertRegex(self.report_of(process, stderr),
                             head + re.escape(f"the data folder {folder} is not a folder") + "\n$")
            self.assertEqual(pathlib.Path(folder).read_text(), "not a folder")
            os.remove(folder)
        with self.subTest("read-only"):
            os.mkdir(folder, 0o555)
            # Root writes anywhere; without that privilege it meets the folder's mode like anyone else.
            argv = [NOLVA] if os.geteuid() != 0 else ["setpriv", "--bounding-set=-dac_override,-dac_read_search", NOLVA]
            process, stderr = self.start(argv)
            self.assertRegex(self.report_of(process, stderr),
                             head + re.escape(f"the data folder {folder} cannot be written: Permission denied") + "\n$")
            self.assertEqual(os.listdir(folder), [])
        # Chromium was never started, so it kept no profile anywhere else either.
        self.assertFalse(os.path.exists(os.path.join(self.home.name, ".config", "chromium")))

    def test_a_second_launch_raises_the_first_window_and_starts_no_browser(self):
        first, _ = self.start([NOLVA])
        window = wait_for_window(first)
        browser = browser_of(first)
        self.assertTrue(DASHBOARD.wait_for_count("GET /dashboard/agents", 1))
        ours = lambda: set(xdotool("search", "--pid", str(browser)))

        def launch_again():
            process, stderr = self.start([NOLVA])
            started = set()
            while process.poll() is None:
                started.update(comm(pid) for pid in children(process.pid))
                time.sleep(0.02)
            self.assertEqual(process.wait(60), 0)
            stderr.seek(0)
            self.assertEqual(stderr.read(), b"")
            self.assertEqual(started - {""}, set(), "the second launch started a process")

        with self.subTest("behind another window"):
            cover = subprocess.Popen(["/usr/bin/python3", "-c", COVER], env=self.env)  # Debian's, with its GTK binding
            self.addCleanup(end_all, cover)
            wait_until(lambda: (w := active_window()) is not None and w not in ours(), "the cover window in front")
            launch_again()
            wait_until(lambda: active_window() in ours(), "Nolva's window active again")
        with self.subTest("minimised"):
            xdotool("windowminimize", "--sync", window)
            wait_until(lambda: "IsViewable" not in subprocess.run(["xwininfo", "-id", window], capture_output=True,
                                                                  text=True).stdout, "the window minimised")
            launch_again()
            wait_until(lambda: "IsViewable" in subprocess.run(["xwininfo", "-id", window], capture_output=True,
                                                              text=True).stdout, "the window restored")
            wait_until(lambda: active_window() in ours(), "Nolva's window active again")
        self.assertEqual(first.poll(), None)
        self.assertEqual(close_and_wait(first, window), 0)

    def test_a_killed_renderer_or_browser_brings_the_dashboard_back_in_the_window(self):
        requests = DASHBOARD.count("GET /dashboard/agents")
        process, stderr = self.start([NOLVA])
        wait_for_window(process)
        browser = browser_of(process)
        self.assertTrue(DASHBOARD.wait_for_count("GET /dashboard/agents", requests + 1))
        with self.subTest("renderer"):
            killed = renderers(browser)
            self.assertTrue(killed)
            for pid in killed:
                os.kill(pid, signal.SIGKILL)
            self.assertTrue(DASHBOARD.wait_for_count("GET /dashboard/agents", requests + 2), "no reload")
            self.assertEqual(browser_of(process), browser)
        with self.subTest("browser"):
            os.kill(browser, signal.SIGKILL)
            browser = browser_of(process, other_than=browser)
            self.assertTrue(DASHBOARD.wait_for_count("GET /dashboard/agents", requests + 3), "no new browser's load")
        window = wait_for_window(process)
        self.assertEqual(close_and_wait(process, window), 0)
        stderr.seek(0)
        self.assertEqual(stderr.read(), b"")

    def test_a_browser_that_keeps_dying_ends_the_run_through_the_fatal_path(self):
        requests = DASHBOARD.count("GET /dashboard/agents")
        process, stderr = self.start([NOLVA])
        wait_for_window(process)
        browser = None
        for start in range(4):
            browser = browser_of(process, other_than=browser)
            self.assertTrue(DASHBOARD.wait_for_count("GET /dashboard/agents", requests + start + 1),
                            f"browser {start} did not load the dashboard")
            os.kill(browser, signal.SIGKILL)
        self.assertRegex(self.report_of(process, stderr),
                         r'^Nolva fatal error \[thread "main", (\.\./)*src/open_window\.cpp:\d+\]: '
                         r"error while running Nolva: the browser ended by itself \(signal 9, Killed\), and it was "
                         r"started again as often as allowed \(3 times within 5 minutes\)\n$")

    def test_the_display_going_away_ends_the_run_with_zero(self):
        display, self.env["DISPLAY"] = start_xvfb("1600x1000x24")
        self.addCleanup(end_all, display)
        requests = DASHBOARD.count("GET /dashboard/agents")
        process, stderr = self.start([NOLVA])
        browser_of(process)
        self.assertTrue(DASHBOARD.wait_for_count("GET /dashboard/agents", requests + 1))
        display.kill()
        display.wait()
        self.assertEqual(process.wait(60), 0)
        stderr.seek(0)
        self.assertEqual(stderr.read(), b"")


if __name__ == "__main__":
    NOLVA, PROBE, DASHBOARD_HOST, SERVER_SCRIPT, APP_IDENTIFIER = sys.argv[1:6]
    unittest.main(argv=sys.argv[:1] + sys.argv[6:], verbosity=2)  # test names may follow
