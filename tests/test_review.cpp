// The game review: its opinion held to the analysis of each position, its
// facts to the literal board of literal_five.h, and short games whose facts
// are worked out by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "analysis.h"
#include "literal_five.h"
#include "plain_threats.h"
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

// The review of line as quorna-analyse --review reads it.
GameReview ReviewOf(const std::string& line) {
  GameLine game;
  std::string error;
  EXPECT_TRUE(ParseGameLine(line, game, error)) << error;
  return ReviewGame(StartOf(game), game.HasSetup(), game.moves, game.opening.value_or(0),
                    game.rule.value_or(GameRule::Freestyle));
}

// The answer of one ply alone, as if the game were that ply from the empty board.
std::string PlyAlone(GameReview review, const PlyReview& ply) {
  review.opening = 0;
  review.setup.reset();
  review.plies = {ply};
  return GameReviewJson(review);
}

// A game of the engine against itself, a hundred moves with many fours.
std::string BenchmarkGame() {
  std::ifstream in(QUORNA_REVIEW_GAME);
  std::string line;
  std::getline(in, line);
  return line;
}

// Its review, made once for the tests that read it.
const GameReview& BenchmarkReview() {
  static const GameReview review = ReviewGame(MovesOf(BenchmarkGame()));
  return review;
}

TEST(ReviewTest, OpinionAndFactsOfEveryMoveOfAGame) {
  const std::vector<BoardCell> moves = MovesOf(BenchmarkGame());
  ASSERT_EQ(moves.size(), 100u);
  SideToMove = Nought;
  const GameReview& review = BenchmarkReview();
  EXPECT_EQ(SideToMove, Nought);
  for (const auto& row : Helper)
    for (bool cell : row) EXPECT_FALSE(cell);
  ASSERT_EQ(review.plies.size(), moves.size());

  LinePosition position;
  LiteralBoard literal;
  int wins = 0, kept = 0, given = 0, made = 0, episodes = 0, continued = 0;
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
    // A search left unsure leaves the move's facts unsure.
    if (!ply.win.threats.complete || !ply.win.fours.complete) {
      EXPECT_FALSE(ply.complete);
    }
    const std::vector<BoardCell>& fours = ply.win.fours.line;
    const std::vector<BoardCell>& threats = ply.win.threats.line;
    if (!fours.empty()) {
      ++wins;
      EXPECT_TRUE(ReplaysAsForced(literal, mover, fours));
      // A win by fours is one by threats, and never a longer one.
      ASSERT_FALSE(threats.empty());
      EXPECT_LE(threats.size(), fours.size());
    }
    // Kept or missed is said only of a win, and only when proved.
    if (threats.empty()) {
      EXPECT_FALSE(ply.keptWin.has_value());
    } else if (!ply.keptWin) {
      EXPECT_FALSE(ply.complete);
    }
    EXPECT_EQ(ply.missedWin, ply.keptWin == false);
    if (ply.five) {
      EXPECT_EQ(ply.keptWin.value_or(true), true);
    }

    position.board[move.x][move.y] = mover;
    position.toMove = Other(mover);
    literal.cells[move.x][move.y] = mover;
    Pieces engine[BoardSize][BoardSize];
    CopyToEngineBoard(position.board, engine);
    EXPECT_EQ(ply.score, Evaluate(engine, Cross));

    if (ply.keptWin.value_or(false) && !ply.five) {
      ++kept;
      // Kept: the opponent has no five to make.
      EXPECT_TRUE(LiteralFives(literal, Other(mover)).empty());
    }
    const auto found = [&](std::size_t k) { return !review.plies[k].win.threats.line.empty(); };
    // Given: no line for the opponent at its last turn, one at its next.
    if (i + 1 < moves.size()) {
      const bool before = i > 0 && found(i - 1);
      EXPECT_EQ(ply.gaveWin, !ply.five && !before && found(i + 1));
      given += ply.gaveWin;
    }
    // Made: no line before, one at the mover's next turn, no five between.
    if (i + 2 < moves.size()) {
      EXPECT_EQ(ply.madeWin, !found(i) && !ply.five && !review.plies[i + 1].five && found(i + 2));
    }
    made += ply.madeWin;
    // An episode goes on from the mover's last move, or begins here.
    for (const auto& [fact, since, last] :
         {std::tuple{ply.missedFive, ply.missedFiveSince, i >= 2 ? review.plies[i - 2].missedFiveSince : -1},
          std::tuple{ply.missedWin, ply.missedWinSince, i >= 2 ? review.plies[i - 2].missedWinSince : -1},
          std::tuple{ply.unansweredFour, ply.unansweredFourSince,
                     i >= 2 ? review.plies[i - 2].unansweredFourSince : -1}}) {
      if (!fact) {
        EXPECT_EQ(since, -1);
        continue;
      }
      EXPECT_TRUE(since == static_cast<int>(i) || (since == last && last >= 0)) << since;
      episodes += since == static_cast<int>(i);
      continued += since != static_cast<int>(i);
    }
  }
  // The game is worth its place: it holds every kind of fact.
  EXPECT_GT(wins, 5);
  EXPECT_GT(kept, 0);
  EXPECT_GT(given, 0);
  EXPECT_GT(made, 0);
  EXPECT_GT(episodes, 0);
  EXPECT_GT(continued, 0);
}

