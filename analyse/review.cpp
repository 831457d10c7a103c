#include "review.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "analysis.h"
#include "json_text.h"
#include "utils.h"

namespace {

bool Contains(const std::vector<BoardCell>& cells, BoardCell cell) {
  return std::find(cells.begin(), cells.end(), cell) != cells.end();
}

int ValueOf(const Analysis& analysis, BoardCell cell) {
  for (const CellValue& entry : analysis.cells)
    if (entry.x == cell.x && entry.y == cell.y) return entry.value;
  assert(false && "the cell is empty");
  return 0;
}

// Whether the move just played on board by mover, who had a forced win
// before it, keeps one; certain is cleared when a bound left it unsure.
bool KeepsWin(Pieces board[][BoardSize], Pieces mover, bool five, bool onLine,
              const ForcedWinBounds& bounds, bool& certain) {
  if (five || onLine) return true;
  const std::vector<BoardCell> fives = FiveCells(board, mover);
  // With no five to threaten, or one the opponent can ignore by making its
  // own, the opponent is free: no longer a win by fours.
  if (fives.empty() || !FiveCells(board, Opponent(mover)).empty()) return false;
  if (fives.size() >= 2) return true;
  const BoardCell block = fives.front();
  board[block.x][block.y] = Opponent(mover);
  const ForcedWin after = FindForcedWin(board, mover, bounds);
  board[block.x][block.y] = Empty;
  certain = after.complete;
  return !after.line.empty();
}

void AppendCell(std::string& out, BoardCell cell) {
  AppendCellStart(out, cell.x, cell.y);
  out += ']';
}

}  // namespace

GameReview ReviewGame(const std::vector<BoardCell>& moves, const ForcedWinBounds& bounds) {
  GameReview review;
  review.bounds = bounds;
  review.plies.reserve(moves.size());
  LinePosition position;
  std::memset(position.board, 0, sizeof position.board);
  position.toMove = Cross;
  Pieces(*board)[BoardSize] = position.board;
  // The mover's forced win before its move is the opponent's after the move
  // before, so each search serves two plies.
  ForcedWin moverWin = FindForcedWin(board, Cross, bounds);

  for (const BoardCell& move : moves) {
    assert(IsOnBoard(move.x, move.y) && board[move.x][move.y] == Empty);
    const Pieces mover = position.toMove;
    const Pieces opponent = Opponent(mover);
    PlyReview ply;
    ply.move = move;

    const Analysis analysis = Analyse(position);
    ply.value = ValueOf(analysis, move);
    ply.rank = 1 + static_cast<int>(std::count_if(
                       analysis.cells.begin(), analysis.cells.end(),
                       [&](const CellValue& cell) { return cell.value > ply.value; }));
    ply.choice = {analysis.bestX, analysis.bestY};
    ply.choiceValue = ValueOf(analysis, ply.choice);
    // A value is the score after the stone for its player, and the score is
    // antisymmetric, so Cross's view is the value or its negative.
    ply.score = mover == Cross ? ply.value : -ply.value;

    const std::vector<BoardCell> moverFives = FiveCells(board, mover);
    const std::vector<BoardCell> opponentFives = FiveCells(board, opponent);
    ply.five = Contains(moverFives, move);
    ply.missedFive = !moverFives.empty() && !ply.five;
    ply.unansweredFour = !opponentFives.empty() && !ply.five && !Contains(opponentFives, move);

    board[move.x][move.y] = mover;
    position.toMove = opponent;
    bool keptCertain = true;
    if (!moverWin.line.empty())
      ply.keptWin =
          KeepsWin(board, mover, ply.five, move == moverWin.line.front(), bounds, keptCertain);
    ForcedWin opponentAfter = FindForcedWin(board, opponent, bounds);
    // The opponent's forced win at its last turn. A stone of the mover can
    // only take lines from the opponent, never give it one, so "before" is
    // the opponent's own turn, before the move that answered it.
    static const ForcedWin none{{}, true, 0};
    const ForcedWin& opponentBefore = review.plies.empty() ? none : review.plies.back().win;
    // After a five the game is over: nothing is given away.
    ply.gaveWin = !ply.five && opponentBefore.line.empty() && !opponentAfter.line.empty();
    const bool gaveCertain = ply.five || !opponentBefore.line.empty() ||
                             (opponentAfter.line.empty() && opponentAfter.complete) ||
                             (opponentBefore.complete && opponentAfter.complete);
    ply.complete = moverWin.complete && keptCertain && gaveCertain;
    ply.win = std::move(moverWin);
    moverWin = std::move(opponentAfter);
    review.plies.push_back(std::move(ply));
  }
  return review;
}

std::string GameReviewJson(const GameReview& review) {
  std::string out = "{\"bounds\":{\"fours\":";
  AppendInt(out, review.bounds.fours);
  out += ",\"nodes\":";
  AppendInt(out, review.bounds.nodes);
  out += "},\"plies\":";
  AppendList(out, review.plies.size(), [&](std::size_t i) {
    const PlyReview& ply = review.plies[i];
    out += "{\"move\":";
    AppendCell(out, ply.move);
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
    out += ",\"five\":";
    AppendBool(out, ply.five);
    out += ",\"missed_five\":";
    AppendBool(out, ply.missedFive);
    out += ",\"unanswered_four\":";
    AppendBool(out, ply.unansweredFour);
    out += ",\"vcf\":";
    if (ply.win.line.empty())
      out += "null";
    else
      AppendList(out, ply.win.line.size(),
                 [&](std::size_t k) { AppendCell(out, ply.win.line[k]); });
    out += ",\"vcf_complete\":";
    AppendBool(out, ply.win.complete);
    out += ",\"kept_win\":";
    if (ply.keptWin)
      AppendBool(out, *ply.keptWin);
    else
      out += "null";
    out += ",\"gave_win\":";
    AppendBool(out, ply.gaveWin);
    out += ",\"complete\":";
    AppendBool(out, ply.complete);
    out += '}';
  });
  out += '}';
  return out;
}

std::string ReviewLine(std::string_view line) {
  line = WithoutCarriageReturn(line);
  std::vector<BoardCell> moves;
  std::string error;
  if (!ParseMoves(line, moves, error)) return ErrorJson(error);
  return GameReviewJson(ReviewGame(moves));
}
