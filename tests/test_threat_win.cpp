// The search by threats held to the literal board: on small regions of the
// board, where a plain recursion written from the definition (every threat
// of the attacker, every reply of the defender) is cheap, both agree at every
// budget of moves, under every rule; every line found is as short as the
// recursion's shortest win and replays as a win by threats; a win by fours is
// given as the win by threats; and the tables kept from one search to the
// next change no answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "forced_win.h"
#include "literal_five.h"
#include "plain_threats.h"
#include "threat_win.h"

namespace {

// The search on solver against the plain recursion on b, attacker to move,
// at every budget of 1 to maxMoves moves: the same answer, certain, as short
// as the shortest, a line that replays, and (up to 3 moves, where the plain
// recursion over every cell stays cheap) a defender stone off the win's
// zone leaving a win. found[moves] counts the wins; returns how many zones
// were checked.
int ExpectAgreesWithPlain(ThreatSolver& solver, const LiteralBoard& b, Pieces attacker,
                          const Region& region, int maxMoves, int found[]) {
  const GameRule rule = solver.Rule();
  PlainThreats plain(attacker, rule, region);
  int zoned = 0;
  for (int moves = 1; moves <= maxMoves; ++moves) {
    SCOPED_TRACE("moves " + std::to_string(moves));
    const ForcedWin win = solver.Threats(b, attacker, {moves, 10000000});
    EXPECT_TRUE(win.complete);
    LiteralBoard scratch = b;
    EXPECT_EQ(!win.line.empty(), plain.Wins(scratch, moves));
    if (win.line.empty()) continue;
    ++found[moves];
    EXPECT_EQ(AttackingMoves(win), plain.Least(scratch, moves));
    EXPECT_EQ(ThreatLineFault(b, attacker, win.line, rule, region), "");
    std::vector<BoardCell> zone;
    if (moves <= 3 && solver.WinZone(b, attacker, moves, zone)) {
      ++zoned;
      EXPECT_EQ(ZoneFault(b, attacker, moves, zone, rule, region), "");
    }
  }
  return zoned;
}

// Random small regions with stones of both sides: at budgets of 1 to 4 moves
// the search finds a line exactly when the plain recursion finds a win,
// certain each time, as short as the shortest, and the line replays; and a
// defender stone off the win's zone leaves a win. One
// solver serves every search of a rule, so its kept tables are under test
// too.
TEST(ThreatWinTest, AgreesWithThePlainRecursionOnSmallRegions) {
  constexpr int MaxMoves = 4;
  std::mt19937 random(5);
  int found[MaxMoves + 1] = {};
  int rounds = 0, zoned = 0, renjuChanges = 0;
  // The last rounds are under renju, where Black's fouls are neither
  // threats nor defences and White may win by a forced foul.
  for (int round = 0; round < 180; ++round) {
    const int width = 6 + round % 2, height = 7;
    const int x0 = 7, y0 = 7;
    const Region region = Square(x0, y0, width, height);
    LiteralBoard b;
    std::uniform_int_distribution<int> atX(x0, x0 + width - 1), atY(y0, y0 + height - 1);
    const Pieces attacker = round % 2 == 0 ? Cross : Nought;
    const GameRule rule = round >= 90       ? GameRule::Renju
                          : round % 4 < 2 ? GameRule::Freestyle
                                          : GameRule::Standard;
    // The attacker with more stones than the defender, so that wins needing
    // threats are common; under renju Black with more, attacking or not, and
    // the board more crowded, so that fouls are common.
    const bool renju = rule == GameRule::Renju;
    const int stones = (renju ? 12 : 8) + round % 9;
    const Pieces more = renju ? Cross : attacker;
    for (int placed = 0; placed < stones;) {
      const int x = atX(random), y = atY(random);
      if (b.cells[x][y] != Empty) continue;
      b.cells[x][y] = placed % 5 < 3 ? more : Other(more);
      ++placed;
    }
    // A position the defender has already won is no question.
    if (FivesIn(b, Other(attacker), rule, region).size() > 1) continue;
    ++rounds;
    SCOPED_TRACE("round " + std::to_string(round) + " (" + std::string(RuleName(rule)) + ")");
    ThreatSolver solver(rule, BoardSize, region.cells);
    zoned += ExpectAgreesWithPlain(solver, b, attacker, region, MaxMoves, found);
    if (rule == GameRule::Renju) {
      LiteralBoard scratch = b;
      PlainThreats plain(attacker, rule, region), standard(attacker, GameRule::Standard, region);
      const int underRenju = plain.Least(scratch, MaxMoves);
      renjuChanges += underRenju != standard.Least(scratch, MaxMoves);
    }
  }
  // Enough of every answer for the agreement to mean something: wins by a
  // five, by fours, by threats of several moves, and positions with none.
  EXPECT_GT(rounds, 60);
  EXPECT_GT(found[1], 0);
  EXPECT_GT(found[3], found[2]);
  EXPECT_GT(found[4], found[3]);
  EXPECT_LT(found[4], rounds);
  EXPECT_GT(zoned, 20);
  // Renju's fouls change some answers, or its rounds test little.
  EXPECT_GT(renjuChanges, 0);
}

// The same agreement on boards of other sizes, under every rule: a small
// board whole (its edges are the region's), and a region in the far corner
// of a large one, whose edges are the board's. The budgets go to 4 moves on
// the smallest boards and to 3 elsewhere, where the plain recursion over
// every cell stays cheap.
TEST(ThreatWinTest, AgreesWithThePlainRecursionOnEverySize) {
  // The renju rounds draw from a stream of their own, so that the other
  // rules' boards stay as they were.
  std::mt19937 random(9), renjuRandom(13);
  for (int size : {5, 6, 7, 15, 22}) {
    SCOPED_TRACE("size " + std::to_string(size));
    const int maxMoves = size <= 6 ? 4 : 3;
    const int width = std::min(size, 6), height = std::min(size, 7);
    const int x0 = size - width, y0 = size - height;
    const Region region = Square(x0, y0, width, height);
    // One solver per rule for the size, its kept tables under test.
    ThreatSolver solvers[3] = {ThreatSolver(GameRule::Freestyle, size, region.cells),
                               ThreatSolver(GameRule::Standard, size, region.cells),
                               ThreatSolver(GameRule::Renju, size, region.cells)};
    int found[5] = {}, rounds = 0, none = 0;
    // The last rounds under renju, Black with more stones, as above.
    for (int round = 0; round < 60; ++round) {
      LiteralBoard b(size);
      std::uniform_int_distribution<int> atX(x0, x0 + width - 1), atY(y0, y0 + height - 1);
      const Pieces attacker = round % 2 == 0 ? Cross : Nought;
      const bool renju = round >= 40;
      const Pieces more = renju ? Cross : attacker;
      const int stones = std::min((renju ? 12 : 8) + round % 9, width * height - 10);
      std::mt19937& draw = renju ? renjuRandom : random;
      for (int placed = 0; placed < stones;) {
        const int x = atX(draw), y = atY(draw);
        if (b.cells[x][y] != Empty) continue;
        b.cells[x][y] = placed % 5 < 3 ? more : Other(more);
        ++placed;
      }
      ThreatSolver& solver = solvers[renju ? 2 : round % 4 < 2 ? 0 : 1];
      if (FivesIn(b, Other(attacker), solver.Rule(), region).size() > 1) continue;
      ++rounds;
      SCOPED_TRACE("round " + std::to_string(round) + " (" + std::string(RuleName(solver.Rule())) +
                   ")");
      const int before = found[maxMoves];
      ExpectAgreesWithPlain(solver, b, attacker, region, maxMoves, found);
      none += found[maxMoves] == before;
    }
    // Wins of more than a five and positions without one at every size.
    EXPECT_GT(rounds, 16);
    EXPECT_GT(found[maxMoves], found[1]);
    EXPECT_GT(none, 0);
  }
}

// White's 4,1 threatens a win by fours (1,1 a four along y=1, blocked at
// 3,1, then 1,3 an open four along x=1) and makes the diagonal 5,0 to 1,4 a
// three. Black's replies that break the line by
// fours all leave the diagonal's open four, a win in 2 more; but 0,5, on no
// cell of that line, takes the diagonal's end and leaves only the line by
// fours, 3 more: the most resisting reply is one the proof never had to
// search, and the line shown must take it (4 moves, not 3).
TEST(ThreatWinTest, TheMostResistingReplyMayLieOffTheLineByFours) {
  const char* rows[6] = {"X..X..", "..O..O", ".O.O.X", "......", ".O..OX", "......"};
  LiteralBoard b(6);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x)
      if (rows[y][x] != '.') b.cells[x][y] = rows[y][x] == 'X' ? Cross : Nought;
  const Region region = Square(0, 0, 6, 6);
  ThreatSolver solver(GameRule::Standard, 6, region.cells);
  int found[5] = {};
  ExpectAgreesWithPlain(solver, b, Nought, region, 4, found);
  EXPECT_EQ(found[3], 0);
  EXPECT_EQ(found[4], 1);
}

