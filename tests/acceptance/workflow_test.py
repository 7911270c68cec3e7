#!/usr/bin/env python3
"""The hosted-runner workflow cannot run here: this checks that it parses, has the shape docs/windows.md describes,
runs the commands its "Checking on real Windows" and "Building on Windows" sections give, that the
presets those commands name are ones CMake reads, and that the Windows scripts at least compile (their ctypes and
registry calls need Windows)."""

import ast
import json
import pathlib
import re
import subprocess
import sys
import unittest

import yaml

WORKFLOW = WINDOWS_DOC = CMAKE = None
HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parents[1]
# What the build on Windows takes from pacman, by what needs it: the compilers and binutils (windres), CMake and
# the presets' generator, pkg-config for Brotli, Python for the build-time scripts, the libraries, and node for
# the regex differential test.
BUILD_NEEDS = {"toolchain", "cmake", "ninja", "pkgconf", "python", "nlohmann-json", "brotli", "gtest", "nodejs"}


def section(name):
    text = WINDOWS_DOC.read_text(encoding="utf-8")
    return text.split("## " + name, 1)[1].split("\n## ", 1)[0]


def readme_commands(name):
    blocks = re.findall(r"```[a-z]*\n(.*?)```", section(name), re.S)
    return [line.split(" #", 1)[0].strip() for block in blocks for line in block.splitlines() if line.strip()]


def as_pattern(command):
    # A word with a placeholder in angle brackets ("nolva-<version>-x64.msi", "<log file>") stands for one word the
    # workflow fills in its own way.
    command = re.sub(r"<([a-z]+) ([a-z]+)>", r"<\1_\2>", command)
    return re.compile(r"\s+".join(r"\S+" if re.search(r"<[a-z_]+>", word) else re.escape(word)
                                  for word in command.split()))


