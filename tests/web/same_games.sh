#!/bin/sh
# Whole games through pipes, as a manager plays them: the WebAssembly engine
# under node against the native one must play the very games that two native
# engines play from the same openings (the SGF files equal but for the players'
# names).
#   same_games.sh REPO NATIVE_ENGINE NODE WASM_ENGINE_JS WORK_DIR
set -eu
repo=$1 native=$2 node=$3 wasm=$4 work=$5
rm -rf "$work"
for pair in native wasm; do
  first=$native
  [ "$pair" = wasm ] && first="$node $wasm"
  "$node" "$repo/programs/quorna_match.mjs" --games 4 --opening 4 --seed 3 --quiet \
    --sgf-dir "$work/$pair" "$first" "$native"
done
for game in "$work"/native/*.sgf; do
  name=$(basename "$game")
  sed 's/P[BW]\[[^]]*\]//g' "$game" > "$work/expected"
  sed 's/P[BW]\[[^]]*\]//g' "$work/wasm/$name" > "$work/actual"
  cmp -s "$work/expected" "$work/actual" || { echo "same_games: $name differs" >&2; diff "$work/expected" "$work/actual" >&2; exit 1; }
done
echo "same_games: $(ls "$work"/native/*.sgf | wc -l) games the same"
