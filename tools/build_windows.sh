#!/usr/bin/env bash
# Cross-compiles the Windows tournament executable with Debian's mingw-w64, by
# the windows preset of CMakePresets.json:
#   bash tools/build_windows.sh [BUILD_DIR]     (default: build-windows)
# and prints the path of BUILD_DIR/pbrain-quorna64.exe. Fails when the file
# would need a DLL beyond those that every Windows has.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-windows}

cmake --preset windows -B "$dir"
cmake --build "$dir" -j 2
exe="$dir/pbrain-quorna64.exe"

# Static linking leaves only the system's own libraries (KERNEL32 and the C runtime).
dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr 'a-z' 'A-Z' | sort -u)
extra=$(echo "$dlls" | grep -vxE 'KERNEL32\.DLL|MSVCRT\.DLL|API-MS-WIN-CRT-.*\.DLL|UCRTBASE\.DLL' || true)
if [ -n "$extra" ]; then
  echo "error: $exe needs DLLs that Windows does not ship:" $extra >&2
  exit 1
fi
echo "$exe"
