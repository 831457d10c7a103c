#include "review.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "analysis.h"
#include "json_text.h"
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

// Whether mover, who had a forced win (before's line) and has just played
// move on board, still has one whatever the opponent replies; certain is
// cleared when a bound left the answer unsure.
bool KeepsWin(Pieces board[][BoardSize], Pieces mover, BoardCell move, bool five,
              const ForcedWin& before, GameRule rule, const FactBounds& bounds, bool& certain) {
  // The line's own first move keeps the line.
  if (five || move == before.line.front()) return true;
  const Pieces opponent = Opponent(mover);
  if (!FiveCells(board, opponent, rule).empty()) return false;  // the opponent makes five
  const std::vector<BoardCell> fives = FiveCells(board, mover, rule);
  if (fives.size() >= 2) return true;  // whichever is blocked, the other is made
  if (fives.size() == 1) {
    // The block is the only reply that does not lose at once.
    const BoardCell block = fives.front();
    board[block.x][block.y] = opponent;
    const SideWins after = FindWins(board, mover, rule, bounds);
    board[block.x][block.y] = Empty;
    certain = Certain(after) || Found(after);
    return Found(after);
  }
  // No five is threatened, so every cell is a reply to meet. The cells of
  // the line the move left come first: a reply there is the likeliest to
  // prove the win gone, which one reply is enough to do.
  std::vector<BoardCell> replies;
  for (const BoardCell& cell : before.line)
    if (board[cell.x][cell.y] == Empty && !Contains(replies, cell)) replies.push_back(cell);
  for (int x = 0; x < BoardSize; ++x)
    for (int y = 0; y < BoardSize; ++y)
      if (board[x][y] == Empty && !Contains(replies, {x, y})) replies.push_back({x, y});
  const long budget = ReplyBudget * bounds.threats.nodes;
  long spent = 0;
  bool unsure = false;
  for (const BoardCell& reply : replies) {
    if (spent > budget) {
      unsure = true;
      break;
    }
    board[reply.x][reply.y] = opponent;
    ForcedWin win = FindThreatWin(board, mover, bounds.threats, bounds.fours, rule);
    spent += win.nodes;
    if (win.line.empty() && !win.complete) {
      // Cut short by its bounds: a win by fours, searched deeper, still counts.
      win = FindForcedWin(board, mover, bounds.fours, rule);
      spent += win.nodes;
      win.complete = false;
    }
    board[reply.x][reply.y] = Empty;
    if (!win.line.empty()) continue;
    if (win.complete) return false;  // this reply leaves no win: proved
    unsure = true;
  }
  if (unsure) {
    certain = false;
    return false;
  }
  return true;
}

}  // namespace

