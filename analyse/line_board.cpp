// The board of the exact searches and its search by fours (line_board.h).
#include "line_board.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace line_board {

// Built once a size, so built for size rather than speed.
[[gnu::cold]] WindowTable::WindowTable(int size) {
  const auto holds = [size](int x, int y) { return x >= 0 && x < size && y >= 0 && y < size; };
  const auto cellOrNone = [&](int x, int y) { return holds(x, y) ? CellAt({x, y}) : NoCell; };
  constexpr int Steps[4][2] = {{0, 1}, {1, 0}, {1, 1}, {1, -1}};
  for (const auto& step : Steps)
    for (int x = 0; x < size; ++x)
      for (int y = 0; y < size; ++y) {
        const int endX = x + (FiveLength - 1) * step[0];
        const int endY = y + (FiveLength - 1) * step[1];
        if (!holds(endX, endY)) continue;
        for (int k = 0; k < FiveLength; ++k) {
          const int cell = CellAt({x + k * step[0], y + k * step[1]});
          cells[count][k] = cell;
          mask[count].set(cell);
          through[cell][throughCount[cell]++] = count;
        }
        ends[count][0] = cellOrNone(x - step[0], y - step[1]);
        ends[count][1] = cellOrNone(endX + step[0], endY + step[1]);
        ++count;
      }
}

const WindowTable& Windows(int size) {
  assert(IsBoardSize(size));
  // Built on demand, as a process (or the page's module) seldom meets more
  // than one or two sizes and a table is about 200 kB; kept to the end. The
  // programs that search run one thread, so the tables need no lock.
  static const WindowTable* tables[MaxBoardSize + 1] = {};
  if (tables[size] == nullptr) tables[size] = new WindowTable(size);
  return *tables[size];
}

namespace {

// Fixed random keys for the stones of either side on each cell (splitmix64),
// the same on every run so that a search is repeatable.
struct ZobristTable {
  std::uint64_t a[Cells][2], b[Cells][2];  // by cell and colour, Cross first
  std::uint64_t attacker[2];               // in the key when Nought attacks
  ZobristTable() {
    std::uint64_t state = 0x9e3779b97f4a7c15ULL;
    const auto next = [&state] {
      std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
      z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
      z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
      return z ^ (z >> 31);
    };
    for (int cell = 0; cell < Cells; ++cell)
      for (int side = 0; side < 2; ++side) {
        a[cell][side] = next();
        b[cell][side] = next();
      }
    attacker[0] = next();
    attacker[1] = next();
  }
};

const ZobristTable& Zobrist() {
  static const ZobristTable table;
  return table;
}

}  // namespace

// A board is made once a search unit and cleared this way once a board of
// walls is loaded, so both are built for size rather than speed.
[[gnu::cold]] LineBoard::LineBoard(GameRule rule, int size, const CellSet* playable)
    : size_(size), windows_(Windows(size)), rule_(rule), renju_(size) {
  if (playable != nullptr) walls_ = ~*playable;
  ClearCells();
}

LineBoard::LineBoard(const SizedBoard& board, Pieces attacker, GameRule rule,
                     const CellSet* playable)
    : LineBoard(rule, board.size, playable) {
  Load(board, attacker);
}

[[gnu::cold]] void LineBoard::ClearCells() {
  std::memset(count_, 0, sizeof count_);
  for (int cell = 0; cell < Cells; ++cell) {
    const BoardCell c = CellOf(cell);
    const bool off = c.x >= size_ || c.y >= size_;
    cell_[cell] = off || walls_.test(cell) ? Wall : Free;
    if (!off) renju_.Set(c.x, c.y, walls_.test(cell) ? Nought : Empty);
    // A wall on the board fills every window through it for both sides at
    // once; a cell off the board is in no window.
    if (off || !walls_.test(cell)) continue;
    for (int i = 0; i < windows_.throughCount[cell]; ++i) {
      const int w = windows_.through[cell][i];
      count_[Attacker][w] += FiveLength;
      count_[Defender][w] += FiveLength;
    }
  }
}

