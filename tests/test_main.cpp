// The command loop in process: the state that replies do not show.
#include <algorithm>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "board_fixture.h"
#include "search.h"
#include "shape_tables.h"

namespace {

TEST_F(CommandLoopTest, BoardColoursAlternateWhateverTheThirdNumber) {
  Run("BOARD 1,1,1 2,2,1 3,3,1 DONE END");
  EXPECT_EQ(wholeBoard[1][1], Cross);
  EXPECT_EQ(wholeBoard[2][2], Nought);
  EXPECT_EQ(wholeBoard[3][3], Cross);
  EXPECT_EQ(SideToMove, Cross);  // three stones and the engine's own
}

TEST_F(CommandLoopTest, LeftoverCharactersAreReadAheadOfTheNextEntry) {
  // "4,5,6" leaves nothing; "7,8,9,1" leaves ",1", so the next entry reads
  // from ",1" and fails, and with it every entry after it.
  Run("BOARD 4,5,6 7,8,9,1 10,11,1 12,13,1 DONE END");
  EXPECT_EQ(wholeBoard[4][5], Cross);
  EXPECT_EQ(wholeBoard[7][8], Nought);
  EXPECT_EQ(wholeBoard[10][11], Empty);
  EXPECT_EQ(wholeBoard[12][13], Empty);
}

TEST_F(CommandLoopTest, NewGameKeepsTheColourToMove) {
  EXPECT_EQ(Run("START 20 TURN 10,10 RESTART START 20 END"), "OK\n0,0\nOK\nOK\n");
  EXPECT_EQ(SideToMove, Cross);
  Run("BEGIN START 20 TURN 3,3 END");
  EXPECT_EQ(wholeBoard[3][3], Nought);  // odd number of stones since the start
}

TEST_F(CommandLoopTest, TurnOntoAnOccupiedCellReplacesTheStone) {
  Run("BEGIN TURN 10,10 END");
  EXPECT_EQ(wholeBoard[10][10], Nought);
  EXPECT_EQ(SideToMove, Nought);
}

TEST_F(CommandLoopTest, EveryCommandWordsOnOneLine) {
  EXPECT_EQ(Run("START 20 TEST d RESTART ABOUT END ABOUT"),
            std::string("OK\nget:d\nOK\n") + IdentityLine + "\n");
}

// The fast routes must really run: a move or a score that fell back to the
// matcher would still answer right, only a thousand times slower.
TEST_F(CommandLoopTest, MovesAndScoresMakeNoMatcherCalls) {
  const std::uint64_t before = MatcherCalls();
  EXPECT_EQ(Run("START 20 TURN 10,10 RESTART BOARD DONE END"), "OK\n0,0\nOK\n0,0\n");
  PutRunAlongX(board, Cross, 5, 7, 10);
  EXPECT_EQ(Evaluate(board, Nought), -350);
  EXPECT_EQ(MatcherCalls(), before);
  // Each literal score tries every window with every row, twice: the count is live.
  EvaluateByCounters(board, Cross);
  EXPECT_EQ(MatcherCalls() - before, 2u * (1152 + 1050 + 5760 + 4200 + 11520 + 6300 + 11520));
}

// The commands that the manager and the authors send take the fast routes:
// not one window is read through the matcher, whatever the board holds.
TEST_F(CommandLoopTest, PlayAndPicturesMakeNoMatcherCalls) {
  std::string turns = "START 20 BEGIN";
  std::string block = "START 20 BOARD";
  std::string pictures = "START 20";
  std::mt19937 random(7);
  for (int k = 0; k < 60; ++k) {
    const std::string x = std::to_string(random() % BoardSize);
    const std::string y = std::to_string(random() % BoardSize);
    turns += " TURN " + x + "," + y;
    block += " " + x + "," + y + ",1";
    pictures += " d " + x + " " + y;
  }
  for (const std::string& session : {turns, block + " DONE", pictures}) {
    const std::uint64_t before = MatcherCalls();
    Run(session + " END");
    EXPECT_EQ(MatcherCalls(), before) << session.substr(0, 20);
  }
}

// A whole board built by d, every cell once, pictured by both routes: the same
// bytes, and the same state left behind; the engine's own route reads no
// window through the matcher.
TEST_F(CommandLoopTest, DSessionPrintsTheLiteralPictures) {
  std::vector<int> cells(BoardSize * BoardSize);
  for (int c = 0; c < BoardSize * BoardSize; ++c) cells[c] = c;
  std::shuffle(cells.begin(), cells.end(), std::mt19937(15));
  std::string session;
  for (int c : cells) session += "d " + std::to_string(c / BoardSize) + " " + std::to_string(c % BoardSize) + "\n";
  session += "TURN 3,4\nEND\n";

  std::string literal;
  {
    std::istringstream in(session);
    CoutCapture out;
    EXPECT_EQ(CommandLoop(in, print_board_by_counters), 0);
    literal = out.Text();
  }
  Pieces literalBoard[BoardSize][BoardSize];
  std::memcpy(literalBoard, wholeBoard, sizeof literalBoard);
  const Pieces literalSide = SideToMove;

  std::memset(wholeBoard, 0, sizeof wholeBoard);
  SideToMove = Cross;
  const std::uint64_t before = MatcherCalls();
  EXPECT_EQ(Run(session), literal);
  EXPECT_EQ(MatcherCalls(), before);
  EXPECT_EQ(std::memcmp(wholeBoard, literalBoard, sizeof literalBoard), 0);
  EXPECT_EQ(SideToMove, literalSide);
  EXPECT_EQ(MarkedCells(), 0);
  // 400 pictures of 27 lines and the full board's move.
  EXPECT_EQ(std::count(literal.begin(), literal.end(), '\n'), 400 * 27 + 1);
}

}  // namespace
