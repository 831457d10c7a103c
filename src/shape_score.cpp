// The line-bit shape scorer: the shape counts of a position and of it plus one stone.
#include "shape_score.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <iterator>

#include "shape_tables.h"

namespace {

using Direction = ShapeScorer::Direction;
constexpr int Cells = ShapeScorer::Cells;
constexpr int Directions = ShapeScorer::DirectionCount;
constexpr int Lines = ShapeScorer::Lines;

constexpr int FiveLength = 5;
constexpr int SixLength = 6;
constexpr std::uint32_t FiveCells = 0x1F;    // a five-cell window: every cell holds a stone or is empty
constexpr std::uint32_t SixEnds = 0x21;      // a six-cell window: both ends must be empty
constexpr std::uint32_t SixMiddle = 0x1E;    // and the stones lie in the four middle cells
constexpr int Reach = FiveLength - 1;        // the farthest a window's stone lies from another cell of it

constexpr std::uint16_t Unclaimed = 0xFFFF;
static_assert(BoardSize <= 32, "a whole line fits in one 32-bit word");
static_assert(ShapeScorer::Items <= Unclaimed, "item numbers fit beside Unclaimed");
static_assert(sizeof(ShapeScorer) <= 8 * 1024, "the scorer stays a few kilobytes");

// The scorer does not read the tables: it stands on their being complete.
// Every row of a five-cell table is one arrangement of k stones in five cells,
// and every arrangement is a row, so a window without a blocking cell matches
// exactly the table of its stone count. Likewise a six-cell window with empty
// ends matches the open table of the stone count of its four middle cells.
constexpr int FiveShapeByStones[FiveLength + 1] = {-1, -1, ShapeB2, ShapeB3, ShapeB4, ShapeB5};
constexpr int SixShapeByStones[SixLength - 1] = {-1, -1, ShapeA2, ShapeA3, ShapeA4};

constexpr int Binomial(int n, int k) {
  int result = 1;
  for (int i = 1; i <= k; ++i) result = result * (n - k + i) / i;
  return result;
}

// True when the rows of table are exactly the distinct arrangements of
// `stones` ones among the free cells (all cells, or all but the two ends,
// which must then be 0), each row made of 0s and 1s only.
template <int Rows, int Length>
constexpr bool IsEveryArrangement(const int (&table)[Rows][Length], int stones, bool emptyEnds) {
  const int freeCells = emptyEnds ? Length - 2 : Length;
  if (Rows != Binomial(freeCells, stones)) return false;
  for (int r = 0; r < Rows; ++r) {
    int ones = 0;
    for (int k = 0; k < Length; ++k) {
      if (table[r][k] != 0 && table[r][k] != 1) return false;
      ones += table[r][k];
    }
    if (ones != stones) return false;
    if (emptyEnds && (table[r][0] != 0 || table[r][Length - 1] != 0)) return false;
    for (int other = 0; other < r; ++other) {
      bool same = true;
      for (int k = 0; k < Length; ++k) same = same && table[r][k] == table[other][k];
      if (same) return false;
    }
  }
  return true;
}

static_assert(IsEveryArrangement(B5Table, 5, false) && std::size(B5Table[0]) == FiveLength);
static_assert(IsEveryArrangement(B4Table, 4, false) && std::size(B4Table[0]) == FiveLength);
static_assert(IsEveryArrangement(B3Table, 3, false) && std::size(B3Table[0]) == FiveLength);
static_assert(IsEveryArrangement(B2Table, 2, false) && std::size(B2Table[0]) == FiveLength);
static_assert(IsEveryArrangement(A4Table, 4, true) && std::size(A4Table[0]) == SixLength);
static_assert(IsEveryArrangement(A3Table, 3, true) && std::size(A3Table[0]) == SixLength);
static_assert(IsEveryArrangement(A2Table, 2, true) && std::size(A2Table[0]) == SixLength);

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

// The bit operations of the line words.
constexpr std::uint32_t Bit(int position) { return std::uint32_t{1} << position; }
int CountBits(std::uint32_t bits) { return __builtin_popcount(bits); }
int LowestBit(std::uint64_t bits) { return __builtin_ctzll(bits); }
int HighestBit(std::uint32_t bits) { return 31 - __builtin_clz(bits); }
std::uint32_t WithoutLowestBit(std::uint32_t bits) { return bits & (bits - 1); }

int ItemNumber(int shape, int firstCell, Direction dir) {
  return shape * ShapeScorer::ItemsPerShape + firstCell * Directions + dir;
}

}  // namespace

