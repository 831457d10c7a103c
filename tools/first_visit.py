#!/usr/bin/python3
"""How long a phone's first visit to the static site takes to a playable board:
Debian's headless Chromium at 390x844 with touch, its CPU slowed 4 times and
Lighthouse's slow 4G (150 ms round trip, 1.6 Mbit/s down, 750 kbit/s up),
with an empty cache.

    /usr/bin/python3 tools/first_visit.py [WEB_BUILD] [--runs N] [--board]

WEB_BUILD is a folder made by tools/build_web.sh (default build-web); its site
is served on a free port of this machine by nginx with its precompressed copies
(tools/static_host.py), over HTTP/1.1 as static hosts do; with --board, the page
is the one this tree's relay serves, with build/'s engine and analyser. Each run
prints, in ms from the start of the navigation: the first paint, the board drawn (its 400 cells), the
board playable (drawn, and an engine listed: New game starts a game against it), and Quorna's
first reply to a stone played at 9,9 (its WebAssembly loaded and searching).
"""
import argparse
import os
import socket
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(REPO, "tests", "support"))
import headless_chromium  # noqa: E402
import static_host  # noqa: E402

CPU_SLOWDOWN = 4
NETWORK = {"offline": False, "latency": 150, "downloadThroughput": 1.6e6 / 8, "uploadThroughput": 750e3 / 8}
PHONE = (390, 844)

# Marks the moments the page reaches, in its own clock, as they happen.
WATCH = """
window.__marks = {};
const mark = (name) => { if (!(name in window.__marks)) window.__marks[name] = performance.now(); };
new MutationObserver(() => {
  if (document.querySelectorAll('#cells rect.cell').length === 400) mark('board');
  const engine = document.getElementById('engine');
  // Playable: the board drawn and an engine to play listed (the list holds
  // the choice of two people on one board from the start).
  if (engine && engine.options.length > 1 && 'board' in window.__marks) mark('playable');
  const status = document.getElementById('status');
  if (window.__played && status && /Your move/.test(status.textContent) &&
      document.querySelectorAll('#stones circle.stone').length >= 2) mark('reply');
}).observe(document, { subtree: true, childList: true, characterData: true, attributes: true });
"""


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def serve(site, board):
    """The server's process and its address, once it answers."""
    port = free_port()
    if board:
        process = subprocess.Popen(
            ["sh", os.path.join(REPO, "board", "quorna-board"), "--port", str(port),
             "--engine", "Quorna=" + os.path.join(REPO, "build", "pbrain-quorna"),
             "--analyse", os.path.join(REPO, "build", "quorna-analyse")],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        process.temp = None
    else:
        process = static_host.start(site, port)
    deadline = time.time() + 10
    while time.time() < deadline:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            break
        except OSError:
            time.sleep(0.1)
    return process, "http://127.0.0.1:%d/" % port


def one_visit(url):
    with tempfile.TemporaryDirectory() as profile:
        driver = headless_chromium.start_chromium(profile, *PHONE)
        try:
            driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
                "width": PHONE[0], "height": PHONE[1], "deviceScaleFactor": 1, "mobile": True})
            driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})
            driver.execute_cdp_cmd("Emulation.setCPUThrottlingRate", {"rate": CPU_SLOWDOWN})
            driver.execute_cdp_cmd("Network.enable", {})
            driver.execute_cdp_cmd("Network.setCacheDisabled", {"cacheDisabled": True})
            driver.execute_cdp_cmd("Network.emulateNetworkConditions", NETWORK)
            driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": WATCH})
            driver.get(url)
            marks = lambda: driver.execute_script("return window.__marks")  # noqa: E731
            deadline = time.time() + 60
            while "playable" not in marks() and time.time() < deadline:
                time.sleep(0.02)
            driver.execute_script("""
              window.__played = true;
              document.getElementById('new-game').click();""")
            while not driver.execute_script("return /Your move/.test(document.getElementById('status').textContent)"):
                time.sleep(0.02)
            driver.execute_script("""
              const cell = document.querySelector('rect.cell[data-x="9"][data-y="9"]');
              const box = cell.getBoundingClientRect();
              for (const type of ['pointerdown', 'pointerup', 'click'])
                cell.dispatchEvent(new PointerEvent(type, {bubbles: true, clientX: box.x + 5, clientY: box.y + 5,
                  pointerType: 'mouse', isPrimary: true}));""")
            while "reply" not in marks() and time.time() < deadline:
                time.sleep(0.02)
            paint = driver.execute_script(
                "const p = performance.getEntriesByName('first-contentful-paint')[0]; return p ? p.startTime : null")
            result = dict(marks())
            result["paint"] = paint
            return result
        finally:
            driver.quit()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("web", nargs="?", default="build-web")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--board", action="store_true", help="the page as quorna-board serves it")
    options = parser.parse_args()
    status = headless_chromium.exit_status_if_missing("first_visit")
    if status is not None:
        return status
    site = os.path.join(options.web, "site")
    if options.board:
        if not all(os.access(os.path.join(REPO, "build", p), os.X_OK) for p in ("pbrain-quorna", "quorna-analyse")):
            sys.exit("first_visit: build/pbrain-quorna and build/quorna-analyse are missing; build the release preset")
    elif not os.path.isfile(os.path.join(site, "index.html")):
        sys.exit("first_visit: %s is missing; run tools/build_web.sh" % site)
    elif static_host.missing():
        sys.exit("first_visit: " + static_host.missing())
    server, url = serve(site, options.board)
    try:
        for run in range(options.runs):
            m = one_visit(url)
            print("run %d: first paint %s, board drawn %s, playable %s, Quorna's first reply %s (ms)" % (
                run + 1, *("%.0f" % m[k] if m.get(k) is not None else "n/a"
                           for k in ("paint", "board", "playable", "reply"))))
    finally:
        if server.temp:
            static_host.stop(server)
        else:
            server.terminate()
            server.wait()
    return 0


if __name__ == "__main__":
    sys.exit(main())