void LineBoard::Load(const SizedBoard& board, Pieces attacker) {
  assert(attacker == Cross || attacker == Nought);
  assert(board.size == size_);
  if (walls_.any()) {
    ClearCells();
  } else {
    // Only the stones need taking away: a free board's counts are all 0.
    for (int cell = 0; cell < Cells; ++cell)
      if (cell_[cell] == Attacker || cell_[cell] == Defender) {
        for (int i = 0; i < windows_.throughCount[cell]; ++i)
          count_[cell_[cell]][windows_.through[cell][i]] = 0;
        cell_[cell] = Free;
        renju_.Set(CellOf(cell).x, CellOf(cell).y, Empty);
      }
  }
  hot_[Attacker].Clear();
  hot_[Defender].Clear();
  colourOf_[Attacker] = attacker == Cross ? 0 : 1;
  colourOf_[Defender] = 1 - colourOf_[Attacker];
  // The same stones with the other side attacking are another position.
  key_ =
      attacker == Cross ? PositionKey{} : PositionKey{Zobrist().attacker[0], Zobrist().attacker[1]};
  // A cell's number is its place in board's cells, and a cell off the board
  // is Empty there.
  static_assert(sizeof board.cells == Cells * sizeof(Pieces), "one Pieces a cell");
  const Pieces* pieces = &board.cells[0][0];
  for (int cell = 0; cell < Cells; ++cell) {
    const Pieces piece = pieces[cell];
    if (piece != Empty && !walls_.test(cell)) Put(cell, piece == attacker ? Attacker : Defender);
  }
  added_.clear();
}

void LineBoard::Put(int cell, Side side) {
  assert(cell_[cell] == Free && (side == Attacker || side == Defender));
  cell_[cell] = side;
  if (rule_ == GameRule::Renju)
    renju_.Set(CellOf(cell).x, CellOf(cell).y, colourOf_[side] == 0 ? Cross : Nought);
  Recount(cell, side, +1);
  added_.push_back(cell * 2 + side);
}

void LineBoard::Recount(int cell, Side side, int change) {
  // Only the sets a window can enter or leave are touched: a stone of one
  // side can make that side's window hot or the other side's cold, and its
  // removal the reverse. Walls fill both counts, so their windows never turn.
  const int* through = windows_.through[cell];
  const int n = windows_.throughCount[cell];
  std::uint8_t* mine = count_[side];
  std::uint8_t* theirs = count_[Opponent(side)];
  const Side other = Opponent(side);
  // A side's window is hot from this many of its stones, the other side having none.
  const int mineHot = side == Attacker ? 2 : 3;
  const int theirsHot = side == Attacker ? 3 : 2;
  if (change > 0) {
    for (int i = 0; i < n; ++i) {
      const int w = through[i];
      const int before = mine[w]++;
      if (theirs[w] == 0) {
        if (before + 1 == mineHot) hot_[side].Insert(w);
      } else if (before == 0 && theirs[w] >= theirsHot) {
        hot_[other].Erase(w);  // the other side's window is dead now
      }
    }
  } else {
    for (int i = 0; i < n; ++i) {
      const int w = through[i];
      const int after = --mine[w];
      if (theirs[w] == 0) {
        if (after + 1 == mineHot) hot_[side].Erase(w);
      } else if (after == 0 && theirs[w] >= theirsHot) {
        hot_[other].Insert(w);
      }
    }
  }
  const ZobristTable& z = Zobrist();
  key_.a ^= z.a[cell][colourOf_[side]];
  key_.b ^= z.b[cell][colourOf_[side]];
}

PositionKey LineBoard::KeyWithout(int cell, Side side) const { return Toggled(key_, cell, side); }

bool LineBoard::IsFoul(int cell, Side side, CellSet* read) const {
  if (rule_ != GameRule::Renju || colourOf_[side] != 0) return false;
  const BoardCell c = CellOf(cell);
  if (read == nullptr) return renju::IsFoul(renju_.Classify(c.x, c.y));
  std::vector<BoardCell> cells;
  const bool foul = renju::IsFoul(renju_.Classify(c.x, c.y, cells));
  for (const BoardCell& r : cells) read->set(CellAt(r));
  return foul;
}

PositionKey LineBoard::Toggled(const PositionKey& key, int cell, Side side) const {
  return {key.a ^ Zobrist().a[cell][colourOf_[side]], key.b ^ Zobrist().b[cell][colourOf_[side]]};
}

int LineBoard::FivesIfPut(int cell, Side side, int fives[2]) const {
  // The windows that a stone on cell fills to four are those holding three
  // of side and no other stone now; cell is inside each, never beyond an end.
  assert(cell_[cell] == Free);
  int n = 0;
  for (int i = 0; i < windows_.throughCount[cell]; ++i) {
    const int w = windows_.through[cell][i];
    if (count_[side][w] != FiveLength - 2 || count_[Opponent(side)][w] != 0) continue;
    if (OnlyExact(side)) {
      bool six = false;
      for (int end : windows_.ends[w]) six = six || (end != NoCell && cell_[end] == side);
      if (six) continue;
    }
    int gap = NoCell;
    for (int c : windows_.cells[w])
      if (cell_[c] == Free && c != cell) gap = c;
    if (n == 1 && fives[0] == gap) continue;
    fives[n++] = gap;
    if (n == 2) break;
  }
  return n;
}

void LineBoard::Take(int cell) {
  const Side side = cell_[cell];
  assert(!added_.empty() && added_.back() == cell * 2 + side &&
         "stones are taken back in the reverse order");
  cell_[cell] = Free;
  if (rule_ == GameRule::Renju) renju_.Set(CellOf(cell).x, CellOf(cell).y, Empty);
  Recount(cell, side, -1);
  added_.pop_back();
}