ShapeScorer::Item ShapeScorer::ItemOfNumber(int number) {
  Item item;
  item.shape = number / ItemsPerShape;
  const int rest = number % ItemsPerShape;
  const int firstCell = rest / Directions;
  LineWindow& window = item.window;
  window.dir = static_cast<Direction>(rest % Directions);
  window.line = Geometry.line[window.dir][firstCell];
  window.first = Geometry.position[window.dir][firstCell];
  const bool open = IsOpenShape(item.shape);
  window.length = open ? SixLength : FiveLength;
  item.stoneCells = (open ? SixMiddle : FiveCells) << window.first;
  return item;
}

bool operator==(const ShapeCounts& a, const ShapeCounts& b) {
  return std::equal(std::begin(a.of), std::end(a.of), std::begin(b.of));
}

int Weigh(const ShapeCounts& side, const ShapeCounts& other) {
  int score = 0;
  for (int shape = 0; shape < ShapeCount; ++shape)
    score += ShapeWeight[shape] * (side.of[shape] - other.of[shape]);
  return score;
}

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

ShapeScorer::ColourSlot ShapeScorer::SlotOf(Pieces colour) {
  assert((colour == Cross || colour == Nought) && "a colour is Cross or Nought");
  return colour == Nought ? NoughtSlot : CrossSlot;
}

int ShapeScorer::ShapeOfWindow(ColourSlot c, const LineWindow& window) const {
  const std::uint32_t own = own_[c][window.dir][window.line] >> window.first;
  const std::uint32_t occupied = occupied_[window.dir][window.line] >> window.first;
  const std::uint32_t blocking = occupied & ~own;
  if (window.length == FiveLength) {
    if (blocking & FiveCells) return -1;
    return FiveShapeByStones[CountBits(own & FiveCells)];
  }
  if ((occupied & SixEnds) || (blocking & SixMiddle)) return -1;
  return SixShapeByStones[CountBits(own & SixMiddle)];
}

template <typename Visit>
void ShapeScorer::ForEachMatchingItem(ColourSlot c, Direction dir, int line, int from, int to,
                                      Visit visit) const {
  for (int length : {FiveLength, SixLength}) {
    const int firstFrom = std::max<int>(Geometry.lowest[dir][line], from - length + 1);
    const int firstTo = std::min<int>(Geometry.highest[dir][line] - length + 1, to);
    for (int first = firstFrom; first <= firstTo; ++first) {
      const int shape = ShapeOfWindow(c, {dir, line, first, length});
      if (shape >= 0) visit(ItemNumber(shape, Geometry.cell[dir][line][first], dir));
    }
  }
}

void ShapeScorer::PutStone(int cell, Pieces stone, bool on) {
  for (int d = 0; d < Directions; ++d) {
    const int line = Geometry.line[d][cell];
    const std::uint32_t bit = Bit(Geometry.position[d][cell]);
    std::uint32_t* words[2] = {&occupied_[d][line], nullptr};
    // Any other value only blocks, as it does for the matcher.
    if (stone == Cross || stone == Nought) words[1] = &own_[SlotOf(stone)][d][line];
    for (std::uint32_t* w : words) {
      if (w == nullptr) continue;
      if (on)
        *w |= bit;
      else
        *w &= ~bit;
    }
  }
}

bool ShapeScorer::HasStonesNear(int cell, ColourSlot c) const {
  constexpr std::uint32_t span = Bit(2 * Reach + 1) - 1;
  for (int d = 0; d < Directions; ++d) {
    const std::uint32_t near = (span << Geometry.position[d][cell]) >> Reach;
    if (own_[c][d][Geometry.line[d][cell]] & near) return true;
  }
  return false;
}

void ShapeScorer::QueueItemsThrough(int cell, ColourSlot c, int after) {
  for (int d = 0; d < Directions; ++d) {
    const int at = Geometry.position[d][cell];
    ForEachMatchingItem(c, static_cast<Direction>(d), Geometry.line[d][cell], at, at,
                        [this, after](int item) {
                          if (item > after) queue_.Push(item);
                        });
  }
}

