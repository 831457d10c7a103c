// The command loop in process: the state that replies do not show.
#include <sstream>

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

}  // namespace
