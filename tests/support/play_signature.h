// The play signature: what the engine answers on a fixed set of positions, by
// its own route and by the literal matcher route, and a fingerprint of it.
#pragma once

#include <string>
#include <vector>

#include "positions_file.h"
#include "shape_score.h"

// One position's answers: Move's cell and the search's score, and the counts
// and score line of the position's d picture.
struct PlayRecord {
  int moveX = 0;
  int moveY = 0;
  int moveScore = 0;
  ShapeCounts cross{};
  ShapeCounts nought{};
  int pictureScore = 0;
};

bool operator==(const PlayRecord& a, const PlayRecord& b);

// One line: "move X,Y score S | X c c c c c c c | O c c c c c c c | score S".
std::string Describe(const PlayRecord& record);

// The engine's route: alphabeta as Move runs it, and the counts and score
// that print_board's picture shows, from the line-bit scorer and Evaluate.
PlayRecord PlayByEngine(const Position& position);

// The literal route: alphabetaByCounters, and the counters and
// EvaluateByCounters as the picture's definition reads.
PlayRecord PlayByCounters(const Position& position);

// 64-bit FNV-1a of text, as 16 hex digits.
std::string Fingerprint(const std::string& text);

// The positions of the signature: the benchmark's positions from play, then
// the generated boards.
std::vector<Position> SignaturePositions(const std::string& sourceDir);

// A position's label in the signature file: "<file>#<index> <name>".
std::string Label(const Position& position, int index);
