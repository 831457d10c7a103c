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
  std::memset(Helper, 0, sizeof Helper);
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
    std::memset(Helper, 0, sizeof Helper);
    EXPECT_EQ(match(board, B4Table[row], Cross, 0, 0, 5, "right"), row == 2) << "row " << row;
  }
}

TEST_F(MatcherTest, UnknownDirectionStandsOnOneCell) {
  board[7][7] = Cross;
  for (const std::string name : {"up", "Right", "right ", ""}) {
    std::memset(Helper, 0, sizeof Helper);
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

// The seven counts of one colour in the scoring order, from a clear mask.
struct Counts {
  int b5, a4, b4, a3, b3, a2, b2;
  bool operator==(const Counts& o) const {
    return b5 == o.b5 && a4 == o.a4 && b4 == o.b4 && a3 == o.a3 && b3 == o.b3 && a2 == o.a2 &&
           b2 == o.b2;
  }
};
std::ostream& operator<<(std::ostream& out, const Counts& c) {
  return out << c.b5 << ' ' << c.a4 << ' ' << c.b4 << ' ' << c.a3 << ' ' << c.b3 << ' ' << c.a2
             << ' ' << c.b2;
}

Counts CountAll(const Pieces board[][BoardSize], Pieces side) {
  std::memset(Helper, 0, sizeof Helper);
  Counts c{};
  c.b5 = CountB5(board, side);
  c.a4 = CountA4(board, side);
  c.b4 = CountB4(board, side);
  c.a3 = CountA3(board, side);
  c.b3 = CountB3(board, side);
  c.a2 = CountA2(board, side);
  c.b2 = CountB2(board, side);
  return c;
}

using CounterTest = BoardTest;

TEST_F(CounterTest, ShapesOfWorkedPositions) {
  struct Case {
    const char* name;
    std::initializer_list<Cell> side;
    std::initializer_list<Cell> other;
    Counts expected;
  };
  const Case cases[] = {
      {"empty board", {}, {}, {0, 0, 0, 0, 0, 0, 0}},
      {"open four", {{5, 10}, {6, 10}, {7, 10}, {8, 10}}, {}, {0, 1, 0, 0, 0, 0, 0}},
      {"four on the edge", {{16, 10}, {17, 10}, {18, 10}, {19, 10}}, {}, {0, 0, 1, 0, 0, 0, 0}},
      {"five", {{5, 10}, {6, 10}, {7, 10}, {8, 10}, {9, 10}}, {}, {1, 0, 0, 0, 0, 0, 0}},
      {"six", {{5, 10}, {6, 10}, {7, 10}, {8, 10}, {9, 10}, {10, 10}}, {}, {1, 0, 0, 0, 0, 0, 0}},
      {"open three", {{5, 10}, {6, 10}, {7, 10}}, {}, {0, 0, 0, 1, 0, 0, 0}},
      {"closed three", {{5, 10}, {6, 10}, {7, 10}}, {{4, 10}}, {0, 0, 0, 0, 1, 0, 0}},
      {"L of three is one open two", {{5, 5}, {6, 5}, {5, 6}}, {}, {0, 0, 0, 0, 0, 1, 0}},
      {"pair in the corner", {{0, 0}, {0, 1}}, {}, {0, 0, 0, 0, 0, 0, 1}},
      // The five claims 7,10; the pair beyond it has a stone, not an empty
      // cell, at that end, so it is only a two in a five-cell window.
      {"five touched by a pair", {{5, 10}, {6, 10}, {7, 10}, {8, 10}, {9, 10}, {7, 11}, {7, 12}},
       {}, {1, 0, 0, 0, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    std::memset(board, 0, sizeof board);
    PutStones(board, Cross, c.side);
    PutStones(board, Nought, c.other);
    EXPECT_EQ(CountAll(board, Cross), c.expected) << c.name;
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
  std::cout.unsetf(std::ios_base::left);
}

TEST_F(CounterTest, CountReportWidthIsAMinimum) {
  // Twelve separate pairs of Cross against the edges: each only a two in a five-cell window.
  for (int x = 0; x < BoardSize; x += 5) PutStones(board, Cross, {{x, 0}, {x, 1}, {x, 18}, {x, 19}});
  for (int y : {7, 12}) PutStones(board, Cross, {{0, y}, {1, y}, {18, y}, {19, y}});
  CoutCapture out;
  print_count(board, Cross);
  EXPECT_EQ(out.Text(), "X B5 A4 B4 A3 B3 A2 B2\n1  0  0  0  0  0  0  12 \n");
  std::cout.unsetf(std::ios_base::left);
}

TEST(OpponentTest, SwapsColoursAndKeepsEmpty) {
  EXPECT_EQ(Opponent(Empty), Empty);
  EXPECT_EQ(Opponent(Cross), Nought);
  EXPECT_EQ(Opponent(Nought), Cross);
  EXPECT_EQ(Opponent(static_cast<Pieces>(3)), Nought);
  EXPECT_EQ(Opponent(static_cast<Pieces>(-1)), Nought);
}

}  // namespace