// The balance on a real game does not swing with the side to move. A one-ply
// score favours the side that has just moved, so on a quiet ply (no fact, and
// neither side with a forced win either side of it) the raw score rises after
// one side's move and falls after the other's: it changes direction on nearly
// every such ply. The balance is the mean of a move's score and its reply's,
// so that lean cancels, and what remains moves with the game: it may still
// turn, but on fewer than half of the quiet plies.
// The benchmark game's searches visit some 12 million positions; cut at 2
// million, the review states no fact the whole one does not, and what it did
// not search is unknown.
TEST(ReviewTest, ALineCutByItsNodeBudgetStatesOnlyWhatItProved) {
  const GameReview& whole = BenchmarkReview();
  const GameReview cut =
      ReviewGame(MovesOf(BenchmarkGame()), 0, GameRule::Freestyle, FactBounds{}, 2000000);
  ASSERT_EQ(cut.plies.size(), whole.plies.size());
  int unsure = 0;
  for (std::size_t i = 0; i < cut.plies.size(); ++i) {
    SCOPED_TRACE("ply " + std::to_string(i));
    const PlyReview& p = cut.plies[i];
    const PlyReview& q = whole.plies[i];
    // Opinions are no searches.
    EXPECT_EQ(std::tie(p.value, p.rank, p.score, p.five, p.missedFive, p.unansweredFour),
              std::tie(q.value, q.rank, q.score, q.five, q.missedFive, q.unansweredFour));
    EXPECT_TRUE(p.win.threats.line.empty() || p.win.threats.line == q.win.threats.line);
    EXPECT_TRUE(p.standing == Standing::Unknown || p.standing == q.standing);
    EXPECT_TRUE(!p.madeWin || q.madeWin);
    EXPECT_TRUE(!p.gaveWin || q.gaveWin);
    if (p.complete) {
      EXPECT_TRUE(q.complete);
      EXPECT_EQ(std::tie(p.keptWin, p.missedWin, p.madeWin, p.gaveWin, p.saving),
                std::tie(q.keptWin, q.missedWin, q.madeWin, q.gaveWin, q.saving));
    }
    unsure += q.complete && !p.complete;
  }
  EXPECT_GT(unsure, 0) << "the budget was met";
  // Past it nothing is searched.
  const PlyReview& last = cut.plies.back();
  EXPECT_FALSE(last.complete);
  EXPECT_EQ(last.standing, Standing::Unknown);
  EXPECT_TRUE(last.win.threats.line.empty());
  EXPECT_FALSE(last.win.threats.complete);
}

