#!/usr/bin/env bash
# Builds the tournament zip with Debian's mingw-w64:
#   bash tools/build_zip.sh [BUILD_DIR]     (default: build-windows)
# and prints the path of BUILD_DIR/pbrain-quorna64.zip, which holds
# pbrain-quorna64.exe (the static Windows build) and README.txt (the engine's
# name, version and what it does), both at the top of the zip.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-windows}

bash tools/build_windows.sh "$dir" >&2
zip=$(realpath -m "$dir/pbrain-quorna64.zip")
rm -f "$zip"
# -X: no owner or extra time fields, which mean nothing on Windows.
(cd "$dir" && zip -X -q "$zip" pbrain-quorna64.exe README.txt)
echo "$dir/pbrain-quorna64.zip"
