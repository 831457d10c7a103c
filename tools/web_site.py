#!/usr/bin/env python3
"""Assembles the board for the web from the page (board/web) and the web build's
engine (quorna-engine.wasm):

    web_site.py BUILD_DIR

  BUILD_DIR/site/          the board as a static site: the page with its start's
                           modules inside it, the panels it loads when first asked
                           for beside it, the engine, a web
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


# The module the site starts with besides those the page names: its engine's
# worker pipe, which a site with no server behind it opens at once.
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


# From disk a browser fetches nothing beside the page, so the panels and the
# engine's worker would fail later; the page's classic script points to
# quorna.html instead, and the start leaves the board to it.
FROM_DISK = '  if (location.protocol === "file:") return;\n'


def start_modules():
    """The modules the site's start carries: board.js and all it imports, the
    ones the page preloads (taken at its word) and the engine's worker pipe."""
    return sorted(precompress.closure(PAGE, [precompress.START, SITE_PRELOAD] + page_preloads()))


def site_index(html, modules):
    """index.html with the modules of its start ({name: source}) inside it,
    like the single file: over HTTP/1.1 a browser asks a host for six files at
    a time, so a start of two dozen modules came in four rounds of requests,
    and a start in a file of its own would still cost one round more than the
    page. At the end of the body, it holds up no paint."""
    head = ('<link rel="manifest" href="manifest.webmanifest">\n'
            '<meta name="theme-color" content="%s">\n'
            '<link rel="icon" href="icon-192.png" sizes="192x192">\n'
            '<link rel="apple-touch-icon" href="icon-192.png">\n'
            '<script type="module" src="offline.js"></script>\n' % THEME)
    html = without_modules(inline_start(in_page(html), opened=True)).replace("</head>", head + "</head>", 1)
    return with_script(html, loader(modules, "index.html", FROM_DISK))


def build_site(build, out):
    if os.path.isdir(out):
        shutil.rmtree(out)
    os.makedirs(out)
    files = {}
    carried = start_modules()
    for name in page_files():
        if name not in ("board.css", OPENED) and name not in carried:   # inside index.html
            files[name] = read(os.path.join(PAGE, name), "rb")
    files["index.html"] = site_index(files["index.html"].decode(),
                                     {name: read(os.path.join(PAGE, name)) for name in carried}).encode()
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
    later = sorted((precompress.later_modules(PAGE, carried) | set(precompress.LATER_FILES)) & set(files))
    listed = ["./"] + sorted(set(files) - set(later))
    files["sw.js"] = (read(os.path.join(WASM, "sw.js"))
                      .replace("@DIGEST@", digest.hexdigest()[:16])
                      .replace("@FILES@", json.dumps(listed))
                      .replace("@LATER@", json.dumps(later))).encode()
    for name, data in files.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
    return files, later


def script_json(value):
    """JSON that can stand inside a <script> element."""
    return json.dumps(value).replace("</", "<\\/").replace("<!--", "<\\!--")


