// The game review: its opinion held to the analysis of each position, its
// facts to the literal board of literal_five.h, and short games whose facts
// are worked out by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "analysis.h"
#include "literal_five.h"
#include "main.h"
#include "review.h"
#include "search.h"
#include "utils.h"

namespace {

std::vector<BoardCell> MovesOf(const std::string& line) {
  std::vector<BoardCell> moves;
  std::string error;
  EXPECT_TRUE(ParseMoves(line, moves, error)) << error;
  return moves;
}

// A game of the engine against itself, a hundred moves with many fours.
std::string BenchmarkGame() {
  std::ifstream in(QUORNA_REVIEW_GAME);
  std::string line;
  std::getline(in, line);
  return line;
}

TEST(ReviewTest, OpinionAndFactsOfEveryMoveOfAGame) {
  const std::vector<BoardCell> moves = MovesOf(BenchmarkGame());
  ASSERT_EQ(moves.size(), 100u);
  SideToMove = Nought;
  const GameReview review = ReviewGame(moves);
  EXPECT_EQ(SideToMove, Nought);
  for (const auto& row : Helper)
    for (bool cell : row) EXPECT_FALSE(cell);
  ASSERT_EQ(review.plies.size(), moves.size());

  LinePosition position;
  std::memset(position.board, 0, sizeof position.board);
  position.toMove = Cross;
  LiteralBoard literal;
  int wins = 0, kept = 0, given = 0;
  for (std::size_t i = 0; i < moves.size(); ++i) {
    SCOPED_TRACE("ply " + std::to_string(i));
    const PlyReview& ply = review.plies[i];
    const BoardCell move = moves[i];
    const Pieces mover = position.toMove;
    ASSERT_EQ(ply.move, move);

    const Analysis analysis = Analyse(position);
    int higher = 0;
    for (const CellValue& cell : analysis.cells) {
      if (cell.x == move.x && cell.y == move.y) {
        EXPECT_EQ(ply.value, cell.value);
      }
      if (cell.x == analysis.bestX && cell.y == analysis.bestY) {
        EXPECT_EQ(ply.choiceValue, cell.value);
      }
    }
    for (const CellValue& cell : analysis.cells) higher += cell.value > ply.value;
    EXPECT_EQ(ply.rank, 1 + higher);
    EXPECT_EQ(ply.choice, (BoardCell{analysis.bestX, analysis.bestY}));

    const std::vector<BoardCell> mine = LiteralFives(literal, mover);
    const std::vector<BoardCell> theirs = LiteralFives(literal, Other(mover));
    EXPECT_EQ(ply.five, Holds(mine, move));
    EXPECT_EQ(ply.missedFive, !mine.empty() && !Holds(mine, move));
    EXPECT_EQ(ply.unansweredFour, !theirs.empty() && !ply.five && !Holds(theirs, move));
    EXPECT_TRUE(ply.complete);
    EXPECT_EQ(ply.keptWin.has_value(), !ply.win.line.empty());
    if (!ply.win.line.empty()) {
      ++wins;
      EXPECT_TRUE(ReplaysAsForced(literal, mover, ply.win.line));
    }

    position.board[move.x][move.y] = mover;
    position.toMove = Other(mover);
    literal.cells[move.x][move.y] = mover;
    EXPECT_EQ(ply.score, Evaluate(position.board, Cross));

    if (ply.keptWin.value_or(false) && !ply.five) {
      ++kept;
      // Kept: the opponent has no five to make, and the mover two, or one
      // whose block leaves a line that replays.
      EXPECT_TRUE(LiteralFives(literal, Other(mover)).empty());
      const std::vector<BoardCell> after = LiteralFives(literal, mover);
      ASSERT_FALSE(after.empty());
      if (after.size() == 1) {
        LiteralBoard blocked = literal;
        blocked.cells[after[0].x][after[0].y] = Other(mover);
        EXPECT_TRUE(ReplaysAsForced(blocked, mover, FindForcedWin(blocked.cells, mover).line));
      }
    }
    // Given: no line for the opponent at its last turn, one at its next.
    if (i + 1 < moves.size()) {
      const bool before = i > 0 && !review.plies[i - 1].win.line.empty();
      const bool after = !review.plies[i + 1].win.line.empty();
      EXPECT_EQ(ply.gaveWin, !ply.five && !before && after);
      given += ply.gaveWin;
    }
  }
  // The game is worth its place: it holds every kind of fact.
  EXPECT_GT(wins, 5);
  EXPECT_GT(kept, 0);
  EXPECT_GT(given, 0);
}

// Cross's row on [5..8][10] against Nought's corners, as in the review
// transcript, with other endings.
TEST(ReviewTest, FactsOfShortGames) {
  const std::string opening = "5,10 0,0 6,10 0,19 7,10 19,0 ";
  struct Case {
    const char* name;
    std::string game;
    bool five;
    bool missedFive;
    bool unansweredFour;
    std::vector<BoardCell> win;  // the mover's line before its last move
    std::optional<bool> keptWin;
    bool gaveWin;
  };
  const Case cases[] = {
      {"the five made", opening + "8,10 19,19 9,10", true, false, false, {{4, 10}}, true, false},
      {"one end blocked, the other five missed", opening + "8,10 4,10 1,1", false, true, false,
       {{9, 10}}, false, false},
      {"the open four blocked at one end", opening + "8,10 4,10", false, false, false, {}, {},
       false},
      {"the open three left, then the win kept by a four", opening + "4,10", false, false, false,
       {{4, 10}, {3, 10}, {8, 10}}, true, false},
      {"the open three blocked", "5,10 0,0 6,10 0,19 7,10 8,10", false, false, false, {}, {},
       false},
      {"the open three left open: given", "5,10 0,0 6,10 0,19 7,10 19,0", false, false, false, {},
       {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const GameReview review = ReviewGame(MovesOf(c.game));
    ASSERT_FALSE(review.plies.empty());
    const PlyReview& last = review.plies.back();
    EXPECT_EQ(last.five, c.five);
    EXPECT_EQ(last.missedFive, c.missedFive);
    EXPECT_EQ(last.unansweredFour, c.unansweredFour);
    EXPECT_EQ(last.win.line, c.win);
    EXPECT_EQ(last.keptWin, c.keptWin);
    EXPECT_EQ(last.gaveWin, c.gaveWin);
    EXPECT_TRUE(last.complete);
  }
}

TEST(ReviewTest, BoundsAreStatedAndBindTheSearch) {
  // One four wins, and the search is allowed none: nothing found, and the
  // move is no longer certain.
  const GameReview review = ReviewGame(MovesOf("5,10 0,0 6,10 0,19 7,10 19,0 1,1"), {0, 100});
  const PlyReview& last = review.plies.back();
  EXPECT_TRUE(last.win.line.empty());
  EXPECT_FALSE(last.win.complete);
  EXPECT_FALSE(last.complete);
  EXPECT_FALSE(last.keptWin.has_value());
  EXPECT_EQ(GameReviewJson(review).rfind("{\"bounds\":{\"fours\":0,\"nodes\":100},\"plies\":[{", 0),
            0u);
}

TEST(ReviewTest, TheStreamReviewsEveryLineAndGoesOnAfterFaults) {
  AnalyseOptions review;
  review.review = true;
  std::istringstream in("5,10 0,0\r\nabc\n\n5,10");
  std::ostringstream out;
  AnalyseStream(in, out, review);
  const std::string twoMoves = GameReviewJson(ReviewGame(MovesOf("5,10 0,0")));
  EXPECT_EQ(out.str(), twoMoves + "\n" + ErrorJson("word 1 is not x,y: abc") + "\n" +
                           GameReviewJson(ReviewGame({})) + "\n" +
                           GameReviewJson(ReviewGame(MovesOf("5,10"))) + "\n");
}

}  // namespace
