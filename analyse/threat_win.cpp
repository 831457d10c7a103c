#include "threat_win.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <vector>

#include "line_board.h"

namespace {

using namespace line_board;

// What the tables have proved of a position with the attacker to move.
struct Known {
  int won = INT_MAX;  // the fewest moves it was won within
  int failed = 0;     // the most moves it was proved not won within
  int best = NoCell;  // the threat that won within won moves, or ByFours
};

constexpr int ByFours = -2;  // won by the search by fours alone

// The most positions of a proof followed for its zone (WinZone).
constexpr long ZoneWalk = 20000;

// The most fours of the defender's own win searched for, to refute a threat.
constexpr int TheirFours = 10;

// Entries a table may hold when a search begins; one search adds at most one
// per position it visits, so the node cap bounds the rest. With the default
// cap both tables stay under about 130 MB together.
constexpr std::size_t TableEntries = std::size_t{1} << 17;

}  // namespace

// The search by threats. A position is one with the attacker to move; its
// budget d is the most moves the attacker may still make, its five included.
// Deepening the budget one move at a time gives the shortest win first.
struct ThreatSolver::Impl {
  Impl(GameRule rule, int size, const CellSet* playable)
      : board(rule, size, playable),
        fours(board, nodes, maxNodes, true),
        theirFours(board, nodes, maxNodes, false, Defender),
        theirDependence(board, nodes, maxNodes, true, Defender) {}

  ForcedWin Fours(const SizedBoard& b, Pieces attacker, const ForcedWinBounds& bounds) {
    Begin(b, attacker, bounds.nodes, 0);
    ForcedWin win = fours.Shortest(bounds.fours);
    win.nodes = nodes;
    return win;
  }

  ForcedWin Threats(const SizedBoard& b, Pieces attacker, const ThreatWinBounds& bounds) {
    Begin(b, attacker, bounds.nodes, bounds.moves);
    ForcedWin result;
    bool won = false;
    for (int d = 1; d <= bounds.moves; ++d) {
      if (Attack(d)) {
        won = true;
        // The line follows the proof, which the tables hold, so it needs no
        // cap of its own; only the searches for the most resisting replies
        // have one (buildCap), and when it cuts one, the reply chosen still
        // loses within the moves said, only perhaps not the most slowly.
        building = true;
        buildCap = bounds.nodes;
        maxNodes = LONG_MAX;
        Resume();
        std::vector<int> line;
        BuildLine(d, line);
        building = false;
        if (EndsInWin(line)) {
          for (int cell : line) result.line.push_back(CellOf(cell));
          result.complete = true;
        }
        // else no line could be shown for the win, which is then not told:
        // unknown says less than was proved, never more.
        assert(!result.line.empty() && "a proved win's line replays");
        break;
      }
      if (OutOfNodes()) break;
    }
    if (!won && !OutOfNodes()) result.complete = true;
    result.nodes = nodes;
    return result;
  }

  void Begin(const SizedBoard& b, Pieces attacker, long cap, int moves) {
    board.Load(b, attacker);
    if (table.Size() > TableEntries) table.Clear();
    fours.Trim(TableEntries);
    theirFours.Trim(TableEntries);
    theirDependence.Trim(TableEntries);
    nodes = 0;
    maxNodes = cap;
    Resume();
    killer.assign(static_cast<std::size_t>(moves) + 1, NoCell);
  }

  void Resume() {
    outOfNodes = false;
    fours.Resume();
    theirFours.Resume();
    theirDependence.Resume();
  }

  bool OutOfNodes() const {
    return outOfNodes || fours.OutOfNodes() || theirFours.OutOfNodes() ||
           theirDependence.OutOfNodes();
  }

