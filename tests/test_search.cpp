// The position score and the one-ply search.
#include <random>

#include "board_fixture.h"
#include "game_state.h"
#include "search.h"

namespace {

using EvaluateTest = BoardTest;

TEST_F(EvaluateTest, WorkedPositionsForBothColours) {
  for (const WorkedPosition& p : WorkedPositions) {
    SetWorked(p);
    EXPECT_EQ(Evaluate(board, Cross), p.scoreForCross) << p.name;
    EXPECT_EQ(Evaluate(board, Nought), -p.scoreForCross) << p.name;
    EXPECT_EQ(EvaluateByCounters(board, Cross), p.scoreForCross) << p.name;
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
    SetPosition(board, std::initializer_list<Cell>{}, std::initializer_list<Cell>{});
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

TEST_F(AlphabetaTest, LastPlyValuesAreTheChildScoresTheSearchCompares) {
  PutRunAlongX(board, Nought, 5, 7, 10);  // the open three of the worked block
  int values[BoardSize][BoardSize];
  for (auto& row : values)
    for (int& v : row) v = 1;
  int x = -1, y = -1;
  LastPlyValues(board, values, &x, &y);
  EXPECT_EQ(x, 4);  // the first of the two blocks, as Move plays it
  EXPECT_EQ(y, 10);
  // Next to the three's ends only a three in a five-cell window is left.
  EXPECT_EQ(values[4][10], -100);
  EXPECT_EQ(values[8][10], -100);
  EXPECT_EQ(values[0][0], -350);
  EXPECT_EQ(values[6][10], 1) << "a cell with a stone is not written";
  EXPECT_EQ(SideToMove, Cross);
  EXPECT_EQ(board[4][10], Empty);
}

// The library's display hook is kept for callers outside the engine: it
// writes nothing and leaves the game state alone.
TEST_F(AlphabetaTest, PrintA2PosHookDoesNothing) {
  PutRunAlongX(wholeBoard, Cross, 5, 6, 10);
  Pieces before[BoardSize][BoardSize];
  std::memcpy(before, wholeBoard, sizeof before);
  EXPECT_EQ(OutputOf([] { print_A2_Pos(5, 10, Cross); }), "");
  EXPECT_EQ(std::memcmp(before, wholeBoard, sizeof before), 0);
  EXPECT_EQ(SideToMove, Cross);
  EXPECT_EQ(MarkedCells(), 0);
}

#ifndef NDEBUG
using GuardDeathTest = BoardTest;

TEST_F(GuardDeathTest, PreconditionsAreChecked) {
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_DEATH(Evaluate(board, Empty), "Cross or Nought");
  EXPECT_DEATH(PlaceStone(board, 20, 0), "on the board");
  board[3][3] = Cross;
  EXPECT_DEATH(TrialStone(board, 3, 3), "empty cell");
  SideToMove = Empty;
  int x = 0, y = 0;
  EXPECT_DEATH(alphabeta(board, SearchLowerBound, SearchUpperBound, 1, &x, &y), "Cross or Nought");
}
#endif

}  // namespace
