// quorna-analyse's work on one line: a position given as moves, turned into
// the engine's view of it (shape counts, score, the value of every empty cell
// and the cell it would play, and on request what each cell's value is made
// of) written as one JSON object.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "board.h"
#include "facts.h"
#include "game_rule.h"
#include "answer_json.h"
#include "line_input.h"
#include "shape_score.h"

struct CellValue {
  int x;
  int y;
  int value;
};

// The counts of both colours on the board with a stone of the colour to move
// on [x][y]: the figures a cell's value is weighed from.
struct CellCounts {
  int x;
  int y;
  ShapeCounts cross;
  ShapeCounts nought;
};

// What an answer holds beyond its plain members.
struct AnalyseOptions {
  bool explain = false;  // the weights, every cell's CellCounts and the facts
  bool review = false;   // each line is a game, answered move by move (review.h)
  // The rule the facts are judged by, unless a line names its own (rule=NAME).
  GameRule rule = GameRule::Freestyle;
  // The board's size, unless a line names its own (size=N).
  int size = BoardSize;
  bool help = false;  // --help: the usage and the words of a line, nothing else
};

// What the engine sees in a position. The engine plays 20 by 20 only, so on
// a board of another size it has no opinion: only toMove, size and, when
// explained, the facts are filled in.
struct Analysis {
  Pieces toMove;
  int size = BoardSize;
  bool opinion = true;  // the engine's view below was asked for (a 20 by 20 board)
  ShapeCounts cross;   // the counts of the d picture's X line
  ShapeCounts nought;  // and of its O line
  int score;           // Evaluate for the colour to move
  std::vector<CellValue> cells;  // every empty cell in the search's scan order
  int bestX;           // Move's cell
  int bestY;
  bool explained = false;         // the answer carries the weights and explain
  std::vector<CellCounts> explain;  // when explained: one per entry of cells, same order
  PositionFacts facts;              // when explained
};

// The line of moves that gives board: Cross and Nought stones interleaved in
// scan order, Cross first, each move followed by a blank. Only a board with
// as many Cross stones as Nought, or one more, comes back as it was.
std::string LineOfMoves(const Pieces board[][BoardSize]);

// The engine's view of position by its fast route (on a 20 by 20 board),
// with explain the facts under the options' rule as well. SideToMove is as on entry and Helper all
// clear when it returns.
Analysis Analyse(const LinePosition& position, const AnalyseOptions& options = {});

// The answer to one input line (its line feed already taken off; a carriage
// return at its end is dropped): moves, after the words ParseGameLine reads.
std::string AnalyseLine(std::string_view line, const AnalyseOptions& options = {});

// The answer to one line as options ask: AnalyseLine's, or with review
// ReviewLine's (review.h).
std::string AnswerLine(std::string_view line, const AnalyseOptions& options);

// Answers every line of in on out, one JSON line each (AnswerLine), flushing
// after each, until the end of in. A last line without a line feed is
// answered too.
void AnalyseStream(std::istream& in, std::ostream& out, const AnalyseOptions& options = {});

// Reads the tool's arguments, args[0] to args[count - 1] (the program's name
// left out). Returns false and sets error, naming the argument at fault, on
// anything but --help, --explain, --review (each may be repeated, but
// --explain and --review not both given), --rule NAME (or --rule=NAME), NAME
// freestyle, standard or renju, and --size N (or --size=N), N from 5 to 22.
bool ParseArguments(int count, const char* const args[], AnalyseOptions& options,
                    std::string& error);

// The usage line that follows an argument error.
inline constexpr const char* AnalyseUsage =
    "usage: quorna-analyse [--explain | --review] [--rule freestyle|standard] [--size N] [--help]";

// The text --help writes: the usage and what a line may hold.
extern const char* const AnalyseHelp;
