"""The acceptance cases, shared by both launchers: they look at the running program only as a user and a page can.

A launcher supplies what differs per system: starting the program, finding its window, the window's title, a
screenshot, a resize, closing the window, and (on Windows) the window's frame and the missing-runtime dialog.
"""

import json
import os
import pathlib
import re
import shutil
import struct
import sys
import tempfile
import time
import zlib

import dashboard
import devtools

WINDOW_TITLE = "Nolva \u2014 Zarurer Erezade"
WRONG_KEY_LINE = "nolva: dropped a bridge request that carried a wrong bridge key"
CHANNEL_FETCH = "plugin:__HOST_CHANNEL__|fetch"
Z85 = re.compile(r"^[0-9a-zA-Z.\-:+=^!/*?&<>()\[\]{}@%$#]{20}$")
# Module commands (the drag region's two among them), application commands, malformed module strings and near
# misses of the channel fetch: every one is refused from the dashboard with the same text.
REFUSED_COMMANDS = [
    "plugin:window|start_dragging",
    "plugin:window|internal_toggle_maximize",
    "plugin:window|set_title",
    "plugin:window|close",
    "plugin:event|listen",
    "plugin:webview|create_webview_window",
    "plugin:app|version",
    "version",
    "Plugin:window|close",
    "plugin:",
    "plugin:window",
    "plugin:nosuch|command",
    "plugin:__HOST_CHANNEL__|fetchx",
    "plugin:__HOST_CHANNEL__|Fetch",
]
EVENT_NAMES = ["host://resize", "host://move", "host://focus", "host://blur", "host://theme-changed",
               "host://close-requested", "host://scale-change", "host://drag-drop"]


def refusal(command):
    return "Command %s not allowed by ACL" % command


def browser_arguments(host, dashboard_port):
    # Quoted as a command line: the runtime parses it so on Windows, the Linux shell splits it the same way. Port
    # 0: the browser binds a free port itself and names it in DevToolsActivePort, so no other process can take it
    # between a choice here and the browser's bind.
    return ('--remote-debugging-port=0 "--host-resolver-rules=MAP %s:443 127.0.0.1:%d" --ignore-certificate-errors'
            % (host, dashboard_port))


def dominant_colour(rgb, step=7):
    """The most common of every step-th pixel's colour, as #rrggbb."""
    counts = {}
    for i in range(0, len(rgb) - 2, 3 * step):
        colour = rgb[i:i + 3]
        counts[colour] = counts.get(colour, 0) + 1
    if not counts:
        return None
    return "#%02x%02x%02x" % tuple(max(counts, key=counts.get))


def near(colour, wanted, tolerance=3):
    """colour when it is wanted within a few steps per channel (a display's colour handling may shift it)."""
    if colour is None:
        return None
    got = [int(colour[i:i + 2], 16) for i in (1, 3, 5)]
    return wanted if all(abs(a - b) <= tolerance for a, b in zip(got, dashboard.BACKGROUND)) else colour


def png(width, height, rgb):
    """A PNG file of 8-bit RGB rows, top first."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    stride = width * 3
    raw = b"".join(b"\0" + rgb[y * stride:(y + 1) * stride] for y in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


class Report:
    def __init__(self):
        self.rows = []
        self.notes = []  # how the run was made, and what this system cannot show

    def add(self, case, expected, observed):
        self.rows.append((case, expected, observed, expected == observed))

    def attempt(self, case, expected, observe):
        try:
            observed = observe()
        except Exception as error:  # a case that cannot be observed fails; the others still run
            observed = "not observed: %s" % error
        self.add(case, expected, observed)
        return observed

    @property
    def passed(self):
        return bool(self.rows) and all(ok for *_, ok in self.rows)

    def text(self, heading):
        def show(value):
            return value if isinstance(value, str) else json.dumps(value, ensure_ascii=False)
        table = [("", "case", "expected", "observed")] + [
            ("ok" if ok else "FAIL", case, show(expected), show(observed)) for case, expected, observed, ok in self.rows]
        widths = [min(70, max(len(row[i]) for row in table)) for i in range(3)]
        lines = [heading, ""] + self.notes + ([""] if self.notes else [])
        for row in table:
            lines.append("  ".join(cell.ljust(widths[i]) for i, cell in enumerate(row[:3])) + "  " + row[3])
        failed = sum(1 for *_, ok in self.rows if not ok)
        lines += ["", "%d cases, %d passed, %d failed" % (len(self.rows), len(self.rows) - failed, failed)]
        return "\n".join(lines) + "\n"


# How long a new window gets to appear after the page asked for it, before the count is taken again.
NEW_WINDOW_GRACE_S = 5


def keep_runtime_files(workspace, kept):
    """Crash reports and logs from the run's data folder, which goes with the run: kept beside the report."""
    for found in workspace.rglob("*"):
        relative = found.relative_to(workspace)
        wanted = found.suffix.lower() in (".dmp", ".log") or "Crashpad" in relative.parts
        if found.is_file() and wanted:
            target = kept / relative
            try:
                target.parent.mkdir(parents=True, exist_ok=True)
                shutil.copyfile(found, target)
            except OSError:  # still held by a process of the runtime
                pass


