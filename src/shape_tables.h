// The shape tables and the window matcher. They belong to the shape counters
// of utils; the tests reach the matcher here, and the line-bit scorer checks
// at compile time that each table holds every arrangement of its stone count,
// which is what lets it count shapes without reading the rows.
#pragma once

#include <cstdint>
#include <string>

#include "board.h"

// 1: a stone of the side, not yet claimed in Helper; 0: an empty cell.
inline constexpr int B5Table[1][5] = {
    {1, 1, 1, 1, 1},
};
inline constexpr int A4Table[1][6] = {
    {0, 1, 1, 1, 1, 0},
};
inline constexpr int B4Table[5][5] = {
    {1, 1, 1, 1, 0}, {1, 1, 1, 0, 1}, {1, 1, 0, 1, 1}, {1, 0, 1, 1, 1}, {0, 1, 1, 1, 1},
};
inline constexpr int A3Table[4][6] = {
    {0, 1, 1, 1, 0, 0},
    {0, 1, 1, 0, 1, 0},
    {0, 1, 0, 1, 1, 0},
    {0, 0, 1, 1, 1, 0},
};
inline constexpr int B3Table[10][5] = {
    {1, 1, 1, 0, 0}, {1, 1, 0, 1, 0}, {1, 0, 1, 1, 0}, {0, 1, 1, 1, 0}, {1, 1, 0, 0, 1},
    {1, 0, 1, 0, 1}, {0, 1, 1, 0, 1}, {1, 0, 0, 1, 1}, {0, 1, 0, 1, 1}, {0, 0, 1, 1, 1},
};
inline constexpr int A2Table[6][6] = {
    {0, 1, 1, 0, 0, 0}, {0, 1, 0, 1, 0, 0}, {0, 1, 0, 0, 1, 0},
    {0, 0, 1, 1, 0, 0}, {0, 0, 1, 0, 1, 0}, {0, 0, 0, 1, 1, 0},
};
inline constexpr int B2Table[10][5] = {
    {1, 1, 0, 0, 0}, {1, 0, 1, 0, 0}, {1, 0, 0, 1, 0}, {1, 0, 0, 0, 1}, {0, 1, 1, 0, 0},
    {0, 1, 0, 1, 0}, {0, 1, 0, 0, 1}, {0, 0, 1, 1, 0}, {0, 0, 1, 0, 1}, {0, 0, 0, 1, 1},
};

// True when the window of `length` cells from [x][y] along `direction` matches
// the pattern row for side; the stones under the row's 1s are then claimed in
// Helper. The window must lie on the board.
bool match(const Pieces board[][BoardSize], const int* pattern, Pieces side, int x, int y,
           int length, const std::string& direction);

// How many times match has run since the process started: the fast routes
// make no matcher calls, and the tests hold them to that.
std::uint64_t MatcherCalls();
