#!/usr/bin/env python3
"""Assembles the board for the web from the page (board/web) and the web build's
engine (quorna-engine.wasm):

    web_site.py BUILD_DIR

  BUILD_DIR/site/          the board as a static site: the page, the engine, a web
                           app manifest with its icons and a service worker that
                           keeps the site for offline use; beside each file its
                           brotli and gzip copies (precompress.py), and the build
                           fails when a first visit would be sent over budget;
  BUILD_DIR/quorna.html    the same page as one file, the engine embedded, for
                           opening from disk;
  BUILD_DIR/quorna-web.zip the site in a folder quorna-web/, with quorna.html.

Only the standard library and Debian's brotli; the same inputs give the same bytes.
"""
import base64
import hashlib
import json
import os
import re
import shutil
import struct
import sys
import zipfile
import zlib

import precompress

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
PAGE = os.path.join(REPO, "board", "web")
WASM = os.path.join(REPO, "wasm")
THEME = "#d9b26f"
ENGINE_FILES = ("quorna-engine.wasm", "quorna-play.wasm")
# The classic script that tells a page opened from disk why it cannot load its
# modules; the single file loads from disk and needs it not.
OPENED = "opened.js"
# Tells engines.js that no board server stands behind this page, so that it
# asks for none (a static host would answer 404, a file a refused fetch).
NO_SERVER = '<meta name="quorna-engines" content="in-page">\n'
# The page's note that Quorna plays inside it, shown from the first paint
# rather than when the page has looked for a server, which would push the
# board down as it starts.
ENGINE_NOTE = '<p id="engine-note" class="hint" hidden>'


def in_page(html):
    """index.html marked as a page with no server behind it."""
    if ENGINE_NOTE not in html or "</head>" not in html:
        sys.exit("web_site: index.html no longer has its head or its engine note as expected")
    html = html.replace(ENGINE_NOTE, ENGINE_NOTE.replace(" hidden", ""), 1)
    return html.replace("</head>", NO_SERVER + "</head>", 1)


def png(size):
    """The icon: a board's corner of grid lines with a black and a white stone."""
    wood, line, black, white = (0xd9, 0xb2, 0x6f), (0x5a, 0x45, 0x28), (0x1d, 0x1d, 0x1d), (0xf4, 0xf1, 0xea)
    step = size / 5.0
    stones = [((1.5, 2.5), black), ((2.5, 2.5), white), ((2.5, 1.5), black), ((3.5, 3.5), white)]
    radius = step * 0.45
    rows = []
    for py in range(size):
        row = bytearray([0])
        for px in range(size):
            colour = wood
            gx, gy = px / step, py / step
            if min(abs(gx - int(gx) - 0.5), abs(gy - int(gy) - 0.5)) * step < max(1, size / 128):
                colour = line
            for (cx, cy), stone in stones:
                if (px - cx * step) ** 2 + (py - cy * step) ** 2 <= radius ** 2:
                    colour = stone
            row += bytes(colour)
        rows.append(bytes(row))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))


def manifest():
    return json.dumps({
        "name": "Quorna: Gomoku in the browser",
        "short_name": "Quorna",
        "description": "Play Gomoku (five in a row, 20x20) against Quorna and see how it values "
                       "every cell; the engine runs in the page, offline too.",
        "start_url": "./",
        "scope": "./",
        "display": "standalone",
        "background_color": THEME,
        "theme_color": THEME,
        "icons": [{"src": "icon-192.png", "sizes": "192x192", "type": "image/png"},
                  {"src": "icon-512.png", "sizes": "512x512", "type": "image/png",
                   "purpose": "any maskable"}],
    }, indent=1) + "\n"


def page_files():
    return sorted(name for name in os.listdir(PAGE) if os.path.isfile(os.path.join(PAGE, name)))


# The module the site asks for at once besides those the page names: its
# engine's worker pipe, which a site with no server behind it starts with.
SITE_PRELOAD = "pipe_worker.js"


def page_preloads():
    return precompress.PRELOAD.findall(read(os.path.join(PAGE, "index.html")))


def page_modules():
    return [name for name in page_files() if name.endswith(".js") and name not in ("engine_worker.js", OPENED)]


def read(path, mode="r"):
    with open(path, mode) as f:
        return f.read()


STYLE = re.compile(r'<link rel="stylesheet" href="board.css">\n?')
OPENED_TAG = re.compile(r'<script src="%s"></script>\n?' % re.escape(OPENED))