class Workflow(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.flow = yaml.safe_load(WORKFLOW.read_text(encoding="utf-8"))
        cls.jobs = cls.flow["jobs"]

    def steps(self, job):
        return self.jobs[job]["steps"]

    def runs(self, job, steps=None):
        return [line.strip() for step in (steps or self.steps(job)) for line in step.get("run", "").splitlines()
                if line.strip()]

    def windows_jobs(self):
        return [name for name, job in self.jobs.items() if str(job["runs-on"]).startswith("windows")]

    def installing_job(self):
        found = [name for name in self.windows_jobs() if "needs" in self.jobs[name]]
        self.assertEqual(len(found), 1, found)
        return found[0]

    def building_job(self):
        found = [name for name in self.windows_jobs()
                 if any(s.get("uses", "").startswith("msys2/setup-msys2") for s in self.steps(name))]
        self.assertEqual(len(found), 1, found)
        return found[0]

    def uploads(self, job):
        return [s for s in self.steps(job) if s.get("uses", "").startswith("actions/upload-artifact")]

    def suite_is_run_and_its_report_kept(self, job, program):
        runs = self.runs(job)
        suite = [line for line in runs if "run_acceptance.py" in line]
        self.assertEqual(len(suite), 1, suite)
        self.assertIn("--program %s" % program, suite[0])
        out = re.search(r"--out (\S+)", suite[0]).group(1)
        kept = [(s["with"]["path"].rstrip("/"), s["with"]["name"]) for s in self.uploads(job) if s.get("if") ==
                "always()"]
        self.assertEqual([path for path, _ in kept], [out])
        # The runner is prepared before the suite runs, and its crash dumps are kept when a step fails.
        runner = [i for i, line in enumerate(runs) if "windows_runner.py" in line]
        self.assertEqual(len(runner), 1, runner)
        self.assertLess(runner[0], runs.index(suite[0]))
        dumps = re.search(r'--crash-dumps "?%RUNNER_TEMP%\\([^" ]+)"?', runs[runner[0]]).group(1)
        self.assertIn("--github-env", runs[runner[0]])
        on_failure = [s["with"]["path"] for s in self.uploads(job) if s.get("if") == "failure()"]
        self.assertEqual(on_failure, ["${{ runner.temp }}/%s/" % dumps])
        python = [s for s in self.steps(job) if "setup-python" in s.get("uses", "")]
        self.assertEqual([s["with"].get("architecture") for s in python], ["x64"])  # 32-bit is refused
        return kept[0][1]

    def test_packages_are_built_on_linux_and_handed_to_the_installing_job(self):
        triggers = self.flow.get("on", self.flow.get(True))  # YAML 1.1 reads a bare on as true
        self.assertIn("workflow_dispatch", triggers)
        windows = self.installing_job()
        builder = self.jobs[windows]["needs"]
        self.assertIn("ubuntu", self.jobs[builder]["runs-on"])
        self.assertEqual(self.jobs[builder]["container"], "debian:12")
        self.assertIn("scripts/package", self.runs(builder))
        uploaded = [s["with"] for s in self.uploads(builder)]
        downloaded = [s["with"] for s in self.steps(windows)
                      if s.get("uses", "").startswith("actions/download-artifact")]
        self.assertEqual([u["name"] for u in uploaded], [d["name"] for d in downloaded])
        self.assertEqual(uploaded[0]["path"].rstrip("/"), "build/windows/package")

    def test_every_job_has_a_time_limit_and_the_windows_jobs_a_current_runner(self):
        for name, job in self.jobs.items():
            self.assertIsInstance(job.get("timeout-minutes"), int, name)
            self.assertTrue(0 < job["timeout-minutes"] < 360, name)  # 360 is the default it replaces
        self.assertEqual(len(self.windows_jobs()), 2, self.windows_jobs())
        for name in self.windows_jobs():
            self.assertEqual(self.jobs[name]["runs-on"], "windows-2025", name)

    def test_the_installing_job_runs_the_readme_commands_checks_msiexec_and_keeps_its_log(self):
        commands = readme_commands("Checking on real Windows")
        self.assertGreaterEqual(len(commands), 3, commands)
        job = self.installing_job()
        runs = self.runs(job)
        for command in commands:
            pattern = as_pattern(command)
            self.assertTrue(any(pattern.search(line) for line in runs), "the workflow never runs: " + command)
        msiexec = next(i for i, line in enumerate(runs) if "msiexec /i" in line)
        self.assertIn("start \"\" /wait", runs[msiexec])  # cmd waits for msiexec and gets its code only so
        log = re.search(r"/l\*vx (\S+)", runs[msiexec]).group(1)
        after = runs[msiexec + 1:]
        self.assertIn("%ERRORLEVEL%", after[0])
        self.assertTrue(any(re.search(r"if not .*==\"0\" exit /b [1-9]", line) for line in after), after)
        report = self.suite_is_run_and_its_report_kept(job, '"C:\\Program Files\\Nolva\\nolva.exe"')
        out = next(s["with"]["path"].rstrip("/") for s in self.uploads(job) if s["with"]["name"] == report)
        self.assertTrue(log.startswith(out + "\\"), "the msiexec log %s is not kept with the report" % log)

    def test_the_building_job_runs_exactly_the_readme_build_commands_then_the_suite_on_its_program(self):
        job = self.building_job()
        setup = next(s for s in self.steps(job) if s.get("uses", "").startswith("msys2/setup-msys2"))
        self.assertEqual(setup["with"]["msystem"], "MINGW64")
        in_msys2 = [s for s in self.steps(job) if s.get("shell") == "msys2 {0}"]
        self.assertEqual(self.runs(job, in_msys2), readme_commands("Building on Windows"))
        preset = json.loads((ROOT / "CMakePresets.json").read_text(encoding="utf-8"))
        configure = next(p for p in preset["configurePresets"] if p["name"] == "msys2")
        program = configure["binaryDir"].replace("${sourceDir}/", "").replace("/", "\\") + "\\nolva.exe"
        self.suite_is_run_and_its_report_kept(job, program)

    def test_the_build_commands_name_presets_cmake_reads_and_every_package_the_build_needs(self):
        commands = readme_commands("Building on Windows")
        pacman = [c for c in commands if c.startswith("pacman ")]
        self.assertEqual(len(pacman), 1, pacman)
        packages = {word[len("mingw-w64-x86_64-"):] for word in pacman[0].split()
                    if word.startswith("mingw-w64-x86_64-")}
        self.assertEqual(packages, BUILD_NEEDS)
        self.assertIn("--noconfirm", pacman[0])  # a job cannot answer a prompt
        named = {(kind, match) for command in commands
                 for kind, match in re.findall(r"^(cmake|cmake --build|ctest) --preset (\S+)$", command)}
        self.assertEqual(named, {("cmake", "msys2"), ("cmake --build", "msys2"), ("ctest", "msys2")})
        preset = json.loads((ROOT / "CMakePresets.json").read_text(encoding="utf-8"))
        configure = next(p for p in preset["configurePresets"] if p["name"] == "msys2")
        self.assertNotIn("toolchainFile", configure)  # the shell's own compilers, not the Debian cross toolchain
        self.assertEqual(next(p for p in preset["testPresets"] if p["name"] == "msys2")["filter"]["include"]["label"],
                         "unit")
        listed = subprocess.run([CMAKE, "--list-presets=all"], cwd=ROOT, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, text=True, check=True).stdout
        sections = listed.split("Available ")
        for kind in ("configure", "build", "test"):
            part = next(p for p in sections if p.startswith(kind + " presets"))
            self.assertIn('"msys2"', part, kind)

    def test_the_suite_it_names_exists_and_the_windows_scripts_compile(self):
        self.assertTrue((HERE / "run_acceptance.py").is_file())
        tree = ast.parse((HERE / "launch_windows.py").read_text(encoding="utf-8"))
        ast.parse((HERE / "windows_runner.py").read_text(encoding="utf-8"))
        defined = {node.name for node in tree.body if isinstance(node, (ast.FunctionDef, ast.ClassDef))}
        linux = ast.parse((HERE / "launch_linux.py").read_text(encoding="utf-8"))
        wanted = {node.name for node in linux.body
                  if isinstance(node, (ast.FunctionDef, ast.ClassDef))} - {"xdotool", "children"}
        self.assertLessEqual(wanted, defined)  # both launchers offer the suite the same operations


if __name__ == "__main__":
    WORKFLOW, WINDOWS_DOC, CMAKE = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2]), sys.argv[3]
    unittest.main(argv=sys.argv[:1], verbosity=2)