void ShapeScorer::Load(const Pieces board[][BoardSize]) {
  std::memset(own_, 0, sizeof own_);
  std::memset(occupied_, 0, sizeof occupied_);
  for (int x = 0; x < BoardSize; ++x)
    for (int y = 0; y < BoardSize; ++y)
      if (board[x][y] != Empty) PutStone(x * BoardSize + y, board[x][y], true);

  for (const ColourSlot c : {CrossSlot, NoughtSlot}) {
    counts_[c] = ShapeCounts{};
    std::uint16_t* claims = claimedBy_[c];
    std::fill(claims, claims + Cells, Unclaimed);
    // Every window that matches a shape, then the claim in item order.
    for (int d = 0; d < Directions; ++d)
      for (int line = 0; line < Lines; ++line) {
        const std::uint32_t own = own_[c][d][line];
        if (CountBits(own) < 2) continue;
        ForEachMatchingItem(c, static_cast<Direction>(d), line, LowestBit(own), HighestBit(own),
                            [this](int item) { queue_.Push(item); });
      }
    while (!queue_.IsEmpty()) {
      const int number = queue_.PopFirst();
      const Item item = ItemOfNumber(number);
      const LineWindow& window = item.window;
      const std::uint16_t* cellAt = Geometry.cell[window.dir][window.line];
      const std::uint32_t stones = own_[c][window.dir][window.line] & item.stoneCells;
      bool unclaimed = true;
      for (std::uint32_t b = stones; b != 0 && unclaimed; b = WithoutLowestBit(b))
        unclaimed = claims[cellAt[LowestBit(b)]] == Unclaimed;
      if (!unclaimed) continue;
      ++counts_[c].of[item.shape];
      for (std::uint32_t b = stones; b != 0; b = WithoutLowestBit(b))
        claims[cellAt[LowestBit(b)]] = static_cast<std::uint16_t>(number);
    }
    std::memcpy(replayClaims_[c], claims, sizeof replayClaims_[c]);
  }
}

void ShapeScorer::MarkClaimedStones(Pieces colour, bool mask[][BoardSize]) const {
  const std::uint16_t* claims = claimedBy_[SlotOf(colour)];
  for (int cell = 0; cell < Cells; ++cell)
    if (claims[cell] != Unclaimed) mask[cell / BoardSize][cell % BoardSize] = true;
}

ShapeCounts ShapeScorer::CountsWithStone(int x, int y, Pieces stone, Pieces colour) {
  assert(IsOnBoard(x, y) && "a trial stone lies on the board");
  const ColourSlot c = SlotOf(colour);
  const int cell = x * BoardSize + y;
  assert(!(occupied_[Right][Geometry.line[Right][cell]] & Bit(Geometry.position[Right][cell])) &&
         "a trial stone goes on an empty cell");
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
void ShapeScorer::Replay(ColourSlot c, ShapeCounts& counts) {
  const std::uint16_t* loaded = claimedBy_[c];
  std::uint16_t* claims = replayClaims_[c];
  bool touched = false;
  while (!queue_.IsEmpty()) {
    const int number = queue_.PopFirst();
    const Item item = ItemOfNumber(number);
    const LineWindow& window = item.window;
    const std::uint16_t* cellAt = Geometry.cell[window.dir][window.line];
    // The loaded claim's stones are still stones of c, so they lie among these.
    const std::uint32_t stones = own_[c][window.dir][window.line] & item.stoneCells;
    bool accepted = ShapeOfWindow(c, window) == item.shape;
    for (std::uint32_t b = stones; b != 0 && accepted; b = WithoutLowestBit(b))
      accepted = claims[cellAt[LowestBit(b)]] >= number;
    bool wasAccepted = false;
    for (std::uint32_t b = stones; b != 0 && !wasAccepted; b = WithoutLowestBit(b))
      wasAccepted = loaded[cellAt[LowestBit(b)]] == number;
    if (accepted == wasAccepted) continue;
    touched = true;
    if (accepted) {
      ++counts.of[item.shape];
      for (std::uint32_t b = stones; b != 0; b = WithoutLowestBit(b)) {
        const int s = cellAt[LowestBit(b)];
        // The stone's loaded claimer comes later and now finds it taken.
        if (claims[s] != Unclaimed) queue_.Push(claims[s]);
        claims[s] = static_cast<std::uint16_t>(number);
      }
    } else {
      --counts.of[item.shape];
      for (std::uint32_t b = stones; b != 0; b = WithoutLowestBit(b)) {
        const int s = cellAt[LowestBit(b)];
        if (claims[s] != number) continue;  // taken earlier in this replay: stays taken
        // Freed: every later window holding it may now be accepted.
        claims[s] = Unclaimed;
        QueueItemsThrough(s, c, number);
      }
    }
  }
  if (touched) std::memcpy(claims, loaded, sizeof replayClaims_[c]);
}
