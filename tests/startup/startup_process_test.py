#!/usr/bin/env python3
"""The Linux program as a process: a normal run and close, the context worker's lifetime, the bridge key's
freshness and secrecy, and a fatal start-up through the real shell. Runs inside Xvfb. The dashboard host is
answered by a loopback HTTPS server: the browser Nolva starts is found on PATH, where a wrapper maps the host to
that server.

Usage: startup_process_test.py <nolva> <probe> <dashboard host> <https_dashboard_server.py>"""

import os
import pathlib
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

NOLVA = PROBE = DASHBOARD_HOST = SERVER_SCRIPT = None
DASHBOARD = None  # the loopback server: its process, the browser wrapper's folder, the requests it has seen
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


def close_and_wait(process, window, timeout=30):
    xdotool("windowfocus", "--sync", window, "key", "--clearmodifiers", "ctrl+w")
    try:
        return process.wait(timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        raise AssertionError("Nolva did not end after its window was closed")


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

    def stop(self):
        self.server.stdin.close()
        try:
            self.server.wait(30)
        except subprocess.TimeoutExpired:
            self.server.kill()
            self.server.wait()
        self.folder.cleanup()


def setUpModule():
    global DASHBOARD
    DASHBOARD = Dashboard()


def tearDownModule():
    DASHBOARD.stop()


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


if __name__ == "__main__":
    NOLVA, PROBE, DASHBOARD_HOST, SERVER_SCRIPT = sys.argv[1:5]
    unittest.main(argv=sys.argv[:1], verbosity=2)
