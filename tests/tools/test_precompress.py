#!/usr/bin/python3
"""tools/precompress.py: the copies beside each file hold the file's bytes, are
the same bytes on every run, are left out where they would not be smaller,
replace the copies of an earlier run, and the budget stops the build."""
import gzip
import os
import random
import subprocess
import sys
import tempfile
import unittest

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCRIPT = os.path.join(REPO, "tools", "precompress.py")


def run(folder, *args):
    return subprocess.run([sys.executable, SCRIPT, folder, *args], capture_output=True, text=True)


def read(path):
    with open(path, "rb") as f:
        return f.read()


class Precompress(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.folder = self.dir.name
        self.files = {
            "board.js": b"export const SIZE = 20;\n" * 400,
            "index.html": b"<!DOCTYPE html><title>quorna-board</title>\n" + b"<p>cell</p>\n" * 100,
            # Bytes no compressor can shrink, as a PNG's or a compressed engine's.
            "icon.png": random.Random(7).randbytes(3000),
        }
        for name, data in self.files.items():
            with open(os.path.join(self.folder, name), "wb") as f:
                f.write(data)

    def tearDown(self):
        self.dir.cleanup()

    def path(self, name):
        return os.path.join(self.folder, name)

    def test_copies_hold_the_files_and_are_the_same_each_run(self):
        # A copy from an earlier run of a file that no longer compresses goes.
        with open(self.path("icon.png.br"), "wb") as f:
            f.write(b"stale")
        self.assertEqual(run(self.folder).returncode, 0)
        first = {name: read(self.path(name)) for name in os.listdir(self.folder)}
        self.assertEqual(sorted(first), ["board.js", "board.js.br", "board.js.gz", "icon.png",
                                         "index.html", "index.html.br", "index.html.gz"])
        for name in ("board.js", "index.html"):
            self.assertEqual(gzip.decompress(first[name + ".gz"]), self.files[name])
            brotli = subprocess.run(["brotli", "-d", "-c", self.path(name + ".br")], capture_output=True, check=True)
            self.assertEqual(brotli.stdout, self.files[name])
            self.assertLess(len(first[name + ".br"]), len(self.files[name]))
            # No time stamp in the gzip header: a rebuild gives the same package.
            self.assertEqual(first[name + ".gz"][4:8], b"\0\0\0\0")
        self.assertEqual(run(self.folder).returncode, 0)
        self.assertEqual({name: read(self.path(name)) for name in os.listdir(self.folder)}, first)

    def test_budgets_count_each_file_as_sent_and_as_it_is(self):
        self.assertEqual(run(self.folder).returncode, 0)
        plain = sum(len(data) for data in self.files.values())
        # As sent: each file at the smallest of itself and its copies.
        sent = 0
        for name in self.files:
            sizes = [len(self.files[name])] + [os.path.getsize(self.path(name + s))
                                               for s in (".br", ".gz") if os.path.exists(self.path(name + s))]
            sent += min(sizes)
        self.assertLess(sent, plain)
        self.assertEqual(run(self.folder, "--budget", str(sent), "--plain-budget", str(plain)).returncode, 0)
        for option, total, largest in (("--budget", sent, "icon.png 3000"),
                                       ("--plain-budget", plain, "board.js %d" % len(self.files["board.js"]))):
            with self.subTest(option):
                over = run(self.folder, option, str(total - 1))
                self.assertNotEqual(over.returncode, 0)
                self.assertIn("%d bytes, over the budget of %d" % (total, total - 1), over.stderr)
                # The largest file leads the list, so the message says what to cut.
                self.assertIn("the largest: " + largest, over.stderr)

    def test_a_first_visit_leaves_out_the_panels_and_the_analysis_loaded_when_asked_for(self):
        # board.js loads panel.js when asked; panel.js alone imports deep.js,
        # and shares shared.js with the start, which a first visit needs.
        modules = {
            "board.js": b'import { A } from "./shared.js";\nconst later = () => import("./panel.js");\n',
            "shared.js": b"export const A = 1;\n",
            "panel.js": b'import { A } from "./shared.js";\nexport { B } from "./deep.js";\n' + b"// panel\n" * 300,
            "deep.js": b"export const B = 2;\n" + b"// deep\n" * 300,
            # The analysis's module, fetched by the view's and the review's workers.
            "quorna-engine.wasm": os.urandom(4000),
        }
        for name, data in modules.items():
            with open(self.path(name), "wb") as f:
                f.write(data)
        self.assertEqual(run(self.folder).returncode, 0)
        as_sent = lambda name: min([os.path.getsize(self.path(name))] + [
            os.path.getsize(self.path(name + s)) for s in (".br", ".gz") if os.path.exists(self.path(name + s))])
        first = sum(as_sent(name) for name in ("board.js", "shared.js", "index.html", "icon.png"))
        everything = first + as_sent("panel.js") + as_sent("deep.js") + as_sent("quorna-engine.wasm")
        self.assertEqual(run(self.folder, "--budget", str(first)).returncode, 0)
        over = run(self.folder, "--budget", str(first - 1))
        self.assertIn("a first visit is sent %d bytes" % first, over.stderr)
        self.assertLess(first, everything)


if __name__ == "__main__":
    unittest.main()
