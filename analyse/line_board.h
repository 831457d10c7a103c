// The board the exact searches play on: every five-cell window of every line
// with its stones of either side, kept as stones come and go, so that fives
// and fours are read from counts; and the search by fours on it, which the
// search by threats calls at every position it visits.
#pragma once

#include <bitset>
#include <cassert>
#include <climits>
#include <cstdint>
#include <vector>

#include "forced_win.h"
#include "game_rule.h"
#include "renju.h"
#include "sized_board.h"

namespace line_board {

// A cell is x * MaxBoardSize + y on a board of any size, so that a cell's
// number and the keys of its stones do not depend on the size.
constexpr int Cells = MaxBoardSize * MaxBoardSize;
constexpr int FiveLength = 5;
constexpr int WindowsThroughCell = 4 * FiveLength;
constexpr int MaxWindows = 4 * Cells;
constexpr int NoCell = -1;

using CellSet = std::bitset<Cells>;

inline BoardCell CellOf(int cell) { return {cell / MaxBoardSize, cell % MaxBoardSize}; }
inline int CellAt(BoardCell c) { return c.x * MaxBoardSize + c.y; }

// Every window of five cells on a line of a board of one size, in the four
// directions, and for each cell the windows that hold it; a cell off the
// board is in none. A five or more in a row always
// fills one window, so a cell makes five exactly when some window through it
// holds four stones of the colour and no other stone; exactly five when, in
// addition, neither cell just beyond the window's ends is of the colour.
struct WindowTable {
  int count = 0;
  int cells[MaxWindows][FiveLength];
  int ends[MaxWindows][2];  // the cells just beyond either end, or NoCell
  CellSet mask[MaxWindows];
  int through[Cells][WindowsThroughCell];
  int throughCount[Cells] = {};

  explicit WindowTable(int size);
};

// The table of a board of size, built the first time it is asked for and
// kept for the life of the process.
const WindowTable& Windows(int size);

enum Side : std::int8_t { Attacker, Defender, Free, Wall };
constexpr Side Opponent(Side side) { return side == Attacker ? Defender : Attacker; }

// A position by every stone on it and the colour that attacks: two
// independent 64-bit Zobrist keys, so that two positions share a key with a
// chance of about one in 2^100. The key does not depend on the root a search
// started from, so what one search proved serves every later one on the
// same board unit.
struct PositionKey {
  std::uint64_t a = 0, b = 0;
  bool operator==(const PositionKey& o) const { return a == o.a && b == o.b; }
};

// A table of positions by key, open addressing with linear probing: one
// block of memory, doubled when half full, so a look-up is one or two cache
// lines rather than a chain of nodes.
template <class Value>
class PositionTable {
 public:
  // The value of key, or nullptr.
  Value* Find(const PositionKey& key) {
    if (slots_.empty()) return nullptr;
    for (std::size_t i = key.a & mask_;; i = (i + 1) & mask_) {
      Slot& slot = slots_[i];
      if (!slot.used) return nullptr;
      if (slot.key == key) return &slot.value;
    }
  }
  // The value of key, made (value-initialised) when missing.
  Value& operator[](const PositionKey& key) {
    if (2 * (count_ + 1) > slots_.size()) Grow();
    for (std::size_t i = key.a & mask_;; i = (i + 1) & mask_) {
      Slot& slot = slots_[i];
      if (!slot.used) {
        slot.used = true;
        slot.key = key;
        slot.value = Value();
        ++count_;
        return slot.value;
      }
      if (slot.key == key) return slot.value;
    }
  }
  std::size_t Size() const { return count_; }
  // Forgets every entry but keeps the memory.
  void Clear() {
    for (Slot& slot : slots_) slot.used = false;
    count_ = 0;
  }

 private:
  struct Slot {
    PositionKey key;
    bool used = false;
    Value value;
  };
  void Grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 1024 : 2 * old.size(), Slot());
    mask_ = slots_.size() - 1;
    count_ = 0;
    for (Slot& slot : old)
      if (slot.used) (*this)[slot.key] = slot.value;
  }
  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
  std::size_t count_ = 0;
};

