// The board and its cells: the types every unit shares.
#pragma once

#include <cstdint>

constexpr int BoardSize = 20;

// The content of a cell and the name of a colour, one machine word per cell.
enum Pieces : std::int32_t { Empty = 0, Cross = 1, Nought = 2 };
static_assert(sizeof(Pieces) == 4, "a cell is held in a 32-bit integer");

// True when [x][y] is a cell of the board; outside coordinates never reach an array.
constexpr bool IsOnBoard(int x, int y) {
  return x >= 0 && x < BoardSize && y >= 0 && y < BoardSize;
}

// A cell of the board by its coordinates, for the programs beside the engine.
struct BoardCell {
  int x;
  int y;
};
constexpr bool operator==(const BoardCell& a, const BoardCell& b) { return a.x == b.x && a.y == b.y; }
constexpr bool operator!=(const BoardCell& a, const BoardCell& b) { return !(a == b); }
