#!/usr/bin/python3
"""tools/web_site.py: the static site's index.html carries the modules of
the page's start, the panels stay beside it for when they are first asked
for, the service worker keeps every file, and the same inputs give the same
bytes. (The site playing in a browser is tests/web/test_web_browser.py.)"""
import json
import os
import re
import subprocess
import sys
import tempfile
import unittest

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(REPO, "tools"))
import precompress  # noqa: E402

PAGE = os.path.join(REPO, "board", "web")
SCRIPT = os.path.join(REPO, "tools", "web_site.py")


def read(path):
    with open(path, "rb") as f:
        return f.read()


def build(folder):
    """The site from the page and stand-ins for the engine's two modules."""
    for name in ("quorna-engine.wasm", "quorna-play.wasm"):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(b"\0asm\1\0\0\0" + name.encode())
    subprocess.run([sys.executable, SCRIPT, folder], check=True, capture_output=True)
    site = os.path.join(folder, "site")
    return {name: read(os.path.join(site, name)) for name in sorted(os.listdir(site))}


class WebSite(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        cls.files = build(cls.dir.name)

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    def test_the_start_is_in_the_page_and_the_panels_stay_beside_it(self):
        index = self.files["index.html"].decode()
        self.assertEqual(re.findall(r'<script[^>]*src="([^"]+)"', index), ["offline.js"])
        self.assertNotIn("modulepreload", index)
        carried = set(json.loads(re.search(r"var sources = (.*);\n", index).group(1).replace("<\\/", "</")))
        # What a first visit runs: board.js with all it imports, and the
        # engine's worker pipe, which a site without a server opens at once.
        for name in precompress.closure(PAGE, ["board.js", "pipe_worker.js"]):
            self.assertIn(name, carried)
            self.assertNotIn(name, self.files, "a module of the start is in index.html only")
        # The panels are files beside it, each module of the page in one place.
        later = precompress.later_modules(PAGE, sorted(carried))
        self.assertIn("view.js", later)
        self.assertIn("review_panel.js", later)
        modules = {n for n in os.listdir(PAGE) if n.endswith(".js") and n not in ("engine_worker.js", "opened.js")}
        self.assertEqual(carried | {n for n in modules if n in self.files}, modules)
        self.assertFalse(carried & later)

    def test_the_service_worker_keeps_the_start_at_once_and_the_panels_after(self):
        sw = self.files["sw.js"].decode()
        listed = json.loads(re.search(r"const FILES = (.*);", sw).group(1))
        later = json.loads(re.search(r"const LATER = (.*);", sw).group(1))
        self.assertIn("index.html", listed)
        self.assertIn("quorna-play.wasm", listed)
        self.assertIn("view.js", later)
        self.assertIn("quorna-engine.wasm", later)
        served = {n for n in self.files if not n.endswith((".br", ".gz"))} - {"sw.js"}
        self.assertEqual(set(listed) | set(later), served | {"./"})

    def test_the_same_inputs_give_the_same_bytes(self):
        with tempfile.TemporaryDirectory() as again:
            self.assertEqual(build(again), self.files)


if __name__ == "__main__":
    unittest.main()
