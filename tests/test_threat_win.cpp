// The search by threats held to the literal board: on small regions of the
// board, where a plain recursion written from the definition (every threat
// of the attacker, every reply of the defender) is cheap, both agree at every
// budget of moves, under both rules; every line found is as short as the
// recursion's shortest win and replays as a win by threats; a win by fours is
// given as the win by threats; and the tables kept from one search to the
// next change no answer.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "forced_win.h"
#include "literal_five.h"
#include "threat_win.h"
#include "facts.h"

namespace {

// The cells stones may go to; the others stay empty for good.
struct Region {
  bool cells[BoardSize][BoardSize] = {};
};

Region Square(int x0, int y0, int width, int height) {
  Region r;
  for (int x = x0; x < x0 + width; ++x)
    for (int y = y0; y < y0 + height; ++y) r.cells[x][y] = true;
  return r;
}

std::vector<BoardCell> EmptyCells(const LiteralBoard& b, const Region& region) {
  std::vector<BoardCell> cells;
  for (int x = 0; x < BoardSize; ++x)
    for (int y = 0; y < BoardSize; ++y)
      if (region.cells[x][y] && b.cells[x][y] == Empty) cells.push_back({x, y});
  return cells;
}

// The cells of the region where colour makes five.
std::vector<BoardCell> FivesIn(const LiteralBoard& b, Pieces colour, GameRule rule,
                               const Region& region) {
  std::vector<BoardCell> cells;
  for (const BoardCell& c : EmptyCells(b, region))
    if (MakesFive(b, c.x, c.y, colour, rule)) cells.push_back(c);
  return cells;
}

// The plain search by fours in the region: every cell a four, every reply
// that stops a five.
bool PlainFours(LiteralBoard& b, Pieces attacker, int fours, GameRule rule, const Region& region) {
  if (!FivesIn(b, attacker, rule, region).empty()) return true;
  if (fours == 0) return false;
  const std::vector<BoardCell> defenderFives = FivesIn(b, Other(attacker), rule, region);
  if (defenderFives.size() > 1) return false;
  for (const BoardCell& move : EmptyCells(b, region)) {
    if (defenderFives.size() == 1 && defenderFives[0] != move) continue;
    b.cells[move.x][move.y] = attacker;
    const std::vector<BoardCell> fives = FivesIn(b, attacker, rule, region);
    bool wins = !fives.empty();
    for (const BoardCell& reply : fives) {
      b.cells[reply.x][reply.y] = Other(attacker);
      wins = PlainFours(b, attacker, fours - 1, rule, region);
      b.cells[reply.x][reply.y] = Empty;
      if (!wins) break;
    }
    b.cells[move.x][move.y] = Empty;
    if (wins) return true;
  }
  return false;
}

// The definition, plainly: the attacker, to move, wins within moves (its
// five included) when it makes five, or has a threat (a move that makes five
// or a four, or after which it would win by fours within the moves left,
// moving again) such that every reply of the defender in the region but a
// five leaves it a win within moves - 1. A five of the defender must be
// blocked.
class PlainThreats {
 public:
  PlainThreats(Pieces attacker, GameRule rule, const Region& region)
      : attacker_(attacker), rule_(rule), region_(region) {}

  bool Wins(LiteralBoard& b, int moves) {
    if (moves <= 0) return false;
    // The same position and budget always give the same answer.
    std::string key(1, static_cast<char>('0' + moves));
    for (int x = 0; x < BoardSize; ++x)
      for (int y = 0; y < BoardSize; ++y)
        if (region_.cells[x][y]) key += static_cast<char>('0' + b.cells[x][y]);
    const auto known = memo_.find(key);
    if (known != memo_.end()) return known->second;
    return memo_[key] = Search(b, moves);
  }

  // The fewest moves the attacker wins within, up to most; 0 for none.
  int Least(LiteralBoard& b, int most) {
    for (int moves = 1; moves <= most; ++moves)
      if (Wins(b, moves)) return moves;
    return 0;
  }

  // Whether the attacker's stone just put is a threat with moves left after it.
  bool IsThreat(LiteralBoard& b, int movesLeft) {
    return !FivesIn(b, attacker_, rule_, region_).empty() ||
           (movesLeft >= 2 && PlainFours(b, attacker_, movesLeft - 1, rule_, region_));
  }

 private:
  bool Search(LiteralBoard& b, int moves) {
    const Pieces defender = Other(attacker_);
    if (!FivesIn(b, attacker_, rule_, region_).empty()) return true;
    if (moves == 1) return false;
    const std::vector<BoardCell> defenderFives = FivesIn(b, defender, rule_, region_);
    if (defenderFives.size() > 1) return false;
    for (const BoardCell& move : EmptyCells(b, region_)) {
      if (defenderFives.size() == 1 && defenderFives[0] != move) continue;
      b.cells[move.x][move.y] = attacker_;
      bool wins = IsThreat(b, moves - 1);
      if (wins)
        for (const BoardCell& reply : EmptyCells(b, region_)) {
          if (MakesFive(b, reply.x, reply.y, defender, rule_)) {
            wins = false;
          } else {
            b.cells[reply.x][reply.y] = defender;
            wins = Wins(b, moves - 1);
            b.cells[reply.x][reply.y] = Empty;
          }
          if (!wins) break;
        }
      b.cells[move.x][move.y] = Empty;
      if (wins) return true;
    }
    return false;
  }