  // The attacker's threats here, ascending: when the defender has a five to
  // make, only its block may be one; otherwise only a cell the failed search
  // by fours depended on (dep) may be one, as a stone anywhere else leaves
  // that search, and so its failure, as it was: such a stone makes no four
  // (a four's window is one the search read) and no win by fours.
  //
  // And when the defender, were it to move, would win by fours, a move that
  // is no four and cannot break that line (Breakers) lets it do so, so only
  // fours and the cells of its breakers are left.
  std::vector<int> Candidates(const CellSet& dep, int defenderFiveCount, const int defenderFives[2],
                              const std::vector<int>* theirLine) {
    std::vector<int> cells;
    if (defenderFiveCount == 1) {
      cells.push_back(defenderFives[0]);
      return cells;
    }
    CellSet allowed = dep;
    if (theirLine != nullptr) {
      CellSet keep;
      for (int w : board.Hot(Attacker))
        if (board.Count(Attacker, w) == FiveLength - 2) keep |= board.Table().mask[w];
      for (int cell : Breakers(*theirLine, Defender)) keep.set(cell);
      allowed &= keep;
    }
    for (int cell = 0; cell < Cells; ++cell)
      if (allowed.test(cell) && board.At(cell) == Free) cells.push_back(cell);
    return cells;
  }

  // The candidates, the likeliest threats first (first, the one that won
  // this position within more moves, if one did): whether a position is won
  // does not depend on the order its threats are tried in, only the work
  // does, as a won position stops at its first winning threat. A cell scores
  // by the attacker's stones in the windows through it that the defender has
  // not entered, a window of more stones weighing much more; ties keep the
  // ascending order.
  std::vector<int> Ordered(std::vector<int> cells, int hint) const {
    if (cells.size() < 2) return cells;
    constexpr int Weight[FiveLength] = {0, 1, 4, 16, 64};
    std::vector<std::pair<int, int>> scored;
    scored.reserve(cells.size());
    for (int cell : cells) {
      int score = cell == hint ? INT_MAX / 2 : 0;
      for (int i = 0; i < board.Table().throughCount[cell]; ++i) {
        const int w = board.Table().through[cell][i];
        if (board.Count(Defender, w) == 0) score += Weight[board.Count(Attacker, w)];
      }
      scored.push_back({-score, cell});
    }
    std::sort(scored.begin(), scored.end());
    for (std::size_t i = 0; i < cells.size(); ++i) cells[i] = scored[i].second;
    return cells;
  }

  // True when the attacker, to move, wins within d moves.
  bool Attack(int d) {
    if (d <= 0) return false;
    int fives[2];
    if (board.FiveCells(Attacker, fives) > 0) return true;
    if (d == 1) return false;
    int defenderFives[2];
    const int defenderFiveCount = board.FiveCells(Defender, defenderFives);
    if (defenderFiveCount == 2) return false;
    int hint = NoCell;
    if (const Known* known = table.Find(board.Key()); known != nullptr) {
      if (known->won <= d) return true;
      if (known->failed >= d) return false;
      hint = known->best;
    }
    if (nodes >= maxNodes) {
      outOfNodes = true;
      return false;
    }
    ++nodes;

    CellSet dep;
    if (fours.Wins(d - 1, &dep)) {
      Record(d, ByFours);
      return true;
    }
    if (OutOfNodes()) return false;
    // Within two moves only fours can win (a four, then the five), and the
    // search by fours has tried them all. Any other threat needs a reply and
    // then at least a four and a five.
    int winning = NoCell;
    if (d >= 3) {
      const bool theirs = defenderFiveCount == 0 && theirFours.Wins(TheirFours, nullptr);
      if (OutOfNodes()) return false;
      const std::vector<int> theirLine = theirs ? theirFours.Line() : std::vector<int>();
      for (int threat :
           Ordered(Candidates(dep, defenderFiveCount, defenderFives, theirs ? &theirLine : nullptr),
                   hint)) {
        if (TryThreat(threat, d, nullptr, !theirs && defenderFiveCount == 0)) {
          winning = threat;
          break;
        }
        if (OutOfNodes()) return false;
      }
    }
    if (winning != NoCell) {
      Record(d, winning);
      return true;
    }
    Known& entry = table[board.Key()];
    entry.failed = std::max(entry.failed, d);
    return false;
  }