int LineBoard::GapOf(int w) const {
  for (int cell : windows_.cells[w])
    if (cell_[cell] == Free) return cell;
  assert(false && "a window of four stones has one empty cell");
  return NoCell;
}

bool LineBoard::IsFiveWindow(int w, Side side) const {
  if (count_[side][w] != FiveLength - 1 || count_[Opponent(side)][w] != 0) return false;
  if (!OnlyExact(side)) return true;
  // Where only exactly five wins, a stone of the same side just beyond
  // either end would make six, which is no five.
  for (int end : windows_.ends[w])
    if (end != NoCell && cell_[end] == side) return false;
  return true;
}

int LineBoard::FiveCells(Side side, int fives[2]) const {
  int n = 0;
  for (int w : hot_[side].Items()) {
    if (!IsFiveWindow(w, side)) continue;
    const int gap = GapOf(w);
    if (n == 0) {
      fives[n++] = gap;
    } else if (gap != fives[0] && n == 1) {
      fives[1] = std::max(gap, fives[0]);
      fives[0] = std::min(gap, fives[0]);
      n = 2;
    } else if (gap < fives[0]) {
      fives[1] = fives[0];
      fives[0] = gap;
    }
  }
  return n;
}

int LineBoard::FivesThrough(int cell, Side side, int fives[2]) const {
  int n = 0;
  for (int i = 0; i < windows_.throughCount[cell]; ++i) {
    const int w = windows_.through[cell][i];
    if (!IsFiveWindow(w, side)) continue;
    const int gap = GapOf(w);
    if (n == 1 && fives[0] == gap) continue;
    fives[n++] = gap;
    if (n == 2) break;
  }
  return n;
}

bool LineBoard::MakesFive(int cell, Side side) const {
  if (cell_[cell] != Free) return false;
  for (int i = 0; i < windows_.throughCount[cell]; ++i)
    if (IsFiveWindow(windows_.through[cell][i], side)) return true;
  return false;
}

// What the search by fours reads at a position, and so the cells where one
// more attacker stone could change it: the windows where the attacker has two
// stones or more and the defender none (a third makes a four's window, a
// fourth a five), and under the standard rule the cells beyond the ends of
// those with three or more (a stone there turns the five into six); and the
// windows of the defender's fives (a stone there blocks one). A window with
// fewer attacker stones stays below a four's with one more stone, and one
// holding stones of both sides is dead either way.
//
// Under renju the search also reads whether Black's moves are fouls, which
// can turn on stones well away from them (a three is one only if its
// four-point is no foul, and so on): the search adds the cells each such
// verdict was read from as it judges it.
void LineBoard::AddDependence(Side side, CellSet& dep) const {
  ForEachOpenWindow(side, FiveLength - 3, [&](int w) {
    dep |= windows_.mask[w];
    if (OnlyExact(side) && count_[side][w] >= FiveLength - 2)
      for (int end : windows_.ends[w])
        if (end != NoCell) dep.set(end);
  });
  // And the other side's fives to make, which a stone there blocks.
  const Side other = Opponent(side);
  ForEachOpenWindow(other, FiveLength - 1, [&](int w) {
    if (count_[other][w] == FiveLength - 1) dep |= windows_.mask[w];
  });
}

ForcedWin FourSearch::Shortest(int maxFours) {
  ForcedWin result;
  CellSet scratch;
  // Deepening one four at a time gives the shortest line; what a shallower
  // round proved stays in failed_, so the rounds share their work.
  for (int fours = 0; fours <= maxFours; ++fours) {
    depthCut_ = false;
    line_.clear();
    if (Attack(fours, keepDependence_ ? &scratch : nullptr)) {
      result.complete = true;
      for (int cell : line_) result.line.push_back(CellOf(cell));
      break;
    }
    if (outOfNodes_) break;
    if (!depthCut_) {
      result.complete = true;
      break;
    }
  }
  result.nodes = nodes_;
  return result;
}

bool FourSearch::Wins(int maxFours, CellSet* dep, int without) {
  assert((dep == nullptr && without == NoCell) || keepDependence_);
  CellSet scratch;
  depthCut_ = false;
  line_.clear();
  without_ = without;
  const bool won = Attack(maxFours, keepDependence_ ? (dep != nullptr ? dep : &scratch) : nullptr);
  without_ = NoCell;
  return won;
}

