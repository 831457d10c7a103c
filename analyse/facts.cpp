#include "facts.h"

#include "utils.h"

namespace {

// Whether some line of five cells holds two stones of colour and none of the
// other side. Without one, colour cannot make a four in one move, so no move
// of it is a threat (a five, a four, or a move after which it would win by
// fours, which needs a four to make) and it has no forced win of either kind.
bool HasTwoInAnOpenWindow(const SizedBoard& board, Pieces colour) {
  constexpr int Steps[4][2] = {{0, 1}, {1, 0}, {1, 1}, {1, -1}};
  for (const auto& step : Steps)
    for (int x = 0; x < board.size; ++x)
      for (int y = 0; y < board.size; ++y) {
        if (!board.Holds(x + 4 * step[0], y + 4 * step[1])) continue;
        int mine = 0;
        bool blocked = false;
        for (int k = 0; k < 5 && !blocked; ++k) {
          const Pieces piece = board[x + k * step[0]][y + k * step[1]];
          mine += piece == colour;
          blocked = piece != colour && piece != Empty;
        }
        if (!blocked && mine >= 2) return true;
      }
  return false;
}

}  // namespace

SideWins FindWins(ThreatSolver& solver, const SizedBoard& board, Pieces attacker,
                  const FactBounds& bounds) {
  SideWins wins;
  if (!HasTwoInAnOpenWindow(board, attacker)) {
    wins.fours.complete = wins.threats.complete = true;
    return wins;
  }
  wins.fours = solver.Fours(board, attacker, bounds.fours);
  wins.threats = solver.Threats(board, attacker, bounds.threats);
  // A win by fours is a win by threats, and of two lines as short, the one
  // by fours is shown: every reply in it is forced, so it is the plainer to
  // follow. It also stands should the threat search's bounds have cut it
  // short of the line by fours.
  if (!wins.fours.line.empty() &&
      (wins.threats.line.empty() || wins.fours.line.size() <= wins.threats.line.size())) {
    const long nodes = wins.threats.nodes;
    wins.threats = wins.fours;
    wins.threats.nodes = nodes;
  }
  return wins;
}

PositionFacts FactsOf(const SizedBoard& board, Pieces toMove, GameRule rule,
                      const FactBounds& bounds) {
  PositionFacts facts;
  facts.rule = rule;
  facts.bounds = bounds;
  facts.crossFives = FiveCells(board, Cross, rule);
  facts.noughtFives = FiveCells(board, Nought, rule);
  ThreatSolver solver(rule, board.size);
  facts.toMove = FindWins(solver, board, toMove, bounds);
  facts.other = FindWins(solver, board, Opponent(toMove), bounds);
  const std::vector<BoardCell>& mine = toMove == Cross ? facts.crossFives : facts.noughtFives;
  const std::vector<BoardCell>& theirs = toMove == Cross ? facts.noughtFives : facts.crossFives;
  facts.forcedFive = !mine.empty();
  facts.forced = facts.forcedFive ? mine : theirs;
  return facts;
}
