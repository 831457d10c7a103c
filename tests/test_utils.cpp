// The matcher, the shape counters and the count report.
#include <string>

#include "board_fixture.h"
#include "shape_tables.h"

namespace {

using MatcherTest = BoardTest;

TEST_F(MatcherTest, FiveAlongLeftDownClaimsExactlyItsStones) {
  PutStones(board, Cross, {{7, 7}, {6, 8}, {5, 9}, {4, 10}, {3, 11}});
  EXPECT_FALSE(match(board, B5Table[0], Nought, 7, 7, 5, "left_down"));
  EXPECT_EQ(MarkedCells(), 0);
  EXPECT_TRUE(match(board, B5Table[0], Cross, 7, 7, 5, "left_down"));
  EXPECT_EQ(MarkedCells(), 5);
  for (const Cell& c : {Cell{7, 7}, {6, 8}, {5, 9}, {4, 10}, {3, 11}}) EXPECT_TRUE(Helper[c.first][c.second]);
  // Claimed stones cannot be counted twice.
  EXPECT_FALSE(match(board, B5Table[0], Cross, 7, 7, 5, "left_down"));
  EXPECT_EQ(MarkedCells(), 5);
}

TEST_F(MatcherTest, OpenFourMarksStonesNotItsEmptyEnds) {
  PutRunAlongX(board, Nought, 6, 9, 3);
  EXPECT_TRUE(match(board, A4Table[0], Nought, 5, 3, 6, "right"));
  EXPECT_EQ(MarkedCells(), 4);
  EXPECT_FALSE(Helper[5][3]);
  EXPECT_FALSE(Helper[10][3]);

  // Marks on the empty ends are never consulted, and stay as they were.
  ClearHelper();
  Helper[5][3] = Helper[10][3] = true;
  EXPECT_TRUE(match(board, A4Table[0], Nought, 5, 3, 6, "right"));
  EXPECT_EQ(MarkedCells(), 6);
}

TEST_F(MatcherTest, FailedWindowLeavesMaskUntouched) {
  PutRunAlongX(board, Nought, 6, 9, 3);
  for (Pieces blocker : {Cross, Nought}) {
    board[10][3] = blocker;
    EXPECT_FALSE(match(board, A4Table[0], Nought, 5, 3, 6, "right"));
    EXPECT_EQ(MarkedCells(), 0);
  }
  PutStones(board, Cross, {{2, 4}, {2, 5}, {2, 6}, {2, 7}, {2, 8}});
  Helper[2][7] = true;
  EXPECT_FALSE(match(board, B5Table[0], Cross, 2, 4, 5, "down"));
  EXPECT_EQ(MarkedCells(), 1);
}

TEST_F(MatcherTest, StoneClaimedByFiveIsNotReusedAcross) {
  PutRunAlongX(board, Cross, 5, 9, 10);
  board[5][11] = Cross;
  ASSERT_TRUE(match(board, B5Table[0], Cross, 5, 10, 5, "right"));
  EXPECT_FALSE(match(board, B2Table[0], Cross, 5, 10, 5, "down"));
}

TEST_F(MatcherTest, OnlyTheRowWithTheGapMatches) {
  PutStones(board, Cross, {{0, 0}, {1, 0}, {3, 0}, {4, 0}});
  for (int row = 0; row < 5; ++row) {
    ClearHelper();
    EXPECT_EQ(match(board, B4Table[row], Cross, 0, 0, 5, "right"), row == 2) << "row " << row;
  }
}

TEST_F(MatcherTest, UnknownDirectionStandsOnOneCell) {
  board[7][7] = Cross;
  for (const std::string name : {"up", "Right", "right ", ""}) {
    ClearHelper();
    EXPECT_TRUE(match(board, B5Table[0], Cross, 7, 7, 5, name)) << name;
    EXPECT_EQ(MarkedCells(), 1);
    EXPECT_FALSE(match(board, B5Table[0], Cross, 7, 7, 5, name));
    EXPECT_FALSE(match(board, A4Table[0], Cross, 7, 7, 6, name));
  }
}

TEST_F(MatcherTest, ElementOtherThanZeroOrOneSetsNoCondition) {
  PutStones(board, Cross, {{0, 0}, {2, 0}, {3, 0}, {4, 0}});
  board[1][0] = Nought;
  const int row[] = {1, 2, 1, 1, 1};
  EXPECT_TRUE(match(board, row, Cross, 0, 0, 5, "right"));
  EXPECT_EQ(MarkedCells(), 4);
  EXPECT_FALSE(Helper[1][0]);
}

using CounterTest = BoardTest;

TEST_F(CounterTest, ShapesOfWorkedPositions) {
  for (const WorkedPosition& p : WorkedPositions) {
    SetWorked(p);
    EXPECT_EQ(CountShapesByCounters(board, Cross), p.crossCounts) << p.name;
  }
}

TEST_F(CounterTest, SecondCountWithoutClearingFindsNothing) {
  PutRunAlongX(board, Cross, 5, 8, 10);
  EXPECT_EQ(CountA4(board, Cross), 1);
  EXPECT_EQ(CountA4(board, Cross), 0);
  EXPECT_EQ(MarkedCells(), 4);
}

TEST_F(CounterTest, CountReportPadsEveryCountToThreeColumns) {
  // Open four of Cross plus a closed three of Nought.
  PutRunAlongX(board, Cross, 5, 8, 10);
  PutRunAlongX(board, Nought, 5, 7, 12);
  board[4][12] = Cross;
  CoutCapture out;
  print_count(board, Cross);
  print_count(board, Nought);
  EXPECT_EQ(out.Text(),
            "X B5 A4 B4 A3 B3 A2 B2\n1  0  1  0  0  0  0  0  \n"
            "O B5 A4 B4 A3 B3 A2 B2\n2  0  0  0  0  1  0  0  \n");
}

TEST_F(CounterTest, CountReportWidthIsAMinimum) {
  // Twelve separate pairs of Cross against the edges: each only a two in a five-cell window.
  for (int x = 0; x < BoardSize; x += 5) PutStones(board, Cross, {{x, 0}, {x, 1}, {x, 18}, {x, 19}});
  for (int y : {7, 12}) PutStones(board, Cross, {{0, y}, {1, y}, {18, y}, {19, y}});
  CoutCapture out;
  print_count(board, Cross);
  EXPECT_EQ(out.Text(), "X B5 A4 B4 A3 B3 A2 B2\n1  0  0  0  0  0  0  12 \n");
}

TEST_F(CounterTest, CountReportLeavesTheReportedColoursClaims) {
  // Cross's open four and Nought's closed three: after Nought's report only
  // Nought's three stones are claimed, Cross's marks were cleared first.
  PutRunAlongX(board, Cross, 5, 8, 10);
  PutRunAlongX(board, Nought, 5, 7, 12);
  board[4][12] = Cross;
  CoutCapture out;
  print_count(board, Cross);
  EXPECT_EQ(MarkedCells(), 4);
  print_count(board, Nought);
  EXPECT_EQ(MarkedCells(), 3);
  EXPECT_TRUE(Helper[5][12] && Helper[6][12] && Helper[7][12]);
}

using DumpTest = BoardTest;

TEST_F(DumpTest, PrintBoardWritesEachCellsValueAndFourBlanks) {
  board[0][0] = Cross;
  board[0][19] = Nought;
  board[19][1] = Cross;
  CoutCapture out;
  PrintBoard(board);
  const std::string blankCell = "0    ";
  std::string expected = "1    ";
  for (int y = 1; y < 19; ++y) expected += blankCell;
  expected += "2    \n";
  for (int x = 1; x < 19; ++x) {
    for (int y = 0; y < 20; ++y) expected += blankCell;
    expected += "\n";
  }
  expected += blankCell + "1    ";
  for (int y = 2; y < 20; ++y) expected += blankCell;
  expected += "\n";
  EXPECT_EQ(out.Text(), expected);
}

TEST_F(DumpTest, PrintIsCountShowsMarkedCellsAsOnes) {
  bool mask[BoardSize][BoardSize] = {};
  mask[0][1] = mask[19][19] = true;
  CoutCapture out;
  print_is_count(mask);
  std::string expected = ". 1 ";
  for (int y = 2; y < 20; ++y) expected += ". ";
  expected += "\n";
  for (int x = 1; x < 19; ++x) {
    for (int y = 0; y < 20; ++y) expected += ". ";
    expected += "\n";
  }
  for (int y = 0; y < 19; ++y) expected += ". ";
  expected += "1 \n";
  EXPECT_EQ(out.Text(), expected);
}

// The library's scoring hook is kept for callers outside the engine: it
// scores every board 0.
TEST_F(DumpTest, EvaluationHookScoresEveryBoardZero) {
  for (const WorkedPosition& p : WorkedPositions) {
    SetWorked(p);
    EXPECT_EQ(Evaluation(board), 0.0) << p.name;
  }
}

TEST(OpponentTest, SwapsColoursAndKeepsEmpty) {
  EXPECT_EQ(Opponent(Empty), Empty);
  EXPECT_EQ(Opponent(Cross), Nought);
  EXPECT_EQ(Opponent(Nought), Cross);
  EXPECT_EQ(Opponent(static_cast<Pieces>(3)), Nought);
  EXPECT_EQ(Opponent(static_cast<Pieces>(-1)), Nought);
}

}  // namespace