def js(value):
    return json.dumps(value)


OUTCOME = "((p) => p.then((v) => ({ok: v}), (e) => ({error: typeof e === 'string' ? e : String(e)})))"


def bridge_cases(report, page, transport):
    """The refusal table, the channel fetch and listen's refusal, over whichever transport the document uses."""
    outcomes = page.evaluate("Promise.all(%s.map((c) => %s(window.__HOST_INTERNALS__.invoke(c, {value: 'x'}))))"
                             % (js(REFUSED_COMMANDS), OUTCOME))
    for command, outcome in zip(REFUSED_COMMANDS, outcomes):
        report.add("refusal, %s: %s" % (transport, command), {"error": refusal(command)}, outcome)
    channel = page.evaluate(
        "Promise.all([%s(window.__HOST_INTERNALS__.invoke(%s, {}, {headers: {'Host-Channel-Id': '4294967295'}})),"
        " %s(window.__HOST_INTERNALS__.invoke(%s))])" % (OUTCOME, js(CHANNEL_FETCH), OUTCOME, js(CHANNEL_FETCH)))
    report.add("channel fetch, %s: unknown id" % transport, {"error": "data not found"}, channel[0])
    report.add("channel fetch, %s: no id header" % transport, {"error": "missing channel id header"}, channel[1])


def raw_scheme_cases(report, page):
    # The OPTIONS answer is seen through every invoke above: each one's preflight must pass for it to arrive.
    requests = [
        ("POST without the key", "POST", {"Content-Type": "application/json", "Host-Callback": "1", "Host-Error": "2"},
         [500, "missing Host-Invoke-Key header"]),
        ("POST with an unparsable content type", "POST", {"Content-Type": "no type", "Host-Callback": "1"},
         [500, "unknown content type"]),
        ("GET", "GET", {}, [405, "only POST and OPTIONS are allowed"]),
    ]
    for name, method, headers, expected in requests:
        init = {"method": method, "headers": headers}
        if method == "POST":
            init["body"] = "{}"
        report.attempt("request scheme, %s" % name, expected, lambda: page.evaluate(
            "fetch('http://ipc.localhost/plugin%%3Awindow%%7Cclose', %s).then(async (r) => [r.status, await r.text()])"
            % js(init)))


def install_listeners(page):
    page.evaluate("""(() => {
      window.heardEvents = []; window.resizesSeen = 0;
      addEventListener('resize', () => { window.resizesSeen += 1; });
      const listeners = {};
      %s.forEach((name, index) => {
        const handlerId = window.__HOST_INTERNALS__.transformCallback((e) => window.heardEvents.push(name));
        listeners[name] = {[index + 1]: {target: {kind: 'Any'}, handlerId}};
      });
      window.__internal_unstable_listeners_object_id__ = listeners;
      return true;
    })()""" % js(EVENT_NAMES))


