"""nolva.exe on the real WebView2 runtime, seen through the Win32 API (ctypes)."""

import ctypes
import os
import subprocess
import sys
import time
import winreg
from ctypes import wintypes

if ctypes.sizeof(ctypes.c_void_p) != 8:
    # A 32-bit user32 has no GetWindowLongPtrW, and window handles and sizes would be read through WOW64.
    raise RuntimeError("the acceptance suite needs a 64-bit Python on Windows; this one is 32-bit (%s)" % sys.executable)

name = "Windows (WebView2)"
user32 = ctypes.WinDLL("user32", use_last_error=True)
gdi32 = ctypes.WinDLL("gdi32")
dwmapi = ctypes.WinDLL("dwmapi")
advapi32 = ctypes.WinDLL("advapi32", use_last_error=True)
kernel32 = ctypes.WinDLL("kernel32", use_last_error=True)
user32.SetProcessDpiAwarenessContext(ctypes.c_void_p(-4))  # per-monitor v2: every size below is physical pixels

WS_CAPTION, WS_SYSMENU, WS_THICKFRAME = 0x00C00000, 0x00080000, 0x00040000
WS_MINIMIZEBOX, WS_MAXIMIZEBOX, WS_EX_TOPMOST = 0x00020000, 0x00010000, 0x00000008
GWL_STYLE, GWL_EXSTYLE, WM_CLOSE, TDM_CLICK_BUTTON, IDOK = -16, -20, 0x0010, 0x0400 + 102, 1
SRCCOPY = 0x00CC0020
DWMWA_USE_IMMERSIVE_DARK_MODE = 20
# Windows 11's first build: DwmGetWindowAttribute reads the dark-mode attribute from here on.
FIRST_BUILD_WITH_DARK_ATTRIBUTE = 22000
TOKEN_QUERY, TOKEN_ELEVATION_CLASS = 0x0008, 20
POLICIES = r"Software\Policies\Microsoft\Edge\WebView2"
WER = r"Software\Microsoft\Windows\Windows Error Reporting"
STATUS_FAIL_FAST = 0xC0000409
MAIN_CLASS = "NolvaWindow"
HANDLE = wintypes.HANDLE
for function, arguments, result in (
        (user32.GetWindowLongPtrW, [HANDLE, ctypes.c_int], ctypes.c_ssize_t),
        (user32.GetDC, [HANDLE], HANDLE),
        (user32.ReleaseDC, [HANDLE, HANDLE], ctypes.c_int),
        (user32.PrintWindow, [HANDLE, HANDLE, wintypes.UINT], wintypes.BOOL),
        (gdi32.CreateCompatibleDC, [HANDLE], HANDLE),
        (gdi32.CreateCompatibleBitmap, [HANDLE, ctypes.c_int, ctypes.c_int], HANDLE),
        (gdi32.SelectObject, [HANDLE, HANDLE], HANDLE),
        (gdi32.GetDIBits, [HANDLE, HANDLE, wintypes.UINT, wintypes.UINT, ctypes.c_void_p, ctypes.c_void_p,
                           wintypes.UINT], ctypes.c_int),
        (gdi32.DeleteObject, [HANDLE], wintypes.BOOL),
        (gdi32.DeleteDC, [HANDLE], wintypes.BOOL),
        (gdi32.BitBlt, [HANDLE, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_int, HANDLE, ctypes.c_int,
                        ctypes.c_int, wintypes.DWORD], wintypes.BOOL),
        (user32.PostMessageW, [HANDLE, wintypes.UINT, wintypes.WPARAM, wintypes.LPARAM], wintypes.BOOL),
        (user32.GetWindowTextW, [HANDLE, wintypes.LPWSTR, ctypes.c_int], ctypes.c_int),
        (user32.GetClassNameW, [HANDLE, wintypes.LPWSTR, ctypes.c_int], ctypes.c_int),
        (user32.GetWindowThreadProcessId, [HANDLE, ctypes.POINTER(wintypes.DWORD)], wintypes.DWORD),
        (user32.IsWindowVisible, [HANDLE], wintypes.BOOL),
        (user32.GetClientRect, [HANDLE, ctypes.POINTER(wintypes.RECT)], wintypes.BOOL),
        (user32.GetWindowRect, [HANDLE, ctypes.POINTER(wintypes.RECT)], wintypes.BOOL),
        (user32.SetWindowPos, [HANDLE, HANDLE, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_int, wintypes.UINT],
         wintypes.BOOL),
        (user32.GetDpiForWindow, [HANDLE], wintypes.UINT),
        (user32.ClientToScreen, [HANDLE, ctypes.POINTER(wintypes.POINT)], wintypes.BOOL),
        (kernel32.GetCurrentProcess, [], HANDLE),
        (kernel32.CloseHandle, [HANDLE], wintypes.BOOL),
        (advapi32.OpenProcessToken, [HANDLE, wintypes.DWORD, ctypes.POINTER(HANDLE)], wintypes.BOOL),
        (advapi32.GetTokenInformation, [HANDLE, ctypes.c_int, ctypes.c_void_p, wintypes.DWORD,
                                        ctypes.POINTER(wintypes.DWORD)], wintypes.BOOL),
        (dwmapi.DwmGetWindowAttribute, [HANDLE, wintypes.DWORD, ctypes.c_void_p, wintypes.DWORD], ctypes.c_long)):
    function.argtypes, function.restype = arguments, result
