#include "shape_score.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int Cells = ShapeScorer::Cells;
constexpr int Directions = ShapeScorer::Directions;
constexpr int Lines = ShapeScorer::Lines;

// Directions in the counters' order; the item numbers depend on it.
enum Direction : int { Right, Down, RightDown, LeftDown };

constexpr int FiveLength = 5;
constexpr int SixLength = 6;
constexpr std::uint32_t FiveCells = 0x1F;    // a five-cell window: every cell holds a stone or is empty
constexpr std::uint32_t SixEnds = 0x21;      // a six-cell window: both ends must be empty
constexpr std::uint32_t SixMiddle = 0x1E;    // and the stones lie in the four middle cells
constexpr int Reach = FiveLength - 1;        // the farthest a window's stone lies from another cell of it

constexpr std::uint16_t Unclaimed = 0xFFFF;
static_assert(ShapeScorer::Items <= Unclaimed, "item numbers fit beside Unclaimed");
static_assert(sizeof(ShapeScorer) <= 8 * 1024, "the scorer stays a few kilobytes");

// Every row of a five-cell table is one arrangement of k stones in five cells,
// and every arrangement is a row: a window without a blocking cell matches
// exactly the table of its stone count. Likewise a six-cell window with empty
// ends matches the open table of the stone count of its four middle cells.
constexpr int FiveShapeByStones[FiveLength + 1] = {-1, -1, ShapeB2, ShapeB3, ShapeB4, ShapeB5};
constexpr int SixShapeByStones[SixLength - 1] = {-1, -1, ShapeA2, ShapeA3, ShapeA4};

constexpr bool IsOpenShape(int shape) {
  return shape == ShapeA4 || shape == ShapeA3 || shape == ShapeA2;
}

// Each direction cuts the board into lines; a cell has one line and one
// position on it per direction, and a window of a direction is a run of
// positions on one line starting at the position of the window's first cell.
struct LineGeometry {
  std::uint8_t line[Directions][Cells] = {};
  std::uint8_t position[Directions][Cells] = {};
  std::uint8_t lowest[Directions][Lines] = {};   // lowest position on the line
  std::uint8_t highest[Directions][Lines] = {};  // highest; below lowest for a line without cells
  std::uint16_t cell[Directions][Lines][BoardSize] = {};
};

constexpr LineGeometry BuildLineGeometry() {
  LineGeometry g;
  for (int d = 0; d < Directions; ++d)
    for (int l = 0; l < Lines; ++l) {
      g.lowest[d][l] = BoardSize;
      g.highest[d][l] = 0;
    }
  for (int x = 0; x < BoardSize; ++x) {
    for (int y = 0; y < BoardSize; ++y) {
      // "right" raises x, so its lines are the rows of equal y; the other
      // three raise y, so position y runs along them.
      const int lines[Directions] = {y, x, x - y + BoardSize - 1, x + y};
      const int positions[Directions] = {x, y, y, y};
      const int cell = x * BoardSize + y;
      for (int d = 0; d < Directions; ++d) {
        const int l = lines[d];
        const int p = positions[d];
        g.line[d][cell] = static_cast<std::uint8_t>(l);
        g.position[d][cell] = static_cast<std::uint8_t>(p);
        g.cell[d][l][p] = static_cast<std::uint16_t>(cell);
        if (p < g.lowest[d][l]) g.lowest[d][l] = static_cast<std::uint8_t>(p);
        if (p > g.highest[d][l]) g.highest[d][l] = static_cast<std::uint8_t>(p);
      }
    }
  }
  return g;
}

constexpr LineGeometry Geometry = BuildLineGeometry();

int CountBits(std::uint32_t bits) { return __builtin_popcount(bits); }
int LowestBit(std::uint64_t bits) { return __builtin_ctzll(bits); }

int ItemNumber(int shape, int firstCell, int dir) {
  return shape * ShapeScorer::ItemsPerShape + firstCell * Directions + dir;
}

// An item taken apart: its shape, and its window as line and positions.
struct Window {
  int shape;
  int dir;
  int line;
  int first;
  int length;
  std::uint32_t stoneCells;  // the cells that hold the window's stones, as line bits
};

