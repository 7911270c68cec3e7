#!/usr/bin/env python3
"""The hosted-runner workflow cannot run here: this checks that it parses, has the shape the README describes,
runs the commands the README's "Checking on real Windows" section gives, and that the Windows launcher at least
compiles (its ctypes calls need Windows)."""

import ast
import pathlib
import re
import sys
import unittest

import yaml

WORKFLOW = README = None
HERE = pathlib.Path(__file__).resolve().parent


def readme_commands():
    text = README.read_text(encoding="utf-8")
    section = text.split("## Checking on real Windows", 1)[1].split("\n## ", 1)[0]
    blocks = re.findall(r"```[a-z]*\n(.*?)```", section, re.S)
    return [line.split(" #", 1)[0].strip() for block in blocks for line in block.splitlines() if line.strip()]


def as_pattern(command):
    # A word with a placeholder in angle brackets ("nolva-<version>-x64.msi") stands for one word the workflow
    # fills in its own way.
    return re.compile(r"\s+".join(r"\S+" if re.search(r"<[a-z ]+>", word) else re.escape(word)
                                  for word in command.split()))


class Workflow(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.flow = yaml.safe_load(WORKFLOW.read_text(encoding="utf-8"))
        cls.jobs = cls.flow["jobs"]

    def steps(self, job):
        return self.jobs[job]["steps"]

    def runs(self, job):
        return [line.strip() for step in self.steps(job) for line in step.get("run", "").splitlines()]

    def windows_job(self):
        found = [name for name, job in self.jobs.items() if str(job["runs-on"]).startswith("windows")]
        self.assertEqual(len(found), 1, found)
        return found[0]

    def test_packages_are_built_on_linux_and_handed_to_the_windows_job(self):
        triggers = self.flow.get("on", self.flow.get(True))  # YAML 1.1 reads a bare on as true
        self.assertIn("workflow_dispatch", triggers)
        windows = self.windows_job()
        builder = self.jobs[windows]["needs"]
        self.assertIn("ubuntu", self.jobs[builder]["runs-on"])
        self.assertEqual(self.jobs[builder]["container"], "debian:12")
        self.assertIn("scripts/package", self.runs(builder))
        uploaded = [s["with"] for s in self.steps(builder) if s.get("uses", "").startswith("actions/upload-artifact")]
        downloaded = [s["with"] for s in self.steps(windows)
                      if s.get("uses", "").startswith("actions/download-artifact")]
        self.assertEqual([u["name"] for u in uploaded], [d["name"] for d in downloaded])
        self.assertEqual(uploaded[0]["path"].rstrip("/"), "build/windows/package")

    def test_the_windows_job_runs_the_readme_commands_and_keeps_the_report_whatever_the_outcome(self):
        commands = readme_commands()
        self.assertGreaterEqual(len(commands), 2, commands)
        runs = self.runs(self.windows_job())
        for command in commands:
            pattern = as_pattern(command)
            self.assertTrue(any(pattern.search(line) for line in runs), "the workflow never runs: " + command)
        suite = next(line for line in runs if "run_acceptance.py" in line)
        out = re.search(r"--out (\S+)", suite).group(1)
        kept = [s for s in self.steps(self.windows_job()) if s.get("uses", "").startswith("actions/upload-artifact")]
        self.assertEqual([(s.get("if"), s["with"]["path"].rstrip("/")) for s in kept], [("always()", out)])
        self.assertTrue(any("setup-python" in s.get("uses", "") for s in self.steps(self.windows_job())))

    def test_the_suite_it_names_exists_and_the_windows_launcher_compiles(self):
        self.assertTrue((HERE / "run_acceptance.py").is_file())
        tree = ast.parse((HERE / "launch_windows.py").read_text(encoding="utf-8"))
        defined = {node.name for node in tree.body if isinstance(node, ast.FunctionDef)}
        linux = ast.parse((HERE / "launch_linux.py").read_text(encoding="utf-8"))
        wanted = {node.name for node in linux.body if isinstance(node, ast.FunctionDef)} - {"xdotool", "children"}
        self.assertLessEqual(wanted, defined)  # both launchers offer the suite the same operations


if __name__ == "__main__":
    WORKFLOW, README = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    unittest.main(argv=sys.argv[:1], verbosity=2)
