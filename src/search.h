// The position score and the engine's search.
#pragma once

#include "board.h"

// Bounds and depth with which Move starts the search.
constexpr int SearchLowerBound = -100000000;
constexpr int SearchUpperBound = 100000000;
constexpr int SearchDepth = 1;

// The score of the position for side, from the fourteen shape counts
// (strongest shape first, side before its opponent). Leaves Helper all clear.
int Evaluate(const Pieces board[][BoardSize], Pieces side);

// Negamax with alpha-beta bounds for the colour in SideToMove, trial stones
// placed on board itself. Writes the best cell that beats alpha to *x, *y;
// board and SideToMove are as on entry when it returns.
int alphabeta(Pieces board[][BoardSize], int alpha, int beta, int depth, int* x, int* y);

// A display hook that does nothing.
void print_A2_Pos(int, int, int);