  const Pieces attacker_;
  const GameRule rule_;
  const Region& region_;
  std::map<std::string, bool> memo_;
};

// Whether line is a win by threats of attacker on b in as many moves as it
// holds: each attacker stone a threat (a five at the end only), made while
// the defender has no five but the one it blocks; each reply of the defender
// on an empty cell, one of the five cells if the threat was a four, and one
// that leaves the attacker's shortest win as long as any reply does (the
// most resisting); and after each reply the attacker still wins within the
// moves left.
testing::AssertionResult ReplaysAsThreats(LiteralBoard b, Pieces attacker,
                                          const std::vector<BoardCell>& line, GameRule rule,
                                          const Region& region) {
  PlainThreats plain(attacker, rule, region);
  if (line.size() % 2 == 0) return testing::AssertionFailure() << "a line of even length";
  const int moves = static_cast<int>(line.size() + 1) / 2;
  for (std::size_t i = 0; i < line.size(); i += 2) {
    const int left = moves - static_cast<int>(i / 2);  // this move included
    const BoardCell move = line[i];
    if (!region.cells[move.x][move.y] || b.cells[move.x][move.y] != Empty)
      return testing::AssertionFailure() << "move " << i << " on a taken cell " << Shown(move);
    const bool five = MakesFive(b, move.x, move.y, attacker, rule);
    if (i + 1 == line.size()) {
      if (five) return testing::AssertionSuccess();
      return testing::AssertionFailure() << "the last move " << Shown(move) << " makes no five";
    }
    if (five) return testing::AssertionFailure() << "a five before the end, at " << Shown(move);
    const std::vector<BoardCell> defenderFives = FivesIn(b, Other(attacker), rule, region);
    if (defenderFives.size() > 1 || (defenderFives.size() == 1 && defenderFives[0] != move))
      return testing::AssertionFailure() << Shown(move) << " leaves the defender a five";
    b.cells[move.x][move.y] = attacker;
    if (!plain.IsThreat(b, left - 1))
      return testing::AssertionFailure() << Shown(move) << " is no threat";
    const std::vector<BoardCell> fives = FivesIn(b, attacker, rule, region);
    const BoardCell reply = line[i + 1];
    if (!region.cells[reply.x][reply.y] || b.cells[reply.x][reply.y] != Empty)
      return testing::AssertionFailure() << "reply " << Shown(reply) << " on a taken cell";
    if (!fives.empty() && !Holds(fives, reply))
      return testing::AssertionFailure() << "reply " << Shown(reply) << " leaves a five";
    // The most resisting reply: none leaves a longer win (a five of the
    // defender would be no loss at all, and a threat's replies exclude it).
    int longest = 0;
    for (const BoardCell& other : EmptyCells(b, region)) {
      if (MakesFive(b, other.x, other.y, Other(attacker), rule)) continue;
      b.cells[other.x][other.y] = Other(attacker);
      longest = std::max(longest, plain.Least(b, left - 1));
      b.cells[other.x][other.y] = Empty;
    }
    b.cells[reply.x][reply.y] = Other(attacker);
    const int after = plain.Least(b, left - 1);
    if (after == 0)
      return testing::AssertionFailure() << "after reply " << Shown(reply) << " no win within "
                                         << left - 1;
    if (after != left - 1 || after < longest)
      return testing::AssertionFailure() << "reply " << Shown(reply) << " leaves a win in "
                                         << after << " of the " << left - 1
                                         << " moves left; the most resisting, " << longest;
  }
  return testing::AssertionFailure() << "an empty line";
}

// Random small regions with stones of both sides: at budgets of 1 to 4 moves
// the search finds a line exactly when the plain recursion finds a win,
// certain each time, as short as the shortest, and the line replays. One
// solver serves every search of a rule, so its kept tables are under test
// too.
TEST(ThreatWinTest, AgreesWithThePlainRecursionOnSmallRegions) {
  constexpr int MaxMoves = 4;
  std::mt19937 random(5);
  int found[MaxMoves + 1] = {};
  int rounds = 0;
  for (int round = 0; round < 90; ++round) {
    const int width = 6 + round % 2, height = 7;
    const int x0 = 7, y0 = 7;
    const Region region = Square(x0, y0, width, height);
    LiteralBoard b;
    std::uniform_int_distribution<int> atX(x0, x0 + width - 1), atY(y0, y0 + height - 1);
    const Pieces attacker = round % 2 == 0 ? Cross : Nought;
    // The attacker with more stones than the defender, so that wins needing
    // threats are common.
    const int stones = 8 + round % 9;
    for (int placed = 0; placed < stones;) {
      const int x = atX(random), y = atY(random);
      if (b.cells[x][y] != Empty) continue;
      b.cells[x][y] = placed % 5 < 3 ? attacker : Other(attacker);
      ++placed;
    }
    const GameRule rule = round % 4 < 2 ? GameRule::Freestyle : GameRule::Standard;
    // A position the defender has already won is no question.
    if (FivesIn(b, Other(attacker), rule, region).size() > 1) continue;
    ++rounds;
    SCOPED_TRACE("round " + std::to_string(round) + " (" + std::string(RuleName(rule)) + ")");
    PlainThreats plain(attacker, rule, region);
    ThreatSolver solver(rule, region.cells);
    for (int moves = 1; moves <= MaxMoves; ++moves) {
      SCOPED_TRACE("moves " + std::to_string(moves));
      const ForcedWin win = solver.Threats(b.cells, attacker, {moves, 10000000});
      EXPECT_TRUE(win.complete);
      LiteralBoard scratch = b;
      ASSERT_EQ(!win.line.empty(), plain.Wins(scratch, moves));
      if (win.line.empty()) continue;
      ++found[moves];
      EXPECT_EQ(AttackingMoves(win), plain.Least(scratch, moves));
      EXPECT_TRUE(ReplaysAsThreats(b, attacker, win.line, rule, region));
    }
  }
  // Enough of every answer for the agreement to mean something: wins by a
  // five, by fours, by threats of several moves, and positions with none.
  EXPECT_GT(rounds, 60);
  EXPECT_GT(found[1], 0);
  EXPECT_GT(found[3], found[2]);
  EXPECT_GT(found[4], found[3]);
  EXPECT_LT(found[4], rounds);
}

// On the whole board: two open twos crossing win by threats in 3 moves (the
// cross makes two open threes; whichever the defender blocks, the other
// becomes an open four, then the five) but not by fours; a lone stone wins
// by neither; a win by fours is given as the line by fours; and the bounds
// cut as stated.
TEST(ThreatWinTest, WholeBoardCasesAndBounds) {
  LiteralBoard cross;
  for (BoardCell c : {BoardCell{10, 8}, {10, 9}, {8, 10}, {9, 10}}) cross.cells[c.x][c.y] = Cross;
  EXPECT_TRUE(FindForcedWin(cross.cells, Cross).line.empty());
  const ForcedWin win = FindThreatWin(cross.cells, Cross);
  EXPECT_TRUE(win.complete);
  ASSERT_FALSE(win.line.empty());
  EXPECT_EQ(win.line[0], (BoardCell{10, 10}));
  EXPECT_EQ(AttackingMoves(win), 3);
  // A lone stone has no threat at all: a certain no.
  LiteralBoard lone;
  lone.cells[10][10] = Cross;
  const ForcedWin none = FindThreatWin(lone.cells, Cross);
  EXPECT_TRUE(none.complete);
  EXPECT_TRUE(none.line.empty());

  // A win by fours is a win by threats, by the same line.
  LiteralBoard fours;
  for (BoardCell c : {BoardCell{10, 6}, {10, 7}, {10, 8}, {12, 9}, {13, 9}}) fours.cells[c.x][c.y] = Cross;
  fours.cells[10][5] = Nought;
  const ForcedWin byFours = FindForcedWin(fours.cells, Cross);
  ASSERT_FALSE(byFours.line.empty());
  EXPECT_EQ(FindThreatWin(fours.cells, Cross).line, byFours.line);

  // Two moves are one too few for the cross: a certain no.
  EXPECT_TRUE(FindThreatWin(cross.cells, Cross, {2, 100000}).line.empty());
  EXPECT_TRUE(FindThreatWin(cross.cells, Cross, {2, 100000}).complete);
  // Too few nodes: no line, and not certain.
  const ForcedWin starved = FindThreatWin(cross.cells, Cross, {12, 3});
  EXPECT_TRUE(starved.line.empty());
  EXPECT_FALSE(starved.complete);
  EXPECT_LE(starved.nodes, 3);
}

// A threat that lets the defender win by fours fails: Cross's crossing twos
// win in 3 moves, but not when Nought holds an open three, which its free
// move after Cross's open three turns into an open four; only a four of
// Cross's own would come first, and Cross has none.
TEST(ThreatWinTest, ADefenderWinByFoursRefutesAThreat) {
  LiteralBoard b;
  for (BoardCell c : {BoardCell{10, 8}, {10, 9}, {8, 10}, {9, 10}}) b.cells[c.x][c.y] = Cross;
  for (BoardCell c : {BoardCell{3, 3}, {4, 4}, {5, 5}}) b.cells[c.x][c.y] = Nought;
  // Nought, were it to move, wins by fours (2,2 or 6,6 makes an open four).
  EXPECT_FALSE(FindForcedWin(b.cells, Nought).line.empty());
  // So Cross's open threes are no threats, and it has no four: no win.
  const ForcedWin cross = FindThreatWin(b.cells, Cross);
  EXPECT_TRUE(cross.complete);
  EXPECT_TRUE(cross.line.empty());
}

}  // namespace
