// Shape evaluation and the displays: the counted-stone mask, the colour swap,
// the seven shape counters and the pictures that the authors read.
#pragma once

#include "board.h"

// Stones already claimed by a counted shape; all false between commands.
extern bool Helper[BoardSize][BoardSize];

// The other colour; Empty stays Empty and any unknown value counts as Cross.
Pieces Opponent(Pieces colour);

// A scoring hook that nothing uses: always 0.
double Evaluation(const Pieces board[][BoardSize]);

// Each counter scans every window of its shape for side and returns how many
// it accepted. Stones already claimed in Helper are invisible to it; the
// stones of every window it counts stay claimed when it returns.
int CountB5(const Pieces board[][BoardSize], Pieces side);
int CountA4(const Pieces board[][BoardSize], Pieces side);
int CountB4(const Pieces board[][BoardSize], Pieces side);
int CountA3(const Pieces board[][BoardSize], Pieces side);
int CountB3(const Pieces board[][BoardSize], Pieces side);
int CountA2(const Pieces board[][BoardSize], Pieces side);
int CountB2(const Pieces board[][BoardSize], Pieces side);

// The two-line count report of one colour; clears Helper first.
void print_count(const Pieces board[][BoardSize], Pieces colour);
// The board picture with both count reports, the score and the colour to move.
void print_board(const Pieces board[][BoardSize]);
// A raw numeric dump of the cells.
void PrintBoard(const Pieces board[][BoardSize]);
// A dump of a mask such as Helper.
void print_is_count(bool mask[][BoardSize]);
