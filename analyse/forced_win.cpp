#include "forced_win.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cstdint>
#include <string>
#include <unordered_map>

namespace {

constexpr int Cells = BoardSize * BoardSize;
constexpr int FiveLength = 5;
// Every five-cell window of every line lies on at most this many windows
// through one cell: five per direction.
constexpr int WindowsThroughCell = 4 * FiveLength;
constexpr int MaxWindows = 4 * Cells;
constexpr int NoCell = -1;

// Every window of five cells on a line of the board, in the four directions,
// and for each cell the windows that hold it. A five or more in a row always
// fills one window, so a cell makes five exactly when some window through it
// holds four stones of the colour and no other stone.
struct WindowTable {
  int count = 0;
  int cells[MaxWindows][FiveLength];
  int through[Cells][WindowsThroughCell];
  int throughCount[Cells] = {};

  WindowTable() {
    constexpr int Steps[4][2] = {{0, 1}, {1, 0}, {1, 1}, {1, -1}};
    for (const auto& step : Steps)
      for (int x = 0; x < BoardSize; ++x)
        for (int y = 0; y < BoardSize; ++y) {
          const int endX = x + (FiveLength - 1) * step[0];
          const int endY = y + (FiveLength - 1) * step[1];
          if (!IsOnBoard(endX, endY)) continue;
          for (int k = 0; k < FiveLength; ++k) {
            const int cell = (x + k * step[0]) * BoardSize + (y + k * step[1]);
            cells[count][k] = cell;
            through[cell][throughCount[cell]++] = count;
          }
          ++count;
        }
  }
};

const WindowTable& Windows() {
  static const WindowTable table;
  return table;
}

BoardCell CellOf(int cell) { return {cell / BoardSize, cell % BoardSize}; }

// The search's own board: each window's stones of either side, kept as
// stones come and go, so that fives and fours are read from the counts.
class FourSearch {
 public:
  FourSearch(const Pieces board[][BoardSize], Pieces attacker, long maxNodes)
      : windows_(Windows()), maxNodes_(maxNodes) {
    std::fill(std::begin(cell_), std::end(cell_), Free);
    for (int x = 0; x < BoardSize; ++x)
      for (int y = 0; y < BoardSize; ++y)
        if (board[x][y] != Empty)
          Put(x * BoardSize + y, board[x][y] == attacker ? Attacker : Defender);
    added_.clear();  // the root's stones are in every key alike
  }

