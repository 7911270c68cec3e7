"""nolva.exe on the real WebView2 runtime, seen through the Win32 API (ctypes)."""

import ctypes
import os
import subprocess
import time
from ctypes import wintypes

name = "Windows (WebView2)"
user32 = ctypes.WinDLL("user32", use_last_error=True)
gdi32 = ctypes.WinDLL("gdi32")
dwmapi = ctypes.WinDLL("dwmapi")
user32.SetProcessDpiAwarenessContext(ctypes.c_void_p(-4))  # per-monitor v2: every size below is physical pixels

WS_CAPTION, WS_SYSMENU, WS_THICKFRAME = 0x00C00000, 0x00080000, 0x00040000
WS_MINIMIZEBOX, WS_MAXIMIZEBOX, WS_EX_TOPMOST = 0x00020000, 0x00010000, 0x00000008
GWL_STYLE, GWL_EXSTYLE, WM_CLOSE, TDM_CLICK_BUTTON, IDOK = -16, -20, 0x0010, 0x0400 + 102, 1
DWMWA_USE_IMMERSIVE_DARK_MODE = 20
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
        (dwmapi.DwmGetWindowAttribute, [HANDLE, wintypes.DWORD, ctypes.c_void_p, wintypes.DWORD], ctypes.c_long)):
    function.argtypes, function.restype = arguments, result
WNDENUMPROC = ctypes.WINFUNCTYPE(wintypes.BOOL, wintypes.HWND, wintypes.LPARAM)


def environment(env, workspace):
    # Its own data folder: the extra switches would clash with a Nolva already running on the usual one.
    env["WEBVIEW2_USER_DATA_FOLDER"] = str(workspace / "webview")
    return env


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


def screenshot(window):
    rect = wintypes.RECT()
    user32.GetWindowRect(window, ctypes.byref(rect))
    width, height = rect.right - rect.left, rect.bottom - rect.top
    screen = user32.GetDC(None)
    memory = gdi32.CreateCompatibleDC(screen)
    bitmap = gdi32.CreateCompatibleBitmap(screen, width, height)
    previous = gdi32.SelectObject(memory, bitmap)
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


def close(window):
    user32.PostMessageW(window, WM_CLOSE, 0, 0)


def wait(process, timeout):
    return process.wait(timeout) & 0xFFFFFFFF


def window_cases(window):
    def frame():
        style = user32.GetWindowLongPtrW(window, GWL_STYLE)
        wanted = WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX
        return [style & wanted == wanted, bool(user32.GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOPMOST)]

    def dark():
        value = ctypes.c_int()
        result = dwmapi.DwmGetWindowAttribute(window, DWMWA_USE_IMMERSIVE_DARK_MODE, ctypes.byref(value), 4)
        return value.value if result == 0 else "HRESULT 0x%08X" % (result & 0xFFFFFFFF)
    dpi = user32.GetDpiForWindow(window)
    return [
        ("window class", MAIN_CLASS, lambda: text_of(window, user32.GetClassNameW)),
        ("frame: caption, system menu, sizing border, minimize and maximize; not topmost", [True, False], frame),
        ("client size at %d DPI" % dpi, [round(1240 * dpi / 96), round(860 * dpi / 96)], lambda: client_size(window)),
        ("dark frame attribute (DWMWA_USE_IMMERSIVE_DARK_MODE)", 1, dark),
    ]


def missing_runtime_cases(program, env, workspace):
    def run():
        empty = os.path.join(workspace, "no-runtime")
        os.makedirs(empty, exist_ok=True)
        process = subprocess.Popen([str(program)], env=dict(env, WEBVIEW2_BROWSER_EXECUTABLE_FOLDER=empty),
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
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
    return [("missing runtime (an empty WEBVIEW2_BROWSER_EXECUTABLE_FOLDER): dialog \"Error\", OK ends with the "
             "fatal status and one report", ["Error", "0x%08X" % STATUS_FAIL_FAST, 1], run)]
