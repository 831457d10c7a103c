#include "threat_win.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <vector>

#include "line_board.h"

namespace {

using namespace line_board;

// The search by threats. A position is one with the attacker to move; its
// budget n is the most threats the attacker may still make before a win by
// fours, which settles a position at any budget (the search by fours keeps
// its own bound). Deepening the budget one threat at a time gives the
// shortest line first.
class ThreatSearch {
 public:
  ThreatSearch(const Pieces board[][BoardSize], Pieces attacker, const ThreatWinBounds& bounds,
               const ForcedWinBounds& fourBounds, GameRule rule, const CellSet* playable)
      : board_(board, attacker, rule, playable),
        maxNodes_(bounds.nodes),
        fours_(board_, nodes_, maxNodes_, true),
        bounds_(bounds),
        fourBounds_(fourBounds) {}

  ForcedWin Run() {
    ForcedWin result;
    for (int n = 0; n <= bounds_.threats; ++n) {
      if (Attack(n)) {
        // The line may take as many positions again as the proof did; the
        // table holds the proof, so it rarely needs more than a few.
        maxNodes_ = nodes_ + bounds_.nodes;
        fours_.Resume();
        outOfNodes_ = false;
        std::vector<int> line;
        BuildLine(n, line);
        for (int cell : line) result.line.push_back(CellOf(cell));
        result.complete = true;
        break;
      }
      if (OutOfNodes()) break;
    }
    if (result.line.empty() && !OutOfNodes()) result.complete = true;
    result.nodes = nodes_;
    return result;
  }

 private:
  struct Known {
    int won = INT_MAX;  // the least budget it was won with
    int failed = -1;    // the most budget it was lost with
  };

  bool OutOfNodes() const { return outOfNodes_ || fours_.OutOfNodes(); }

  // What the table knows of this position, the attacker to move, or nullptr.
  // Only positions that Attack read the table for have entries, so an entry
  // says what Attack would answer here.
  const Known* KnownHere() { return table_.Find(board_.Key()); }

  // The attacker's threats here, ascending: when the defender has a five to
  // make, only its block may be one; otherwise only a cell the failed search
  // by fours depended on (dep) may be one, as a stone anywhere else leaves
  // that search, and so its failure, as it was: such a stone makes no four
  // (a four's window is one the search read) and no win by fours.
  std::vector<int> Candidates(const CellSet& dep, int defenderFiveCount,
                              const int defenderFives[2]) const {
    std::vector<int> cells;
    if (defenderFiveCount == 1) {
      cells.push_back(defenderFives[0]);
      return cells;
    }
    for (int cell = 0; cell < Cells; ++cell)
      if (dep.test(cell) && board_.At(cell) == Free) cells.push_back(cell);
    return cells;
  }

  // The candidates, the likeliest threats first: whether a position is won
  // does not depend on the order its threats are tried in, only the work
  // does, as a won position stops at its first winning threat. A cell scores
  // by the attacker's stones in the windows through it that the defender has
  // not entered, a window of more stones weighing much more; ties keep the
  // ascending order. (The principal line is built in the plain order.)
  std::vector<int> Ordered(std::vector<int> cells) const {
    if (cells.size() < 2) return cells;
    constexpr int Weight[FiveLength] = {0, 1, 4, 16, 64};
    std::vector<std::pair<int, int>> scored;
    scored.reserve(cells.size());
    for (int cell : cells) {
      int score = 0;
      for (int i = 0; i < Windows().throughCount[cell]; ++i) {
        const int w = Windows().through[cell][i];
        if (board_.Count(Defender, w) == 0) score += Weight[board_.Count(Attacker, w)];
      }
      scored.push_back({-score, cell});
    }
    std::sort(scored.begin(), scored.end());
    for (std::size_t i = 0; i < cells.size(); ++i) cells[i] = scored[i].second;
    return cells;
  }

  // True when the attacker, to move, wins within n threats.
  bool Attack(int n) {
    int fives[2];
    if (board_.FiveCells(Attacker, fives) > 0) return true;
    int defenderFives[2];
    const int defenderFiveCount = board_.FiveCells(Defender, defenderFives);
    if (defenderFiveCount == 2) return false;
    Known& known = table_[board_.Key()];
    if (known.won <= n) return true;
    if (known.failed >= n) return false;
    if (nodes_ >= maxNodes_) {
      outOfNodes_ = true;
      return false;
    }
    ++nodes_;

    CellSet dep;
    if (fours_.Wins(fourBounds_.fours, &dep)) {
      table_[board_.Key()].won = 0;
      return true;
    }
    if (OutOfNodes()) return false;
    bool won = false;
    if (n > 0)
      for (int threat : Ordered(Candidates(dep, defenderFiveCount, defenderFives))) {
        won = TryThreat(threat, n, nullptr);
        if (won || OutOfNodes()) break;
      }
    if (OutOfNodes()) return false;
    // The table may have grown since known was taken.
    Known& entry = table_[board_.Key()];
    if (won)
      entry.won = std::min(entry.won, n);
    else
      entry.failed = std::max(entry.failed, n);
    return won;
  }

