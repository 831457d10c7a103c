// The lines quorna-analyse reads: a position or a game as moves "x,y" in the
// order played, after optional words that say how to read them (rule=NAME,
// opening=N). Parsed here once for the position's answer, the review and the
// page's worker alike.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board.h"
#include "game_rule.h"

// Longest input line read, in bytes before its line feed; a longer one is
// answered with an error and skipped without being stored.
constexpr std::size_t MaxLineBytes = 64 * 1024;

// A position read from a line: its stones, coloured alternately from Cross as
// a fresh engine colours a BOARD block, and the colour of the next stone.
struct LinePosition {
  Pieces board[BoardSize][BoardSize];
  Pieces toMove;
};

// A line read whole: the words before the moves, then the moves.
struct GameLine {
  std::optional<GameRule> rule;    // rule=freestyle or rule=standard
  std::optional<int> opening;      // opening=N: the first N moves are opening stones
  std::vector<BoardCell> moves;
};

// Reads a line of moves "x,y" separated by blanks (space or tab), in the
// order played. Returns false and sets error, naming the word at fault, when
// the line is no game: a word that is not x,y, a cell off the board or a cell
// played twice.
bool ParseMoves(std::string_view line, std::vector<BoardCell>& moves, std::string& error);

// Reads a line of moves as ParseMoves does, after any of the words rule=NAME
// and opening=N (each at most once, before the first move). Returns false and
// sets error, naming the word at fault, on an unknown rule, a count that is
// not a number, an opening longer than the game, or a fault of the moves.
bool ParseGameLine(std::string_view line, GameLine& game, std::string& error);

// The stones of moves, coloured alternately from Cross.
LinePosition PositionOf(const std::vector<BoardCell>& moves);

// Reads a line of moves "x,y" separated by blanks (space or tab) into a
// position. Returns false and sets error as ParseMoves does.
bool ParsePosition(std::string_view line, LinePosition& position, std::string& error);

// The line without the carriage return at its end, if it has one.
std::string_view WithoutCarriageReturn(std::string_view line);