WNDENUMPROC = ctypes.WINFUNCTYPE(wintypes.BOOL, wintypes.HWND, wintypes.LPARAM)


def environment(env, workspace):
    return env


def elevated():
    """Whether this process's token is elevated (as on a hosted runner); the program started from it is too."""
    token = HANDLE()
    if not advapi32.OpenProcessToken(kernel32.GetCurrentProcess(), TOKEN_QUERY, ctypes.byref(token)):
        raise OSError(ctypes.get_last_error(), "OpenProcessToken failed")
    try:
        value, size = wintypes.DWORD(), wintypes.DWORD()
        if not advapi32.GetTokenInformation(token, TOKEN_ELEVATION_CLASS, ctypes.byref(value), 4, ctypes.byref(size)):
            raise OSError(ctypes.get_last_error(), "GetTokenInformation failed")
        return bool(value.value)
    finally:
        kernel32.CloseHandle(token)


class RegistryValues:
    """Registry values set for the run and put back as they were afterwards."""

    def __init__(self):
        self.saved = []

    def set(self, root, key, value_name, data, kind=winreg.REG_SZ):
        with winreg.CreateKeyEx(root, key, 0, winreg.KEY_QUERY_VALUE | winreg.KEY_SET_VALUE) as handle:
            try:
                before = winreg.QueryValueEx(handle, value_name)
            except FileNotFoundError:
                before = None
            self.saved.append((root, key, value_name, before))
            winreg.SetValueEx(handle, value_name, 0, kind, data)

    def restore(self):
        for root, key, value_name, before in reversed(self.saved):
            with winreg.OpenKeyEx(root, key, 0, winreg.KEY_SET_VALUE) as handle:
                if before is None:
                    try:
                        winreg.DeleteValue(handle, value_name)
                    except FileNotFoundError:
                        pass
                else:
                    winreg.SetValueEx(handle, value_name, 0, before[1], before[0])
        self.saved = []


class Overrides:
    """The runtime's overrides for the program: the WEBVIEW2_* environment variables, or, when this process is
    elevated, the machine's policies named after the program's file, the only ones an elevated Nolva (and, from
    runtime 150, the runtime itself) honours. Policies are removed again by undo()."""

    def __init__(self, program):
        self.program_name = os.path.basename(str(program))
        self.elevated = elevated()
        self.values = RegistryValues()
        self.how = ("machine policies (HKLM\\%s\\<name>, value %s): this process is elevated"
                    % (POLICIES, self.program_name) if self.elevated else "WEBVIEW2_* environment variables: "
                    "this process is not elevated")

    def apply(self, env, variable, policy, value):
        if self.elevated:
            self.values.set(winreg.HKEY_LOCAL_MACHINE, POLICIES + "\\" + policy, self.program_name, value)
        else:
            env[variable] = value

    def undo(self):
        self.values.restore()


