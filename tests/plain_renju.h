// The renju rule for a Black move, plainly from its definitions, on a board
// of its own: slow, and shaped apart from analyse/renju.cpp (windows of
// cells counted one by one rather than rows read from their ends), so that
// the fast route is held to the definitions and not to itself. Without
// GoogleTest, for the fuzz targets too.
//
//  - five: the move is in an unbroken row of exactly five Black stones;
//  - overline: in an unbroken row of six or more;
//  - a four: four Black stones, the move among them, in a window of five
//    cells of a line whose fifth cell is empty and would make exactly five;
//    two such windows with the same four stones are one four (a straight four);
//  - a three: three Black stones, the move among them, that one more Black
//    stone on an empty cell q turns into a straight four (four in a row,
//    both ends empty, each end making exactly five), q itself being no foul
//    when played with the move on the board;
//  - a foul: no five, and an overline, two fours or more, or two threes or more.
#pragma once

#include <set>
#include <vector>

#include "renju.h"

class PlainRenju {
 public:
  explicit PlainRenju(int size) : size_(size), cells_(size * size, Empty) {}

  int Size() const { return size_; }
  Pieces At(int x, int y) const { return cells_[x * size_ + y]; }
  void Set(int x, int y, Pieces p) { cells_[x * size_ + y] = p; }

  renju::Verdict Classify(int x, int y) {
    Set(x, y, Cross);
    const renju::Verdict v = ClassifyPlaced(x, y);
    Set(x, y, Empty);
    return v;
  }

 private:
  bool On(int x, int y) const { return x >= 0 && y >= 0 && x < size_ && y < size_; }
  bool IsBlack(int x, int y) const { return On(x, y) && At(x, y) == Cross; }
  bool IsFree(int x, int y) const { return On(x, y) && At(x, y) == Empty; }

  // The length of the unbroken Black row through the Black stone x,y on direction d.
  int Row(int x, int y, int d) const {
    const int dx = renju::DirectionSteps[d][0], dy = renju::DirectionSteps[d][1];
    int n = 1;
    for (int k = 1; IsBlack(x + k * dx, y + k * dy); ++k) ++n;
    for (int k = 1; IsBlack(x - k * dx, y - k * dy); ++k) ++n;
    return n;
  }

  renju::Verdict ClassifyPlaced(int x, int y) {
    bool overline = false;
    for (int d = 0; d < renju::DirectionCount; ++d) {
      const int n = Row(x, y, d);
      if (n == 5) return renju::Verdict::Five;
      overline = overline || n >= 6;
    }
    if (overline) return renju::Verdict::Overline;

    // Fours and threes by their sets of stones, each stone as x * size + y.
    std::set<std::set<int>> fours, threes;
    for (int d = 0; d < renju::DirectionCount; ++d) {
      const int dx = renju::DirectionSteps[d][0], dy = renju::DirectionSteps[d][1];
      // Windows of five cells holding the move: start k cells before it.
      for (int k = 0; k < 5; ++k) {
        const int sx = x - k * dx, sy = y - k * dy;
        std::set<int> stones;
        int empties = 0;
        bool whole = true;
        for (int i = 0; i < 5; ++i) {
          const int cx = sx + i * dx, cy = sy + i * dy;
          if (!On(cx, cy)) whole = false;
          else if (IsBlack(cx, cy)) stones.insert(cx * size_ + cy);
          else if (IsFree(cx, cy)) ++empties;
        }
        if (!whole || stones.size() != 4 || empties != 1) continue;
        // Exactly five: no Black stone just beyond either end of the window.
        if (IsBlack(sx - dx, sy - dy) || IsBlack(sx + 5 * dx, sy + 5 * dy)) continue;
        fours.insert(stones);
      }
      // Windows of six cells, e0 s0 s1 s2 s3 e1, whose middle four hold the
      // move, three Black stones and one empty q: with q they are a straight four.
      for (int k = 1; k <= 4; ++k) {
        const int ex = x - k * dx, ey = y - k * dy;  // e0
        if (!IsFree(ex, ey) || !IsFree(ex + 5 * dx, ey + 5 * dy)) continue;
        if (IsBlack(ex - dx, ey - dy) || IsBlack(ex + 6 * dx, ey + 6 * dy)) continue;
        std::set<int> stones;
        int qx = -1, qy = -1, empties = 0;
        for (int i = 1; i <= 4; ++i) {
          const int cx = ex + i * dx, cy = ey + i * dy;
          if (IsBlack(cx, cy)) stones.insert(cx * size_ + cy);
          else if (IsFree(cx, cy)) ++empties, qx = cx, qy = cy;
        }
        if (stones.size() != 3 || empties != 1) continue;
        if (renju::IsFoul(Classify(qx, qy))) continue;
        threes.insert(stones);
      }
    }
    if (fours.size() >= 2) return renju::Verdict::DoubleFour;
    if (threes.size() >= 2) return renju::Verdict::DoubleThree;
    return renju::Verdict::Allowed;
  }

  int size_;
  std::vector<Pieces> cells_;
};