  void Record(int d, int best) {
    Known& entry = table[board.Key()];
    if (d < entry.won) {
      entry.won = d;
      entry.best = best;
    }
  }

  // True when threat, by the attacker to move, wins within d: every reply of
  // the defender leaves a win within d - 1. When chosen is given and the
  // threat wins, the defender's most resisting reply and the moves it leaves
  // the attacker are put there.
  //
  // theirsFailed says that the defender, were it to move before the threat,
  // would not win by fours (within TheirFours): under the freestyle rule a
  // stone of the attacker only takes lines from the defender or gives the
  // attacker fives the defender must answer, so the defender does not win by
  // fours after the threat either. Under the standard rule a stone of the
  // attacker can turn one of its own fives into a six and so free the
  // defender, so there it is searched again.
  bool TryThreat(int threat, int d, std::pair<int, int>* chosen, bool theirsFailed = false) {
    // Under renju a foul is no threat: Black may not play it.
    if (board.IsFoul(threat, Attacker)) return false;
    board.Put(threat, Attacker);
    bool won = false;
    int made[2];
    const int madeCount = board.FivesThrough(threat, Attacker, made);
    if (madeCount == 2) {
      // Whichever the defender blocks, the other is made.
      won = true;
      if (chosen != nullptr) *chosen = {made[0], 1};
    } else if (madeCount == 1 && board.IsFoul(made[0], Defender)) {
      // Under renju, a four of White's whose only block is a foul for
      // Black: Black loses there or anywhere else. The game ends on that
      // block (0 moves left).
      won = true;
      if (chosen != nullptr) *chosen = {made[0], 0};
    } else if (madeCount == 1) {
      // A four: any reply but its five cell loses to the five at once. The
      // defender has no five of its own to make instead: it had none, or
      // this stone took its only cell.
      board.Put(made[0], Defender);
      won = Attack(d - 1);
      if (won && chosen != nullptr) *chosen = {made[0], LeastBudget(d - 1)};
      board.Take(made[0]);
    } else if (d >= 3 && fours.Wins(d - 2, nullptr, threat)) {
      // A threat to win by fours within d - 1 moves, were the attacker to
      // move again. It gives the defender a free move: when the defender
      // wins by fours from here, its fours come first, each answered or
      // lost to, and the threat fails.
      const std::vector<int> line = fours.Line();
      const bool theirs = !(theirsFailed && board.Rule() == GameRule::Freestyle) &&
                          theirFours.Wins(TheirFours, nullptr);
      won = !theirs && !OutOfNodes() && AllRepliesLose(line, d, chosen);
    }
    board.Take(threat);
    return won;
  }

