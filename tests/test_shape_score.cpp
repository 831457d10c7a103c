// The line-read shape counts against the seven counters, and the search on
// them against the search on the counters. Set QUORNA_LONG_DIFF=<factor> to
// multiply the number of random boards for a longer run.
#include <algorithm>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "act.h"
#include "board_fixture.h"
#include "search.h"
#include "shape_score.h"
#include "shape_tables.h"

namespace {

using Board = Pieces[BoardSize][BoardSize];

int Rounds(int usual) {
  const char* factor = std::getenv("QUORNA_LONG_DIFF");
  return usual * std::max(1, factor ? std::atoi(factor) : 1);
}

// One colour's counts as print_count takes them: mask cleared once, strongest first.
ShapeCounts CountsByCounters(const Pieces board[][BoardSize], Pieces colour) {
  ClearHelper();
  const ShapeCounts counts = CountShapesByCounters(board, colour);
  ClearHelper();
  return counts;
}

std::string Show(const ShapeCounts& counts) {
  std::ostringstream out;
  for (int count : counts.of) out << count << ' ';
  return out.str();
}

std::string Show(const Pieces board[][BoardSize]) {
  std::string text;
  for (int x = 0; x < BoardSize; ++x) {
    for (int y = 0; y < BoardSize; ++y) text += ".XO"[board[x][y] % 3];
    text += '\n';
  }
  return text;
}

// Boards of the kinds that stress the claim: random fills of every density,
// clusters, nearly full boards, one colour crowding the board, and runs
// with gaps in all four directions (sixes, crossings, L shapes, edges).
class BoardMaker {
 public:
  explicit BoardMaker(unsigned seed) : random_(seed) {}

  int Below(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }
  Pieces Colour() { return Below(2) ? Nought : Cross; }

  void Make(int kind, Board board) {
    std::memset(board, 0, sizeof(Board));
    switch (kind % 7) {
      case 0:  // sparse
        for (int s = Below(30) + 3; s > 0; --s) board[Below(BoardSize)][Below(BoardSize)] = Colour();
        break;
      case 1:  // dense, any density
        Fill(board, Below(90) + 5, Below(100));
        break;
      case 2: {  // a cluster around one point
        const int cx = Below(BoardSize), cy = Below(BoardSize);
        for (int s = Below(90) + 10; s > 0; --s) {
          const int x = cx + Below(5) + Below(5) - 4, y = cy + Below(5) + Below(5) - 4;
          if (IsOnBoard(x, y)) board[x][y] = Colour();
        }
        break;
      }
      case 3:  // nearly full
        Fill(board, 100, Below(100));
        for (int s = Below(15) + 1; s > 0; --s) board[Below(BoardSize)][Below(BoardSize)] = Empty;
        break;
      case 4:  // one colour crowds, the other is rare: long chains of claims
        Fill(board, Below(40) + 25, Below(2) ? 95 : 5);
        break;
      case 5:  // runs with gaps in every direction
        for (int s = Below(25) + 3; s > 0; --s) Run(board, Below(BoardSize), Below(BoardSize));
        break;
      default:  // runs from the edges and corners
        for (int s = Below(12) + 3; s > 0; --s) {
          const int along = Below(BoardSize), edge = Below(2) ? 0 : BoardSize - 1;
          if (Below(2))
            Run(board, edge, along);
          else
            Run(board, along, edge);
        }
        break;
    }
  }

 private:
  // Each cell holds a stone with the given percentage; crossPercent of them Cross.
  void Fill(Board board, int percent, int crossPercent) {
    for (int x = 0; x < BoardSize; ++x)
      for (int y = 0; y < BoardSize; ++y)
        if (Below(100) < percent) board[x][y] = Below(100) < crossPercent ? Cross : Nought;
  }

  // A run of 2 to 8 cells from [x][y] in one of eight directions, some cells left out.
  void Run(Board board, int x, int y) {
    static const int steps[8][2] = {{1, 0}, {0, 1}, {1, 1}, {-1, 1},
                                    {-1, 0}, {0, -1}, {-1, -1}, {1, -1}};
    const int* step = steps[Below(8)];
    const Pieces colour = Colour();
    const int length = Below(7) + 2;
    for (int k = 0; k < length && IsOnBoard(x, y); ++k, x += step[0], y += step[1])
      if (Below(6) != 0) board[x][y] = colour;
  }

