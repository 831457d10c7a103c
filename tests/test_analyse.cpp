// quorna-analyse's analysis held to the engine's literal routes (the counters,
// EvaluateByCounters and Move itself), its reading of lines and its stream.
#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "act.h"
#include "analysis.h"
#include "board_fixture.h"
#include "positions_file.h"
#include "search.h"

namespace {

// The line of moves that gives board; its stone counts must allow one.
std::string LineOf(const Pieces board[][BoardSize]) {
  int crosses = 0, noughts = 0;
  for (int x = 0; x < BoardSize; ++x)
    for (int y = 0; y < BoardSize; ++y) {
      crosses += board[x][y] == Cross;
      noughts += board[x][y] == Nought;
    }
  EXPECT_TRUE(crosses == noughts || crosses == noughts + 1);
  return LineOfMoves(board);
}

// The benchmark's positions from play, as lines.
std::vector<std::string> BenchmarkLines() {
  std::vector<std::string> lines;
  for (const Position& p : ReadPositions(QUORNA_BENCH_POSITIONS)) lines.push_back(LineOf(p.board));
  return lines;
}

// stones distinct random moves within the square [from, from + size) on both axes.
std::string RandomLine(std::mt19937& random, int stones, int from, int size) {
  std::vector<int> cells;
  for (int x = from; x < from + size; ++x)
    for (int y = from; y < from + size; ++y) cells.push_back(x * BoardSize + y);
  std::shuffle(cells.begin(), cells.end(), random);
  std::string line;
  for (int i = 0; i < stones; ++i)
    line += std::to_string(cells[i] / BoardSize) + "," + std::to_string(cells[i] % BoardSize) + " ";
  return line;
}

AnalyseOptions ExplainOptions() {
  AnalyseOptions options;
  options.explain = true;
  return options;
}

class AnalyseTest : public BoardTest {
 protected:
  // Every figure of the analysis of line against the engine's literal routes.
  void ExpectMatchesEngine(const std::string& line) {
    SCOPED_TRACE(line);
    LinePosition position;
    std::string error;
    ASSERT_TRUE(ParsePosition(line, position, error)) << error;
    ExpectMatchesEngine(position);
  }

