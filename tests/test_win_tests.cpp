// The line scanners, the win and draw tests and the cell comparison.
#include <cstring>
#include <vector>

#include "board_fixture.h"
#include "search.h"

namespace {

using Scanner = bool (*)(const Pieces[][BoardSize], bool[][BoardSize], int, int, int&, Pieces);

struct ScanCase {
  const char* name;
  Scanner scan;
  std::vector<Cell> crosses;
  std::vector<Cell> noughts;
  int x, y;
  int counterBefore;
  bool found;
  int counterAfter;
};

std::vector<Cell> Line(int x, int y, int dx, int dy, int length) {
  std::vector<Cell> cells;
  for (int k = 0; k < length; ++k) cells.push_back({x + k * dx, y + k * dy});
  return cells;
}

using ScannerTest = BoardTest;

TEST_F(ScannerTest, CountsTheRunFromItsStartCellAlongItsOwnStep) {
  const ScanCase cases[] = {
      {"down: five ending on the last line", SearchDown, Line(15, 0, 1, 0, 5), {}, 15, 0, 0, true, 0},
      {"down: four ending on the last line", SearchDown, Line(16, 3, 1, 0, 4), {}, 16, 3, 0, false, 4},
      {"down: does not follow a run across", SearchDown, Line(3, 4, 0, 1, 5), {}, 3, 4, 0, false, 1},
      {"right: five", SearchRight, Line(3, 4, 0, 1, 5), {}, 3, 4, 0, true, 0},
      {"right: six stops at the fifth", SearchRight, Line(3, 4, 0, 1, 6), {}, 3, 4, 0, true, 0},
      {"right: four closed by the other colour", SearchRight, Line(3, 4, 0, 1, 4), {{3, 8}}, 3, 4, 0,
       false, 4},
      {"right: five ending on the last column", SearchRight, Line(7, 15, 0, 1, 5), {}, 7, 15, 0, true,
       0},
      {"down-right: five into the corner", SearchDownRight, Line(15, 15, 1, 1, 5), {}, 15, 15, 0, true,
       0},
      {"down-right: four into the corner", SearchDownRight, Line(16, 16, 1, 1, 4), {}, 16, 16, 0,
       false, 4},
      {"down-right: five from the corner", SearchDownRight, Line(0, 0, 1, 1, 5), {}, 0, 0, 0, true, 0},
      {"empty start cell leaves the counter", SearchRight, Line(3, 5, 0, 1, 5), {}, 3, 4, 2, false, 2},
      {"other colour on the start cell", SearchDown, Line(6, 2, 1, 0, 5), {{5, 2}}, 5, 2, 3, false, 3},
      {"the counter carries in", SearchDown, Line(5, 5, 1, 0, 2), {}, 5, 5, 3, true, 0},
      {"past five the counter never equals five", SearchRight, Line(0, 0, 0, 1, 3), {}, 0, 0, 6,
       false, 9},
      {"start below the board", SearchDown, Line(0, 0, 1, 0, 5), {}, -1, 0, 1, false, 1},
      {"start beyond the board", SearchRight, Line(19, 0, 0, 1, 5), {}, 19, 20, 1, false, 1},
  };
  for (const ScanCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetPosition(board, c.crosses, c.noughts);
    // The mask is not looked at: all true, it must change neither the answer nor itself.
    bool mask[BoardSize][BoardSize];
    std::memset(mask, 1, sizeof mask);
    int counter = c.counterBefore;
    EXPECT_EQ(c.scan(board, mask, c.x, c.y, counter, Cross), c.found);
    EXPECT_EQ(counter, c.counterAfter);
    for (const auto& row : mask)
      for (bool cell : row) ASSERT_TRUE(cell);
  }
}

struct WinCase {
  const char* name;
  std::vector<Cell> crosses;
  std::vector<Cell> noughts;
  bool isWin;
  bool checkWin;
};

using WinTest = BoardTest;

TEST_F(WinTest, FivesOnTheThreeScannedLinesOpenFoursAndNearMisses) {
  const WinCase cases[] = {
      {"five across", Line(3, 4, 0, 1, 5), {}, true, true},
      {"five down to the last line", Line(15, 0, 1, 0, 5), {}, true, true},
      {"five down-right from the corner", Line(0, 0, 1, 1, 5), {}, true, true},
      {"five down-right into the corner", Line(15, 15, 1, 1, 5), {}, true, true},
      {"six in a row", Line(5, 10, 1, 0, 6), {}, true, true},
      {"broken five", {{3, 4}, {3, 5}, {3, 6}, {3, 8}, {3, 9}}, {}, false, false},
      {"four closed by the other colour", Line(3, 4, 0, 1, 4), {{3, 8}}, false, false},
      {"four against the edge", Line(16, 7, 1, 0, 4), {}, false, false},
      // No scanner runs along the anti-diagonal, and a five holds no open four.
      {"anti-diagonal five in the corner", Line(0, 4, 1, -1, 5), {}, false, false},
      {"anti-diagonal five mid-board", Line(6, 9, 1, -1, 5), {}, false, false},
      {"open four, no five", Line(5, 10, 1, 0, 4), {}, false, true},
      {"open four on the anti-diagonal", Line(5, 6, 1, -1, 4), {}, false, true},
  };
  for (const WinCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetPosition(board, c.crosses, c.noughts);
    EXPECT_EQ(IsWin(board, Cross), c.isWin);
    EXPECT_EQ(MarkedCells(), 0);
    EXPECT_EQ(check_win(board, Cross), c.checkWin);
    // The other colour never wins on these boards.
    EXPECT_FALSE(IsWin(board, Nought));
    EXPECT_FALSE(check_win(board, Nought));
  }
}

TEST_F(WinTest, CheckWinCountsOpenFoursOnHelperAsItFindsIt) {
  PutRunAlongX(board, Cross, 5, 8, 10);

  // A claimed stone hides the four, and nothing clears the claim first.
  Helper[6][10] = true;
  EXPECT_FALSE(check_win(board, Cross));
  EXPECT_EQ(MarkedCells(), 1);

  ClearHelper();
  EXPECT_TRUE(check_win(board, Cross));
  EXPECT_EQ(MarkedCells(), 4);
  for (int x = 5; x <= 8; ++x) EXPECT_TRUE(Helper[x][10]);
  // Its own claims hide the four from the next call.
  EXPECT_FALSE(check_win(board, Cross));

  // A five is found by the scanners, which ignore Helper.
  board[9][10] = Cross;
  for (int x = 5; x <= 9; ++x) Helper[x][10] = true;
  EXPECT_TRUE(check_win(board, Cross));
}

TEST(DrawTest, TrueOnlyForABoardWithoutStones) {
  Pieces full[BoardSize][BoardSize];
  for (int x = 0; x < BoardSize; ++x)
    for (int y = 0; y < BoardSize; ++y) full[x][y] = (x + y) % 2 ? Cross : Nought;
  EXPECT_FALSE(check_draw(full));

  Pieces board[BoardSize][BoardSize] = {};
  EXPECT_TRUE(check_draw(board));
  for (const Cell& c : {Cell{0, 0}, {19, 19}, {7, 12}}) {
    for (Pieces stone : {Cross, Nought}) {
      board[c.first][c.second] = stone;
      EXPECT_FALSE(check_draw(board)) << c.first << "," << c.second;
      board[c.first][c.second] = Empty;
    }
  }
}

TEST(PieceNumTest, OneForTheColourZeroForEmptyMinusOneOtherwise) {
  struct Case {
    Pieces cell, colour;
    int expected;
  };
  const Case cases[] = {
      {Cross, Cross, 1},  {Empty, Cross, 0},  {Nought, Cross, -1},
      {Nought, Nought, 1}, {Empty, Nought, 0}, {Cross, Nought, -1},
      // Equality is tested first, so an empty cell "holds" the colour Empty.
      {Empty, Empty, 1},  {Cross, Empty, -1}, {Nought, Empty, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PieceNum(c.cell, c.colour), c.expected) << c.cell << " vs " << c.colour;
}

}  // namespace