// On the whole board: two open twos crossing win by threats in 3 moves (the
// cross makes two open threes; whichever the defender blocks, the other
// becomes an open four, then the five) but not by fours; a lone stone wins
// by neither; a win by fours is given as the line by fours; and the bounds
// cut as stated.
TEST(ThreatWinTest, WholeBoardCasesAndBounds) {
  LiteralBoard cross;
  for (BoardCell c : {BoardCell{10, 8}, {10, 9}, {8, 10}, {9, 10}}) cross.cells[c.x][c.y] = Cross;
  EXPECT_TRUE(FindForcedWin(cross, Cross).line.empty());
  const ForcedWin win = FindThreatWin(cross, Cross);
  EXPECT_TRUE(win.complete);
  ASSERT_FALSE(win.line.empty());
  EXPECT_EQ(win.line[0], (BoardCell{10, 10}));
  EXPECT_EQ(AttackingMoves(win), 3);
  // A lone stone has no threat at all: a certain no.
  LiteralBoard lone;
  lone.cells[10][10] = Cross;
  const ForcedWin none = FindThreatWin(lone, Cross);
  EXPECT_TRUE(none.complete);
  EXPECT_TRUE(none.line.empty());

  // A win by fours is a win by threats, by the same line.
  LiteralBoard fours;
  for (BoardCell c : {BoardCell{10, 6}, {10, 7}, {10, 8}, {12, 9}, {13, 9}})
    fours.cells[c.x][c.y] = Cross;
  fours.cells[10][5] = Nought;
  const ForcedWin byFours = FindForcedWin(fours, Cross);
  ASSERT_FALSE(byFours.line.empty());
  EXPECT_EQ(FindThreatWin(fours, Cross).line, byFours.line);

  // Two moves are one too few for the cross: a certain no.
  EXPECT_TRUE(FindThreatWin(cross, Cross, {2, 100000}).line.empty());
  EXPECT_TRUE(FindThreatWin(cross, Cross, {2, 100000}).complete);
  // Too few nodes: no line, and not certain.
  const ForcedWin starved = FindThreatWin(cross, Cross, {12, 3});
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
  EXPECT_FALSE(FindForcedWin(b, Nought).line.empty());
  // So Cross's open threes are no threats, and it has no four: no win.
  const ForcedWin cross = FindThreatWin(b, Cross);
  EXPECT_TRUE(cross.complete);
  EXPECT_TRUE(cross.line.empty());
}

}  // namespace

