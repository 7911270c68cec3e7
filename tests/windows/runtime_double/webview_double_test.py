#!/usr/bin/env python3
"""Runs a program hosting our WebView2 web view under Wine in Xvfb against the runtime double, and checks what the
double recorded: the calls and their values, the answers to scripted requests, the page policies, dropped files and
the close path.

Usage: webview_double_test.py --build-dir B --runtime R --wine-run W --probe P <case> <program.exe>
"""

import argparse
import json
import os
import re
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from test_support import Failure, check  # noqa: E402

TITLE = "Nolva web view driver"
DASHBOARD = "https://app.example.test/dashboard/agents"
ARGUMENTS = ("--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection "
             "--autoplay-policy=no-user-gesture-required")
E_FAIL = -2147467259


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class Run:
    def __init__(self, log, stdout, stderr, status):
        self.log, self.stdout, self.stderr, self.status = log, stdout, stderr, status

    def calls(self, name=None):
        return [e for e in self.log if "call" in e and (name is None or e["call"] == name)]

    def events(self, name):
        return [e for e in self.log if e.get("event") == name]

    def index(self, predicate, what):
        for i, entry in enumerate(self.log):
            if predicate(entry):
                return i
        raise Failure(f"not recorded: {what}")

    def call_index(self, name):
        return self.index(lambda e: e.get("call") == name, name)

    def answer(self, request_id):
        answers = [e for e in self.events("answer") if e["id"] == request_id]
        check(len(answers) == 1, f"request {request_id}: {len(answers)} answers, expected exactly one")
        return answers[0]

    def describe(self):
        return ("--- stderr ---\n" + self.stderr + "\n--- log ---\n" +
                "\n".join(json.dumps(e)[:300] for e in self.log))


RUNTIME_FOLDER_POLICY = r"HKLM\Software\Policies\Microsoft\Edge\WebView2\BrowserExecutableFolder"