def overrides(program, env, workspace, arguments):
    chosen = Overrides(program)
    chosen.apply(env, "WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", "AdditionalBrowserArguments", arguments)
    # Its own data folder: the extra switches would clash with a Nolva already running on the usual one.
    chosen.apply(env, "WEBVIEW2_USER_DATA_FOLDER", "UserDataFolder", str(workspace / "webview"))
    return chosen


def windows_build():
    return sys.getwindowsversion().build


def start(program, env, stderr):
    return subprocess.Popen([str(program)], env=env, stdout=subprocess.DEVNULL, stderr=stderr)


def text_of(window, getter=user32.GetWindowTextW):
    buffer = ctypes.create_unicode_buffer(512)
    getter(window, buffer, 512)
    return buffer.value


def windows_of(pid):
    found = []

    def visit(window, _):
        owner = wintypes.DWORD()
        user32.GetWindowThreadProcessId(window, ctypes.byref(owner))
        if owner.value == pid and user32.IsWindowVisible(window):
            found.append((text_of(window, user32.GetClassNameW), window))
        return True
    user32.EnumWindows(WNDENUMPROC(visit), 0)
    return found


def wait_for_window(pid, wanted_class, timeout=90):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        for class_name, window in windows_of(pid):
            if class_name == wanted_class:
                return window
        time.sleep(0.2)
    raise AssertionError("no %s window within %d s" % (wanted_class, timeout))


def find_window(process):
    return wait_for_window(process.pid, MAIN_CLASS)


def expected_title(configured, page_title):
    return configured


def title(window):
    return text_of(window)


def client_size(window):
    rect = wintypes.RECT()
    user32.GetClientRect(window, ctypes.byref(rect))
    return [rect.right - rect.left, rect.bottom - rect.top]


def bounds(window):
    rect = wintypes.RECT()
    user32.GetWindowRect(window, ctypes.byref(rect))
    return [rect.left, rect.top, rect.right, rect.bottom]


def resize(window):
    rect = wintypes.RECT()
    user32.GetWindowRect(window, ctypes.byref(rect))
    user32.SetWindowPos(window, None, 0, 0, rect.right - rect.left + 40, rect.bottom - rect.top + 30, 0x0002 | 0x0004)


def client_origin(window):
    """The client area's top left corner relative to the window's, in physical pixels."""
    rect, corner = wintypes.RECT(), wintypes.POINT(0, 0)
    user32.GetWindowRect(window, ctypes.byref(rect))
    user32.ClientToScreen(window, ctypes.byref(corner))
    return corner.x - rect.left, corner.y - rect.top


def window_pixels(window, from_screen=False):
    """The whole window as PrintWindow draws it (or, from_screen, as the screen shows it, frame as DWM draws it):
    width, height and RGB rows, top first."""
    rect = wintypes.RECT()
    user32.GetWindowRect(window, ctypes.byref(rect))
    width, height = rect.right - rect.left, rect.bottom - rect.top
    screen = user32.GetDC(None)
    memory = gdi32.CreateCompatibleDC(screen)
    bitmap = gdi32.CreateCompatibleBitmap(screen, width, height)
    previous = gdi32.SelectObject(memory, bitmap)
    if from_screen:
        gdi32.BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY)
    else:
        user32.PrintWindow(window, memory, 2)  # PW_RENDERFULLCONTENT: the web view's content too
    gdi32.SelectObject(memory, previous)  # GetDIBits wants the bitmap out of every device context
    header = (ctypes.c_uint32 * 10)(40, width, (-height) & 0xFFFFFFFF, 1 | (32 << 16), 0, 0, 0, 0, 0, 0)
    pixels = ctypes.create_string_buffer(width * height * 4)
    if gdi32.GetDIBits(screen, bitmap, 0, height, pixels, header, 0) != height:
        raise AssertionError("GetDIBits gave no pixels")
    gdi32.DeleteObject(bitmap)
    gdi32.DeleteDC(memory)
    user32.ReleaseDC(None, screen)
    bgra = pixels.raw
    rgb = bytearray(width * height * 3)
    rgb[0::3], rgb[1::3], rgb[2::3] = bgra[2::4], bgra[1::4], bgra[0::4]
    return width, height, bytes(rgb)


