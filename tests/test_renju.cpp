// The renju rule for Black's moves: a table of positions, each reasoned by
// hand below, with the verdict and the lines it rests on; and the fast rule
// held to the plain one of plain_renju.h on random crowded boards of every size.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "plain_renju.h"
#include "renju.h"

namespace {

using renju::Shape;
using renju::Verdict;

constexpr int Column = 0;  // along y
constexpr int Row = 1;     // along x
constexpr int Diagonal = 2;
constexpr int AntiDiagonal = 3;

struct ExpectedLine {
  Shape shape;
  int direction;
  std::vector<BoardCell> cells;
};

// A position drawn row by row from y = 0, x across: X Black, O White, * the
// Black move judged, anything else empty; the rest of the board is empty.
struct FoulCase {
  const char* name;
  int size;
  std::vector<std::string> picture;
  Verdict verdict;
  std::vector<ExpectedLine> lines;
};

renju::Board BoardOf(const FoulCase& c, BoardCell& move) {
  renju::Board b(c.size);
  for (int y = 0; y < static_cast<int>(c.picture.size()); ++y)
    for (int x = 0; x < static_cast<int>(c.picture[y].size()); ++x) {
      const char ch = c.picture[y][x];
      if (ch == 'X') b.Set(x, y, Cross);
      if (ch == 'O') b.Set(x, y, Nought);
      if (ch == '*') move = {x, y};
    }
  return b;
}

const char* VerdictName(Verdict v) {
  switch (v) {
    case Verdict::Allowed: return "allowed";
    case Verdict::Five: return "five";
    case Verdict::Overline: return "overline";
    case Verdict::DoubleFour: return "double four";
    case Verdict::DoubleThree: return "double three";
  }
  return "?";
}

// Each case says why. A row is read as its cells x = 0, 1, ...; "the row"
// is the move's own row unless said otherwise.
const std::vector<FoulCase>& Cases() {
  static const std::vector<FoulCase> cases = {
      // XX*XX: the row 1..5 is exactly five; 0 and 6 are empty.
      {"five", 15, {"", ".XX*XX."}, Verdict::Five,
       {{Shape::Five, Row, {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}}}}},
      // XX*XXX: six in a row.
      {"overline", 15, {"", ".XX*XXX."}, Verdict::Overline,
       {{Shape::Overline, Row, {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}}}}},
      // The row 1..5 is five while the column 0..5 is six: the five ends
      // the game before the overline counts.
      {"five beats an overline",
       15,
       {"...X", "...X", "...X", ".XX*XX.", "...X", "...X"},
       Verdict::Five,
       {{Shape::Five, Row, {{1, 3}, {2, 3}, {3, 3}, {4, 3}, {5, 3}}}}},
      // The row is five; the column X.X*X.X would be a double four (fives at
      // y = 1 and y = 5), which the five outweighs.
      {"five beats a double four",
       15,
       {"...X", "....", "...X", ".XX*XX.", "...X", "....", "...X"},
       Verdict::Five,
       {{Shape::Five, Row, {{1, 3}, {2, 3}, {3, 3}, {4, 3}, {5, 3}}}}},
      // The row .XXX*. is a straight four (one four, fives at 0 and 5); the
      // column under White's stone is a four with its five at y = 5.
      {"double four on two lines",
       15,
       {"....O", "....X", "....X", "....X", ".XXX*."},
       Verdict::DoubleFour,
       {{Shape::Four, Column, {{4, 5}}}, {Shape::StraightFour, Row, {{0, 4}, {5, 4}}}}},
      // X.X*X.X: 0..4 with 1 filled and 2..6 with 5 filled are two fives of
      // different stones: two fours on one line.
      {"double four on one line: B_BBB_B", 15, {"", "", "X.X*X.X."}, Verdict::DoubleFour,
       {{Shape::Four, Row, {{1, 2}}}, {Shape::Four, Row, {{5, 2}}}}},
      // XX.X*.XX: 2 makes 0..4, 5 makes 3..7, each exactly five.
      {"double four on one line: BB_BB_BB", 15, {"", "", "XX.X*.XX."}, Verdict::DoubleFour,
       {{Shape::Four, Row, {{2, 2}}}, {Shape::Four, Row, {{5, 2}}}}},
      // XXX.*.XXX: 3 makes 0..4, 5 makes 4..8.
      {"double four on one line: BBB_B_BBB", 15, {"", "", "XXX.*.XXX."}, Verdict::DoubleFour,
       {{Shape::Four, Row, {{3, 2}}}, {Shape::Four, Row, {{5, 2}}}}},
      // XX.X*.XXX: 2 makes 0..4, but 5 would make 3..8, six: one four.
      {"one four when the other five-point makes six", 15, {"", "", "XX.X*.XXX."},
       Verdict::Allowed, {{Shape::Four, Row, {{2, 2}}}}},
      // The row OXXX*. is a four (its only five at 8,7); the column X,X,*
      // (y = 5..7) is a three, straight four at 7,4 or 7,8, neither a foul
      // (each makes that straight four and nothing else).
      {"four-three",
       15,
       {"", "", "", "", "", ".......X", ".......X", "...OXXX*."},
       Verdict::Allowed,
       {{Shape::Four, Row, {{8, 7}}}, {Shape::Three, Column, {{7, 4}, {7, 8}}}}},
      // The four-three above and the diagonal 5,5 6,6 7,7, a three with its
      // straight fours at 4,4 and 8,8 (both plain): a four and two threes is
      // a double three.
      {"four-three-three",
       15,
       {"", "", "", "", "", ".....X.X", "......XX", "...OXXX*."},
       Verdict::DoubleThree,
       {{Shape::Four, Row, {{8, 7}}},
        {Shape::Three, Column, {{7, 4}, {7, 8}}},
        {Shape::Three, Diagonal, {{4, 4}, {8, 8}}}}},
      // Two open threes XX* in the row and in the column, all ends free.
      {"double three",
       15,
       {"", "", "", "", "", ".......X", ".......X", ".....XX*."},
       Verdict::DoubleThree,
       {{Shape::Three, Column, {{7, 4}, {7, 8}}}, {Shape::Three, Row, {{4, 7}, {8, 7}}}}},
      // The row X.X* is a split three: only 5,7 makes the straight four
      // 4..7 (ends 3 and 8 free); 8,7 would make X.XXX, no straight four.
      {"double three with a split three",
       15,
       {"", "", "", "", "", ".......X", ".......X", "....X.X*.."},
       Verdict::DoubleThree,
       {{Shape::Three, Column, {{7, 4}, {7, 8}}}, {Shape::Three, Row, {{5, 7}}}}},
      // OXX*..: 8,7 makes XXXX with White at one end, a four but not a
      // straight one: no three in the row, only the column's.
      {"a three blocked at one end is none",
       15,
       {"", "", "", "", "", ".......X", ".......X", "....OXX*.."},
       Verdict::Allowed,
       {{Shape::Three, Column, {{7, 4}, {7, 8}}}}},
      // O.XX*..: White two cells off leaves 8,7, whose four 5..8 has both
      // ends free (4 and 9, and 3 is no Black stone): a three.
      {"White two cells off leaves a three",
       15,
       {"", "", "", "", "", ".......X", ".......X", "...O.XX*.."},
       Verdict::DoubleThree,
       {{Shape::Three, Column, {{7, 4}, {7, 8}}}, {Shape::Three, Row, {{8, 7}}}}},
      // XX* at the left edge: 3,7 makes XXXX with the edge at its end, no
      // straight four; the column x = 2 is a three.
      {"a three against the edge is none",
       15,
       {"", "", "", "", "", "..X", "..X", "XX*.."},
       Verdict::Allowed,
       {{Shape::Three, Column, {{2, 4}, {2, 8}}}}},
      // .XX* one cell off the edge: 4,7 makes 1..4 with 0 and 5 free, a
      // straight four (a five at 0 is exactly five: nothing lies beyond).
      {"a three one cell off the edge",
       15,
       {"", "", "", "", "", "...X", "...X", ".XX*.."},
       Verdict::DoubleThree,
       {{Shape::Three, Column, {{3, 4}, {3, 8}}}, {Shape::Three, Row, {{4, 7}}}}},
      // Row X..XX*..: 4,7 would make 4..7 whose five at 3 joins 2: six, so
      // only 8,7 can make the straight four. 8,7 also fills the column
      // x = 8 (y = 4..6 and 8..9) to six: an overline, a foul. So the row is
      // no three, and the column XX* (y = 7..9, straight at 7,6 or 7,10, a
      // four-three and a four: no fouls) is the only one: allowed.
      {"a three whose only four-point is an overline is none",
       15,
       {"", "", "", "", "........X", "........X", "........X", "..X..XX*..", ".......XX", ".......XX"},
       Verdict::Allowed,
       {{Shape::FalseThree, Row, {{8, 7}}}, {Shape::Three, Column, {{7, 6}, {7, 10}}}}},
      // The same without 8,4: 8,7 makes the column 5..9 exactly five, so it
      // is no foul, the row is a three, and the move a double three.
      {"a double three whose four-point makes five",
       15,
       {"", "", "", "", "", "........X", "........X", "..X..XX*..", ".......XX", ".......XX"},
       Verdict::DoubleThree,
       {{Shape::Three, Column, {{7, 6}, {7, 10}}}, {Shape::Three, Row, {{8, 7}}}}},
      // Two levels down. The row's only four-point is 8,7 (as above). With
      // 7,7 and 8,7 on the board, 8,7 makes the row's straight four 5..8,
      // the column x = 8 three (8,5 8,6; its four-point 8,8 makes only a
      // straight four: plain) and the anti-diagonal three 9,6 10,5, whose
      // four-point 7,8 is a double four (the column 7,5..7,8 and the
      // anti-diagonal 7,8..10,5) but 11,4 is plain: a four and two threes,
      // a foul. So the row is no three; the column 7,5 7,6 is (7,4 gives a
      // four and at most a three, 7,8 a straight four): allowed.
      {"a three whose four-point is a double three is none",
       15,
       {"", "", "", "", "", ".......XX.X", ".......XXX", "..X..XX*.."},
       Verdict::Allowed,
       {{Shape::Three, Column, {{7, 4}, {7, 8}}}, {Shape::FalseThree, Row, {{8, 7}}}}},
      // The same without 10,5: 8,7 keeps the row's four and the column's
      // three only, a four-three, no foul: the row is a three after all.
      {"the same four-point with one three less",
       15,
       {"", "", "", "", "", ".......XX", ".......XXX", "..X..XX*.."},
       Verdict::DoubleThree,
       {{Shape::Three, Column, {{7, 4}, {7, 8}}}, {Shape::Three, Row, {{8, 7}}}}},
      // On 5 by 5 no straight four fits (it needs six cells), so .X*X. in
      // the row and the column are no threes.
      {"no three on a 5 by 5 board", 5, {"", "..X", ".X*X.", "..X"}, Verdict::Allowed, {}},
      // On 6 by 6 the same shapes reach x = 4 (y = 4) for 1..4 with 0 and
      // 5 free: two threes.
      {"a double three on a 6 by 6 board",
       6,
       {"", "..X", ".X*X..", "..X"},
       Verdict::DoubleThree,
       {{Shape::Three, Column, {{2, 4}}}, {Shape::Three, Row, {{4, 2}}}}},
      // XX*X against the edge on 5 by 5: the row and the column each a four
      // with their five at 4.
      {"a double four on a 5 by 5 board",
       5,
       {"..X", "..X", "XX*X.", "..X"},
       Verdict::DoubleFour,
       {{Shape::Four, Column, {{2, 4}}}, {Shape::Four, Row, {{4, 2}}}}},
      {"five on a 5 by 5 board", 5, {"", "", "XX*XX"}, Verdict::Five,
       {{Shape::Five, Row, {{0, 2}, {1, 2}, {2, 2}, {3, 2}, {4, 2}}}}},
  };
  return cases;
}

