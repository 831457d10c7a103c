// The placing step that every stone goes through, and the search's trial stone.
#pragma once

#include <cassert>

#include "board.h"
#include "main.h"   // the globals live in main, beside the command loop that owns the game
#include "utils.h"  // Opponent belongs to utils with the rest of the colour logic

// The placing step: [x][y] takes SideToMove, then SideToMove flips. Callers
// keep the cell on the board; outside coordinates are dropped before here.
inline void PlaceStone(Pieces board[][BoardSize], int x, int y) {
  assert(IsOnBoard(x, y) && "a stone is placed on the board");
  board[x][y] = SideToMove;
  SideToMove = Opponent(SideToMove);
}

// A stone of SideToMove on an empty cell for as long as the object lives:
// placed by the placing step, taken back (the cell emptied, then the colour
// flipped back) on every way out of the scope.
class TrialStone {
 public:
  TrialStone(Pieces board[][BoardSize], int x, int y) : board_(board), x_(x), y_(y) {
    assert(IsOnBoard(x, y) && board[x][y] == Empty && "a trial stone goes on an empty cell");
    PlaceStone(board, x, y);
  }
  ~TrialStone() {
    board_[x_][y_] = Empty;
    SideToMove = Opponent(SideToMove);
  }
  TrialStone(const TrialStone&) = delete;
  TrialStone& operator=(const TrialStone&) = delete;

 private:
  Pieces (*board_)[BoardSize];
  int x_;
  int y_;
};
