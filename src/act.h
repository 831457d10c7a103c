// The game's turns: a new game, the placing step and the engine's move.
#pragma once

#include "board.h"

// The engine's fixed opening cell, also its move on a board with no empty cell.
constexpr int OpeningX = 10;
constexpr int OpeningY = 10;
constexpr int SupportedBoardSize = 20;

// Answers "OK" for size 20 and "ERROR" otherwise, then clears board.
void StartInit(Pieces board[][BoardSize], int size);

// Every cell becomes Empty; SideToMove is kept.
void ClearBoard(Pieces board[][BoardSize]);

// The placing step: [x][y] takes SideToMove, then SideToMove flips.
// The cell must be on the board.
void PlaceStone(Pieces board[][BoardSize], int x, int y);

// Chooses the engine's cell by the one-ply search, places the stone and
// writes the reply "x,y".
void Move(Pieces board[][BoardSize]);

// Move with the literal search (alphabetaByCounters): the reference that the
// tests and the benchmark compare Move with.
void MoveByCounters(Pieces board[][BoardSize]);
