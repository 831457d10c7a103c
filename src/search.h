// The position score and the engine's search.
#pragma once

#include <string>
#include <vector>

#include "board.h"

// Bounds and depth with which Move starts the search.
constexpr int SearchLowerBound = -100000000;
constexpr int SearchUpperBound = 100000000;
constexpr int SearchDepth = 1;

// The score of the position for side, from the fourteen shape counts
// (strongest shape first, side before its opponent). Leaves Helper all clear.
// Read from the lines of the board (shape_score.h); equal to
// EvaluateByCounters on every board.
int Evaluate(const Pieces board[][BoardSize], Pieces side);

// The same score read literally: the fourteen counter calls through the
// matcher and Helper. The reference for Evaluate; slow.
int EvaluateByCounters(const Pieces board[][BoardSize], Pieces side);

// Negamax with alpha-beta bounds for the colour in SideToMove, trial stones
// placed on board itself. Writes the best cell that beats alpha to *x, *y;
// board and SideToMove are as on entry when it returns. The last ply scores
// its children incrementally, with the results of alphabetaByCounters.
int alphabeta(Pieces board[][BoardSize], int alpha, int beta, int depth, int* x, int* y);

// The same search with every position scored by EvaluateByCounters: the
// reference for alphabeta.
int alphabetaByCounters(Pieces board[][BoardSize], int alpha, int beta, int depth, int* x,
                        int* y);

// What the last ply of the search compares for each empty cell [x][y]: minus
// the score of the position with a stone of SideToMove there, for the colour
// that would move next. Cells holding a stone are not written. The cell that
// Move's search chooses among them goes to *x, *y (kept when no cell is
// empty). Board and SideToMove are as on entry when it returns.
void LastPlyValues(Pieces board[][BoardSize], int values[][BoardSize], int* x, int* y);

// A display hook that does nothing.
void print_A2_Pos(int, int, int);

// ---------------------------------------------------------------------------
// The board library: game-end tests and the two-stone point search. The
// command loop never calls them; they are kept for the engine's authors.

// Line scanners. Each walks from [x][y] along its own step while the cells
// hold colour, adding one to counter per stone, and reports true (setting
// counter back to 0) the moment counter reaches exactly 5, so a run of six or
// more is reported at its fifth stone. Otherwise it returns false with counter
// raised by the run's length: 0 when [x][y] holds no stone of colour, or lies
// off the board. The scan stops at the board's edge. mask is never read or
// written; it stays in the signature for the callers that pass one.
//   SearchDown       step (+1, 0): down the board picture, the first index rising
//   SearchRight      step (0, +1): across the picture, the second index rising
//   SearchDownRight  step (+1, +1)
// There is deliberately no scanner for the fourth line, first index rising
// while the second falls, so IsWin does not see fives along it.
bool SearchDown(const Pieces board[][BoardSize], bool mask[][BoardSize], int x, int y,
                int& counter, Pieces colour);
bool SearchRight(const Pieces board[][BoardSize], bool mask[][BoardSize], int x, int y,
                 int& counter, Pieces colour);
bool SearchDownRight(const Pieces board[][BoardSize], bool mask[][BoardSize], int x, int y,
                     int& counter, Pieces colour);

// 1 when cell holds colour, 0 when it is empty, -1 for the other colour. The
// equality comes first, so PieceNum(Empty, Empty) is 1.
int PieceNum(Pieces cell, Pieces colour);

// True when colour has an open four (CountA4) or five in a row (IsWin, with
// its blind anti-diagonal). Helper is not cleared first: stones already
// claimed there take part in no open four, and the stones of every open four
// counted stay claimed afterwards.
bool check_win(const Pieces board[][BoardSize], Pieces colour);

// True only when no cell holds a stone. Despite the name it tests for an
// empty board, not a full one: a full board gives false.
bool check_draw(const Pieces board[][BoardSize]);

// What the two-stone search found at one cell: per direction, the index (0 to
// 5) of the last pattern matched there. A field is written only on a match;
// the search never initialises a record, so callers start from their own
// values (all zero reads as "pattern 0 found").
struct PointSearch {
  int right;
  int down;
  int right_down;
  int left_down;
};

// For cell [x][y], looks along each direction whose five cells after the cell
// lie on the board, and records which two-stone pattern (two stones of colour,
// three empty cells) fills them. The steps are this search's own, on (x, y):
//   "right" (0, +1) if y <= 14; "down" (+1, 0) if x <= 14;
//   "right_down" (+1, +1) if both <= 14; "left_down" (+1, -1) if x <= 14 and y >= 5.
// The content of [x][y] itself plays no part. count only ever grows.
void A2Search(const Pieces board[][BoardSize], int x, int y, Pieces colour, int& count,
              PointSearch records[][BoardSize]);

// One direction of A2Search, with the patterns given (six rows of five
// PieceNum values, as A2Search builds them). On a match of pattern i the
// direction's field of records[x][y] becomes i, and count grows by one when
// the back neighbour (one step against the direction) is off the board, or
// else by the rule that skips a pair its back neighbour has already counted:
// i = 0 or 3 always; 1 unless that field is 0; 2 unless 1; 4 unless 3; 5 never.
// The rule is only sound when every cell is searched after its back
// neighbour (x rising outside, y rising inside does it for all four
// directions). An unknown direction name, or a cell or window that leaves the
// board, matches nothing and changes nothing.
void A2SearchArray(const Pieces board[][BoardSize], int x, int y, Pieces colour, int& count,
                   std::vector<std::vector<int>>& patterns, std::string direction,
                   PointSearch records[][BoardSize]);