  // After a threat that is no four, with the attacker's line by fours line
  // (were it to move again, within d - 1 moves): true when every reply of the
  // defender leaves a win within d - 1.
  //
  // Pruning, exact: a reply that leaves line a forced win by fours, replayed
  // stone by stone (every attacker stone a four with the same answer, the
  // defender never given a five to make), loses within d - 1. A reply can
  // break the line only by taking one of its cells or by giving the defender
  // a five to make somewhere along it, that is by filling a window where the
  // defender has three stones and the attacker none at some point of the
  // line (a four's window holds only the attacker's stones and its five
  // cell, so no other reply touches it); every other reply leaves each
  // position of the line reading the same, so it is not even replayed.
  //
  // Order: the answer is the same whatever order the replies are tried in,
  // only the work differs, so when no line is asked for, a reply likely to
  // refute goes first: one the table already knows refutes, then the last
  // reply that refuted a threat at this budget.
  bool AllRepliesLose(std::vector<int> line, int d, std::pair<int, int>* chosen) {
    std::vector<int> breakers = Breakers(line);
    if (chosen == nullptr) {
      for (int reply : breakers) {
        if (board.At(reply) != Free || board.IsFoul(reply, Defender)) continue;
        board.Put(reply, Defender);
        const Known* known = table.Find(board.Key());
        const bool refutes = known != nullptr && known->failed >= d - 1 && !Replays(line);
        board.Take(reply);
        if (refutes) {
          killer[d] = reply;
          return false;
        }
      }
      const auto killed = std::find(breakers.begin(), breakers.end(), killer[d]);
      if (killed != breakers.end()) std::rotate(breakers.begin(), killed, killed + 1);
    }
    int best = -1;
    for (int reply : breakers) {
      // Under renju a foul is no defence of Black's: it loses at once.
      if (board.At(reply) != Free || board.IsFoul(reply, Defender)) continue;
      board.Put(reply, Defender);
      const bool lost = Replays(line) || Attack(d - 1);
      if (lost && chosen != nullptr) {
        // The most resisting reply leaves the attacker the longest win; of
        // equals, the first.
        const int budget = LeastBudget(d - 1);
        if (budget > best) {
          best = budget;
          *chosen = {reply, budget};
        }
      }
      board.Take(reply);
      if (!lost) {
        killer[d] = reply;
        return false;
      }
    }
    assert(chosen == nullptr || best >= 0);
    // Every other reply leaves line winning, so the attacker's shortest win
    // after it is at most line's moves, but it may be longer than after any
    // breaker: a reply that takes a quicker win's cell and leaves line whole
    // can be the most resisting. So when a line is asked for and the
    // breakers leave less, the others are measured too.
    const int lineMoves = static_cast<int>(line.size() + 1) / 2;
    if (chosen != nullptr && best < lineMoves) {
      CellSet tried;
      for (int reply : breakers) tried.set(reply);
      for (int reply = 0; reply < Cells && best < lineMoves; ++reply) {
        if (tried.test(reply) || board.At(reply) != Free || board.IsFoul(reply, Defender)) continue;
        board.Put(reply, Defender);
        const int budget = LeastBudget(d - 1);
        board.Take(reply);
        if (budget > best) {
          best = budget;
          *chosen = {reply, budget};
        }
      }
    }
    return true;
  }

  // The cells a reply must take to have a chance of breaking line: the
  // line's own, in its order (a block of the line's first four is the likely
  // refutation, so it is tried first), then, ascending, those of every window
  // where the defender has three stones and the attacker none at some point
  // of the line.
  //
  // maker is the side whose line it is: the attacker's, or the defender's
  // own (the breakers then are the attacker's).
  std::vector<int> Breakers(const std::vector<int>& line, Side maker = Attacker) {
    const Side breaker = Opponent(maker);
    const bool renju = board.Rule() == GameRule::Renju;
    CellSet cells;
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (i % 2 == 0) {
        for (int w : board.Hot(breaker))
          if (board.Count(breaker, w) == FiveLength - 2 && board.Count(maker, w) == 0)
            cells |= board.Table().mask[w];
      }
      // Under renju a stone on a cell that the verdict on a move of Black's
      // was read from may turn that move into a foul, or Black's forced foul
      // at the end of a line of White's into a block (renju.h): those cells
      // may break the line too. A block of Black's within a line of White's
      // turned into a foul only ends the line sooner.
      const bool judged = i % 2 == 0 || i + 1 == line.size();
      if (renju && judged && board.At(line[i]) == Free)
        board.IsFoul(line[i], i % 2 == 0 ? maker : breaker, &cells);
      if (i + 1 < line.size()) board.Put(line[i], i % 2 == 0 ? maker : breaker);
    }
    for (std::size_t i = line.size() - 1; i-- > 0;) board.Take(line[i]);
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
  // having no five to make but the one it blocks, and the last a five; or,
  // under renju, the last a four of White's whose only five cell, the line's
  // last, is a foul for Black. No move of Black's in it is a foul.
  bool Replays(const std::vector<int>& line) {
    std::size_t put = 0;
    bool holds = false;
    for (std::size_t i = 0; i < line.size(); i += 2) {
      const int move = line[i];
      if (board.At(move) != Free) break;
      if (i + 1 == line.size()) {
        holds = board.MakesFive(move, Attacker);
        break;
      }
      int defenderFives[2];
      const int defenderFiveCount = board.FiveCells(Defender, defenderFives);
      if (defenderFiveCount == 2 || (defenderFiveCount == 1 && defenderFives[0] != move)) break;
      if (board.IsFoul(move, Attacker)) break;
      board.Put(move, Attacker);
      ++put;
      int made[2];
      const int madeCount = board.FivesThrough(move, Attacker, made);
      const int reply = line[i + 1];
      if (madeCount == 0 || (made[0] != reply && (madeCount < 2 || made[1] != reply)) ||
          board.At(reply) != Free)
        break;
      if (i + 2 == line.size()) {
        holds = madeCount == 1 && board.IsFoul(reply, Defender);
        break;
      }
      board.Put(reply, Defender);
      ++put;
    }
    while (put > 0) board.Take(line[--put]);
    return holds;
  }

