#include "threat_win.h"

// For now only the wins by fours: a line found is certain, no line is not.
ForcedWin FindThreatWin(const Pieces board[][BoardSize], Pieces attacker,
                        const ThreatWinBounds& /*bounds*/, const ForcedWinBounds& fourBounds,
                        GameRule rule) {
  ForcedWin win = FindForcedWin(board, attacker, fourBounds, rule);
  if (win.line.empty()) win.complete = false;
  return win;
}
