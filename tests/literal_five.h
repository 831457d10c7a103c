// The literal board for the tests (literal_board.h) and a check, by it, that
// a line is a forced win by fours.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "forced_win.h"
#include "literal_board.h"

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
    if (!b.Holds(move.x, move.y) || b.cells[move.x][move.y] != Empty)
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
