// Shape evaluation and the displays: the counted-stone mask, the colour swap,
// the seven shape counters and the pictures that the authors read.
#pragma once

#include "board.h"
#include "shape_score.h"

// Stones already claimed by a counted shape; all false between commands.
extern bool Helper[BoardSize][BoardSize];

// Every cell of Helper becomes false.
void ClearHelper();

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

// The seven counters for colour in claiming order, strongest first, sharing
// Helper as it stands (callers clear it first for a fresh count). Leaves the
// stones of every counted window claimed.
ShapeCounts CountShapesByCounters(const Pieces board[][BoardSize], Pieces colour);

// The two-line count report of one colour; clears Helper first and leaves the
// stones of colour that the counted windows claimed marked in it. The counts
// and the marks are read from the lines of the board (shape_score.h); a value
// that is neither Cross nor Nought takes the counters' route.
void print_count(const Pieces board[][BoardSize], Pieces colour);
// The same report read literally, through the seven counters and the matcher:
// the reference for print_count, byte for byte and mark for mark.
void print_count_by_counters(const Pieces board[][BoardSize], Pieces colour);
// The board picture with both count reports, the score and the colour to move.
void print_board(const Pieces board[][BoardSize]);
// The same picture with both reports and the score read by the counters.
void print_board_by_counters(const Pieces board[][BoardSize]);
// A raw numeric dump of the cells.
void PrintBoard(const Pieces board[][BoardSize]);
// A dump of a mask such as Helper.
void print_is_count(bool mask[][BoardSize]);

// ---------------------------------------------------------------------------
// The board library; the command loop never calls it.

// True when colour has five or more stones in a row along one of the three
// lines of the search unit's scanners: first index rising, second index
// rising, or both rising. There is no scanner for the fourth line (first
// index rising while the second falls), and this test keeps that blind spot:
// a five along it alone gives false.
bool IsWin(const Pieces board[][BoardSize], Pieces colour);

// Stores in x and y the first cell of the first open four of side (an empty
// cell, four unclaimed stones, an empty cell), scanning x, then y, then
// "right", "down", "right_down", "left_down" with the matcher's steps; x and
// y stay as they were when there is none. Its start limits (13 and 6) are one
// cell tighter than CountA4's, so a four whose window ends on the far edge it
// runs towards (x = 19 for "right" and "right_down", y = 19 for the three
// that raise y, x = 0 for "left_down") is never reported, though CountA4
// counts it. Helper is cleared neither before nor after: claimed stones are
// passed over and the stones of the four found stay claimed, so repeated
// calls walk through the open fours one by one.
void A4Pos(const Pieces board[][BoardSize], Pieces side, int& x, int& y);
