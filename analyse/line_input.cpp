#include "line_input.h"

#include <algorithm>
#include <cassert>

#include "utils.h"

namespace {

// The part of an offending word that an error message quotes.
constexpr std::size_t QuotedWordBytes = 32;
// The messages name the sizes a board may have.
static_assert(MinBoardSize == 5 && MaxBoardSize == 22, "the messages say 5 to 22");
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

// The message about word number: "word N what more: word".
std::string WordFault(std::size_t number, const char* what, std::string_view word,
                      const std::string& more = std::string()) {
  return "word " + std::to_string(number) + " " + what + more + ": " + Quoted(word);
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

// The cells taken so far and the word that took each, for the message about
// a cell taken twice; word numbers count from 1 at the line's first word, so
// that a message names the word as the line has it.
struct Taken {
  std::size_t by[MaxBoardSize][MaxBoardSize] = {};
};

// Reads the cell "x,y" of word number (a move, or a setup stone's cell after
// its colour: form, the fault of a word not of its form, says which) onto a
// board of size, not yet taken.
bool CellOf(std::string_view text, std::string_view word, std::size_t number, int size,
            Taken& taken, BoardCell& cell, std::string& error, const char* form = "is not x,y") {
  const std::size_t comma = text.find(',');
  int x = 0;
  int y = 0;
  if (comma == std::string_view::npos || !ParseNumber(text.substr(0, comma), x) ||
      !ParseNumber(text.substr(comma + 1), y)) {
    error = WordFault(number, form, word);
    return false;
  }
  if (x < 0 || x >= size || y < 0 || y >= size) {
    error = WordFault(number, "is off the board (x and y run from 0 to ", word,
                      std::to_string(size - 1) + ")");
    return false;
  }
  if (taken.by[x][y] != 0) {
    error = WordFault(number, "repeats the cell of word ", word, std::to_string(taken.by[x][y]));
    return false;
  }
  taken.by[x][y] = number;
  cell = {x, y};
  return true;
}

// The moves among words, from words[first] on, on a board of size where
// taken holds the cells already taken.
bool MovesOf(const std::vector<std::string_view>& words, std::size_t first, int size, Taken& taken,
             std::vector<BoardCell>& moves, std::string& error) {
  moves.clear();
  for (std::size_t i = first; i < words.size(); ++i) {
    BoardCell cell{};
    if (!CellOf(words[i], words[i], i + 1, size, taken, cell, error)) return false;
    moves.push_back(cell);
  }
  return true;
}

// A setup stone's word: b:x,y or w:x,y.
bool IsSetupWord(std::string_view word) {
  return word.size() >= 2 && (word[0] == 'b' || word[0] == 'w') && word[1] == ':';
}

// A count with no sign: digits only.
bool ParseCount(std::string_view text, int& value) {
  return !text.empty() && text.front() != '+' && text.front() != '-' && ParseNumber(text, value);
}

}  // namespace

bool ParseBoardSize(std::string_view text, int& size) {
  int value = 0;
  if (!ParseCount(text, value) || !IsBoardSize(value)) return false;
  size = value;
  return true;
}

bool ParseMoves(std::string_view line, std::vector<BoardCell>& moves, std::string& error) {
  Taken taken;
  return MovesOf(WordsOf(line), 0, BoardSize, taken, moves, error);
}

bool ParseGameLine(std::string_view line, GameLine& game, std::string& error, int size) {
  assert(IsBoardSize(size));
  game = {};
  game.size = size;
  const std::vector<std::string_view> words = WordsOf(line);
  std::size_t first = 0;
  std::string_view openingWord;
  bool sized = false;
  // Every word with '=' or a colour before the first move says how to read
  // the moves or what stands before them.
  for (; first < words.size(); ++first) {
    const std::string_view word = words[first];
    const std::size_t number = first + 1;
    // The setup stones are read once the size is known (a size=N may follow them).
    if (IsSetupWord(word)) continue;
    const std::size_t equals = word.find('=');
    if (equals == std::string_view::npos) break;
    const std::string_view name = word.substr(0, equals);
    const std::string_view value = word.substr(equals + 1);
    // What is wrong with the word, if anything.
    const char* fault = nullptr;
    if (name == "rule" && !game.rule) {
      GameRule rule;
      static const std::string noRule = "names no rule (" + std::string(RuleNames) + ")";
      if (ParseRule(value, rule))
        game.rule = rule;
      else
        fault = noRule.c_str();
    } else if (name == "size" && !sized) {
      sized = ParseBoardSize(value, game.size);
      if (!sized) fault = "is not size=N with N from 5 to 22";
    } else if (name == "opening" && !game.opening) {
      int count = 0;
      if (ParseCount(value, count))
        game.opening = count;
      else
        fault = "is not opening=N with N a count of moves";
      openingWord = word;
    } else if (name == "to_move" && !game.toMoveGiven && (value == "black" || value == "white")) {
      game.toMove = value == "black" ? Cross : Nought;
      game.toMoveGiven = true;
    } else if (name == "to_move" && !game.toMoveGiven) {
      fault = "is not to_move=black or to_move=white";
    } else {
      fault =
          "is neither x,y nor b:x,y, w:x,y, rule=NAME, size=N, opening=N or to_move=COLOUR (the "
          "last four once each)";
    }
    if (fault != nullptr) {
      error = WordFault(number, fault, word);
      return false;
    }
  }
  Taken taken;
  for (std::size_t i = 0; i < first; ++i) {
    const std::string_view word = words[i];
    BoardCell cell{};
    if (!IsSetupWord(word)) continue;
    if (!CellOf(word.substr(2), word, i + 1, game.size, taken, cell, error,
                "is not b:x,y or w:x,y"))
      return false;
    (word[0] == 'b' ? game.black : game.white).push_back(cell);
  }
  // Unless told, the side to move is the one alternate play from Black's
  // first stone would give: Black while it has no more stones than White.
  if (!game.toMoveGiven) game.toMove = game.black.size() > game.white.size() ? Nought : Cross;
  if (!MovesOf(words, first, game.size, taken, game.moves, error)) return false;
  if (game.opening && static_cast<std::size_t>(*game.opening) > game.moves.size()) {
    error = Quoted(openingWord) + " is more than the moves of the game (" +
            std::to_string(game.moves.size()) + ")";
    return false;
  }
  return true;
}

namespace {

void Play(LinePosition& position, const std::vector<BoardCell>& moves) {
  for (const BoardCell& move : moves) {
    assert(position.board.Holds(move.x, move.y) && position.board[move.x][move.y] == Empty);
    position.board[move.x][move.y] = position.toMove;
    position.toMove = Opponent(position.toMove);
  }
}

}  // namespace

LinePosition PositionOf(const std::vector<BoardCell>& moves) {
  LinePosition position;
  Play(position, moves);
  return position;
}

LinePosition StartOf(const GameLine& game) {
  LinePosition position;
  position.board = SizedBoard(game.size);
  for (const BoardCell& c : game.black) position.board[c.x][c.y] = Cross;
  for (const BoardCell& c : game.white) position.board[c.x][c.y] = Nought;
  position.toMove = game.toMove;
  return position;
}

LinePosition PositionOf(const GameLine& game) {
  LinePosition position = StartOf(game);
  Play(position, game.moves);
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
