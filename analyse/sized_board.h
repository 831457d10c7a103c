// The board the programs beside the engine read and judge: any size a game
// manager allows, 5 by 5 to 22 by 22, the size a run-time value. The engine
// itself plays 20 by 20 only (board.h); its opinion is asked of a board of
// that size and of no other.
#pragma once

#include <cassert>

#include "board.h"

constexpr int MinBoardSize = 5;
constexpr int MaxBoardSize = 22;

constexpr bool IsBoardSize(int size) { return size >= MinBoardSize && size <= MaxBoardSize; }

struct SizedBoard {
  int size = BoardSize;
  // Indexed [x][y] as the engine's board; a cell at x or y of size or more
  // is no cell of the board and stays Empty.
  Pieces cells[MaxBoardSize][MaxBoardSize] = {};

  SizedBoard() = default;
  explicit SizedBoard(int boardSize) : size(boardSize) { assert(IsBoardSize(boardSize)); }

  // True when [x][y] is a cell of this board.
  constexpr bool Holds(int x, int y) const { return x >= 0 && x < size && y >= 0 && y < size; }
  Pieces* operator[](int x) { return cells[x]; }
  const Pieces* operator[](int x) const { return cells[x]; }
};

// The engine's board with board's stones; board is 20 by 20.
inline void CopyToEngineBoard(const SizedBoard& board, Pieces engine[][BoardSize]) {
  assert(board.size == BoardSize);
  for (int x = 0; x < BoardSize; ++x)
    for (int y = 0; y < BoardSize; ++y) engine[x][y] = board.cells[x][y];
}
