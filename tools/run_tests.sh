#!/usr/bin/env bash
# Builds everything and runs every test: the unit tests, the transcripts through
# the real executable and the whole-game test.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

# The Windows tournament build, tested under wine with the runner built above.
if [ "${CI:-}" = true ] || { command -v x86_64-w64-mingw32-g++ && command -v wine; } >/dev/null 2>&1; then
  bash tools/test_windows.sh build
else
  echo "run_tests: no mingw-w64 or wine, so the Windows build and its tests were skipped" >&2
fi
