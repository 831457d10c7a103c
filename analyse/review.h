// quorna-analyse --review: a whole game, move by move. For every move the
// engine's opinion of it (its one-ply value and rank among the cells, and
// the engine's own choice) beside facts the board's rules decide exactly
// (fives made and missed, fours left open, forced wins by fours found, kept
// and given away).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board.h"
#include "forced_win.h"

struct PlyReview {
  BoardCell move;
  // Opinion: the engine's view of the position before the move.
  int value;         // the move's cell as the one-ply search values it
  int rank;          // 1 + the empty cells valued higher
  BoardCell choice;  // the engine's own move there
  int choiceValue;
  int score;  // the engine's score after the move, for Cross
  // Facts, by the board's rules.
  bool five;            // the move makes five or more in a row
  bool missedFive;      // the mover had a five to make and made none
  bool unansweredFour;  // the opponent had a five to make; the move neither
                        // made five nor took a cell where it would
  ForcedWin win;        // the mover's forced win before the move
  // With a forced win before the move (else none): whether the mover still
  // has one after it. True when the move makes five; otherwise when the
  // opponent then has no five to make and the mover has two (whichever is
  // blocked, the other is made), or one and, after the opponent blocks it,
  // a forced win by fours again.
  std::optional<bool> keptWin;
  // The opponent had no forced win at its last turn (before the move this
  // one answers; none before the first move) and has one after this move.
  bool gaveWin;
  bool complete;  // every search behind win, keptWin and gaveWin was certain
};

struct GameReview {
  ForcedWinBounds bounds;
  std::vector<PlyReview> plies;
};

// Reviews the game whose moves, in order from Cross's first, are moves (on
// distinct cells of the board). The engine's game state is untouched.
GameReview ReviewGame(const std::vector<BoardCell>& moves,
                      const ForcedWinBounds& bounds = DefaultForcedWinBounds);

// One JSON object without blanks and without a line end.
std::string GameReviewJson(const GameReview& review);

// The answer to one line read as a game (its line feed already taken off; a
// carriage return at its end is dropped).
std::string ReviewLine(std::string_view line);
