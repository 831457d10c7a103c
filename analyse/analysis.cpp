#include "analysis.h"

#include <algorithm>

#include "act.h"
#include "answer_json.h"
#include "main.h"
#include "search.h"
#include "utils.h"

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

namespace {

// The engine's view of position (20 by 20), with explain each cell's counts.
void AddOpinion(const LinePosition& position, bool explain, Analysis& analysis) {
  // The values and the choice are the last ply's, which is Move's whole
  // search only while it looks one ply deep.
  static_assert(SearchDepth == 1, "best is the one-ply search's choice");

  // The search works on a board it may change and on SideToMove; both are
  // put back, so the caller's game state is untouched.
  Pieces board[BoardSize][BoardSize];
  CopyToEngineBoard(position.board, board);
  ShapeScorer scorer;
  scorer.Load(board);
  analysis.cross = scorer.Counts(Cross);
  analysis.nought = scorer.Counts(Nought);
  analysis.score = Evaluate(board, position.toMove);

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

  if (!explain) return;
  // Counted apart from the search's own scoring, from the same loaded
  // position, so that a value and its counts are two readings that the
  // weights must join, not one figure written twice.
  analysis.explain.reserve(analysis.cells.size());
  for (const CellValue& cell : analysis.cells)
    analysis.explain.push_back({cell.x, cell.y,
                                scorer.CountsWithStone(cell.x, cell.y, position.toMove, Cross),
                                scorer.CountsWithStone(cell.x, cell.y, position.toMove, Nought)});
}

}  // namespace

Analysis Analyse(const LinePosition& position, const AnalyseOptions& options) {
  Analysis analysis;
  analysis.toMove = position.toMove;
  analysis.size = position.board.size;
  // The engine is never run on a board it does not play.
  analysis.opinion = position.board.size == BoardSize;
  if (analysis.opinion) AddOpinion(position, options.explain, analysis);
  if (options.explain) {
    analysis.explained = true;
    analysis.facts = FactsOf(position.board, position.toMove, options.rule);
  }
  return analysis;
}

std::string AnalyseLine(std::string_view line, const AnalyseOptions& options) {
  GameLine game;
  std::string error;
  if (!ParseGameLine(WithoutCarriageReturn(line), game, error, options.size))
    return ErrorJson(error);
  if (game.opening) return ErrorJson("opening=N marks a game's opening stones, for --review only");
  AnalyseOptions lineOptions = options;
  lineOptions.rule = game.rule.value_or(options.rule);
  return AnalysisJson(Analyse(PositionOf(game), lineOptions));
}

bool ParseArguments(int count, const char* const args[], AnalyseOptions& options,
                    std::string& error) {
  for (int i = 0; i < count; ++i) {
    const std::string_view arg = args[i];
    if (arg == "--explain") {
      options.explain = true;
    } else if (arg == "--review") {
      options.review = true;
    } else if (arg == "--rule" || arg.rfind("--rule=", 0) == 0) {
      std::string_view name;
      if (arg == "--rule") {
        if (i + 1 == count) {
          error = "--rule needs a rule: " + std::string(RuleNames);
          return false;
        }
        name = args[++i];
      } else {
        name = arg.substr(std::string_view("--rule=").size());
      }
      if (!ParseRule(name, options.rule)) {
        error = "unknown rule: " + std::string(name) + " (" + std::string(RuleNames) + ")";
        return false;
      }
    } else if (arg == "--size" || arg.rfind("--size=", 0) == 0) {
      std::string_view value;
      if (arg == "--size") {
        if (i + 1 == count) {
          error = "--size needs a board size from 5 to 22";
          return false;
        }
        value = args[++i];
      } else {
        value = arg.substr(std::string_view("--size=").size());
      }
      if (!ParseBoardSize(value, options.size)) {
        error = "--size needs a board size from 5 to 22, not " + std::string(value);
        return false;
      }
    } else if (arg == "--help") {
      options.help = true;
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

const char* const AnalyseHelp =
    "usage: quorna-analyse [--explain | --review] [--rule freestyle|standard|renju] [--size N] [--help]\n"
    "\n"
    "Reads lines on standard input and writes one JSON answer a line on standard output.\n"
    "A line is a position (or with --review a game): words that say how to read it, then\n"
    "the moves x,y in the order played, Black (X) first unless the line says otherwise.\n"
    "\n"
    "Words before the moves, in any order:\n"
    "  rule=freestyle|standard|renju\n"
    "                           the rule of the facts (else --rule's, else freestyle)\n"
    "  size=N                   the board is N by N, N from 5 to 22 (else --size's, else 20)\n"
    "  b:x,y  w:x,y             a Black or White stone set up before the moves (any number)\n"
    "  to_move=black|white      who plays first after the setup (else Black, unless Black\n"
    "                           has more setup stones than White)\n"
    "  opening=N                with --review: the first N moves are opening stones\n"
    "\n"
    "  --explain  with each position, what every cell's value is made of and the exact facts\n"
    "  --review   each line is a game, answered move by move; setup stones are not judged\n"
    "The engine's own opinion is given on 20 by 20 boards only.\n"
    "Example, Black to play and win: size=15 b:7,7 b:7,8 b:7,9 w:6,6 w:8,6 to_move=black\n";