Window WindowOfItem(int item) {
  Window w;
  w.shape = item / ShapeScorer::ItemsPerShape;
  const int rest = item % ShapeScorer::ItemsPerShape;
  const int firstCell = rest / Directions;
  w.dir = rest % Directions;
  w.line = Geometry.line[w.dir][firstCell];
  w.first = Geometry.position[w.dir][firstCell];
  const bool open = IsOpenShape(w.shape);
  w.length = open ? SixLength : FiveLength;
  w.stoneCells = (open ? SixMiddle : FiveCells) << w.first;
  return w;
}

}  // namespace

void ShapeScorer::ItemQueue::Push(int item) {
  const int word = item / 64;
  words_[word] |= std::uint64_t{1} << (item % 64);
  summary_[word / 64] |= std::uint64_t{1} << (word % 64);
}

bool ShapeScorer::ItemQueue::IsEmpty() const {
  for (std::uint64_t s : summary_)
    if (s != 0) return false;
  return true;
}

int ShapeScorer::ItemQueue::PopFirst() {
  for (int s = 0; s < SummaryWords; ++s) {
    if (summary_[s] == 0) continue;
    const int word = s * 64 + LowestBit(summary_[s]);
    const int item = word * 64 + LowestBit(words_[word]);
    words_[word] &= words_[word] - 1;
    if (words_[word] == 0) summary_[s] &= summary_[s] - 1;
    return item;
  }
  return -1;
}

int ShapeScorer::ShapeOfWindow(int c, int dir, int line, int first, int length) const {
  const std::uint32_t own = own_[c][dir][line] >> first;
  const std::uint32_t occupied = occupied_[dir][line] >> first;
  const std::uint32_t blocking = occupied & ~own;
  if (length == FiveLength) {
    if (blocking & FiveCells) return -1;
    return FiveShapeByStones[CountBits(own & FiveCells)];
  }
  if ((occupied & SixEnds) || (blocking & SixMiddle)) return -1;
  return SixShapeByStones[CountBits(own & SixMiddle)];
}

void ShapeScorer::PutStone(int cell, Pieces stone, bool on) {
  for (int d = 0; d < Directions; ++d) {
    const int line = Geometry.line[d][cell];
    const std::uint32_t bit = std::uint32_t{1} << Geometry.position[d][cell];
    std::uint32_t* words[3] = {&occupied_[d][line], nullptr, nullptr};
    if (stone == Cross) words[1] = &own_[ColourIndex(Cross)][d][line];
    if (stone == Nought) words[1] = &own_[ColourIndex(Nought)][d][line];
    for (std::uint32_t* w : words) {
      if (w == nullptr) continue;
      if (on)
        *w |= bit;
      else
        *w &= ~bit;
    }
  }
}

bool ShapeScorer::HasStonesNear(int cell, int c) const {
  constexpr std::uint32_t span = (std::uint32_t{1} << (2 * Reach + 1)) - 1;
  for (int d = 0; d < Directions; ++d) {
    const std::uint32_t near = (span << Geometry.position[d][cell]) >> Reach;
    if (own_[c][d][Geometry.line[d][cell]] & near) return true;
  }
  return false;
}

void ShapeScorer::QueueItemsThrough(int cell, int c, int after) {
  for (int d = 0; d < Directions; ++d) {
    const int line = Geometry.line[d][cell];
    const int at = Geometry.position[d][cell];
    for (int length : {FiveLength, SixLength}) {
      const int from = std::max<int>(Geometry.lowest[d][line], at - length + 1);
      const int to = std::min<int>(Geometry.highest[d][line] - length + 1, at);
      for (int first = from; first <= to; ++first) {
        const int shape = ShapeOfWindow(c, d, line, first, length);
        if (shape < 0) continue;
        const int item = ItemNumber(shape, Geometry.cell[d][line][first], d);
        if (item > after) queue_.Push(item);
      }
    }
  }
}