  // The defender's replies after the attacker's threat, the attacker to move
  // again: when the move is a four, its five cell; otherwise the line by
  // fours the attacker would have, moving again, in line.
  struct Replies {
    int fourGap = NoCell;
    std::vector<int> line;
  };

  // True when threat, by the attacker to move, is a threat that wins within
  // n: every reply of the defender leaves a win within n - 1. When line is
  // given and the threat wins, the defender's most resisting reply and the
  // budget it leaves are put there.
  bool TryThreat(int threat, int n, std::pair<int, int>* chosen) {
    board_.Put(threat, Attacker);
    bool won = false;
    int made[2];
    const int madeCount = board_.FivesThrough(threat, Attacker, made);
    if (madeCount == 2) {
      won = true;  // a search by fours that ran finds this first
      if (chosen != nullptr) *chosen = {made[0], 0};
    } else if (madeCount == 1) {
      // A four: any reply but its five cell loses to the five at once.
      board_.Put(made[0], Defender);
      won = Attack(n - 1);
      if (won && chosen != nullptr) *chosen = {made[0], LeastBudget(n - 1)};
      board_.Take(made[0]);
    } else if (fours_.Wins(fourBounds_.fours, nullptr, threat)) {
      won = AllRepliesLose(fours_.Line(), n, chosen);
    }
    board_.Take(threat);
    return won;
  }

  // After a threat that is no four, with the attacker's line by fours line
  // (were it to move again): true when every reply of the defender leaves a
  // win within n - 1.
  //
  // Pruning, exact: a reply that leaves line a forced win by fours, replayed
  // stone by stone (every attacker stone a four with the same answer, the
  // defender never given a five to make), loses at once, since a win by fours
  // wins at any budget. A reply can break the line only by taking one of its
  // cells or by giving the defender a five to make somewhere along it, that
  // is by filling a window where the defender has three stones and the
  // attacker none at some point of the line; every other reply leaves each
  // position of the line reading the same, so it is not even replayed.
  //
  // Order: the answer is the same whatever order the replies are tried in,
  // only the work differs, so when no line is asked for, a reply likely to
  // refute goes first: one the table already knows refutes (its position was
  // lost within n - 1), then the last reply that refuted a threat at this
  // budget. When a line is asked for, the order stays the plain one, so the
  // most resisting reply of equals is the same first one.
  bool AllRepliesLose(std::vector<int> line, int n, std::pair<int, int>* chosen) {
    std::vector<int> breakers = Breakers(line);
    if (chosen == nullptr) {
      for (int reply : breakers) {
        if (board_.At(reply) != Free) continue;
        board_.Put(reply, Defender);
        const Known* known = KnownHere();
        const bool refutes = known != nullptr && known->failed >= n - 1 && !Replays(line);
        board_.Take(reply);
        if (refutes) {
          killer_[n] = reply;
          return false;
        }
      }
      const auto killer = std::find(breakers.begin(), breakers.end(), killer_[n]);
      if (killer != breakers.end()) std::rotate(breakers.begin(), killer, killer + 1);
    }
    int best = -1;
    for (int reply : breakers) {
      if (board_.At(reply) != Free) continue;
      board_.Put(reply, Defender);
      bool lost = Replays(line);
      if (!lost) lost = Attack(n - 1);
      if (lost && chosen != nullptr && !Replays(line)) {
        // The most resisting reply is the one that leaves the attacker the
        // longest win; of equals, the first.
        const int budget = LeastBudget(n - 1);
        if (budget > best) {
          best = budget;
          *chosen = {reply, budget};
        }
      }
      board_.Take(reply);
      if (!lost) {
        killer_[n] = reply;
        return false;
      }
    }
    assert(chosen == nullptr || best >= 0);
    return true;
  }

  // The cells a reply must take to have a chance of breaking line: the
  // line's own, in its order (a block of the line's first four is the likely
  // refutation, so it is tried first), then, ascending, those of every window
  // where the defender has three stones and the attacker none at some point
  // of the line.
  std::vector<int> Breakers(const std::vector<int>& line) {
    CellSet cells;
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (i % 2 == 0) {
        for (int w : board_.Hot(Defender))
          if (board_.Count(Defender, w) == FiveLength - 2) cells |= Windows().mask[w];
      }
      if (i + 1 < line.size()) board_.Put(line[i], i % 2 == 0 ? Attacker : Defender);
    }
    for (std::size_t i = line.size() - 1; i-- > 0;) board_.Take(line[i]);
    std::vector<int> out;
    CellSet taken;
    for (int cell : line)
      if (!taken.test(cell)) {
        taken.set(cell);
        out.push_back(cell);
      }
    for (int cell = 0; cell < Cells; ++cell)
      if (cells.test(cell) && !taken.test(cell)) out.push_back(cell);
    return out;
  }