# The page's modules from one script: each module from a blob, its imports of
# the others pointed at theirs. The modules it carries (sources) are linked as
# they are first needed; one it does not carry (a panel the site loads when
# first asked for) is fetched from beside the script, linked the same way, so
# that every module has one instance whichever way it came.
LOADER = """
(function () {
  "use strict";
  var sources = %(sources)s;
  var base = (document.currentScript && document.currentScript.src) || document.baseURI;
  var IMPORT = /(\\bfrom\\s*|\\bimport\\s*\\(\\s*|\\bimport\\s+)(["'])\\.\\/([\\w.-]+\\.js)\\2/g;
  var urls = {};
  var fetching = {};
  // import.meta.url as from the module's own file: pipe_worker.js finds the
  // engine's worker beside itself, which a blob's address has not.
  function linked(name, text) {
    return text.replace(IMPORT, function (all, lead, quote, dep) {
      if (dep in sources || dep in urls) return lead + quote + url(dep) + quote;
      if (lead.indexOf("(") < 0) throw new Error(name + " imports " + dep + ", which is not loaded");
      return "QuornaModules.load(" + quote + dep + quote;
    }).replace(/\\bimport\\.meta\\.url\\b/g, JSON.stringify(new URL(name, base).href));
  }
  function blob(text) {
    return URL.createObjectURL(new Blob([text], { type: "text/javascript" }));
  }
  function url(name) {
    if (!urls[name]) urls[name] = blob(linked(name, sources[name]));
    return urls[name];
  }
  // A module not carried here, once it and the others it imports are linked.
  function fetched(name) {
    if (!fetching[name]) {
      fetching[name] = fetch(new URL(name, base).href).then(function (response) {
        if (!response.ok) throw new Error(name + ": HTTP " + response.status);
        return response.text();
      }).then(function (text) {
        var deps = [];
        text.replace(IMPORT, function (all, lead, quote, dep) {
          if (lead.indexOf("(") < 0 && !(dep in sources)) deps.push(fetched(dep));
          return all;
        });
        return Promise.all(deps).then(function () {
          if (!urls[name]) urls[name] = blob(linked(name, text));
          return urls[name];
        });
      }, function (e) {
        delete fetching[name];   // asked for again, it is fetched again
        throw e;
      });
    }
    return fetching[name];
  }
  window.QuornaModules = {
    load: function (name) { return fetched(name).then(function (address) { return import(address); }); }
  };
%(prelude)s
  // The page starts on DOMContentLoaded, which a module imported from here
  // may only see after the fact: it then hears it once more.
  var loaded = false;
  document.addEventListener("DOMContentLoaded", function () { loaded = true; });
  import(url(%(start)s)).then(function () {
    if (loaded) document.dispatchEvent(new Event("DOMContentLoaded"));
  }, function (e) { console.error("%(what)s: " + e); });
})();
"""

# The single file's engine: its worker and module for pipe_worker.js, since a
# page from disk may load nothing beside itself.
EMBEDDED = """
  var wasm = %(wasm)s;
  window.QuornaEmbedded = {
    worker: %(worker)s,
    wasm: function () {
      var text = atob(wasm);
      var bytes = new Uint8Array(text.length);
      for (var i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
      return bytes.buffer;
    }
  };
"""


def loader(modules, what, prelude=""):
    """The script that runs the page from modules ({name: source}) and what it
    does not carry from beside itself; what names it in an error's words."""
    missing = {dep for text in modules.values() for dep in precompress.STATIC_IMPORT.findall(text)} - set(modules)
    if missing:
        sys.exit("web_site: %s would import %s, which it does not carry" % (what, ", ".join(sorted(missing))))
    return LOADER % {"sources": script_json(modules), "start": script_json(precompress.START),
                     "prelude": prelude, "what": what}


BOARD_SCRIPT = re.compile(r'<script type="module" src="%s"></script>\n?' % re.escape(precompress.START))


def with_script(html, script):
    """html with script at the end of its body."""
    if "</body>" not in html:
        sys.exit("web_site: index.html no longer has its body as expected")
    return html.replace("</body>", "<script>" + script + "</script>\n</body>", 1)


def without_modules(html):
    """index.html without its module script and its modulepreload links, for a
    page whose modules come from one script."""
    if not BOARD_SCRIPT.search(html):
        sys.exit("web_site: index.html no longer links %s as expected" % precompress.START)
    html = BOARD_SCRIPT.sub("", html, 1)
    return re.sub(r'<!-- Every module[^>]*-->\n|<link rel="modulepreload" href="[\w.-]+">\n', "", html)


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
    # A page from disk runs its modules from here, so it needs no warning that they failed.
    html = without_modules(inline_start(in_page(html), opened=False))
    html = with_script(html, loader(modules, "quorna.html",
                                    EMBEDDED % {"wasm": script_json(wasm), "worker": script_json(worker)}))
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
    files, later = build_site(build, site)
    sizes = precompress.precompress(site)
    single = os.path.join(build, "quorna.html")
    single_file(build, single)
    zip_site(site, single, os.path.join(build, "quorna-web.zip"))
    print("web_site: %s (%d files, %d bytes, %d as sent compressed), %s (%d bytes), %s" % (
        site, len(files), sum(p for p, _ in sizes.values()), sum(s for _, s in sizes.values()),
        single, os.path.getsize(single), os.path.join(build, "quorna-web.zip")))
    precompress.check(site, sizes, later=set(later))


if __name__ == "__main__":
    main(sys.argv)