  // The fewest moves within which the attacker, to move, wins, knowing that
  // it wins within n; n when a cap cuts the search before it is settled.
  int LeastBudget(int n) {
    const long savedCap = maxNodes;
    if (building) maxNodes = nodes + buildCap;
    int least = n;
    for (int k = 1; k < n; ++k) {
      if (Attack(k)) {
        least = k;
        break;
      }
      if (OutOfNodes()) break;
    }
    maxNodes = savedCap;
    Resume();
    return least;
  }

  // The principal line of a position the attacker wins within d: the threat
  // the proof found, the defender's most resisting reply, and so on; a win by
  // fours is given by its shortest line.
  void BuildLine(int d, std::vector<int>& line) {
    if (d <= 0) return;  // the game ended on the reply before: a foul
    int fives[2];
    if (board.FiveCells(Attacker, fives) > 0) {
      line.push_back(fives[0]);
      return;
    }
    // A reply that left a line by fours replaying was proved lost without a
    // search of its own, so its position may have no entry yet: it is
    // searched now (the line has no cap: the win is known).
    const Known* known = table.Find(board.Key());
    if (known == nullptr || known->won > d) {
      if (!Attack(d)) return;
      known = table.Find(board.Key());
      if (known == nullptr || known->won > d) return;
    }
    const int best = known->best;
    if (best != ByFours && (best == NoCell || board.At(best) != Free)) return;
    if (best == ByFours) {
      const ForcedWin byFours = fours.Shortest(d - 1);
      for (const BoardCell& c : byFours.line) line.push_back(CellAt(c));
      return;
    }
    std::pair<int, int> chosen{NoCell, 0};
    if (!TryThreat(best, d, &chosen)) return;
    line.insert(line.end(), {best, chosen.first});
    board.Put(best, Attacker);
    board.Put(chosen.first, Defender);
    BuildLine(chosen.second, line);
    board.Take(chosen.first);
    board.Take(best);
  }

  // Whether line, from here, is a sequence of stones on free cells whose last,
  // the attacker's, makes five; or, under renju, whose last is Black's only
  // block of White's five, a foul.
  bool EndsInWin(const std::vector<int>& line) {
    if (line.empty()) return false;
    const bool foul = line.size() % 2 == 0;
    if (foul && board.Rule() != GameRule::Renju) return false;
    std::size_t put = 0;
    bool fine = true;
    for (; put + 1 < line.size() && fine; ++put) {
      fine = board.At(line[put]) == Free;
      if (fine)
        board.Put(line[put], put % 2 == 0 ? Attacker : Defender);
      else
        break;
    }
    if (foul) {
      int fives[2];
      fine = fine && board.At(line.back()) == Free && board.FiveCells(Attacker, fives) == 1 &&
             fives[0] == line.back() && board.IsFoul(line.back(), Defender);
    } else {
      fine = fine && board.MakesFive(line.back(), Attacker);
    }
    while (put > 0) board.Take(line[--put]);
    return fine;
  }

