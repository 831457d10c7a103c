#!/usr/bin/env bash
# Builds the Windows executable and its tournament zip and tests them under
# wine, headless:
#   bash tools/test_windows.sh [LINUX_BUILD_DIR]     (default: build)
# The Linux build dir supplies the transcript runner and the engine whose games
# the Windows build must repeat move for move. Needs mingw-w64 and wine.
set -euo pipefail
cd "$(dirname "$0")/.."
linux=${1:-build}
win=build-windows

bash tools/build_windows.sh "$win"
exe="$PWD/$win/pbrain-quorna64.exe"

# A prefix of our own under the build dir, made on first start; no display, no log noise.
export WINEPREFIX="$PWD/$win/wineprefix" WINEDEBUG=-all
unset DISPLAY
wine=$(command -v wine || command -v wine64)
[ -d "$WINEPREFIX" ] || "$wine" wineboot -i
engine="$(printf '%q %q' "$wine" "$exe")"

# Text-mode output on Windows ends lines in CR LF, which --crlf expects.
"$linux/tests/quorna_transcripts" --engine="$engine" --crlf --transcripts=tests/transcripts
"$linux/tests/quorna_transcripts" --engine="$(printf '%q %q' "$wine" "$PWD/$win/quorna-analyse.exe")" \
  --crlf --transcripts=tests/analyse_transcripts

# Whole games against the seeded random mover, and between two engines from
# seeded random openings; the Linux build, fed the same seeds, must play the
# very same games. The players are named, as the records name them by their
# commands otherwise, which differ between the two.
games=4
linux_engine="$(printf '%q' "$PWD/$linux/pbrain-quorna")"
rm -rf "$win/games-windows" "$win/games-linux"
for side in windows linux; do
  if [ "$side" = windows ]; then e=$engine; crlf=--crlf; else e=$linux_engine; crlf=; fi
  node programs/quorna_match.mjs --games "$games" --seed 7 $crlf --name Quorna \
    --sgf-dir "$win/games-$side/random" "$e"
  node programs/quorna_match.mjs --games "$games" --seed 8 --opening 4 $crlf --name Quorna --name Quorna \
    --sgf-dir "$win/games-$side/engines" "$e" "$e"
done
diff -r "$win/games-linux" "$win/games-windows"
echo "windows: the same $((2 * games)) games as the Linux build"

# The tournament zip, unpacked as an entrant would: the two files, the text
# naming the engine and its version, and the exe answering a short session.
zip=$(bash tools/build_zip.sh "$win")
check="$win/zip-check"
rm -rf "$check"
unzip -q "$zip" -d "$check"
listed=$(cd "$check" && find . -mindepth 1 | sort)
if [ "$listed" != "$(printf './README.txt\n./pbrain-quorna64.exe')" ]; then
  echo "error: $zip holds:" $listed >&2
  exit 1
fi
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$win/CMakeCache.txt")
for line in "Name:    Quorna" "Version: $version"; do
  if ! grep -qxF "$line"$'\r' "$check/README.txt"; then
    echo "error: README.txt in $zip lacks the line: $line" >&2
    exit 1
  fi
done
printf 'START 20\r\nABOUT\r\nBEGIN\r\nEND\r\n' | "$wine" "$check/pbrain-quorna64.exe" >"$check/replies"
printf 'OK\r\nname="Quorna", version="%s", author="Pellivan", country="China"\r\n10,10\r\n' "$version" \
  >"$check/expected"
if ! cmp -s "$check/expected" "$check/replies"; then
  echo "error: the exe from $zip answered:" >&2
  od -c "$check/replies" >&2
  exit 1
fi
echo "windows: $zip unpacks to the engine and its text, and the engine answers"

# Let this prefix's wine server finish before the caller goes on.
if command -v wineserver >/dev/null; then wineserver -w; fi
