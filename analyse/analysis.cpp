#include "analysis.h"

#include <algorithm>
#include <cstring>

#include "act.h"
#include "json_text.h"
#include "main.h"
#include "search.h"
#include "utils.h"

namespace {

// The part of an offending word that an error message quotes.
constexpr std::size_t QuotedWordBytes = 32;
// Any value beyond the board is as good as another; saturating here keeps
// huge digit strings from overflowing.
constexpr int CoordinateCap = 1000;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// An optional sign and at least one decimal digit, nothing else.
bool ParseCoordinate(std::string_view text, int& value) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return false;
  int magnitude = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    magnitude = std::min(CoordinateCap, magnitude * 10 + (c - '0'));
  }
  value = negative ? -magnitude : magnitude;
  return true;
}

std::string Quoted(std::string_view word) {
  if (word.size() <= QuotedWordBytes) return std::string(word);
  return std::string(word.substr(0, QuotedWordBytes)) + "...";
}

void AppendCounts(std::string& out, const ShapeCounts& counts) {
  AppendList(out, ShapeCount, [&](std::size_t shape) { AppendInt(out, counts.of[shape]); });
}

}  // namespace

bool ParseMoves(std::string_view line, std::vector<BoardCell>& moves, std::string& error) {
  moves.clear();
  // The word that put each stone, for the message about a repeated cell.
  int placedBy[BoardSize][BoardSize] = {};
  int wordNumber = 0;
  std::size_t at = 0;
  while (true) {
    while (at < line.size() && IsBlank(line[at])) ++at;
    if (at == line.size()) break;
    std::size_t end = at;
    while (end < line.size() && !IsBlank(line[end])) ++end;
    const std::string_view word = line.substr(at, end - at);
    at = end;
    ++wordNumber;
    const std::string number = std::to_string(wordNumber);

    const std::size_t comma = word.find(',');
    int x = 0;
    int y = 0;
    if (comma == std::string_view::npos || !ParseCoordinate(word.substr(0, comma), x) ||
        !ParseCoordinate(word.substr(comma + 1), y)) {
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
    placedBy[x][y] = wordNumber;
    moves.push_back({x, y});
  }
  return true;
}

bool ParsePosition(std::string_view line, LinePosition& position, std::string& error) {
  std::vector<BoardCell> moves;
  if (!ParseMoves(line, moves, error)) return false;
  std::memset(position.board, 0, sizeof position.board);
  position.toMove = Cross;
  for (const BoardCell& move : moves) {
    position.board[move.x][move.y] = position.toMove;
    position.toMove = Opponent(position.toMove);
  }
  return true;
}

std::string LineOfMoves(const Pieces board[][BoardSize]) {
  std::vector<std::string> crosses, noughts;
  for (int x = 0; x < BoardSize; ++x)
    for (int y = 0; y < BoardSize; ++y) {
      const std::string move = std::to_string(x) + "," + std::to_string(y) + " ";
      if (board[x][y] == Cross) crosses.push_back(move);
      if (board[x][y] == Nought) noughts.push_back(move);
    }
  std::string line;
  for (std::size_t i = 0; i < crosses.size(); ++i) {
    line += crosses[i];
    if (i < noughts.size()) line += noughts[i];
  }
  return line;
}

Analysis Analyse(const LinePosition& position, const AnalyseOptions& options) {
  // The values and the choice are the last ply's, which is Move's whole
  // search only while it looks one ply deep.
  static_assert(SearchDepth == 1, "best is the one-ply search's choice");

  Analysis analysis;
  analysis.toMove = position.toMove;
  ShapeScorer scorer;
  scorer.Load(position.board);
  analysis.cross = scorer.Counts(Cross);
  analysis.nought = scorer.Counts(Nought);
  analysis.score = Evaluate(position.board, position.toMove);

  // The search works on a board it may change and on SideToMove; both are
  // put back, so the caller's game state is untouched.
  Pieces board[BoardSize][BoardSize];
  std::memcpy(board, position.board, sizeof board);
  int values[BoardSize][BoardSize];
  const Pieces savedSide = SideToMove;
  SideToMove = position.toMove;
  analysis.bestX = DefaultMoveX;
  analysis.bestY = DefaultMoveY;
  LastPlyValues(board, values, &analysis.bestX, &analysis.bestY);
  SideToMove = savedSide;

  analysis.cells.reserve(BoardSize * BoardSize);
  for (int x = 0; x < BoardSize; ++x)
    for (int y = 0; y < BoardSize; ++y)
      if (board[x][y] == Empty) analysis.cells.push_back({x, y, values[x][y]});

  if (options.explain) {
    // Counted apart from the search's own scoring, from the same loaded
    // position, so that a value and its counts are two readings that the
    // weights must join, not one figure written twice.
    analysis.explained = true;
    analysis.explain.reserve(analysis.cells.size());
    for (const CellValue& cell : analysis.cells)
      analysis.explain.push_back(
          {cell.x, cell.y, scorer.CountsWithStone(cell.x, cell.y, position.toMove, Cross),
           scorer.CountsWithStone(cell.x, cell.y, position.toMove, Nought)});
  }
  return analysis;
}

std::string AnalysisJson(const Analysis& analysis) {
  std::string out;
  out.reserve(160 + analysis.cells.size() * (analysis.explained ? 64 : 16));
  out += "{\"to_move\":";
  AppendInt(out, analysis.toMove);
  out += ",\"counts\":{\"X\":";
  AppendCounts(out, analysis.cross);
  out += ",\"O\":";
  AppendCounts(out, analysis.nought);
  out += "},\"score\":";
  AppendInt(out, analysis.score);
  out += ",\"cells\":";
  AppendList(out, analysis.cells.size(), [&](std::size_t i) {
    const CellValue& cell = analysis.cells[i];
    AppendCellStart(out, cell.x, cell.y);
    out += ',';
    AppendInt(out, cell.value);
    out += ']';
  });
  out += ",\"best\":[";
  AppendInt(out, analysis.bestX);
  out += ',';
  AppendInt(out, analysis.bestY);
  out += ']';
  if (analysis.explained) {
    out += ",\"weights\":";
    AppendList(out, ShapeCount, [&](std::size_t shape) { AppendInt(out, ShapeWeight[shape]); });
    out += ",\"explain\":";
    AppendList(out, analysis.explain.size(), [&](std::size_t i) {
      const CellCounts& cell = analysis.explain[i];
      AppendCellStart(out, cell.x, cell.y);
      out += ',';
      AppendCounts(out, cell.cross);
      out += ',';
      AppendCounts(out, cell.nought);
      out += ']';
    });
  }
  out += '}';
  return out;
}

std::string_view WithoutCarriageReturn(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

std::string ErrorJson(std::string_view message) {
  static constexpr char Hex[] = "0123456789abcdef";
  std::string out = "{\"error\":\"";
  for (char c : message) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte >= 0x7f) {
      // Every byte outside printable ASCII, so that the line stays valid
      // JSON (and valid UTF-8) whatever the input held.
      out += "\\u00";
      out += Hex[byte >> 4];
      out += Hex[byte & 0xf];
    } else {
      out += c;
    }
  }
  out += "\"}";
  return out;
}

std::string AnalyseLine(std::string_view line, const AnalyseOptions& options) {
  line = WithoutCarriageReturn(line);
  LinePosition position;
  std::string error;
  if (!ParsePosition(line, position, error)) return ErrorJson(error);
  return AnalysisJson(Analyse(position, options));
}

bool ParseArguments(int count, const char* const args[], AnalyseOptions& options,
                    std::string& error) {
  for (int i = 0; i < count; ++i) {
    const std::string_view arg = args[i];
    if (arg == "--explain") {
      options.explain = true;
    } else if (arg == "--review") {
      options.review = true;
    } else if (arg.size() > 1 && arg.front() == '-') {
      error = "unknown option: " + std::string(arg);
      return false;
    } else {
      // Positions come on standard input only; a word here is a mistake.
      error = "unexpected argument: " + std::string(arg);
      return false;
    }
  }
  if (options.explain && options.review) {
    // A review values only the cells played; counts for every cell of every
    // position would bury it.
    error = "--explain and --review do not go together";
    return false;
  }
  return true;
}
