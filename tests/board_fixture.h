// A fresh game state for every test, and boards written as lists of stones.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>

#include "main.h"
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

// Captures everything written to std::cout while it lives.
class CoutCapture {
 public:
  CoutCapture() : old_(std::cout.rdbuf(buffer_.rdbuf())) {}
  ~CoutCapture() { std::cout.rdbuf(old_); }
  std::string Text() const { return buffer_.str(); }

 private:
  std::ostringstream buffer_;
  std::streambuf* old_;
};

// Clears board and Helper, then puts the stones of both colours.
template <typename Cells>
void SetPosition(Pieces board[][BoardSize], const Cells& crosses, const Cells& noughts) {
  std::memset(board, 0, sizeof(Pieces) * BoardSize * BoardSize);
  std::memset(Helper, 0, sizeof Helper);
  for (const Cell& s : crosses) board[s.first][s.second] = Cross;
  for (const Cell& s : noughts) board[s.first][s.second] = Nought;
}

class BoardTest : public testing::Test {
 protected:
  void SetUp() override {
    std::memset(board, 0, sizeof board);
    std::memset(wholeBoard, 0, sizeof wholeBoard);
    std::memset(Helper, 0, sizeof Helper);
    SideToMove = Cross;
  }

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