class Harness:
    def __init__(self, options):
        self.options = options
        self.prefix = os.path.join(options.build_dir, "wineprefix-webview2")
        self.last = None
        self.pointed = set()

    def environment(self, folder, script):
        env = dict(os.environ)
        env.update({
            "WINEPREFIX": self.prefix,
            "WINEDEBUG": "-all",
            # A UTF-8 locale every machine has; Wine names its language en-US.
            "LANG": "C.UTF-8",
            "LC_ALL": "C.UTF-8",
            "NOLVA_RUNTIME_DOUBLE_LOG": windows_path(os.path.join(folder, "calls.jsonl")),
            "NOLVA_RUNTIME_DOUBLE_SCRIPT": windows_path(os.path.join(folder, "script.json")),
        })
        for name in ("WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", "WEBVIEW2_USER_DATA_FOLDER",
                     "WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS",
                     "WEBVIEW2_RELEASE_CHANNEL_PREFERENCE", "WEBVIEW2_CHANNEL_SEARCH_KIND", "WEBVIEW2_RELEASE_CHANNELS"):
            env.pop(name, None)
        return env

    def point_at_the_double(self, program):
        """Names the double's folder in the machine's policy for this program: under Wine every process is elevated,
        and an elevated program takes its runtime folder from no other override."""
        if program in self.pointed:
            return
        name = program.replace("\\", "/").rsplit("/", 1)[-1]
        env = dict(os.environ, WINEPREFIX=self.prefix, WINEDEBUG="-all")
        subprocess.run([self.options.wine_run, "reg", "add", RUNTIME_FOLDER_POLICY, "/v", name, "/t", "REG_SZ", "/d",
                        windows_path(self.options.runtime), "/f"], env=env, check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=120)
        self.pointed.add(program)

    def remove_policy(self):
        if self.pointed:
            env = dict(os.environ, WINEPREFIX=self.prefix, WINEDEBUG="-all")
            subprocess.run([self.options.wine_run, "reg", "delete", RUNTIME_FOLDER_POLICY, "/f"], env=env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
            self.pointed.clear()

    def stop_wineserver(self):
        """Ends the prefix's wineserver and every program it still runs, so that none outlives this test's screen
        or meets the next test's."""
        env = dict(os.environ, WINEPREFIX=self.prefix)
        for flag in ("-k", "-w"):
            subprocess.run(["wineserver", flag], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           timeout=120)

    def wine(self, env, *arguments, **popen):
        return subprocess.Popen([self.options.wine_run, *arguments], env=env, **popen)

    def run(self, script, during=None, timeout=120, arguments=()):
        with tempfile.TemporaryDirectory(prefix="webview2-double-") as folder:
            with open(os.path.join(folder, "script.json"), "w") as file:
                json.dump(script, file)
            env = self.environment(folder, script)
            self.point_at_the_double(self.options.program)
            program = self.wine(env, self.options.program, *arguments, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                text=True)
            try:
                if during:
                    during(env, os.path.join(folder, "calls.jsonl"), program)
                stdout, stderr = program.communicate(timeout=timeout)
            except BaseException:
                program.kill()
                raise
            log = []
            path = os.path.join(folder, "calls.jsonl")
            if os.path.exists(path):
                with open(path, encoding="utf-8") as file:
                    log = [json.loads(line) for line in file if line.strip()]
            self.last = Run(log, stdout, stderr, program.returncode)
            return self.last

    def probe(self, env, *arguments):
        result = subprocess.run([self.options.wine_run, self.options.probe, *arguments], env=env,
                                capture_output=True, text=True, timeout=60)
        return result.stdout


def wait_for(log_path, predicate, what, timeout=60, program=None):
    deadline = time.time() + timeout
    while time.time() < deadline:
        if program is not None and program.poll() is not None:
            raise Failure(f"the program ended (status {program.returncode}) before {what}")
        if os.path.exists(log_path):
            with open(log_path, encoding="utf-8") as file:
                for line in file:
                    if line.strip() and predicate(json.loads(line)):
                        return
        time.sleep(0.2)
    raise Failure(f"timed out waiting for {what}")


def logged(log_path, predicate):
    """How many entries of the double's log so far satisfy the predicate."""
    if not os.path.exists(log_path):
        return 0
    with open(log_path, encoding="utf-8") as file:
        return sum(1 for line in file if line.strip() and predicate(json.loads(line)))


def move_and_wait(h, env, log_path, program, title):
    """Moves the window and waits until the runtime has heard of it, however busy the machine."""
    def heard(e):
        return e.get("call") == "Controller.NotifyParentWindowPositionChanged"

    before = logged(log_path, heard)
    h.probe(env, "move", title, "120", "90")
    deadline = time.time() + 60
    while logged(log_path, heard) <= before and time.time() < deadline:
        if program.poll() is not None:
            raise Failure(f"the program ended (status {program.returncode}) after the move")
        time.sleep(0.1)


def common_checks(run, exit_status=0):
    check(run.status == exit_status, f"exit status {run.status}, expected {exit_status}")
    check(not [e for e in run.log if e.get("wrong_thread")], "a runtime call came from another thread")
    unexpected = [e["call"] for e in run.log if e.get("unexpected")]
    check(not unexpected, f"calls the program should not make: {unexpected}")


def closed_cleanly(run):
    close = run.call_index("Controller.Close")
    released = run.index(lambda e: e.get("event") == "all-released", "all references released")
    check(close < released, "references released before the controller was closed")
    check(run.log[-1].get("event") == "all-released" or all("call" not in e for e in run.log[released:]),
          "calls after every reference was released")


# The calls that set a new web view up, in their order, from the controller on (at start and when it is created
# again).
SETUP_ORDER = [
    "Controller.get_CoreWebView2",
    "Controller.put_IsVisible",
    "Settings.put_IsStatusBarEnabled",
    "Settings.put_AreDefaultContextMenusEnabled",
    "Settings.put_IsZoomControlEnabled",
    "Settings.put_AreDevToolsEnabled",
    "Settings.put_IsScriptEnabled",
    "Settings.put_IsGeneralAutofillEnabled",
    "Settings.put_IsPinchZoomEnabled",
    "Settings.put_IsSwipeNavigationEnabled",
    "Settings.put_IsNonClientRegionSupportEnabled",
    "Profile.put_PreferredColorScheme",
    "WebView.add_NavigationStarting",
    "WebView.add_ContentLoading",
    "WebView.add_NewWindowRequested",
    "WebView.add_PermissionRequested",
    "WebView.add_WindowCloseRequested",
    "Controller.put_AllowExternalDrop",
    "WebView.add_WebMessageReceived",
    "WebView.AddScriptToExecuteOnDocumentCreated",
    "WebView.add_WebResourceRequested",
    "WebView.AddWebResourceRequestedFilterWithRequestSourceKinds",
    "WebView.add_ProcessFailed",
    "WebView.add_NavigationCompleted",
    "WebView.Navigate",
]


def case_startup(h):
    run = h.run({"events": [{"type": "idle", "then_wait_ms": 300}, {"type": "close-window"}]})
    common_checks(run)
    create = run.calls("CreateWebViewEnvironmentWithOptionsInternal")
    check(len(create) == 1, "environment created once")
    create = create[0]
    check(create["check_running_instance"] == 1, "first argument is a full-width 1")
    check(create["runtime_type"] == 1, "a browser folder override runs as a fixed-version runtime")
    check(create["single_threaded_apartment"], "environment created on a single-threaded apartment thread")
    folder = create["user_data_folder"] or ""
    check(folder.lower().startswith("c:\\users\\") and folder.endswith("\\AppData\\Local\\test.nolva.driver"),
          f"data folder under the user's local application data: {folder}")
    options = create["options"]
    check(options["additional_browser_arguments"] == ARGUMENTS, f"arguments: {options['additional_browser_arguments']}")
    check(options["language"] == "en-US", f"language: {options['language']}")
    check(options["target_compatible_browser_version"] == "138.0.3351.48", "target version never null")
    check(options["allow_single_sign_on"] is False, "no single sign-on")

    order = [
        "CreateWebViewEnvironmentWithOptionsInternal",
        "Environment.CreateCoreWebView2ControllerOptions",
        "ControllerOptions.put_IsInPrivateModeEnabled",
        "Environment.CreateCoreWebView2ControllerWithOptions",
    ] + SETUP_ORDER
    positions = [run.call_index(name) for name in order]
    check(positions == sorted(positions), "calls out of order: " +
          ", ".join(f"{n}@{p}" for n, p in zip(order, positions)))
    values = {
        "ControllerOptions.put_IsInPrivateModeEnabled": False,
        "Settings.put_IsStatusBarEnabled": False,
        "Settings.put_AreDefaultContextMenusEnabled": True,
        "Settings.put_IsZoomControlEnabled": False,
        "Settings.put_AreDevToolsEnabled": False,
        "Settings.put_IsScriptEnabled": True,
        "Settings.put_IsGeneralAutofillEnabled": True,
        "Settings.put_IsPinchZoomEnabled": False,
        "Settings.put_IsSwipeNavigationEnabled": False,
        "Settings.put_IsNonClientRegionSupportEnabled": True,
        "Profile.put_PreferredColorScheme": 2,
        "Controller.put_AllowExternalDrop": False,
        "Controller.put_IsVisible": True,
    }
    for name, value in values.items():
        recorded = run.calls(name)
        check(len(recorded) == 1 and recorded[0]["value"] == value, f"{name}: {recorded}, expected once {value}")
    controller = run.calls("Environment.CreateCoreWebView2ControllerWithOptions")[0]
    check(controller["options"] == {"in_private": False, "profile_name": ""}, "no profile name, private mode off")
    check(not run.calls("ControllerOptions.put_ProfileName"), "no profile name set")
    check(not run.calls("Settings.put_UserAgent"), "the runtime's own user agent")
    check(not run.calls("Settings.put_AreBrowserAcceleratorKeysEnabled"), "accelerator keys untouched")
    check(run.calls("Controller.MoveFocus")[0]["reason"] == 0, "programmatic focus")
    scripts = [c["script"] for c in run.calls("WebView.AddScriptToExecuteOnDocumentCreated")]
    check(scripts == ["/* ipc */ window.ipc = {};", "/* init 1 */", "/* init 2 */"], f"scripts: {scripts}")
    filters = [(c["uri"], c["context"], c["source_kinds"])
               for c in run.calls("WebView.AddWebResourceRequestedFilterWithRequestSourceKinds")]
    check(filters == [("http://ipc.*", 0, 0xFFFFFFFF), ("http://local.*", 0, 0xFFFFFFFF)], f"filters: {filters}")
    navigations = run.calls("WebView.Navigate")
    check([n["uri"] for n in navigations] == [DASHBOARD], f"navigations: {navigations}")
    bounds = run.calls("Controller.put_Bounds")[0]["value"]
    check(bounds[0] == 0 and bounds[1] == 0 and bounds[2] > 0 and bounds[3] > 0, f"bounds cover the client: {bounds}")
    closed_cleanly(run)
    check(run.stderr.count("exit 0") == 1, "driver ended its loop with 0")
    # The window's last events are scripts for the page; they reach the runtime before the web view closes.
    last_scripts = [run.index(lambda e, s=s: e.get("call") == "WebView.ExecuteScript" and e["script"] == s, s)
                    for s in ("/* close-requested */", "/* destroyed */")]
    check(last_scripts == sorted(last_scripts) and last_scripts[-1] < run.call_index("Controller.Close"),
          "close-requested and destroyed reach the page before the web view closes")


def request(request_id, method, uri, headers=(), body=""):
    return {"type": "request", "id": request_id, "method": method, "uri": uri, "headers": [list(h) for h in headers],
            "body": body}


def case_requests(h):
    command = "http://ipc.localhost/plugin%3Awindow%7Cstart_dragging"
    origin = ("Origin", "https://app.example.test")
    run = h.run({"events": [
        request("valid", "POST", command, [("Content-Type", "application/json"), ("Host-Invoke-Key", "driver-key"),
                                           ("Host-Callback", "1"), ("Host-Error", "2"), origin], '{"a":1}'),
        request("wrong-key", "POST", command, [("Host-Invoke-Key", "driver-kez"), origin], "{}"),
        request("preflight", "OPTIONS", command, [origin, ("Access-Control-Request-Method", "POST")]),
        request("local", "GET", "http://local.localhost/index.html?x=1"),
        request("elsewhere", "GET", "http://localhost/ipc.localhost"),
        # A request the handler cannot read, and an answer the runtime refuses once.
        dict(request("no-request", "POST", command, [("Host-Invoke-Key", "driver-key")]), fail_request=True),
        dict(request("no-uri", "GET", "http://local.localhost/"), fail_uri=True),
        dict(request("refused-answer", "GET", "http://local.localhost/index.html"), fail_responses=1),
        {"type": "idle", "then_wait_ms": 800},
        {"type": "close-window"},
    ]})
    common_checks(run)
    valid = run.answer("valid")
    check(valid["status"] == 200 and valid["reason"] == "OK", f"valid: {valid['status']} {valid['reason']}")
    headers = dict(valid["headers"])
    check(headers.get("Host-Response") == "error" and headers.get("Content-Type") == "application/json",
          f"valid headers: {valid['headers']}")
    seen = json.loads(valid["body"])
    check(seen["method"] == "POST" and seen["url"] == "ipc://localhost/plugin%3Awindow%7Cstart_dragging",
          f"request as the handler saw it: {seen}")
    check(seen["body"] == '{"a":1}', "request body carried")
    check([tuple(h) for h in seen["headers"]][:3] == [("Content-Type", "application/json"),
                                                      ("Host-Invoke-Key", "driver-key"), ("Host-Callback", "1")],
          f"headers in their order: {seen['headers']}")
    check(not [e for e in run.events("answer") if e["id"] == "wrong-key"], "a dropped request gets no answer")
    check(run.stderr.count("dropped a request with a wrong key") == 1, "one standard-error line for it")
    close = run.call_index("Controller.Close")
    check(run.log[close]["outstanding_requests"] == ["wrong-key"], "the dropped request stays pending until close")
    released = run.index(lambda e: e.get("event") == "deferral-released-unanswered", "unanswered deferral released")
    check(released > close and run.log[released]["id"] == "wrong-key", "released only after the controller closed")
    check(not run.events("request-left-to-network"), "no request goes on to the network")
    check(not run.events("deferral-completed-twice"), "no request answered twice")
    preflight = run.answer("preflight")
    check(preflight["status"] == 200 and ["Access-Control-Allow-Headers", "*"] in preflight["headers"],
          f"preflight: {preflight}")
    local = run.answer("local")
    check(local["status"] == 200 and local["headers"] == [["Access-Control-Allow-Origin", "https://app.example.test"],
                                                          ["content-type", "text/html"]], f"local: {local}")
    check(local["body"] == "<!doctype html><p>local://localhost/index.html?x=1</p>", f"local body: {local['body']}")
    check([e["id"] for e in run.events("request-not-intercepted")] == ["elsewhere"], "only the schemes' addresses")
    for failed in ("no-request", "no-uri", "refused-answer"):
        answer = run.answer(failed)
        check(answer["status"] == 500 and answer["headers"] == [["Content-Type", "text/plain"]] and
              answer["body"] == "request could not be handled", f"{failed}: the fixed failure, {answer}")
    check(len(run.events("answer")) == 6, "six answers, one each")
    closed_cleanly(run)


def case_policies(h):
    source = DASHBOARD
    run = h.run({"events": [
        {"type": "navigation-starting", "uri": "https://unrelated.example/"},
        {"type": "new-window", "uri": "https://popup.example/"},
        {"type": "permission", "kind": 6, "uri": source},
        {"type": "permission", "kind": 2, "uri": source},
        {"type": "web-message", "source": source, "message": '{"cmd":"plugin:window|title"}'},
        {"type": "web-message", "source": source, "message": {"not": "a string"}},
        {"type": "idle", "then_wait_ms": 500},
        {"type": "close-window"},
    ]})
    common_checks(run)
    check(run.events("navigation-starting")[0]["cancelled"] is False, "navigation allowed")
    check(not run.calls("NavigationStartingEventArgs.put_Cancel"), "navigation never cancelled")
    new_window = run.events("new-window")[0]
    check(new_window["handled"] is True and new_window["new_window_given"] is False, f"new window: {new_window}")
    check([e["state"] for e in run.events("permission")] == [0, 0], "permissions left at their default")
    check(not run.calls("PermissionRequestedEventArgs.put_State"), "no permission state set")
    scripts = [c["script"] for c in run.calls("WebView.ExecuteScript") if "runCallback" in c["script"]]
    check(len(scripts) == 1, f"one answer for the one text message: {scripts}")
    check(scripts[0].startswith("window.__HOST_INTERNALS__.runCallback(7, ") and source in scripts[0],
          f"answer script: {scripts[0]}")
    check(run.stderr.count("message " + source + ' {"cmd":"plugin:window|title"}') == 1, "message with its source")
    closed_cleanly(run)


def case_drop(h):
    results = {}

    def during(env, log_path, program):
        wait_for(log_path, lambda e: e.get("event") == "idle", "the page to be shown", program=program)
        results["files"] = h.probe(env, "files", TITLE)
        results["text"] = h.probe(env, "text", TITLE)
        # Closed once the drag probes are done, however long a busy machine made them take.
        h.probe(env, "close", TITLE)

    run = h.run({"events": [{"type": "idle"}]}, during)
    common_checks(run)
    files = dict(line.split(" ", 1) for line in results["files"].splitlines() if " " in line)
    text = dict(line.split(" ", 1) for line in results["text"].splitlines() if " " in line)
    check(files.get("effect") == "1", f"file drop reports the copy effect: {results['files']}")
    check(text.get("effect") == "0", f"text is not accepted: {results['text']}")
    events = [line.split(" ", 2)[1:] for line in run.stderr.splitlines() if line.startswith("event host://drag")]
    names = [name for name, _ in events]
    check(names[0] == "host://drag-enter" and names[-1] == "host://drag-drop" and
          set(names[1:-1]) <= {"host://drag-over"} and "host://drag-over" in names,
          f"drag events of the file drop only: {names}")
    start = [int(v) for v in files["point"].split()]
    moved = [int(v) for v in files["moved"].split()]
    enter = json.loads(events[0][1])
    paths = ["C:\\windows\\win.ini", "C:\\windows\\system.ini"]
    check(enter == {"paths": paths, "position": {"x": start[0], "y": start[1]}}, f"enter: {enter}")
    drop = json.loads(events[-1][1])
    check(drop == {"paths": paths, "position": {"x": moved[0], "y": moved[1]}}, f"drop: {drop}")
    closed_cleanly(run)


def case_resize(h):
    results = {}

    def during(env, log_path, program):
        wait_for(log_path, lambda e: e.get("event") == "idle", "the page to be shown", program=program)
        results["resized"] = h.probe(env, "resize", TITLE, "700", "520").split()
        move_and_wait(h, env, log_path, program, TITLE)
        results["resize_log"] = len(open(log_path, encoding="utf-8").readlines())
        results["minimised"] = h.probe(env, "minimise", TITLE).split()
        results["restored"] = h.probe(env, "restore", TITLE).split()
        # Restored, the web view is shown and then fitted: wait for the bounds that follow the showing.
        def fitted():
            entries = [json.loads(l) for l in open(log_path, encoding="utf-8").readlines()[results["resize_log"]:]
                       if l.strip()]
            calls = [x.get("call") for x in entries]
            shown = [i for i, x in enumerate(entries)
                     if x.get("call") == "Controller.put_IsVisible" and x.get("value") is True]
            return shown and "Controller.put_Bounds" in calls[shown[0] + 1:]
        deadline = time.time() + 60
        while not fitted() and time.time() < deadline:
            if program.poll() is not None:
                raise Failure(f"the program ended (status {program.returncode}) after the restore")
            time.sleep(0.1)
        h.probe(env, "close", TITLE)

    run = h.run({"events": [{"type": "idle", "then_wait_ms": 60000}]}, during)
    common_checks(run)
    client = [int(v) for v in results["resized"][1:3]]
    resize_log = run.log[:results["resize_log"]]
    bounds = [e["value"] for e in resize_log if e.get("call") == "Controller.put_Bounds"]
    check(len(bounds) >= 2 and bounds[-1] == [0, 0, client[0], client[1]],
          f"bounds follow the resize to client {client}: {bounds}")
    check(run.calls("Controller.NotifyParentWindowPositionChanged"), "the runtime hears of the window's move")
    # Minimised, the web view is hidden from the runtime; restored, shown again and fitted to the client.
    check(results["minimised"][:2] == ["iconic", "1"] and results["restored"][:2] == ["iconic", "0"],
          f"minimise and restore: {results}")
    restored = [int(v) for v in results["restored"][3:5]]
    states = [(e["call"], e["value"]) for e in run.log[results["resize_log"]:]
              if e.get("call") in ("Controller.put_IsVisible", "Controller.put_Bounds")]
    hidden = states.index(("Controller.put_IsVisible", False))
    shown = states.index(("Controller.put_IsVisible", True))
    check(hidden < shown and states[shown + 1:] == [("Controller.put_Bounds", [0, 0, *restored])] and
          [s for s in states if s[0] == "Controller.put_IsVisible"] == [("Controller.put_IsVisible", False),
                                                                         ("Controller.put_IsVisible", True)],
          f"hidden on minimise, then shown and fitted to client {restored} on restore: {states}")
    closed_cleanly(run)


def case_close_by_page(h):
    results = {}

    def during(env, log_path, program):
        wait_for(log_path, lambda e: e.get("call") == "Controller.Close", "the web view to close", program=program)
        time.sleep(0.5)
        results["running"] = program.poll() is None
        results["children"] = h.probe(env, "children", TITLE).strip()
        h.probe(env, "close", TITLE)

    run = h.run({"events": [{"type": "close-requested"}, {"type": "idle", "then_wait_ms": 100}]}, during)
    common_checks(run)
    check(results["running"], "the main window stays open after the page closed itself")
    check(results["children"] == "children 0", f"the web view's container is gone: {results['children']}")
    check(run.index(lambda e: e.get("event") == "close-requested", "close requested") < run.call_index(
        "Controller.Close"), "the page's close request closed the web view")
    closed_cleanly(run)


def case_environment_failure(h):
    run = h.run({"fail_environment": E_FAIL, "events": []})
    check(run.status == 3, f"start-up fails: status {run.status}")
    lines = [l for l in run.stderr.splitlines() if l.startswith("Failed to setup app: ")]
    check(len(lines) == 1 and lines[0].startswith(
        "Failed to setup app: runtime error: failed to create webview: WebView2 error: ") and
        len(lines[0]) > len("Failed to setup app: runtime error: failed to create webview: WebView2 error: "),
        f"report: {lines}")
    check(not run.calls("Environment.CreateCoreWebView2Controller"), "no controller after a failed environment")


def case_older_runtime(h):
    run = h.run({"no_environment10": True, "no_webview22": True, "events": [
        request("local", "GET", "http://local.localhost/"),
        {"type": "idle", "then_wait_ms": 500},
        {"type": "close-window"},
    ]})
    common_checks(run)
    check(len(run.calls("Environment.CreateCoreWebView2Controller")) == 1, "plain controller creation")
    check(not run.calls("Environment.CreateCoreWebView2ControllerOptions"), "no controller options")
    filters = [(c["uri"], c["context"]) for c in run.calls("WebView.AddWebResourceRequestedFilter")]
    check(filters == [("http://ipc.*", 0), ("http://local.*", 0)], f"plain filters: {filters}")
    check(run.answer("local")["status"] == 200, "requests still answered")
    closed_cleanly(run)


SS_TYPEMASK, SS_ICON = 0x1F, 0x3
STATUS_FAIL_FAST = 0xC0000409


def case_creation_failure(h):
    """The real nolva.exe with the environment failing: a dialog titled with the product name holds the report
    and, for the known causes, what to do; once it is dismissed, the fatal end as before."""
    o = h.options
    # The per-user folder the product gives the runtime, under whatever user name Wine took.
    data_folder = "\\AppData\\Local\\" + o.app_identifier
    in_use = "Another copy of this program, or one run by another user or with other settings, is using its data"
    cases = [
        (0x8007139F, in_use),
        (0x800700AA, in_use),
        (0x80070005, None),  # the folder's sentence, checked below
        (E_FAIL & 0xFFFFFFFF, "The WebView2 Runtime refused to start: repair or reinstall it"),
        (0x80004002, ""),  # E_NOINTERFACE: no known cause, the report alone
    ]
    for code, advice in cases:
        seen = {}

        def during(env, log_path, program):
            wait_for(log_path, lambda e: e.get("event") == "environment-failed", "the environment to fail",
                     program=program)
            result = subprocess.run([o.wine_run, o.dialog_probe, "dialog", "60000", "Nolva"], env=env,
                                    capture_output=True, text=True, timeout=90)
            check(result.returncode == 0, f"{code:#x}: no dialog titled Nolva ({result.returncode})")
            seen["dialog"] = json.loads(result.stdout)
            check(program.poll() is None, f"{code:#x}: the process ended while its dialog was open")
            dismissed = subprocess.run([o.wine_run, o.dialog_probe, "dismiss", "10000", "Nolva"], env=env,
                                       timeout=60)
            check(dismissed.returncode == 0, f"{code:#x}: could not press OK")

        hresult = code - (1 << 32) if code & 0x80000000 else code
        run = h.run({"fail_environment": hresult, "events": []}, during)
        dialog = seen["dialog"]
        texts = [c["text"] for c in dialog["controls"] if c["visible"] and c["text"]]
        report = [l for l in run.stderr.splitlines() if "Failed to setup app: " in l]
        check(len(report) == 1, f"{code:#x}: one report, got {report}")
        message = report[0][report[0].index("Failed to setup app: "):]
        check(message.startswith("Failed to setup app: runtime error: failed to create webview: WebView2 error: "),
              f"{code:#x}: report {message}")
        content = [t for t in texts if t.startswith(message)]
        check(len(content) == 1, f"{code:#x}: the dialog's text begins with the report: {texts}")
        rest = content[0][len(message):]
        if advice is None:
            check(rest.startswith("\n\nThe data folder C:\\users\\") and data_folder.lower() in rest.lower() and
                  rest.endswith(" cannot be written: make sure this user may create and change files there, then "
                                "start this program again."), f"{code:#x}: advice {rest!r}")
        elif advice:
            check(rest.startswith("\n\n" + advice), f"{code:#x}: advice {rest!r}")
        else:
            check(rest == "", f"{code:#x}: no advice for an unknown cause: {rest!r}")
        check(not dialog["has_owner"], f"{code:#x}: the dialog has an owner")
        buttons = [c["text"] for c in dialog["controls"] if c["class"] == "Button" and c["visible"]]
        check(buttons == ["OK"], f"{code:#x}: buttons {buttons}")
        icons = [c for c in dialog["controls"] if c["class"] == "Static" and c["style"] & SS_TYPEMASK == SS_ICON]
        check(len(icons) == 1 and icons[0]["shows"] == "error", f"{code:#x}: icon {icons}")
        # Wine hands the Unix parent the low byte of the fail-fast status.
        check(run.status == STATUS_FAIL_FAST & 0xFF, f"{code:#x}: exit status {run.status:#x}, expected the fatal end")
        print(f"{code:#x}: {content[0]!r}")


def case_product(h):
    """The real nolva.exe: its web view, bridge, local page scheme and policies against the double."""
    o = h.options
    dashboard = f"https://{o.dashboard_host}/dashboard/agents"
    origin = f"https://{o.dashboard_host}"
    command = "http://ipc.localhost/plugin%3Awindow%7Cstart_dragging"
    headers = [("Content-Type", "application/json"), ("Host-Callback", "11"), ("Host-Error", "12"),
               ("Origin", origin)]
    fallback = json.dumps({"cmd": "plugin:window|start_dragging", "callback": 21, "error": 22, "payload": {},
                           "options": {}, "__HOST_INVOKE_KEY__": "$BRIDGE_KEY"})
    # Deeper than the entry thread's stack could take one level per frame.
    levels = 100000
    deep = ('{"cmd":"plugin:window|deep","callback":31,"error":32,"options":{},"__HOST_INVOKE_KEY__":"$BRIDGE_KEY",'
            '"payload":' + "[" * levels + "]" * levels + "}")
    results = {}

    def during(env, log_path, program):
        try:
            wait_for(log_path, lambda e: e.get("event") == "script-finished", "the scripted events", timeout=90,
                     program=program)
        except Failure:
            if program.poll() is not None:
                return
            raise
        results["files"] = h.probe(env, "files", o.title)
        results["text"] = h.probe(env, "text", o.title)
        results["resized"] = h.probe(env, "resize", o.title, "700", "520").split()
        move_and_wait(h, env, log_path, program, o.title)
        h.probe(env, "close", o.title)

    run = h.run({"events": [
        request("valid", "POST", command, headers + [("Host-Invoke-Key", "$BRIDGE_KEY")], "{}"),
        request("wrong-key", "POST", command, headers + [("Host-Invoke-Key", "0" * 20)], "{}"),
        request("preflight", "OPTIONS", command, [("Origin", origin), ("Access-Control-Request-Method", "POST"),
                                                   ("Access-Control-Request-Headers", "host-invoke-key")]),
        request("local", "GET", "http://local.localhost/index.html"),
        {"type": "new-window", "uri": "https://popup.example/"},
        {"type": "navigation-starting", "uri": "https://unrelated.example/"},
        {"type": "permission", "kind": 6, "uri": dashboard},
        {"type": "web-message", "source": dashboard, "message": fallback},
        {"type": "web-message", "source": dashboard, "message": deep},
        request("after-deep", "POST", command, headers + [("Host-Invoke-Key", "$BRIDGE_KEY")], "{}"),
        {"type": "idle", "then_wait_ms": 1500},
    ]}, during)
    common_checks(run)
    create = run.calls("CreateWebViewEnvironmentWithOptionsInternal")[0]
    check(create["options"]["additional_browser_arguments"] == ARGUMENTS, "browser arguments")
    check(create["options"]["language"] == "en-US", "language")
    folder = create["user_data_folder"] or ""
    check(folder.lower().startswith("c:\\users\\") and folder.endswith("\\AppData\\Local\\" + o.app_identifier),
          f"data folder: {folder}")
    settings = {c["call"]: c["value"] for c in run.calls() if c["call"].startswith("Settings.put_")}
    check(settings == {"Settings.put_IsStatusBarEnabled": False, "Settings.put_AreDefaultContextMenusEnabled": True,
                       "Settings.put_IsZoomControlEnabled": False, "Settings.put_AreDevToolsEnabled": False,
                       "Settings.put_IsScriptEnabled": True, "Settings.put_IsGeneralAutofillEnabled": True,
                       "Settings.put_IsPinchZoomEnabled": False, "Settings.put_IsSwipeNavigationEnabled": False,
                       "Settings.put_IsNonClientRegionSupportEnabled": True}, f"settings: {settings}")
    check(run.calls("Profile.put_PreferredColorScheme")[0]["value"] == 2, "dark colour scheme")
    navigate = run.call_index("WebView.Navigate")
    check(run.log[navigate]["uri"] == dashboard, f"navigation to {run.log[navigate]['uri']}")
    last_setup = max(i for i, e in enumerate(run.log) if e.get("call") in (
        "WebView.AddScriptToExecuteOnDocumentCreated", "WebView.AddWebResourceRequestedFilterWithRequestSourceKinds"))
    check(last_setup < navigate, "scripts and filters before the navigation")
    check(run.events("bridge-key-seen"), "the bridge key is in the document-created scripts")

    valid = run.answer("valid")
    check(valid["status"] == 200 and ["Host-Response", "error"] in valid["headers"], f"valid: {valid}")
    check(json.loads(valid["body"]) == "Command plugin:window|start_dragging not allowed by ACL",
          f"refusal: {valid['body']}")
    check(not [e for e in run.events("answer") if e["id"] == "wrong-key"], "the wrong key gets no answer")
    check(len([l for l in run.stderr.splitlines() if l.strip()]) == 1, f"one standard-error line: {run.stderr!r}")
    preflight = run.answer("preflight")
    check(preflight["status"] == 200 and ["Access-Control-Allow-Headers", "*"] in preflight["headers"],
          f"preflight: {preflight}")
    local = run.answer("local")
    check(local["status"] == 200 and local["headers"] == [["Access-Control-Allow-Origin", origin],
                                                          ["content-type", "text/html"]], f"local: {local}")
    check(local["body"].lower().startswith("<!doctype html"), "the embedded page")
    check(run.events("new-window")[0]["handled"] is True, "new window handled")
    check(run.events("navigation-starting")[0]["cancelled"] is False, "navigation allowed")
    check(run.events("permission")[0]["state"] == 0, "permission left at default")
    answers = [c["script"] for c in run.calls("WebView.ExecuteScript") if "runCallback(22" in c["script"]]
    check(len(answers) == 1 and "not allowed by ACL" in answers[0], f"fallback answer: {answers}")
    deep_answers = [c["script"] for c in run.calls("WebView.ExecuteScript") if "runCallback(32" in c["script"]]
    check(deep_answers == ['window.__HOST_INTERNALS__.runCallback(32, "Command plugin:window|deep not allowed by ACL")'],
          f"answer to {levels} levels of nesting: {[a[:200] for a in deep_answers]}")
    check(json.loads(run.answer("after-deep")["body"]) == "Command plugin:window|start_dragging not allowed by ACL",
          "requests after it are answered")
    files = dict(line.split(" ", 1) for line in results.get("files", "").splitlines() if " " in line)
    text = dict(line.split(" ", 1) for line in results.get("text", "").splitlines() if " " in line)
    check(files.get("effect") == "1" and text.get("effect") == "0", f"drops: {results}")
    # No page registered a listener (this build grants none), so the window's resize and move and the dropped
    # files' paths reach no page, whatever a page may have put into its own listener object.
    check(results["resized"][0] == "client", f"the window was resized: {results['resized']}")
    delivered = [c["script"][:300] for c in run.calls("WebView.ExecuteScript")
                 if "host://" in c["script"] or "win.ini" in c["script"]]
    check(not delivered, f"window events or dropped paths evaluated in the page: {delivered}")
    closed_cleanly(run)


def case_close_during_startup(h):
    """The real nolva.exe, its window closed while the runtime still holds back the environment or the controller:
    the process ends with 0 and no report."""
    o = h.options
    for held in ("environment", "controller"):
        def during(env, log_path, program):
            wait_for(log_path, lambda e: e.get("event") == f"{held}-held", f"the {held} to be held back",
                     program=program)
            h.probe(env, "close", o.title)

        run = h.run({f"hold_{held}_ms": 3000, "events": []}, during)
        check(run.status == 0, f"closed while the {held} was held back: exit status {run.status}, "
                               f"stderr {run.stderr!r}")
        check(run.stderr.strip() == "", f"no report when closed during the {held}: {run.stderr!r}")
        check(not run.calls("WebView.Navigate"), "no page was loaded")


def case_listeners(h):
    """The product's window, web view and page bridge as start-up opens them (the real shell and host code), with
    one page listener for the window's resize that the host registered: a navigation that never brings a new
    document (a download) leaves it in place, one that does empties the registry. A runtime that refuses the
    commit signal still gets a fresh registry at every navigation start, and the program runs as before."""
    o = h.options
    origin = f"https://{o.dashboard_host}"
    dashboard = f"{origin}/dashboard/agents"
    download = {"type": "navigation-starting", "uri": f"{origin}/downloads/report.csv"}
    new_document = {"type": "navigation-starting", "uri": f"{origin}/dashboard/settings", "commits": True}
    registration = "__internal_unstable_listeners_object_id__"
    delivery = "event: 'host://resize'"

    def marker(step):
        # A refused request over the web message. Its answer is evaluated in the page after every script the host
        # queued before it, so it closes the stretch in which the resize before it would have been delivered.
        return {"type": "web-message", "source": dashboard, "message": json.dumps({
            "cmd": "plugin:window|start_dragging", "callback": 100 + step, "error": 200 + step, "payload": {},
            "options": {}, "__HOST_INVOKE_KEY__": "$BRIDGE_KEY"})}

    runs = [
        ("commit signal", {}, [("before any navigation", None, True), ("after a download", download, True),
                               ("after a new document", new_document, False)]),
        ("commit signal refused", {"fail_content_loading": True},
         [("before any navigation", None, True), ("after a download", download, False)]),
    ]
    for what, switches, steps in runs:
        events = [{"type": "idle", "until_script": registration}]
        for step, (_, navigation, _) in enumerate(steps):
            events += [navigation] if navigation else []
            events += [{"type": "resize-window", "width": 900 + 20 * step, "height": 700 + 20 * step},
                       marker(step)]
        events += [{"type": "idle", "until_script": f"runCallback({200 + len(steps) - 1},"}, {"type": "close-window"}]
        run = h.run(dict(switches, events=events), arguments=["listeners"])
        common_checks(run)
        check("listener registered" in run.stderr, f"{what}: the listener was not registered: {run.stderr!r}")
        scripts = [c["script"] for c in run.calls("WebView.ExecuteScript")]
        start = [i for i, s in enumerate(scripts) if registration in s]
        check(len(start) == 1, f"{what}: one listener written into the page: {len(start)}")
        begin = start[0]
        for step, (name, _, reaches) in enumerate(steps):
            answers = [i for i, s in enumerate(scripts) if f"runCallback({200 + step}," in s]
            check(len(answers) == 1 and answers[0] > begin, f"{what}, {name}: the marker's answer {answers}")
            delivered = [s for s in scripts[begin:answers[0]] if delivery in s]
            check(bool(delivered) == reaches,
                  f"{what}, {name}: the resize {'did not reach' if reaches else 'reached'} the listener: "
                  f"{[d[:200] for d in delivered]}")
            check(all(d.rstrip().endswith("}, [1])\n})()") for d in delivered),
                  f"{what}, {name}: delivered to listener 1 only: {[d[-60:] for d in delivered]}")
            begin = answers[0]
        adds = run.calls("WebView.add_ContentLoading")
        check(len(adds) == 1 and adds[0].get("refused", False) == bool(switches),
              f"{what}: the commit signal asked for once: {adds}")
        committed = [e["handlers"] for e in run.events("content-loading")]
        check(committed == [1] * sum(1 for _, n, _ in steps if n is new_document),
              f"{what}: new documents announced to the one handler: {committed}")
        closed_cleanly(run)


def case_record(h):
    """The window shell builds its window and web view from a settings record with many values changed; each
    change shows in the window or in what the runtime is asked for."""
    title = "Nolva record driver"
    results = {}

    def during(env, log_path, program):
        wait_for(log_path, lambda e: e.get("call") == "WebView.Navigate", "the first navigation", program=program)
        results["frame"] = h.probe(env, "frame", title).split()
        h.probe(env, "close", title)

    run = h.run({"events": []}, during, arguments=["record"])
    common_checks(run)
    check("webview created" in run.stderr, f"the web view was created: {run.stderr!r}")
    create = run.calls("CreateWebViewEnvironmentWithOptionsInternal")[0]
    check(create["options"]["additional_browser_arguments"] == "--lang=de --proxy-server=http://127.0.0.1:3128",
          f"configured arguments and proxy: {create['options']['additional_browser_arguments']}")
    check(create["user_data_folder"] == "C:\\nolva-record-data", f"data folder: {create['user_data_folder']}")
    values = {
        "ControllerOptions.put_IsInPrivateModeEnabled": True,
        "Settings.put_UserAgent": "NolvaRecord/1",
        "Controller.put_DefaultBackgroundColor": [255, 10, 20, 30],
        "Settings.put_IsZoomControlEnabled": True,
        "Settings.put_IsPinchZoomEnabled": True,
        "Settings.put_AreDevToolsEnabled": True,
    }
    for name, value in values.items():
        recorded = run.calls(name)
        check(len(recorded) == 1 and recorded[0]["value"] == value, f"{name}: {recorded}, expected once {value}")
    filters = [c["uri"] for c in run.calls("WebView.AddWebResourceRequestedFilterWithRequestSourceKinds")]
    check(filters == ["https://local.*"], f"the secure local scheme's filter: {filters}")
    frame = results["frame"]
    style, ex_style = int(frame[1]), int(frame[3])
    left, top = int(frame[5]), int(frame[6])
    WS_CAPTION, WS_THICKFRAME, WS_MINIMIZEBOX, WS_MAXIMIZEBOX, WS_EX_TOPMOST = 0xC00000, 0x40000, 0x20000, 0x10000, 8
    check((style & WS_CAPTION) == WS_CAPTION and style & WS_MINIMIZEBOX, f"decorated and minimizable: {style:#x}")
    check(not style & (WS_THICKFRAME | WS_MAXIMIZEBOX), f"neither resizable nor maximizable: {style:#x}")
    check(ex_style & WS_EX_TOPMOST, f"always on top: {ex_style:#x}")
    check((left, top) == (100, 80), f"placed at the configured position, not centred: {frame}")
    # Menus belong to their process under Wine, so the driver reads its own.
    check("close_grayed 1" in run.stderr, f"the system menu's Close is greyed: {run.stderr!r}")


def case_flood(h):
    """The real nolva.exe under a flood of wrong-key requests with large bodies: none is read, answered or sent
    on, and what each leaves behind until the window closes is small."""
    o = h.options
    origin = f"https://{o.dashboard_host}"
    command = "http://ipc.localhost/plugin%3Awindow%7Cstart_dragging"
    headers = [("Content-Type", "application/json"), ("Host-Callback", "11"), ("Host-Error", "12"),
               ("Origin", origin)]
    count, body_size = 100000, 1 << 20
    run = h.run({"events": [
        {"type": "idle", "then_wait_ms": 500},
        {"type": "flood", "id": "wrong-key", "count": count, "method": "POST", "uri": command,
         "headers": [list(x) for x in headers + [("Host-Invoke-Key", "0" * 20)]], "body_size": body_size,
         "sample_every": 500},
        request("valid", "POST", command, headers + [("Host-Invoke-Key", "$BRIDGE_KEY")], "{}"),
        {"type": "idle", "then_wait_ms": 500},
        {"type": "close-window"},
    ]}, timeout=600)
    check(run.status == 0, f"exit status {run.status}")
    floods = run.events("flood")
    check(len(floods) == 1, "the flood ran")
    flood = floods[0]
    mib = 1 << 20
    print(f"flood of {count} wrong-key requests with {body_size >> 20} MiB bodies: host memory "
          f"{flood['memory_before'] / mib:.1f} MiB before, {flood['memory_peak'] / mib:.1f} MiB at the peak, "
          f"{flood['memory_after'] / mib:.1f} MiB after ({(flood['memory_after'] - flood['memory_before']) / count:.0f}"
          " bytes per request held until close)")
    check(flood["outstanding"] == count, f"every request held unanswered: {flood['outstanding']}")
    check(flood["calls"].get("WebResourceRequest.get_Content", 0) == 0, f"no body read: {flood['calls']}")
    check(not [e for e in run.events("answer") if e["id"].startswith("wrong-key")], "no wrong-key request answered")
    check(not run.events("request-left-to-network"), "no request goes on to the network")
    check(json.loads(run.answer("valid")["body"]) == "Command plugin:window|start_dragging not allowed by ACL",
          "the host still answers")
    # Reading or keeping the bodies would cost a mebibyte a request; what stays is the runtime's record of each.
    check((flood["memory_peak"] - flood["memory_before"]) / count < 16 * 1024, "memory per held request stays small")
    lines = [line for line in run.stderr.splitlines() if line.strip()]
    check(len(lines) == count and set(lines) == {"nolva: dropped a bridge request that carried a wrong bridge key"},
          f"one line per dropped request: {len(lines)}")
    released = run.events("deferral-released-unanswered")
    check(len(released) == count, f"all released unanswered at close: {len(released)}")


def case_large_request(h):
    """The real nolva.exe given one large request with the right key for a refused command over the request scheme
    (a 64 MiB JSON body read from the runtime's stream), then one as a web message (a 32 MiB payload): each is
    refused as any other. The process's working set before, at its highest (the high-water mark reset just before)
    and after the answer is printed for the benchmark report."""
    o = h.options
    origin = f"https://{o.dashboard_host}"
    dashboard = f"https://{o.dashboard_host}/"
    command = "http://ipc.localhost/plugin%3Awindow%7Cstart_dragging"
    headers = [("Content-Type", "application/json"), ("Host-Callback", "11"), ("Host-Error", "12"),
               ("Origin", origin), ("Host-Invoke-Key", "$BRIDGE_KEY")]
    message = json.dumps({"cmd": "plugin:window|start_dragging", "callback": 21, "error": 22,
                          "payload": {"text": "$FILLER"}, "options": {}, "__HOST_INVOKE_KEY__": "$BRIDGE_KEY"})
    refusal = "Command plugin:window|start_dragging not allowed by ACL"
    mib = 1 << 20
    transports = [
        ("request scheme, 64 MiB JSON body", dict(request("large", "POST", command, headers), json_text_size=64 * mib),
         {"until_answer": "large"}),
        ("fallback message, 32 MiB payload",
         {"type": "web-message", "source": dashboard, "message": message, "filler_size": 32 * mib},
         {"until_script": "runCallback(22"}),
    ]
    events = [{"type": "idle", "then_wait_ms": 500}]
    for what, event, until in transports:
        events += [{"type": "memory", "label": f"{what} before", "reset_peak": True}, event,
                   dict({"type": "memory", "label": f"{what} after"}, **until)]
    run = h.run({"events": events + [{"type": "close-window"}]})
    common_checks(run)
    answer = run.answer("large")
    check(answer["status"] == 200 and ["Host-Response", "error"] in answer["headers"], f"large request: {answer}")
    check(json.loads(answer["body"]) == refusal, f"large request refused: {answer['body'][:200]}")
    answers = [c["script"] for c in run.calls("WebView.ExecuteScript") if "runCallback(22" in c["script"]]
    check(answers == [f'window.__HOST_INTERNALS__.runCallback(22, "{refusal}")'],
          f"large message refused: {[a[:200] for a in answers]}")
    memory = {e["label"]: e for e in run.events("memory")}
    for what, _, _ in transports:
        before, after = memory[f"{what} before"], memory[f"{what} after"]
        check(before["peak_reset"], f"{what}: the high-water mark was not reset")
        print(f"[ memory ] {what}: baseline {before['working_set'] >> 10} KiB, peak {after['peak'] >> 10} KiB, "
              f"after {after['working_set'] >> 10} KiB")

RENDERER_EXITED, BROWSER_EXITED, RENDERER_UNRESPONSIVE, FRAME_RENDERER_EXITED, GPU_EXITED = 1, 0, 2, 3, 6


def setup_after(run, start):
    """The set-up calls of the web view created after log index `start`: in order, each once."""
    names = [e.get("call") for e in run.log[start:]]
    positions = []
    for name in SETUP_ORDER:
        check(name in names, f"not set up again: {name}")
        positions.append(names.index(name))
    check(positions == sorted(positions), "set-up calls out of order: " +
          ", ".join(f"{n}@{p}" for n, p in zip(SETUP_ORDER, positions)))
    return [e for e in run.log[start:] if "call" in e]


def case_renderer_crash(h):
    """The page's renderer dies: the window stays and the page is reloaded, at most three times within a minute;
    a renderer only unresponsive, a subframe's renderer and the GPU process are left to the runtime."""
    events = [{"type": "idle", "then_wait_ms": 300}]
    events += [{"type": "process-failed", "kind": k, "then_wait_ms": 300}
               for k in (RENDERER_UNRESPONSIVE, FRAME_RENDERER_EXITED, GPU_EXITED)]
    events += [{"type": "process-failed", "kind": RENDERER_EXITED, "then_wait_ms": 800} for _ in range(4)]
    run = h.run({"events": events + [{"type": "idle", "then_wait_ms": 800}, {"type": "close-window"}]})
    common_checks(run)
    failed = [i for i, e in enumerate(run.log) if e.get("event") == "process-failed"]
    reloads = [i for i, e in enumerate(run.log) if e.get("call") == "WebView.Reload"]
    check(len(failed) == 7 and all(run.log[i]["handlers"] == 1 for i in failed), f"one handler heard each: {failed}")
    check(len(reloads) == 3, f"three reloads, then the error page stays: {len(reloads)}")
    check(all(failed[2] < r for r in reloads), "no reload for an unresponsive renderer, a frame or the GPU")
    check([failed[3] < reloads[0] < failed[4], failed[4] < reloads[1] < failed[5], failed[5] < reloads[2] < failed[6]]
          == [True] * 3, f"each reload follows its crash: failures {failed}, reloads {reloads}")
    check(run.log[reloads[0]]["uri"] == DASHBOARD, "the address the window showed is reloaded")
    check(len(run.calls("CreateWebViewEnvironmentWithOptionsInternal")) == 1, "the web view is not created again")
    check(len(run.calls("WebView.Navigate")) == 1, "no navigation of the host's own")
    closed_cleanly(run)


def case_browser_crash(h):
    """The browser process goes: the same window gets a new environment and controller, set up as at start
    (settings, policies, drop target, scripts, schemes, recovery handlers), and shows the address the window
    showed; the host's web view object stays the one created at start, and requests are answered again."""
    settings = "https://app.example.test/dashboard/settings"
    command = "http://ipc.localhost/plugin%3Awindow%7Cstart_dragging"
    run = h.run({"events": [
        {"type": "navigation-starting", "uri": settings, "commits": True},
        {"type": "process-failed", "kind": BROWSER_EXITED},
        {"type": "idle", "until_navigations": 2},
        request("after", "POST", command, [("Host-Invoke-Key", "driver-key")], "{}"),
        {"type": "idle", "then_wait_ms": 800},
        {"type": "close-window"},
    ]})
    common_checks(run)
    created = [i for i, e in enumerate(run.log) if e.get("call") == "CreateWebViewEnvironmentWithOptionsInternal"]
    check(len(created) == 2, f"a second environment: {len(created)}")
    first, second = run.log[created[0]], run.log[created[1]]
    check(first["user_data_folder"] == second["user_data_folder"] and first["options"] == second["options"],
          "created again with the same data folder and options")
    crashed = run.index(lambda e: e.get("event") == "process-failed", "the crash")
    closes = [i for i, e in enumerate(run.log) if e.get("call") == "Controller.Close"]
    check(closes and crashed < closes[0] < created[1], "the old controller is closed before the new environment")
    calls = setup_after(run, created[1])
    scripts = [c["script"] for c in calls if c["call"] == "WebView.AddScriptToExecuteOnDocumentCreated"]
    check(scripts == ["/* ipc */ window.ipc = {};", "/* init 1 */", "/* init 2 */"], f"scripts again: {scripts}")
    filters = [c["uri"] for c in calls if c["call"] == "WebView.AddWebResourceRequestedFilterWithRequestSourceKinds"]
    check(filters == ["http://ipc.*", "http://local.*"], f"filters again: {filters}")
    navigations = [c["uri"] for c in run.calls("WebView.Navigate")]
    check(navigations == [DASHBOARD, settings], f"the address the window showed: {navigations}")
    check(run.answer("after")["status"] == 200, "the new web view's requests are answered")
    check(run.stderr.count("webview created") == 1, "the host heard of one web view only")
    check("webview lost" not in run.stderr, f"not lost: {run.stderr!r}")
    closed_cleanly(run)


def case_retry(h):
    """A start while the service is unreachable: the error page is tried again after 2 s, then 4 s, until a
    document commits; an answer from the server (503) is not retried, nor is an address the user left."""
    starting = {"starting": True}
    run = h.run({"events": [
        {"type": "navigation-completed", "success": False, "status": 12},  # refused
        {"type": "idle", "until_navigations": 2},
        dict(starting, type="navigation-completed", success=False, status=13),  # name not resolved
        {"type": "idle", "until_navigations": 3},
        dict(starting, type="navigation-completed", success=True),
        {"type": "idle", "then_wait_ms": 3000},
        # The server answers 503: the page's business.
        dict(starting, type="navigation-completed", success=False, status=0, http_status=503, then_wait_ms=3000),
        # Unreachable again, and the user goes elsewhere before the try.
        dict(starting, type="navigation-completed", success=False, status=10),  # reset
        {"type": "navigation-starting", "uri": "https://elsewhere.example/"},
        {"type": "idle", "then_wait_ms": 3000},
        {"type": "close-window"},
    ]}, timeout=180)
    common_checks(run)
    navigations = run.calls("WebView.Navigate")
    check([n["uri"] for n in navigations] == [DASHBOARD] * 3, f"two tries of the same address: {navigations}")
    completed = [e for e in run.log if e.get("event") == "navigation-completed"]
    first_gap = (navigations[1]["ms"] - completed[0]["ms"]) / 1000
    second_gap = (navigations[2]["ms"] - completed[1]["ms"]) / 1000
    print(f"tries after {first_gap:.2f} s and {second_gap:.2f} s")
    check(first_gap >= 1.9 and second_gap >= 3.9, f"tried after the schedule's 2 s and 4 s: {first_gap}, {second_gap}")
    closed_cleanly(run)


def fatal_dialog(h, script, ready, expected):
    """Runs nolva.exe with the script; once the double has logged `ready` = (predicate, count) that many entries,
    its failure dialog must appear, hold a text beginning with `expected` and be dismissed; then the fatal end."""
    o = h.options
    seen = {}

    def during(env, log_path, program):
        predicate, count = ready or (None, 0)
        deadline = time.time() + 90
        while count and logged(log_path, predicate) < count:
            check(time.time() < deadline and program.poll() is None, "the failure did not come")
            time.sleep(0.2)
        # With nothing logged to wait for (no web view), the dialog's X window says when it is up.
        while not count and time.time() < deadline and program.poll() is None:
            tree = subprocess.run(["xdotool", "search", "--name", "^Nolva$"], env=env, capture_output=True,
                                  text=True).stdout
            if tree.strip():
                break
            time.sleep(0.3)
        # A probe started while the program's own start brings up the prefix's server can hang there; such a
        # probe is given up and started again.
        result = None
        for _ in range(4):
            try:
                result = subprocess.run([o.wine_run, o.dialog_probe, "dialog", "30000", "Nolva"], env=env,
                                        capture_output=True, text=True, timeout=45)
                break
            except subprocess.TimeoutExpired:
                continue
        check(result is not None and result.returncode == 0, f"no dialog titled Nolva ({result and result.returncode})")
        seen["dialog"] = json.loads(result.stdout)
        check(program.poll() is None, "the process ended while its dialog was open")
        subprocess.run([o.wine_run, o.dialog_probe, "dismiss", "10000", "Nolva"], env=env, timeout=60)

    run = h.run(script, during)
    texts = [c["text"] for c in seen["dialog"]["controls"] if c["visible"] and c["text"]]
    check(any(t.startswith(expected) for t in texts), f"the dialog says {expected!r}: {texts}")
    report = [l for l in run.stderr.splitlines() if expected in l]
    check(len(report) == 1, f"one report on standard error: {run.stderr!r}")
    check(run.status == STATUS_FAIL_FAST & 0xFF, f"exit status {run.status:#x}, expected the fatal end")
    return run, texts


def case_recovery(h):
    """The real nolva.exe: a renderer crash reloads the page; a browser crash brings a new web view whose bridge
    answers with the run's key; closing the window then ends the run with 0."""
    o = h.options
    origin = f"https://{o.dashboard_host}"
    command = "http://ipc.localhost/plugin%3Awindow%7Cstart_dragging"
    headers = [("Content-Type", "application/json"), ("Host-Callback", "11"), ("Host-Error", "12"),
               ("Origin", origin), ("Host-Invoke-Key", "$BRIDGE_KEY")]
    run = h.run({"events": [
        {"type": "idle", "then_wait_ms": 300},
        {"type": "process-failed", "kind": RENDERER_EXITED, "then_wait_ms": 500},
        request("after-reload", "POST", command, headers, "{}"),
        {"type": "process-failed", "kind": BROWSER_EXITED},
        {"type": "idle", "until_navigations": 2},
        request("after-recreation", "POST", command, headers, "{}"),
        {"type": "idle", "then_wait_ms": 800},
        {"type": "close-window"},
    ]})
    common_checks(run)
    check(len(run.calls("WebView.Reload")) == 1, "the page was reloaded")
    check(len(run.calls("CreateWebViewEnvironmentWithOptionsInternal")) == 2, "the web view was created again")
    refusal = "Command plugin:window|start_dragging not allowed by ACL"
    for request_id in ("after-reload", "after-recreation"):
        check(json.loads(run.answer(request_id)["body"]) == refusal, f"{request_id}: the bridge answers")
    check(len(run.events("bridge-key-seen")) == 2, "the run's key is installed in the new web view too")
    check(run.stderr.strip() == "", f"nothing reported: {run.stderr!r}")


def case_browser_lost(h):
    """The real nolva.exe: a browser that keeps going away is brought back three times within five minutes, then
    the failure dialog and the fatal end; so too when creating it again fails."""
    crashes = []
    for n in range(4):
        crashes += [{"type": "process-failed", "kind": BROWSER_EXITED}, {"type": "idle", "until_navigations": n + 2}]
    run, _ = fatal_dialog(h, {"events": crashes[:-1]}, (lambda e: e.get("event") == "process-failed", 4),
                          "error while running Nolva: the web view's browser process ")
    check(len(run.calls("CreateWebViewEnvironmentWithOptionsInternal")) == 4, "created again three times")
    run, texts = fatal_dialog(h, {"fail_environment_after": 1, "fail_environment_again": 0x80070005 - (1 << 32),
                                  "events": [{"type": "process-failed", "kind": BROWSER_EXITED}]},
                              (lambda e: e.get("event") == "environment-failed", 1),
                              "error while running Nolva: the web view's browser process ended and could not be "
                              "started again: failed to create webview: WebView2 error: ")
    check(any("cannot be written" in t for t in texts), f"the cause's advice: {texts}")
    check(len(run.calls("CreateWebViewEnvironmentWithOptionsInternal")) == 2, "tried once more")


def case_second_launch(h):
    """The real nolva.exe started twice on the same data folder: the second run ends with 0 at once, creates no
    web view and no window, and the first run's window, minimised, comes back to the front."""
    o = h.options
    results = {}

    def during(env, log_path, program):
        wait_for(log_path, lambda e: e.get("call") == "WebView.Navigate", "the first run's page", program=program)
        results["minimised"] = h.probe(env, "minimise", o.title).split()
        second_log = log_path + ".second"
        second_env = dict(env, NOLVA_RUNTIME_DOUBLE_LOG=windows_path(second_log))
        started = time.time()
        second = subprocess.run([o.wine_run, o.program], env=second_env, capture_output=True, text=True, timeout=120)
        results["second"] = (second.returncode, second.stderr, time.time() - started)
        results["second_log"] = open(second_log, encoding="utf-8").read() if os.path.exists(second_log) else ""
        deadline = time.time() + 60
        while True:
            results["state"] = h.probe(env, "state", o.title).split()
            if results["state"][1] == "0" and results["state"][3] == "1" or time.time() > deadline:
                break
            time.sleep(0.5)
        h.probe(env, "close", o.title)

    run = h.run({"events": [{"type": "idle", "then_wait_ms": 120000}]}, during, timeout=240)
    common_checks(run)
    status, stderr, seconds = results["second"]
    print(f"second run ended with {status} after {seconds:.1f} s; first window: {results['state']}")
    check(status == 0 and stderr.strip() == "", f"the second run ends with 0 and no report: {status} {stderr!r}")
    check("CreateWebViewEnvironmentWithOptionsInternal" not in results["second_log"],
          "the second run created no web view")
    check(results["minimised"][:2] == ["iconic", "1"], f"the first window was minimised: {results['minimised']}")
    state = results["state"]
    check(state[:2] == ["iconic", "0"], f"the first window is restored: {state}")
    check(state[2:4] == ["foreground", "1"], f"the first window is in front: {state}")
    check(state[4:6] == ["windows", "1"], f"one window only: {state}")
    check(len(run.calls("CreateWebViewEnvironmentWithOptionsInternal")) == 1, "the first run's web view stays")


def case_data_folder(h):
    """The real nolva.exe with a file where its data folder belongs: no web view; the failure dialog names the
    folder with the sentence for an unwritable one; then the fatal end."""
    o = h.options
    users = os.path.join(h.prefix, "drive_c", "users")
    if not os.path.isdir(users):
        h.run({"events": [{"type": "close-window"}]})
    local = [os.path.join(users, u, "AppData", "Local") for u in sorted(os.listdir(users))
             if u not in ("Public",) and os.path.isdir(os.path.join(users, u, "AppData", "Local"))]
    check(len(local) == 1, f"one user's local application data folder in the prefix: {local}")
    folder = os.path.join(local[0], o.app_identifier)
    kept = folder + ".kept-by-test"
    if os.path.isdir(folder):
        os.rename(folder, kept)
    try:
        with open(folder, "w") as file:
            file.write("not a folder")
        run, texts = fatal_dialog(h, {"events": []}, None, "Failed to setup app: the data folder ")
        text = [t for t in texts if t.startswith("Failed to setup app: the data folder ")][0]
        print(repr(text))
        name = "\\AppData\\Local\\" + o.app_identifier
        check(name.lower() in text.split(" cannot be used: ")[0].lower(), f"the report names the folder: {text!r}")
        check(re.search(r"\n\nThe data folder C:\\users\\[^\n]*" + re.escape(name) + " cannot be written: ", text,
                        re.IGNORECASE), f"the sentence for an unwritable folder: {text!r}")
        check(not run.calls("CreateWebViewEnvironmentWithOptionsInternal"), "no web view on another folder")
        check(open(folder).read() == "not a folder", "the file is left as it was")
    finally:
        os.remove(folder)
        if os.path.isdir(kept):
            os.rename(kept, folder)


# Calls the runtime may refuse, and what the program then does. Safety rests on the first group (developer tools
# off, external drops off, the bridge's scripts, message and request handlers and filters, the page policies'
# handlers, and the recovery handlers), so a refusal there is a failed creation; the second only shapes how the
# page looks and feels, and the program goes on without it.
REFUSALS_THAT_END_CREATION = [
    "Settings.put_AreDevToolsEnabled",
    "Controller.put_AllowExternalDrop",
    "WebView.add_NavigationStarting",
    "WebView.add_NewWindowRequested",
    "WebView.add_PermissionRequested",
    "WebView.add_WindowCloseRequested",
    "WebView.add_WebMessageReceived",
    "WebView.add_WebResourceRequested",
    "WebView.AddWebResourceRequestedFilterWithRequestSourceKinds",
    "WebView.AddScriptToExecuteOnDocumentCreated",
    "WebView.add_ProcessFailed",
    "WebView.add_NavigationCompleted",
]
REFUSALS_THE_PROGRAM_SURVIVES = [
    "Settings.put_IsStatusBarEnabled",
    "Settings.put_AreDefaultContextMenusEnabled",
    "Settings.put_IsZoomControlEnabled",
    "Settings.put_IsScriptEnabled",
    "Settings.put_IsGeneralAutofillEnabled",
    "Settings.put_IsPinchZoomEnabled",
    "Settings.put_IsSwipeNavigationEnabled",
    "Settings.put_IsNonClientRegionSupportEnabled",
    "Profile.put_PreferredColorScheme",
    "WebView.add_ContentLoading",
]


def case_refused_calls(h):
    report_start = "Failed to setup app: runtime error: failed to create webview: WebView2 error: "
    for call in REFUSALS_THAT_END_CREATION + REFUSALS_THE_PROGRAM_SURVIVES:
        fatal = call in REFUSALS_THAT_END_CREATION
        events = [] if fatal else [{"type": "idle", "then_wait_ms": 300}, {"type": "close-window"}]
        run = h.run({"refuse": [call], "events": events})
        refused = [e for e in run.log if e.get("event") == "refused" and e.get("call") == call]
        check(refused, f"{call}: the program never made the call")
        reports = [l for l in run.stderr.splitlines() if l.startswith("Failed to setup app: ")]
        if fatal:
            check(run.status == 3, f"{call} refused: status {run.status}, expected a failed creation")
            check(len(reports) == 1 and reports[0].startswith(report_start), f"{call} refused: report {reports}")
            check(not run.calls("WebView.Navigate"), f"{call} refused: the page was still loaded")
        else:
            common_checks(run)
            check(not reports, f"{call} refused: {reports}")
            check(run.calls("WebView.Navigate"), f"{call} refused: the page was never loaded")
        print(f"{call}: {'creation failed' if fatal else 'went on'}")


CASES = {
    "close-during-startup": case_close_during_startup,
    "record": case_record,
    "listeners": case_listeners,
    "flood": case_flood,
    "large-request": case_large_request,
    "product": case_product,
    "startup": case_startup,
    "requests": case_requests,
    "policies": case_policies,
    "drop": case_drop,
    "resize": case_resize,
    "close-by-page": case_close_by_page,
    "environment-failure": case_environment_failure,
    "older-runtime": case_older_runtime,
    "creation-failure": case_creation_failure,
    "refused-calls": case_refused_calls,
    "renderer-crash": case_renderer_crash,
    "browser-crash": case_browser_crash,
    "retry": case_retry,
    "recovery": case_recovery,
    "browser-lost": case_browser_lost,
    "second-launch": case_second_launch,
    "data-folder": case_data_folder,
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--runtime", required=True)
    parser.add_argument("--wine-run", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--dialog-probe")
    parser.add_argument("--dashboard-host", default="app.quillmere.ai")
    parser.add_argument("--app-identifier", default="ai.quillmere.nolva")
    parser.add_argument("--title", default=TITLE)
    parser.add_argument("case", choices=sorted(CASES))
    parser.add_argument("program")
    options = parser.parse_args()
    if not os.environ.get("NOLVA_WEBVIEW2_TEST_UNDER_XVFB"):
        os.environ["NOLVA_WEBVIEW2_TEST_UNDER_XVFB"] = "1"
        os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", sys.executable, *sys.argv])
    harness = Harness(options)
    # One left from an interrupted run would still serve its old screen.
    harness.stop_wineserver()
    try:
        CASES[options.case](harness)
    except Failure as failure:
        print(f"FAIL {options.case}: {failure}")
        if harness.last:
            print(harness.last.describe())
        return 1
    finally:
        harness.remove_policy()
        harness.stop_wineserver()
    print(f"PASS {options.case}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
