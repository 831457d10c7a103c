// The two-stone point search. Its steps are its own: "right" raises y,
// "down" raises x, "right_down" both, "left_down" raises x and lowers y.
#include <cstring>
#include <string>
#include <vector>

#include "board_fixture.h"
#include "search.h"

namespace {

// A field value no match can write, to see which fields a call wrote.
constexpr int Unseen = 7;
constexpr int Untouched = -1;  // in a case: leave the back neighbour's field as it is

struct Fields {
  int right, down, right_down, left_down;
};

class PointSearchTest : public BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    for (auto& row : records)
      for (PointSearch& r : row) r = {Unseen, Unseen, Unseen, Unseen};
  }

  Fields At(int x, int y) const {
    const PointSearch& r = records[x][y];
    return {r.right, r.down, r.right_down, r.left_down};
  }

  int WrittenFields() const {
    int written = 0;
    for (const auto& row : records)
      for (const PointSearch& r : row)
        written += (r.right != Unseen) + (r.down != Unseen) + (r.right_down != Unseen) +
                   (r.left_down != Unseen);
    return written;
  }

  PointSearch records[BoardSize][BoardSize];
};

struct PairCase {
  const char* name;
  std::vector<Cell> crosses;
  std::vector<Cell> noughts;
  int x, y;
  int backRight;  // preset `right` of [x][y-1], or Untouched
  Fields expected;
  int added;
};

constexpr int U = Unseen;

TEST_F(PointSearchTest, RecordsThePatternAndCountsPairsNotSeenFromBehind) {
  const PairCase cases[] = {
      {"pattern 0 counts whatever is behind", {{5, 7}, {5, 8}}, {}, 5, 4, 0, {0, U, U, U}, 1},
      {"pattern 1 behind pattern 0: seen already", {{5, 7}, {5, 8}}, {}, 5, 5, 0, {1, U, U, U}, 0},
      {"pattern 2 behind a never-searched 0", {{5, 7}, {5, 8}}, {}, 5, 6, 0, {2, U, U, U}, 1},
      {"pattern 2 behind pattern 1: seen already", {{5, 7}, {5, 8}}, {}, 5, 6, 1, {2, U, U, U}, 0},
      {"pattern 3 counts whatever is behind", {{5, 7}, {5, 9}}, {}, 5, 5, 3, {3, U, U, U}, 1},
      {"pattern 4 behind pattern 3: seen already", {{5, 6}, {5, 8}}, {}, 5, 5, 3, {4, U, U, U}, 0},
      {"pattern 4 behind anything else", {{5, 6}, {5, 8}}, {}, 5, 5, 0, {4, U, U, U}, 1},
      {"pattern 5 never counts mid-board", {{5, 6}, {5, 9}}, {}, 5, 5, Untouched, {5, U, U, U}, 0},
      {"pattern 5 counts with nothing behind", {{5, 1}, {5, 4}}, {}, 5, 0, Untouched, {5, U, U, U}, 1},
      {"pattern 2 with nothing behind", {{0, 1}, {0, 2}}, {}, 0, 0, Untouched, {2, U, U, U}, 1},
      {"a stone of the other colour in the window", {{5, 7}, {5, 8}}, {{5, 9}}, 5, 4, 0, {U, U, U, U}, 0},
      {"three stones in the window", {{5, 6}, {5, 7}, {5, 8}}, {}, 5, 4, 0, {U, U, U, U}, 0},
      {"own stone on the cell", {{5, 6}, {5, 7}, {5, 8}}, {}, 5, 6, 0, {2, U, U, U}, 1},
      {"other stone on the cell", {{5, 7}, {5, 8}}, {{5, 6}}, 5, 6, 0, {2, U, U, U}, 1},
      {"down raises x", {{8, 3}, {9, 3}}, {}, 5, 3, Untouched, {U, 0, U, U}, 1},
      {"right_down raises both", {{7, 7}, {9, 9}}, {}, 5, 5, Untouched, {U, U, 3, U}, 1},
      {"left_down raises x, lowers y", {{8, 7}, {9, 6}}, {}, 5, 10, Untouched, {U, U, U, 0}, 1},
      // Near the edges only the directions whose five cells fit are searched.
      {"[15][10]: right only", {{15, 13}, {15, 14}}, {}, 15, 10, Untouched, {0, U, U, U}, 1},
      {"[10][15]: down and left_down",
       {{13, 15}, {14, 15}, {13, 12}, {14, 11}}, {}, 10, 15, Untouched, {U, 0, U, 0}, 2},
      {"[10][4]: all but left_down",
       {{10, 7}, {10, 8}, {13, 4}, {14, 4}, {13, 7}, {14, 8}}, {}, 10, 4, Untouched, {0, 0, 0, U}, 3},
      {"[14][5]: the last cell searched left_down", {{17, 2}, {18, 1}}, {}, 14, 5, Untouched,
       {U, U, U, 0}, 1},
  };
  for (const PairCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    for (const Cell& s : c.crosses) board[s.first][s.second] = Cross;
    for (const Cell& s : c.noughts) board[s.first][s.second] = Nought;
    if (c.backRight != Untouched) records[c.x][c.y - 1].right = c.backRight;
    const int presets = WrittenFields();
    int count = 10;  // the search only ever adds
    A2Search(board, c.x, c.y, Cross, count, records);
    EXPECT_EQ(count, 10 + c.added);
    const Fields f = At(c.x, c.y);
    EXPECT_EQ(f.right, c.expected.right);
    EXPECT_EQ(f.down, c.expected.down);
    EXPECT_EQ(f.right_down, c.expected.right_down);
    EXPECT_EQ(f.left_down, c.expected.left_down);
    // Only the searched cell's own record is written.
    const int written = (f.right != U) + (f.down != U) + (f.right_down != U) + (f.left_down != U);
    EXPECT_EQ(WrittenFields(), presets + written);
  }
}

