// The game's turns: a new game, the placing step and the engine's move.
#pragma once

#include "board.h"
#include "game_state.h"

// The engine's fixed opening stone, played by BEGIN.
constexpr int OpeningX = 10;
constexpr int OpeningY = 10;
// Where the engine plays when no cell is empty: the search finds nothing.
constexpr int DefaultMoveX = 10;
constexpr int DefaultMoveY = 10;

// Answers "OK" for size 20 and "ERROR" otherwise, then clears board.
void StartInit(Pieces board[][BoardSize], int size);

// Every cell becomes Empty; SideToMove is kept.
void ClearBoard(Pieces board[][BoardSize]);

// Places a stone of SideToMove on [x][y] and writes the reply "x,y": the
// engine's own stones, from BEGIN and from a move.
void PlaceAndAnnounce(Pieces board[][BoardSize], int x, int y);

// Chooses the engine's cell by the one-ply search, places the stone and
// writes the reply "x,y".
void Move(Pieces board[][BoardSize]);

// Move with the literal search (alphabetaByCounters): the reference that the
// tests and the benchmark compare Move with.
void MoveByCounters(Pieces board[][BoardSize]);
