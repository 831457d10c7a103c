// Forced wins by threats: an exact, bounded search of the lines in which
// every stone of the attacker is a threat (a five, a four, or a move after
// which the attacker, moving again, would win by fours), and every reply of
// the defender anywhere on the board still loses.
#pragma once

#include "board.h"
#include "forced_win.h"
#include "game_rule.h"

// How far one search by threats may go.
struct ThreatWinBounds {
  int threats;  // the most threats of the attacker before its closing win by fours
  long nodes;   // the most positions visited, the searches by fours within included
};

inline constexpr ThreatWinBounds DefaultThreatWinBounds{4, 200000};

// The shortest forced win by threats of attacker, to move on board: the
// attacker's threat, the defender's most resisting reply, and so on, ending
// in the five. A forced win by fours is one too, and wins at any budget of
// threats: when there is one, it is the line. Shortest means the fewest
// threats before the closing win by fours. complete is false only when the
// node cap cut the search and no line was found; an empty line with complete
// true proves that there is no win within bounds.threats threats. The
// search's tables hold at most one entry per position visited, so its memory
// is bounded by bounds.nodes (about 230 bytes a position at the worst).
ForcedWin FindThreatWin(const Pieces board[][BoardSize], Pieces attacker,
                        const ThreatWinBounds& bounds = DefaultThreatWinBounds,
                        const ForcedWinBounds& fourBounds = DefaultForcedWinBounds,
                        GameRule rule = GameRule::Freestyle);

// The same search with stones allowed only on the cells marked playable; the
// others are walls that no five passes through. For tests on small boards,
// where a plain search over every cell is cheap.
ForcedWin FindThreatWinWithin(const Pieces board[][BoardSize], Pieces attacker,
                              const bool playable[BoardSize][BoardSize],
                              const ThreatWinBounds& bounds = DefaultThreatWinBounds,
                              const ForcedWinBounds& fourBounds = DefaultForcedWinBounds,
                              GameRule rule = GameRule::Freestyle);