def inline_start(html, opened):
    """index.html with its style sheet inside it, and its classic script too
    (opened) or left out: the first paint waits for both, which then come with
    the page instead of a round trip later."""
    if not STYLE.search(html) or not OPENED_TAG.search(html):
        sys.exit("web_site: index.html no longer links board.css and %s as expected" % OPENED)
    css = read(os.path.join(PAGE, "board.css"))
    html = STYLE.sub(lambda m: "<style>\n" + css.replace("</", "<\\/") + "</style>\n", html, 1)
    script = "<script>\n" + read(os.path.join(PAGE, OPENED)) + "</script>\n" if opened else ""
    return OPENED_TAG.sub(lambda m: script, html, 1)


def site_index(html, modules):
    # Every module asked for at once: otherwise each level of imports waits
    # for the one above it, a round trip each. A page that names its own
    # (leaving out those it loads only when asked) is taken at its word; the
    # site, with no server behind it, starts its engine's worker pipe at once too.
    preload = '<link rel="modulepreload" href="%s">\n' % SITE_PRELOAD if 'rel="modulepreload"' in html else "".join(
        '<link rel="modulepreload" href="%s">\n' % name for name in modules)
    head = ('<link rel="manifest" href="manifest.webmanifest">\n'
            '<meta name="theme-color" content="%s">\n'
            '<link rel="icon" href="icon-192.png" sizes="192x192">\n'
            '<link rel="apple-touch-icon" href="icon-192.png">\n'
            '<script type="module" src="offline.js"></script>\n' % THEME) + preload
    return inline_start(in_page(html), opened=True).replace("</head>", head + "</head>", 1)


def build_site(build, out):
    if os.path.isdir(out):
        shutil.rmtree(out)
    os.makedirs(out)
    files = {}
    for name in page_files():
        if name not in ("board.css", OPENED):   # inside index.html
            files[name] = read(os.path.join(PAGE, name), "rb")
    modules = page_modules()
    files["index.html"] = site_index(files["index.html"].decode(), modules).encode()
    for name in ENGINE_FILES:
        files[name] = read(os.path.join(build, name), "rb")
    files["offline.js"] = read(os.path.join(WASM, "offline.js"), "rb")
    files["manifest.webmanifest"] = manifest().encode()
    files["icon-192.png"] = png(192)
    files["icon-512.png"] = png(512)
    # The service worker names every file and a digest of them all, so that a
    # changed site is a changed worker, which browsers then install afresh.
    digest = hashlib.sha256()
    for name in sorted(files):
        digest.update(name.encode() + b"\0" + files[name] + b"\0")
    # The panels loaded when first asked for are kept once the page is up,
    # not before: the first visit's bytes are what the board needs to play.
    later = sorted((precompress.later_modules(PAGE, page_preloads() + [SITE_PRELOAD]) | set(precompress.LATER_FILES)) & set(files))
    listed = ["./"] + sorted(set(files) - set(later))
    files["sw.js"] = (read(os.path.join(WASM, "sw.js"))
                      .replace("@DIGEST@", digest.hexdigest()[:16])
                      .replace("@FILES@", json.dumps(listed))
                      .replace("@LATER@", json.dumps(later))).encode()
    for name, data in files.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
    return files


def script_json(value):
    """JSON that can stand inside a <script> element."""
    return json.dumps(value).replace("</", "<\\/").replace("<!--", "<\\!--")


BOOT = """
(function () {
  "use strict";
  var sources = %(sources)s;
  var wasm = %(wasm)s;
  // The engine's worker and module for pipe_worker.js: a page from disk may
  // load nothing beside itself.
  window.QuornaEmbedded = {
    worker: %(worker)s,
    wasm: function () {
      var text = atob(wasm);
      var bytes = new Uint8Array(text.length);
      for (var i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
      return bytes.buffer;
    }
  };
  // Each module from a blob, its imports of the others pointed at theirs.
  var urls = {};
  function url(name) {
    if (!urls[name]) {
      var text = sources[name].replace(
        /(\\bfrom\\s*|\\bimport\\s*\\(\\s*|\\bimport\\s+)(["'])\\.\\/([\\w.-]+\\.js)\\2/g,
        function (all, lead, quote, dep) { return lead + quote + url(dep) + quote; });
      urls[name] = URL.createObjectURL(new Blob([text], { type: "text/javascript" }));
    }
    return urls[name];
  }
  // The page starts on DOMContentLoaded, which a module imported from here
  // may only see after the fact: it then hears it once more.
  import(url("board.js")).then(function () {
    if (document.readyState !== "loading") document.dispatchEvent(new Event("DOMContentLoaded"));
  }, function (e) { console.error("quorna.html: " + e); });
})();
"""


