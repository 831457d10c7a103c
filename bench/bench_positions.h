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
#include "positions_file.h"

// Positions by stone count.
inline std::map<int, std::vector<Position>> positions;

inline void LoadPositions(const char* path) {
  for (const Position& p : ReadPositions(path)) positions[p.stones].push_back(p);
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
