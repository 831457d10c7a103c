// The definition of a forced win by threats, plainly, on a small region of
// the literal board, where trying every threat of the attacker and every
// reply of the defender is cheap: the reference the search by threats is
// held to by its tests and its fuzz target.
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "literal_board.h"

// The cells stones may go to; the others stay empty for good.
struct Region {
  bool cells[MaxBoardSize][MaxBoardSize] = {};
};

inline Region Square(int x0, int y0, int width, int height) {
  Region r;
  for (int x = x0; x < x0 + width; ++x)
    for (int y = y0; y < y0 + height; ++y) r.cells[x][y] = true;
  return r;
}

inline std::vector<BoardCell> EmptyCells(const LiteralBoard& b, const Region& region) {
  std::vector<BoardCell> cells;
  for (int x = 0; x < b.size; ++x)
    for (int y = 0; y < b.size; ++y)
      if (region.cells[x][y] && b.cells[x][y] == Empty) cells.push_back({x, y});
  return cells;
}

// The cells of the region where colour makes five.
inline std::vector<BoardCell> FivesIn(const LiteralBoard& b, Pieces colour, GameRule rule,
                                      const Region& region) {
  std::vector<BoardCell> cells;
  for (const BoardCell& c : EmptyCells(b, region))
    if (MakesFive(b, c.x, c.y, colour, rule)) cells.push_back(c);
  return cells;
}

// The plain search by fours in the region: every cell a four, every reply
// that stops a five.
inline bool PlainFours(LiteralBoard& b, Pieces attacker, int fours, GameRule rule,
                       const Region& region) {
  if (!FivesIn(b, attacker, rule, region).empty()) return true;
  if (fours == 0) return false;
  const std::vector<BoardCell> defenderFives = FivesIn(b, Other(attacker), rule, region);
  if (defenderFives.size() > 1) return false;
  for (const BoardCell& move : EmptyCells(b, region)) {
    if (defenderFives.size() == 1 && defenderFives[0] != move) continue;
    b.cells[move.x][move.y] = attacker;
    const std::vector<BoardCell> fives = FivesIn(b, attacker, rule, region);
    bool wins = !fives.empty();
    for (const BoardCell& reply : fives) {
      b.cells[reply.x][reply.y] = Other(attacker);
      wins = PlainFours(b, attacker, fours - 1, rule, region);
      b.cells[reply.x][reply.y] = Empty;
      if (!wins) break;
    }
    b.cells[move.x][move.y] = Empty;
    if (wins) return true;
  }
  return false;
}

// The definition, plainly: the attacker, to move, wins within moves (its
// five included) when it makes five, or has a threat (a move that makes five
// or a four, or after which it would win by fours within the moves left,
// moving again) such that every reply of the defender in the region but a
// five leaves it a win within moves - 1. A five of the defender must be
// blocked.
class PlainThreats {
 public:
  PlainThreats(Pieces attacker, GameRule rule, const Region& region)
      : attacker_(attacker), rule_(rule), region_(region) {}

  bool Wins(LiteralBoard& b, int moves) {
    if (moves <= 0) return false;
    // The same position and budget always give the same answer.
    std::string key(1, static_cast<char>('0' + moves));
    for (int x = 0; x < b.size; ++x)
      for (int y = 0; y < b.size; ++y)
        if (region_.cells[x][y]) key += static_cast<char>('0' + b.cells[x][y]);
    const auto known = memo_.find(key);
    if (known != memo_.end()) return known->second;
    return memo_[key] = Search(b, moves);
  }

  // The fewest moves the attacker wins within, up to most; 0 for none.
  int Least(LiteralBoard& b, int most) {
    for (int moves = 1; moves <= most; ++moves)
      if (Wins(b, moves)) return moves;
    return 0;
  }

  // Whether the attacker's stone just put is a threat with moves left after it.
  bool IsThreat(LiteralBoard& b, int movesLeft) {
    return !FivesIn(b, attacker_, rule_, region_).empty() ||
           (movesLeft >= 2 && PlainFours(b, attacker_, movesLeft - 1, rule_, region_));
  }

