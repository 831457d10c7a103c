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
