// libFuzzer target: the fast route against the literal one on boards that
// nobody designed.
//
// The input bytes draw a board, and name a colour and a cell (the byte format
// is below). One more stone goes on the cell (or, when it is taken, on the
// first empty cell after it in scan order; a full board takes none). Then it
// checks that the line-bit scorer and the counters through the matcher agree
// on:
//   - the counts of each colour after the extra stone, updated from the board
//     without it (CountsWithStone);
//   - on the board with the stone: the seven counts of each colour, Evaluate
//     for the colour against the counters' score, and the count report of
//     each colour: its text, and the stones it leaves marked in Helper;
//   - on boards with at most MaxEmptyForSearch empty cells, where the literal
//     search stays cheap: alphabeta's score and cell against
//     alphabetaByCounters', and the cell that Move plays and announces.
// The counters run once per colour per input, the slow part of an input. A
// disagreement prints what differs and the board, then aborts, which
// libFuzzer reports as a crash with the input saved.
//
// Byte format. Three header bytes, then drawing steps of four bytes each
// (a shorter tail is ignored), applied in order to an empty board:
//   header: flags, x, y. flags bit 0: the colour (0 Cross, 1 Nought);
//           bit 1: the extra stone is the other colour; bit 2: search two
//           plies deep instead of one. The cell is [x % 20][y % 20].
//   step:   a, b, c, d. a % 4 is the kind, bit 2 of a a colour, bits 3-5 one
//           of eight directions; c % 20 and d % 20 are a cell [x][y].
//     kind 0, a run: 1 + (b & 15) cells of the colour from [x][y] along the
//             direction, stopping at the edge; when b >> 4 is not 0, the
//             run's cell number (b >> 4) - 1 is skipped (a gap).
//     kind 1, one cell: [x][y] takes the colour, or becomes empty when bit 3
//             of a is set.
//     kind 2, a fill: each cell takes a stone with b % 101 percent chance
//             (so 100 fills the board), Cross with c % 101 percent, from a
//             small generator seeded with d; cells not drawn keep their value.
//     kind 3, a run of empty cells, as kind 0 without the colour.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "act.h"
#include "engine_output.h"
#include "main.h"
#include "search.h"
#include "shape_score.h"
#include "utils.h"

