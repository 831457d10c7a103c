#include "analysis.h"

#include <algorithm>
#include <cstring>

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
    analysis.facts = FactsOf(position.board, position.toMove, options.rule);
  }
  return analysis;
}

std::string AnalyseLine(std::string_view line, const AnalyseOptions& options) {
  GameLine game;
  std::string error;
  if (!ParseGameLine(WithoutCarriageReturn(line), game, error)) return ErrorJson(error);
  if (game.opening) return ErrorJson("opening=N marks a game's opening stones, for --review only");
  AnalyseOptions lineOptions = options;
  lineOptions.rule = game.rule.value_or(options.rule);
  return AnalysisJson(Analyse(PositionOf(game.moves), lineOptions));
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
