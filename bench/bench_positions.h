// The benchmarks' positions from play (positions.txt) and a quiet std::cout.
#pragma once

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "board.h"

struct Position {
  Pieces toMove;
  Pieces board[BoardSize][BoardSize];
};

// Positions by stone count.
inline std::map<int, std::vector<Position>> positions;

inline void LoadPositions(const char* path) {
  std::ifstream in(path);
  if (!in) {
    std::cerr << "cannot read " << path << "\n";
    std::exit(1);
  }
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("position ", 0) != 0) continue;
    std::istringstream head(line.substr(9));
    int stones = 0;
    char colour = 'X';
    head >> stones >> colour;
    Position p;
    p.toMove = colour == 'O' ? Nought : Cross;
    for (int x = 0; x < BoardSize; ++x) {
      std::getline(in, line);
      for (int y = 0; y < BoardSize; ++y)
        p.board[x][y] = line.at(y) == 'X' ? Cross : line.at(y) == 'O' ? Nought : Empty;
    }
    positions[stones].push_back(p);
  }
}

// A stream buffer that drops what it is given.
class Discard : public std::streambuf {
 protected:
  int overflow(int c) override { return c; }
  std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

// Sends std::cout to nowhere while it lives.
class QuietCout {
 public:
  QuietCout() : old_(std::cout.rdbuf(&discard_)) {}
  ~QuietCout() { std::cout.rdbuf(old_); }

 private:
  Discard discard_;
  std::streambuf* old_;
};
