#include "line_input.h"

#include <algorithm>
#include <cstring>

#include "utils.h"

namespace {

// The part of an offending word that an error message quotes.
constexpr std::size_t QuotedWordBytes = 32;
// Any value beyond the board is as good as another; saturating here keeps
// huge digit strings from overflowing.
constexpr int NumberCap = 1000;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// An optional sign and at least one decimal digit, nothing else.
bool ParseNumber(std::string_view text, int& value) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return false;
  int magnitude = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    magnitude = std::min(NumberCap, magnitude * 10 + (c - '0'));
  }
  value = negative ? -magnitude : magnitude;
  return true;
}

std::string Quoted(std::string_view word) {
  if (word.size() <= QuotedWordBytes) return std::string(word);
  return std::string(word.substr(0, QuotedWordBytes)) + "...";
}

// The line's words in order, split at blanks.
std::vector<std::string_view> WordsOf(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (true) {
    while (at < line.size() && IsBlank(line[at])) ++at;
    if (at == line.size()) break;
    std::size_t end = at;
    while (end < line.size() && !IsBlank(line[end])) ++end;
    words.push_back(line.substr(at, end - at));
    at = end;
  }
  return words;
}

// The moves among words, from words[first] on; word numbers count from 1 at
// words[0], so that a message names the word as the line has it.
bool MovesOf(const std::vector<std::string_view>& words, std::size_t first,
             std::vector<BoardCell>& moves, std::string& error) {
  moves.clear();
  // The word that put each stone, for the message about a repeated cell.
  std::size_t placedBy[BoardSize][BoardSize] = {};
  for (std::size_t i = first; i < words.size(); ++i) {
    const std::string_view word = words[i];
    const std::string number = std::to_string(i + 1);
    const std::size_t comma = word.find(',');
    int x = 0;
    int y = 0;
    if (comma == std::string_view::npos || !ParseNumber(word.substr(0, comma), x) ||
        !ParseNumber(word.substr(comma + 1), y)) {
      error = "word " + number + " is not x,y: " + Quoted(word);
      return false;
    }
    if (!IsOnBoard(x, y)) {
      error = "word " + number + " is off the board (x and y run from 0 to 19): " + Quoted(word);
      return false;
    }
    if (placedBy[x][y] != 0) {
      error = "word " + number + " repeats the cell of word " + std::to_string(placedBy[x][y]) +
              ": " + Quoted(word);
      return false;
    }
    placedBy[x][y] = i + 1;
    moves.push_back({x, y});
  }
  return true;
}

}  // namespace

bool ParseMoves(std::string_view line, std::vector<BoardCell>& moves, std::string& error) {
  return MovesOf(WordsOf(line), 0, moves, error);
}

bool ParseGameLine(std::string_view line, GameLine& game, std::string& error) {
  game = {};
  const std::vector<std::string_view> words = WordsOf(line);
  std::size_t first = 0;
  std::string_view openingWord;
  // Every word with '=' before the first move says how to read the moves.
  for (; first < words.size(); ++first) {
    const std::string_view word = words[first];
    const std::size_t equals = word.find('=');
    if (equals == std::string_view::npos) break;
    const std::string_view name = word.substr(0, equals);
    const std::string_view value = word.substr(equals + 1);
    const std::string number = std::to_string(first + 1);
    if (name == "rule" && !game.rule) {
      GameRule rule;
      if (!ParseRule(value, rule)) {
        error = "word " + number + " names no rule (" + std::string(RuleNames) + "): " + Quoted(word);
        return false;
      }
      game.rule = rule;
    } else if (name == "opening" && !game.opening) {
      int count = 0;
      if (!ParseNumber(value, count) || count < 0 || value.front() == '+' ||
          value.front() == '-') {
        error = "word " + number + " is not opening=N with N a count of moves: " + Quoted(word);
        return false;
      }
      game.opening = count;
      openingWord = word;
    } else {
      error = "word " + number + " is neither x,y nor rule=NAME or opening=N, once each: " +
              Quoted(word);
      return false;
    }
  }
  if (!MovesOf(words, first, game.moves, error)) return false;
  if (game.opening && static_cast<std::size_t>(*game.opening) > game.moves.size()) {
    error = Quoted(openingWord) + " is more than the moves of the game (" +
            std::to_string(game.moves.size()) + ")";
    return false;
  }
  return true;
}

LinePosition PositionOf(const std::vector<BoardCell>& moves) {
  LinePosition position;
  std::memset(position.board, 0, sizeof position.board);
  position.toMove = Cross;
  for (const BoardCell& move : moves) {
    position.board[move.x][move.y] = position.toMove;
    position.toMove = Opponent(position.toMove);
  }
  return position;
}

bool ParsePosition(std::string_view line, LinePosition& position, std::string& error) {
  std::vector<BoardCell> moves;
  if (!ParseMoves(line, moves, error)) return false;
  position = PositionOf(moves);
  return true;
}

std::string_view WithoutCarriageReturn(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}
