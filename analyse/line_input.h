// The lines quorna-analyse reads: a position or a game as moves "x,y" in the
// order played, after optional words that say how to read them (rule=NAME,
// size=N, opening=N) and what stands on the board before them (setup stones
// b:x,y and w:x,y, to_move=black|white). Parsed here once for the position's
// answer, the review and the page's worker alike.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game_rule.h"
#include "sized_board.h"

// Longest input line read, in bytes before its line feed; a longer one is
// answered with an error and skipped without being stored.
constexpr std::size_t MaxLineBytes = 64 * 1024;

// A position read from a line: its stones (the setup stones, then the moves
// coloured alternately from the first mover, Cross unless the line says
// otherwise, as a fresh engine colours a BOARD block), and the colour of the
// next stone.
struct LinePosition {
  SizedBoard board;
  Pieces toMove = Cross;
};

// A line read whole: the words before the moves, then the moves. Black is
// Cross, the side that opens a game.
struct GameLine {
  std::optional<GameRule> rule;  // rule=freestyle or rule=standard
  int size = BoardSize;          // size=N, else the size the caller gave
  std::optional<int> opening;    // opening=N: the first N moves are opening stones
  std::vector<BoardCell> black;  // setup stones b:x,y
  std::vector<BoardCell> white;  // and w:x,y
  // The first mover: to_move=black|white, else Black when it has no more
  // setup stones than White, White when it has more.
  Pieces toMove = Cross;
  bool toMoveGiven = false;  // the line said to_move=
  std::vector<BoardCell> moves;
  // True when the line set up a position: stones, or the first mover.
  bool HasSetup() const { return !black.empty() || !white.empty() || toMoveGiven; }
};

// Reads a line of moves "x,y" separated by blanks (space or tab), in the
// order played, on the 20 by 20 board. Returns false and sets error, naming
// the word at fault, when the line is no game: a word that is not x,y, a
// cell off the board or a cell played twice.
bool ParseMoves(std::string_view line, std::vector<BoardCell>& moves, std::string& error);

// Reads a line of moves as ParseMoves does, on a board of size unless the
// line says size=N, after any of the words rule=NAME, size=N, opening=N and
// to_move=black|white (each at most once) and the setup stones b:x,y and
// w:x,y (any number), in any order before the first move. Returns false and
// sets error, naming the word at fault, on an unknown rule, a size outside 5
// to 22, a count that is not a number, an opening longer than the game, a
// setup stone off the board or on a cell already taken, or a fault of the
// moves (a move on a setup stone among them).
bool ParseGameLine(std::string_view line, GameLine& game, std::string& error, int size = BoardSize);

// Reads a board's size: digits only, from MinBoardSize to MaxBoardSize.
bool ParseBoardSize(std::string_view text, int& size);

// The stones of moves on the empty 20 by 20 board, coloured alternately from Cross.
LinePosition PositionOf(const std::vector<BoardCell>& moves);

// The setup of game: its board with the setup stones, and its first mover.
LinePosition StartOf(const GameLine& game);

// The setup of game with its moves played on it.
LinePosition PositionOf(const GameLine& game);

// Reads a line of moves "x,y" separated by blanks (space or tab) into a
// position. Returns false and sets error as ParseMoves does.
bool ParsePosition(std::string_view line, LinePosition& position, std::string& error);

// The line without the carriage return at its end, if it has one.
std::string_view WithoutCarriageReturn(std::string_view line);