bool SameLines(const std::vector<renju::Line>& got, const std::vector<ExpectedLine>& want) {
  if (got.size() != want.size()) return false;
  for (const ExpectedLine& w : want) {
    bool found = false;
    for (const renju::Line& g : got)
      found = found || (g.shape == w.shape && g.direction == w.direction && g.cells == w.cells);
    if (!found) return false;
  }
  return true;
}

std::string Describe(const std::vector<renju::Line>& lines) {
  std::string s;
  for (const renju::Line& l : lines) {
    s += "[shape " + std::to_string(static_cast<int>(l.shape)) + " dir " + std::to_string(l.direction);
    for (const BoardCell& c : l.cells) s += " " + std::to_string(c.x) + "," + std::to_string(c.y);
    s += "]";
  }
  return s;
}

TEST(RenjuTest, FoulTable) {
  for (const FoulCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    BoardCell move{-1, -1};
    renju::Board b = BoardOf(c, move);
    ASSERT_GE(move.x, 0);
    const renju::Judgement j = b.Judge(move.x, move.y);
    EXPECT_STREQ(VerdictName(j.verdict), VerdictName(c.verdict));
    EXPECT_TRUE(SameLines(j.lines, c.lines)) << Describe(j.lines);
    EXPECT_EQ(b.Classify(move.x, move.y), c.verdict);
    EXPECT_EQ(b.At(move.x, move.y), Empty) << "the judged cell is left empty";
    // The plain rule from the definitions agrees on each of them.
    PlainRenju plain(c.size);
    for (int x = 0; x < c.size; ++x)
      for (int y = 0; y < c.size; ++y) plain.Set(x, y, b.At(x, y));
    EXPECT_EQ(plain.Classify(move.x, move.y), c.verdict);
  }
}