TEST_F(PointSearchTest, OnePairSeenFromThreeCellsCountsOnce) {
  for (auto& row : records)
    for (PointSearch& r : row) r = {0, 0, 0, 0};
  PutStones(board, Cross, {{5, 7}, {5, 8}});
  int count = 0;
  A2Search(board, 5, 4, Cross, count, records);
  EXPECT_EQ(records[5][4].right, 0);
  EXPECT_EQ(count, 1);
  A2Search(board, 5, 5, Cross, count, records);
  EXPECT_EQ(records[5][5].right, 1);
  EXPECT_EQ(count, 1);
  A2Search(board, 5, 6, Cross, count, records);
  EXPECT_EQ(records[5][6].right, 2);
  EXPECT_EQ(count, 1);
}

TEST_F(PointSearchTest, SweepingXThenYCountsEachPairOnceInEveryDirection) {
  for (auto& row : records)
    for (PointSearch& r : row) r = {0, 0, 0, 0};
  // One adjacent pair along each direction, on lines that share no other stone.
  PutStones(board, Cross,
            {{2, 7}, {2, 8}, {7, 2}, {8, 2}, {10, 10}, {11, 11}, {14, 15}, {15, 14}});
  int count = 0;
  for (int x = 0; x < BoardSize; ++x)
    for (int y = 0; y < BoardSize; ++y) A2Search(board, x, y, Cross, count, records);
  EXPECT_EQ(count, 4);
}

TEST_F(PointSearchTest, ArrayUsesThePatternsItIsGiven) {
  PutStones(board, Cross, {{5, 7}, {5, 8}});
  std::vector<std::vector<int>> patterns = {{1, 1, 0, 0, 0}};
  int count = 0;
  A2SearchArray(board, 5, 6, Cross, count, patterns, "right", records);
  EXPECT_EQ(records[5][6].right, 0);
  EXPECT_EQ(count, 1);  // index 0 always counts
}

TEST_F(PointSearchTest, ArrayIgnoresUnknownNamesAndWindowsOffTheBoard) {
  struct Call {
    const char* name;
    Cell pair[2];
    int x, y;
    const char* direction;
  };
  // Each pair would make pattern 0 or 1 on the cells of the window that lie on the board.
  const Call calls[] = {
      {"capitalised name", {{5, 7}, {5, 8}}, 5, 4, "Right"},
      {"trailing blank", {{5, 7}, {5, 8}}, 5, 4, "right "},
      {"empty name", {{5, 7}, {5, 8}}, 5, 4, ""},
      {"matcher's name for no step", {{5, 7}, {5, 8}}, 5, 4, "up"},
      {"down past x = 19", {{17, 10}, {18, 10}}, 15, 10, "down"},
      {"right past y = 19", {{10, 17}, {10, 18}}, 10, 15, "right"},
      {"right_down past the corner", {{17, 17}, {18, 18}}, 15, 15, "right_down"},
      {"left_down past y = 0", {{11, 2}, {12, 1}}, 10, 3, "left_down"},
      {"cell above the board", {{2, 4}, {3, 4}}, -1, 4, "down"},
      {"cell right of the board", {{7, 17}, {8, 16}}, 4, 20, "left_down"},
  };
  std::vector<std::vector<int>> patterns = {{0, 0, 1, 1, 0}, {0, 1, 1, 0, 0}, {1, 1, 0, 0, 0},
                                            {0, 1, 0, 1, 0}, {1, 0, 1, 0, 0}, {1, 0, 0, 1, 0}};
  for (const Call& c : calls) {
    SCOPED_TRACE(c.name);
    SetUp();
    for (const Cell& s : c.pair) board[s.first][s.second] = Cross;
    int count = 3;
    A2SearchArray(board, c.x, c.y, Cross, count, patterns, c.direction, records);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(WrittenFields(), 0);
  }
}

}  // namespace
