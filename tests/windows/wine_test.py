#!/usr/bin/env python3
"""Runs a cross-built Windows program under Wine in its own Xvfb screen and checks it with the probe programs.

    wine_test.py --build-dir B --probe window_probe.exe --launcher launch_probe.exe --dpi 96|144 --screen WxH
                 <case> <program> [case arguments]

Cases:
    missing-runtime <nolva.exe>          the window, then the missing-runtime dialog; Return dismisses it and the
                                         process ends through the fatal path with one report; the same with only
                                         a runtime older than the program accepts
    missing-runtime-link <nolva.exe> <link_recorder.exe>
                                         the same dialog; its link, reached with Tab and pressed with Return, opens
                                         the download address with the https handler (a stand-in that records
                                         it) and leaves the dialog open; its title bar's close button then ends the
                                         process through the fatal path as OK does
    window <program> --client WxH        geometry, title, icons and minimum size of the main window, and its ask
                                         for a dark frame (Wine's DwmSetWindowAttribute is a stub: its trace shows
                                         the window, attribute and size the program passed)
    close-path <shell_driver.exe>        WM_CLOSE to the main window ends the process with 0 and no report
    session-end <shell_driver.exe>       WM_QUERYENDSESSION is allowed; WM_ENDSESSION closes as WM_CLOSE does:
                                         close-requested, destroyed, exit status 0
    focus <shell_driver.exe> <bare.exe>  focus and blur follow activation: another program's window taking the
                                         foreground raises blur, getting it back raises focus, nothing more; a
                                         change of the user's app theme raises theme-changed; a DPI change
                                         moves the window to the suggested rectangle and raises scale-change
    tasks <shell_driver.exe>             posted tasks run in order; exit from a pool thread ends with its code
    startup-time <program> <bare.exe>    median time from process start to a shown window, alternating with
                                         the bare window program; a measurement, not a test, run by hand:
        tests/windows/wine_test.py --build-dir build/windows --probe build/windows/tests/windows/window_probe.exe \
            --launcher build/windows/tests/windows/launch_probe.exe startup-time build/windows/nolva.exe \
            build/windows/tests/windows/bare_window.exe

Every DPI setting has its own Wine prefix in the build folder, created once: wineboot, then
HKCU\\Software\\Wine\\X11 Driver Managed=N (Wine draws the frame itself, so closing takes milliseconds) and, for
144 DPI, HKCU\\Control Panel\\Desktop LogPixels. Each test starts its own Xvfb (free display number from
-displayfd) and stops the prefix's wineserver afterwards, so the next test meets its own screen.
"""

import argparse
import fcntl
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path, PureWindowsPath

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))
from test_support import Failure, check, start_xvfb  # noqa: E402

EM_DASH_TITLE = "Nolva \u2014 Zarurer Erezade"
RUNTIME_MESSAGE = "Could not find the webview runtime, make sure it is installed"
FATAL_REPORT = "Failed to setup app: runtime error: " + RUNTIME_MESSAGE
STATUS_FAIL_FAST = 0xC0000409
DOWNLOAD_URL = "https://developer.microsoft.com/en-us/microsoft-edge/webview2/"
ICONS_DIR = Path(__file__).resolve().parents[2] / "icons"

# Window styles (winuser.h). The settings ask for a decorated, resizable, visible top-level window with all frame
# buttons, not maximized or minimized at start, with a taskbar button, not topmost and not transparent.
REQUIRED_STYLE = {
    "WS_CAPTION": 0x00C00000,
    "WS_SYSMENU": 0x00080000,
    "WS_THICKFRAME": 0x00040000,
    "WS_MINIMIZEBOX": 0x00020000,
    "WS_MAXIMIZEBOX": 0x00010000,
    "WS_VISIBLE": 0x10000000,
}
FORBIDDEN_STYLE = {
    "WS_POPUP": 0x80000000,
    "WS_CHILD": 0x40000000,
    "WS_MINIMIZE": 0x20000000,
    "WS_DISABLED": 0x08000000,
    "WS_MAXIMIZE": 0x01000000,
}
FORBIDDEN_EX_STYLE = {
    "WS_EX_DLGMODALFRAME": 0x00000001,
    "WS_EX_TOPMOST": 0x00000008,
    "WS_EX_TRANSPARENT": 0x00000020,
    "WS_EX_TOOLWINDOW": 0x00000080,
    "WS_EX_LAYERED": 0x00080000,
    "WS_EX_NOACTIVATE": 0x08000000,
}
SS_TYPEMASK, SS_ICON = 0x1F, 0x03
DWMWA_USE_IMMERSIVE_DARK_MODE = 20


