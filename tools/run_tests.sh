#!/usr/bin/env bash
# Installs what the machine lacks, builds everything and runs every test: the
# unit tests, the play signature, the transcripts through the real executable
# (and through its WebAssembly build under node, with a differential run); what
# node runs, under the PATH's node and Debian 12's own (tools/debian_node.sh);
# the whole-game test and a short soak; the Debian package, the Windows build and
# its tournament zip; then the whole suite again under the sanitizers with the
# engine's asserts on, and a bounded run of each of the four fuzz targets: the
# command loop and the fast route against the literal one for
# QUORNA_FUZZ_SECONDS each (default 120; 0 skips all four), quorna-analyse's
# stream and the search by threats for half as long each. Warnings are errors in every build here. The builds
# are the presets of CMakePresets.json: release (build), asserts (build-asan),
# windows (build-windows) and fuzz (build-fuzz); tools/build_web.sh builds the
# web one (build-web).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)

bash tools/install_deps.sh

# The WebAssembly build first, so that the suite below runs it against the native engine.
web_build=""
if [ "${CI:-}" = true ] || command -v emcc >/dev/null 2>&1; then
  bash tools/build_web.sh build-web
  web_build="$PWD/build-web"
else
  echo "run_tests: no emscripten, so the WebAssembly build and its tests were skipped" >&2
fi

# Debian 12's own node (18.x) runs the node tests as well as the PATH's node,
# which may be newer: what a user's Debian runs must pass here too.
if debian_node=$(bash tools/debian_node.sh build-node); then
  :
elif [ "${CI:-}" = true ]; then
  echo "run_tests: no Debian 12 node to run the node tests with" >&2
  exit 1
else
  echo "run_tests: the node tests run under the PATH's node only" >&2
  debian_node=""
fi

cmake --preset release -DQUORNA_WEB_BUILD="$web_build" -DQUORNA_DEBIAN_NODE="$debian_node"
cmake --build --preset release -j "$jobs"
ctest --preset release -j "$jobs"

# The Debian package: built, linted, installed, its programs run from the PATH, removed.
bash tools/test_package.sh build

# The Windows tournament build, tested under wine with the runner built above.
if [ "${CI:-}" = true ] || { command -v x86_64-w64-mingw32-g++ && command -v wine; } >/dev/null 2>&1; then
  bash tools/test_windows.sh build
else
  echo "run_tests: no mingw-w64 or wine, so the Windows build and its tests were skipped" >&2
fi

# The whole suite again under AddressSanitizer (leaks included) and
# UndefinedBehaviorSanitizer, with every assert on: the preconditions, and each
# incremental child score checked against a fresh count of the child board.
# The preset's tests run with ASAN_OPTIONS=detect_leaks=1.
cmake --preset asserts
cmake --build --preset asserts -j "$jobs"
ctest --preset asserts -j "$jobs"

# A bounded fuzz run of each target, six minutes in all; `bash tools/fuzz.sh
# differential 3600` runs one for an hour.
fuzz_seconds=${QUORNA_FUZZ_SECONDS:-120}
if [ "$fuzz_seconds" -gt 0 ]; then
  # Outside CI a machine may have clang++ without its fuzzer runtime; CI installs both.
  if [ "${CI:-}" = true ] || echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, long) { return 0; }' |
      clang++ -x c++ -fsanitize=fuzzer,address,undefined -o /dev/null - >/dev/null 2>&1; then
    bash tools/fuzz.sh command_loop "$fuzz_seconds"
    bash tools/fuzz.sh differential "$fuzz_seconds"
    bash tools/fuzz.sh analyse $(((fuzz_seconds + 1) / 2))
    bash tools/fuzz.sh threats $(((fuzz_seconds + 1) / 2))
  else
    echo "run_tests: no clang++ with its fuzzer runtime, so no fuzz run" >&2
  fi
fi