// Random boards of every size from 5 to 22, crowded with Black so that
// fouls of every kind and threes two levels deep are common: the fast rule
// gives the plain rule's verdict on every empty cell.
TEST(RenjuTest, AgreesWithThePlainRuleOnRandomBoards) {
  std::mt19937 random(37);
  int seen[5] = {};
  for (int round = 0; round < 240; ++round) {
    const int size = renju::MinSize + round % (renju::MaxSize - renju::MinSize + 1);
    renju::Board fast(size);
    PlainRenju plain(size);
    std::uniform_int_distribution<int> percent(0, 99);
    const int black = 15 + round % 5 * 5, white = 5 + round % 3 * 5;
    for (int x = 0; x < size; ++x)
      for (int y = 0; y < size; ++y) {
        const int p = percent(random);
        const Pieces piece = p < black ? Cross : p < black + white ? Nought : Empty;
        fast.Set(x, y, piece);
        plain.Set(x, y, piece);
      }
    for (int x = 0; x < size; ++x)
      for (int y = 0; y < size; ++y) {
        if (fast.At(x, y) != Empty) continue;
        const Verdict v = fast.Classify(x, y);
        ASSERT_EQ(v, plain.Classify(x, y)) << "round " << round << " size " << size << " at " << x
                                           << "," << y;
        ++seen[static_cast<int>(v)];
      }
  }
  // The boards reach every verdict, or the agreement says little.
  for (int v = 0; v < 5; ++v) EXPECT_GT(seen[v], 0) << VerdictName(static_cast<Verdict>(v));
}

}  // namespace

