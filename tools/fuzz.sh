#!/usr/bin/env bash
# Fuzzes the command loop for SECONDS (default 180) and fails on any crash,
# sanitizer report, leak, broken invariant or input slower than the time limit.
#
#   bash tools/fuzz.sh 3600     # an hour
#
# Builds build-fuzz with clang++ first. The corpus that the run grows is kept in
# build-fuzz/corpus, so a later run goes on from it; the seeds are the
# transcripts' inputs. A failing input is saved in build-fuzz/artifacts/ and
# runs again alone with: build-fuzz/fuzz/fuzz_command_loop FILE
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-180}
build=build-fuzz

cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUORNA_FUZZ=ON -DQUORNA_TESTS=OFF >/dev/null
cmake --build "$build" -j 2 --target fuzz_command_loop

seeds="$build/seeds"
rm -rf "$seeds"
mkdir -p "$seeds" "$build/corpus" "$build/artifacts"
cp tests/transcripts/*.in "$seeds/"

# The limits. Inputs are capped at 2 KB, which holds a few hundred commands or
# a full board. The slowest command per byte is d, whose picture counts shapes
# with the matcher (some 35 ms here with the sanitizers), so a 2 KB input takes
# at most about 12 s: 60 s is a hang or a blow-up, not load. No input needs
# more than a few megabytes, so 2 GB is a fault too.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:${ASAN_OPTIONS:-}
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}
"$build/fuzz/fuzz_command_loop" "$build/corpus" "$seeds" \
  -dict=fuzz/commands.dict \
  -max_total_time="$seconds" \
  -timeout=60 \
  -rss_limit_mb=2048 \
  -max_len=2048 \
  -detect_leaks=1 \
  -print_final_stats=1 \
  -artifact_prefix="$build/artifacts/"
