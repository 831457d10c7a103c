// The facts of a position that the board's rules decide exactly: where each
// side makes five, each side's forced win by fours and by threats, and the
// cells the side to move must play. Searched once here, for the position's
// answer (--explain) and the review alike; the page only words them.
#pragma once

#include <string>
#include <vector>

#include "forced_win.h"
#include "game_rule.h"
#include "sized_board.h"
#include "threat_win.h"

// How far the searches behind the facts may go.
struct FactBounds {
  ForcedWinBounds fours = DefaultForcedWinBounds;
  ThreatWinBounds threats = DefaultThreatWinBounds;
};

// One side's forced wins, as if it were to move.
struct SideWins {
  ForcedWin fours;    // by fours
  ForcedWin threats;  // by threats: the shortest line either way
};

// attacker's forced wins on board, as if it were to move, under the
// solver's rule, on its tables.
SideWins FindWins(ThreatSolver& solver, const SizedBoard& board, Pieces attacker,
                  const FactBounds& bounds = {});

struct PositionFacts {
  GameRule rule = GameRule::Freestyle;
  FactBounds bounds;
  std::vector<BoardCell> crossFives;   // FiveCells of Cross
  std::vector<BoardCell> noughtFives;  // and of Nought
  SideWins toMove;                     // the side to move's forced wins
  SideWins other;                      // the other side's, were it to move
  // The cells the side to move must play: its fives (it wins there), else
  // the other side's fives (each the only block of one), else none.
  bool forcedFive = false;
  std::vector<BoardCell> forced;
};

PositionFacts FactsOf(const SizedBoard& board, Pieces toMove, GameRule rule,
                      const FactBounds& bounds = {});