void ShapeScorer::Load(const Pieces board[][BoardSize]) {
  std::memset(own_, 0, sizeof own_);
  std::memset(occupied_, 0, sizeof occupied_);
  for (int x = 0; x < BoardSize; ++x)
    for (int y = 0; y < BoardSize; ++y)
      if (board[x][y] != Empty) PutStone(x * BoardSize + y, board[x][y], true);

  for (int c = 0; c < 2; ++c) {
    counts_[c] = ShapeCounts{};
    std::uint16_t* claims = claimedBy_[c];
    std::fill(claims, claims + Cells, Unclaimed);
    // Every window that matches a shape, then the claim in item order.
    for (int d = 0; d < Directions; ++d) {
      for (int line = 0; line < Lines; ++line) {
        const std::uint32_t own = own_[c][d][line];
        if (CountBits(own) < 2) continue;
        const int lowestStone = LowestBit(own);
        const int highestStone = 31 - __builtin_clz(own);
        for (int length : {FiveLength, SixLength}) {
          const int from = std::max<int>(Geometry.lowest[d][line], lowestStone - length + 1);
          const int to = std::min<int>(Geometry.highest[d][line] - length + 1, highestStone);
          for (int first = from; first <= to; ++first) {
            const int shape = ShapeOfWindow(c, d, line, first, length);
            if (shape >= 0) queue_.Push(ItemNumber(shape, Geometry.cell[d][line][first], d));
          }
        }
      }
    }
    while (!queue_.IsEmpty()) {
      const int item = queue_.PopFirst();
      const Window w = WindowOfItem(item);
      const std::uint32_t stones = own_[c][w.dir][w.line] & w.stoneCells;
      bool unclaimed = true;
      for (std::uint32_t b = stones; b != 0 && unclaimed; b &= b - 1)
        unclaimed = claims[Geometry.cell[w.dir][w.line][LowestBit(b)]] == Unclaimed;
      if (!unclaimed) continue;
      ++counts_[c].of[w.shape];
      for (std::uint32_t b = stones; b != 0; b &= b - 1)
        claims[Geometry.cell[w.dir][w.line][LowestBit(b)]] = static_cast<std::uint16_t>(item);
    }
    std::memcpy(replayClaims_[c], claims, sizeof replayClaims_[c]);
  }
}

ShapeCounts ShapeScorer::CountsWithStone(int x, int y, Pieces stone, Pieces colour) {
  const int c = ColourIndex(colour);
  const int cell = x * BoardSize + y;
  ShapeCounts counts = counts_[c];
  // No window of colour through the cell can match before or after: nothing changes.
  if (!HasStonesNear(cell, c)) return counts;
  QueueItemsThrough(cell, c, -1);
  PutStone(cell, stone, true);
  if (stone == colour) QueueItemsThrough(cell, c, -1);
  Replay(c, counts);
  PutStone(cell, stone, false);
  return counts;
}

// The claim with the new stone runs exactly as the loaded one up to the first
// queued item. An item can decide differently only when its window's cells
// changed (queued by the caller) or when one of its stones changed hands
// before it; every such change queues the items it can affect, and an item
// queued needlessly decides as before and changes nothing.
void ShapeScorer::Replay(int c, ShapeCounts& counts) {
  const std::uint16_t* loaded = claimedBy_[c];
  std::uint16_t* claims = replayClaims_[c];
  bool touched = false;
  while (!queue_.IsEmpty()) {
    const int item = queue_.PopFirst();
    const Window w = WindowOfItem(item);
    const std::uint16_t* cellAt = Geometry.cell[w.dir][w.line];
    // The loaded claim's stones are still stones of c, so they lie among these.
    const std::uint32_t stones = own_[c][w.dir][w.line] & w.stoneCells;
    bool accepted = ShapeOfWindow(c, w.dir, w.line, w.first, w.length) == w.shape;
    for (std::uint32_t b = stones; b != 0 && accepted; b &= b - 1)
      accepted = claims[cellAt[LowestBit(b)]] >= item;
    bool wasAccepted = false;
    for (std::uint32_t b = stones; b != 0 && !wasAccepted; b &= b - 1)
      wasAccepted = loaded[cellAt[LowestBit(b)]] == item;
    if (accepted == wasAccepted) continue;
    touched = true;
    if (accepted) {
      ++counts.of[w.shape];
      for (std::uint32_t b = stones; b != 0; b &= b - 1) {
        const int s = cellAt[LowestBit(b)];
        // The stone's loaded claimer comes later and now finds it taken.
        if (claims[s] != Unclaimed) queue_.Push(claims[s]);
        claims[s] = static_cast<std::uint16_t>(item);
      }
    } else {
      --counts.of[w.shape];
      for (std::uint32_t b = stones; b != 0; b &= b - 1) {
        const int s = cellAt[LowestBit(b)];
        if (claims[s] != item) continue;  // taken earlier in this replay: stays taken
        // Freed: every later window holding it may now be accepted.
        claims[s] = Unclaimed;
        QueueItemsThrough(s, c, item);
      }
    }
  }
  if (touched) std::memcpy(claims, loaded, sizeof replayClaims_[c]);
}
