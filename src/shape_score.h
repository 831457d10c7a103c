// The shape counts of a position read from bit-encoded lines instead of
// matcher calls: the same claimed shapes that the seven counters find, for a
// position and for that position plus any one stone.
#pragma once

#include <cstdint>

#include "board.h"

// The shapes in claiming order, strongest first: the order of the counters.
enum ShapeCode : int { ShapeB5, ShapeA4, ShapeB4, ShapeA3, ShapeB3, ShapeA2, ShapeB2, ShapeCount };

// The weight of each shape in the position score, in ShapeCode order.
inline constexpr int ShapeWeight[ShapeCount] = {
    1000000,  // B5: five in a row
    10000,    // A4: open four
    350,      // B4: four in a five-cell window
    350,      // A3: open three
    100,      // B3: three in a five-cell window
    100,      // A2: open two
    20,       // B2: two in a five-cell window
};

// How many windows of each shape one colour has, indexed by ShapeCode.
struct ShapeCounts {
  int of[ShapeCount];
};

bool operator==(const ShapeCounts& a, const ShapeCounts& b);
inline bool operator!=(const ShapeCounts& a, const ShapeCounts& b) { return !(a == b); }

// The position score for the colour whose counts are side: every shape's
// weight times side's count less the other colour's, summed strongest first.
int Weigh(const ShapeCounts& side, const ShapeCounts& other);

// Mirrors the greedy claim of the counters without the mask. Every window
// of 5 or 6 cells on a line, for each shape that it could match, is one
// "item"; items are numbered in the counters' order (shape, then x, then y,
// then direction), and a window is accepted when its cells match the shape
// and none of its stones went to an earlier accepted item. The claim time of
// each stone (the number of the item that took it) is what the position keeps.
//
// Once loaded, the counts after one more stone on any empty cell come from
// replaying only the items that the stone can change: those through its cell,
// and then those holding a stone whose claim changed on the way. All state is
// in the object (about 7 kB); nothing is allocated.
class ShapeScorer {
 public:
  // Reads board and counts the shapes of Cross and of Nought. A cell that is
  // neither Empty nor a colour blocks both colours, as it does for the matcher.
  void Load(const Pieces board[][BoardSize]);

  // The counts of colour (Cross or Nought) in the loaded position.
  const ShapeCounts& Counts(Pieces colour) const { return counts_[SlotOf(colour)]; }

  // The counts of colour (Cross or Nought) in the loaded position with one
  // more stone of colour stone on [x][y], which must be Empty there. The
  // loaded position is as before when it returns.
  ShapeCounts CountsWithStone(int x, int y, Pieces stone, Pieces colour);

  // Sets mask on every stone of colour (Cross or Nought) that a counted window
  // of the loaded position claimed, and leaves every other cell as it was: the
  // marks that the seven counters leave in a cleared Helper.
  void MarkClaimedStones(Pieces colour, bool mask[][BoardSize]) const;

  // The four window directions in the counters' order; item numbers depend on it.
  enum Direction : int { Right, Down, RightDown, LeftDown, DirectionCount };

  static constexpr int Cells = BoardSize * BoardSize;
  static constexpr int Lines = 2 * BoardSize - 1;  // the most lines of one direction
  static constexpr int ItemsPerShape = Cells * DirectionCount;
  static constexpr int Items = ShapeCount * ItemsPerShape;

 private:
  // Which of the two colours a table is kept for.
  enum ColourSlot : int { CrossSlot, NoughtSlot, ColourSlots };

  // A run of cells on one line: length positions from first.
  struct LineWindow {
    Direction dir;
    int line;
    int first;
    int length;
  };

  // An item taken apart: its shape, its window, and the cells of the window
  // that hold its stones, as line bits.
  struct Item {
    int shape;
    LineWindow window;
    std::uint32_t stoneCells;
  };
  static Item ItemOfNumber(int number);

  // Items waiting to be replayed, taken smallest first: a two-level bitset
  // over the item numbers.
  class ItemQueue {
   public:
    void Push(int item);
    bool IsEmpty() const;
    int PopFirst();

   private:
    static constexpr int Words = (Items + 63) / 64;
    static constexpr int SummaryWords = (Words + 63) / 64;
    std::uint64_t words_[Words] = {};
    std::uint64_t summary_[SummaryWords] = {};
  };

  static ColourSlot SlotOf(Pieces colour);

  // The shape that window matches for colour c in the current lines, or -1.
  int ShapeOfWindow(ColourSlot c, const LineWindow& window) const;
  // Calls visit(item number) for every window of line `line` of direction dir,
  // five and six cells long, that holds a position in [from, to] and matches
  // a shape for colour c in the current lines.
  template <typename Visit>
  void ForEachMatchingItem(ColourSlot c, Direction dir, int line, int from, int to,
                           Visit visit) const;
  void PutStone(int cell, Pieces stone, bool on);
  // True when a stone of colour c lies within a window's reach of cell.
  bool HasStonesNear(int cell, ColourSlot c) const;
  // Queues every item of colour c numbered above `after`, as the current
  // lines stand, whose window holds cell.
  void QueueItemsThrough(int cell, ColourSlot c, int after);
  // Replays the queued items of colour c and adjusts counts by every change.
  void Replay(ColourSlot c, ShapeCounts& counts);

  std::uint32_t own_[ColourSlots][DirectionCount][Lines];  // bit k: position k holds the colour
  std::uint32_t occupied_[DirectionCount][Lines];          // bit k: position k is not Empty
  std::uint16_t claimedBy_[ColourSlots][Cells];     // item that claimed the stone, or Unclaimed
  std::uint16_t replayClaims_[ColourSlots][Cells];  // claimedBy_ as a replay changes it, else equal
  ShapeCounts counts_[ColourSlots];
  ItemQueue queue_;
};
