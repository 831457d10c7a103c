#!/usr/bin/env bash
# Installs the Debian packages that building and testing Quorna need and that
# this machine lacks. Narrower routes: --engine, what building the engine
# needs; --board, Python 3 and aiohttp, which the browser board's relay runs
# on; --deb, what tools/build_deb.sh needs; --review, what reviewing an archive
# of games needs (quorna-analyse built, node for programs/quorna_review.mjs, and
# GNU parallel to share it among hosts).
# Needs root or sudo; without either it names what is missing and leaves the
# machine alone.
set -euo pipefail

# cmake, make, g++, GoogleTest and Google Benchmark: the build and its tests.
# clang and libclang-rt-dev: the fuzzers (clang only recommends its runtimes).
# mingw-w64 and wine: the Windows tournament build and its tests under wine.
# dpkg-dev and file: CPack's library dependencies of the Debian package
# (dpkg-shlibdeps); lintian and man-db: the package's checks; zip and unzip: the
# tournament zip; git: a package from a tree with uncommitted changes says so.
# chromium, chromium-driver and python3-selenium: the browser board's test in a real browser;
# npm: that test's accessibility audit installs axe-core with it into the build folder.
# emscripten (with its nodejs): the WebAssembly build (tools/build_web.sh) and its tests.
# nodejs: the match driver and the soak (programs/quorna_match.mjs, tools/soak.mjs),
# the archive review (programs/quorna_review.mjs) and the page's module tests.
# node-acorn, node-cjs-module-lexer and node-undici: modules Debian's node 18
# loads from outside itself, so that tools/debian_node.sh can run the node tests
# with Debian 12's node where another node comes first on the PATH.
# python3-aiohttp: the board's relay, its tests and its load tool.
# brotli: the page's compressed copies beside each file, made by the build.
# parallel: GNU parallel, which shares an archive's review among jobs or hosts
# (programs/quorna_review.mjs --shard), and its test.
packages=(cmake make g++ clang libclang-rt-dev libgtest-dev libgmock-dev libbenchmark-dev python3
          python3-aiohttp brotli parallel
          g++-mingw-w64-x86-64-posix wine wine64 chromium chromium-driver python3-selenium npm
          nodejs emscripten node-acorn node-cjs-module-lexer node-undici dpkg-dev file lintian man-db zip unzip git)
[ "${1:-}" = --engine ] && packages=(cmake make g++)
case "${1:-}" in
  "" | --engine) ;;
  --board) packages=(python3 python3-aiohttp brotli) ;;
  --deb) packages=(cmake make g++ dpkg-dev file python3 brotli) ;;
  --review) packages=(cmake make g++ nodejs parallel) ;;
  *) echo "usage: bash tools/install_deps.sh [--engine | --board | --deb | --review]" >&2; exit 2 ;;
esac
missing=()
for p in "${packages[@]}"; do
  # An npm that came with another Node.js install serves as well as Debian's.
  [ "$p" = npm ] && command -v npm >/dev/null 2>&1 && continue
  [ "$p" = nodejs ] && command -v node >/dev/null 2>&1 && continue
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
[ "${#missing[@]}" -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then
    SUDO="sudo"
  else
    echo "install_deps: not root and no sudo; missing: ${missing[*]}" >&2
    exit 0
  fi
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${missing[@]}"
