#!/usr/bin/python3
"""The installers as a user and an administrator meet them, under Wine in Xvfb, and their optional signatures.

    package_test.py --build-dir B --probe window_probe.exe --launcher launch_probe.exe setup|msi|signing

Cases:
    setup     an older setup program (same program, lower version) installs silently; the build's setup program
              upgrades it while the installed copy is running; the installed program starts from its new place
              and shows the missing-runtime dialog; the quiet uninstall command removes everything but the
              web-view data folder; /DELETEDATA removes that too; run interactively, the setup names the
              runtime's download address
    msi       the same round trip with msiexec, per machine, including a major upgrade from an older MSI and the
              refusal of a downgrade
    signing   a throwaway self-signed certificate signs nolva.exe, the setup program and the MSI, each verified
              with osslsigncode; the build's own files stay unsigned; a wrong password is a clear error

The Wine cases use prefixes of their own (tests/packaging/wineprefix-<case> in the build folder), kept between
runs; a run that did not finish leaves a mark, and the next run starts from a new prefix.
"""

import argparse
import hashlib
import json
import os
import secrets
import shutil
import struct
import subprocess
import sys
import tempfile
import time
from pathlib import Path
from types import SimpleNamespace

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "windows"))
sys.path.insert(0, str(ROOT / "packaging"))

import package  # noqa: E402
import wine_test  # noqa: E402
from wine_test import Failure, check  # noqa: E402

UNINSTALL = r"Software\Microsoft\Windows\CurrentVersion\Uninstall"
# msiexec's 1603 as a Linux exit status, which keeps the low byte only.
MSI_FATAL = 1603 & 0xFF


class PackagingWine(wine_test.Wine):
    def __init__(self, build_dir, case):
        super().__init__(build_dir, 96, "1920x1080")
        self.prefix = Path(build_dir).resolve() / "tests" / "packaging" / ("wineprefix-" + case)
        self.env["WINEPREFIX"] = str(self.prefix)
        # No menu entries for the Linux desktop of whoever runs the tests, and no browser opened there.
        self.env["WINEDLLOVERRIDES"] = "mscoree,mshtml=;winemenubuilder.exe,winebrowser.exe=d"
        self.dirty = self.prefix.parent / (self.prefix.name + ".unfinished")

    def prepare_prefix(self):
        if self.dirty.exists() and self.prefix.exists():
            shutil.rmtree(self.prefix)
        super().prepare_prefix()
        self.dirty.touch()

    def finished(self):
        self.dirty.unlink()

    def unix_path(self, windows_path):
        out = subprocess.run(["winepath", "-u", windows_path], env=self.env, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, check=True, text=True).stdout.strip()
        return Path(out)

    def windows_path(self, unix_path):
        out = subprocess.run(["winepath", "-w", str(unix_path)], env=self.env, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, check=True, text=True).stdout.strip()
        return out

    def expand(self, text):
        code, out = self.run("cmd", "/c", "echo " + text)
        check(code == 0, "cmd could not expand %s" % text)
        return out.strip()

    def reg_query(self, key):
        """The values of one key as {name: (type, text)}, or None when the key does not exist."""
        code, out = self.run("reg", "query", key)
        if code != 0:
            return None
        values = {}
        for line in out.splitlines():
            if not line.startswith("    "):
                continue
            parts = line.strip().split("    ")
            parts = [part.strip() for part in parts if part.strip()]
            if len(parts) == 3:
                values[parts[0]] = (parts[1], parts[2])
            elif len(parts) == 2:
                values[parts[0]] = (parts[1], "")
        return values

    def reg_subkeys(self, key):
        """The full names (as given: HKCU/HKLM) of the subkeys of a key."""
        code, out = self.run("reg", "query", key)
        if code != 0:
            return []
        tail = key.split("\\", 1)[1].lower() + "\\"
        found = []
        for line in out.splitlines():
            line = line.strip()
            if line.startswith("HKEY_") and tail in line.lower():
                name = line[line.lower().index(tail) + len(tail) :]
                if name and "\\" not in name:
                    found.append(key + "\\" + name)
        return found


def parse_shortcut(data):
    """Target, arguments, working folder and icon of a shell link (.lnk) file."""
    check(data[:4] == b"\x4c\0\0\0", "not a shell link")
    flags = struct.unpack_from("<I", data, 20)[0]
    icon_index = struct.unpack_from("<i", data, 56)[0]
    offset = 76
    if flags & 0x1:  # a target ID list
        offset += 2 + struct.unpack_from("<H", data, offset)[0]
    target = None
    if flags & 0x2:  # link info
        size, header, info_flags, _, base_offset = struct.unpack_from("<IIIII", data, offset)
        if info_flags & 0x1:
            unicode_offset = struct.unpack_from("<I", data, offset + 28)[0] if header >= 0x24 else 0
            if unicode_offset:
                end = offset + unicode_offset
                target = data[end:].decode("utf-16-le").split("\0", 1)[0]
            else:
                target = data[offset + base_offset :].split(b"\0", 1)[0].decode("latin-1")
        offset += size
    strings = {}
    for bit, name in ((0x4, "name"), (0x8, "relative_path"), (0x10, "working_dir"), (0x20, "arguments"),
                      (0x40, "icon_location")):
        if flags & bit:
            count = struct.unpack_from("<H", data, offset)[0]
            offset += 2
            if flags & 0x80:  # unicode strings
                strings[name] = data[offset : offset + 2 * count].decode("utf-16-le").rstrip("\0")
                offset += 2 * count
            else:
                strings[name] = data[offset : offset + count].decode("latin-1").rstrip("\0")
                offset += count
    return SimpleNamespace(target=target, icon_index=icon_index, **strings)


def lower_version(version):
    parts = [int(part) for part in version.split(".")]
    for index in range(len(parts) - 1, -1, -1):
        if parts[index] > 0:
            parts[index] -= 1
            parts[index + 1 :] = [9] * (len(parts) - index - 1)
            return ".".join(map(str, parts))
    raise Failure("no version is lower than %s" % version)


def sha256(path):
    return hashlib.sha256(Path(path).read_bytes()).hexdigest()