// A set of windows with O(1) insertion and removal and iteration in no fixed order.
class WindowSet {
 public:
  WindowSet() { std::fill(std::begin(at_), std::end(at_), -1); }
  void Insert(int w) {
    if (at_[w] >= 0) return;
    at_[w] = static_cast<int>(items_.size());
    items_.push_back(w);
  }
  void Erase(int w) {
    const int i = at_[w];
    if (i < 0) return;
    items_[i] = items_.back();
    at_[items_[i]] = i;
    items_.pop_back();
    at_[w] = -1;
  }
  const std::vector<int>& Items() const { return items_; }
  void Clear() {
    for (int w : items_) at_[w] = -1;
    items_.clear();
  }

 private:
  std::vector<int> items_;
  int at_[MaxWindows];
};

// The board seen from the attacker: each window's stones of either side, and
// the windows that can matter to fives and fours kept in two sets, so that a
// position is read from a few dozen windows rather than all of them.
class LineBoard {
 public:
  // playable, when given, marks the cells a stone may go to; the others are
  // walls that no line of five passes through. The board's size is board's.
  LineBoard(const SizedBoard& board, Pieces attacker, GameRule rule,
            const CellSet* playable = nullptr);
  // The empty board of size, walls as playable says, with Cross attacking;
  // Load gives it a position. A cell off the board is a wall in no window.
  LineBoard(GameRule rule, int size, const CellSet* playable = nullptr);

  // Sets the board to board's stones, seen from attacker, the walls kept;
  // board is of this board's size.
  void Load(const SizedBoard& board, Pieces attacker);

  Side At(int cell) const { return cell_[cell]; }
  GameRule Rule() const { return rule_; }
  // Whether side's row of six or more is no five (under the standard rule,
  // and for Black under renju).
  bool OnlyExact(Side side) const { return OnlyExactFive(rule_, colourOf_[side] == 0); }
  // Whether a stone of side on the empty cell would be a foul: under renju,
  // for Black only (renju.h). A foul is no move of Black's at all: never a
  // four, a threat or a defence. read, when given, gets every cell the
  // verdict was read from: a stone anywhere else leaves it the same.
  bool IsFoul(int cell, Side side, CellSet* read = nullptr) const;
  int Size() const { return size_; }
  const WindowTable& Table() const { return windows_; }
  const PositionKey& Key() const { return key_; }
  // The key of this position without side's stone on cell.
  PositionKey KeyWithout(int cell, Side side) const;
  // key with side's stone on cell added or taken away.
  PositionKey Toggled(const PositionKey& key, int cell, Side side) const;
  // The windows where side has two stones or more and the other side none
  // (Attacker), or three or more and the attacker none (Defender).
  const std::vector<int>& Hot(Side side) const { return hot_[side].Items(); }
  int Count(Side side, int w) const { return count_[side][w]; }

  void Put(int cell, Side side);
  // Takes back the stone on cell, which must be the last one put.
  void Take(int cell);

  // The empty cell of window w, which holds four stones.
  int GapOf(int w) const;
  // True when window w holds four stones of side and no other, and its gap
  // makes a five that wins under the rule (never a foul: a five wins first).
  bool IsFiveWindow(int w, Side side) const;
  // Up to two cells where side makes five now, the first ascending; returns
  // how many were found (two mean two or more).
  int FiveCells(Side side, int fives[2]) const;
  // The cells where side would make five through cell, just played: up to two.
  int FivesThrough(int cell, Side side, int fives[2]) const;
  // The same for a stone of side not yet put on the empty cell.
  int FivesIfPut(int cell, Side side, int fives[2]) const;
  // True when a stone of side on the empty cell would make five.
  bool MakesFive(int cell, Side side) const;
  // Adds to dep every cell where a stone of side could change what side's
  // search by fours reads at this position (see FourSearch).
  void AddDependence(Side side, CellSet& dep) const;

