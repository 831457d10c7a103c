#!/usr/bin/env bash
# Fuzzes one target for SECONDS (default 180) and fails on any crash,
# sanitizer report, leak, broken invariant, disagreement between the fast and
# the literal route, broken answer of quorna-analyse, or input slower than the
# time limit.
#
#   bash tools/fuzz.sh [TARGET] [SECONDS]
#   bash tools/fuzz.sh 3600                       # the command loop for an hour
#   bash tools/fuzz.sh differential 600           # fast against literal, ten minutes
#   bash tools/fuzz.sh analyse 600                # quorna-analyse's stream
#   bash tools/fuzz.sh threats 600                # the search by threats
#   bash tools/fuzz.sh --merge [TARGET]           # minimise the committed seeds
#
# TARGET is command_loop (the default), differential, analyse or threats:
# fuzz/fuzz_TARGET.cpp with its dictionary, if it has one. Builds the fuzz
# preset (build-fuzz, clang++) first. Each run starts from the committed seed
# corpus fuzz/corpus/TARGET, if there is one (and, for the command loop and
# analyse, the inputs of their transcripts), and grows build-fuzz/corpus/TARGET,
# so a later run goes on from it. --merge folds that grown corpus into the
# committed one, keeping only inputs that add coverage (-merge=1). A failing
# input is saved in build-fuzz/artifacts/ and runs again alone with:
#   build-fuzz/fuzz/fuzz_TARGET FILE
set -euo pipefail
cd "$(dirname "$0")/.."

merge=false
if [ "${1:-}" = --merge ]; then
  merge=true
  shift
fi
target=command_loop
if [ $# -gt 0 ] && ! [[ $1 =~ ^[0-9]+$ ]]; then
  target=$1
  shift
fi
seconds=${1:-180}
build=build-fuzz

# The limits of each target.
case "$target" in
  command_loop)
    # Inputs are capped at 2 KB, which holds a few hundred commands or a full
    # board. Every command is fast now (d's picture included), so even the
    # slowest, a move on an empty board, leaves a 2 KB input far below 60 s:
    # 60 s is a hang or a blow-up, not load.
    dict=fuzz/commands.dict
    max_len=2048
    timeout=60
    ;;
  differential)
    # Three header bytes and up to 64 drawing steps. The literal route reads
    # every window through the matcher, at most a few dozen times per input
    # (a search two plies deep over four empty cells), some seconds at worst.
    dict=fuzz/differential.dict
    max_len=259
    timeout=60
    ;;
  analyse)
    # Lines of moves: a whole board is some 2 KB, and an input of many lines
    # tests that each gets its answer. Each line costs one ply over at most
    # 400 cells, milliseconds, so 60 s is a hang.
    dict=
    max_len=200000
    timeout=60
    ;;
  threats)
    # A byte of choices and up to 30 stones on a region of at most 42 cells.
    # The plain recursion behind each input tries every threat and reply up
    # to 3 moves deep, some seconds at worst under the sanitizers.
    dict=
    max_len=61
    timeout=60
    ;;
  *)
    echo "fuzz.sh: unknown target '$target' (command_loop, differential, analyse or threats)" >&2
    exit 2
    ;;
esac
binary="$build/fuzz/fuzz_$target"
seed_corpus=fuzz/corpus/$target

# The fuzz preset's binary dir is $build.
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j 2 --target "fuzz_$target"

corpus="$build/corpus/$target"
mkdir -p "$corpus" "$build/artifacts"

# No input needs more than a few megabytes, so 2 GB is a fault too.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:${ASAN_OPTIONS:-}
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}
limits=(-timeout="$timeout" -rss_limit_mb=2048 -max_len="$max_len" -detect_leaks=1)

if $merge; then
  merged="$build/merged/$target"
  rm -rf "$merged"
  mkdir -p "$merged"
  mkdir -p "$seed_corpus"
  "$binary" -merge=1 "${limits[@]}" "$merged" "$seed_corpus" "$corpus"
  rm -rf "$seed_corpus"
  mkdir -p "$seed_corpus"
  cp "$merged"/* "$seed_corpus/"
  echo "fuzz.sh: $seed_corpus holds $(ls "$seed_corpus" | wc -l) inputs, $(du -sk --apparent-size "$seed_corpus" | cut -f1) KB"
  exit 0
fi

seeds=()
[ -d "$seed_corpus" ] && seeds+=("$seed_corpus")
case "$target" in
  command_loop) transcript_inputs=tests/transcripts ;;
  analyse) transcript_inputs=tests/analyse_transcripts ;;
  *) transcript_inputs= ;;
esac
if [ -n "$transcript_inputs" ]; then
  transcripts="$build/seeds/$target"
  rm -rf "$transcripts"
  mkdir -p "$transcripts"
  cp "$transcript_inputs"/*.in "$transcripts/"
  seeds+=("$transcripts")
fi
dict_option=()
[ -n "$dict" ] && dict_option=(-dict="$dict")

"$binary" "$corpus" "${seeds[@]}" \
  "${dict_option[@]}" \
  -max_total_time="$seconds" \
  "${limits[@]}" \
  -print_final_stats=1 \
  -artifact_prefix="$build/artifacts/"
