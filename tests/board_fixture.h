// A fresh game state for every test, and boards written as lists of stones.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>

#include "engine_output.h"
#include "main.h"
#include "shape_score.h"
#include "utils.h"

using Cell = std::pair<int, int>;

inline void PutStones(Pieces board[][BoardSize], Pieces colour, std::initializer_list<Cell> cells) {
  for (const Cell& cell : cells) board[cell.first][cell.second] = colour;
}

// Stones on [x][from..to] ("across" along y) or [from..to][y] (along x).
inline void PutRunAlongX(Pieces board[][BoardSize], Pieces colour, int fromX, int toX, int y) {
  for (int x = fromX; x <= toX; ++x) board[x][y] = colour;
}

inline int MarkedCells() {
  int marked = 0;
  for (const auto& row : Helper)
    for (bool cell : row) marked += cell;
  return marked;
}

inline void PrintTo(const ShapeCounts& counts, std::ostream* out) {
  for (int count : counts.of) *out << count << ' ';
}

// Small positions whose shapes and score are worked out by hand: the counts
// of Cross (B5 A4 B4 A3 B3 A2 B2) and the score for Cross.
struct WorkedPosition {
  const char* name;
  std::initializer_list<Cell> cross;
  std::initializer_list<Cell> nought;
  ShapeCounts crossCounts;
  int scoreForCross;
};

inline const WorkedPosition WorkedPositions[] = {
    {"empty board", {}, {}, {{0, 0, 0, 0, 0, 0, 0}}, 0},
    {"open four", {{5, 10}, {6, 10}, {7, 10}, {8, 10}}, {}, {{0, 1, 0, 0, 0, 0, 0}}, 10000},
    {"four on the edge", {{16, 10}, {17, 10}, {18, 10}, {19, 10}}, {}, {{0, 0, 1, 0, 0, 0, 0}}, 350},
    {"five", {{5, 10}, {6, 10}, {7, 10}, {8, 10}, {9, 10}}, {}, {{1, 0, 0, 0, 0, 0, 0}}, 1000000},
    {"six", {{5, 10}, {6, 10}, {7, 10}, {8, 10}, {9, 10}, {10, 10}}, {}, {{1, 0, 0, 0, 0, 0, 0}},
     1000000},
    {"open three", {{5, 10}, {6, 10}, {7, 10}}, {}, {{0, 0, 0, 1, 0, 0, 0}}, 350},
    {"three closed by the other colour", {{5, 10}, {6, 10}, {7, 10}}, {{4, 10}},
     {{0, 0, 0, 0, 1, 0, 0}}, 100},
    // The pair along x, found first by the "right" window from [2][5], claims [5][5].
    {"L of three is one open two", {{5, 5}, {6, 5}, {5, 6}}, {}, {{0, 0, 0, 0, 0, 1, 0}}, 100},
    {"pair in the corner", {{0, 0}, {0, 1}}, {}, {{0, 0, 0, 0, 0, 0, 1}}, 20},
    // The five claims [7][10]; the pair beyond it has a stone, not an empty
    // cell, at that end, so it is only a two in a five-cell window.
    {"five touched by a pair", {{5, 10}, {6, 10}, {7, 10}, {8, 10}, {9, 10}, {7, 11}, {7, 12}},
     {}, {{1, 0, 0, 0, 0, 0, 1}}, 1000020},
    {"open three against an open two", {{5, 10}, {6, 10}, {7, 10}}, {{12, 3}, {12, 4}},
     {{0, 0, 0, 1, 0, 0, 0}}, 250},
};

// Clears board and Helper, then puts the stones of both colours.
template <typename Cells>
void SetPosition(Pieces board[][BoardSize], const Cells& crosses, const Cells& noughts) {
  std::memset(board, 0, sizeof(Pieces) * BoardSize * BoardSize);
  ClearHelper();
  for (const Cell& s : crosses) board[s.first][s.second] = Cross;
  for (const Cell& s : noughts) board[s.first][s.second] = Nought;
}

class BoardTest : public testing::Test {
 protected:
  void SetUp() override {
    std::memset(board, 0, sizeof board);
    std::memset(wholeBoard, 0, sizeof wholeBoard);
    ClearHelper();
    SideToMove = Cross;
  }

  // Sets board to a worked position.
  void SetWorked(const WorkedPosition& p) { SetPosition(board, p.cross, p.nought); }

  Pieces board[BoardSize][BoardSize];
};

// Runs the command loop in process on input and returns what it wrote.
class CommandLoopTest : public BoardTest {
 protected:
  std::string Run(const std::string& input) {
    std::istringstream in(input);
    CoutCapture out;
    EXPECT_EQ(CommandLoop(in), 0);
    return out.Text();
  }
};