  // Calls f(w) for every window w where side has least stones or more and
  // the other side none: from the hot sets when they hold them all, else
  // from the windows through side's stones, where f may meet a window
  // more than once.
  template <class F>
  void ForEachOpenWindow(Side side, int least, F f) const {
    if (least >= (side == Attacker ? 2 : 3)) {
      for (int w : hot_[side].Items())
        if (count_[side][w] >= least) f(w);
      return;
    }
    for (int cell = 0; cell < Cells; ++cell) {
      if (cell_[cell] != side) continue;
      for (int i = 0; i < windows_.throughCount[cell]; ++i) {
        const int w = windows_.through[cell][i];
        if (count_[Opponent(side)][w] == 0 && count_[side][w] >= least) f(w);
      }
    }
  }

 private:
  // Adds change to side's count in every window through cell, keeping the
  // sets and the key; the same stone counted again is taken back out of the key.
  void Recount(int cell, Side side, int change);
  // Every cell free, or a wall when off the board or walled, with the
  // walls' counts; no stone.
  void ClearCells();

  const int size_;
  const WindowTable& windows_;
  const GameRule rule_;
  CellSet walls_;
  int colourOf_[2] = {0, 1};  // the Zobrist colour of Attacker and Defender
  Side cell_[Cells];
  std::uint8_t count_[2][MaxWindows] = {};
  WindowSet hot_[2];
  PositionKey key_;
  std::vector<int> added_;  // cell * 2 + side of every stone put since the root
  // Under renju, the same stones for judging Black's fouls, walls as White
  // stones (they end Black's lines alike). Judging puts stones and takes
  // them back, hence mutable.
  mutable renju::Board renju_;
};

// The search by fours on a LineBoard, with its table of failures, which
// lasts as long as the search object and so serves every call made on it.
class FourSearch {
 public:
  // nodes counts the positions visited, against maxNodes; both may be shared
  // with a caller that runs searches of its own.
  //
  // side is the side that makes the fours: the board's attacker, or its
  // defender for the search of the defender's own win.
  FourSearch(LineBoard& board, long& nodes, const long& maxNodes, bool keepDependence,
             Side side = Attacker)
      : board_(board),
        nodes_(nodes),
        maxNodes_(maxNodes),
        keepDependence_(keepDependence),
        me_(side),
        them_(Opponent(side)) {
  }

  // The shortest line within maxFours, deepening one four at a time. Under
  // renju a line of White's may end in Black's forced foul instead of a
  // five: White's last four, then its only five cell, Black's only block,
  // which is a foul (a line of even length).
  ForcedWin Shortest(int maxFours);
  // Whether the attacker, to move, wins with at most maxFours fours; the line
  // (not always the shortest) is then in Line(). On failure, when keeping
  // dependence, dep gets every cell an attacker stone on which could change
  // the answer: an attacker stone anywhere else leaves the search, and so its
  // answer, the same. without, when given, is an attacker stone just put:
  // a position whose twin without it failed, not depending on its cell,
  // fails with no search.
  bool Wins(int maxFours, CellSet* dep, int without = NoCell);
  const std::vector<int>& Line() const { return line_; }
  bool OutOfNodes() const { return outOfNodes_; }
  // Lets the search go on after the node cap was raised.
  void Resume() { outOfNodes_ = false; }
  // Empties the table of failures once it holds more than entries, so that
  // searches run one after another on one board stay within a fixed memory.
  void Trim(std::size_t entries) {
    if (failed_.Size() > entries) failed_.Clear();
  }

 private:
  static constexpr int Proven = INT_MAX;
  struct Failure {
    int fours = 0;  // the most fours it was tried with, or Proven
    CellSet dep;
  };

  bool Attack(int foursLeft, CellSet* dep);
  // Whether the four on four, with its only five cell five, leaves the
  // defender no block but a foul (under renju, when White makes the four);
  // read as IsFoul's.
  bool ForcesFoul(int four, int five, CellSet* read);
  // Whether the table (or, with without, the twin position) says that the
  // position of key fails within foursLeft, keeping the cut and dep as
  // Attack does.
  bool KnownToFail(const PositionKey& key, int foursLeft, CellSet* dep);

  LineBoard& board_;
  long& nodes_;
  const long& maxNodes_;
  const bool keepDependence_;
  const Side me_, them_;
  std::vector<int> line_;
  PositionTable<Failure> failed_;
  bool outOfNodes_ = false;
  bool depthCut_ = false;  // some line was cut by the depth since it was cleared
  int without_ = NoCell;
};

}  // namespace line_board