namespace {

using Board = Pieces[BoardSize][BoardSize];

// The literal search runs Evaluate through the matcher once per empty cell
// (and per pair of cells two plies deep), the slow part of an input.
constexpr int MaxEmptyForSearch = 4;

constexpr int HeaderBytes = 3;
constexpr int StepBytes = 4;

struct Case {
  Board board;
  Pieces colour;
  Pieces extraStone;
  int x;
  int y;
  int depth;
  int stoneX = -1;  // where the extra stone went, -1 before it is placed or on a full board
  int stoneY = -1;
};

constexpr int Steps[8][2] = {{1, 0}, {0, 1}, {1, 1}, {-1, 1}, {-1, 0}, {0, -1}, {-1, -1}, {1, -1}};

void DrawRun(Board board, int x, int y, const int* step, int length, int gap, Pieces value) {
  for (int k = 0; k < length && IsOnBoard(x, y); ++k, x += step[0], y += step[1])
    if (k != gap) board[x][y] = value;
}

Case Decode(const std::uint8_t* data, std::size_t size) {
  Case c;
  std::memset(c.board, 0, sizeof c.board);
  const std::uint8_t flags = size > 0 ? data[0] : 0;
  c.colour = (flags & 1) ? Nought : Cross;
  c.extraStone = (flags & 2) ? Opponent(c.colour) : c.colour;
  c.depth = (flags & 4) ? 2 : 1;
  c.x = size > 1 ? data[1] % BoardSize : 0;
  c.y = size > 2 ? data[2] % BoardSize : 0;
  for (std::size_t at = HeaderBytes; at + StepBytes <= size; at += StepBytes) {
    const std::uint8_t a = data[at], b = data[at + 1], cc = data[at + 2], d = data[at + 3];
    const Pieces colour = (a & 4) ? Nought : Cross;
    const int* step = Steps[(a >> 3) & 7];
    const int x = cc % BoardSize, y = d % BoardSize;
    switch (a % 4) {
      case 0: DrawRun(c.board, x, y, step, 1 + (b & 15), (b >> 4) - 1, colour); break;
      case 1: c.board[x][y] = (a & 8) ? Empty : colour; break;
      case 2: {
        std::uint32_t state = 0x9E3779B9u ^ d;
        for (auto& row : c.board) {
          for (Pieces& cell : row) {
            // A linear congruential step; its high bits are random enough for a board.
            state = state * 1664525u + 1013904223u;
            if ((state >> 16) % 100 < b % 101u)
              cell = ((state >> 8) & 0xFF) % 100 < cc % 101u ? Cross : Nought;
          }
        }
        break;
      }
      default: DrawRun(c.board, x, y, step, 1 + (b & 15), (b >> 4) - 1, Empty); break;
    }
  }
  return c;
}

std::string Show(const Board board) {
  std::string text;
  for (int x = 0; x < BoardSize; ++x) {
    for (int y = 0; y < BoardSize; ++y) text += ".XO"[board[x][y]];
    text += ' ';
    text += std::to_string(x);
    text += '\n';
  }
  return text;
}

std::string Show(const ShapeCounts& counts) {
  std::string text;
  for (int count : counts.of) text += std::to_string(count) + ' ';
  return text;
}

std::string Show(const bool mask[][BoardSize]) {
  std::string text;
  for (int x = 0; x < BoardSize; ++x) {
    for (int y = 0; y < BoardSize; ++y) text += mask[x][y] ? '1' : '.';
    text += '\n';
  }
  return text;
}

const Case* current = nullptr;

[[noreturn]] void Mismatch(const std::string& what, const std::string& fast,
                           const std::string& literal) {
  std::fprintf(stderr,
               "fast and literal routes differ: %s\ncolour %d, cell [%d][%d], extra stone %d "
               "placed on [%d][%d], depth %d\nfast:\n%s\nliteral:\n%s\n"
               "board with the extra stone (x down, y across):\n%s",
               what.c_str(), current->colour, current->x, current->y, current->extraStone,
               current->stoneX, current->stoneY, current->depth, fast.c_str(), literal.c_str(),
               Show(current->board).c_str());
  std::abort();
}

void Expect(bool same, const std::string& what, const std::string& fast,
            const std::string& literal) {
  if (!same) Mismatch(what, fast, literal);
}

// The count report as the counts give it: a header, then the colour's number
// and each count left-adjusted in three columns.
std::string ReportText(Pieces colour, const ShapeCounts& counts) {
  std::ostringstream text;
  text << (colour == Cross ? "X" : "O") << " B5 A4 B4 A3 B3 A2 B2\n" << colour << "  ";
  for (int count : counts.of) {
    std::string field = std::to_string(count);
    if (field.size() < 3) field.resize(3, ' ');
    text << field;
  }
  text << '\n';
  return text.str();
}

// The stones of colour marked in mask, all else cleared.
void MarksOf(const Board board, Pieces colour, const bool mask[][BoardSize],
             bool out[][BoardSize]) {
  for (int x = 0; x < BoardSize; ++x)
    for (int y = 0; y < BoardSize; ++y) out[x][y] = mask[x][y] && board[x][y] == colour;
}

bool SameMask(const bool a[][BoardSize], const bool b[][BoardSize]) {
  return std::memcmp(a, b, sizeof(bool) * BoardSize * BoardSize) == 0;
}

bool HelperIsClear() {
  for (const auto& row : Helper)
    for (bool cell : row)
      if (cell) return false;
  return true;
}

// Places the extra stone and returns the counts of each colour (the colour,
// then the other) that the scorer updated for it, or leaves the board as it is
// on a full board and returns false.
bool PlaceExtraStone(Case& c, ShapeCounts updated[2]) {
  int cell = c.x * BoardSize + c.y;
  int tried = 0;
  while (tried < BoardSize * BoardSize && c.board[cell / BoardSize][cell % BoardSize] != Empty) {
    cell = (cell + 1) % (BoardSize * BoardSize);
    ++tried;
  }
  if (tried == BoardSize * BoardSize) return false;
  c.stoneX = cell / BoardSize;
  c.stoneY = cell % BoardSize;
  ShapeScorer scorer;
  scorer.Load(c.board);
  updated[0] = scorer.CountsWithStone(c.stoneX, c.stoneY, c.extraStone, c.colour);
  updated[1] = scorer.CountsWithStone(c.stoneX, c.stoneY, c.extraStone, Opponent(c.colour));
  c.board[c.stoneX][c.stoneY] = c.extraStone;
  return true;
}

void CheckCountsScoreAndReports(Case& c) {
  const Pieces colours[2] = {c.colour, Opponent(c.colour)};
  ShapeCounts updated[2];
  const bool placed = PlaceExtraStone(c, updated);

  // The literal pass, as EvaluateByCounters runs it: mask cleared once, the
  // colour's seven counters and then the other's. A colour's counters never
  // see the other colour's marks, so these are the counts (and the marks) of
  // each colour's report as well.
  ClearHelper();
  ShapeCounts literal[2];
  literal[0] = CountShapesByCounters(c.board, colours[0]);
  literal[1] = CountShapesByCounters(c.board, colours[1]);
  bool literalMarks[2][BoardSize][BoardSize];
  for (int k = 0; k < 2; ++k) MarksOf(c.board, colours[k], Helper, literalMarks[k]);
  const int literalScore = Weigh(literal[0], literal[1]);

  for (int k = 0; k < 2 && placed; ++k)
    Expect(updated[k] == literal[k],
           "counts of colour " + std::to_string(colours[k]) + " updated for the extra stone",
           Show(updated[k]), Show(literal[k]));

  ShapeScorer scorer;
  scorer.Load(c.board);
  for (int k = 0; k < 2; ++k) {
    const std::string colour = std::to_string(colours[k]);
    Expect(scorer.Counts(colours[k]) == literal[k], "counts of colour " + colour,
           Show(scorer.Counts(colours[k])), Show(literal[k]));

    bool marks[BoardSize][BoardSize] = {};
    scorer.MarkClaimedStones(colours[k], marks);
    Expect(SameMask(marks, literalMarks[k]), "claimed stones of colour " + colour, Show(marks),
           Show(literalMarks[k]));

    // The report itself: Helper full of leftovers before it, which it clears.
    std::memset(Helper, 1, sizeof Helper);
    const std::string text = OutputOf([&] { print_count(c.board, colours[k]); });
    const std::string expected = ReportText(colours[k], literal[k]);
    Expect(text == expected, "report of colour " + colour, text, expected);
    Expect(SameMask(Helper, literalMarks[k]), "Helper after the report of colour " + colour,
           Show(Helper), Show(literalMarks[k]));
  }

  std::memset(Helper, 1, sizeof Helper);
  const int score = Evaluate(c.board, c.colour);
  Expect(score == literalScore, "Evaluate", std::to_string(score), std::to_string(literalScore));
  Expect(HelperIsClear(), "Helper after Evaluate", Show(Helper), "all clear");
}

void CheckSearch(Case& c) {
  int empty = 0;
  for (const auto& row : c.board)
    for (Pieces cell : row) empty += cell == Empty;
  if (empty > MaxEmptyForSearch) return;

  SideToMove = c.colour;
  Board before;
  std::memcpy(before, c.board, sizeof before);
  int literalX = DefaultMoveX, literalY = DefaultMoveY;
  const int literal = alphabetaByCounters(c.board, SearchLowerBound, SearchUpperBound, c.depth,
                                          &literalX, &literalY);
  int fastX = DefaultMoveX, fastY = DefaultMoveY;
  const int fast =
      alphabeta(c.board, SearchLowerBound, SearchUpperBound, c.depth, &fastX, &fastY);
  const std::string depth = " at depth " + std::to_string(c.depth);
  Expect(fast == literal && fastX == literalX && fastY == literalY, "alphabeta" + depth,
         std::to_string(fast) + " on " + std::to_string(fastX) + "," + std::to_string(fastY),
         std::to_string(literal) + " on " + std::to_string(literalX) + "," +
             std::to_string(literalY));
  Expect(std::memcmp(before, c.board, sizeof before) == 0 && SideToMove == c.colour,
         "board and colour after the search", "changed", "as before");

  // Move plays and announces the literal search's cell (the default on a full
  // board); it searches one ply deep.
  if (c.depth != SearchDepth) return;
  const std::string reply = OutputOf([&] { Move(c.board); });
  const std::string expected = std::to_string(literalX) + "," + std::to_string(literalY) + "\n";
  Expect(reply == expected && c.board[literalX][literalY] == c.colour &&
             SideToMove == Opponent(c.colour),
         "Move", reply, expected);
  std::memcpy(c.board, before, sizeof before);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Case c;
  c = Decode(data, size);
  current = &c;

  CheckCountsScoreAndReports(c);
  CheckSearch(c);

  ClearHelper();
  SideToMove = Cross;
  current = nullptr;
  return 0;
}