 private:
  bool Search(LiteralBoard& b, int moves) {
    const Pieces defender = Other(attacker_);
    if (!FivesIn(b, attacker_, rule_, region_).empty()) return true;
    if (moves == 1) return false;
    const std::vector<BoardCell> defenderFives = FivesIn(b, defender, rule_, region_);
    if (defenderFives.size() > 1) return false;
    for (const BoardCell& move : EmptyCells(b, region_)) {
      if (defenderFives.size() == 1 && defenderFives[0] != move) continue;
      b.cells[move.x][move.y] = attacker_;
      bool wins = IsThreat(b, moves - 1);
      if (wins)
        for (const BoardCell& reply : EmptyCells(b, region_)) {
          if (MakesFive(b, reply.x, reply.y, defender, rule_)) {
            wins = false;
          } else {
            b.cells[reply.x][reply.y] = defender;
            wins = Wins(b, moves - 1);
            b.cells[reply.x][reply.y] = Empty;
          }
          if (!wins) break;
        }
      b.cells[move.x][move.y] = Empty;
      if (wins) return true;
    }
    return false;
  }

  const Pieces attacker_;
  const GameRule rule_;
  const Region& region_;
  std::map<std::string, bool> memo_;
};

// What is wrong with line as a win by threats of attacker on b in as many
// moves as it holds (empty when nothing is): each attacker stone a threat (a five at the end only),
// made while the defender has no five but the one it blocks; each reply of the defender on an empty
// cell, one of the five cells if the threat was a four, and one that leaves the attacker's shortest
// win as long as any reply does (the most resisting); and after each reply the attacker still wins
// within the moves left.
inline std::string ThreatLineFault(LiteralBoard b, Pieces attacker,
                                   const std::vector<BoardCell>& line, GameRule rule,
                                   const Region& region) {
  PlainThreats plain(attacker, rule, region);
  if (line.size() % 2 == 0) return "a line of even length";
  const int moves = static_cast<int>(line.size() + 1) / 2;
  for (std::size_t i = 0; i < line.size(); i += 2) {
    const int left = moves - static_cast<int>(i / 2);  // this move included
    const BoardCell move = line[i];
    if (!region.cells[move.x][move.y] || b.cells[move.x][move.y] != Empty)
      return "move " + std::to_string(i) + " on a taken cell " + Shown(move);
    const bool five = MakesFive(b, move.x, move.y, attacker, rule);
    if (i + 1 == line.size()) {
      if (five) return "";
      return "the last move " + Shown(move) + " makes no five";
    }
    if (five) return "a five before the end, at " + Shown(move);
    const std::vector<BoardCell> defenderFives = FivesIn(b, Other(attacker), rule, region);
    if (defenderFives.size() > 1 || (defenderFives.size() == 1 && defenderFives[0] != move))
      return Shown(move) + " leaves the defender a five";
    b.cells[move.x][move.y] = attacker;
    if (!plain.IsThreat(b, left - 1)) return Shown(move) + " is no threat";
    const std::vector<BoardCell> fives = FivesIn(b, attacker, rule, region);
    const BoardCell reply = line[i + 1];
    if (!region.cells[reply.x][reply.y] || b.cells[reply.x][reply.y] != Empty)
      return "reply " + Shown(reply) + " on a taken cell";
    if (!fives.empty() && !Holds(fives, reply)) return "reply " + Shown(reply) + " leaves a five";
    // The most resisting reply: none leaves a longer win (a five of the
    // defender would be no loss at all, and a threat's replies exclude it).
    int longest = 0;
    for (const BoardCell& other : EmptyCells(b, region)) {
      if (MakesFive(b, other.x, other.y, Other(attacker), rule)) continue;
      b.cells[other.x][other.y] = Other(attacker);
      longest = std::max(longest, plain.Least(b, left - 1));
      b.cells[other.x][other.y] = Empty;
    }
    b.cells[reply.x][reply.y] = Other(attacker);
    const int after = plain.Least(b, left - 1);
    if (after == 0)
      return "after reply " + Shown(reply) + " no win within " + std::to_string(left - 1);
    if (after != left - 1 || after < longest)
      return "reply " + Shown(reply) + " leaves a win in " + std::to_string(after) + " of the " +
             std::to_string(left - 1) + " moves left; the most resisting, " +
             std::to_string(longest);
  }
  return "an empty line";
}

// What is wrong with zone as the cells where a stone of the defender could
// take away the attacker's win within moves on b (empty when nothing is): a
// stone on any other empty cell of the region must leave a win within moves.
inline std::string ZoneFault(LiteralBoard b, Pieces attacker, int moves,
                             const std::vector<BoardCell>& zone, GameRule rule,
                             const Region& region) {
  PlainThreats plain(attacker, rule, region);
  for (const BoardCell& cell : EmptyCells(b, region)) {
    if (Holds(zone, cell)) continue;
    b.cells[cell.x][cell.y] = Other(attacker);
    const bool wins = plain.Wins(b, moves);
    b.cells[cell.x][cell.y] = Empty;
    if (!wins) return "a defender stone on " + Shown(cell) + ", off the zone, takes the win away";
  }
  return "";
}