// True when the attacker, to move, wins by fours with at most foursLeft fours
// before its five; the line is then at the end of line_. When dep is given,
// a failure adds to it every cell the failure depended on: this position's
// (AddDependence) and every position's below it, so that a stone elsewhere
// would leave every position of the search reading the same, and the search
// taking the same course to the same answer.
bool FourSearch::KnownToFail(const PositionKey& key, int foursLeft, CellSet* dep) {
  // A failure known from before, within as many fours or more.
  if (const Failure* known = failed_.Find(key); known != nullptr && known->fours >= foursLeft) {
    if (known->fours != Proven) depthCut_ = true;
    if (dep != nullptr) *dep |= known->dep;
    return true;
  }
  if (without_ != NoCell) {
    // The same position without the attacker's stone on without failed,
    // and its failure did not depend on that cell: so this one fails too.
    // What this failure depends on is not known, so it is said to be all.
    const Failure* base = failed_.Find(board_.Toggled(key, without_, me_));
    if (base != nullptr && base->fours >= foursLeft && !base->dep.test(without_)) {
      if (base->fours != Proven) depthCut_ = true;
      if (dep != nullptr) dep->set();
      return true;
    }
  }
  return false;
}

bool FourSearch::ForcesFoul(int four, int five, CellSet* read) {
  if (board_.Rule() != GameRule::Renju) return false;
  board_.Put(four, me_);
  const bool foul = board_.IsFoul(five, them_, read);
  board_.Take(four);
  return foul;
}

bool FourSearch::Attack(int foursLeft, CellSet* dep) {
  if (KnownToFail(board_.Key(), foursLeft, dep)) return false;
  if (nodes_ >= maxNodes_) {
    outOfNodes_ = true;
    return false;
  }
  ++nodes_;

  int fives[2];
  if (board_.FiveCells(me_, fives) > 0) {
    line_.push_back(fives[0]);
    return true;
  }
  CellSet local;
  if (dep != nullptr) board_.AddDependence(me_, local);
  const auto fail = [&](bool store) {
    if (store) {
      Failure& entry = failed_[board_.Key()];
      entry.fours = depthCut_ ? foursLeft : Proven;
      entry.dep = local;
    }
    if (dep != nullptr) *dep |= local;
    return false;
  };

  int defenderFives[2];
  const int defenderFiveCount = board_.FiveCells(them_, defenderFives);
  if (defenderFiveCount == 2) return fail(false);
  std::vector<int> fours;
  if (defenderFiveCount == 1) {
    // Only the block can stop the defender's five, so it must be a four too;
    // whether it is one is read after it is played.
    fours.push_back(defenderFives[0]);
  } else {
    for (int w : board_.Hot(me_))
      if (board_.Count(me_, w) == FiveLength - 2)
        for (int cell : board_.Table().cells[w])
          if (board_.At(cell) == Free) fours.push_back(cell);
    std::sort(fours.begin(), fours.end());
    fours.erase(std::unique(fours.begin(), fours.end()), fours.end());
  }
  if (fours.empty()) return fail(false);
  if (foursLeft == 0) {
    depthCut_ = true;
    return fail(false);
  }

  const bool cutAbove = depthCut_;
  depthCut_ = false;
  // Under renju the verdicts on Black's moves are read too (AddDependence).
  CellSet* read = dep != nullptr ? &local : nullptr;
  for (int move : fours) {
    // Under renju a foul is no four of Black's: Black may not play it.
    if (board_.IsFoul(move, me_, read)) continue;
    int made[2];
    const int madeCount = board_.FivesIfPut(move, me_, made);
    if (madeCount == 0) {
      // Where only exactly five wins, a stone can fill a window of three to
      // four and still leave no five: the only cell would make six.
      continue;
    }
    if (madeCount == 2) {
      // Whichever end the defender blocks, the other makes five.
      line_.insert(line_.end(), {move, made[0], made[1]});
      return true;
    }
    if (ForcesFoul(move, made[0], read)) {
      // Black's only block is a foul: White wins as against two fives. The
      // line ends with that block, the foul Black is left.
      line_.insert(line_.end(), {move, made[0]});
      return true;
    }
    // The defender has no five to make here (there was none, or the move
    // blocked the only one), so it must block. A failure of the position
    // after the block known from before is read off its key, without
    // putting the stones, as most of them are.
    const PositionKey after =
        board_.Toggled(board_.Toggled(board_.Key(), move, me_), made[0], them_);
    if (KnownToFail(after, foursLeft - 1, dep != nullptr ? &local : nullptr)) continue;
    board_.Put(move, me_);
    board_.Put(made[0], them_);
    line_.insert(line_.end(), {move, made[0]});
    const bool won = Attack(foursLeft - 1, dep != nullptr ? &local : nullptr);
    board_.Take(made[0]);
    board_.Take(move);
    if (won) return true;
    line_.resize(line_.size() - 2);
    if (outOfNodes_) return false;
  }
  const bool cut = depthCut_;
  fail(true);
  depthCut_ = cut || cutAbove;
  return false;
}

}  // namespace line_board
