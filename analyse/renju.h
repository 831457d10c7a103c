// The renju rule for Black (Cross, the first player): what a Black stone on
// an empty cell makes, exactly five (a win), or a foul (an overline, a double
// four, a double three), or an allowed move, and which lines say so. White
// has no fouls and wins by five or more; that needs no unit of its own.
//
// A three is a three only if one more Black stone, itself no foul, makes it
// a straight four; so judging a move can mean judging its four-points as
// moves, and theirs in turn. Each nested judgement has one more stone on the
// board than the one that asked for it, so the nesting ends.
#pragma once

#include <cstdint>
#include <vector>

#include "board.h"

namespace renju {

constexpr int MinSize = 5;
constexpr int MaxSize = 22;

// The four lines through a cell, as (dx, dy) steps: along y, along x, and
// the two diagonals.
constexpr int DirectionCount = 4;
constexpr int DirectionSteps[DirectionCount][2] = {{0, 1}, {1, 0}, {1, 1}, {1, -1}};

enum class Verdict : std::uint8_t {
  Allowed,
  Five,         // exactly five in a row: Black wins, whatever else the stone makes
  Overline,     // six or more in a row, and no five
  DoubleFour,   // two fours or more, on one line or on several
  DoubleThree,  // two threes or more, and at most one four
};

// What the stone makes on one line.
enum class Shape : std::uint8_t {
  Five,          // cells: the five stones
  Overline,      // cells: the stones of the row
  Four,          // cells: its five-point
  StraightFour,  // cells: its two five-points (one four)
  Three,         // cells: the four-points that make it a straight four and are no foul
  FalseThree,    // a three in shape only: cells, its four-points, are all fouls
};

struct Line {
  Shape shape;
  int direction;  // an index of DirectionSteps
  std::vector<BoardCell> cells;
};

// A verdict with the lines it rests on: the fives for a five, the rows for
// an overline, every four for a double four, every four and three (and the
// false threes) otherwise.
struct Judgement {
  Verdict verdict = Verdict::Allowed;
  std::vector<Line> lines;
};

constexpr bool IsFoul(Verdict v) {
  return v == Verdict::Overline || v == Verdict::DoubleFour || v == Verdict::DoubleThree;
}

// A foul's name as the answers write it.
constexpr const char* FoulName(Verdict v) {
  switch (v) {
    case Verdict::Overline: return "overline";
    case Verdict::DoubleFour: return "double_four";
    case Verdict::DoubleThree: return "double_three";
    case Verdict::Allowed:
    case Verdict::Five: break;
  }
  return "";
}

// A square board of size 5 to 22 of Cross (Black), Nought (White) and Empty
// cells, indexed by x and y from 0, with a wall all round so that a line
// read outward stops at the edge.
class Board {
 public:
  explicit Board(int size);

  int Size() const { return size_; }
  Pieces At(int x, int y) const { return static_cast<Pieces>(cells_[Index(x, y)]); }
  void Set(int x, int y, Pieces piece) { cells_[Index(x, y)] = static_cast<std::uint8_t>(piece); }

  // What a Black stone on the empty cell x,y would be. The board is left as
  // it was (its stones are put and taken back while judging).
  Verdict Classify(int x, int y);
  // The same, adding to read every cell of the board the verdict was read
  // from (the cell itself among them, and those its nested judgements
  // read): on a board that differs only on other cells it is the same.
  Verdict Classify(int x, int y, std::vector<BoardCell>& read);
  // The same with its reasons.
  Judgement Judge(int x, int y);

 private:
  static constexpr std::uint8_t WallCell = 3;

  int Index(int x, int y) const { return (x + 1) * stride_ + (y + 1); }
  BoardCell CellOf(int index) const { return {index / stride_ - 1, index % stride_ - 1}; }
  Verdict Classify(int at, Judgement* why, std::vector<bool>* reads);

  int size_;
  int stride_;
  int steps_[DirectionCount];
  std::vector<std::uint8_t> cells_;
};

}  // namespace renju
