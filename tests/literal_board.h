// A literal board and five-detector, written apart from the forced-win
// search: runs counted cell by cell from the stone outwards. Without
// GoogleTest, for the fuzz targets too.
#pragma once

#include <string>
#include <vector>

#include "forced_win.h"
#include "sized_board.h"

// The same board the searches read (of any size, 20 by 20 unless made
// otherwise); only the reading of it here is the literal route's own.
using LiteralBoard = SizedBoard;

inline Pieces Other(Pieces colour) { return colour == Cross ? Nought : Cross; }

// True when a stone of colour on the empty cell [x][y] makes five in a row in
// one of the four directions: five or more under the freestyle rule, exactly
// five under the standard one.
inline bool MakesFive(const LiteralBoard& b, int x, int y, Pieces colour,
                      GameRule rule = GameRule::Freestyle) {
  constexpr int Steps[4][2] = {{0, 1}, {1, 0}, {1, 1}, {1, -1}};
  for (const auto& step : Steps) {
    int run = 1;
    for (int sign : {1, -1})
      for (int k = 1;; ++k) {
        const int cx = x + sign * k * step[0];
        const int cy = y + sign * k * step[1];
        if (!b.Holds(cx, cy) || b.cells[cx][cy] != colour) break;
        ++run;
      }
    if (rule == GameRule::Freestyle ? run >= 5 : run == 5) return true;
  }
  return false;
}

inline std::vector<BoardCell> LiteralFives(const LiteralBoard& b, Pieces colour,
                                           GameRule rule = GameRule::Freestyle) {
  std::vector<BoardCell> cells;
  for (int x = 0; x < b.size; ++x)
    for (int y = 0; y < b.size; ++y)
      if (b.cells[x][y] == Empty && MakesFive(b, x, y, colour, rule)) cells.push_back({x, y});
  return cells;
}

inline bool Holds(const std::vector<BoardCell>& cells, BoardCell cell) {
  for (const BoardCell& c : cells)
    if (c == cell) return true;
  return false;
}

inline std::string Shown(BoardCell c) { return std::to_string(c.x) + "," + std::to_string(c.y); }
