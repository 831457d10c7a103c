#include "review.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <optional>

#include "analysis.h"
#include "answer_json.h"
#include "utils.h"

namespace {

// A move that threatens no five leaves the opponent a free reply, and every
// reply must be met by a win again; the searches of those replies may spend
// this many times a threat search's own node cap before the answer is left
// unsure.
constexpr long ReplyBudget = 4;

bool Contains(const std::vector<BoardCell>& cells, BoardCell cell) {
  return std::find(cells.begin(), cells.end(), cell) != cells.end();
}

bool Shares(const std::vector<BoardCell>& a, const std::vector<BoardCell>& b) {
  return std::any_of(a.begin(), a.end(), [&](BoardCell cell) { return Contains(b, cell); });
}

int ValueOf(const Analysis& analysis, BoardCell cell) {
  for (const CellValue& entry : analysis.cells)
    if (entry.x == cell.x && entry.y == cell.y) return entry.value;
  assert(false && "the cell is empty");
  return 0;
}

bool Found(const SideWins& wins) { return !wins.threats.line.empty(); }
bool Certain(const SideWins& wins) { return wins.threats.complete && wins.fours.complete; }

// The cells where a stone of attacker's opponent may take away attacker's
// forced win win (attacker to move next, just searched on solver within
// moves): when it is a win by fours, only the cells that can break its line
// (ThreatSolver::FourLineBreakers); otherwise the cells its proof reads
// (ThreatSolver::WinZone), or every empty cell when that proof could not be
// followed: a stone anywhere else leaves a win. Those of first (a line, the
// likeliest to matter) come first.
std::vector<BoardCell> CellsThatMatter(ThreatSolver& solver, const SizedBoard& board,
                                       Pieces attacker, const ForcedWin& win, int moves,
                                       const std::vector<BoardCell>& first) {
  std::vector<BoardCell> cells;
  if (!win.line.empty() && solver.FourLineBreakers(board, attacker, win.line, cells)) return cells;
  std::vector<BoardCell> zone;
  const bool zoned = !win.line.empty() && solver.WinZone(board, attacker, moves, zone);
  const auto matters = [&](BoardCell cell) { return !zoned || Contains(zone, cell); };
  cells.clear();
  for (const BoardCell& cell : first)
    if (board[cell.x][cell.y] == Empty && matters(cell) && !Contains(cells, cell))
      cells.push_back(cell);
  for (int x = 0; x < board.size; ++x)
    for (int y = 0; y < board.size; ++y)
      if (board[x][y] == Empty && matters({x, y}) && !Contains(cells, {x, y}))
        cells.push_back({x, y});
  return cells;
}

// What a stone of attacker's opponent on one of cells (but skip) does to
// attacker's forced win, attacker to move after it: the first cell found
// after which attacker has none (proved), if any; unsure when a search was
// cut, or the searches spent budget nodes, before every cell was settled.
struct Stop {
  std::optional<BoardCell> cell;
  bool unsure = false;
};

// What a stone of colour on the empty cell is under rule: a foul only of
// Black's under renju, Allowed for every other.
renju::Verdict VerdictFor(GameRule rule, const SizedBoard& board, BoardCell cell, Pieces colour) {
  if (rule != GameRule::Renju || colour != Cross) return renju::Verdict::Allowed;
  renju::Board judge(board.size);
  for (int x = 0; x < board.size; ++x)
    for (int y = 0; y < board.size; ++y) judge.Set(x, y, board[x][y]);
  return judge.Classify(cell.x, cell.y);
}

bool IsFoulFor(GameRule rule, const SizedBoard& board, BoardCell cell, Pieces colour) {
  return renju::IsFoul(VerdictFor(rule, board, cell, colour));
}

Stop FirstStop(ThreatSolver& solver, SizedBoard& board, Pieces attacker,
               const std::vector<BoardCell>& cells, std::optional<BoardCell> skip,
               const FactBounds& bounds, long budget) {
  Stop stop;
  long spent = 0;
  for (const BoardCell& cell : cells) {
    if ((skip && cell == *skip) || board[cell.x][cell.y] != Empty) continue;
    if (spent > budget) {
      stop.unsure = true;
      break;
    }
    // Under renju a foul is no move of Black's: it stops nothing.
    if (IsFoulFor(solver.Rule(), board, cell, Opponent(attacker))) continue;
    board[cell.x][cell.y] = Opponent(attacker);
    ForcedWin win = solver.Threats(board, attacker, bounds.threats);
    spent += win.nodes;
    if (win.line.empty() && !win.complete) {
      // Cut short by its bounds: a win by fours, searched deeper, still counts.
      win = solver.Fours(board, attacker, bounds.fours);
      spent += win.nodes;
      win.complete = false;
    }
    board[cell.x][cell.y] = Empty;
    if (!win.line.empty()) continue;
    if (!win.complete) {
      stop.unsure = true;
      continue;
    }
    stop.cell = cell;  // this stone leaves no win: proved
    stop.unsure = false;
    return stop;
  }
  return stop;
}

// Whether mover, who had a forced win (before's line) and has just played
// move on board, still has one whatever the opponent replies; certain is
// cleared when a bound left the answer unsure.
bool KeepsWin(ThreatSolver& solver, SizedBoard& board, Pieces mover, BoardCell move, bool five,
              const ForcedWin& before, const FactBounds& bounds, bool& certain) {
  const GameRule rule = solver.Rule();
  // The line's own first move keeps the line.
  if (five || move == before.line.front()) return true;
  const Pieces opponent = Opponent(mover);
  if (!FiveCells(board, opponent, rule).empty()) return false;  // the opponent makes five
  const std::vector<BoardCell> fives = FiveCells(board, mover, rule);
  if (fives.size() >= 2) return true;  // whichever is blocked, the other is made
  if (fives.size() == 1) {
    // The block is the only reply that does not lose at once; under renju a
    // block that is a foul of Black's is none.
    const BoardCell block = fives.front();
    if (IsFoulFor(rule, board, block, opponent)) return true;
    board[block.x][block.y] = opponent;
    const SideWins after = FindWins(solver, board, mover, bounds);
    board[block.x][block.y] = Empty;
    certain = Certain(after) || Found(after);
    return Found(after);
  }
  // No five is threatened, so every cell is a reply to meet: the cells of
  // the line the move left come first, as a reply there is the likeliest to
  // prove the win gone, which one reply is enough to do; and when the
  // mover, were it to move again, would win by fours, only the replies that
  // can break that line.
  const ForcedWin again = solver.Threats(board, mover, bounds.threats);
  const Stop stop =
      FirstStop(solver, board, mover,
                CellsThatMatter(solver, board, mover, again, bounds.threats.moves, before.line),
                std::nullopt, bounds, ReplyBudget * bounds.threats.nodes);
  if (stop.cell) return false;
  if (stop.unsure) {
    certain = false;
    return false;
  }
  return true;
}

// The proofs that another move would have kept the game may spend this many
// times a threat search's own node cap before the standing is left unknown.
constexpr long StandingBudget = 8;

// The standing of mover before move on board (the move not yet on it), whose
// forced wins there are moverWins, the opponent's after the move
// opponentAfter. When the move lets the opponent win and another would not
// have, that other (the first found) is put in saving.
Standing StandingOf(ThreatSolver& solver, SizedBoard& board, Pieces mover, BoardCell move,
                    bool five, const SideWins& moverWins, const SideWins& opponentAfter,
                    const FactBounds& bounds, std::optional<BoardCell>& saving) {
  if (five || Found(moverWins)) return Standing::Won;
  if (!Found(opponentAfter))
    return Certain(opponentAfter) && Certain(moverWins) ? Standing::Open : Standing::Unknown;
  // The move played lets the opponent win: did every other?
  const GameRule rule = solver.Rule();
  const Pieces opponent = Opponent(mover);
  const std::vector<BoardCell> theirFives = FiveCells(board, opponent, rule);
  if (theirFives.size() >= 2) return Standing::Lost;  // one stone blocks one five
  std::vector<BoardCell> moves;
  if (theirFives.size() == 1) {
    moves = theirFives;  // any other move lets the five be made
  } else {
    // The opponent's win were it to move now; a move that cannot break it
    // when it is a win by fours leaves it winning.
    const ForcedWin theirs = solver.Threats(board, opponent, bounds.threats);
    moves = CellsThatMatter(solver, board, opponent, theirs, bounds.threats.moves, theirs.line);
  }
  const Stop stop = FirstStop(solver, board, opponent, moves, move, bounds,
                              StandingBudget * bounds.threats.nodes);
  if (stop.cell) {
    saving = stop.cell;
    return Certain(moverWins) ? Standing::Open : Standing::Unknown;
  }
  return stop.unsure ? Standing::Unknown : Standing::Lost;
}

}  // namespace