  ForcedWin Run(int maxFours) {
    ForcedWin result;
    // Deepening one four at a time gives the shortest line; what a shallower
    // round proved stays in failed_, so the rounds share their work.
    for (int fours = 0; fours <= maxFours; ++fours) {
      depthCut_ = false;
      line_.clear();
      if (Attack(fours)) {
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

 private:
  enum Side : std::int8_t { Attacker, Defender, Free };
  // A failure proved for every depth, not only up to the depth it was tried at.
  static constexpr int Proven = INT_MAX;

  void Put(int cell, Side side) {
    assert(cell_[cell] == Free);
    cell_[cell] = side;
    for (int i = 0; i < windows_.throughCount[cell]; ++i) ++count_[side][windows_.through[cell][i]];
    added_.push_back(cell * 2 + side);
  }
  // Takes back the stone on cell, which must be the last one put.
  void Take(int cell) {
    const Side side = cell_[cell];
    assert(added_.back() == cell * 2 + side && "stones are taken back in the reverse order");
    cell_[cell] = Free;
    for (int i = 0; i < windows_.throughCount[cell]; ++i) --count_[side][windows_.through[cell][i]];
    added_.pop_back();
  }

  // The empty cell of window w, which holds four stones.
  int GapOf(int w) const {
    for (int cell : windows_.cells[w])
      if (cell_[cell] == Free) return cell;
    assert(false && "a window of four stones has one empty cell");
    return NoCell;
  }

  // The cells where the attacker would make five through cell, just played:
  // up to two of them, as two are already a win.
  int FivesThrough(int cell, int fives[2]) const {
    int n = 0;
    for (int i = 0; i < windows_.throughCount[cell]; ++i) {
      const int w = windows_.through[cell][i];
      if (count_[Attacker][w] != FiveLength - 1 || count_[Defender][w] != 0) continue;
      const int gap = GapOf(w);
      if (n == 1 && fives[0] == gap) continue;
      fives[n++] = gap;
      if (n == 2) break;
    }
    return n;
  }

  // The stones added since the root, which with the root's board and the
  // side to move say exactly which position this is.
  std::string PositionKey() const {
    std::vector<int> sorted = added_;
    std::sort(sorted.begin(), sorted.end());
    std::string key;
    for (int code : sorted) {
      key += static_cast<char>(code & 0xff);
      key += static_cast<char>(code >> 8);
    }
    return key;
  }

  // True when the attacker, to move, wins by fours with at most foursLeft
  // fours before its five; the line is then at the end of line_.
  bool Attack(int foursLeft) {
    if (nodes_ >= maxNodes_) {
      outOfNodes_ = true;
      return false;
    }
    ++nodes_;

    int attackerFive = NoCell;
    int defenderFives[2] = {NoCell, NoCell};
    int defenderFiveCount = 0;
    std::vector<int> fours;
    for (int w = 0; w < windows_.count; ++w) {
      const int mine = count_[Attacker][w];
      const int theirs = count_[Defender][w];
      if (theirs == 0 && mine == FiveLength - 1) {
        attackerFive = std::min(attackerFive == NoCell ? Cells : attackerFive, GapOf(w));
      } else if (theirs == 0 && mine == FiveLength - 2) {
        for (int cell : windows_.cells[w])
          if (cell_[cell] == Free) fours.push_back(cell);
      } else if (mine == 0 && theirs == FiveLength - 1 && defenderFiveCount < 2) {
        const int gap = GapOf(w);
        if (defenderFiveCount == 0 || defenderFives[0] != gap)
          defenderFives[defenderFiveCount++] = gap;
      }
    }
    if (attackerFive != NoCell) {
      line_.push_back(attackerFive);
      return true;
    }
    if (defenderFiveCount == 2) return false;
    std::sort(fours.begin(), fours.end());
    fours.erase(std::unique(fours.begin(), fours.end()), fours.end());
    if (defenderFiveCount == 1) {
      // Only the block can stop the defender's five, so it must be a four too.
      const bool blockIsFour = std::binary_search(fours.begin(), fours.end(), defenderFives[0]);
      fours.assign(blockIsFour ? 1 : 0, defenderFives[0]);
    }
    if (fours.empty()) return false;
    if (foursLeft == 0) {
      depthCut_ = true;
      return false;
    }

    const std::string key = PositionKey();
    const auto known = failed_.find(key);
    if (known != failed_.end() && known->second >= foursLeft) {
      if (known->second != Proven) depthCut_ = true;
      return false;
    }

    const bool cutAbove = depthCut_;
    depthCut_ = false;
    for (int move : fours) {
      Put(move, Attacker);
      int fives[2] = {NoCell, NoCell};
      const int fiveCount = FivesThrough(move, fives);
      assert(fiveCount >= 1 && "a four leaves a five to make");
      if (fiveCount == 2) {
        // Whichever end the defender blocks, the other makes five.
        Take(move);
        line_.insert(line_.end(), {move, fives[0], fives[1]});
        return true;
      }
      // The defender has no five to make here (there was none, or the move
      // blocked the only one), so it must block.
      Put(fives[0], Defender);
      line_.insert(line_.end(), {move, fives[0]});
      const bool won = Attack(foursLeft - 1);
      Take(fives[0]);
      Take(move);
      if (won) return true;
      line_.resize(line_.size() - 2);
      if (outOfNodes_) return false;
    }
    failed_[key] = depthCut_ ? foursLeft : Proven;
    depthCut_ = depthCut_ || cutAbove;
    return false;
  }

  const WindowTable& windows_;
  const long maxNodes_;
  Side cell_[Cells];
  std::uint8_t count_[2][MaxWindows] = {};
  std::vector<int> added_;  // cell * 2 + side of every stone put since the root
  std::vector<int> line_;
  // The positions (by PositionKey) where the attacker has no line, with the
  // most fours it was tried with, or Proven.
  std::unordered_map<std::string, int> failed_;
  long nodes_ = 0;
  bool outOfNodes_ = false;
  bool depthCut_ = false;  // some line was cut by the depth since it was cleared
};

}  // namespace

// The standard rule is not honoured yet: both rules are read as freestyle.
std::vector<BoardCell> FiveCells(const Pieces board[][BoardSize], Pieces colour, GameRule) {
  const WindowTable& windows = Windows();
  bool five[Cells] = {};
  for (int w = 0; w < windows.count; ++w) {
    int stones = 0;
    int gap = NoCell;
    for (int cell : windows.cells[w]) {
      const Pieces piece = board[cell / BoardSize][cell % BoardSize];
      if (piece == colour)
        ++stones;
      else if (piece == Empty)
        gap = cell;
    }
    if (stones == FiveLength - 1 && gap != NoCell) five[gap] = true;
  }
  std::vector<BoardCell> cells;
  for (int cell = 0; cell < Cells; ++cell)
    if (five[cell]) cells.push_back(CellOf(cell));
  return cells;
}

ForcedWin FindForcedWin(const Pieces board[][BoardSize], Pieces attacker,
                        const ForcedWinBounds& bounds, GameRule) {
  assert(attacker == Cross || attacker == Nought);
  assert(bounds.fours >= 0 && bounds.nodes >= 0);
  FourSearch search(board, attacker, bounds.nodes);
  return search.Run(bounds.fours);
}