namespace {

// Under renju Black's double four is a foul, not a win: Cross's blocked
// threes in column 10 and row 10 cross at 10,10, two fours at once. Under
// the standard rule that wins by fours in 2 moves; under renju Black may not
// play it, and a single four (10,11 or 11,10) is blocked at 10,10 for good.
// And that foul is White's win: Nought's diagonal 12,12 13,13 14,14, closed
// at 15,15, becomes a four at 11,11 whose only five cell is 10,10, where
// Black may not block. The line ends with that forced foul, in 2 moves as an
// open four would.
TEST(ThreatWinTest, UnderRenjuBlacksFoulIsNoWinAndWhitesForcedFoulIsOne) {
  LiteralBoard b;
  for (BoardCell c : {BoardCell{10, 7}, {10, 8}, {10, 9}, {7, 10}, {8, 10}, {9, 10}, {15, 15}})
    b.cells[c.x][c.y] = Cross;
  for (BoardCell c : {BoardCell{10, 6}, {6, 10}, {12, 12}, {13, 13}, {14, 14}})
    b.cells[c.x][c.y] = Nought;

  const ForcedWin standard = FindForcedWin(b, Cross, DefaultForcedWinBounds, GameRule::Standard);
  ASSERT_FALSE(standard.line.empty());
  EXPECT_EQ(standard.line[0], (BoardCell{10, 10}));
  const ForcedWin renju = FindForcedWin(b, Cross, DefaultForcedWinBounds, GameRule::Renju);
  EXPECT_TRUE(renju.complete);
  EXPECT_TRUE(renju.line.empty());
  EXPECT_TRUE(FindThreatWin(b, Cross, {2, 100000}, GameRule::Renju).line.empty());

  // White's four at 11,11 is blocked at 10,10 under the standard rule,
  // where Black's block is a double four and wins.
  const std::vector<BoardCell> forcedFoul = {{11, 11}, {10, 10}};
  EXPECT_EQ(FindForcedWin(b, Nought, DefaultForcedWinBounds, GameRule::Renju).line,
            forcedFoul);
  const ForcedWin threats = FindThreatWin(b, Nought, DefaultThreatWinBounds, GameRule::Renju);
  EXPECT_EQ(threats.line, forcedFoul);
  EXPECT_EQ(AttackingMoves(threats), 2);
  EXPECT_TRUE(FindForcedWin(b, Nought, DefaultForcedWinBounds, GameRule::Standard).line.empty());
}

// The crossing open twos of WholeBoardCasesAndBounds win in 3 moves only by
// 10,10, which makes two open threes: under renju a double three, a foul, so
// no threat; every other move makes one three at most, which one reply
// stops. No win within 3 moves.
TEST(ThreatWinTest, UnderRenjuADoubleThreeIsNoThreat) {
  LiteralBoard cross;
  for (BoardCell c : {BoardCell{10, 8}, {10, 9}, {8, 10}, {9, 10}}) cross.cells[c.x][c.y] = Cross;
  EXPECT_FALSE(FindThreatWin(cross, Cross, {3, 1000000}, GameRule::Standard).line.empty());
  const ForcedWin renju = FindThreatWin(cross, Cross, {3, 1000000}, GameRule::Renju);
  EXPECT_TRUE(renju.complete);
  EXPECT_TRUE(renju.line.empty());
}

}  // namespace