  // True when line, the attacker to move, replays here as a forced win by
  // fours: every attacker stone but the last a four whose only five cell (or
  // one of two) is the defender's next stone, each made with the defender
  // having no five to make but the one it blocks, and the last a five.
  bool Replays(const std::vector<int>& line) {
    std::size_t put = 0;
    bool holds = false;
    for (std::size_t i = 0; i < line.size(); i += 2) {
      const int move = line[i];
      if (board_.At(move) != Free) break;
      if (i + 1 == line.size()) {
        holds = board_.MakesFive(move, Attacker);
        break;
      }
      int defenderFives[2];
      const int defenderFiveCount = board_.FiveCells(Defender, defenderFives);
      if (defenderFiveCount == 2 || (defenderFiveCount == 1 && defenderFives[0] != move)) break;
      board_.Put(move, Attacker);
      ++put;
      int made[2];
      const int madeCount = board_.FivesThrough(move, Attacker, made);
      const int reply = line[i + 1];
      if (madeCount == 0 || (made[0] != reply && (madeCount < 2 || made[1] != reply)) ||
          board_.At(reply) != Free)
        break;
      board_.Put(reply, Defender);
      ++put;
    }
    while (put > 0) board_.Take(line[--put]);
    return holds;
  }

  // The least budget within which the attacker, to move, wins, knowing that
  // it wins within n; n when the nodes run out before it is settled.
  int LeastBudget(int n) {
    for (int k = 0; k < n; ++k) {
      if (Attack(k)) return k;
      if (OutOfNodes()) return n;
    }
    return n;
  }

  // The principal line of a position the attacker wins within n and no less:
  // of the first threat that wins, the defender's most resisting reply, and
  // so on; a win by fours is given by its shortest line.
  void BuildLine(int n, std::vector<int>& line) {
    int fives[2];
    if (board_.FiveCells(Attacker, fives) > 0) {
      line.push_back(fives[0]);
      return;
    }
    if (n == 0) {
      const ForcedWin fours = fours_.Shortest(fourBounds_.fours);
      for (const BoardCell& c : fours.line) line.push_back(c.x * BoardSize + c.y);
      return;
    }
    int defenderFives[2];
    const int defenderFiveCount = board_.FiveCells(Defender, defenderFives);
    CellSet dep;
    fours_.Wins(fourBounds_.fours, &dep);
    for (int threat : Candidates(dep, defenderFiveCount, defenderFives)) {
      std::pair<int, int> chosen{NoCell, 0};
      if (!TryThreat(threat, n, &chosen)) {
        if (OutOfNodes()) return;
        continue;
      }
      line.insert(line.end(), {threat, chosen.first});
      board_.Put(threat, Attacker);
      board_.Put(chosen.first, Defender);
      BuildLine(chosen.second, line);
      board_.Take(chosen.first);
      board_.Take(threat);
      return;
    }
  }

  LineBoard board_;
  long nodes_ = 0;
  long maxNodes_;
  FourSearch fours_;
  const ThreatWinBounds bounds_;
  const ForcedWinBounds fourBounds_;
  PositionTable<Known> table_;
  // By budget, the defender's reply that last refuted a threat.
  std::vector<int> killer_ = std::vector<int>(bounds_.threats + 1, NoCell);
  bool outOfNodes_ = false;
};

}  // namespace

ForcedWin FindThreatWin(const Pieces board[][BoardSize], Pieces attacker,
                        const ThreatWinBounds& bounds, const ForcedWinBounds& fourBounds,
                        GameRule rule) {
  assert(attacker == Cross || attacker == Nought);
  assert(bounds.threats >= 0 && bounds.nodes >= 0);
  ThreatSearch search(board, attacker, bounds, fourBounds, rule, nullptr);
  return search.Run();
}

ForcedWin FindThreatWinWithin(const Pieces board[][BoardSize], Pieces attacker,
                              const bool playable[BoardSize][BoardSize],
                              const ThreatWinBounds& bounds, const ForcedWinBounds& fourBounds,
                              GameRule rule) {
  assert(attacker == Cross || attacker == Nought);
  CellSet cells;
  for (int x = 0; x < BoardSize; ++x)
    for (int y = 0; y < BoardSize; ++y)
      if (playable[x][y]) cells.set(x * BoardSize + y);
  ThreatSearch search(board, attacker, bounds, fourBounds, rule, &cells);
  return search.Run();
}
