// Forced wins by continuous fours: an exact, bounded search of the lines in
// which every stone of the attacker makes a four, so that every reply of the
// defender is forced, ending in a five. Judged by the board's own rules (five
// or more in a row wins under the freestyle rule, exactly five under the
// standard one, in any of the four directions), not by the engine's shape
// counts, which weigh shapes rather than decide wins.
#pragma once

#include <vector>

#include "game_rule.h"
#include "sized_board.h"

// How far one search may go.
struct ForcedWinBounds {
  int fours;   // the most fours of the attacker before its five
  long nodes;  // the most positions visited, over all the deepening rounds
};

// Lines of 8 fours and more end real games; 20 leaves room, and the node cap
// keeps a crowded board from costing more than a fraction of a second.
inline constexpr ForcedWinBounds DefaultForcedWinBounds{20, 100000};

struct ForcedWin {
  // The line: the attacker's four, the defender's reply, and so on, ending in
  // the attacker's five. Empty when none was found.
  std::vector<BoardCell> line;
  // True when the answer is certain: a line was found, or every line by fours
  // was tried to its end within the bounds. False when a bound cut the search
  // and no line was found.
  bool complete = false;
  long nodes = 0;  // positions visited
};

// Every empty cell where a stone of colour would make five under rule (five or
// more in a row for freestyle, exactly five for standard), x outer and y
// inner, both ascending.
std::vector<BoardCell> FiveCells(const SizedBoard& board, Pieces colour,
                                 GameRule rule = GameRule::Freestyle);

// The shortest forced win by fours of attacker, to move on board, within
// bounds; of the shortest lines, the first in a fixed order of moves (cells x
// outer, y inner). A five to make at once is a line of one cell. A four of
// the defender must be blocked, by a stone that makes a four itself; two
// fours of the defender end the search with no line.
ForcedWin FindForcedWin(const SizedBoard& board, Pieces attacker,
                        const ForcedWinBounds& bounds = DefaultForcedWinBounds,
                        GameRule rule = GameRule::Freestyle);
