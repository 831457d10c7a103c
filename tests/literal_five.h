// A literal board and five-detector for the tests, written apart from the
// forced-win search: runs counted cell by cell from the stone outwards.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "forced_win.h"

// A board of its own, so that nothing of the search's tables is reused.
struct LiteralBoard {
  Pieces cells[BoardSize][BoardSize] = {};
};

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
        if (!IsOnBoard(cx, cy) || b.cells[cx][cy] != colour) break;
        ++run;
      }
    if (rule == GameRule::Freestyle ? run >= 5 : run == 5) return true;
  }
  return false;
}

inline std::vector<BoardCell> LiteralFives(const LiteralBoard& b, Pieces colour,
                                           GameRule rule = GameRule::Freestyle) {
  std::vector<BoardCell> cells;
  for (int x = 0; x < BoardSize; ++x)
    for (int y = 0; y < BoardSize; ++y)
      if (b.cells[x][y] == Empty && MakesFive(b, x, y, colour, rule)) cells.push_back({x, y});
  return cells;
}

inline bool Holds(const std::vector<BoardCell>& cells, BoardCell cell) {
  for (const BoardCell& c : cells)
    if (c == cell) return true;
  return false;
}

inline std::string Shown(BoardCell c) { return std::to_string(c.x) + "," + std::to_string(c.y); }

// Whether line is a forced win of attacker on b: each attacker stone but the
// last makes a four (a five to make next) and leaves the defender no five to
// make, each reply takes one of the cells where the attacker would make five
// (the only one, or one of two), and the last stone makes five, by rule.
inline testing::AssertionResult ReplaysAsForced(LiteralBoard b, Pieces attacker,
                                                const std::vector<BoardCell>& line,
                                                GameRule rule = GameRule::Freestyle) {
  if (line.size() % 2 == 0) return testing::AssertionFailure() << "a line of even length";
  for (std::size_t i = 0; i < line.size(); i += 2) {
    const BoardCell move = line[i];
    if (!IsOnBoard(move.x, move.y) || b.cells[move.x][move.y] != Empty)
      return testing::AssertionFailure() << "move " << i << " on a taken cell " << Shown(move);
    const bool five = MakesFive(b, move.x, move.y, attacker, rule);
    if (i + 1 == line.size()) {
      if (five) return testing::AssertionSuccess();
      return testing::AssertionFailure() << "the last move " << Shown(move) << " makes no five";
    }
    if (five) return testing::AssertionFailure() << "a five before the end, at " << Shown(move);
    b.cells[move.x][move.y] = attacker;
    const std::vector<BoardCell> threats = LiteralFives(b, attacker, rule);
    if (threats.empty()) return testing::AssertionFailure() << Shown(move) << " is no four";
    if (!LiteralFives(b, Other(attacker), rule).empty())
      return testing::AssertionFailure() << "after " << Shown(move) << " the defender makes five";
    const BoardCell reply = line[i + 1];
    if (!Holds(threats, reply))
      return testing::AssertionFailure() << "reply " << Shown(reply) << " stops no five";
    b.cells[reply.x][reply.y] = Other(attacker);
  }
  return testing::AssertionFailure() << "an empty line";
}
