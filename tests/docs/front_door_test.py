#!/usr/bin/env python3
"""The newcomer's path through the README and docs/: the commands the README gives exist and run, every link of
the README and of docs/ leads to a file of the repository, and every repository path the README names exists.

Usage: front_door_test.py <repository>"""

import pathlib
import re
import sys
import unittest

ROOT = None


def documents():
    return [ROOT / "README.md", *sorted((ROOT / "docs").glob("*.md"))]


class FrontDoor(unittest.TestCase):
    def test_the_commands_of_the_readme_exist_and_are_executable(self):
        text = (ROOT / "README.md").read_text(encoding="utf-8")
        blocks = re.findall(r"```sh\n(.*?)```", text, re.S)
        commands = [line.split("#", 1)[0].split() for block in blocks for line in block.splitlines()]
        scripts = {words[0] for words in commands if words and words[0].startswith("scripts/")}
        self.assertTrue({"scripts/run", "scripts/test"} <= scripts, scripts)
        for script in scripts:
            path = ROOT / script
            self.assertTrue(path.is_file() and path.stat().st_mode & 0o111, script)
        # The options the README shows are ones the scripts take.
        for words in commands:
            for option in words[1:]:
                if option.startswith("--") and words[0].startswith("scripts/"):
                    self.assertIn(option, (ROOT / words[0]).read_text(encoding="utf-8"), " ".join(words))

    def test_every_link_leads_to_a_file_of_the_repository(self):
        for document in documents():
            for target in re.findall(r"\]\(([^)#\s]+)(?:#[^)]*)?\)", document.read_text(encoding="utf-8")):
                if re.match(r"[a-z]+:", target):
                    continue
                with self.subTest(document=document.name, link=target):
                    self.assertTrue((document.parent / target).exists())

    def test_the_paths_the_readme_names_exist(self):
        text = (ROOT / "README.md").read_text(encoding="utf-8")
        paths = set(re.findall(r"`((?:src|platform|host|permissions|docs|scripts|config|assets|tests)/[\w./-]+)`", text))
        self.assertGreater(len(paths), 5)
        for path in sorted(paths):
            with self.subTest(path=path):
                self.assertTrue((ROOT / path).exists())


if __name__ == "__main__":
    ROOT = pathlib.Path(sys.argv[1])
    unittest.main(argv=sys.argv[:1], verbosity=2)
