#include "forced_win.h"

#include <algorithm>
#include <cassert>

#include "line_board.h"

std::vector<BoardCell> FiveCells(const SizedBoard& board, Pieces colour, GameRule rule) {
  using namespace line_board;
  const LineBoard lines(board, colour, rule);
  bool five[Cells] = {};
  for (int w : lines.Hot(Attacker))
    if (lines.IsFiveWindow(w, Attacker)) five[lines.GapOf(w)] = true;
  std::vector<BoardCell> cells;
  for (int cell = 0; cell < Cells; ++cell)
    if (five[cell]) cells.push_back(CellOf(cell));
  return cells;
}

ForcedWin FindForcedWin(const SizedBoard& board, Pieces attacker, const ForcedWinBounds& bounds,
                        GameRule rule) {
  using namespace line_board;
  assert(attacker == Cross || attacker == Nought);
  assert(bounds.fours >= 0 && bounds.nodes >= 0);
  LineBoard lines(board, attacker, rule);
  long nodes = 0;
  FourSearch search(lines, nodes, bounds.nodes, false);
  return search.Shortest(bounds.fours);
}
