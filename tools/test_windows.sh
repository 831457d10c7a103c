#!/usr/bin/env bash
# Builds the Windows executable and tests it under wine, headless:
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
# very same games.
games=4
linux_engine="$(printf '%q' "$PWD/$linux/pbrain-quorna")"
rm -rf "$win/games-windows" "$win/games-linux"
for side in windows linux; do
  if [ "$side" = windows ]; then e=$engine; crlf=--crlf; else e=$linux_engine; crlf=; fi
  python3 tools/quorna_match.py --games "$games" --seed 7 $crlf \
    --sgf-dir "$win/games-$side/random" "$e"
  python3 tools/quorna_match.py --games "$games" --seed 8 --opening 4 $crlf \
    --sgf-dir "$win/games-$side/engines" "$e" "$e"
done
diff -r "$win/games-linux" "$win/games-windows"
echo "windows: the same $((2 * games)) games as the Linux build"

# Let this prefix's wine server finish before the caller goes on.
if command -v wineserver >/dev/null; then wineserver -w; fi