TEST(ReviewTest, TheBalanceDoesNotZigzagOnQuietPlies) {
  const std::vector<PlyReview>& plies = BenchmarkReview().plies;
  const int n = static_cast<int>(plies.size());
  // The mean with the reply's score; the last ply, with no reply, its own score.
  for (int i = 0; i + 1 < n; ++i) EXPECT_EQ(plies[i].balance, plies[i].score / 2 + plies[i + 1].score / 2);
  EXPECT_EQ(plies[n - 1].balance, plies[n - 1].score);
  const auto sign = [](long d) { return (d > 0) - (d < 0); };
  const auto turns = [&](int i, auto value) {
    const int a = sign(value(plies[i]) - value(plies[i - 1]));
    const int b = sign(value(plies[i + 1]) - value(plies[i]));
    return a != 0 && b != 0 && a != b;
  };
  const auto found = [&](int k) { return k < n && !plies[k].win.threats.line.empty(); };
  int quiet = 0, balanceTurns = 0, scoreTurns = 0;
  for (int i = 1; i + 1 < n; ++i) {
    const PlyReview& p = plies[i];
    if (p.five || p.missedFive || p.unansweredFour || p.missedWin || p.madeWin || p.gaveWin || found(i) ||
        found(i + 1))
      continue;
    ++quiet;
    balanceTurns += turns(i, [](const PlyReview& q) { return static_cast<long>(q.balance); });
    scoreTurns += turns(i, [](const PlyReview& q) { return static_cast<long>(q.score); });
  }
  SCOPED_TRACE("quiet plies " + std::to_string(quiet) + ", the score turns on " + std::to_string(scoreTurns) +
               ", the balance on " + std::to_string(balanceTurns));
  ASSERT_GE(quiet, 20);  // the game has a quiet stretch worth the name
  EXPECT_GT(scoreTurns * 4, quiet * 3);  // the fault the balance mends is there
  EXPECT_LT(balanceTurns * 2, quiet);
}