def build_package(build_dir, out_dir, version, only, env=None):
    result = subprocess.run(
        [sys.executable, str(ROOT / "packaging" / "package.py"), "--build-dir", str(build_dir), "--out-dir",
         str(out_dir), "--version", version, "--only", only],
        env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    check(result.returncode == 0, "package.py failed: " + result.stdout)
    return out_dir / ("nolva-setup-%s.exe" % version if only == "setup" else "nolva-%s-x64.msi" % version)


def packages_under_test(build_dir, values, kind):
    """The build's package of this kind, one of a lower version made for the upgrade, and the program they carry."""
    version = values["version"]
    name = ("nolva-setup-%s.exe" if kind == "setup" else "nolva-%s-x64.msi") % version
    current = build_dir / "package" / name
    check(current.exists(), "%s is missing: build the installers target" % current)
    older = build_package(build_dir, build_dir / "tests" / "packaging" / ("old-" + kind), lower_version(version), kind)
    return current, older, (build_dir / "package" / "nolva.exe").read_bytes()


STAND_IN_RUNTIME = r"""
Unicode true
Target amd64-unicode
SilentInstall silent
RequestExecutionLevel user
OutFile "${OUTFILE}"
; Stands in for the runtime's bootstrapper: registers a runtime where the program (and so the installers) look
; for one, and notes each command line it was started with.
Section
  SetRegView 32
  StrCpy $0 "$LOCALAPPDATA\StandInRuntime\1.0.0.0"
  CreateDirectory "$0\EBWebView\x64"
  FileOpen $1 "$0\EBWebView\x64\EmbeddedBrowserWebView.dll" w
  FileClose $1
  WriteRegStr HKCU "Software\Microsoft\EdgeUpdate\ClientState\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}" \
      "EBWebView" "$0"
  FileOpen $1 "C:\stand-in-runtime.log" a
  FileSeek $1 0 END
  FileWrite $1 "$CMDLINE$\r$\n"
  FileClose $1
SectionEnd
"""
STAND_IN_KEY = r"HKCU\Software\Microsoft\EdgeUpdate\ClientState\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"


def bootstrapper_package(build_dir, kind):
    """The build's package of this kind, made again carrying a stand-in for the runtime's bootstrapper."""
    out = build_dir / "tests" / "packaging" / ("bootstrapper-" + kind)
    out.mkdir(parents=True, exist_ok=True)
    script, stand_in = out / "stand-in.nsi", out / "MicrosoftEdgeWebview2Setup.exe"
    script.write_text(STAND_IN_RUNTIME)
    result = subprocess.run(["makensis", "-V2", "-DOUTFILE=" + str(stand_in), str(script)], stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True)
    check(result.returncode == 0, "the stand-in bootstrapper did not build: " + result.stdout)
    values = package.product_values(build_dir, None)
    result = subprocess.run(
        [sys.executable, str(ROOT / "packaging" / "package.py"), "--build-dir", str(build_dir), "--out-dir",
         str(out), "--only", kind, "--runtime-bootstrapper", str(stand_in)],
        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    check(result.returncode == 0, "package.py with a bootstrapper failed: " + result.stdout)
    return out / ("nolva-setup-%s.exe" % values["version"] if kind == "setup" else "nolva-%s-x64.msi" % values["version"])


def stand_in_runs(wine):
    log = wine.unix_path("C:\\stand-in-runtime.log")
    return log.read_text().splitlines() if log.exists() else []


# Registry contents the installers' runtime search is tried on, as the program's own search reads them: for each
# channel ClientState's EBWebView first, then Clients' pv and location (HKLM in the 32-bit view, and HKCU); a value
# counts only where the web-view module it leads to exists, and an empty or 0.0.0.0 pv means not installed.
RUNTIME_STABLE = "{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
RUNTIME_MACHINE_CLIENTS = "HKLM\\Software\\WOW6432Node\\Microsoft\\EdgeUpdate\\Clients\\" + RUNTIME_STABLE
RUNTIME_USER_CLIENTS = "HKCU\\Software\\Microsoft\\EdgeUpdate\\Clients\\" + RUNTIME_STABLE
RUNTIME_USER_STATE = "HKCU\\Software\\Microsoft\\EdgeUpdate\\ClientState\\" + RUNTIME_STABLE
RUNTIME_APPLICATION = "C:\\Detection Runtime\\Application"
RUNTIME_DETECTION = [
    # what, registry values (key, name, data), version folders holding the module, found
    ("EBWebView pointing nowhere", [(RUNTIME_USER_STATE, "EBWebView", RUNTIME_APPLICATION + "\\130.0.2849.80")], [],
     False),
    ("the machine's pv and location (32-bit view)",
     [(RUNTIME_MACHINE_CLIENTS, "pv", "130.0.2849.80"), (RUNTIME_MACHINE_CLIENTS, "location", RUNTIME_APPLICATION)],
     ["130.0.2849.80"], True),
    ("the user's pv and location",
     [(RUNTIME_USER_CLIENTS, "pv", "130.0.2849.80"), (RUNTIME_USER_CLIENTS, "location", RUNTIME_APPLICATION)],
     ["130.0.2849.80"], True),
    ("pv 0.0.0.0", [(RUNTIME_USER_CLIENTS, "pv", "0.0.0.0"), (RUNTIME_USER_CLIENTS, "location", RUNTIME_APPLICATION)],
     ["0.0.0.0"], False),
    ("empty pv", [(RUNTIME_USER_CLIENTS, "pv", ""), (RUNTIME_USER_CLIENTS, "location", RUNTIME_APPLICATION)],
     ["130.0.2849.80"], False),
    ("pv and location pointing nowhere",
     [(RUNTIME_USER_CLIENTS, "pv", "130.0.2849.80"), (RUNTIME_USER_CLIENTS, "location", RUNTIME_APPLICATION)], [],
     False),
]


def with_runtime_registry(wine, values, folders, attempt):
    """Runs attempt() with the registry values and module folders set, and removes them afterwards."""
    for folder in folders:
        module = wine.unix_path(RUNTIME_APPLICATION + "\\" + folder + "\\EBWebView\\x64\\EmbeddedBrowserWebView.dll")
        module.parent.mkdir(parents=True, exist_ok=True)
        module.write_bytes(b"MZ")
    try:
        for key, name, data in values:
            wine.run("reg", "add", key, "/v", name, "/t", "REG_SZ", "/d", data, "/f")
        return attempt()
    finally:
        for key in {key for key, _, _ in values}:
            wine.run("reg", "delete", key, "/f")
        shutil.rmtree(wine.unix_path("C:\\Detection Runtime"), ignore_errors=True)


def check_installed_program(wine, args, windows_path):
    """The installed program starts from its place and, with no runtime under Wine, shows the dialog."""
    shots = Path(args.build_dir) / "tests" / "packaging" / args.case
    (shots / "tests" / "windows").mkdir(parents=True, exist_ok=True)
    run_args = SimpleNamespace(program=windows_path, dpi=96, build_dir=str(shots))
    wine_test.case_missing_runtime(wine, run_args, args.probe, args.launcher)


# The setup program --------------------------------------------------------------------------------------------


COMMAND_RUNNER = r"""
Unicode true
Target amd64-unicode
SilentInstall silent
RequestExecutionLevel user
OutFile "${OUTFILE}"
; Starts the command line in C:\nolva-command.txt exactly as written, as a deployment tool hands it to the system
; (Wine's own launchers quote each argument again), waits for that one process and passes its exit code on.
Section
  FileOpen $0 "C:\nolva-command.txt" r
  FileReadUTF16LE $0 $1
  FileClose $0
  ClearErrors
  ExecWait $1 $2
  ${If} ${Errors}
    SetErrorLevel 255
  ${Else}
    SetErrorLevel $2
  ${EndIf}
SectionEnd
"""


FILE_HOLDER = r"""
Unicode true
Target amd64-unicode
SilentInstall silent
RequestExecutionLevel user
OutFile "${OUTFILE}"
; Holds the file named on its command line open (as a copy of the program without a window would), until
; C:\nolva-release appears or a minute has passed; C:\nolva-held tells that it holds it.
Section
  ${GetParameters} $1
  FileOpen $0 $1 r
  FileOpen $2 "C:\nolva-held" w
  FileClose $2
  StrCpy $3 0
  ${DoWhile} $3 < 1200
    ${If} ${FileExists} "C:\nolva-release"
      ${Break}
    ${EndIf}
    Sleep 50
    IntOp $3 $3 + 1
  ${Loop}
  FileClose $0
SectionEnd
"""


def nsis_tool(wine, name, source):
    """A small helper program for the prefix, made with makensis once."""
    tool, script = wine.prefix / (name + ".exe"), wine.prefix / (name + ".nsi")
    source = '!include "LogicLib.nsh"\n!include "FileFunc.nsh"\n' + source
    # The prefix is kept between runs: a changed helper is made again.
    if not tool.exists() or not script.exists() or script.read_text() != source:
        script.write_text(source)
        result = subprocess.run(["makensis", "-V2", "-DOUTFILE=" + str(tool), str(script)],
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        check(result.returncode == 0, "%s did not build: %s" % (name, result.stdout))
    return tool


def run_command_line(wine, command_line):
    """Runs a command line as written (quotes, spaces and all) and waits for that one process only, as winget
    does; returns its exit code."""
    runner = nsis_tool(wine, "nolva-command-runner", COMMAND_RUNNER)
    wine.unix_path("C:\\nolva-command.txt").write_bytes(b"\xff\xfe" + command_line.encode("utf-16-le"))
    code, _ = wine.run(runner, timeout=300)
    return code


def case_setup(wine, args, values, build_dir):
    version, old_version = values["version"], lower_version(values["version"])
    setup, old_setup, payload = packages_under_test(build_dir, values, "setup")

    local = wine.expand("%LOCALAPPDATA%")
    default_dir = local + "\\Programs\\" + values["product"]
    shortcut = wine.unix_path(wine.expand("%APPDATA%") + "\\Microsoft\\Windows\\Start Menu\\Programs\\%s.lnk"
                              % values["product"])
    data_dir = wine.unix_path(local + "\\" + values["identifier"])
    key = "HKCU\\%s\\%s" % (UNINSTALL, values["identifier"])
    machine_key = "HKLM\\Software\\" + values["identifier"]

    def check_installed(expected_version, install_dir=default_dir):
        program = install_dir + "\\nolva.exe"
        unix_install = wine.unix_path(install_dir)
        check((unix_install / "nolva.exe").read_bytes() == payload, "the installed nolva.exe is not the build's")
        check((unix_install / "uninstall.exe").is_file(), "no uninstaller")
        link = parse_shortcut(shortcut.read_bytes())
        check(link.target and link.target.lower() == program.lower(), "shortcut target %r" % link.target)
        check(getattr(link, "icon_location", "").lower() == program.lower() and link.icon_index == 0,
              "shortcut icon %r,%d" % (getattr(link, "icon_location", None), link.icon_index))
        entry = wine.reg_query(key)
        check(entry is not None, "no Uninstall entry %s" % key)
        expected = {
            "DisplayName": values["product"],
            "DisplayVersion": expected_version,
            "Publisher": values["publisher"],
            "DisplayIcon": program + ",0",
            "InstallLocation": install_dir,
            # In place, so that the caller waits for the removal.
            "UninstallString": '"%s\\uninstall.exe" _?=%s' % (install_dir, install_dir),
            "QuietUninstallString": '"%s\\uninstall.exe" /S _?=%s' % (install_dir, install_dir),
            "URLInfoAbout": values["about_url"],
        }
        for name, value in expected.items():
            check(entry.get(name, (None, None))[1] == value, "%s is %r, expected %r" % (name, entry.get(name), value))
        size_kib = int(entry["EstimatedSize"][1], 16)
        on_disk = sum(f.stat().st_size for f in unix_install.iterdir()) // 1024
        check(abs(size_kib - on_disk) <= 2, "EstimatedSize %d KiB, files take %d KiB" % (size_kib, on_disk))
        return entry

    def check_removed(data_kept, install_dir=default_dir):
        """Right after the uninstaller returned: nothing of the install is left but, where the system refuses to
        rename a running program (Wine), the uninstaller's own file, which is then queued for the next restart."""
        unix_install = wine.unix_path(install_dir)
        left = sorted(f.name.lower() for f in unix_install.iterdir()) if unix_install.exists() else []
        check(left in ([], ["uninstall.exe"]), "left in the install folder: %r" % left)
        if left:
            pending = wine.reg_query(r"HKLM\System\CurrentControlSet\Control\Session Manager") or {}
            queued = pending.get("PendingFileRenameOperations", ("", ""))[1].lower()
            check((install_dir + "\\uninstall.exe").lower() in queued, "uninstall.exe left and not queued: %r" % queued)
        check(not shortcut.exists(), "the shortcut is still there")
        check(wine.reg_query(key) is None, "the Uninstall entry is still there")
        check((data_dir / "EBWebView" / "Cookies").exists() == data_kept,
              "the data folder was %s" % ("removed" if data_kept else "kept"))

    started = time.monotonic()
    code, _ = wine.run(old_setup, "/S")
    check(code == 0, "silent install of %s ended with %d" % (old_setup.name, code))
    check_installed(old_version)
    print("installed %s in %.1f s" % (old_version, time.monotonic() - started))

    # The user has signed in: the web view's data folder exists.
    (data_dir / "EBWebView").mkdir(parents=True, exist_ok=True)
    (data_dir / "EBWebView" / "Cookies").write_bytes(b"session")

    # Upgrade while the installed copy runs: the setup asks it to close and waits for its process to end. A copy
    # running from another folder (as the per-machine one would) is not this setup's and keeps running. (Under
    # Wine the copies show the missing-runtime dialog over their windows; closing the window ends one all the same.)
    # One program holds a data folder, so the other copy is given its own, as another user's would be: under Wine
    # every process is elevated and takes its data folder from the machine's policy only, which names programs by
    # their file name, so the other copy has a name of its own. The setup tells copies apart by their folder.
    program = default_dir + "\\nolva.exe"
    running = wine.start(args.launcher, "run", program)
    wine.probe(args.probe, "window")
    elsewhere = wine.unix_path("C:\\Elsewhere")
    elsewhere.mkdir(exist_ok=True)
    shutil.copyfile(build_dir / "package" / "nolva.exe", elsewhere / "nolva-elsewhere.exe")
    data_folder_policy = r"HKLM\Software\Policies\Microsoft\Edge\WebView2\UserDataFolder"
    previous_policy = wine.reg_value(data_folder_policy, "nolva-elsewhere.exe")
    wine.reg_add(data_folder_policy, "nolva-elsewhere.exe", "REG_SZ", "C:\\Elsewhere\\data")
    try:
        other = wine.start("C:\\Elsewhere\\nolva-elsewhere.exe")
        started = time.monotonic()
        code, _ = wine.run(setup, "/S")
        check(code == 0, "silent upgrade ended with %d" % code)
        check(running.poll() is not None, "the installed copy still runs after the upgrade")
        check(other.poll() is None, "the upgrade closed a copy running from another folder")
        other.kill()
        other.wait()
    finally:
        wine.reg_restore(data_folder_policy, "nolva-elsewhere.exe", previous_policy)
    entry = check_installed(version)
    print("upgraded to %s over a running copy in %.1f s" % (version, time.monotonic() - started))
    others = [k for k in wine.reg_subkeys("HKCU\\" + UNINSTALL)
              if (wine.reg_query(k) or {}).get("DisplayName", (None, None))[1] == values["product"]]
    check(len(others) == 1, "Uninstall entries named %s: %r" % (values["product"], others))

    # The version matrix over this one pair, and the refusals, each with its exit code (docs/installing-and-deploying.md) and the
    # version left installed.
    log = wine.unix_path("C:\\Nolva Logs\\setup.log")
    matrix = [
        ("same version again", setup, [], 0, version),
        ("downgrade", old_setup, [], 6, version),
        ("quoted /D", setup, ['/D="C:\\Nolva Elsewhere"'], 9, version),
        ("/D over an install elsewhere", setup, ["/D=C:\\Elsewhere"], 10, version),
        ("no runtime, /REQUIRERUNTIME", setup, ["/REQUIRERUNTIME"], 8, version),
        ("downgrade with /ALLOWDOWNGRADE", old_setup, ["/ALLOWDOWNGRADE"], 0, old_version),
        ("upgrade, with a log (quoted, as winget gives it)", setup, ['/LOG="C:\\Nolva Logs\\setup.log"'], 0,
         version),
    ]
    wine.unix_path("C:\\Nolva Logs").mkdir(exist_ok=True)
    for what, package_file, switches, expected_code, left_version in matrix:
        code = run_command_line(wine, " ".join(['"%s"' % wine.windows_path(package_file), "/S", *switches]))
        check(code == expected_code, "%s: exit code %d, expected %d" % (what, code, expected_code))
        check_installed(left_version)
        print("%s: %d" % (what, code))
    # The runtime search over each registry table, installed over the same version: found, it installs (0);
    # not found, /REQUIRERUNTIME refuses (8).
    for what, registry, folders, found in RUNTIME_DETECTION:
        code = with_runtime_registry(wine, registry, folders, lambda: run_command_line(
            wine, '"%s" /S /REQUIRERUNTIME' % wine.windows_path(setup)))
        check(code == (0 if found else 8), "runtime search, %s: exit code %d, expected %d" % (what, code,
                                                                                          0 if found else 8))
        check_installed(version)
        print("runtime search, %s: %d" % (what, code))
    text = log.read_bytes().decode("utf-16")
    check("Installed %s %s in %s" % (values["product"], version, default_dir) in text, "the log: %r" % text)

    # A per-machine copy (the MSI's key) makes the per-user setup refuse.
    wine.reg_add(machine_key, "InstallLocation", "REG_SZ", "C:\\Program Files\\" + values["product"])
    code, _ = wine.run(setup, "/S")
    wine.run("reg", "delete", machine_key, "/f")
    check(code == 7, "beside a per-machine install the setup ended with %d, expected 7" % code)
    check_installed(version)

    # A copy that holds the program file without a window to close: the setup and the quiet uninstall end with
    # "still running" (5) at once, and change nothing.
    held, release = wine.unix_path("C:\\nolva-held"), wine.unix_path("C:\\nolva-release")
    holder = wine.start(nsis_tool(wine, "nolva-file-holder", FILE_HOLDER), program)
    deadline = time.monotonic() + 60
    while not held.exists() and holder.poll() is None and time.monotonic() < deadline:
        time.sleep(0.05)
    check(held.exists(), "the file holder did not start")
    code, _ = wine.run(setup, "/S")
    check(code == 5, "upgrade over a held program file: exit code %d, expected 5" % code)
    code = run_command_line(wine, entry["QuietUninstallString"][1])
    check(code == 5, "quiet uninstall with the program file held: exit code %d, expected 5" % code)
    release.touch()
    holder.wait(timeout=60)
    held.unlink()
    release.unlink()
    check_installed(version)
    print("program file held: setup and uninstaller ended with 5")

    # An orphaned older copy in another folder (as an earlier /D could leave): its uninstaller removes its own
    # files only, not the live install's entry and shortcut.
    orphan = wine.unix_path("C:\\Orphaned Copy")
    orphan.mkdir(exist_ok=True)
    for name in ("nolva.exe", "uninstall.exe"):
        shutil.copyfile(wine.unix_path(default_dir) / name, orphan / name)
    code = run_command_line(wine, '"C:\\Orphaned Copy\\uninstall.exe" /S _?=C:\\Orphaned Copy')
    check(code == 0, "the orphaned copy's uninstaller ended with %d" % code)
    check(not (orphan / "nolva.exe").exists(), "the orphaned copy's program is still there")
    check_installed(version)
    print("an orphaned copy's uninstaller left the live install alone")

    check_installed_program(wine, args, program)

    # Removal as winget runs it: the quiet command as written, waiting for that process only; all is gone when
    # it returns.
    code = run_command_line(wine, entry["QuietUninstallString"][1])
    check(code == 0, "quiet uninstall ended with %d" % code)
    check_removed(data_kept=True)
    print("uninstalled, data folder kept")

    # /D round trip into a folder with spaces: installs there, a later setup without /D upgrades there, and the
    # quiet command (whose _?= then holds spaces) removes it and deletes the data too.
    custom = "C:\\Nolva Test Folder\\App"
    code = run_command_line(wine, '"%s" /S /D=%s' % (wine.windows_path(old_setup), custom))
    check(code == 0, "install with /D ended with %d" % code)
    check_installed(old_version, custom)
    code, _ = wine.run(setup, "/S")
    check(code == 0, "upgrade of the /D install ended with %d" % code)
    entry = check_installed(version, custom)
    code = run_command_line(wine, entry["QuietUninstallString"][1].replace(" /S ", " /S /DELETEDATA "))
    check(code == 0, "quiet uninstall with /DELETEDATA ended with %d" % code)
    check_removed(data_kept=False, install_dir=custom)
    print("/D round trip, uninstalled with /DELETEDATA, data folder removed")

    # Interactively, with no runtime installed (Wine has none), the setup says where to get it.
    title = "%s Setup" % values["product"]
    child = wine.start(setup)
    wine.probe(args.probe, "dialog", "30000", title)
    wine.xdotool("key", "Return")  # the welcome page's Next
    message, deadline = "", time.monotonic() + 60
    while "WebView2" not in message and time.monotonic() < deadline:
        # The topmost window of that title: the wizard until the message box stands over it.
        info = wine.probe(args.probe, "dialog", "30000", title)
        message = "\n".join(control["text"] for control in info["controls"] if control["class"] == "Static")
        time.sleep(0.25)
    print(json.dumps(message))
    check("WebView2 Runtime, which was not found" in message, "no message about the missing runtime")
    check(values["runtime_url"] in message, "the message lacks the download address")
    wine.xdotool("key", "n")  # No: do not open the page
    child.kill()
    # Beside a per-machine copy, which shares the data folder, /DELETEDATA keeps it.
    (data_dir / "EBWebView").mkdir(parents=True, exist_ok=True)
    (data_dir / "EBWebView" / "Cookies").write_bytes(b"session")
    wine.reg_add(machine_key, "InstallLocation", "REG_SZ", "C:\\Program Files\\" + values["product"])
    code = run_command_line(wine, wine.reg_query(key)["QuietUninstallString"][1].replace(" /S ", " /S /DELETEDATA "))
    wine.run("reg", "delete", machine_key, "/f")
    check(code == 0, "removing the interactive install ended with %d" % code)
    check_removed(data_kept=True)
    shutil.rmtree(data_dir)

    # A build carrying the runtime's bootstrapper runs it, silently, where no runtime is found, and not again
    # once there is one.
    with_bootstrapper = bootstrapper_package(build_dir, "setup")
    for run in (1, 2):
        code, _ = wine.run(with_bootstrapper, "/S", "/REQUIRERUNTIME")
        check(code == 0, "setup with the bootstrapper, run %d: exit code %d" % (run, code))
        runs = stand_in_runs(wine)
        check(len(runs) == 1 and runs[0].rstrip().endswith(" /silent /install"), "bootstrapper runs: %r" % runs)
    code = run_command_line(wine, wine.reg_query(key)["QuietUninstallString"][1])
    check(code == 0, "removing the install with the bootstrapper ended with %d" % code)
    wine.run("reg", "delete", STAND_IN_KEY, "/f")
    wine.unix_path("C:\\stand-in-runtime.log").unlink()
    print("the bundled bootstrapper ran once, silently")


# The MSI ------------------------------------------------------------------------------------------------------


def case_msi(wine, args, values, build_dir):
    version, old_version = values["version"], lower_version(values["version"])
    msi, old_msi, payload = packages_under_test(build_dir, values, "msi")

    install_dir = wine.expand("%ProgramW6432%") + "\\" + values["product"]
    program = install_dir + "\\nolva.exe"
    unix_install = wine.unix_path(install_dir)
    # The package puts the shortcut into ProgramMenuFolder with ALLUSERS=1, which Windows resolves to the common
    # Start menu. Wine 8's msi resolves ProgramMenuFolder to the user's Start menu whatever ALLUSERS says, so the
    # tables are checked here and the file is looked for where Wine puts it.
    tables = msi_tables(msi)
    check(tables["Property"].get("ALLUSERS") == "1", "the MSI is not per machine (ALLUSERS)")
    # Windows shows the product's icon in "Installed apps" from ARPPRODUCTICON; Wine's msi writes no DisplayIcon.
    check(tables["Property"].get("ARPPRODUCTICON") == "nolva.ico", "the MSI names no product icon")
    check(tables["Property"].get("ARPURLINFOABOUT") == values["about_url"], "the About link is not the publisher's")
    check(tables["Shortcut"].get("StartMenuShortcut", [])[:2] == ["ProgramMenuFolder", values["product"]],
          "the shortcut is not in ProgramMenuFolder: %r" % tables["Shortcut"])
    for rule, holds in ICE_RULES:
        check(holds(tables), "MSI validation: " + rule)
    check_winget_manifest(build_dir, values, tables)
    old_tables = msi_tables(old_msi)
    check(old_tables["Property"]["UpgradeCode"] == tables["Property"]["UpgradeCode"], "the upgrade code changed")
    shortcut_name = "\\Microsoft\\Windows\\Start Menu\\Programs\\%s.lnk" % values["product"]
    common_shortcut = wine.unix_path(wine.expand("%ProgramData%") + shortcut_name)
    user_shortcut = wine.unix_path(wine.expand("%APPDATA%") + shortcut_name)
    shortcut = common_shortcut
    uninstall = "HKLM\\" + UNINSTALL

    def entries():
        found = {}
        for key in wine.reg_subkeys(uninstall):
            entry = wine.reg_query(key)
            if entry and entry.get("DisplayName", (None, None))[1] == values["product"]:
                found[key] = entry
        return found

    def check_installed(expected_version, product_code):
        nonlocal shortcut
        check((unix_install / "nolva.exe").read_bytes() == payload, "the installed nolva.exe is not the build's")
        places = [path for path in (common_shortcut, user_shortcut) if path.exists()]
        check(len(places) == 1, "expected one Start-menu shortcut, found %r" % places)
        shortcut = places[0]
        link = parse_shortcut(shortcut.read_bytes())
        check(link.target and link.target.lower() == program.lower(), "shortcut target %r" % link.target)
        check(getattr(link, "icon_location", "") in ("", program) and link.icon_index == 0,
              "shortcut icon %r,%d (expected the program's own)" % (getattr(link, "icon_location", None),
                                                                    link.icon_index))
        found = entries()
        check(list(found) == ["%s\\%s" % (uninstall, product_code)],
              "Uninstall entries %r, expected only %s" % (list(found), product_code))
        entry = next(iter(found.values()))
        for name, value in (("DisplayVersion", expected_version), ("Publisher", values["publisher"]),
                            ("InstallLocation", install_dir + "\\"), ("URLInfoAbout", values["about_url"])):
            check(entry.get(name, (None, None))[1] == value, "%s is %r, expected %r" % (name, entry.get(name), value))
        # The per-user setup looks for this to refuse a second copy.
        machine = wine.reg_query("HKLM\\Software\\" + values["identifier"]) or {}
        check(machine.get("InstallLocation", (None, None))[1] == install_dir + "\\", "machine key %r" % machine)

    old_code, new_code = old_tables["Property"]["ProductCode"], tables["Property"]["ProductCode"]
    check(old_code != new_code, "the product code does not change with the version")
    # msiexec would take a Unix path for a switch.
    old_msi, msi = wine.windows_path(old_msi), wine.windows_path(msi)

    # The runtime search over each registry table, before anything is installed: found, REQUIRERUNTIME=1 is met
    # (and the install is removed again); not found, it refuses with 1603's status.
    for what, registry, folders, found in RUNTIME_DETECTION:
        code, _ = with_runtime_registry(wine, registry, folders, lambda: wine.run(
            "msiexec", "/i", old_msi, "/qn", "REQUIRERUNTIME=1", timeout=300))
        check(code == (0 if found else MSI_FATAL), "runtime search, %s: msiexec ended with %d" % (what, code))
        if found:
            check_installed(old_version, old_code)
            code, _ = wine.run("msiexec", "/x", old_msi, "/qn", timeout=300)
            check(code == 0 and entries() == {}, "removing after the runtime search ended with %d" % code)
        else:
            check(entries() == {} and not unix_install.exists(), "runtime search, %s: installed something" % what)
        print("runtime search, %s: %d" % (what, code))

    started = time.monotonic()
    # Refusals before anything is installed: no runtime (Wine has none) with REQUIRERUNTIME=1, and the user's
    # own per-user copy with REFUSEPERUSER=1; that copy's entry is never touched.
    per_user = "HKCU\\%s\\%s" % (UNINSTALL, values["identifier"])
    wine.reg_add(per_user, "InstallLocation", "REG_SZ", "C:\\PerUser\\" + values["product"])
    for switch in ("REQUIRERUNTIME=1", "REFUSEPERUSER=1"):
        code, _ = wine.run("msiexec", "/i", old_msi, "/qn", switch, timeout=300)
        check(code == MSI_FATAL, "msiexec /i %s: exit status %d, expected 1603's" % (switch, code))
        check(entries() == {} and not unix_install.exists(), "%s installed something" % switch)

    code, _ = wine.run("msiexec", "/i", old_msi, "/qn", timeout=300)
    check(code == 0, "msiexec /i %s /qn ended with %d" % (old_msi, code))
    check_installed(old_version, old_code)
    check((wine.reg_query(per_user) or {}).get("InstallLocation", (None, None))[1] == "C:\\PerUser\\" +
          values["product"], "the per-user copy's entry was changed")
    wine.run("reg", "delete", per_user, "/f")
    print("installed %s in %.1f s" % (old_version, time.monotonic() - started))

    started = time.monotonic()
    code, _ = wine.run("msiexec", "/i", msi, "/qn", timeout=300)
    check(code == 0, "major upgrade: msiexec /i %s /qn ended with %d" % (msi, code))
    check_installed(version, new_code)
    print("major upgrade to %s in %.1f s" % (version, time.monotonic() - started))

    code, _ = wine.run("msiexec", "/i", msi, "/qn", timeout=300)
    check(code == 0, "the same MSI again ended with %d" % code)
    check_installed(version, new_code)

    code, _ = wine.run("msiexec", "/i", old_msi, "/qn", timeout=300)
    check(code == MSI_FATAL, "the older MSI over the newer one: exit status %d, expected 1603's" % code)
    check_installed(version, new_code)

    check_installed_program(wine, args, program)

    # Another build of the same version (this one carries the runtime's bootstrapper): another product code,
    # and it replaces the installed build instead of sitting beside it. It runs the bootstrapper silently, as no
    # runtime is found, so that REQUIRERUNTIME=1 is met.
    bootstrapper_msi = bootstrapper_package(build_dir, "msi")
    other_build_code = msi_tables(bootstrapper_msi)["Property"]["ProductCode"]
    check(other_build_code != new_code, "two builds of %s share a product code" % version)
    bootstrapper_msi = wine.windows_path(bootstrapper_msi)
    code, _ = wine.run("msiexec", "/i", bootstrapper_msi, "/qn", "REQUIRERUNTIME=1", timeout=300)
    check(code == 0, "msiexec with the bootstrapper ended with %d" % code)
    runs = stand_in_runs(wine)
    check(len(runs) == 1 and runs[0].rstrip().endswith(" /silent /install"), "bootstrapper runs: %r" % runs)
    check_installed(version, other_build_code)
    wine.run("reg", "delete", STAND_IN_KEY, "/f")
    wine.unix_path("C:\\stand-in-runtime.log").unlink()
    print("another build of %s replaced the first; the bundled bootstrapper ran, silently" % version)

    code, _ = wine.run("msiexec", "/x", bootstrapper_msi, "/qn", timeout=300)
    check(code == 0, "msiexec /x /qn ended with %d" % code)
    check(not unix_install.exists(), "the install folder is still there")
    check(not common_shortcut.exists() and not user_shortcut.exists(), "the shortcut is still there")
    check(entries() == {}, "Uninstall entries left: %r" % list(entries()))
    check(wine.reg_query("HKLM\\Software\\" + values["identifier"]) is None, "the product's key is still there")
    print("removed")


def msi_tables(msi):
    """Tables of an MSI as {table: {first column: the other columns, a list}}."""
    tables = {}
    for table in ("Property", "Shortcut", "Component", "File", "MsiFileHash", "Registry", "Upgrade"):
        out = subprocess.run(["msiinfo", "export", str(msi), table], stdout=subprocess.PIPE, check=True,
                             text=True).stdout
        rows = [line.split("\t") for line in out.splitlines()[3:] if line]
        tables[table] = {row[0]: row[1:] for row in rows}
    tables["Property"] = {name: row[0] for name, row in tables["Property"].items()}
    names = subprocess.run(["msiinfo", "tables", str(msi)], stdout=subprocess.PIPE, check=True, text=True).stdout
    tables["columns"] = {(table, column): kind for table in names.split() if not table.startswith("_")
                         for column, kind in package.table_columns(msi, table)}
    out = subprocess.run(["msiinfo", "export", str(msi), "_Validation"], stdout=subprocess.PIPE, text=True).stdout
    tables["_Validation"] = {tuple(row[:2]): row[2:] for row in (line.split("\t") for line in out.splitlines()[3:])}
    out = subprocess.run(["msiinfo", "export", str(msi), "_ForceCodepage"], stdout=subprocess.PIPE, check=True,
                         text=True).stdout
    tables["codepage"] = out.split()[0]
    return tables


# The winget manifest schema's required fields, per manifest type.
WINGET_REQUIRED = {
    "version": ("PackageIdentifier", "PackageVersion", "DefaultLocale", "ManifestType", "ManifestVersion"),
    "defaultLocale": ("PackageIdentifier", "PackageVersion", "PackageLocale", "Publisher", "PackageName", "License",
                      "ShortDescription", "ManifestType", "ManifestVersion"),
    "installer": ("PackageIdentifier", "PackageVersion", "Installers", "ManifestType", "ManifestVersion"),
}
WINGET_INSTALLER_REQUIRED = ("Architecture", "InstallerUrl", "InstallerSha256", "InstallerType")


def check_winget_manifest(build_dir, values, msi_tables_of_build):
    import yaml

    manifests = {}
    for path in sorted((build_dir / "package" / "winget").glob("*.yaml")):
        manifest = yaml.safe_load(path.read_text(encoding="utf-8"))
        manifests[manifest.get("ManifestType")] = manifest
    check(sorted(manifests) == sorted(WINGET_REQUIRED), "winget manifest types %r" % sorted(manifests))
    for kind, manifest in manifests.items():
        missing = [field for field in WINGET_REQUIRED[kind] if not manifest.get(field)]
        check(not missing, "the winget %s manifest lacks %r" % (kind, missing))
        check(manifest["PackageVersion"] == values["version"], "winget %s: version" % kind)
    by_type = {}
    for installer in manifests["installer"]["Installers"]:
        missing = [field for field in WINGET_INSTALLER_REQUIRED if not installer.get(field)]
        check(not missing, "a winget installer lacks %r" % missing)
        by_type[installer["InstallerType"]] = installer
    check(sorted(by_type) == ["nullsoft", "wix"], "winget installer types %r" % sorted(by_type))
    files = {"nullsoft": "nolva-setup-%s.exe", "wix": "nolva-%s-x64.msi"}
    for kind, installer in by_type.items():
        name = files[kind] % values["version"]
        check(installer["InstallerSha256"].lower() == sha256(build_dir / "package" / name), "winget %s: SHA-256" % kind)
        check(installer["InstallerUrl"].endswith("/" + name), "winget %s: URL %r" % (kind, installer["InstallerUrl"]))
    check(by_type["nullsoft"]["Scope"] == "user" and by_type["wix"]["Scope"] == "machine", "winget scopes")
    check(by_type["nullsoft"]["ProductCode"] == values["identifier"], "winget: the setup's product code")
    check(by_type["wix"]["ProductCode"] == msi_tables_of_build["Property"]["ProductCode"], "winget: the MSI's code")
    check(by_type["wix"]["AppsAndFeaturesEntries"][0]["UpgradeCode"] == msi_tables_of_build["Property"]["UpgradeCode"],
          "winget: the MSI's upgrade code")
    check(by_type["wix"]["InstallerSwitches"]["InstallLocation"] == 'INSTALLDIR="<INSTALLPATH>"',
          "winget: the MSI's folder switch")
    codes = {entry["InstallerReturnCode"] for entry in by_type["nullsoft"]["ExpectedReturnCodes"]}
    check(codes == {5, 6, 7, 8, 9, 10}, "winget: the setup's return codes %r" % codes)


REGISTRY_KEY_PATH = 0x4  # Component.Attributes: the key path is a Registry row
HKCU = "1"

# The validation rules the package once broke, read from its tables (no validator runs here).
ICE_RULES = [
    ("ICE38/ICE43: a component with a non-advertised shortcut is keyed on its file, not a registry value",
     lambda t: all(not int(t["Component"][row[2]][2]) & REGISTRY_KEY_PATH and t["Component"][row[2]][4] in t["File"]
                   for row in t["Shortcut"].values())),
    ("ICE57: no per-user registry data in the per-machine package",
     lambda t: all(row[0] != HKCU for row in t["Registry"].values())),
    ("File.Version is set for the versioned nolva.exe", lambda t: t["File"]["nolva.exe"][3] != ""),
    ("no MsiFileHash row for a versioned file",
     lambda t: all(t["File"][name][3] == "" for name in t["MsiFileHash"])),
    ("ICE03: a _Validation row for every column, nullable as the column is",
     lambda t: all(t["_Validation"].get(key, ["?"])[0] == ("Y" if kind[0].isupper() else "N")
                   for key, kind in t["columns"].items())),
    ("the database code page is the one its non-ASCII texts are stored in (1252)", lambda t: t["codepage"] == "1252"),
]


# Signing ------------------------------------------------------------------------------------------------------


def summary_revision(msi):
    out = subprocess.run(["msiinfo", "suminfo", str(msi)], stdout=subprocess.PIPE, check=True, text=True).stdout
    return next(line.split(":", 1)[1].strip() for line in out.splitlines() if line.startswith("Revision number"))


def verify_signature(path, ca):
    result = subprocess.run(["osslsigncode", "verify", "-CAfile", str(ca), "-in", str(path)],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    return result.returncode == 0 and "Signature verification: ok" in result.stdout, result.stdout


def case_signing(args, values, build_dir):
    version = values["version"]
    program = build_dir / "nolva.exe"
    built = sha256(program)
    # Certificate and password files live outside the source tree, readable by this user only, for this run.
    work = Path(tempfile.mkdtemp(prefix="nolva-signing-"))
    try:
        os.chmod(work, 0o700)
        password = secrets.token_urlsafe(24)
        password_file = work / "password"
        password_file.touch(mode=0o600)
        password_file.write_text(password + "\n")
        key, cert, p12 = work / "key.pem", work / "cert.pem", work / "signing.p12"
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", str(key), "-out",
                        str(cert), "-days", "2", "-subj", "/CN=Nolva test signing", "-addext",
                        "extendedKeyUsage=codeSigning"], check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        subprocess.run(["openssl", "pkcs12", "-export", "-inkey", str(key), "-in", str(cert), "-out", str(p12),
                        "-passout", "file:" + str(password_file)], check=True)

        env = dict(os.environ, NOLVA_SIGNING_CERTIFICATE=str(p12), NOLVA_SIGNING_PASSWORD_FILE=str(password_file))
        env.pop("NOLVA_SIGNING_PASSWORD", None)
        out = work / "signed"
        started = time.monotonic()
        result = subprocess.run([sys.executable, str(ROOT / "packaging" / "package.py"), "--build-dir",
                                 str(build_dir), "--out-dir", str(out)],
                                env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        print(result.stdout, end="")
        check(result.returncode == 0, "signed packaging failed")
        check(password not in result.stdout, "the password was printed")
        check("signing without a timestamp server" in result.stdout, "no warning about the missing timestamp server")
        print("signed in %.1f s" % (time.monotonic() - started))
        for name in ("nolva.exe", "nolva-setup-%s.exe" % version, "nolva-%s-x64.msi" % version):
            ok, report = verify_signature(out / name, cert)
            check(ok, "%s: signature does not verify:\n%s" % (name, report))
            print("%s: signature verified" % name)
        check(sha256(program) == built, "signing changed the build's nolva.exe")

        # Another build of the same version (signed instead of unsigned) is another product and package.
        signed_msi, unsigned_msi = (msi_tables(folder / ("nolva-%s-x64.msi" % version))["Property"]
                                    for folder in (out, build_dir / "package"))
        check(signed_msi["ProductCode"] != unsigned_msi["ProductCode"], "signed and unsigned MSIs share a ProductCode")
        check(signed_msi["UpgradeCode"] == unsigned_msi["UpgradeCode"], "signing changed the UpgradeCode")
        codes = {summary_revision(folder / ("nolva-%s-x64.msi" % version)) for folder in (out, build_dir / "package")}
        check(len(codes) == 2, "signed and unsigned MSIs share a PackageCode: %r" % codes)

        # The signed setup installs, and what it installs carries the signature.
        with PackagingWine(build_dir, "signing") as wine:
            code, _ = wine.run(out / ("nolva-setup-%s.exe" % version), "/S")
            check(code == 0, "the signed setup ended with %d" % code)
            installed = wine.unix_path(wine.expand("%LOCALAPPDATA%") + "\\Programs\\" + values["product"])
            for name in ("nolva.exe", "uninstall.exe"):
                ok, report = verify_signature(installed / name, cert)
                check(ok, "the installed %s: signature does not verify:\n%s" % (name, report))
                print("installed %s: signature verified" % name)
            entry = wine.reg_query("HKCU\\%s\\%s" % (UNINSTALL, values["identifier"]))
            code = run_command_line(wine, entry["QuietUninstallString"][1])
            check(code == 0, "the signed uninstaller ended with %d" % code)
            check(not (installed / "nolva.exe").exists(), "the signed uninstaller left nolva.exe")
            wine.finished()

        # Without a certificate nothing is signed, and the carried program is the build's, byte for byte.
        for name in ("nolva.exe", "nolva-setup-%s.exe" % version, "nolva-%s-x64.msi" % version):
            ok, _ = verify_signature(build_dir / "package" / name, cert)
            check(not ok, "the unsigned build's %s carries a signature" % name)
        check(sha256(build_dir / "package" / "nolva.exe") == built, "the unsigned package's nolva.exe differs")

        wrong = work / "wrong-password"
        wrong_password = secrets.token_urlsafe(24)
        wrong.write_text(wrong_password + "\n")
        env["NOLVA_SIGNING_PASSWORD_FILE"] = str(wrong)
        result = subprocess.run([sys.executable, str(ROOT / "packaging" / "package.py"), "--build-dir",
                                 str(build_dir), "--out-dir", str(work / "wrong")],
                                env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        print(result.stdout, end="")
        check(result.returncode != 0, "a wrong password did not fail")
        check("wrong password" in result.stdout, "the error does not name the password")
        check(wrong_password not in result.stdout and password not in result.stdout, "a password was printed")
        check(not (work / "wrong" / ("nolva-setup-%s.exe" % version)).exists(), "a wrong password built a package")
    finally:
        shutil.rmtree(work)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--probe")
    parser.add_argument("--launcher")
    parser.add_argument("case", choices=("setup", "msi", "signing"))
    args = parser.parse_args()
    build_dir = Path(args.build_dir).resolve()
    (build_dir / "tests" / "packaging").mkdir(parents=True, exist_ok=True)
    try:
        values = package.product_values(build_dir, None)
        if args.case == "signing":
            case_signing(args, values, build_dir)
        else:
            with PackagingWine(build_dir, args.case) as wine:
                (case_setup if args.case == "setup" else case_msi)(wine, args, values, build_dir)
                wine.finished()
    except (Failure, package.PackagingError, subprocess.TimeoutExpired, subprocess.CalledProcessError) as failure:
        print("FAIL: %s" % failure, file=sys.stderr)
        return 1
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
