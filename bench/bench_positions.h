// The benchmarks' positions from play (positions.txt).
#pragma once

#include <map>
#include <vector>

#include "positions_file.h"

// Positions by stone count.
inline std::map<int, std::vector<Position>> positions;

inline void LoadPositions(const char* path) {
  for (const Position& p : ReadPositions(path)) positions[p.stones].push_back(p);
}