// Cross's row on [5..8][10] against Nought's corners, as in the review
// transcript, with other endings. Every answer here is certain to any exact
// search: fives, fours, a win by one four, or a side with no two to build on.
TEST(ReviewTest, FactsOfShortGames) {
  const std::string opening = "5,10 0,0 6,10 0,19 7,10 19,0 ";
  struct Case {
    const char* name;
    std::string game;
    bool five;
    bool missedFive;
    bool unansweredFour;
    std::vector<BoardCell> vcf;  // the mover's line by fours before its last move
    std::optional<bool> keptWin;
    bool gaveWin;
    bool madeWin;  // of the move before the last but one
  };
  const Case cases[] = {
      {"the five made", opening + "8,10 19,19 9,10", true, false, false, {{4, 10}}, true, false,
       false},
      {"one end blocked, the other five missed", opening + "8,10 4,10 1,1", false, true, false,
       {{9, 10}}, false, false, false},
      {"the open four blocked at one end", opening + "8,10 4,10", false, false, false, {}, {},
       false, false},
      {"the open three left, then the win kept by a four", opening + "4,10", false, false, false,
       {{4, 10}, {3, 10}, {8, 10}}, true, false, true},
      {"the open three blocked", "5,10 0,0 6,10 0,19 7,10 8,10", false, false, false, {}, {},
       false, false},
      {"the open three left open: given", "5,10 0,0 6,10 0,19 7,10 19,0", false, false, false, {},
       {}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const GameReview review = ReviewGame(MovesOf(c.game));
    ASSERT_GE(review.plies.size(), 3u);
    const PlyReview& last = review.plies.back();
    EXPECT_EQ(last.five, c.five);
    EXPECT_EQ(last.missedFive, c.missedFive);
    EXPECT_EQ(last.unansweredFour, c.unansweredFour);
    EXPECT_EQ(last.win.fours.line, c.vcf);
    EXPECT_TRUE(last.win.fours.complete);
    // As short a line by threats as by fours: the one by fours is shown.
    if (!c.vcf.empty()) {
      EXPECT_EQ(last.win.threats.line, c.vcf);
    }
    if (c.vcf.empty() && last.win.threats.complete) {
      EXPECT_TRUE(last.win.threats.line.empty());
    }
    EXPECT_EQ(last.keptWin, c.keptWin);
    EXPECT_EQ(last.missedWin, c.keptWin == false);
    EXPECT_EQ(last.gaveWin, c.gaveWin);
    EXPECT_EQ(review.plies[review.plies.size() - 3].madeWin, c.madeWin);
  }
}

// Wins that only threats reach: a double open three, with no four to make
// before it. The search of today's build may leave these unsure; an answer
// it calls complete must be the exact one.
TEST(ReviewTest, WinsByThreatsAreFactsToo) {
  // Cross's open twos [4..5][10] (a row) and [7][11], [8][12] (a diagonal)
  // meet at [6][10], where one stone makes two open threes; no other pair of
  // Cross's stones shares a line, and Nought's stones are in the corners.
  const std::string twos = "4,10 0,0 5,10 0,19 7,11 19,0 8,12 19,19 ";
  const GameReview made = ReviewGame(MovesOf(twos + "6,10 15,15 3,10"));
  const PlyReview& cross = made.plies[8];
  EXPECT_TRUE(cross.win.fours.line.empty());  // no three yet, so no four to make
  EXPECT_TRUE(cross.win.fours.complete);
  if (!cross.win.threats.line.empty() || cross.win.threats.complete) {
    ASSERT_FALSE(cross.win.threats.line.empty());
    EXPECT_EQ(cross.win.threats.line.front(), (BoardCell{6, 10}));
    EXPECT_EQ(cross.keptWin, true);
    EXPECT_FALSE(cross.missedWin);
    // The double three left: Nought gave nothing (the win was there already).
    EXPECT_FALSE(made.plies[9].gaveWin);
  }
  // Whatever came before, the double three stands: Cross wins by fours at
  // its next turn, beginning with an open four.
  EXPECT_EQ(made.plies[10].win.fours.line.size(), 3u);

  // The same twos, and Cross plays far away: Nought takes the meeting cell,
  // after which Cross's twos are blocked at one end each and share no cell
  // where a four could meet another threat.
  const GameReview missed = ReviewGame(MovesOf(twos + "15,5 6,10"));
  const PlyReview& away = missed.plies[8];
  if (away.complete) {
    ASSERT_FALSE(away.win.threats.line.empty());
    EXPECT_EQ(away.keptWin, false);
    EXPECT_TRUE(away.missedWin);
    // Cross's move before (8,12) may already have let a win by threats go
    // (the three stones 4,10 5,10 7,11 hold one); the episode then began there.
    EXPECT_EQ(away.missedWinSince, missed.plies[6].missedWin ? 6 : 8);
  }
  EXPECT_FALSE(away.five || away.missedFive || away.unansweredFour);
}

// A five left on the board move after move, and a four left unanswered, are
// one episode each: every ply of it points back to the ply where it began.
TEST(ReviewTest, FactsThatPersistAreOneEpisode) {
  const GameReview review = ReviewGame(
      MovesOf("5,10 0,0 6,10 0,19 7,10 19,0 8,10 19,19 1,1 0,5 1,3 19,12 9,10"));
  const std::vector<std::pair<int, int>> missedFive = {{8, 8}, {10, 8}};
  const std::vector<std::pair<int, int>> unanswered = {{7, 7}, {9, 7}, {11, 7}};
  for (const auto& [ply, since] : missedFive) EXPECT_EQ(review.plies[ply].missedFiveSince, since);
  for (const auto& [ply, since] : unanswered)
    EXPECT_EQ(review.plies[ply].unansweredFourSince, since);
  EXPECT_TRUE(review.plies[12].five);
  EXPECT_EQ(review.plies[12].missedFiveSince, -1);
  // The five missed kept the win: two fives to make stood all along.
  EXPECT_EQ(review.plies[10].keptWin, true);
  EXPECT_NE(GameReviewJson(review).find("\"since\":{\"missed_five\":8}}"), std::string::npos);
}

// Opening stones are placed, never judged; the first move after them is
// judged as in the game without them, the last opening stone's threat its
// to answer.
TEST(ReviewTest, OpeningStonesAreSetup) {
  const std::vector<BoardCell> moves = MovesOf("5,10 0,0 6,10 0,19 7,10 19,0 8,10");
  const GameReview whole = ReviewGame(moves);
  for (int opening : {0, 1, 5, 6, 7}) {
    SCOPED_TRACE(opening);
    const GameReview review = ReviewGame(moves, opening);
    EXPECT_EQ(review.opening, opening);
    ASSERT_EQ(review.plies.size(), moves.size());
    for (std::size_t i = 0; i < moves.size(); ++i) {
      const PlyReview& ply = review.plies[i];
      EXPECT_EQ(ply.move, moves[i]);
      EXPECT_EQ(ply.opening, static_cast<int>(i) < opening);
      if (ply.opening) continue;
      EXPECT_EQ(PlyAlone(review, ply), PlyAlone(whole, whole.plies[i]));
    }
  }
  const std::string json = GameReviewJson(ReviewGame(moves, 6));
  EXPECT_EQ(json.find("\"plies\":[{\"move\":[5,10],\"opening\":true},"), json.find("\"plies\""));
  EXPECT_NE(json.find("{\"move\":[19,0],\"opening\":true},{\"move\":[8,10],\"value\":"),
            std::string::npos);
}

// A line set up by hand: its setup stones are no plies, the moves after them
// are judged as the same moves after the same stones played as a game's
// opening, and the answer says the setup.
TEST(ReviewTest, SetupStonesAreNoMoves) {
  const std::vector<BoardCell> moves = MovesOf("5,10 0,0 6,10 0,19 7,10 19,0 8,10");
  const GameReview whole = ReviewGame(moves);
  const GameReview setup = ReviewOf("b:5,10 w:0,0 b:6,10 w:0,19 7,10 19,0 8,10");
  ASSERT_EQ(setup.plies.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i)
    EXPECT_EQ(PlyAlone(setup, setup.plies[i]), PlyAlone(whole, whole.plies[4 + i]));
  EXPECT_EQ(
      GameReviewJson(setup).rfind("{\"rule\":\"freestyle\",\"setup\":{\"black\":[[5,10],[6,10]],"
                                  "\"white\":[[0,0],[0,19]],\"to_move\":\"black\"},\"opening\":0,",
                                  0),
      0u);
  // White first, on a board of 15: the first ply is White's.
  const GameReview white = ReviewOf("size=15 b:7,7 to_move=white 7,8 8,8");
  ASSERT_EQ(white.plies.size(), 2u);
  EXPECT_EQ(GameReviewJson(white).rfind(
                "{\"rule\":\"freestyle\",\"size\":15,\"opinion\":false,"
                "\"setup\":{\"black\":[[7,7]],\"white\":[],\"to_move\":\"white\"},",
                0),
            0u);
}

// A position set up lost: White has an open four, Black moves elsewhere.
// The move leaves the four unanswered, but it gives nothing away: White had
// its win before Black moved, and no move saves Black.
TEST(ReviewTest, AMoveFromASetUpLostPositionGivesNothingAway) {
  const GameReview review =
      ReviewOf("b:0,0 b:0,2 w:10,10 w:10,11 w:10,12 w:10,13 to_move=black 19,19");
  ASSERT_EQ(review.plies.size(), 1u);
  const PlyReview& ply = review.plies[0];
  EXPECT_TRUE(ply.unansweredFour);
  EXPECT_EQ(ply.standing, Standing::Lost);
  EXPECT_FALSE(ply.gaveWin);
  EXPECT_TRUE(ply.saving.empty());
  EXPECT_TRUE(ply.complete);
}

TEST(ReviewTest, TheRuleAndTheBoundsAreStated) {
  const std::vector<BoardCell> moves = MovesOf("5,10 0,0 6,10 0,19 7,10 19,0 1,1");
  EXPECT_EQ(GameReviewJson(ReviewGame(moves, 0, GameRule::Standard)).rfind("{\"rule\":\"standard\",", 0),
            0u);
  // One four wins, and the searches are allowed none: nothing found, and
  // the move is no longer certain.
  const GameReview review = ReviewGame(moves, 0, GameRule::Freestyle, {{0, 100}, {0, 100}});
  const PlyReview& last = review.plies.back();
  EXPECT_TRUE(last.win.fours.line.empty());
  EXPECT_FALSE(last.win.fours.complete);
  EXPECT_FALSE(last.complete);
  EXPECT_EQ(GameReviewJson(review).rfind(
                "{\"rule\":\"freestyle\",\"opening\":0,\"bounds\":{\"fours\":0,\"nodes\":100,"
                "\"threat_moves\":0,\"threat_nodes\":100},\"plies\":[{",
                0),
            0u);
}

TEST(ReviewTest, TheStreamReviewsEveryLineAndGoesOnAfterFaults) {
  AnalyseOptions review;
  review.review = true;
  review.rule = GameRule::Standard;
  std::istringstream in("5,10 0,0\r\nabc\n\nopening=1 rule=freestyle 5,10");
  std::ostringstream out;
  AnalyseStream(in, out, review);
  const std::string twoMoves = GameReviewJson(ReviewGame(MovesOf("5,10 0,0"), 0, GameRule::Standard));
  EXPECT_EQ(out.str(), twoMoves + "\n" + ErrorJson("word 1 is not x,y: abc") + "\n" +
                           GameReviewJson(ReviewGame({}, 0, GameRule::Standard)) + "\n" +
                           GameReviewJson(ReviewGame(MovesOf("5,10"), 1)) + "\n");
}

}  // namespace

