// The forced-win search held to a literal board written here: every line it
// reports replays as forced, hand-made positions give the wins and near
// misses they should, and on random positions it finds a line exactly when a
// plain exhaustive search does.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "forced_win.h"
#include "literal_five.h"

namespace {

// The plain search: does attacker, to move, win with at most fours fours?
// Every empty cell is tried, and every reply that stops a five.
bool PlainWin(LiteralBoard& b, Pieces attacker, int fours, GameRule rule = GameRule::Freestyle) {
  if (!LiteralFives(b, attacker, rule).empty()) return true;
  if (fours == 0) return false;
  const std::vector<BoardCell> defenderFives = LiteralFives(b, Other(attacker), rule);
  for (int x = 0; x < b.size; ++x)
    for (int y = 0; y < b.size; ++y) {
      if (b.cells[x][y] != Empty) continue;
      // The defender would make five unless this stone takes its only cell.
      if (defenderFives.size() > 1 ||
          (defenderFives.size() == 1 && defenderFives[0] != BoardCell{x, y}))
        continue;
      b.cells[x][y] = attacker;
      // A new five to make lies on a line through this stone, within four of it.
      std::vector<BoardCell> threats;
      for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
          for (int k = 1; k <= 4 && (dx != 0 || dy != 0); ++k) {
            const int cx = x + k * dx, cy = y + k * dy;
            if (b.Holds(cx, cy) && b.cells[cx][cy] == Empty && MakesFive(b, cx, cy, attacker, rule))
              threats.push_back({cx, cy});
          }
      bool wins = !threats.empty();
      for (const BoardCell& reply : threats) {
        b.cells[reply.x][reply.y] = Other(attacker);
        wins = PlainWin(b, attacker, fours - 1, rule);
        b.cells[reply.x][reply.y] = Empty;
        if (!wins) break;
      }
      b.cells[x][y] = Empty;
      if (wins) return true;
    }
  return false;
}

// The fours of a line: every attacker stone before the five.
int FoursOf(const std::vector<BoardCell>& line) { return static_cast<int>(line.size()) / 2; }

// "X:x,y x,y O:x,y": the attacker's stones after X, the defender's after O.
LiteralBoard BoardOf(const std::string& stones, Pieces attacker) {
  LiteralBoard b;
  std::istringstream words(stones);
  std::string word;
  Pieces colour = attacker;
  while (words >> word) {
    if (word.rfind("X:", 0) == 0 || word.rfind("O:", 0) == 0) {
      colour = word[0] == 'X' ? attacker : Other(attacker);
      word = word.substr(2);
    }
    const std::size_t comma = word.find(',');
    b.cells[std::stoi(word.substr(0, comma))][std::stoi(word.substr(comma + 1))] = colour;
  }
  return b;
}

TEST(ForcedWinTest, KnownWinsAndNearMisses) {
  struct Case {
    const char* name;
    const char* stones;
    int fours;  // of the shortest line; -1 for none
  };
  const Case cases[] = {
      {"a four: five at once", "X:10,6 10,7 10,8 10,9", 0},
      {"a four along the rising diagonal", "X:10,10 9,11 8,12 7,13", 0},
      {"a gap whose stone makes six", "X:10,6 10,7 10,8 10,10 10,11 O:10,5 10,12", 0},
      {"an open three", "X:10,7 10,8 10,9", 1},
      {"a three closed at one end", "X:10,6 10,7 10,8 O:10,5", -1},
      {"a four closed at both ends", "X:10,6 10,7 10,8 10,9 O:10,5 10,10", -1},
      {"a three against the edge", "X:17,5 18,5 19,5", -1},
      {"a closed three, then a four through its stone", "X:10,6 10,7 10,8 12,9 13,9 O:10,5", 2},
      {"the same, but the block makes a four the attacker cannot answer with one",
       "X:10,6 10,7 10,8 12,9 13,9 6,10 O:10,5 7,10 8,10 9,10", -1},
      {"the defender's four blocked by a stone that makes an open four",
       "X:10,7 10,8 10,9 5,10 O:6,10 7,10 8,10 9,10", 1},
      {"the defender's open four against an open three", "X:10,7 10,8 10,9 O:6,10 7,10 8,10 9,10",
       -1},
      {"the defender's four and the attacker's: five first",
       "X:10,6 10,7 10,8 10,9 O:6,10 7,10 8,10 9,10", 0},
  };
  for (const Case& c : cases)
    for (Pieces attacker : {Cross, Nought}) {
      SCOPED_TRACE(std::string(c.name) + (attacker == Cross ? " (Cross)" : " (Nought)"));
      const LiteralBoard b = BoardOf(c.stones, attacker);
      const ForcedWin win = FindForcedWin(b, attacker);
      EXPECT_TRUE(win.complete);
      if (c.fours < 0) {
        EXPECT_TRUE(win.line.empty());
        continue;
      }
      ASSERT_FALSE(win.line.empty());
      EXPECT_EQ(FoursOf(win.line), c.fours);
      EXPECT_TRUE(ReplaysAsForced(b, attacker, win.line));
    }
}

TEST(ForcedWinTest, FiveCellsSeeEveryDirectionAndOverlines) {
  const LiteralBoard b = BoardOf("X:10,6 10,7 10,8 10,10 10,11 3,3 2,4 1,5 0,6 O:10,5", Cross);
  const std::vector<BoardCell> expected = {{4, 2}, {10, 9}};
  EXPECT_EQ(FiveCells(b, Cross), expected);
  EXPECT_EQ(FiveCells(b, Cross), LiteralFives(b, Cross));
  EXPECT_TRUE(FiveCells(b, Nought).empty());
}

// Under the standard rule only exactly five wins: a stone that makes six is
// no five, so no four either, for the attacker as for the defender.
TEST(ForcedWinTest, TheStandardRuleCountsExactlyFive) {
  struct Case {
    const char* name;
    const char* stones;
    int freestyleFours;  // of the shortest line; -1 for none
    int standardFours;
  };
  const Case cases[] = {
      {"a gap whose stone makes six", "X:10,6 10,7 10,8 10,10 10,11 O:10,5 10,12", 0, -1},
      {"a four with one end making six, the other five", "X:10,5 10,6 10,7 10,8 10,10", 0, 0},
      {"a four whose only five would be six, and no four left",
       "X:10,7 10,8 10,9 10,10 10,12 O:10,6", 0, -1},
      {"the defender's gap that makes six is no five to block",
       "X:10,7 10,8 10,9 3,10 O:4,10 5,10 6,10 7,10 9,10", -1, 1},
  };
  for (const Case& c : cases)
    for (GameRule rule : {GameRule::Freestyle, GameRule::Standard}) {
      SCOPED_TRACE(std::string(c.name) + " (" + std::string(RuleName(rule)) + ")");
      const LiteralBoard b = BoardOf(c.stones, Cross);
      const int fours = rule == GameRule::Freestyle ? c.freestyleFours : c.standardFours;
      const ForcedWin win = FindForcedWin(b, Cross, DefaultForcedWinBounds, rule);
      EXPECT_TRUE(win.complete);
      EXPECT_EQ(FiveCells(b, Cross, rule), LiteralFives(b, Cross, rule));
      if (fours < 0) {
        EXPECT_TRUE(win.line.empty());
        continue;
      }
      ASSERT_FALSE(win.line.empty());
      EXPECT_EQ(FoursOf(win.line), fours);
      EXPECT_TRUE(ReplaysAsForced(b, Cross, win.line, rule));
    }
  const LiteralBoard b = BoardOf("X:10,5 10,6 10,7 10,8 10,10", Cross);
  EXPECT_EQ(FiveCells(b, Cross, GameRule::Standard), (std::vector<BoardCell>{{10, 4}}));
}

// Dense random boards of every kind of size, where runs of five, six and
// more abound: the cells of five and the lines by fours agree with the
// literal board under both rules. On a small board the stones fill it; on a
// large one other than 20 they lie in its far corner, against the edges that
// move with the size.
TEST(ForcedWinTest, BothRulesAgreeWithTheLiteralBoardOnRandomPositions) {
  constexpr int Fours = 3;
  constexpr int Sizes[] = {BoardSize, 5, 7, 15, 22};
  std::mt19937 random(11);
  int differ = 0;
  for (int round = 0; round < 150; ++round) {
    const int size = Sizes[round % 5];
    LiteralBoard b(size);
    const int side = std::min(size, 7 + round % 3);
    const int from = size == BoardSize ? BoardSize / 2 - side / 2 : size - side;
    std::uniform_int_distribution<int> at(from, from + side - 1);
    // Mostly one colour, so that long runs are common.
    for (int placed = 0; placed < std::min(16 + round % 15, side * side - 4);) {
      const int x = at(random), y = at(random);
      if (b.cells[x][y] != Empty) continue;
      b.cells[x][y] = placed % 3 == 2 ? Nought : Cross;
      ++placed;
    }
    SCOPED_TRACE("round " + std::to_string(round) + ", size " + std::to_string(size));
    for (GameRule rule : {GameRule::Freestyle, GameRule::Standard}) {
      for (Pieces colour : {Cross, Nought})
        EXPECT_EQ(FiveCells(b, colour, rule), LiteralFives(b, colour, rule));
      const Pieces attacker = round % 2 == 0 ? Cross : Nought;
      const ForcedWin win = FindForcedWin(b, attacker, {Fours, 1000000}, rule);
      LiteralBoard scratch = b;
      EXPECT_EQ(!win.line.empty(), PlainWin(scratch, attacker, Fours, rule));
      if (!win.line.empty()) {
        EXPECT_TRUE(ReplaysAsForced(b, attacker, win.line, rule));
      }
    }
    differ += FiveCells(b, Cross, GameRule::Freestyle) != FiveCells(b, Cross, GameRule::Standard);
    // Under renju Black's fives are exactly five, White's five or more.
    EXPECT_EQ(FiveCells(b, Cross, GameRule::Renju), LiteralFives(b, Cross, GameRule::Standard));
    EXPECT_EQ(FiveCells(b, Nought, GameRule::Renju), LiteralFives(b, Nought, GameRule::Freestyle));
  }
  // Enough boards where the rules part for the test to mean something.
  EXPECT_GT(differ, 10);
}

// Random clusters of stones, where fours and threes abound: a line is found
// within three fours exactly when the plain search finds one, it replays, and
// none is shorter.
TEST(ForcedWinTest, AgreesWithThePlainSearchOnRandomPositions) {
  constexpr int Fours = 3;
  std::mt19937 random(7);
  int found = 0;
  for (int round = 0; round < 150; ++round) {
    LiteralBoard b;
    const int side = 7 + round % 3;
    const int stones = 14 + round % 17;
    const int from = BoardSize / 2 - side / 2;
    std::uniform_int_distribution<int> at(from, from + side - 1);
    for (int placed = 0; placed < stones;) {
      const int x = at(random), y = at(random);
      if (b.cells[x][y] != Empty) continue;
      b.cells[x][y] = placed % 2 == 0 ? Cross : Nought;
      ++placed;
    }
    const Pieces attacker = round % 2 == 0 ? Cross : Nought;
    SCOPED_TRACE("round " + std::to_string(round));
    const ForcedWin win = FindForcedWin(b, attacker, {Fours, 1000000});
    LiteralBoard scratch = b;
    EXPECT_EQ(!win.line.empty(), PlainWin(scratch, attacker, Fours));
    if (win.line.empty()) continue;
    ++found;
    EXPECT_TRUE(ReplaysAsForced(b, attacker, win.line));
    if (FoursOf(win.line) > 0) {
      EXPECT_FALSE(PlainWin(scratch, attacker, FoursOf(win.line) - 1));
    }
    // The same position gives the same line.
    EXPECT_EQ(FindForcedWin(b, attacker, {Fours, 1000000}).line, win.line);
  }
  // Enough of both answers for the agreement to mean something.
  EXPECT_GT(found, 20);
  EXPECT_LT(found, 130);
}

// A position from a game of the engine against itself, where Cross wins by a
// long line of fours, and a short line under bounds too tight for it: the
// answer is then no line, and not certain.
TEST(ForcedWinTest, LongLinesAndBounds) {
  const std::string game =
      "8,11 0,0 5,8 6,9 2,8 6,8 6,7 4,9 3,9 4,10 6,11 3,11 5,9 4,7 4,6 4,8 4,11 3,7 5,7 5,6 "
      "5,10 5,11 2,6 2,9 3,8 1,9 4,12 1,8 1,7 3,5 1,12 3,12 3,14 4,13 2,13 4,15 2,11 2,12 "
      "1,13 1,11 4,14 5,14 8,14 2,17 3,16 6,15 7,16 3,15 5,15 6,16 8,12 8,10 6,14 7,13";
  LiteralBoard played;
  std::istringstream moves(game);
  std::string move;
  for (Pieces colour = Cross; moves >> move; colour = Other(colour)) {
    const std::size_t comma = move.find(',');
    played.cells[std::stoi(move.substr(0, comma))][std::stoi(move.substr(comma + 1))] = colour;
  }
  const ForcedWin whole = FindForcedWin(played, Cross);
  EXPECT_TRUE(whole.complete);
  EXPECT_TRUE(ReplaysAsForced(played, Cross, whole.line));
  EXPECT_GE(FoursOf(whole.line), 5);
  const ForcedWin shorter = FindForcedWin(played, Cross, {FoursOf(whole.line) - 1, 1000000});
  EXPECT_TRUE(shorter.line.empty());
  EXPECT_FALSE(shorter.complete);

  const LiteralBoard b = BoardOf("X:10,6 10,7 10,8 12,9 13,9 O:10,5", Cross);
  ASSERT_EQ(FoursOf(FindForcedWin(b, Cross).line), 2);
  const ForcedWin shallow = FindForcedWin(b, Cross, {1, 1000000});
  EXPECT_TRUE(shallow.line.empty());
  EXPECT_FALSE(shallow.complete);
  const ForcedWin starved = FindForcedWin(b, Cross, {20, 2});
  EXPECT_TRUE(starved.line.empty());
  EXPECT_FALSE(starved.complete);
  EXPECT_LE(starved.nodes, 2);
}

}  // namespace