  // The zone of a proof: every cell where a stone of the defender, put
  // before the attacker moves, could change what the proof that the
  // attacker, to move, wins within d reads. A stone anywhere else leaves
  // every position of the proof reading the same, so the same proof wins.
  // The proof is followed from the tables (the threat that proved each
  // position, every reply the proof met); false when it cannot be, or when
  // following it visits more than walk positions.
  //
  // What each part of a proof reads, and so adds:
  // - a five to make: its cells (a stone there takes it);
  // - at every position: the windows where the defender has three stones
  //   and the attacker none (a fourth gives it a five to make, which the
  //   proof's move must then block);
  // - a four: its cell and its five cell;
  // - a win by fours: its line's breakers (Breakers), which a stone must
  //   take to break it;
  // - a threat that is no four: its cell; its line by fours' breakers, as
  //   above; the windows where the defender has two stones or more and the
  //   attacker none at every position of that line (a third makes a
  //   breaker of a cell that was none: a reply the proof did not meet);
  //   and what the defender's failed search by fours depended on
  //   (AddDependence for the defender: its windows of two, the attacker's
  //   fives it had to block), since the proof needs it to fail.
  //
  // Under renju the proof also reads verdicts on Black's moves (renju.h),
  // each with the cells it was read from: the attacker's threats (a stone
  // there could make one a foul), a four's block that is a foul, and the
  // defender's replies skipped as fouls (a stone there could make one a
  // reply); the lines' breakers hold those of their own moves.
  bool ZoneOf(int d, CellSet& zone, long& walk) {
    if (--walk < 0) return false;
    int fives[2];
    const int fiveCount = board.FiveCells(Attacker, fives);
    if (fiveCount > 0) {
      for (int w : board.Hot(Attacker))
        if (board.IsFiveWindow(w, Attacker)) zone.set(board.GapOf(w));
      return true;
    }
    AddDefenderWindows(FiveLength - 2, zone);
    const Known* known = table.Find(board.Key());
    if (known == nullptr || known->won > d) return false;
    const int moves = known->won;
    const int best = known->best;
    if (best == ByFours) {
      if (!fours.Wins(moves - 1, nullptr)) return false;
      for (int cell : Breakers(fours.Line())) zone.set(cell);
      return true;
    }
    if (best == NoCell || board.At(best) != Free) return false;
    zone.set(best);
    if (board.IsFoul(best, Attacker, &zone)) return false;
    board.Put(best, Attacker);
    bool followed = true;
    int made[2];
    const int madeCount = board.FivesThrough(best, Attacker, made);
    if (madeCount == 2) {
      zone.set(made[0]);
      zone.set(made[1]);
    } else if (madeCount == 1 && board.IsFoul(made[0], Defender, &zone)) {
      zone.set(made[0]);  // a forced foul ends it
    } else if (madeCount == 1) {
      zone.set(made[0]);
      board.Put(made[0], Defender);
      followed = ZoneOf(moves - 1, zone, walk);
      board.Take(made[0]);
    } else if (moves < 3 || !fours.Wins(moves - 2, nullptr, best)) {
      followed = false;
    } else {
      const std::vector<int> line = fours.Line();
      CellSet theirs;
      followed = !theirDependence.Wins(TheirFours, &theirs) && !OutOfNodes();
      zone |= theirs;
      // The line's windows of two for the defender, at each of its positions.
      std::size_t put = 0;
      for (std::size_t i = 0; followed && i < line.size(); ++i) {
        if (i % 2 == 0) AddDefenderWindows(FiveLength - 3, zone);
        if (i + 1 < line.size()) {
          if (board.At(line[i]) != Free) break;
          board.Put(line[i], i % 2 == 0 ? Attacker : Defender);
          ++put;
        }
      }
      while (put > 0) board.Take(line[--put]);
      for (int reply : Breakers(line)) {
        if (!followed) break;
        zone.set(reply);
        if (board.At(reply) != Free || board.IsFoul(reply, Defender, &zone)) continue;
        board.Put(reply, Defender);
        if (!Replays(line)) followed = ZoneOf(moves - 1, zone, walk);
        board.Take(reply);
      }
    }
    board.Take(best);
    return followed;
  }