  // The same for a position of any colour to move, and its explanation: each
  // cell's counts are the counters' on the board with the mover's stone
  // there, and they weigh to the cell's value.
  void ExpectMatchesEngine(const LinePosition& position) {
    Pieces given[BoardSize][BoardSize];
    CopyToEngineBoard(position.board, given);
    const Pieces toMove = position.toMove;

    // The game state of a process that is not this position's.
    SideToMove = Opponent(toMove);
    const Analysis analysis = Analyse(position);
    EXPECT_EQ(SideToMove, Opponent(toMove));
    EXPECT_EQ(MarkedCells(), 0);
    const Analysis explained = Analyse(position, ExplainOptions());
    EXPECT_EQ(SideToMove, Opponent(toMove));
    EXPECT_EQ(MarkedCells(), 0);
    ASSERT_EQ(explained.explain.size(), analysis.cells.size());

    // Explaining adds members after best and changes no byte before them.
    const std::string plainJson = AnalysisJson(analysis);
    const std::string explainedJson = AnalysisJson(explained);
    EXPECT_EQ(explainedJson.substr(0, plainJson.size() - 1) + '}', plainJson);
    EXPECT_EQ(explainedJson.compare(plainJson.size() - 1, 12, ",\"weights\":["), 0);

    EXPECT_EQ(analysis.toMove, toMove);
    ClearHelper();
    EXPECT_TRUE(analysis.cross == CountShapesByCounters(given, Cross));
    ClearHelper();
    EXPECT_TRUE(analysis.nought == CountShapesByCounters(given, Nought));
    EXPECT_EQ(analysis.score, EvaluateByCounters(given, toMove));

    std::size_t next = 0;
    for (int x = 0; x < BoardSize; ++x)
      for (int y = 0; y < BoardSize; ++y) {
        if (given[x][y] != Empty) continue;
        ASSERT_LT(next, analysis.cells.size());
        const CellValue& cell = analysis.cells[next++];
        ASSERT_EQ(cell.x, x);
        ASSERT_EQ(cell.y, y);
        std::memcpy(board, given, sizeof board);
        board[x][y] = toMove;
        EXPECT_EQ(cell.value, -EvaluateByCounters(board, Opponent(toMove)))
            << "cell " << x << "," << y;

        const CellCounts& counts = explained.explain[next - 1];
        ASSERT_EQ(counts.x, x);
        ASSERT_EQ(counts.y, y);
        ClearHelper();
        EXPECT_EQ(counts.cross, CountShapesByCounters(board, Cross)) << "cell " << x << "," << y;
        ClearHelper();
        EXPECT_EQ(counts.nought, CountShapesByCounters(board, Nought)) << "cell " << x << "," << y;
        ClearHelper();
        const ShapeCounts& mover = toMove == Cross ? counts.cross : counts.nought;
        const ShapeCounts& other = toMove == Cross ? counts.nought : counts.cross;
        int weighed = 0;
        for (int k = 0; k < ShapeCount; ++k) weighed += ShapeWeight[k] * (mover.of[k] - other.of[k]);
        EXPECT_EQ(cell.value, weighed) << "cell " << x << "," << y;
      }
    EXPECT_EQ(next, analysis.cells.size());

    std::memcpy(wholeBoard, given, sizeof wholeBoard);
    SideToMove = toMove;
    CoutCapture reply;
    Move(wholeBoard);
    EXPECT_EQ(reply.Text(),
              std::to_string(analysis.bestX) + "," + std::to_string(analysis.bestY) + "\n");
  }
};

TEST_F(AnalyseTest, MatchesTheEngineOnPositionsFromPlay) {
  const std::vector<std::string> lines = BenchmarkLines();
  ASSERT_FALSE(lines.empty());
  for (const std::string& line : lines) ExpectMatchesEngine(line);
}

// The play signature's boards: empty, sparse, dense, nearly full and full,
// runs at the edges and runs of six and seven, either colour to move.
TEST_F(AnalyseTest, MatchesTheEngineOnSignatureBoards) {
  const std::vector<Position> positions = ReadPositions(QUORNA_SIGNATURE_BOARDS);
  ASSERT_FALSE(positions.empty());
  for (const Position& p : positions) {
    SCOPED_TRACE(p.name);
    LinePosition position;
    for (int x = 0; x < BoardSize; ++x)
      for (int y = 0; y < BoardSize; ++y) position.board[x][y] = p.board[x][y];
    position.toMove = p.toMove;
    ExpectMatchesEngine(position);
  }
}

TEST_F(AnalyseTest, MatchesTheEngineOnGeneratedBoards) {
  struct Case {
    int stones;
    int from;  // the stones lie in a square of size cells from [from][from]
    int size;
  };
  const Case cases[] = {
      {1, 0, 20},    {2, 9, 2},    {7, 0, 20},  {40, 0, 20},  {120, 0, 20}, {250, 0, 20},
      {30, 6, 8},    {20, 0, 6},   {25, 14, 6}, {36, 7, 6},   {399, 0, 20}, {400, 0, 20},
  };
  std::mt19937 random(11);
  for (const Case& c : cases) ExpectMatchesEngine(RandomLine(random, c.stones, c.from, c.size));
}

TEST_F(AnalyseTest, FullBoardHasNoCellsAndTheDefaultBest) {
  std::mt19937 random(5);
  LinePosition position;
  std::string error;
  ASSERT_TRUE(ParsePosition(RandomLine(random, 400, 0, 20), position, error)) << error;
  EXPECT_EQ(position.toMove, Cross);
  const Analysis analysis = Analyse(position);
  EXPECT_TRUE(analysis.cells.empty());
  EXPECT_EQ(analysis.bestX, 10);
  EXPECT_EQ(analysis.bestY, 10);
}

using ParsePositionTest = BoardTest;

TEST_F(ParsePositionTest, BlanksSignsAndZerosGiveTheSamePosition) {
  struct Case {
    const char* line;
    std::initializer_list<Cell> cross;
    std::initializer_list<Cell> nought;
    Pieces toMove;
  };
  const Case cases[] = {
      {"", {}, {}, Cross},
      {" \t  ", {}, {}, Cross},
      {"5,5", {{5, 5}}, {}, Nought},
      {"5,5 6,6", {{5, 5}}, {{6, 6}}, Cross},
      {"\t5,5\t\t6,6   7,8 ", {{5, 5}, {7, 8}}, {{6, 6}}, Nought},
      {"05,005 +6,+6", {{5, 5}}, {{6, 6}}, Cross},
      {"-0,0 19,19", {{0, 0}}, {{19, 19}}, Cross},
  };
  for (const Case& c : cases) {
    LinePosition position;
    std::string error;
    ASSERT_TRUE(ParsePosition(c.line, position, error)) << c.line << ": " << error;
    SetPosition(board, c.cross, c.nought);
    Pieces read[BoardSize][BoardSize];
    CopyToEngineBoard(position.board, read);
    EXPECT_EQ(std::memcmp(read, board, sizeof board), 0) << c.line;
    EXPECT_EQ(position.toMove, c.toMove) << c.line;
  }
}

TEST_F(ParsePositionTest, EveryFaultIsNamed) {
  struct Case {
    std::string line;
    std::string error;
  };
  const Case cases[] = {
      {"abc", "word 1 is not x,y: abc"},
      {"5,5 5;6", "word 2 is not x,y: 5;6"},
      {"5,", "word 1 is not x,y: 5,"},
      {",5", "word 1 is not x,y: ,5"},
      {"5 5", "word 1 is not x,y: 5"},
      {"5,5,1", "word 1 is not x,y: 5,5,1"},
      {"+,5", "word 1 is not x,y: +,5"},
      {"5,5\v", "word 1 is not x,y: 5,5\v"},
      {"5,0x1", "word 1 is not x,y: 5,0x1"},
      {"1,1 2,2 " + std::string(40, '7'), "word 3 is not x,y: " + std::string(32, '7') + "..."},
      {"20,0", "word 1 is off the board (x and y run from 0 to 19): 20,0"},
      {"0,20", "word 1 is off the board (x and y run from 0 to 19): 0,20"},
      {"1,1 -1,0", "word 2 is off the board (x and y run from 0 to 19): -1,0"},
      {"99999999999999999999,99999999999999999999",
       "word 1 is off the board (x and y run from 0 to 19): 99999999999999999999,99999999999..."},
      {"1,1 2,2 01,1", "word 3 repeats the cell of word 1: 01,1"},
      {"1,1 2,2 abc 1,1", "word 3 is not x,y: abc"},
  };
  for (const Case& c : cases) {
    LinePosition position;
    std::string error;
    EXPECT_FALSE(ParsePosition(c.line, position, error)) << c.line;
    EXPECT_EQ(error, c.error) << c.line;
  }
}

TEST(ErrorJsonTest, EscapesQuotesBackslashesAndEveryByteOutsidePrintableAscii) {
  EXPECT_EQ(ErrorJson(std::string("a\"b\\c\0d\x1f\x7f\xc3\xa9 e", 13)),
            "{\"error\":\"a\\\"b\\\\c\\u0000d\\u001f\\u007f\\u00c3\\u00a9 e\"}");
}

// The message about a word before the moves that is none of theirs.
std::string Neither(int word, const std::string& text) {
  return "word " + std::to_string(word) +
         " is neither x,y nor b:x,y, w:x,y, rule=NAME, size=N, opening=N or to_move=COLOUR (the "
         "last four once each): " +
         text;
}

TEST_F(ParsePositionTest, WordsBeforeTheMovesSayHowToReadThem) {
  struct Case {
    std::string line;
    std::string error;  // empty when the line is read
    std::optional<GameRule> rule;
    std::optional<int> opening;
    std::size_t moves;
  };
  const Case cases[] = {
      {"5,5 6,6", "", {}, {}, 2},
      {"rule=standard 5,5", "", GameRule::Standard, {}, 1},
      {"opening=2 rule=freestyle 5,5 6,6 7,7", "", GameRule::Freestyle, 2, 3},
      {"\topening=0", "", {}, 0, 0},
      {"opening=3 5,5 6,6", "opening=3 is more than the moves of the game (2)", {}, {}, 0},
      {"opening=99999 5,5", "opening=99999 is more than the moves of the game (1)", {}, {}, 0},
      {"opening=+1 5,5", "word 1 is not opening=N with N a count of moves: opening=+1", {}, {}, 0},
      {"opening= 5,5", "word 1 is not opening=N with N a count of moves: opening=", {}, {}, 0},
      {"rule=Standard", "word 1 names no rule (freestyle or standard): rule=Standard", {}, {}, 0},
      {"rule=standard rule=standard", Neither(2, "rule=standard"), {}, {}, 0},
      {"moves=1 5,5", Neither(1, "moves=1"), {}, {}, 0},
      {"size=15 size=15", Neither(2, "size=15"), {}, {}, 0},
      {"to_move=white to_move=black", Neither(2, "to_move=black"), {}, {}, 0},
      {"5,5 rule=standard", "word 2 is not x,y: rule=standard", {}, {}, 0},
      {"rule=standard 5,5 5,5", "word 3 repeats the cell of word 2: 5,5", {}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    GameLine game;
    std::string error;
    EXPECT_EQ(ParseGameLine(c.line, game, error), c.error.empty());
    EXPECT_EQ(error, c.error);
    if (!c.error.empty()) continue;
    EXPECT_EQ(game.rule, c.rule);
    EXPECT_EQ(game.opening, c.opening);
    EXPECT_EQ(game.moves.size(), c.moves);
  }
}

// Setup stones, the side to move and the board's size, read before the
// moves in any order; every fault names its word, the board's edge that of
// the size in force (the line's, else the caller's).
TEST_F(ParsePositionTest, SetupStonesAndSizeBeforeTheMoves) {
  struct Case {
    std::string line;
    std::string error;  // empty when the line is read
    int size = BoardSize;
    std::vector<BoardCell> black = {};
    std::vector<BoardCell> white = {};
    Pieces toMove = Cross;
    std::size_t moves = 0;
    int given = BoardSize;  // the size the caller gives
  };
  const Case cases[] = {
      {"size=15 7,7", "", 15, {}, {}, Cross, 1},
      {"size=20 7,7", "", 20, {}, {}, Cross, 1},
      {"3,14", "", 15, {}, {}, Cross, 1, 15},
      {"size=22 21,21", "", 22, {}, {}, Cross, 1, 15},
      {"b:3,3 w:4,4 b:5,5", "", 20, {{3, 3}, {5, 5}}, {{4, 4}}, Nought},
      {"b:3,3 w:4,4", "", 20, {{3, 3}}, {{4, 4}}, Cross},
      {"w:4,4 w:6,6", "", 20, {}, {{4, 4}, {6, 6}}, Cross},
      {"to_move=white b:3,3 w:4,4 5,5", "", 20, {{3, 3}}, {{4, 4}}, Nought, 1},
      {"b:3,3 to_move=black", "", 20, {{3, 3}}, {}, Cross},
      {"b:21,21 size=22 rule=standard", "", 22, {{21, 21}}, {}, Nought},
      {"3,15", "word 1 is off the board (x and y run from 0 to 14): 3,15", 0, {}, {}, Cross, 0, 15},
      {"b:21,21", "word 1 is off the board (x and y run from 0 to 19): b:21,21"},
      {"size=5 b:4,4 4,5", "word 3 is off the board (x and y run from 0 to 4): 4,5"},
      {"b:-1,0", "word 1 is off the board (x and y run from 0 to 19): b:-1,0"},
      {"b:3,3 w:3,3", "word 2 repeats the cell of word 1: w:3,3"},
      {"b:3,3 b:3,3", "word 2 repeats the cell of word 1: b:3,3"},
      {"w:3,3 2,2 3,3", "word 3 repeats the cell of word 1: 3,3"},
      {"b:3", "word 1 is not b:x,y or w:x,y: b:3"},
      {"w:3,3,3", "word 1 is not b:x,y or w:x,y: w:3,3,3"},
      {"b:", "word 1 is not b:x,y or w:x,y: b:"},
      {"B:3,3", "word 1 is not x,y: B:3,3"},
      {"5,5 b:3,3", "word 2 is not x,y: b:3,3"},
      {"to_move=Black", "word 1 is not to_move=black or to_move=white: to_move=Black"},
      {"to_move=", "word 1 is not to_move=black or to_move=white: to_move="},
      {"size=4", "word 1 is not size=N with N from 5 to 22: size=4"},
      {"size=23 1,1", "word 1 is not size=N with N from 5 to 22: size=23"},
      {"rule=standard size=+15", "word 2 is not size=N with N from 5 to 22: size=+15"},
      {"size=", "word 1 is not size=N with N from 5 to 22: size="},
      {"size=1e1", "word 1 is not size=N with N from 5 to 22: size=1e1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    GameLine game;
    std::string error;
    EXPECT_EQ(ParseGameLine(c.line, game, error, c.given), c.error.empty());
    EXPECT_EQ(error, c.error);
    if (!c.error.empty()) continue;
    EXPECT_EQ(game.size, c.size);
    EXPECT_EQ(game.black, c.black);
    EXPECT_EQ(game.white, c.white);
    EXPECT_EQ(game.toMove, c.toMove);
    EXPECT_EQ(game.moves.size(), c.moves);
    // The position: the setup stones in their colours, then the moves from
    // the first mover on.
    const LinePosition position = PositionOf(game);
    EXPECT_EQ(position.board.size, c.size);
    int stones = 0;
    for (int x = 0; x < MaxBoardSize; ++x)
      for (int y = 0; y < MaxBoardSize; ++y) stones += position.board[x][y] != Empty;
    EXPECT_EQ(stones, static_cast<int>(c.black.size() + c.white.size() + c.moves));
    for (const BoardCell& b : c.black) EXPECT_EQ(position.board[b.x][b.y], Cross);
    for (const BoardCell& w : c.white) EXPECT_EQ(position.board[w.x][w.y], Nought);
    for (const BoardCell& m : game.moves) EXPECT_EQ(position.board[m.x][m.y], c.toMove);
    EXPECT_EQ(position.toMove, c.moves % 2 == 0 ? c.toMove : Opponent(c.toMove));
  }
}

// A position set up by hand is answered as the same position played; the
// size of 20 said aloud changes nothing; on another size the engine gives
// no opinion, and the facts alone are explained.
TEST(AnalyseLineTest, SetupAndSizeAnswerAsThePositionTheyMake) {
  const AnalyseOptions plain;
  AnalyseOptions explain;
  explain.explain = true;
  for (const AnalyseOptions& options : {plain, explain}) {
    // Compared whole, shown only by the line: an answer is some 10 kB.
    const auto same = [&](const char* setup, const char* played) {
      EXPECT_TRUE(AnalyseLine(setup, options) == AnalyseLine(played, options)) << setup;
    };
    same("size=20 10,10 9,9", "10,10 9,9");
    same("b:10,10", "10,10");
    same("w:9,9 b:10,10 to_move=black 11,11", "10,10 9,9 11,11");
    same("b:10,10 b:11,11 w:9,9 w:8,8 to_move=black", "10,10 9,9 11,11 8,8");
    same("w:9,9 b:10,10 w:8,8 b:11,11", "10,10 9,9 11,11 8,8");
  }
  EXPECT_EQ(AnalyseLine("size=7 3,3"), "{\"to_move\":2,\"size\":7,\"opinion\":false}");
  AnalyseOptions fifteen;
  fifteen.size = 15;
  EXPECT_EQ(AnalyseLine("", fifteen), "{\"to_move\":1,\"size\":15,\"opinion\":false}");
  fifteen.explain = true;
  const std::string facts = AnalyseLine("b:14,11 b:14,12 b:14,13 b:14,14 to_move=white", fifteen);
  EXPECT_EQ(facts.rfind("{\"to_move\":2,\"size\":15,\"opinion\":false,\"facts\":{", 0), 0u);
  // The board ends at 14: Black's only five is below its four.
  EXPECT_NE(facts.find("\"fives\":{\"X\":[[14,10]],\"O\":[]}"), std::string::npos) << facts;
}

TEST(ParseArgumentsTest, TakesExplainOrReview) {
  struct Case {
    std::vector<const char*> args;
    bool ok;
    bool explain;
    std::string error;
    bool review = false;
    GameRule rule = GameRule::Freestyle;
    int size = BoardSize;
    bool help = false;
  };
  const Case cases[] = {
      {{}, true, false, ""},
      {{"--explain"}, true, true, ""},
      {{"--explain", "--explain"}, true, true, ""},
      {{"--review"}, true, false, "", true},
      {{"--review", "--review"}, true, false, "", true},
      {{"--review", "--explain"}, false, false, "--explain and --review do not go together"},
      {{"--explain", "--review"}, false, false, "--explain and --review do not go together"},
      {{"--help"}, true, false, "", false, GameRule::Freestyle, BoardSize, true},
      {{"--help=1"}, false, false, "unknown option: --help=1"},
      {{"--size", "15"}, true, false, "", false, GameRule::Freestyle, 15},
      {{"--review", "--size=5"}, true, false, "", true, GameRule::Freestyle, 5},
      {{"--size=22", "--size", "6"}, true, false, "", false, GameRule::Freestyle, 6},
      {{"--size"}, false, false, "--size needs a board size from 5 to 22"},
      {{"--size", "4"}, false, false, "--size needs a board size from 5 to 22, not 4"},
      {{"--size=23"}, false, false, "--size needs a board size from 5 to 22, not 23"},
      {{"--size", "+15"}, false, false, "--size needs a board size from 5 to 22, not +15"},
      {{"--size", "15x15"}, false, false, "--size needs a board size from 5 to 22, not 15x15"},
      {{"--explain=1"}, false, false, "unknown option: --explain=1"},
      {{"-e"}, false, false, "unknown option: -e"},
      {{"--explain", "--Explain"}, false, false, "unknown option: --Explain"},
      {{"5,5"}, false, false, "unexpected argument: 5,5"},
      {{"--explain", "-"}, false, false, "unexpected argument: -"},
      {{""}, false, false, "unexpected argument: "},
      {{"--rule", "standard"}, true, false, "", false, GameRule::Standard},
      {{"--review", "--rule=standard"}, true, false, "", true, GameRule::Standard},
      {{"--rule", "standard", "--rule", "freestyle"}, true, false, "", false, GameRule::Freestyle},
      {{"--rule"}, false, false, "--rule needs a rule: freestyle or standard"},
      {{"--rule", "renju"}, false, false, "unknown rule: renju (freestyle or standard)"},
      {{"--rule="}, false, false, "unknown rule:  (freestyle or standard)"},
  };
  for (const Case& c : cases) {
    const std::string shown = c.args.empty() ? "(none)" : c.args.front();
    AnalyseOptions options;
    std::string error;
    EXPECT_EQ(ParseArguments(static_cast<int>(c.args.size()), c.args.data(), options, error), c.ok)
        << shown;
    if (c.ok) {
      EXPECT_EQ(options.explain, c.explain) << shown;
      EXPECT_EQ(options.review, c.review) << shown;
      EXPECT_EQ(options.rule, c.rule) << shown;
      EXPECT_EQ(options.size, c.size) << shown;
      EXPECT_EQ(options.help, c.help) << shown;
    } else {
      EXPECT_EQ(error, c.error) << shown;
    }
  }
}

// The stream's answers to input, one string per output line, without line feeds.
std::vector<std::string> Answers(const std::string& input, const AnalyseOptions& options = {}) {
  std::istringstream in(input);
  std::ostringstream out;
  AnalyseStream(in, out, options);
  std::vector<std::string> lines;
  std::istringstream written(out.str());
  std::string line;
  while (std::getline(written, line)) lines.push_back(line);
  EXPECT_TRUE(out.str().empty() || out.str().back() == '\n');
  return lines;
}

TEST(AnalyseStreamTest, AnswersEveryLineAndGoesOnAfterFaults) {
  const std::string tooLong = "{\"error\":\"line longer than 65536 bytes\"}";
  const std::string empty = AnalyseLine("");
  const std::string oneStone = AnalyseLine("5,5");
  ASSERT_EQ(empty.rfind("{\"to_move\":1,", 0), 0u);
  ASSERT_EQ(oneStone.rfind("{\"to_move\":2,", 0), 0u);
  struct Case {
    const char* name;
    std::string input;
    std::vector<std::string> answers;
  };
  const Case cases[] = {
      {"no input", "", {}},
      {"one empty line", "\n", {empty}},
      {"last line without a line feed", "\n5,5", {empty, oneStone}},
      {"CR LF", "5,5\r\n\r\n", {oneStone, empty}},
      {"a bad line between good ones", "5,5\nabc\n\n",
       {oneStone, ErrorJson("word 1 is not x,y: abc"), empty}},
      {"NUL bytes", std::string("\0\n5,5\n", 5),
       {ErrorJson(std::string("word 1 is not x,y: \0", 20)), oneStone}},
      {"a line at the cap", std::string(MaxLineBytes, ' ') + "\n5,5\n", {empty, oneStone}},
      {"a line past the cap", std::string(MaxLineBytes + 1, ' ') + "\n5,5\n", {tooLong, oneStone}},
      {"a huge line", std::string(3 * MaxLineBytes, '7') + "\n\n", {tooLong, empty}},
      {"a huge last line", "5,5\n" + std::string(3 * MaxLineBytes, 'x'), {oneStone, tooLong}},
  };
  for (const Case& c : cases) EXPECT_EQ(Answers(c.input), c.answers) << c.name;
}

TEST(AnalyseStreamTest, ExplainsEveryPositionAndLeavesErrorsAsTheyAre) {
  const std::vector<std::string> answers = Answers("5,5\nabc\n\n", ExplainOptions());
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_EQ(answers[0], AnalyseLine("5,5", ExplainOptions()));
  EXPECT_EQ(answers[1], ErrorJson("word 1 is not x,y: abc"));
  EXPECT_EQ(answers[2], AnalyseLine("", ExplainOptions()));
  for (const std::string& answer : {answers[0], answers[2]})
    EXPECT_NE(answer.find(",\"explain\":[["), std::string::npos) << answer;
  // An opening is a game's, not a position's.
  EXPECT_EQ(AnalyseLine("opening=1 5,5", ExplainOptions()),
            ErrorJson("opening=N marks a game's opening stones, for --review only"));
}

// The facts of a position: the fives of each side, the forced cells, and
// the wins found, on positions whose answers are certain to any exact search.
TEST(PositionFactsTest, FivesForcedCellsAndWins) {
  const std::string row = "5,10 0,0 6,10 0,19 7,10 19,0 ";
  struct Case {
    const char* name;
    std::string line;
    std::vector<BoardCell> crossFives, noughtFives;
    bool forcedFive;
    std::vector<BoardCell> forced;
    std::vector<BoardCell> toMoveFours, otherFours;  // the lines by fours
  };
  const Case cases[] = {
      {"nothing to threaten", "", {}, {}, false, {}, {}, {}},
      {"Cross's open three, Cross to move", row, {}, {}, false, {},
       {{4, 10}, {3, 10}, {8, 10}}, {}},
      {"Cross's open four: two fives, nothing one stone stops", row + "8,10 ",
       {{4, 10}, {9, 10}}, {}, false, {{4, 10}, {9, 10}}, {}, {{4, 10}}},
      {"a four blocked at one end: the only block", row + "8,10 4,10 1,1 ", {{9, 10}}, {}, false,
       {{9, 10}}, {}, {{9, 10}}},
      {"Cross to move with its five", row + "8,10 4,10 ", {{9, 10}}, {}, true, {{9, 10}},
       {{9, 10}}, {}},
  };
  AnalyseOptions options = ExplainOptions();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LinePosition position;
    std::string error;
    ASSERT_TRUE(ParsePosition(c.line, position, error)) << error;
    const PositionFacts facts = Analyse(position, options).facts;
    EXPECT_EQ(facts.crossFives, c.crossFives);
    EXPECT_EQ(facts.noughtFives, c.noughtFives);
    EXPECT_EQ(facts.forcedFive, c.forcedFive);
    EXPECT_EQ(facts.forced, c.forced);
    EXPECT_EQ(facts.toMove.fours.line, c.toMoveFours);
    EXPECT_EQ(facts.other.fours.line, c.otherFours);
    EXPECT_TRUE(facts.toMove.fours.complete && facts.other.fours.complete);
    // A win by fours is shown as the win by threats when none is shorter.
    if (!c.toMoveFours.empty()) {
      EXPECT_LE(facts.toMove.threats.line.size(), c.toMoveFours.size());
    }
    if (!c.otherFours.empty()) {
      EXPECT_LE(facts.other.threats.line.size(), c.otherFours.size());
    }
  }
  // The rule the facts were judged by is said with them.
  options.rule = GameRule::Standard;
  EXPECT_NE(AnalyseLine("5,5", options).find(",\"facts\":{\"rule\":\"standard\","), std::string::npos);
}

}  // namespace