def crop(width, rgb, left, top, crop_width, crop_height):
    stride = width * 3
    return b"".join(rgb[(top + y) * stride + left * 3:(top + y) * stride + (left + crop_width) * 3]
                    for y in range(crop_height))


def screenshot(window):
    """The client area only: the caption and the border would give colours of their own even over a blank web view."""
    width, _, rgb = window_pixels(window)
    left, top = client_origin(window)
    client_width, client_height = client_size(window)
    return client_width, client_height, crop(width, rgb, left, top, client_width, client_height)


def close(window):
    user32.PostMessageW(window, WM_CLOSE, 0, 0)


def wait(process, timeout):
    return process.wait(timeout) & 0xFFFFFFFF


def window_cases(window):
    def frame():
        style = user32.GetWindowLongPtrW(window, GWL_STYLE)
        wanted = WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX
        return [style & wanted == wanted, bool(user32.GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOPMOST)]

    build = windows_build()

    def dark():
        if build >= FIRST_BUILD_WITH_DARK_ATTRIBUTE:
            value = ctypes.c_int()
            result = dwmapi.DwmGetWindowAttribute(window, DWMWA_USE_IMMERSIVE_DARK_MODE, ctypes.byref(value), 4)
            return value.value if result == 0 else "HRESULT 0x%08X" % (result & 0xFFFFFFFF)
        # Older builds do not answer for the attribute: the caption's own pixels, between its left edge and the
        # caption buttons, must be dark.
        width, _, rgb = window_pixels(window, from_screen=True)
        left, top = client_origin(window)
        row = max(1, top // 2)
        samples = [rgb[(row * width + x) * 3:(row * width + x) * 3 + 3] for x in range(left + 40, width // 2, 7)]
        luminance = sorted(0.2126 * r + 0.7152 * g + 0.0722 * b for r, g, b in samples)
        return 1 if samples and luminance[len(luminance) // 2] < 80 else "a light caption (median luminance %d)" % (
            luminance[len(luminance) // 2] if samples else -1)
    how = "DWMWA_USE_IMMERSIVE_DARK_MODE" if build >= FIRST_BUILD_WITH_DARK_ATTRIBUTE else "the caption's pixels"
    dpi = user32.GetDpiForWindow(window)
    return [
        ("window class", MAIN_CLASS, lambda: text_of(window, user32.GetClassNameW)),
        ("frame: caption, system menu, sizing border, minimize and maximize; not topmost", [True, False], frame),
        ("client size at %d DPI" % dpi, [round(1240 * dpi / 96), round(860 * dpi / 96)], lambda: client_size(window)),
        ("dark frame on build %d (%s)" % (build, how), 1, dark),
    ]


def missing_runtime_cases(program, env, workspace):
    def run():
        empty = os.path.join(workspace, "no-runtime")
        os.makedirs(empty, exist_ok=True)
        run_env = dict(env)
        chosen = Overrides(program)
        # The program ends through fail-fast: Windows Error Reporting must not hold it with a dialog of its own.
        chosen.values.set(winreg.HKEY_CURRENT_USER, WER, "DontShowUI", 1, winreg.REG_DWORD)
        try:
            chosen.apply(run_env, "WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", "BrowserExecutableFolder", empty)
            process = subprocess.Popen([str(program)], env=run_env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            try:
                dialog = wait_for_window(process.pid, "#32770", 60)
                observed = [text_of(dialog)]
                user32.PostMessageW(dialog, TDM_CLICK_BUTTON, IDOK, 0)
                _, err = process.communicate(timeout=60)
                observed += ["0x%08X" % (process.returncode & 0xFFFFFFFF),
                             err.decode("utf-8", "replace").count("Failed to setup app: ")]
                return observed
            finally:
                if process.poll() is None:
                    process.kill()
        finally:
            chosen.undo()
    return [("missing runtime (an empty browser folder override): dialog \"Error\", OK ends with the fatal status "
             "and one report", ["Error", "0x%08X" % STATUS_FAIL_FAST, 1], run)]


# What the events case can show here: the WebView2 shell raises focus and blur from the window's own focus
# changes, which this suite cannot cause reliably from a process that is not in the foreground.
focus_from_page_events = False
