#!/usr/bin/env python3
"""Writes NAME.br (Debian's brotli, -q 11) and NAME.gz (gzip -9, no name nor
time stamp) beside every file of a folder of the board's page, for a server
that sends a file's compressed copy to a browser that accepts it, and checks
what a first visit is sent against a budget:

    precompress.py FOLDER [--budget BYTES] [--plain-budget BYTES]

A copy is written only where it is smaller than the file (a PNG is compressed
already), so a server that finds none sends the file as it is. Copies left from
an earlier run are replaced or removed. A first visit fetches every file of the
folder but the panels the page loads only when first asked for (the modules
board.js imports with import(), and the modules only they import) and the
analysis's WebAssembly, each as
the smallest of the file and its copies; over the budget (BUDGET, 118 kB), or
with all the files over PLAIN_BUDGET as they are (what a host that does not
compress sends), the script names the largest files and fails.
Only the standard library and the brotli program; the same files give the same bytes.
"""
import argparse
import gzip
import os
import re
import shutil
import subprocess
import sys

ENCODINGS = (".br", ".gz")
# The most bytes a phone's first visit may be sent. The aim was 120 kB, on a
# slow 4G (1.6 Mbit/s) about 0.6 s of transfer; the start reached 136 kB, then
# 109 kB once Quorna's view (its words and the glossary with it) loaded when
# first asked for, and the worker that plays loaded the engine alone, the
# analysis's module left to the view's and the review's workers; the words
# of one vocabulary for the review and practice brought it to 110.2 kB, and
# boards of 5 to 22, the renju rule's referee and two people on one board in
# the game, its records and its manager to 117 kB (the set-up board of a
# position by hand loads when first asked for). The build holds it at 118 kB;
# the site's start joined inside its page, one stream, is sent 108.7 kB.
BUDGET = 118_000
# All the files as they are: the site was 381 kB when the review came into the
# page (its engine module 191 kB of it), past the 300 kB it had kept to, and
# 492 kB once the facts, practice, suggestions and the glossary came in; a
# tenth more leaves room to grow. The engine alone for the worker that plays
# (quorna-play.wasm, 161 kB, most of it the C++ library's streams) came in
# beside it so that a first visit fetches no analysis: 681 kB, and room again;
# 735 kB once boards of every size, renju's referee and positions set up by
# hand came into the page, and room again.
PLAIN_BUDGET = 780_000
# The page's start: the module every other one of its start is imported from.
START = "board.js"
# Files beside the modules that the page fetches only when first asked for:
# the analysis's WebAssembly, which the workers of Quorna's view and of the
# review load (the engine that plays has quorna-play.wasm).
LATER_FILES = ("quorna-engine.wasm",)
STATIC_IMPORT = re.compile(r'^\s*(?:import|export)\b[^;]*?\bfrom\s*"\./([\w.-]+\.js)"', re.M)
DYNAMIC_IMPORT = re.compile(r'\bimport\(\s*"\./([\w.-]+\.js)"\s*\)')
PRELOAD = re.compile(r'<link rel="modulepreload" href="([\w.-]+\.js)">')


def compressed(path, suffix):
    data = open(path, "rb").read()
    if suffix == ".gz":
        return gzip.compress(data, 9, mtime=0)
    return subprocess.run([BROTLI, "-q", "11", "-c", path], check=True, stdout=subprocess.PIPE).stdout


def precompress(folder):
    """{name: (bytes, bytes as sent)} of every file, its copies written beside it."""
    names = sorted(name for name in os.listdir(folder) if os.path.isfile(os.path.join(folder, name)))
    # An earlier run's copies go first, or they would be counted as files.
    for name in names:
        if name.endswith(ENCODINGS):
            os.remove(os.path.join(folder, name))
    sizes = {}
    for name in names:
        if name.endswith(ENCODINGS):
            continue
        path = os.path.join(folder, name)
        plain = os.path.getsize(path)
        sent = plain
        for suffix in ENCODINGS:
            data = compressed(path, suffix)
            if len(data) < plain:
                with open(path + suffix, "wb") as f:
                    f.write(data)
                sent = min(sent, len(data))
        sizes[name] = (plain, sent)
    return sizes


def imports(folder, name, pattern):
    path = os.path.join(folder, name)
    return set(pattern.findall(open(path, encoding="utf-8").read())) if os.path.isfile(path) else set()


def closure(folder, names):
    """names and every module they import statically, and those modules' own."""
    seen, todo = set(), list(names)
    while todo:
        name = todo.pop()
        if name not in seen:
            seen.add(name)
            todo.extend(imports(folder, name, STATIC_IMPORT))
    return seen


def later_modules(folder, preloaded=None):
    """The files a first visit does not load: the modules the page's start
    imports only when first asked for (the panels, Quorna's view; a stored
    game's checks, imported only when there is a stored game), and what only
    they import, but not those the page asks for at once anyway (preloaded:
    by default the ones its index.html names in a modulepreload link); and
    LATER_FILES."""
    if not os.path.isfile(os.path.join(folder, START)):
        return set()
    if preloaded is None:
        index = os.path.join(folder, "index.html")
        preloaded = PRELOAD.findall(open(index, encoding="utf-8").read()) if os.path.isfile(index) else []
    start = closure(folder, [START])
    asked = set().union(*(imports(folder, name, DYNAMIC_IMPORT) for name in start)) - set(preloaded)
    modules = closure(folder, asked) - start - closure(folder, preloaded)
    return {name for name in modules | set(LATER_FILES) if os.path.isfile(os.path.join(folder, name))}


def check(folder, sizes, budget=BUDGET, plain_budget=PLAIN_BUDGET, later=None):
    """Fails, naming the largest files, when a first visit is sent more than
    budget or all the files are more than plain_budget; else the bytes a
    first visit is sent. later: the files a first visit does not load, by
    default later_modules(folder) (a site whose start is joined into one file
    knows them from the page it was made from)."""
    if later is None:
        later = later_modules(folder)
    plain = sum(p for p, _ in sizes.values())
    sent = sum(s for name, (_, s) in sizes.items() if name not in later)
    for what, total, most, column in (("a first visit is sent", sent, budget, 1),
                                      ("the files are, uncompressed,", plain, plain_budget, 0)):
        if total > most:
            counted = {n: v for n, v in sizes.items() if column == 0 or n not in later}
            largest = sorted(counted.items(), key=lambda item: -item[1][column])[:5]
            sys.exit("precompress: %s: %s %d bytes, over the budget of %d; the largest: %s" % (
                folder, what, total, most, ", ".join("%s %d" % (n, s[column]) for n, s in largest)))
    return sent


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("folder")
    parser.add_argument("--budget", type=int, default=BUDGET, help="most bytes a first visit is sent")
    parser.add_argument("--plain-budget", type=int, default=PLAIN_BUDGET, help="most bytes of the files as they are")
    options = parser.parse_args(argv[1:])
    sizes = precompress(options.folder)
    sent = check(options.folder, sizes, options.budget, options.plain_budget)
    print("precompress: %s, %d files, %d bytes, %d as sent" % (
        options.folder, len(sizes), sum(p for p, _ in sizes.values()), sent))
    return 0


def require_brotli():
    if not BROTLI:
        sys.exit("precompress: brotli not found; install Debian's brotli (bash tools/install_deps.sh)")


BROTLI = shutil.which("brotli")
if __name__ == "__main__":
    require_brotli()
    sys.exit(main(sys.argv))