GameReview ReviewGame(const std::vector<BoardCell>& moves, int opening, GameRule rule,
                      const FactBounds& bounds) {
  assert(opening >= 0 && static_cast<std::size_t>(opening) <= moves.size());
  GameReview review;
  review.rule = rule;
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
  LinePosition position = PositionOf({});
  Pieces(*board)[BoardSize] = position.board;
  const auto searched = [&](int k) { return k >= opening - 1; };
  if (searched(0)) before[0] = FindWins(board, Cross, rule, bounds);

  for (int i = 0; i < n; ++i) {
    const BoardCell move = moves[i];
    assert(IsOnBoard(move.x, move.y) && board[move.x][move.y] == Empty);
    const Pieces mover = position.toMove;
    const Pieces opponent = Opponent(mover);
    PlyReview& ply = review.plies[i];
    ply.move = move;
    ply.opening = i < opening;

    if (!ply.opening) {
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

      moverFives[i] = FiveCells(board, mover, rule);
      opponentFives[i] = FiveCells(board, opponent, rule);
      ply.five = Contains(moverFives[i], move);
      ply.missedFive = !moverFives[i].empty() && !ply.five;
      ply.unansweredFour = !opponentFives[i].empty() && !ply.five && !Contains(opponentFives[i], move);
    }

    board[move.x][move.y] = mover;
    position.toMove = opponent;
    if (searched(i + 1)) before[i + 1] = FindWins(board, opponent, rule, bounds);
    if (ply.opening) continue;

    ply.win = before[i];
    bool keptCertain = true;
    if (Found(ply.win)) {
      ply.keptWin =
          KeepsWin(board, mover, move, ply.five, ply.win.threats, rule, bounds, keptCertain);
      ply.missedWin = !*ply.keptWin;
    }
    // The opponent's forced win at its last turn. A stone of the mover can
    // only take lines from the opponent, never give it one, so "before" is
    // the opponent's own turn, before the move that answered it.
    static const SideWins none{{{}, true, 0}, {{}, true, 0}};
    const SideWins& opponentBefore = i == 0 ? none : before[i - 1];
    const SideWins& opponentAfter = before[i + 1];
    // After a five the game is over: nothing is given away.
    ply.gaveWin = !ply.five && !Found(opponentBefore) && Found(opponentAfter);
    const bool gaveCertain = ply.five || Found(opponentBefore) ||
                             (!Found(opponentAfter) && Certain(opponentAfter)) ||
                             (Certain(opponentBefore) && Certain(opponentAfter));
    ply.complete = Certain(ply.win) && keptCertain && gaveCertain;
  }

  // Made wins look two plies on; the balance one; the episodes look back to
  // the mover's last move.
  for (int i = opening; i < n; ++i) {
    PlyReview& ply = review.plies[i];
    // Halved apart so that two scores near the int's end cannot overflow.
    ply.balance = i + 1 < n ? ply.score / 2 + review.plies[i + 1].score / 2 : ply.score;
    if (!Found(ply.win) && !ply.five && i + 2 <= n && !review.plies[i + 1].five) {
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

namespace {

void AppendSince(std::string& out, const PlyReview& ply) {
  out += '{';
  bool first = true;
  for (const auto& [name, since] : {std::pair<const char*, int>{"missed_five", ply.missedFiveSince},
                                    {"missed_win", ply.missedWinSince},
                                    {"unanswered_four", ply.unansweredFourSince}}) {
    if (since < 0) continue;
    if (!first) out += ',';
    first = false;
    out += '"';
    out += name;
    out += "\":";
    AppendInt(out, since);
  }
  out += '}';
}

}  // namespace

std::string GameReviewJson(const GameReview& review) {
  std::string out = "{\"rule\":\"";
  out += RuleName(review.rule);
  out += "\",\"opening\":";
  AppendInt(out, review.opening);
  out += ",\"bounds\":";
  AppendBounds(out, review.bounds);
  out += ",\"plies\":";
  AppendList(out, review.plies.size(), [&](std::size_t i) {
    const PlyReview& ply = review.plies[i];
    out += "{\"move\":";
    AppendCell(out, ply.move);
    if (ply.opening) {
      out += ",\"opening\":true}";
      return;
    }
    out += ",\"value\":";
    AppendInt(out, ply.value);
    out += ",\"rank\":";
    AppendInt(out, ply.rank);
    out += ",\"choice\":";
    AppendCell(out, ply.choice);
    out += ",\"choice_value\":";
    AppendInt(out, ply.choiceValue);
    out += ",\"score\":";
    AppendInt(out, ply.score);
    out += ",\"balance\":";
    AppendInt(out, ply.balance);
    out += ",\"five\":";
    AppendBool(out, ply.five);
    out += ",\"missed_five\":";
    AppendBool(out, ply.missedFive);
    out += ",\"unanswered_four\":";
    AppendBool(out, ply.unansweredFour);
    out += ',';
    AppendWinMembers(out, ply.win);
    out += ",\"kept_win\":";
    if (ply.keptWin)
      AppendBool(out, *ply.keptWin);
    else
      out += "null";
    out += ",\"missed_win\":";
    AppendBool(out, ply.missedWin);
    out += ",\"made_win\":";
    AppendBool(out, ply.madeWin);
    out += ",\"gave_win\":";
    AppendBool(out, ply.gaveWin);
    out += ",\"complete\":";
    AppendBool(out, ply.complete);
    out += ",\"since\":";
    AppendSince(out, ply);
    out += '}';
  });
  out += '}';
  return out;
}

std::string ReviewLine(std::string_view line, GameRule rule) {
  GameLine game;
  std::string error;
  if (!ParseGameLine(WithoutCarriageReturn(line), game, error)) return ErrorJson(error);
  return GameReviewJson(
      ReviewGame(game.moves, game.opening.value_or(0), game.rule.value_or(rule)));
}