class Wine:
    def __init__(self, build_dir, dpi, screen):
        self.prefix = Path(build_dir).resolve() / "tests" / "windows" / ("wineprefix-%d" % dpi)
        self.dpi = dpi
        self.screen = screen
        self.env = dict(os.environ)
        self.env.update(
            WINEPREFIX=str(self.prefix),
            WINEDEBUG="-all",
            WINEDLLOVERRIDES="mscoree,mshtml=",
        )
        # Only the prefix's own registry decides; a developer's session must not leak in.
        for name in list(self.env):
            if name.startswith("WEBVIEW2_"):
                del self.env[name]
        self.xvfb = None
        self.lock = None
        self.children = []

    def __enter__(self):
        self.prefix.parent.mkdir(parents=True, exist_ok=True)
        self.lock = open(str(self.prefix) + ".lock", "w")
        fcntl.flock(self.lock, fcntl.LOCK_EX)
        try:
            # A wineserver left from an interrupted run would still serve its old screen.
            self.wineserver("-k")
            self.wineserver("-w")
            self.start_xvfb()
            self.prepare_prefix()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exc):
        for child in self.children:
            if child.poll() is None:
                child.kill()
                child.wait()
        self.wineserver("-k")
        self.wineserver("-w")
        if self.xvfb:
            self.xvfb.terminate()
            self.xvfb.wait()
        if self.lock:
            self.lock.close()

    def start_xvfb(self):
        self.xvfb, self.env["DISPLAY"] = start_xvfb(self.screen + "x24")

    def wineserver(self, flag):
        subprocess.run(["wineserver", flag], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def prepare_prefix(self):
        stamp = self.prefix / "nolva-test-prefix"
        if stamp.exists():
            return
        if self.prefix.exists():
            shutil.rmtree(self.prefix)  # a half-made prefix from an interrupted run
        boot = subprocess.run(["wineboot", "-i"], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        check(boot.returncode == 0, "wineboot failed: " + boot.stderr.decode("utf-8", "replace"))
        self.wineserver("-w")
        self.reg_add(r"HKCU\Software\Wine\X11 Driver", "Managed", "REG_SZ", "N")
        if self.dpi != 96:
            self.reg_add(r"HKCU\Control Panel\Desktop", "LogPixels", "REG_DWORD", str(self.dpi))
        self.wineserver("-w")
        stamp.write_text("ready\n")

    def reg_add(self, key, name, kind, value):
        subprocess.run(
            ["wine", "reg", "add", key, "/v", name, "/t", kind, "/d", value, "/f"],
            env=self.env,
            check=True,
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
        )

    def reg_value(self, key, name):
        """The value's data as `reg query` prints it, or None when it is not set."""
        with tempfile.TemporaryFile() as out:
            result = subprocess.run(["wine", "reg", "query", key, "/v", name], env=self.env, stdout=out,
                                    stderr=subprocess.DEVNULL)
            out.seek(0)
            lines = out.read().decode("utf-8", "replace").splitlines()
        for line in lines if result.returncode == 0 else []:
            fields = line.split()
            if len(fields) >= 3 and fields[0] == name:
                return fields[1], fields[2]
        return None

    def reg_restore(self, key, name, value):
        """Puts a value back as reg_value read it (None: removes it)."""
        if value is None:
            subprocess.run(["wine", "reg", "delete", key, "/v", name, "/f"], env=self.env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        else:
            kind, data = value
            self.reg_add(key, name, kind, str(int(data, 0)) if kind == "REG_DWORD" else data)

    # Output goes to files, never pipes: Wine's own service processes, started by whichever program comes first,
    # inherit the standard handles and would hold a pipe open for the session's whole life.
    def start(self, *args, stderr=subprocess.DEVNULL, debug=None, extra_env=None):
        """Starts a program; `debug` replaces WINEDEBUG for it (and whatever it starts); `extra_env` adds
        variables for it."""
        out = tempfile.TemporaryFile()
        env = dict(self.env, WINEDEBUG=debug) if debug else self.env
        env = dict(env, **(extra_env or {}))
        child = subprocess.Popen(["wine", *map(str, args)], env=env, stdout=out, stderr=stderr)
        child.output = out
        self.children.append(child)
        return child

    def run(self, *args, timeout=120):
        with tempfile.TemporaryFile() as out:
            code = subprocess.run(
                ["wine", *map(str, args)], env=self.env, stdout=out, stderr=subprocess.DEVNULL, timeout=timeout
            ).returncode
            out.seek(0)
            return code, out.read().decode("utf-8", "replace")

    def probe(self, probe, *args):
        code, out = self.run(probe, *args)
        check(code == 0, "window_probe %s failed (status %d): %s" % (" ".join(map(str, args)), code, out.strip()))
        return json.loads(out)

    def xdotool(self, *args):
        subprocess.run(["xdotool", *args], env=self.env, check=True)


def wait_exit(child, timeout=60):
    child.wait(timeout=timeout)
    child.output.seek(0)
    return json.loads(child.output.read().decode())


def truncating_half(value):
    return -((-value) // 2) if value < 0 else value // 2


def check_main_window(info, client_size, dpi):
    width, height = client_size
    check(info["title"] == EM_DASH_TITLE, "title is %r" % info["title"])
    client, window, area = info["client"], info["window"], info["work_area"]
    check(info["dpi"] == dpi, "window DPI is %d, expected %d" % (info["dpi"], dpi))
    got = (client["right"] - client["left"], client["bottom"] - client["top"])
    check(got == (width, height), "client area is %dx%d, expected %dx%d" % (got + (width, height)))
    outer_w, outer_h = window["right"] - window["left"], window["bottom"] - window["top"]
    area_w, area_h = area["right"] - area["left"], area["bottom"] - area["top"]
    expected_x = area["left"] + truncating_half(area_w - outer_w)
    expected_y = area["top"] + truncating_half(area_h - outer_h)
    check(
        (window["left"], window["top"]) == (expected_x, expected_y),
        "window at %d,%d, centred would be %d,%d" % (window["left"], window["top"], expected_x, expected_y),
    )
    # Minimum client size 420 x 600 logical pixels at the window's scale, plus the frame.
    scale = dpi / 96
    frame_w, frame_h = outer_w - width, outer_h - height
    min_client = (info["min_track"]["x"] - frame_w, info["min_track"]["y"] - frame_h)
    check(
        min_client == (round(420 * scale), round(600 * scale)),
        "minimum client size is %dx%d at DPI %d" % (min_client + (dpi,)),
    )
    check(not info["topmost"], "window is topmost")
    check(info["visible"], "window is not visible")
    check_styles(info)


def check_styles(info):
    style, ex_style = info["style"] & 0xFFFFFFFF, info["ex_style"] & 0xFFFFFFFF
    missing = [name for name, bit in REQUIRED_STYLE.items() if not style & bit]
    check(not missing, "style 0x%08X lacks %s" % (style, ", ".join(missing)))
    extra = [name for name, bit in FORBIDDEN_STYLE.items() if style & bit]
    check(not extra, "style 0x%08X has %s" % (style, ", ".join(extra)))
    extra = [name for name, bit in FORBIDDEN_EX_STYLE.items() if ex_style & bit]
    check(not extra, "extended style 0x%08X has %s" % (ex_style, ", ".join(extra)))


def check_foreground_with_focus(wine, probe, info):
    # The probe may look between showing the window and handing it the focus: look again for a few seconds.
    deadline = time.monotonic() + 10
    while not (info["foreground"] and info["active"] and info["focus_inside"]) and time.monotonic() < deadline:
        time.sleep(0.2)
        info = wine.probe(probe, "window")
    check(info["foreground"], "the window is not the foreground window")
    check(info["active"], "the window is not its thread's active window")
    check(info["focus_inside"], "the keyboard focus is not in the window")


def default_icon_pixels():
    from png_pixels import png_rgba

    width, height, rgba = png_rgba((ICONS_DIR / "32x32.png").read_bytes())
    argb = [(rgba[i + 3] << 24) | (rgba[i] << 16) | (rgba[i + 1] << 8) | rgba[i + 2] for i in range(0, len(rgba), 4)]
    return width, height, argb


def check_window_icon(wine):
    """The icon Wine hands to X for the window (WM_GETICON does not cross processes under Wine 8): it must hold
    the default window icon's exact pixels."""
    ids = subprocess.run(
        ["xdotool", "search", "--name", "Zarurer Erezade"], env=wine.env, stdout=subprocess.PIPE, check=True
    ).stdout.split()
    check(len(ids) == 1, "expected one X window for the main window, found %d" % len(ids))
    out = subprocess.run(
        ["xprop", "-id", ids[0], "-notype", "32c", "_NET_WM_ICON"], env=wine.env, stdout=subprocess.PIPE, check=True
    ).stdout.decode()
    check("=" in out, "the window has no icon")
    numbers = [int(v) for v in out.split("=", 1)[1].replace(",", " ").split()]
    images = []
    while len(numbers) >= 2:
        width, height = numbers[0], numbers[1]
        images.append((width, height, numbers[2 : 2 + width * height]))
        numbers = numbers[2 + width * height :]
    expected = default_icon_pixels()
    check(expected in images, "no icon image equals the default window icon; sizes %r" % [i[:2] for i in images])


def check_dark_frame(trace, window):
    """Wine's DwmSetWindowAttribute traces its first call: (window, attribute, value pointer, size), in hex."""
    calls = [tuple(int(v, 16) for v in match.group(1, 2, 3))
             for match in re.finditer(r"fixme:dwmapi:DwmSetWindowAttribute \((\w+), (\w+), \w+, (\w+)\)", trace)]
    ours = [call for call in calls if call[0] == window]
    check(ours == [(window, DWMWA_USE_IMMERSIVE_DARK_MODE, 4)],
          "the main window did not ask for the dark frame (attribute 20, a 4-byte BOOL): %r" % calls)


def case_window(wine, args, probe, launcher):
    width, height = (int(v) for v in args.client.split("x"))
    with tempfile.NamedTemporaryFile() as stderr:
        child = wine.start(launcher, "run", args.program, stderr=stderr, debug="-all,fixme+dwmapi")
        info = wine.probe(probe, "window")
        print(json.dumps(info))
        check_main_window(info, (width, height), args.dpi)
        check_window_icon(wine)
        area = info["work_area"]
        if area["right"] - area["left"] < width:
            # A small screen: the window keeps its size and starts left of and above the work area.
            check(info["window"]["left"] < area["left"] and info["window"]["top"] < area["top"], "window was moved in")
        # Asked before the window is shown, so the trace holds it once the probe found the window. Read through
        # a handle of its own, leaving the writers' file position alone.
        with open(stderr.name, encoding="utf-8", errors="replace") as trace:
            check_dark_frame(trace.read(), info["handle"])
        child.kill()


# The machine's policy naming a program's runtime folder. Under Wine every process is elevated, and an elevated
# program takes no runtime folder from its environment or the user's policies, only from this.
RUNTIME_FOLDER_POLICY = r"HKLM\Software\Policies\Microsoft\Edge\WebView2\BrowserExecutableFolder"


def case_missing_runtime(wine, args, probe, launcher):
    # No runtime at all, then a runtime folder too old for the program's interfaces, which counts as none.
    program_name = PureWindowsPath(str(args.program)).name  # a Linux path or an installed program's Windows path
    for old_runtime in (None, "122.0.2365.92"):
        with tempfile.TemporaryDirectory() as folder:
            previous = wine.reg_value(RUNTIME_FOLDER_POLICY, program_name)
            if old_runtime:
                dll = Path(folder) / old_runtime / "EBWebView" / "x64" / "EmbeddedBrowserWebView.dll"
                dll.parent.mkdir(parents=True)
                dll.write_bytes(b"MZ")
                wine.reg_add(RUNTIME_FOLDER_POLICY, program_name, "REG_SZ",
                             "Z:" + str(dll.parents[2]).replace("/", "\\"))
            try:
                missing_runtime_once(wine, args, probe, launcher)
            finally:
                wine.reg_restore(RUNTIME_FOLDER_POLICY, program_name, previous)


def press_return(wine, probe, child):
    # Return presses the default button. (Escape would too on Windows; Wine 8's task dialog ignores it.)
    wine.xdotool("key", "Return")


def missing_runtime_once(wine, args, probe, launcher, dismiss=press_return):
    with tempfile.TemporaryFile() as stderr:
        child = wine.start(launcher, "run", args.program, stderr=stderr)
        window = wine.probe(probe, "window")
        check_main_window(window, (1240, 860), args.dpi)
        dialog = wine.probe(probe, "dialog")
        print(json.dumps(dialog))
        check(dialog["title"] == "Error", "dialog title %r" % dialog["title"])
        check(not dialog["has_owner"], "the dialog has an owner window")
        texts = "\n".join(control["text"] for control in dialog["controls"])
        for line in (
            "Could not find the WebView2 Runtime.",
            "Make sure it is installed or download it from",
            "You may have it installed on another user account, but it is not available for this one.",
        ):
            check(line in texts, "dialog text lacks %r" % line)
        link = '<A HREF="%s">%s</A>' % (DOWNLOAD_URL, DOWNLOAD_URL)
        check(link in texts or link.lower() in texts.lower(), "dialog lacks the link markup")
        buttons = [c["text"] for c in dialog["controls"] if c["class"] == "Button" and c["visible"]]
        check(buttons == ["OK"], "dialog buttons %r" % buttons)
        # Hyperlinks enabled: the content is a link control, not plain text.
        links = [c for c in dialog["controls"] if c["class"].lower() == "syslink" and c["visible"]]
        check(len(links) == 1, "expected one link control, found %d" % len(links))
        check(link.lower() in links[0]["text"].lower(), "the link control lacks the download address")
        # The system's error icon, in an icon control.
        icons = [c for c in dialog["controls"] if c["class"] == "Static" and c["style"] & SS_TYPEMASK == SS_ICON]
        check(len(icons) == 1, "expected one icon control, found %d" % len(icons))
        check(icons[0]["holds_icon"] and icons[0]["visible"], "the icon control shows no icon")
        check(icons[0]["shows"] == "error", "the dialog shows the %s icon, not the error icon" % icons[0]["shows"])
        shot = Path(args.build_dir) / "tests" / "windows" / "missing-runtime-dialog.png"
        subprocess.run(["import", "-window", "root", str(shot)], env=wine.env, stderr=subprocess.DEVNULL)
        dismiss(wine, probe, child)
        status = wait_exit(child)
        stderr.seek(0)
        report = stderr.read().decode("utf-8", "replace")
    print(report, end="")
    check(status["exit_code"] == STATUS_FAIL_FAST, "exit status %s, expected 0xC0000409" % status["hex"])
    check(report.count(FATAL_REPORT) == 1, "standard error does not hold the report exactly once")
    check(report.count("Failed to setup app") == 1, "more than one report")


def case_missing_runtime_link(wine, args, probe, launcher):
    with tempfile.TemporaryDirectory() as folder:
        opened = Path(folder) / "opened.txt"

        def opened_lines():
            return opened.read_text(encoding="utf-8").splitlines() if opened.exists() else []

        def follow_link_then_close(wine, probe, child):
            # The keyboard way to the link: Tab moves the focus from OK to it, Return follows it.
            wine.xdotool("key", "Tab")
            deadline = time.monotonic() + 15
            while wine.probe(probe, "dialog")["focus"] != "SysLink" and time.monotonic() < deadline:
                time.sleep(0.2)
            check(wine.probe(probe, "dialog")["focus"] == "SysLink", "Tab did not move the focus to the link")
            wine.xdotool("key", "Return")
            deadline = time.monotonic() + 30
            while not opened_lines() and time.monotonic() < deadline:
                time.sleep(0.2)
            check(opened_lines() == [DOWNLOAD_URL], "the https handler was started with %r" % opened_lines())
            check(child.poll() is None, "the process ended when the link was followed")
            dialog = wine.probe(probe, "dialog", 2000)
            button = dialog["close_button"]
            check(button is not None, "the dialog has no close button on its title bar")
            wine.xdotool("mousemove", str(button["x"]), str(button["y"]), "click", "1")

        code, _ = wine.run(args.helper, "register", "Z:" + str(opened).replace("/", "\\"))
        check(code == 0, "could not register the stand-in https handler")
        try:
            missing_runtime_once(wine, args, probe, launcher, follow_link_then_close)
        finally:
            code, _ = wine.run(args.helper, "unregister")
        check(code == 0, "could not put the prefix's https handler back")
        check(opened_lines() == [DOWNLOAD_URL], "the https handler was started %d times" % len(opened_lines()))


def case_close_path(wine, args, probe, launcher):
    with tempfile.TemporaryFile() as stderr:
        child = wine.start(launcher, "run", args.program, "window", stderr=stderr)
        info = wine.probe(probe, "window")
        check_main_window(info, (1240, 860), args.dpi)
        # Only the shell on its own: with the whole program, the missing-runtime dialog takes the foreground.
        check_foreground_with_focus(wine, probe, info)
        started = time.monotonic()
        code, _ = wine.run(probe, "close")
        check(code == 0, "could not post WM_CLOSE")
        status = wait_exit(child)
        elapsed = time.monotonic() - started
        stderr.seek(0)
        report = stderr.read().decode("utf-8", "replace")
    check(status["exit_code"] == 0, "exit status %s after close, expected 0" % status["hex"])
    check(report == "", "standard error not empty: %r" % report)
    print("closed in %.2f s" % elapsed)


def case_session_end(wine, args, probe, launcher):
    with tempfile.TemporaryFile() as stderr:
        child = wine.start(launcher, "run", args.program, "events", stderr=stderr)
        wine.probe(probe, "window")
        check(wine.probe(probe, "end-session") == {"allowed": True}, "the session end was refused")
        status = wait_exit(child)
        stderr.seek(0)
        lines = stderr.read().decode("utf-8", "replace").splitlines()
    closing = [line.split()[1] for line in lines if line.split()[1:2] in (["host://close-requested"],
                                                                          ["host://destroyed"])]
    check(closing == ["host://close-requested", "host://destroyed"], "closing events: %s" % closing)
    check(status["exit_code"] == 0, "exit status %s after the session ended, expected 0" % status["hex"])


def case_focus(wine, args, probe, launcher):
    def focus_events(stderr):
        stderr.seek(0)
        lines = stderr.read().decode("utf-8", "replace").splitlines()
        return [line.split()[1] for line in lines if line.split()[1:2] in (["host://focus"], ["host://blur"])]

    def themes(stderr):
        stderr.seek(0)
        lines = stderr.read().decode("utf-8", "replace").splitlines()
        return [line.split()[2] for line in lines if line.split()[1:2] == ["host://theme-changed"]]

    def scale_changes(stderr):
        stderr.seek(0)
        lines = stderr.read().decode("utf-8", "replace").splitlines()
        return [json.loads(line.split(" ", 2)[2]) for line in lines if line.split()[1:2] == ["host://scale-change"]]

    def wait_until(condition, what):
        deadline = time.monotonic() + 15
        while not condition() and time.monotonic() < deadline:
            time.sleep(0.2)
        check(condition(), "%s; focus and blur seen: %s" % (what, " ".join(focus_events(stderr))))

    with tempfile.TemporaryFile() as stderr:
        child = wine.start(launcher, "run", args.program, "events", stderr=stderr)
        check_foreground_with_focus(wine, probe, wine.probe(probe, "window"))
        # The window was activated before the driver listened; moving the focus into the child says nothing.
        time.sleep(0.5)
        check(focus_events(stderr) == [], "focus or blur without a change of activation: %s" % focus_events(stderr))
        # Another program's window takes the foreground, then ours gets it back.
        other = wine.start(args.helper)
        wait_until(lambda: not wine.probe(probe, "window")["foreground"], "the other window never took the foreground")
        wait_until(lambda: focus_events(stderr) == ["host://blur"], "blur when another program is active")
        check(wine.probe(probe, "activate")["activated"], "could not bring the window back")
        wait_until(lambda: focus_events(stderr) == ["host://blur", "host://focus"], "focus when it is active again")
        other.kill()
        # The user switches the app theme; the prefix, shared with the other cases, gets its setting back after.
        personalize = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize"
        before = wine.reg_value(personalize, "AppsUseLightTheme")
        try:
            for theme in ("light", "dark"):
                check(wine.probe(probe, "theme", theme) == {"theme": theme}, "could not set the theme")
                wait_until(lambda: themes(stderr)[-1:] == ['"%s"' % theme], "theme-changed %s" % theme)
        finally:
            wine.reg_restore(personalize, "AppsUseLightTheme", before)
        # The window reaches a monitor at 150 %, then one at 100 %: it takes the rectangle the system suggests and
        # reports the new scale with the client size it then has.
        for dpi, rect in ((144, (100, 50, 1500, 1050)), (96, (200, 100, 1300, 900))):
            seen = len(scale_changes(stderr))
            check(wine.probe(probe, "dpi-changed", dpi, *rect) == {"dpi": dpi}, "could not announce DPI %d" % dpi)
            wait_until(lambda: len(scale_changes(stderr)) > seen, "scale-change for DPI %d" % dpi)
            info = wine.probe(probe, "window")
            window, client = info["window"], info["client"]
            got = (window["left"], window["top"], window["right"], window["bottom"])
            check(got == rect, "at DPI %d the window is at %r, suggested %r" % (dpi, got, rect))
            size = {"width": client["right"] - client["left"], "height": client["bottom"] - client["top"]}
            changes = scale_changes(stderr)[seen:]
            check(changes == [{"scaleFactor": dpi / 96, "size": size}],
                  "at DPI %d with client %r: scale-change %r" % (dpi, size, changes))
        code, _ = wine.run(probe, "close")
        check(code == 0, "could not post WM_CLOSE")
        status = wait_exit(child)
        print("focus events: %s" % " ".join(focus_events(stderr)))
    check(status["exit_code"] == 0, "exit status %s after close, expected 0" % status["hex"])


def case_tasks(wine, args, probe, launcher):
    code, out = wine.run(launcher, "run", args.program, "tasks")
    lines = [json.loads(line) for line in out.splitlines() if line.startswith("{")]
    check(code == 0 and len(lines) == 2, "unexpected output %r" % out)
    check(lines[0] == {"tasks_in_order": True}, "posted tasks did not run in order: %r" % lines[0])
    check(lines[1]["exit_code"] == 7, "exit status %s, expected 7" % lines[1]["hex"])


def case_startup_time(wine, args, probe, launcher):
    runs = 21
    programs = ("NolvaWindow=" + args.program, "BareWindow=" + args.helper)
    # A warm-up round, so both meet a running wineserver and cached libraries; then alternating rounds.
    code, _ = wine.run(launcher, "time-to-window", 1, *programs, timeout=300)
    check(code == 0, "a program showed no window")
    code, out = wine.run(launcher, "time-to-window", runs, *programs, timeout=900)
    check(code == 0, "a program showed no window")
    nolva, bare = (statistics.median(times) for times in json.loads(out)["milliseconds"])
    print(json.dumps({"nolva_ms": nolva, "bare_ms": bare, "ratio": round(nolva / bare, 3), "runs": runs}))


CASES = {
    "missing-runtime": case_missing_runtime,
    "missing-runtime-link": case_missing_runtime_link,
    "window": case_window,
    "close-path": case_close_path,
    "session-end": case_session_end,
    "focus": case_focus,
    "tasks": case_tasks,
    "startup-time": case_startup_time,
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--launcher", required=True)
    parser.add_argument("--dpi", type=int, default=96)
    parser.add_argument("--screen", default="1920x1080")
    parser.add_argument("case", choices=sorted(CASES))
    parser.add_argument("program")
    parser.add_argument("helper", nargs="?", help="the second program a case names")
    parser.add_argument("--client", default="1240x860")
    args = parser.parse_args()
    try:
        with Wine(args.build_dir, args.dpi, args.screen) as wine:
            CASES[args.case](wine, args, args.probe, args.launcher)
    except (Failure, subprocess.TimeoutExpired) as failure:
        print("FAIL: %s" % failure, file=sys.stderr)
        return 1
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