GameReview ReviewGame(const LinePosition& start, bool setup, const std::vector<BoardCell>& moves,
                      int opening, GameRule rule, const FactBounds& bounds) {
  assert(opening >= 0 && static_cast<std::size_t>(opening) <= moves.size());
  GameReview review;
  review.rule = rule;
  review.size = start.board.size;
  review.opinion = start.board.size == BoardSize;
  if (setup) review.setup = start;
  review.bounds = bounds;
  review.opening = opening;
  const int n = static_cast<int>(moves.size());
  review.plies.resize(moves.size());

  // before[k]: the forced wins of the side to move before ply k (k == n: the
  // final position). The mover's wins before its move are the opponent's
  // after the move before, so each search serves two plies; none is needed
  // before the last opening stone.
  std::vector<SideWins> before(moves.size() + 1);
  std::vector<std::vector<BoardCell>> moverFives(moves.size()), opponentFives(moves.size());
  LinePosition position = start;
  SizedBoard& board = position.board;
  const auto searched = [&](int k) { return k >= opening - 1; };
  ThreatSolver solver(rule, board.size);
  if (searched(0)) before[0] = FindWins(solver, board, position.toMove, bounds);
  // The first mover's opponent's forced wins before the first move, as if
  // it were to move: none on an empty board, but a position set up by hand
  // may hold one, and then the first move gives nothing away that was not
  // already given.
  static const SideWins none{{{}, true, 0}, {{}, true, 0}};
  const SideWins startOpponent =
      opening == 0 ? FindWins(solver, board, Opponent(position.toMove), bounds) : none;

  for (int i = 0; i < n; ++i) {
    const BoardCell move = moves[i];
    assert(board.Holds(move.x, move.y) && board[move.x][move.y] == Empty);
    const Pieces mover = position.toMove;
    const Pieces opponent = Opponent(mover);
    PlyReview& ply = review.plies[i];
    ply.move = move;
    ply.opening = i < opening;
    if (review.foulPly >= 0) {
      // The game ended on a foul: the rest is placed, not judged.
      ply.afterEnd = true;
      board[move.x][move.y] = mover;
      position.toMove = opponent;
      continue;
    }
    if (!ply.opening) {
      const renju::Verdict verdict = VerdictFor(rule, board, move, mover);
      if (renju::IsFoul(verdict)) {
        ply.foul = verdict;
        review.foulPly = i;
      }
    }
    const bool foul = renju::IsFoul(ply.foul);

    if (!ply.opening && review.opinion) {
      const Analysis analysis = Analyse(position);
      ply.value = ValueOf(analysis, move);
      ply.rank = 1 + static_cast<int>(std::count_if(
                         analysis.cells.begin(), analysis.cells.end(),
                         [&](const CellValue& cell) { return cell.value > ply.value; }));
      ply.choice = {analysis.bestX, analysis.bestY};
      ply.choiceValue = ValueOf(analysis, ply.choice);
      // A value is the score after the stone for its player, and the score
      // is antisymmetric, so Cross's view is the value or its negative.
      ply.score = mover == Cross ? ply.value : -ply.value;
    }
    if (!ply.opening) {
      moverFives[i] = FiveCells(board, mover, rule);
      opponentFives[i] = FiveCells(board, opponent, rule);
      ply.five = Contains(moverFives[i], move);
      ply.missedFive = !moverFives[i].empty() && !ply.five;
      ply.unansweredFour =
          !opponentFives[i].empty() && !ply.five && !Contains(opponentFives[i], move);
    }

    board[move.x][move.y] = mover;
    position.toMove = opponent;
    if (searched(i + 1) && !foul) before[i + 1] = FindWins(solver, board, opponent, bounds);
    if (ply.opening) continue;
    // A foul hands the opponent the game, as a win it has at once would.
    const SideWins wonAtOnce{{{move}, true, 0}, {{move}, true, 0}};
    const SideWins& opponentAfter = foul ? wonAtOnce : before[i + 1];

    ply.win = before[i];
    bool keptCertain = true;
    if (Found(ply.win)) {
      ply.keptWin = !foul && KeepsWin(solver, board, mover, move, ply.five, ply.win.threats,
                                      bounds, keptCertain);
      ply.missedWin = !*ply.keptWin;
    }
    board[move.x][move.y] = Empty;
    ply.standing = StandingOf(solver, board, mover, move, ply.five, before[i], opponentAfter,
                              bounds, ply.saving);
    board[move.x][move.y] = mover;
    // The opponent's forced win at its last turn. A stone of the mover can
    // only take lines from the opponent, never give it one, so "before" is
    // the opponent's own turn, before the move that answered it.
    const SideWins& opponentBefore = i == 0 ? startOpponent : before[i - 1];
    // After a five the game is over: nothing is given away. A win the
    // opponent had and let go is given back by a move after which it has one
    // again, when another move was proved to keep the game (saving).
    ply.gaveWin = !ply.five && Found(opponentAfter) && (!Found(opponentBefore) || ply.saving);
    const bool gaveCertain = ply.five || Found(opponentBefore) || ply.saving ||
                             (!Found(opponentAfter) && Certain(opponentAfter)) ||
                             (Certain(opponentBefore) && Certain(opponentAfter));
    ply.complete = Certain(ply.win) && keptCertain && gaveCertain;
  }

  // Made wins look two plies on; the balance one; the episodes look back to
  // the mover's last move.
  const int judged = review.foulPly >= 0 ? review.foulPly + 1 : n;
  for (int i = opening; i < judged; ++i) {
    PlyReview& ply = review.plies[i];
    // Halved apart so that two scores near the int's end cannot overflow.
    ply.balance = i + 1 < judged ? ply.score / 2 + review.plies[i + 1].score / 2 : ply.score;
    // A win is made when it stands whatever the reply; a foul in reply is
    // no test of that.
    if (!Found(ply.win) && !ply.five && i + 2 <= judged && !review.plies[i + 1].five &&
        !renju::IsFoul(review.plies[i + 1].foul) && !renju::IsFoul(ply.foul)) {
      const SideWins& next = before[i + 2];
      ply.madeWin = Found(next);
      ply.complete = ply.complete && (Found(next) || Certain(next));
    }
    const PlyReview* last = i - 2 >= opening ? &review.plies[i - 2] : nullptr;
    if (ply.missedFive)
      ply.missedFiveSince = last && last->missedFive && Shares(moverFives[i], moverFives[i - 2])
                                ? last->missedFiveSince
                                : i;
    if (ply.unansweredFour)
      ply.unansweredFourSince =
          last && last->unansweredFour && Shares(opponentFives[i], opponentFives[i - 2])
              ? last->unansweredFourSince
              : i;
    if (ply.missedWin) ply.missedWinSince = last && last->missedWin ? last->missedWinSince : i;
  }
  return review;
}

GameReview ReviewGame(const std::vector<BoardCell>& moves, int opening, GameRule rule,
                      const FactBounds& bounds) {
  return ReviewGame(PositionOf(std::vector<BoardCell>()), false, moves, opening, rule, bounds);
}

std::string ReviewLine(std::string_view line, GameRule rule, int size) {
  GameLine game;
  std::string error;
  if (!ParseGameLine(WithoutCarriageReturn(line), game, error, size)) return ErrorJson(error);
  return GameReviewJson(ReviewGame(StartOf(game), game.HasSetup(), game.moves,
                                   game.opening.value_or(0), game.rule.value_or(rule)));
}
