#!/usr/bin/env bash
# The WebAssembly build with Debian's emscripten, into build-web/ (or $1):
#   pbrain-quorna.js and quorna-analyse.js (+ .wasm): the programs under node,
#     standard input to standard output as the native ones;
#   quorna-play.wasm: the engine for the page's worker that plays; quorna-engine.wasm:
#     the engine and the analysis for the workers of the view and the review;
#   site/, quorna.html and quorna-web.zip: the board as a static site, as one
#     file, and the site zipped for any static host.
# It configures with the web preset of CMakePresets.json. Run
# `bash tools/install_deps.sh` first on a fresh machine.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build-web}

# emscripten's optimizer loads Debian's JavaScript modules (acorn), which a node
# from elsewhere does not search by itself.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
if ! command -v emcc >/dev/null 2>&1; then
  echo "build_web: emcc not found; install Debian's emscripten (bash tools/install_deps.sh)" >&2
  exit 1
fi
# The web preset (CMakePresets.json), into $out.
mkdir -p "$out"
cmake --preset web -B "$out" > "$out/configure.log" 2>&1 || { cat "$out/configure.log" >&2; exit 1; }
cmake --build "$out" -j 3 --target pbrain-quorna quorna-analyse quorna-engine quorna-play

# The site, the single file and the zip, from the page as it is in board/web.
/usr/bin/python3 tools/web_site.py "$out"
