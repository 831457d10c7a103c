// The position score and the one-ply search.
#include <random>

#include "board_fixture.h"
#include "search.h"

namespace {

using EvaluateTest = BoardTest;

TEST_F(EvaluateTest, WorkedPositionsForBothColours) {
  struct Case {
    const char* name;
    std::initializer_list<Cell> cross;
    std::initializer_list<Cell> nought;
    int forCross;
  };
  const Case cases[] = {
      {"empty board", {}, {}, 0},
      {"open four", {{5, 10}, {6, 10}, {7, 10}, {8, 10}}, {}, 10000},
      {"four on the edge", {{16, 10}, {17, 10}, {18, 10}, {19, 10}}, {}, 350},
      {"five", {{5, 10}, {6, 10}, {7, 10}, {8, 10}, {9, 10}}, {}, 1000000},
      {"six", {{5, 10}, {6, 10}, {7, 10}, {8, 10}, {9, 10}, {10, 10}}, {}, 1000000},
      {"open three", {{5, 10}, {6, 10}, {7, 10}}, {}, 350},
      {"three closed by the other colour", {{5, 10}, {6, 10}, {7, 10}}, {{4, 10}}, 100},
      {"L of three", {{5, 5}, {6, 5}, {5, 6}}, {}, 100},
      {"open three against a pair", {{5, 10}, {6, 10}, {7, 10}}, {{12, 3}, {12, 4}}, 250},
  };
  for (const Case& c : cases) {
    std::memset(board, 0, sizeof board);
    PutStones(board, Cross, c.cross);
    PutStones(board, Nought, c.nought);
    EXPECT_EQ(Evaluate(board, Cross), c.forCross) << c.name;
    EXPECT_EQ(Evaluate(board, Nought), -c.forCross) << c.name;
  }
}

TEST_F(EvaluateTest, IgnoresAndClearsLeftoverMarks) {
  PutRunAlongX(board, Cross, 5, 8, 10);
  for (bool& cell : Helper[6]) cell = true;
  EXPECT_EQ(Evaluate(board, Cross), 10000);
  EXPECT_EQ(MarkedCells(), 0);
  EXPECT_EQ(Evaluate(board, Cross), 10000);
}

TEST_F(EvaluateTest, ColoursAreExactOpposites) {
  std::mt19937 random(7);
  for (int round = 0; round < 40; ++round) {
    std::memset(board, 0, sizeof board);
    const int stones = 10 + round * 4;
    for (int s = 0; s < stones; ++s)
      board[random() % BoardSize][random() % BoardSize] = (s % 2) ? Nought : Cross;
    EXPECT_EQ(Evaluate(board, Cross), -Evaluate(board, Nought));
  }
}

using AlphabetaTest = BoardTest;

TEST_F(AlphabetaTest, DepthZeroIsTheScoreAndWritesNoCell) {
  PutRunAlongX(board, Nought, 5, 8, 10);
  SideToMove = Nought;
  int x = -7, y = -9;
  EXPECT_EQ(alphabeta(board, SearchLowerBound, SearchUpperBound, 0, &x, &y), 10000);
  EXPECT_EQ(x, -7);
  EXPECT_EQ(y, -9);
}

TEST_F(AlphabetaTest, ScoreReachingBetaCutsOffWithoutWritingACell) {
  int x = -1, y = -1;
  EXPECT_EQ(alphabeta(board, SearchLowerBound, 0, 1, &x, &y), 0);
  EXPECT_EQ(x, -1);
  EXPECT_EQ(y, -1);
  EXPECT_EQ(SideToMove, Cross);
  EXPECT_EQ(Evaluate(board, Cross), 0);
  for (const auto& row : board)
    for (Pieces cell : row) EXPECT_EQ(cell, Empty);
}

TEST_F(AlphabetaTest, RestoresBoardAndSideAndReturnsBestScore) {
  PutRunAlongX(board, Nought, 5, 7, 10);
  Pieces before[BoardSize][BoardSize];
  std::memcpy(before, board, sizeof board);
  int x = 10, y = 10;
  EXPECT_EQ(alphabeta(board, SearchLowerBound, SearchUpperBound, 1, &x, &y), -100);
  EXPECT_EQ(x, 4);
  EXPECT_EQ(y, 10);
  EXPECT_EQ(SideToMove, Cross);
  EXPECT_EQ(std::memcmp(before, board, sizeof board), 0);
}

}  // namespace
