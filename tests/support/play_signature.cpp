// The play signature's positions, both routes and the fingerprint.
#include "play_signature.h"

#include <cstdint>
#include <cstring>
#include <sstream>

#include "act.h"
#include "main.h"
#include "search.h"
#include "utils.h"

namespace {

// Sets the game state to position: its stones on wholeBoard, its colour to move.
void SetUp(const Position& position) {
  std::memcpy(wholeBoard, position.board, sizeof wholeBoard);
  SideToMove = position.toMove;
  ClearHelper();
}

}  // namespace

bool operator==(const PlayRecord& a, const PlayRecord& b) {
  return a.moveX == b.moveX && a.moveY == b.moveY && a.moveScore == b.moveScore &&
         a.cross == b.cross && a.nought == b.nought && a.pictureScore == b.pictureScore;
}

std::string Describe(const PlayRecord& record) {
  std::ostringstream out;
  out << "move " << record.moveX << ',' << record.moveY << " score " << record.moveScore
      << " | X";
  for (int count : record.cross.of) out << ' ' << count;
  out << " | O";
  for (int count : record.nought.of) out << ' ' << count;
  out << " | score " << record.pictureScore;
  return out.str();
}

PlayRecord PlayByEngine(const Position& position) {
  PlayRecord record;
  SetUp(position);
  // What the d picture shows: the scorer's counts of both colours, and the
  // score for the colour to move.
  ShapeScorer scorer;
  scorer.Load(wholeBoard);
  record.cross = scorer.Counts(Cross);
  record.nought = scorer.Counts(Nought);
  record.pictureScore = Evaluate(wholeBoard, SideToMove);
  record.moveX = DefaultMoveX;
  record.moveY = DefaultMoveY;
  record.moveScore = alphabeta(wholeBoard, SearchLowerBound, SearchUpperBound, SearchDepth,
                               &record.moveX, &record.moveY);
  return record;
}

PlayRecord PlayByCounters(const Position& position) {
  PlayRecord record;
  SetUp(position);
  record.cross = CountShapesByCounters(wholeBoard, Cross);
  ClearHelper();
  record.nought = CountShapesByCounters(wholeBoard, Nought);
  record.pictureScore = EvaluateByCounters(wholeBoard, SideToMove);
  record.moveX = DefaultMoveX;
  record.moveY = DefaultMoveY;
  record.moveScore = alphabetaByCounters(wholeBoard, SearchLowerBound, SearchUpperBound,
                                         SearchDepth, &record.moveX, &record.moveY);
  return record;
}

std::string Fingerprint(const std::string& text) {
  std::uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  static const char digits[] = "0123456789abcdef";
  std::string hex(16, '0');
  for (int i = 15; i >= 0; --i, hash >>= 4) hex[i] = digits[hash & 0xF];
  return hex;
}

std::vector<Position> SignaturePositions(const std::string& sourceDir) {
  std::vector<Position> all = ReadPositions(sourceDir + "/bench/positions.txt");
  for (Position& p : all) p.name = "bench/positions.txt " + p.name;
  for (Position& p : ReadPositions(sourceDir + "/tests/signature_boards.txt")) {
    p.name = "tests/signature_boards.txt " + p.name;
    all.push_back(p);
  }
  return all;
}

std::string Label(const Position& position, int index) {
  return "#" + std::to_string(index) + " " + position.name;
}
