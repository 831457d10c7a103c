// Reads the position files of the benchmark and the play signature: each
// position is a line "position <stones> <X|O to move> [name...]" followed by
// 20 lines x = 0..19 of the cells [x][0..19] (. empty, X Cross, O Nought).
#pragma once

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "board.h"

struct Position {
  std::string name;  // the rest of the heading line: what the position is
  int stones = 0;
  Pieces toMove = Cross;
  Pieces board[BoardSize][BoardSize] = {};
};

inline std::vector<Position> ReadPositions(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::vector<Position> positions;
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("position ", 0) != 0) continue;
    Position p;
    std::istringstream head(line.substr(9));
    char colour = 'X';
    head >> p.stones >> colour >> std::ws;
    std::getline(head, p.name);
    p.toMove = colour == 'O' ? Nought : Cross;
    for (int x = 0; x < BoardSize; ++x) {
      if (!std::getline(in, line) || line.size() < BoardSize)
        throw std::runtime_error(path + ": a board line is missing after \"position " +
                                 std::to_string(p.stones) + "\"");
      for (int y = 0; y < BoardSize; ++y)
        p.board[x][y] = line[y] == 'X' ? Cross : line[y] == 'O' ? Nought : Empty;
    }
    positions.push_back(p);
  }
  return positions;
}