  // Adds the cells of every window where the defender has at least least
  // stones and the attacker none.
  void AddDefenderWindows(int least, CellSet& zone) const {
    board.ForEachOpenWindow(Defender, least, [&](int w) { zone |= board.Table().mask[w]; });
  }

  LineBoard board;
  long nodes = 0;
  long maxNodes = 0;
  FourSearch fours;
  FourSearch theirFours;       // the defender's own wins by fours
  FourSearch theirDependence;  // the same, keeping what their failures depend on
  PositionTable<Known> table;
  // By budget, the defender's reply that last refuted a threat.
  std::vector<int> killer;
  bool outOfNodes = false;
  bool building = false;
  long buildCap = 0;
};

namespace {

CellSet PlayableCells(const bool (*playable)[MaxBoardSize]) {
  CellSet cells;
  for (int x = 0; x < MaxBoardSize; ++x)
    for (int y = 0; y < MaxBoardSize; ++y)
      if (playable[x][y]) cells.set(CellAt({x, y}));
  return cells;
}

}  // namespace

ThreatSolver::ThreatSolver(GameRule rule, int size, const bool (*playable)[MaxBoardSize]) {
  assert(IsBoardSize(size));
  if (playable == nullptr) {
    impl_ = std::make_unique<Impl>(rule, size, nullptr);
  } else {
    const CellSet cells = PlayableCells(playable);
    impl_ = std::make_unique<Impl>(rule, size, &cells);
  }
}

ThreatSolver::~ThreatSolver() = default;

GameRule ThreatSolver::Rule() const { return impl_->board.Rule(); }
int ThreatSolver::Size() const { return impl_->board.Size(); }

ForcedWin ThreatSolver::Fours(const SizedBoard& board, Pieces attacker,
                              const ForcedWinBounds& bounds) {
  assert(attacker == Cross || attacker == Nought);
  assert(bounds.fours >= 0 && bounds.nodes >= 0);
  return impl_->Fours(board, attacker, bounds);
}

ForcedWin ThreatSolver::Threats(const SizedBoard& board, Pieces attacker,
                                const ThreatWinBounds& bounds) {
  assert(attacker == Cross || attacker == Nought);
  assert(bounds.moves >= 0 && bounds.nodes >= 0);
  return impl_->Threats(board, attacker, bounds);
}

bool ThreatSolver::WinZone(const SizedBoard& board, Pieces attacker, int moves,
                           std::vector<BoardCell>& cells) {
  cells.clear();
  Impl& search = *impl_;
  search.board.Load(board, attacker);
  search.maxNodes = LONG_MAX;
  search.Resume();
  CellSet zone;
  long walk = ZoneWalk;
  if (!search.ZoneOf(moves, zone, walk)) return false;
  for (int cell = 0; cell < Cells; ++cell)
    if (zone.test(cell) && search.board.At(cell) == Free) cells.push_back(CellOf(cell));
  return true;
}

bool ThreatSolver::FourLineBreakers(const SizedBoard& board, Pieces attacker,
                                    const std::vector<BoardCell>& line,
                                    std::vector<BoardCell>& cells) {
  cells.clear();
  if (line.empty()) return false;
  impl_->board.Load(board, attacker);
  std::vector<int> moves;
  for (const BoardCell& c : line) moves.push_back(CellAt(c));
  if (!impl_->Replays(moves)) return false;
  for (int cell : impl_->Breakers(moves))
    if (impl_->board.At(cell) == Free) cells.push_back(CellOf(cell));
  return true;
}

ForcedWin FindThreatWin(const SizedBoard& board, Pieces attacker, const ThreatWinBounds& bounds,
                        GameRule rule) {
  ThreatSolver solver(rule, board.size);
  return solver.Threats(board, attacker, bounds);
}
