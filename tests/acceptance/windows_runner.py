#!/usr/bin/env python3
"""What a Windows machine offers the acceptance suite, printed before it runs; on a hosted runner, its set-up.

    python windows_runner.py [--crash-dumps <folder>] [--github-env]

Prints the Windows build, whether this process is elevated, and every registry value the program's runtime search
reads (for each channel, ClientState's EBWebView, then Clients' pv and location, per machine in the 32-bit view and
per user) with whether the web-view module each leads to exists. --crash-dumps turns Windows Error Reporting's
dialogs off and has it write nolva.exe's crash dumps into <folder> (machine-wide: needs an elevated process).
--github-env points TEMP and TMP at the runner's own temporary folder for the later steps (hosted runners give a
short 8.3 name).
"""

import argparse
import ctypes
import os
import sys
import winreg

CHANNELS = (("Stable", "{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"), ("Beta", "{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}"),
            ("Dev", "{0D50BFEC-CD6A-4F9A-964C-C7416E3ACB10}"), ("Canary", "{65C35B14-6C1D-4122-AC46-7148CC9D6497}"),
            ("Internal", "{BE59E8FD-089A-411B-A3B0-051D9E417818}"))
MODULE = r"EBWebView\x64\EmbeddedBrowserWebView.dll"
WER = r"Software\Microsoft\Windows\Windows Error Reporting"


def value(root, key, name):
    try:
        with winreg.OpenKeyEx(root, key, 0, winreg.KEY_QUERY_VALUE | winreg.KEY_WOW64_32KEY) as handle:
            return str(winreg.QueryValueEx(handle, name)[0])
    except OSError:
        return None


def print_runtime_values():
    print("Windows build %d; this process is %selevated" % (sys.getwindowsversion().build,
                                                            "" if ctypes.windll.shell32.IsUserAnAdmin() else "not "))
    for channel, guid in CHANNELS:
        for place, root in (("HKLM (32-bit view)", winreg.HKEY_LOCAL_MACHINE), ("HKCU", winreg.HKEY_CURRENT_USER)):
            state = value(root, r"Software\Microsoft\EdgeUpdate\ClientState" + "\\" + guid, "EBWebView")
            version = value(root, r"Software\Microsoft\EdgeUpdate\Clients" + "\\" + guid, "pv")
            location = value(root, r"Software\Microsoft\EdgeUpdate\Clients" + "\\" + guid, "location")
            if state is None and version is None and location is None:
                continue
            state_module = os.path.isfile(os.path.join(state, MODULE)) if state else False
            clients_module = os.path.isfile(os.path.join(location, version, MODULE)) if location and version else False
            print("%s %s: ClientState EBWebView=%r (module %s); Clients pv=%r location=%r (module %s)"
                  % (channel, place, state, "found" if state_module else "missing", version, location,
                     "found" if clients_module else "missing"))


def report_crashes(folder):
    os.makedirs(folder, exist_ok=True)
    with winreg.CreateKeyEx(winreg.HKEY_LOCAL_MACHINE, WER, 0, winreg.KEY_SET_VALUE) as handle:
        winreg.SetValueEx(handle, "DontShowUI", 0, winreg.REG_DWORD, 1)
    with winreg.CreateKeyEx(winreg.HKEY_LOCAL_MACHINE, WER + r"\LocalDumps\nolva.exe", 0,
                            winreg.KEY_SET_VALUE) as handle:
        winreg.SetValueEx(handle, "DumpFolder", 0, winreg.REG_EXPAND_SZ, os.path.abspath(folder))
        winreg.SetValueEx(handle, "DumpType", 0, winreg.REG_DWORD, 1)  # a mini dump
    print("Windows Error Reporting: no dialogs; nolva.exe's crash dumps go to %s" % os.path.abspath(folder))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--crash-dumps")
    parser.add_argument("--github-env", action="store_true")
    args = parser.parse_args()
    print_runtime_values()
    if args.crash_dumps:
        report_crashes(args.crash_dumps)
    if args.github_env:
        temp = os.environ["RUNNER_TEMP"]
        with open(os.environ["GITHUB_ENV"], "a", encoding="utf-8") as env:
            env.write("TEMP=%s\nTMP=%s\n" % (temp, temp))
        print("TEMP and TMP: %s" % temp)
    return 0


if __name__ == "__main__":
    sys.exit(main())
