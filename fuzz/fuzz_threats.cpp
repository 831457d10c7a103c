// libFuzzer target: the search by threats against its definition, on crowded
// random positions of a small region of the board, where the plain recursion
// (tests/plain_threats.h) is cheap.
//
// The first byte chooses the rule (bit 0 standard; else renju for an input
// of even length, whose last byte puts no stone; else freestyle), the
// attacker, the region (6 or 7 columns by 6 rows), the budget (1 to 3 moves:
// the unit tests go to 4, which under the sanitizers can take the plain
// recursion tens of seconds) and the board: 20 by 20 with the region inside,
// 7 by 7 nearly filled by it, or 15 or 22 with the region in the far corner,
// against the edges that move with the size. Each pair of bytes after it
// puts a stone (cell within the region, colour). Each rule's solver lives
// across inputs, so its kept tables are fuzzed too. A complete win must be a
// line that replays as a win by threats, as short as the shortest and
// against the most resisting replies, with no foul of Black's on it under
// renju (a line of White's may end in Black's forced foul), and a defender
// stone off its zone (WinZone) must leave a win; a complete "no win" must be
// the definition's answer too; an unknown never comes back, as the node cap
// is out of reach. A broken rule aborts, which libFuzzer reports as a crash
// with the input saved.
//
//   bash tools/fuzz.sh threats 600
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "plain_threats.h"
#include "threat_win.h"

namespace {

[[noreturn]] void Broken(const std::string& what) {
  std::fprintf(stderr, "fuzz_threats: %s\n", what.c_str());
  std::abort();
}

constexpr int Height = 6;

// The boards: size, and the region's first cell given its width.
struct Board {
  int size;
  int X0(int width) const { return size == BoardSize ? 7 : size - width; }
  int Y0() const { return size == BoardSize ? 7 : size - Height; }
};
constexpr Board Boards[4] = {{BoardSize}, {7}, {15}, {22}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t head = data[0];
  const GameRule rule = head & 1         ? GameRule::Standard
                        : size % 2 == 0 ? GameRule::Renju
                                        : GameRule::Freestyle;
  const Pieces attacker = head & 2 ? Nought : Cross;
  const int width = head & 4 ? 7 : 6;
  const int moves = 1 + (head >> 3) % 3;
  const int board = (head >> 5) % 4;
  const int X0 = Boards[board].X0(width), Y0 = Boards[board].Y0();
  const Region region = Square(X0, Y0, width, Height);

  static std::unique_ptr<ThreatSolver> solvers[3][2][4];
  std::unique_ptr<ThreatSolver>& solver = solvers[static_cast<int>(rule)][width == 7][board];
  if (!solver) solver = std::make_unique<ThreatSolver>(rule, Boards[board].size, region.cells);

  LiteralBoard b(Boards[board].size);
  for (std::size_t i = 1; i + 1 < size && i < 1 + 2 * 30; i += 2) {
    const int cell = data[i] % (width * Height);
    const int x = X0 + cell / Height, y = Y0 + cell % Height;
    if (b.cells[x][y] == Empty) b.cells[x][y] = data[i + 1] & 1 ? Nought : Cross;
  }
  // A position the defender has won already, or one the attacker has, is no
  // question of the search: its rules for them are its tests'.
  if (FivesIn(b, Other(attacker), rule, region).size() > 1) return 0;

  const ForcedWin win = solver->Threats(b, attacker, {moves, 100000000});
  if (!win.complete) Broken("an unknown under a cap that is out of reach");
  PlainThreats plain(attacker, rule, region);
  LiteralBoard scratch = b;
  const bool wins = plain.Wins(scratch, moves);
  if (win.line.empty()) {
    if (wins) Broken("a complete no-win where the definition finds a win");
    return 0;
  }
  if (!wins) Broken("a win where the definition finds none");
  if (AttackingMoves(win) != plain.Least(scratch, moves)) Broken("a line longer than the shortest");
  const std::string fault = ThreatLineFault(b, attacker, win.line, rule, region);
  if (!fault.empty()) Broken("the line: " + fault);
  std::vector<BoardCell> zone;
  if (solver->WinZone(b, attacker, moves, zone)) {
    const std::string off = ZoneFault(b, attacker, moves, zone, rule, region);
    if (!off.empty()) Broken("the zone: " + off);
  }
  return 0;
}