def run(launcher, program, out_dir, host="app.quillmere.ai"):
    out_dir = pathlib.Path(out_dir)
    out_dir.mkdir(parents=True, exist_ok=True)
    start_address = "https://%s/dashboard/agents" % host
    report = Report()
    server = dashboard.DashboardServer()
    workspace = tempfile.TemporaryDirectory(prefix="nolva-acceptance-")
    env = launcher.environment(dict(os.environ), pathlib.Path(workspace.name))
    overrides = launcher.overrides(program, env, pathlib.Path(workspace.name), browser_arguments(host, server.port))
    report.notes.append("overrides: " + overrides.how)
    if launcher.windows_build():
        report.notes.append("Windows build: %d" % launcher.windows_build())
    if not launcher.focus_from_page_events:
        report.notes.append("not run here (Linux only): the events case's window blur and focus, which this "
                            "system's shell raises from the window's own focus, not from page events")
    stderr_path = out_dir / "stderr.txt"
    stderr = open(stderr_path, "w+b")
    process = launcher.start(program, env, stderr)
    page = window = None

    def stderr_lines():
        return stderr_path.read_text(encoding="utf-8", errors="replace").splitlines()

    try:
        port = devtools.wait_for_active_port(workspace.name, lambda: process.poll() is None, overrides.how)
        report.notes.append("DevTools port: %d, from DevToolsActivePort" % port)
        target = devtools.wait_for_page(port, lambda url: url.startswith(start_address),
                                        lambda: process.poll() is None)
        page = devtools.PageSession(target["webSocketDebuggerUrl"])
        page.wait_for("document.readyState === 'complete' && !!window.__HOST_INTERNALS__")
        page.call("Network.enable")
        window = launcher.find_window(process)

        report.add("start address: the page's address", start_address, page.evaluate("location.href"))
        report.add("start address: the dashboard's first request", "/dashboard/agents",
                   next((p for p in server.paths() if p.startswith("/dashboard/")), None))
        report.attempt("bridge before the page's first script", {"isHost": True, "invoke": "function"},
                       lambda: page.evaluate("window.seenByPage"))

        objects = page.evaluate("""(() => {
          const i = window.__HOST_INTERNALS__, before = i.invoke;
          try { i.invoke = () => 0; } catch (e) {}
          const members = ['plugins', 'postMessage', 'metadata', '__HOST_PATTERN__', 'ipc', 'convertFileSrc',
            'transformCallback', 'unregisterCallback', 'runCallback', 'callbacks', 'invoke'];
          return {
            'isHost': window.isHost,
            'isHost and __HOST_INTERNALS__ not enumerable': !Object.keys(window).some((k) => k === 'isHost' ||
              k === '__HOST_INTERNALS__'),
            'invoke cannot be replaced': i.invoke === before,
            'members missing': members.filter((m) => !(m in i)),
            'metadata labels': [i.metadata.currentWindow.label, i.metadata.currentWebview.label],
            'pattern': [i.__HOST_PATTERN__.pattern, Object.isFrozen(i.__HOST_PATTERN__)],
            'path separators': [i.plugins.path.sep, i.plugins.path.delimiter],
            'window.ipc': [typeof window.ipc.postMessage, Object.isFrozen(window.ipc)],
            'convertFileSrc': i.convertFileSrc('plugin:window|close', 'ipc'),
            'unregisterListener': typeof window.__HOST_EVENT_PLUGIN_INTERNALS__.unregisterListener,
          };
        })()""")
        expected_objects = {
            "isHost": True,
            "isHost and __HOST_INTERNALS__ not enumerable": True,
            "invoke cannot be replaced": True,
            "members missing": [],
            "metadata labels": ["main", "main"],
            "pattern": ["brownfield", True],
            "path separators": ["\\", ";"],
            "window.ipc": ["function", True],
            "convertFileSrc": "http://ipc.localhost/plugin%3Awindow%7Cclose",
            "unregisterListener": "function",
        }
        for name, expected in expected_objects.items():
            report.add("page objects: " + name, expected, objects.get(name))

        install_listeners(page)  # by hand, as a page can; the host holds no ids for them
        bridge_cases(report, page, "request scheme")
        key_headers = [
            {k.lower(): v for k, v in e["params"]["request"].get("headers", {}).items()}.get("host-invoke-key")
            for e in page.events
            if e["method"] == "Network.requestWillBeSent"
            and e["params"]["request"]["url"].startswith("http://ipc.localhost/")
            and e["params"]["request"]["method"] == "POST"]
        keys = set(key_headers)
        internals_text = page.evaluate(
            "JSON.stringify(Object.getOwnPropertyNames(window.__HOST_INTERNALS__).map((n) => String("
            "window.__HOST_INTERNALS__[n]))) + document.documentElement.outerHTML")
        report.add("the key's form: one Z85 key of 20 characters on every request, in no page object",
                   [True, 1, False],
                   [bool(key_headers) and all(k and Z85.match(k) for k in key_headers), len(keys),
                    any(k and k in internals_text for k in keys)])
        raw_scheme_cases(report, page)

        # A wrong key gets no answer, and the host says so in one line on standard error.
        page.evaluate("""(() => { window.wrongKeyOutcome = 'no answer';
          fetch('http://ipc.localhost/plugin%3Awindow%7Cclose', {method: 'POST', body: '{}', headers: {
            'Content-Type': 'application/json', 'Host-Invoke-Key': '00000000000000000000', 'Host-Callback': '1',
            'Host-Error': '2'}}).then(() => { window.wrongKeyOutcome = 'answered'; },
            () => { window.wrongKeyOutcome = 'failed'; });
          return true; })()""")

        def wrong_key():
            deadline = time.monotonic() + 30
            while WRONG_KEY_LINE not in stderr_lines() and time.monotonic() < deadline:
                time.sleep(0.1)
            page.evaluate("%s(window.__HOST_INTERNALS__.invoke('version'))" % OUTCOME)  # a later round trip
            return [page.evaluate("window.wrongKeyOutcome"), stderr_lines().count(WRONG_KEY_LINE)]
        report.attempt("request scheme, a wrong key: no answer, one line on standard error", ["no answer", 1],
                       wrong_key)

        def local_page():
            return page.evaluate("""Promise.all(['/index.html', '/no/such/page', '/'].map(async (path) => {
              const r = await fetch('http://local.localhost' + path);
              const text = await r.text();
              return [r.status, r.headers.get('content-type'), text.includes('<title>Nolva</title>') &&
                text.includes('Connecting to')];
            }))""")
        report.attempt("embedded page over the local scheme (/index.html, an unknown path, /)",
                       [[200, "text/html", True]] * 3, local_page)

        def no_new_windows():
            page.evaluate("""(async () => {
              window.open('/popup/open', '_blank');
              window.open('https://%s/popup/named', 'named');
              document.getElementById('blank').click();
              await fetch('/sync');
              return true; })()""" % host)

            def pages():
                return len([t for t in devtools.targets(port) if t.get("type") == "page"])
            at_once = pages()
            # A window the runtime opened late would show only now.
            time.sleep(NEW_WINDOW_GRACE_S)
            return [at_once, pages(), [p for p in server.paths() if p.startswith("/popup/")]]
        report.attempt("no new window, no request for its address (window.open twice, a target=_blank link; "
                       "counted at once and again %d s later)" % NEW_WINDOW_GRACE_S, [1, 1, []], no_new_windows)

        def drag_region():
            before = launcher.bounds(window)
            page.evaluate("window.unhandled = 0; addEventListener('unhandledrejection', () => { window.unhandled += 1; "
                          "}); true")
            x, y = page.evaluate("(() => { const r = document.getElementById('drag').getBoundingClientRect(); "
                                 "return [r.left + r.width / 2, r.top + r.height / 2]; })()")
            since = len(page.events)
            for count in (1, 2):  # a press, then a double click
                for kind in ("mousePressed", "mouseReleased"):
                    page.call("Input.dispatchMouseEvent", type=kind, x=x, y=y, button="left", clickCount=count)
            for command in ("start_dragging", "internal_toggle_maximize"):
                page.wait_event(lambda e: e["method"] == "Network.requestWillBeSent" and e["params"]["request"][
                    "url"] == "http://ipc.localhost/plugin%3Awindow%7C" + command, since)
            page.evaluate("%s(window.__HOST_INTERNALS__.invoke('version'))" % OUTCOME)  # a later round trip
            return [launcher.bounds(window) == before, page.evaluate("window.unhandled")]
        report.attempt("drag region: a press and a double click are refused quietly, the window stays put",
                       [True, 0], drag_region)
        report.attempt("window title", launcher.expected_title(WINDOW_TITLE, dashboard.PAGE_TITLE),
                       lambda: launcher.title(window))
        for case, expected, observe in launcher.window_cases(window):
            report.attempt(case, expected, observe)

        def events():
            launcher.resize(window)
            page.wait_for("window.resizesSeen > 0")
            refused = page.evaluate("%s(window.__HOST_INTERNALS__.invoke('plugin:event|listen', {event: "
                                    "'host://resize', target: {kind: 'Any'}, handler: 1}))" % OUTCOME)
            return [refused, page.evaluate("window.heardEvents")]
        report.attempt("events reach no page listener (listen refused; a hand-made listener across a resize)",
                       [{"error": refusal("plugin:event|listen")}, []], events)

        def screenshot():
            width, height, rgb = launcher.screenshot(window)
            (out_dir / "window.png").write_bytes(png(width, height, rgb))
            return near(dominant_colour(rgb), dashboard.BACKGROUND_TEXT)
        report.attempt("screenshot of the client area (window.png): mostly the dashboard's background",
                       dashboard.BACKGROUND_TEXT, screenshot)

        # The fallback message: a page whose policy blocks the request scheme.
        page.evaluate("location.href = '/dashboard/fallback'; true")
        page.wait_for("location.pathname === '/dashboard/fallback' && document.readyState === 'complete' && "
                      "!!window.__HOST_INTERNALS__")
        page.evaluate("window.blockedByPolicy = []; addEventListener('securitypolicyviolation', "
                      "(e) => window.blockedByPolicy.push(e.blockedURI)); true")
        install_listeners(page)
        bridge_cases(report, page, "fallback message")

        def focus_events():
            # The Linux shell raises focus and blur from the page's window events and reads them from the same
            # channel as fallback messages, so once the later invoke is answered any event would have arrived.
            # Elsewhere the blur and focus half shows nothing (see the report's notes): only the control is asked.
            if launcher.focus_from_page_events:
                page.evaluate("dispatchEvent(new FocusEvent('blur')); dispatchEvent(new FocusEvent('focus')); true")
            page.evaluate("%s(window.__HOST_INTERNALS__.invoke('version'))" % OUTCOME)
            heard = page.evaluate("window.heardEvents")
            # The control: the same listener hears a dispatch that names its id, as a host-registered one would.
            blur_id = EVENT_NAMES.index("host://blur") + 1
            control = page.evaluate("window.__internal_unstable_listeners_function_id__({event: 'host://blur', "
                                    "payload: null}, [%d]); window.heardEvents" % blur_id)
            return [heard, control]
        report.attempt("events reach no page listener (%sa fallback round trip; then a dispatch naming the listener's "
                       "id)" % ("window blur and focus, then " if launcher.focus_from_page_events else ""),
                       [[], ["host://blur"]], focus_events)
        report.attempt("fallback message: the request scheme was blocked by the page's policy", True,
                       lambda: page.evaluate("window.blockedByPolicy.length > 0 && window.blockedByPolicy.every("
                                             "(u) => u.startsWith('http://ipc.localhost'))"))

        page.close()
        page = None
        launcher.close(window)
        report.attempt("closing the window ends the program with status 0", 0,
                       lambda: launcher.wait(process, 60))
        report.add("standard error holds only the documented lines", [WRONG_KEY_LINE], stderr_lines())
        for case, expected, observe in launcher.missing_runtime_cases(program, env, workspace.name):
            report.attempt(case, expected, observe)
    except Exception as error:
        report.add("the run itself", "completes", "stopped: %s" % error)
    finally:
        if page:
            page.close()
        if process.poll() is None:
            process.kill()
            process.wait()
        stderr.close()
        server.close()
        overrides.undo()
        if not report.passed:
            keep_runtime_files(pathlib.Path(workspace.name), out_dir / "runtime-files")
        try:
            workspace.cleanup()
        except OSError:  # the runtime's browser may still hold its data folder for a moment after the program ends
            pass

    heading = "Nolva acceptance on %s: %s" % (launcher.name, program)
    text = report.text(heading)
    (out_dir / "report.txt").write_text(text, encoding="utf-8")
    sys.stdout.write(text)
    sys.stdout.write("report: %s\n" % (out_dir / "report.txt"))
    return report.passed
