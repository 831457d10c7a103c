#!/usr/bin/env bash
# Builds the Debian package and checks it as a user meets it:
#   bash tools/test_package.sh [BUILD_DIR]     (default: build)
# Its version and files, lintian (no error allowed), then it is installed on
# this machine with apt-get, its programs are run from the PATH and their
# manual pages looked up, and it is removed again, leaving none of its files.
# Installing needs root or sudo: without them, outside CI, that part is skipped
# with a message. A package of the name quorna already installed is left alone.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

fail() { echo "test_package: $*" >&2; exit 1; }
skip() {
  [ "${CI:-}" = true ] && fail "$* (CI needs every check)"
  echo "test_package: $*, so the rest was skipped" >&2
  exit 0
}

for tool in cpack dpkg-deb dpkg-shlibdeps file; do
  command -v "$tool" >/dev/null || skip "no $tool to build the package"
done
deb=$(bash tools/build_deb.sh "$build")
deb=$(realpath "$deb")
echo "test_package: $deb"

# The version: the project's, marked when the tree has uncommitted changes.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in $build/CMakeCache.txt"
expected_version=$version
if [ -n "$(git -c safe.directory='*' status --porcelain 2>/dev/null)" ]; then
  expected_version=$version+dirty
fi
got=$(dpkg-deb -f "$deb" Version)
[ "$got" = "$expected_version" ] || fail "package version $got, expected $expected_version"

# The files: each program with its manual page, the documents, and nothing else.
mapfile -t files < <(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }')
file_list=$(printf '%s\n' "${files[@]}")
has() { grep -qxF "$1" <<<"$file_list"; }
programs=(pbrain-quorna quorna-analyse quorna-board quorna-match quorna-review)
for p in "${programs[@]}"; do
  has "usr/bin/$p" || fail "no usr/bin/$p in the package"
  has "usr/share/man/man6/$p.6.gz" || fail "$p without its manual page"
done
for f in README.md copyright changelog.gz; do
  has "usr/share/doc/quorna/$f" || fail "no usr/share/doc/quorna/$f"
done
for f in python/quorna/__init__.py python/quorna/board/cli.py board/web/index.html \
    programs/quorna_match.mjs programs/match_score.mjs programs/quorna_review.mjs programs/child_pipe.mjs programs/review_jobs.mjs; do
  has "usr/share/quorna/$f" || fail "quorna-board without usr/share/quorna/$f"
done
# The page's compressed copies, which the relay sends to a browser that takes them.
for f in index.html.br index.html.gz board.js.br board.js.gz; do
  has "usr/share/quorna/board/web/$f" || fail "the board's page without usr/share/quorna/board/web/$f"
done
# The static site, when the build was configured with a web build (QUORNA_WEB_BUILD).
if [ -n "$(sed -n 's/^QUORNA_WEB_BUILD:[A-Z]*=//p' "$build/CMakeCache.txt")" ]; then
  for f in index.html sw.js manifest.webmanifest quorna-engine.wasm quorna-play.wasm engine_worker.js view.js \
      index.html.br index.html.gz quorna-engine.wasm.br quorna-engine.wasm.gz; do
    has "usr/share/quorna/web/$f" || fail "the web build's site without usr/share/quorna/web/$f"
  done
  has usr/share/quorna/quorna.html || fail "the web build without usr/share/quorna/quorna.html"
fi
extra=$(grep -vxE 'usr/bin/(pbrain-quorna|quorna-analyse|quorna-board|quorna-match|quorna-review)|usr/share/man/man6/[a-z-]+\.6\.gz|usr/share/doc/quorna/(README\.md|copyright|changelog\.gz)|usr/share/quorna/((board|python|web|programs)/.+|quorna\.html)' <<<"$file_list" || true)
[ -z "$extra" ] || fail "files that do not belong in the package:" $extra

# The copyright file names the author as the ABOUT line does and grants nothing.
copyright=$(dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/share/doc/quorna/copyright)
grep -q 'Pellivan' <<<"$copyright" || fail "the copyright file does not name Pellivan"
grep -q 'All rights reserved' <<<"$copyright" || fail "the copyright file does not reserve all rights"

# Dependencies: the libraries of the binaries, and python3 with aiohttp for the board.
depends=$(dpkg-deb -f "$deb" Depends)
grep -q 'libc6' <<<"$depends" || fail "Depends lacks the C library: $depends"
grep -q 'libstdc++6' <<<"$depends" || fail "Depends lacks the C++ library: $depends"
grep -qE '(^|, )python3($|[ ,])' <<<"$depends" || fail "Depends lacks python3, which the board needs: $depends"
grep -qE '(^|, )python3-aiohttp($|[ ,])' <<<"$depends" || fail "Depends lacks python3-aiohttp, which the board needs: $depends"
recommends=$(dpkg-deb -f "$deb" Recommends)
grep -qE '(^|, )nodejs($|[ ,])' <<<"$recommends" || fail "Recommends lacks nodejs, which quorna-match and quorna-review run on: $recommends"

