// The open-four locator A4Pos.
#include <cstring>
#include <vector>

#include "board_fixture.h"

namespace {

// Values no scan can store, to see whether x and y were written.
constexpr int UnsetX = -7;
constexpr int UnsetY = 42;

struct LiveFourCase {
  const char* name;
  std::vector<Cell> crosses;
  std::vector<Cell> noughts;
  bool found;
  int x, y;        // the window's first cell, when found
  int countedA4;   // what CountA4 makes of the same board
};

using A4PosTest = BoardTest;

TEST_F(A4PosTest, ReportsTheFirstOpenFourWithinItsTighterLimits) {
  const LiveFourCase cases[] = {
      {"right", {{2, 3}, {3, 3}, {4, 3}, {5, 3}}, {}, true, 1, 3, 1},
      {"down", {{4, 2}, {4, 3}, {4, 4}, {4, 5}}, {}, true, 4, 1, 1},
      {"right_down", {{3, 3}, {4, 4}, {5, 5}, {6, 6}}, {}, true, 2, 2, 1},
      {"left_down", {{8, 3}, {7, 4}, {6, 5}, {5, 6}}, {}, true, 9, 2, 1},
      {"window from the corner", {{1, 0}, {2, 0}, {3, 0}, {4, 0}}, {}, true, 0, 0, 1},
      {"right from the last start, 13", {{14, 5}, {15, 5}, {16, 5}, {17, 5}}, {}, true, 13, 5, 1},
      {"down from the last start, 13", {{5, 14}, {5, 15}, {5, 16}, {5, 17}}, {}, true, 5, 13, 1},
      {"left_down from the first start, 6", {{5, 1}, {4, 2}, {3, 3}, {2, 4}}, {}, true, 6, 0, 1},
      // Open fours whose window ends on the far edge: CountA4 sees them, A4Pos does not.
      {"right ending on x = 19", {{15, 3}, {16, 3}, {17, 3}, {18, 3}}, {}, false, 0, 0, 1},
      {"down ending on y = 19", {{4, 15}, {4, 16}, {4, 17}, {4, 18}}, {}, false, 0, 0, 1},
      {"right_down ending on x = 19", {{15, 5}, {16, 6}, {17, 7}, {18, 8}}, {}, false, 0, 0, 1},
      {"right_down ending on y = 19", {{5, 15}, {6, 16}, {7, 17}, {8, 18}}, {}, false, 0, 0, 1},
      {"left_down ending on x = 0", {{4, 5}, {3, 6}, {2, 7}, {1, 8}}, {}, false, 0, 0, 1},
      {"left_down ending on y = 19", {{10, 15}, {9, 16}, {8, 17}, {7, 18}}, {}, false, 0, 0, 1},
      {"four closed by the other colour", {{2, 3}, {3, 3}, {4, 3}, {5, 3}}, {{6, 3}}, false, 0, 0, 0},
      {"the other colour's four", {{2, 3}}, {{3, 3}, {4, 3}, {5, 3}, {6, 3}}, false, 0, 0, 0},
  };
  for (const LiveFourCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetPosition(board, c.crosses, c.noughts);
    int x = UnsetX;
    int y = UnsetY;
    A4Pos(board, Cross, x, y);
    if (c.found) {
      EXPECT_EQ(x, c.x);
      EXPECT_EQ(y, c.y);
      // Exactly the four stones stay claimed.
      EXPECT_EQ(MarkedCells(), 4);
      for (const Cell& s : c.crosses) EXPECT_TRUE(Helper[s.first][s.second]);
    } else {
      EXPECT_EQ(x, UnsetX);
      EXPECT_EQ(y, UnsetY);
      EXPECT_EQ(MarkedCells(), 0);
    }
    ClearHelper();
    EXPECT_EQ(CountA4(board, Cross), c.countedA4);
  }
}

TEST_F(A4PosTest, NothingFoundLeavesCoordinatesAndHelperAsTheyWere) {
  Helper[10][10] = true;
  int x = UnsetX;
  int y = UnsetY;
  A4Pos(board, Cross, x, y);
  EXPECT_EQ(x, UnsetX);
  EXPECT_EQ(y, UnsetY);
  EXPECT_EQ(MarkedCells(), 1);

  // A claimed stone hides its four; Helper is not cleared first.
  PutRunAlongX(board, Cross, 2, 5, 3);
  Helper[3][3] = true;
  A4Pos(board, Cross, x, y);
  EXPECT_EQ(x, UnsetX);
  EXPECT_EQ(MarkedCells(), 2);
}

TEST_F(A4PosTest, SuccessiveCallsWalkThroughTheOpenFours) {
  PutRunAlongX(board, Cross, 2, 5, 3);
  PutStones(board, Cross, {{10, 8}, {10, 9}, {10, 10}, {10, 11}});
  int x = UnsetX;
  int y = UnsetY;
  A4Pos(board, Cross, x, y);
  EXPECT_EQ(x, 1);
  EXPECT_EQ(y, 3);
  A4Pos(board, Cross, x, y);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 7);
  EXPECT_EQ(MarkedCells(), 8);
  A4Pos(board, Cross, x, y);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 7);
  EXPECT_EQ(MarkedCells(), 8);
}

TEST_F(A4PosTest, AtOneCellRightComesBeforeDown) {
  // Both fours start at the empty cell [6][6].
  PutRunAlongX(board, Cross, 7, 10, 6);
  PutStones(board, Cross, {{6, 7}, {6, 8}, {6, 9}, {6, 10}});
  int x = UnsetX;
  int y = UnsetY;
  A4Pos(board, Cross, x, y);
  EXPECT_EQ(x, 6);
  EXPECT_EQ(y, 6);
  EXPECT_EQ(MarkedCells(), 4);
  for (int i = 7; i <= 10; ++i) EXPECT_TRUE(Helper[i][6]);

  x = UnsetX;
  A4Pos(board, Cross, x, y);
  EXPECT_EQ(x, 6);
  EXPECT_EQ(y, 6);
  for (int j = 7; j <= 10; ++j) EXPECT_TRUE(Helper[6][j]);
}

}  // namespace
