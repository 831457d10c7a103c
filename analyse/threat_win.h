// Forced wins by threats: an exact, bounded search of the lines in which
// every stone of the attacker is a threat (a five, a four, or a move after
// which the attacker, moving again, would win by fours within the moves it
// has left), and every reply of the defender anywhere on the board still
// loses. Its unit is the one a player counts: the attacker's moves up to and
// including its five, fours and all ("a forced win in 6 moves").
#pragma once

#include <memory>
#include <vector>

#include "forced_win.h"
#include "game_rule.h"
#include "sized_board.h"

// How far one search by threats may go.
struct ThreatWinBounds {
  int moves;   // the most moves of the attacker, its five included
  long nodes;  // the most positions visited, the searches by fours within included
};

// Real games are decided by lines of a dozen moves and more; the node cap
// keeps a search of a crowded board within a fraction of a second.
inline constexpr ThreatWinBounds DefaultThreatWinBounds{12, 300000};

// The three answers of a search, read off a ForcedWin: a win (its line),
// no win within the bound (an empty line, complete), or unknown (an empty
// line, not complete: a bound cut the search).
//
// The attacker's moves in a line of the attacker's and the defender's
// stones alternately that ends in the attacker's five. A line of White's
// under renju that ends in Black's forced foul counts as its last four
// were an open four: that four and the five it leaves Black no way to stop.
inline int AttackingMoves(const ForcedWin& win) {
  return win.line.empty() ? 0 : static_cast<int>(win.line.size()) / 2 + 1;
}

// The searches on one board unit, with tables that last as long as it does:
// what one search proves about a position (won within so many moves, or not)
// holds for every later search that meets the same position, so the searches
// of one game's review share their work. The tables are emptied when they
// grow past a fixed size, never during a search.
class ThreatSolver {
 public:
  // The boards searched are of size. playable, when given, marks the cells
  // stones may go to; the others are walls that no five passes through (for
  // tests on small regions).
  explicit ThreatSolver(GameRule rule = GameRule::Freestyle, int size = BoardSize,
                        const bool (*playable)[MaxBoardSize] = nullptr);
  ~ThreatSolver();
  ThreatSolver(const ThreatSolver&) = delete;
  ThreatSolver& operator=(const ThreatSolver&) = delete;

  GameRule Rule() const;
  int Size() const;

  // The shortest forced win by fours, as FindForcedWin finds it.
  ForcedWin Fours(const SizedBoard& board, Pieces attacker,
                  const ForcedWinBounds& bounds = DefaultForcedWinBounds);

  // The shortest forced win by threats of attacker, to move on board, within
  // bounds.moves moves: the attacker's threat, the defender's most resisting
  // reply (the one after which the attacker's shortest win is longest), and
  // so on, ending in the five. A win by fours is a win by threats. complete
  // is false only when the node cap cut the search and no line was found; an
  // empty line with complete true proves that there is no win within
  // bounds.moves moves. Every line is built from the proof itself, so it
  // replays move for move.
  ForcedWin Threats(const SizedBoard& board, Pieces attacker,
                    const ThreatWinBounds& bounds = DefaultThreatWinBounds);

  // Just after Threats found attacker's win on board within moves: every
  // empty cell where a stone of the defender, put before the attacker
  // moves, could take that win away; a stone anywhere else leaves a win
  // within as many moves. False when the win's proof could not be followed
  // (then no cell may be left out).
  bool WinZone(const SizedBoard& board, Pieces attacker, int moves, std::vector<BoardCell>& cells);

  // Whether line, attacker to move on board, replays as a forced win by
  // fours; if so, cells gets every empty cell where a stone of the defender,
  // put before the line starts, could break it: the line's own cells and
  // those of every window where the defender has three stones and the
  // attacker none at some point of the line. A defender stone anywhere else
  // leaves the line winning.
  bool FourLineBreakers(const SizedBoard& board, Pieces attacker,
                        const std::vector<BoardCell>& line, std::vector<BoardCell>& cells);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// One search on a board unit of its own.
ForcedWin FindThreatWin(const SizedBoard& board, Pieces attacker,
                        const ThreatWinBounds& bounds = DefaultThreatWinBounds,
                        GameRule rule = GameRule::Freestyle);