# lintian: warnings are shown, errors fail.
if command -v lintian >/dev/null; then
  status=0
  report=$(lintian --fail-on error "$deb" 2>&1) || status=$?
  grep -v 'running with root privileges' <<<"$report" >&2 || true
  [ "$status" -eq 0 ] || fail "lintian reports errors on the package"
else
  [ "${CI:-}" = true ] && fail "no lintian"
  echo "test_package: no lintian on this machine, so the package was not linted" >&2
fi

# From here on the machine changes: the package is installed and removed.
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null && sudo -n true 2>/dev/null; then SUDO=sudo
  else skip "not root and no sudo to install the package"; fi
fi
if dpkg-query -W -f '${Status}' quorna 2>/dev/null | grep -q 'ok installed'; then
  skip "a package quorna is installed on this machine already"
fi

board_pid=""
installed=false
cleanup() {
  if [ -n "$board_pid" ]; then kill -- "-$board_pid" 2>/dev/null || true; wait "$board_pid" 2>/dev/null || true; fi
  if $installed; then $SUDO apt-get remove -y quorna >/dev/null 2>&1 || true; fi
  rm -rf "${work:-}"
}
trap cleanup EXIT
work=$(mktemp -d)

# Containers often tell dpkg to drop manual pages and documents
# (path-exclude in /etc/dpkg/dpkg.cfg.d/); ours are let through, with a note.
apt_options=()
if grep -hsE '^[[:space:]]*path-exclude' /etc/dpkg/dpkg.cfg /etc/dpkg/dpkg.cfg.d/* |
    grep -qE '/usr/share/(man|doc)'; then
  echo "test_package: this machine's dpkg excludes manual pages or documents; installing with --path-include for quorna's own" >&2
  apt_options=(-o 'DPkg::Options::=--path-include=/usr/share/man/man6/*'
               -o 'DPkg::Options::=--path-include=/usr/share/doc/quorna/*')
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get install -y "${apt_options[@]}" "$deb" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log" >&2; fail "apt-get install failed"; }
installed=true

# Every file of the package is on the machine, as dpkg records it.
listed=$(dpkg -L quorna)
for f in "${files[@]}"; do
  [ -e "/$f" ] || fail "/$f is not on the machine after installing"
  grep -qxF "/$f" <<<"$listed" || fail "dpkg -L does not list /$f"
done

# The engine from the PATH answers a short session, its ABOUT line as always.
[ "$(command -v pbrain-quorna)" = /usr/bin/pbrain-quorna ] || fail "pbrain-quorna is not /usr/bin/pbrain-quorna on the PATH"
about="name=\"Quorna\", version=\"$version\", author=\"Pellivan\", country=\"China\""
replies=$(printf 'START 20\nABOUT\nBEGIN\nEND\n' | pbrain-quorna)
[ "$replies" = "$(printf 'OK\n%s\n10,10' "$about")" ] || fail "pbrain-quorna answered:
$replies"

# Each program's manual page is found by man.
for p in "${programs[@]}"; do
  page=$(man -w "$p") || fail "man -w $p finds no page"
  [ "$page" = "/usr/share/man/man6/$p.6.gz" ] || fail "man -w $p: $page"
  shown=$(LC_ALL=C man -P cat "$p" 2>/dev/null) || fail "man $p failed"
  grep -q "^NAME" <<<"$shown" && grep -qF "$p" <<<"$shown" || fail "man $p shows no page"
done

# quorna-analyse from the PATH: a position and a bad line, each one JSON line.
[ "$(command -v quorna-analyse)" = /usr/bin/quorna-analyse ] || fail "quorna-analyse is not /usr/bin/quorna-analyse on the PATH"
printf '10,10 11,11\n10,10 10,10\n' | quorna-analyse >"$work/analyse.out"
python3 - "$work/analyse.out" <<'PY' || fail "quorna-analyse answered: $(cat "$work/analyse.out")"
import json, sys
lines = open(sys.argv[1]).read().splitlines()
assert len(lines) == 2, lines
first, second = (json.loads(line) for line in lines)
assert first["to_move"] == 1 and len(first["cells"]) == 398 and len(first["best"]) == 2, first
assert "error" in second, second
PY

# quorna-board from the PATH serves its page on loopback, playing the
# installed engine with the installed quorna-analyse for its view.
[ "$(command -v quorna-board)" = /usr/bin/quorna-board ] || fail "quorna-board is not /usr/bin/quorna-board on the PATH"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
# A session of its own, so that it and any engine it started end together.
# Run as root with bytecode writing allowed, as on a bare machine: it must
# still write nothing into the package's folders.
setsid env -u PYTHONDONTWRITEBYTECODE quorna-board --port "$port" >"$work/board.out" 2>&1 &
board_pid=$!
for _ in $(seq 100); do
  grep -q "http://" "$work/board.out" && break
  kill -0 "$board_pid" 2>/dev/null || fail "quorna-board ended: $(cat "$work/board.out")"
  sleep 0.2
done
address=$(grep -o 'http://[^ ]*' "$work/board.out" | head -n 1)
[ -n "$address" ] || fail "quorna-board printed no address: $(cat "$work/board.out")"
python3 - "$address" <<'PY' || fail "quorna-board did not serve its page at $address"
import sys, urllib.request
with urllib.request.urlopen(sys.argv[1], timeout=10) as reply:
    page = reply.read().decode("utf-8", "replace").lower()
    assert reply.status == 200 and "<title>quorna-board</title>" in page, (reply.status, page[:200])
PY
# It found the installed engine and quorna-analyse beside it.
grep -qF 'engines: Quorna; view: on' "$work/board.out" ||
  fail "quorna-board did not find the installed engine and quorna-analyse: $(cat "$work/board.out")"
kill -- "-$board_pid"
wait "$board_pid" 2>/dev/null || true
board_pid=""

# quorna-match and quorna-review from the PATH, under the node here: a game of
# the installed engine against the random mover, then its review by the
# installed quorna-analyse.
if command -v node >/dev/null; then
  for p in quorna-match quorna-review; do
    [ "$(command -v "$p")" = "/usr/bin/$p" ] || fail "$p is not /usr/bin/$p on the PATH"
  done
  (cd "$work" && quorna-match --games 1 --quiet --sgf-dir games pbrain-quorna) >"$work/match.out" 2>&1 ||
    fail "quorna-match failed: $(cat "$work/match.out")"
  grep -q '^1 game: .*every move in time and on an empty cell$' "$work/match.out" || fail "quorna-match printed: $(cat "$work/match.out")"
  quorna-review --out "$work/reviewed" "$work/games" >"$work/review.out" 2>&1 ||
    fail "quorna-review failed: $(cat "$work/review.out")"
  [ -n "$(find "$work/reviewed" -name '*.review.sgf' 2>/dev/null)" ] || fail "quorna-review wrote no reviewed game"
  grep -q '^player  *games' "$work/review.out" || fail "quorna-review printed: $(cat "$work/review.out")"
elif [ "${CI:-}" = true ]; then
  fail "no node to run quorna-match and quorna-review"
fi

# Nothing under /usr/share/quorna that dpkg does not list: the programs wrote nothing there.
unowned=$(find /usr/share/quorna -mindepth 1 | grep -vxF -f <(dpkg -L quorna) || true)
[ -z "$unowned" ] || fail "files in /usr/share/quorna that the package does not own:" $unowned

# An earlier version, run as root, could leave a bytecode cache in the
# package's folders; removing the package takes it too.
for cache in board/__pycache__/gomocup.cpython-311.pyc python/quorna/board/__pycache__/cli.cpython-311.pyc; do
  $SUDO mkdir -p "/usr/share/quorna/$(dirname "$cache")"
  $SUDO touch "/usr/share/quorna/$cache"
done

# Removal leaves none of the package's files behind.
$SUDO apt-get remove -y quorna >"$work/remove.log" 2>&1 ||
  { cat "$work/remove.log" >&2; fail "apt-get remove failed"; }
installed=false
status=$(dpkg-query -W -f '${Status}' quorna 2>/dev/null || true)
case "$status" in
  "" | *" not-installed") ;;
  *) fail "after apt-get remove, dpkg says quorna is: $status" ;;
esac
for f in "${files[@]}"; do
  [ ! -e "/$f" ] || fail "/$f is still there after removing the package"
done
for d in /usr/share/quorna /usr/share/doc/quorna; do
  [ ! -e "$d" ] || fail "$d is still there after removing the package: $(find "$d" | head -n 5)"
done
! command -v pbrain-quorna >/dev/null || fail "pbrain-quorna is still on the PATH: $(command -v pbrain-quorna)"
echo "test_package: built, linted, installed, run, removed: $(basename "$deb")"