namespace {

// Each mover's standing before its move, by proof: Nought lets Cross's open
// three (5,10 to 7,10) stand, which a block at either end would have stopped,
// and only there: after a stone one cell further off, at 3,10 or 9,10, the
// three's other side still makes an open four. The first end on Cross's line
// is the one named first. From then on Cross is won and Nought lost.
TEST(ReviewTest, EachMoverStandsWonLostOrOpen) {
  const GameReview review = ReviewGame(MovesOf("5,10 0,0 6,10 0,19 7,10 19,0 8,10 19,19 9,10"));
  using Cells = std::vector<BoardCell>;
  const std::vector<std::pair<Standing, Cells>> expected = {
      {Standing::Open, {}}, {Standing::Open, {}}, {Standing::Open, {}},
      {Standing::Open, {}}, {Standing::Open, {}}, {Standing::Open, {{4, 10}, {8, 10}}},
      {Standing::Won, {}},  {Standing::Lost, {}}, {Standing::Won, {}}};
  ASSERT_EQ(review.plies.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("ply " + std::to_string(i));
    const PlyReview& ply = review.plies[i];
    EXPECT_EQ(StandingName(ply.standing), StandingName(expected[i].first));
    Cells saving = ply.saving;
    std::sort(saving.begin(), saving.end(),
              [](BoardCell a, BoardCell b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
    EXPECT_EQ(saving, expected[i].second);
    EXPECT_EQ(ply.savingAll, !expected[i].second.empty());
  }
  const std::string json = GameReviewJson(review);
  EXPECT_NE(json.find("\"standing\":\"open\",\"won_by_move\":false,\"saving\":[4,10],\"saving_moves\":[[4,10],[8,10]],"
                      "\"saving_all\":true,\"since\""),
            std::string::npos);
  EXPECT_NE(json.find("\"standing\":\"lost\",\"won_by_move\":false,\"saving\":null,\"saving_moves\":[],"
                      "\"saving_all\":false,\"since\""),
            std::string::npos);
}

}  // namespace

namespace {

// With the search held to wins of 2 moves, Cross's double three at 7,10 (open
// threes 5,10-7,10 and 7,8-7,10) is a win no search sees before it is played:
// it needs 3 moves. After it, every Nought move leaves an open three to make
// an open four from, a win in 2, so Nought stands lost; so Cross stood won
// by that move, and Nought's 19,19 before it, which looked open because no
// win of Cross's was seen, is not proved open.
TEST(ReviewTest, AMoveThatLeavesTheOpponentLostWasAWinningMove) {
  FactBounds bounds;
  bounds.threats.moves = 2;
  const GameReview review = ReviewGame(
      MovesOf("5,10 0,0 6,10 0,19 7,8 19,0 7,9 19,19 7,10 8,10 7,11 7,12 7,7"), 0,
      GameRule::Freestyle, bounds);
  ASSERT_EQ(review.plies.size(), 13u);
  const PlyReview& doubleThree = review.plies[8];
  EXPECT_TRUE(doubleThree.win.threats.line.empty());
  EXPECT_EQ(StandingName(doubleThree.standing), StandingName(Standing::Won));
  EXPECT_TRUE(doubleThree.wonByMove);
  EXPECT_EQ(StandingName(review.plies[9].standing), StandingName(Standing::Lost));
  // Nought's 19,19 let that win in: a win given, with no move proved to
  // have kept the game instead.
  EXPECT_EQ(StandingName(review.plies[7].standing), StandingName(Standing::Unknown));
  EXPECT_TRUE(review.plies[7].gaveWin);
  EXPECT_TRUE(review.plies[7].saving.empty());
  EXPECT_FALSE(review.plies[5].gaveWin);
  // Cross's own moves before it were no winning moves by this proof.
  EXPECT_FALSE(review.plies[6].wonByMove);
  EXPECT_EQ(StandingName(review.plies[6].standing), StandingName(Standing::Open));
  EXPECT_NE(GameReviewJson(review).find("\"standing\":\"won\",\"won_by_move\":true,"),
            std::string::npos);
}

// A win let go and then given back: Cross lets its open three's win go with
// 1,1 (Nought may block now), and Nought gives it back with 19,19 when a
// block at 4,10 would have kept the game. Both of Nought's moves gave the win.
TEST(ReviewTest, AWinLetGoIsGivenBackWhenABlockWouldHaveKeptTheGame) {
  const GameReview review = ReviewGame(MovesOf("5,10 0,0 6,10 0,19 7,10 19,0 1,1 19,19"));
  ASSERT_EQ(review.plies.size(), 8u);
  const PlyReview& missed = review.plies[6];
  EXPECT_TRUE(missed.missedWin);
  EXPECT_EQ(StandingName(missed.standing), StandingName(Standing::Won));
  for (int i : {5, 7}) {
    SCOPED_TRACE("ply " + std::to_string(i));
    const PlyReview& gave = review.plies[i];
    EXPECT_TRUE(gave.gaveWin);
    EXPECT_TRUE(gave.complete);
    EXPECT_EQ(StandingName(gave.standing), StandingName(Standing::Open));
    ASSERT_FALSE(gave.saving.empty());
    EXPECT_EQ(gave.saving.front(), (BoardCell{4, 10}));
  }
}

}  // namespace

namespace {

// The nth game (from 1) of strong_games.txt; false when it cannot be read.
bool StrongGame(int nth, GameLine& game) {
  std::ifstream in(QUORNA_STRONG_GAMES);
  std::string text;
  for (int n = 0; n < nth && std::getline(in, text);)
    if (!text.empty() && text[0] != '#') ++n;
  std::string error;
  return ParseGameLine(text, game, error);
}

// Calls check(ply, board, mover, line) for every forced line of a review of
// game, with the board before that ply and its mover; plies after the
// game's end have none. Returns how many lines it met.
template <typename Check>
int ForEachForcedLine(const GameLine& game, const GameReview& review, Check check) {
  LiteralBoard b;
  Pieces mover = Cross;
  int lines = 0;
  for (std::size_t i = 0; i < game.moves.size(); ++i) {
    const PlyReview& ply = review.plies[i];
    if (ply.afterEnd) break;
    for (const ForcedWin* win : {&ply.win.fours, &ply.win.threats}) {
      if (ply.opening || win->line.empty()) continue;
      ++lines;
      check(i, b, mover, win->line);
    }
    b.cells[game.moves[i].x][game.moves[i].y] = mover;
    mover = Other(mover);
  }
  return lines;
}

// A game of the strong engine against itself (the 70th of strong_games.txt),
// where a reply the line by fours still wins against is the most resisting
// one and so had no entry of its own when the line was built: every forced
// line of the review is built whole, each ending in its attacker's five.
TEST(ReviewTest, EveryLineOfAStrongGameEndsInAFive) {
  GameLine game;
  ASSERT_TRUE(StrongGame(70, game));
  const GameReview review = ReviewGame(game.moves, game.opening.value_or(0));
  const int lines = ForEachForcedLine(game, review, [](std::size_t i, const LiteralBoard& b, Pieces mover,
                                                       const std::vector<BoardCell>& line) {
    LiteralBoard after = b;
    for (std::size_t k = 0; k + 1 < line.size(); ++k) {
      const BoardCell c = line[k];
      ASSERT_EQ(after.cells[c.x][c.y], Empty) << "ply " << i << ", stone " << k;
      after.cells[c.x][c.y] = k % 2 == 0 ? mover : Other(mover);
    }
    const BoardCell five = line.back();
    EXPECT_TRUE(after.cells[five.x][five.y] == Empty &&
                MakesFive(after, five.x, five.y, mover, GameRule::Freestyle))
        << "ply " << i;
  });
  EXPECT_GT(lines, 0);
}

}  // namespace

namespace {

// Under renju a foul of Black's ends the game: Black's open twos in row 7
// (5,7 6,7) and column 7 (7,5 7,6) meet at 7,7, two open threes at once, a
// double three. The review says so at the top and on the ply; the move
// after it is placed and not judged. Under the standard rule the same game
// goes on.
TEST(ReviewTest, ARenjuFoulEndsTheGame) {
  const std::string game = "size=15 5,7 0,0 6,7 0,14 7,5 14,0 7,6 14,14 7,7 1,1";
  const GameReview renju = ReviewOf("rule=renju " + game);
  ASSERT_EQ(renju.plies.size(), 10u);
  EXPECT_EQ(renju.foulPly, 8);
  EXPECT_EQ(renju.plies[8].foul, renju::Verdict::DoubleThree);
  EXPECT_FALSE(renju.plies[8].five);
  // White had no win before the foul; the foul gives it the game.
  EXPECT_TRUE(renju.plies[8].gaveWin);
  EXPECT_TRUE(renju.plies[9].afterEnd);
  const std::string json = GameReviewJson(renju);
  EXPECT_NE(json.find(",\"foul\":{\"ply\":8,\"kind\":\"double_three\",\"winner\":2},"), std::string::npos);
  EXPECT_NE(json.find("\"foul\":\"double_three\"}"), std::string::npos);
  EXPECT_NE(json.find("{\"move\":[1,1],\"after_end\":true}"), std::string::npos);

  const GameReview standard = ReviewOf("rule=standard " + game);
  EXPECT_EQ(standard.foulPly, -1);
  EXPECT_FALSE(standard.plies[9].afterEnd);
  EXPECT_EQ(GameReviewJson(standard).find("foul"), std::string::npos);
}

// A strong game reviewed under renju (up to a foul of Black's, if one ends
// it): every line of every ply replays with no foul of Black's on it, each
// five of Black's exactly five, and a line of White's may end only in
// Black's forced foul (its last four's only five cell, a foul).
TEST(ReviewTest, EveryLineOfARenjuReviewHasNoFoulOfBlacks) {
  GameLine game;
  ASSERT_TRUE(StrongGame(70, game));
  const GameReview review = ReviewGame(game.moves, game.opening.value_or(0), GameRule::Renju);
  const Region board = Square(0, 0, BoardSize, BoardSize);
  const int lines = ForEachForcedLine(game, review, [&board](std::size_t i, const LiteralBoard& b, Pieces mover,
                                                             const std::vector<BoardCell>& line) {
    LiteralBoard after = b;
    const bool endsInFoul = line.size() % 2 == 0;
    EXPECT_TRUE(!endsInFoul || mover == Nought) << "ply " << i;
    for (std::size_t k = 0; k + 1 < line.size(); ++k) {
      const BoardCell c = line[k];
      const Pieces colour = k % 2 == 0 ? mover : Other(mover);
      ASSERT_EQ(after.cells[c.x][c.y], Empty) << "ply " << i << ", stone " << k;
      EXPECT_FALSE(IsFoul(after, c, colour, GameRule::Renju, board)) << "ply " << i << ", stone " << k;
      after.cells[c.x][c.y] = colour;
    }
    const BoardCell last = line.back();
    ASSERT_EQ(after.cells[last.x][last.y], Empty) << "ply " << i;
    if (endsInFoul) {
      EXPECT_EQ(LiteralFives(after, Nought, GameRule::Renju), std::vector<BoardCell>{last}) << "ply " << i;
      EXPECT_TRUE(IsFoul(after, last, Cross, GameRule::Renju, board)) << "ply " << i;
    } else {
      EXPECT_TRUE(MakesFive(after, last.x, last.y, mover, GameRule::Renju)) << "ply " << i;
    }
  });
  EXPECT_GT(lines, 0);
}

}  // namespace

namespace {

// White forces Black onto a foul: set up as in the search's test (Black's
// blocked threes in column 10 and row 10 meet at 10,10, a double four;
// White's diagonal 12,12 13,13 14,14 closed at 15,15), White's four at 11,11
// leaves Black one block, 10,10, a foul. White stands won by that line,
// which ends in the forced foul; Black's block ends the game.
TEST(ReviewTest, AForcedFoulIsWhitesWin) {
  const GameReview review = ReviewOf(
      "rule=renju b:10,7 b:10,8 b:10,9 b:7,10 b:8,10 b:9,10 b:15,15 w:10,6 w:6,10 w:12,12 "
      "w:13,13 w:14,14 to_move=white 11,11 10,10");
  ASSERT_EQ(review.plies.size(), 2u);
  EXPECT_EQ(review.plies[0].standing, Standing::Won);
  EXPECT_EQ(review.plies[0].win.fours.line, (std::vector<BoardCell>{{11, 11}, {10, 10}}));
  EXPECT_EQ(review.plies[0].keptWin, std::optional<bool>(true));
  EXPECT_EQ(review.foulPly, 1);
  EXPECT_EQ(review.plies[1].foul, renju::Verdict::DoubleFour);
}

}  // namespace
