// A new game, the board clear and the engine's own stones.
#include "act.h"

#include <iostream>

#include "search.h"

void StartInit(Pieces board[][BoardSize], int size) {
  std::cout << (size == BoardSize ? "OK" : "ERROR") << std::endl;
  ClearBoard(board);
}

void ClearBoard(Pieces board[][BoardSize]) {
  for (int x = 0; x < BoardSize; ++x)
    for (int y = 0; y < BoardSize; ++y) board[x][y] = Empty;
}

void PlaceAndAnnounce(Pieces board[][BoardSize], int x, int y) {
  PlaceStone(board, x, y);
  std::cout << x << ',' << y << std::endl;
}

namespace {

// Searches from the default cell, places the engine's stone on the cell found
// and announces it.
template <typename Search>
void PlayBestCell(Pieces board[][BoardSize], Search search) {
  int x = DefaultMoveX;
  int y = DefaultMoveY;
  search(board, SearchLowerBound, SearchUpperBound, SearchDepth, &x, &y);
  PlaceAndAnnounce(board, x, y);
}

}  // namespace

void Move(Pieces board[][BoardSize]) { PlayBestCell(board, alphabeta); }

void MoveByCounters(Pieces board[][BoardSize]) { PlayBestCell(board, alphabetaByCounters); }
