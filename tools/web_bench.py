#!/usr/bin/env python3
"""The web build's figures in headless Chromium, the site served on loopback by
python3 -m http.server:

    /usr/bin/python3 tools/web_bench.py [WEB_BUILD] [--rounds N]

- the site's size: every file of it (a first visit fetches them all, the service
  worker included), as served and gzipped (-9);
- from opening the page to a playable board (Quorna named in the engine list
  and the board drawn), in a fresh profile, and to Quorna's first reply;
- in the site's Web Worker (engine_worker.js): a move at 100 stones (the
  benchmark positions of bench/positions.txt, each as START and a BOARD block:
  the reading, the search and the reply; N rounds each) and the analysis of the
  same positions, each timed from its last line sent to its answer's line.
Needs chromium, chromedriver and Debian's python3-selenium. Prints one line per
figure.
"""
import argparse
import gzip
import os
import socket
import subprocess
import sys
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)

MARKS = """
window.__quornaMarks = {};
new MutationObserver(function () {
  var marks = window.__quornaMarks;
  var engine = document.getElementById("engine");
  if (!marks.playable && engine && engine.options.length && document.querySelector("rect.cell")) {
    marks.playable = performance.now();
  }
  if (!marks.reply && document.querySelectorAll("circle.stone").length >= 2) marks.reply = performance.now();
}).observe(document, {subtree: true, childList: true, attributes: true});
"""

# The site's own engine_worker.js, its programs opened as the page opens them:
# line pipes. Each figure is the time from the last line sent to the reply's
# line, as the page's manager measures an engine.
DRIVE = """
var done = arguments[2], data = arguments[1], worker = new Worker("engine_worker.js");
var waiting = {};
worker.onmessage = function (e) {
  if (e.data.failed || e.data.closed) return done({error: e.data.failed || e.data.closed});
  if (e.data.line !== undefined) waiting[e.data.pipe](e.data.line);
};
// The lines to a pipe, and the time to the line that answers the last one.
function ask(pipe, lines) {
  return new Promise(function (resolve) {
    var sent;
    waiting[pipe] = function (line) { resolve(performance.now() - sent); };
    lines.forEach(function (line, i) {
      if (i === lines.length - 1) sent = performance.now();
      worker.postMessage({op: "line", pipe: pipe, line: line});
    });
  });
}
(async function () {
  worker.postMessage({op: "init"});
  worker.postMessage({op: "open", pipe: 1, program: "engine"});
  worker.postMessage({op: "open", pipe: 2, program: "analyse"});
  var result = {move: [], analyse: []};
  for (var p of data.positions) {
    var board = p.board.split("\\n").slice(0, -1);
    await ask(1, board.slice(0, 1));
    await ask(1, board.slice(1));
    await ask(2, [p.line]);
    var move = 0, analyse = 0;
    for (var i = 0; i < data.rounds; i++) {
      await ask(1, board.slice(0, 1));
      move += await ask(1, board.slice(1));
      analyse += await ask(2, [p.line]);
    }
    result.move.push(move / data.rounds);
    result.analyse.push(analyse / data.rounds);
  }
  done(result);
})().catch(function (e) { done({error: String(e)}); });
"""


def positions_at(stones):
    """The game positions of bench/positions.txt with that many stones, as a
    START and BOARD block (their stones alternate from X) and as a line of moves."""
    lines = open(os.path.join(REPO, "bench", "positions.txt")).read().split("\n")
    found = []
    for i, line in enumerate(lines):
        head = line.split()
        if not head or head[0] != "position" or int(head[1]) != stones:
            continue
        cross, nought = [], []
        for x in range(20):
            for y, c in enumerate(lines[i + 1 + x]):
                (cross if c == "X" else nought if c == "O" else []).append((x, y))
        order = [s for pair in zip(cross, nought) for s in pair] + cross[len(nought):]
        assert len(cross) - len(nought) in (0, 1) and len(order) == stones
        board = "START 20\nBOARD\n" + "".join("%d,%d,0\n" % s for s in order) + "DONE\n"
        found.append({"board": board, "line": " ".join("%d,%d" % s for s in order)})
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("web_build", nargs="?", default=os.path.join(REPO, "build-web"))
    parser.add_argument("--rounds", type=int, default=200)
    args = parser.parse_args()
    site = os.path.join(args.web_build, "site")
    names = sorted(os.listdir(site))
    raw = sum(os.path.getsize(os.path.join(site, n)) for n in names)
    packed = sum(len(gzip.compress(open(os.path.join(site, n), "rb").read(), 9)) for n in names)
    print("site: %d files, %d bytes, %d bytes gzipped" % (len(names), raw, packed))

    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        port = s.getsockname()[1]
    server = subprocess.Popen(["/usr/bin/python3", "-m", "http.server", str(port), "--bind", "127.0.0.1",
                               "--directory", site], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    folder = tempfile.mkdtemp(prefix="quorna-web-bench-")
    try:
        time.sleep(0.5)
        options = webdriver.ChromeOptions()
        options.binary_location = "/usr/bin/chromium"
        for a in ("--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                  "--window-size=1280,1100", "--user-data-dir=" + os.path.join(folder, "profile")):
            options.add_argument(a)
        driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
        driver.set_script_timeout(600)
        driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": MARKS})
        url = "http://127.0.0.1:%d/" % port
        for visit in ("first visit", "second visit"):
            driver.get(url)
            WebDriverWait(driver, 30, 0.01).until(
                lambda d: d.execute_script("return window.__quornaMarks.playable"))
            playable = driver.execute_script("return window.__quornaMarks.playable")
            status = driver.find_element(By.ID, "status").text
            if "Your move" not in status:
                driver.find_element(By.ID, "new-game").click()
                WebDriverWait(driver, 30, 0.01).until(
                    lambda d: "Your move" in d.find_element(By.ID, "status").text)
            driver.find_element(By.CSS_SELECTOR, 'rect.cell[data-x="9"][data-y="9"]').click()
            WebDriverWait(driver, 30, 0.01).until(
                lambda d: d.execute_script("return window.__quornaMarks.reply"))
            reply = driver.execute_script("return window.__quornaMarks.reply")
            print("page (%s): playable board after %.0f ms, Quorna's first reply at %.0f ms"
                  % (visit, playable, reply))
            # The page keeps its game: the next visit starts without it.
            driver.execute_script("localStorage.clear(); sessionStorage.clear();")
        positions = positions_at(100)
        result = driver.execute_async_script(DRIVE, None, {"positions": positions, "rounds": args.rounds})
        if "error" in result:
            sys.exit("web_bench: " + result["error"])
        for what in ("move", "analyse"):
            times = result[what]
            print("worker, 100 stones, %s: %s ms each, mean %.3f ms (%d positions, %d rounds each)"
                  % (what, " ".join("%.3f" % t for t in times), sum(times) / len(times),
                     len(times), args.rounds))
        driver.quit()
    finally:
        server.terminate()
        server.wait(timeout=20)


if __name__ == "__main__":
    main()