  std::mt19937 random_;
};

// Positions built by hand around the claiming order.
std::vector<std::vector<std::pair<Pieces, Cell>>> HandBuiltPositions() {
  std::vector<std::vector<std::pair<Pieces, Cell>>> positions;
  auto line = [](Pieces colour, int x, int y, int dx, int dy, int length) {
    std::vector<std::pair<Pieces, Cell>> stones;
    for (int k = 0; k < length; ++k) stones.push_back({colour, {x + k * dx, y + k * dy}});
    return stones;
  };
  auto join = [](std::vector<std::pair<Pieces, Cell>> a,
                 const std::vector<std::pair<Pieces, Cell>>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // Sixes and sevens in every direction, in the middle and against the edges.
  for (int length : {6, 7}) {
    positions.push_back(line(Cross, 3, 9, 1, 0, length));
    positions.push_back(line(Cross, 9, 0, 0, 1, length));
    positions.push_back(line(Nought, 0, 0, 1, 1, length));
    positions.push_back(line(Nought, 19, 2, -1, 1, length));
    positions.push_back(line(Cross, BoardSize - length, 19, 1, 0, length));
  }
  // Two fives crossing in one stone, in both orders of their windows.
  positions.push_back(join(line(Cross, 5, 10, 1, 0, 5), line(Cross, 7, 8, 0, 1, 5)));
  positions.push_back(join(line(Cross, 3, 3, 1, 1, 5), line(Cross, 9, 3, -1, 1, 5)));
  // L shapes: a pair along x and a pair along y sharing a stone, and a long L.
  positions.push_back({{Cross, {5, 5}}, {Cross, {6, 5}}, {Cross, {5, 6}}});
  positions.push_back(join(line(Nought, 4, 4, 1, 0, 4), line(Nought, 4, 5, 0, 1, 3)));
  // Fours and threes flush with each edge and in each corner.
  positions.push_back(line(Cross, 16, 10, 1, 0, 4));
  positions.push_back(line(Cross, 0, 10, 1, 0, 4));
  positions.push_back(line(Cross, 10, 16, 0, 1, 4));
  positions.push_back(line(Cross, 10, 0, 0, 1, 4));
  positions.push_back(line(Nought, 0, 16, 1, 1, 4));
  positions.push_back(line(Nought, 19, 16, -1, 1, 3));
  positions.push_back(line(Nought, 3, 0, -1, 1, 4));
  // A three closed by the other colour, and a four closed at both ends.
  positions.push_back(join(line(Cross, 5, 10, 1, 0, 3), {{Nought, {4, 10}}}));
  positions.push_back(join(line(Cross, 5, 10, 1, 0, 4), {{Nought, {4, 10}}, {Nought, {9, 10}}}));
  return positions;
}

TEST(ShapeScoreTest, CountsAndScoreEqualTheCounters) {
  Board board;
  auto check = [&board](const std::string& name) {
    ShapeScorer scorer;
    scorer.Load(board);
    for (Pieces colour : {Cross, Nought})
      ASSERT_EQ(Show(scorer.Counts(colour)), Show(CountsByCounters(board, colour)))
          << name << " colour " << colour << "\n" << Show(board);
    const int expected = EvaluateByCounters(board, Cross);
    for (bool& cell : Helper[3]) cell = true;  // leftovers must not matter
    ASSERT_EQ(Evaluate(board, Cross), expected) << name << "\n" << Show(board);
    ASSERT_EQ(MarkedCells(), 0);
    ASSERT_EQ(Evaluate(board, Nought), -expected) << name << "\n" << Show(board);
  };
  const auto positions = HandBuiltPositions();
  for (std::size_t p = 0; p < positions.size(); ++p) {
    std::memset(board, 0, sizeof board);
    for (const auto& [colour, cell] : positions[p]) board[cell.first][cell.second] = colour;
    check("hand-built " + std::to_string(p));
  }
  BoardMaker maker(20261215);
  for (int round = 0; round < Rounds(280); ++round) {
    maker.Make(round, board);
    check("kind " + std::to_string(round % 7) + " round " + std::to_string(round));
  }
}

// Every cell of a board, with a stone of either colour, counted incrementally
// and by a fresh load of the board with that stone; a few also by the counters.
TEST(ShapeScoreTest, OneMoreStoneEqualsAFreshCount) {
  BoardMaker maker(4);
  Board board;
  for (int round = 0; round < Rounds(70); ++round) {
    maker.Make(round, board);
    ShapeScorer scorer;
    scorer.Load(board);
    const ShapeCounts loaded[2] = {scorer.Counts(Cross), scorer.Counts(Nought)};
    for (int x = 0; x < BoardSize; ++x) {
      for (int y = 0; y < BoardSize; ++y) {
        if (board[x][y] != Empty) continue;
        for (Pieces stone : {Cross, Nought}) {
          board[x][y] = stone;
          ShapeScorer fresh;
          fresh.Load(board);
          const bool byCounters = maker.Below(200) == 0;
          for (Pieces colour : {Cross, Nought}) {
            const std::string incremental = Show(scorer.CountsWithStone(x, y, stone, colour));
            ASSERT_EQ(incremental, Show(fresh.Counts(colour)))
                << "stone " << stone << " on " << x << "," << y << " colour " << colour << "\n"
                << Show(board);
            if (byCounters) {
              ASSERT_EQ(incremental, Show(CountsByCounters(board, colour)));
            }
          }
          board[x][y] = Empty;
        }
      }
    }
    // The loaded position survives every replay.
    EXPECT_EQ(Show(scorer.Counts(Cross)), Show(loaded[0]));
    EXPECT_EQ(Show(scorer.Counts(Nought)), Show(loaded[1]));
  }
}

// What one count report leaves: its text and the marks in Helper.
struct Report {
  std::string text;
  std::string marks;  // one line per x, 1 for a marked cell
};

using CountReport = void (*)(const Pieces board[][BoardSize], Pieces colour);

Report ReportBy(CountReport report, const Pieces board[][BoardSize], Pieces colour) {
  for (auto& row : Helper)
    for (bool& cell : row) cell = true;  // leftovers: both routes clear them first
  Report result;
  result.text = OutputOf([&] { report(board, colour); });
  for (const auto& row : Helper) {
    for (bool cell : row) result.marks += cell ? '1' : '.';
    result.marks += '\n';
  }
  return result;
}

// Both routes' reports of both colours on board, text and marks.
void ExpectSameReports(const Pieces board[][BoardSize], const std::string& name) {
  for (Pieces colour : {Cross, Nought}) {
    const Report literal = ReportBy(print_count_by_counters, board, colour);
    const Report fast = ReportBy(print_count, board, colour);
    ASSERT_EQ(fast.text, literal.text) << name << " colour " << colour << "\n" << Show(board);
    ASSERT_EQ(fast.marks, literal.marks) << name << " colour " << colour << "\n" << Show(board);
  }
}

std::string PictureBy(void (*picture)(const Pieces board[][BoardSize]),
                      const Pieces board[][BoardSize]) {
  return OutputOf([&] { picture(board); });
}

TEST(CountReportTest, EqualsTheCountersReportOnEveryDifferentialBoard) {
  Board board;
  const auto positions = HandBuiltPositions();
  for (std::size_t p = 0; p < positions.size(); ++p) {
    std::memset(board, 0, sizeof board);
    for (const auto& [colour, cell] : positions[p]) board[cell.first][cell.second] = colour;
    ExpectSameReports(board, "hand-built " + std::to_string(p));
  }
  BoardMaker maker(20261215);
  for (int round = 0; round < Rounds(280); ++round) {
    maker.Make(round, board);
    ExpectSameReports(board, "kind " + std::to_string(round % 7) + " round " + std::to_string(round));
    // The whole picture as well, for either colour to move, on every fourth
    // board (the literal picture counts both colours again); Helper ends clear.
    if (round % 4 >= 2) continue;
    SideToMove = round % 4 ? Nought : Cross;
    const std::string literal = PictureBy(print_board_by_counters, board);
    ASSERT_EQ(PictureBy(print_board, board), literal) << "round " << round << "\n" << Show(board);
    ASSERT_EQ(MarkedCells(), 0) << "round " << round;
  }
  SideToMove = Cross;
}

// The report of the board with one more stone of either colour on each empty
// cell in turn, on a nearly full board and on runs along the edges.
TEST(CountReportTest, EqualsTheCountersReportAfterEveryOneStoneUpdate) {
  BoardMaker maker(10);
  Board board;
  for (int round = 0; round < Rounds(2); ++round) {
    const int kinds[] = {3, 6};
    maker.Make(kinds[round % 2], board);
    for (int x = 0; x < BoardSize; ++x) {
      for (int y = 0; y < BoardSize; ++y) {
        if (board[x][y] != Empty) continue;
        for (Pieces stone : {Cross, Nought}) {
          board[x][y] = stone;
          ExpectSameReports(board, "stone " + std::to_string(stone) + " on " + std::to_string(x) +
                                       "," + std::to_string(y));
          board[x][y] = Empty;
        }
      }
    }
  }
}

TEST(CountReportTest, AValueThatIsNoColourKeepsTheCountersReport) {
  Board board;
  BoardMaker maker(8);
  maker.Make(0, board);
  for (Pieces value : {Empty, static_cast<Pieces>(3), static_cast<Pieces>(-1)}) {
    const std::uint64_t start = MatcherCalls();
    const Report literal = ReportBy(print_count_by_counters, board, value);
    const std::uint64_t literalCalls = MatcherCalls() - start;
    const Report report = ReportBy(print_count, board, value);
    EXPECT_EQ(report.text, literal.text) << "value " << value;
    EXPECT_EQ(report.marks, literal.marks) << "value " << value;
    // Every window of every row of the seven tables, as the counters try them.
    EXPECT_EQ(literalCalls, 41502u);
    EXPECT_EQ(MatcherCalls() - start - literalCalls, literalCalls) << "value " << value;
  }
  // A colour's report reads no window through the matcher.
  const std::uint64_t start = MatcherCalls();
  ReportBy(print_count, board, Nought);
  EXPECT_EQ(MatcherCalls(), start);
  std::memset(Helper, 0, sizeof Helper);
}

using SearchRouteTest = BoardTest;

// Both searches from the same state: the same score, cell, board, side and mask.
void ExpectSameSearch(Board board, int alpha, int beta, int depth, const std::string& name) {
  Board before;
  std::memcpy(before, board, sizeof before);
  const Pieces side = SideToMove;
  int plainX = -1, plainY = -1;
  Helper[0][0] = true;
  const int plain = alphabetaByCounters(board, alpha, beta, depth, &plainX, &plainY);
  const int plainMarks = MarkedCells();
  int fastX = -1, fastY = -1;
  Helper[0][0] = true;
  const int fast = alphabeta(board, alpha, beta, depth, &fastX, &fastY);
  EXPECT_EQ(fast, plain) << name;
  EXPECT_EQ(fastX, plainX) << name;
  EXPECT_EQ(fastY, plainY) << name;
  EXPECT_EQ(MarkedCells(), plainMarks) << name;
  EXPECT_EQ(SideToMove, side) << name;
  EXPECT_EQ(std::memcmp(before, board, sizeof before), 0) << name;
}

// A position from play: the engine against a mover that answers near the last stone.
void PlayInto(Board board, int stones, unsigned seed) {
  std::memset(board, 0, sizeof(Board));
  BoardMaker maker(seed);
  int lastX = BoardSize / 2, lastY = BoardSize / 2;
  CoutCapture quiet;
  for (int s = 0; s < stones; ++s) {
    if (s % 2 == 0) {
      int x, y;
      do {
        x = std::clamp(lastX + maker.Below(5) - 2, 0, BoardSize - 1);
        y = std::clamp(lastY + maker.Below(5) - 2, 0, BoardSize - 1);
      } while (board[x][y] != Empty);
      PlaceStone(board, x, y);
      lastX = x;
      lastY = y;
    } else {
      Move(board);
    }
  }
}

TEST_F(SearchRouteTest, AlphabetaChoosesThePlainCell) {
  SideToMove = Nought;
  PlayInto(board, 100, 11);
  ExpectSameSearch(board, SearchLowerBound, SearchUpperBound, SearchDepth, "played, 100 stones");

  BoardMaker maker(5);
  maker.Make(1, board);
  for (int x = 0; x < BoardSize; ++x)
    for (int y = 0; y < BoardSize; ++y)
      if (maker.Below(100) < 75) board[x][y] = maker.Colour();
  SideToMove = Cross;
  int bestX = 0, bestY = 0;
  const int best =
      alphabetaByCounters(board, SearchLowerBound, SearchUpperBound, SearchDepth, &bestX, &bestY);
  ExpectSameSearch(board, SearchLowerBound, best, SearchDepth, "dense, cut off at the best");
  ExpectSameSearch(board, best, SearchUpperBound, SearchDepth, "dense, nothing beats alpha");

  // Four empty cells: two and three plies deep, where the last ply is the fast one.
  maker.Make(3, board);
  for (auto& row : board)
    for (Pieces& cell : row)
      if (cell == Empty) cell = maker.Colour();
  for (int k = 0; k < 4; ++k) board[maker.Below(BoardSize)][maker.Below(BoardSize)] = Empty;
  for (int depth : {2, 3})
    ExpectSameSearch(board, SearchLowerBound, SearchUpperBound, depth,
                     "nearly full, depth " + std::to_string(depth));
}

TEST_F(SearchRouteTest, MoveRepliesWithThePlainCell) {
  SideToMove = Cross;
  PlayInto(board, 150, 3);
  int x = OpeningX, y = OpeningY;
  alphabetaByCounters(board, SearchLowerBound, SearchUpperBound, SearchDepth, &x, &y);
  CoutCapture out;
  Move(board);
  EXPECT_EQ(out.Text(), std::to_string(x) + "," + std::to_string(y) + "\n");
}

}  // namespace