namespace {

// What a verdict was read from: on random crowded boards, changing any one
// cell it was not read from (to each other content) leaves the plain rule's
// verdict as it was.
TEST(RenjuTest, AVerdictTurnsOnlyOnTheCellsItWasReadFrom) {
  std::mt19937 random(41);
  int checked = 0, fouls = 0;
  for (int round = 0; round < 60; ++round) {
    const int size = renju::MinSize + round % (renju::MaxSize - renju::MinSize + 1);
    renju::Board fast(size);
    PlainRenju plain(size);
    std::uniform_int_distribution<int> percent(0, 99), at(0, size - 1);
    for (int x = 0; x < size; ++x)
      for (int y = 0; y < size; ++y) {
        const int p = percent(random);
        const Pieces piece = p < 30 ? Cross : p < 40 ? Nought : Empty;
        fast.Set(x, y, piece);
        plain.Set(x, y, piece);
      }
    for (int tries = 0; tries < 40; ++tries) {
      const int x = at(random), y = at(random);
      if (fast.At(x, y) != Empty) continue;
      std::vector<BoardCell> read;
      const Verdict v = fast.Classify(x, y, read);
      ASSERT_EQ(v, fast.Classify(x, y));
      fouls += renju::IsFoul(v);
      for (int cx = 0; cx < size; ++cx)
        for (int cy = 0; cy < size; ++cy) {
          if (std::find(read.begin(), read.end(), BoardCell{cx, cy}) != read.end()) continue;
          const Pieces was = plain.At(cx, cy);
          for (Pieces other : {Empty, Cross, Nought}) {
            if (other == was) continue;
            plain.Set(cx, cy, other);
            EXPECT_EQ(plain.Classify(x, y), v) << "size " << size << " at " << x << "," << y
                                               << " changing " << cx << "," << cy;
            ++checked;
          }
          plain.Set(cx, cy, was);
        }
    }
  }
  EXPECT_GT(fouls, 20);
  EXPECT_GT(checked, 0);
}

}  // namespace