def single_file(build, out):
    html = read(os.path.join(PAGE, "index.html"))
    modules = {name: read(os.path.join(PAGE, name)) for name in page_modules()}
    worker = read(os.path.join(PAGE, "engine_worker.js"))
    wasm = base64.b64encode(read(os.path.join(build, "quorna-engine.wasm"), "rb")).decode()
    # The icon as a data: address, since a page from disk may load nothing beside itself.
    icon = re.compile(r'href="favicon.svg"')
    if not icon.search(html):
        sys.exit("web_site: index.html no longer links favicon.svg as expected")
    svg = base64.b64encode(read(os.path.join(PAGE, "favicon.svg"), "rb")).decode()
    html = icon.sub(lambda m: 'href="data:image/svg+xml;base64,' + svg + '"', html, 1)
    script = re.compile(r'<script type="module" src="board.js"></script>\n?')
    if not script.search(html) or "</body>" not in html:
        sys.exit("web_site: index.html no longer links board.js as expected")
    # A page from disk runs its modules from here, so it needs no warning that they failed.
    html = inline_start(in_page(html), opened=False)
    html = script.sub("", html, 1)
    # The modules are in the page: nothing beside it to preload.
    html = re.sub(r'<!-- Every module[^>]*-->\n|<link rel="modulepreload" href="[\w.]+">\n', "", html)
    boot = BOOT % {"sources": script_json(modules), "wasm": script_json(wasm), "worker": script_json(worker)}
    html = html.replace("</body>", "<script>" + boot + "</script>\n</body>", 1)
    with open(out, "w") as f:
        f.write(html)


ZIP_README = """Quorna: Gomoku (five in a row, 20x20) in the browser, the engine inside the page.

- On a web host: put this folder on any static web host (no server code needed)
  and open its address. After one visit the board loads and plays offline, and
  a phone can add it to its home screen. To try it here:
      python3 -m http.server -d quorna-web 8000     then open http://127.0.0.1:8000/
- From disk: open quorna.html, the whole board in one file (index.html needs a
  web server: browsers load no modules from disk).
"""


def zip_site(site, single, out):
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as archive:
        info = zipfile.ZipInfo("quorna-web/README.txt", date_time=(2026, 1, 1, 0, 0, 0))
        info.compress_type = zipfile.ZIP_DEFLATED
        info.external_attr = 0o644 << 16
        archive.writestr(info, ZIP_README)
        for name in sorted(os.listdir(site)):
            info = zipfile.ZipInfo("quorna-web/" + name, date_time=(2026, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o644 << 16
            archive.writestr(info, read(os.path.join(site, name), "rb"))
        info = zipfile.ZipInfo("quorna-web/quorna.html", date_time=(2026, 1, 1, 0, 0, 0))
        info.compress_type = zipfile.ZIP_DEFLATED
        info.external_attr = 0o644 << 16
        archive.writestr(info, read(single, "rb"))


def main(argv):
    if len(argv) != 2:
        sys.exit("usage: web_site.py BUILD_DIR")
    build = argv[1]
    for name in ENGINE_FILES:
        if not os.path.isfile(os.path.join(build, name)):
            sys.exit("web_site: %s is missing; run tools/build_web.sh" % os.path.join(build, name))
    precompress.require_brotli()
    site = os.path.join(build, "site")
    files = build_site(build, site)
    sizes = precompress.precompress(site)
    single = os.path.join(build, "quorna.html")
    single_file(build, single)
    zip_site(site, single, os.path.join(build, "quorna-web.zip"))
    print("web_site: %s (%d files, %d bytes, %d as sent compressed), %s (%d bytes), %s" % (
        site, len(files), sum(p for p, _ in sizes.values()), sum(s for _, s in sizes.values()),
        single, os.path.getsize(single), os.path.join(build, "quorna-web.zip")))
    precompress.check(site, sizes)


if __name__ == "__main__":
    main(sys.argv)
