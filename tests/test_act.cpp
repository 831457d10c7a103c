// A new game, the placing step and the engine's move.
#include "act.h"
#include "board_fixture.h"

namespace {

using ActTest = BoardTest;

TEST_F(ActTest, StartAnswersBySizeClearsAndKeepsSide) {
  for (int size : {20, 15, 0, -20}) {
    board[3][4] = Cross;
    SideToMove = Nought;
    CoutCapture out;
    StartInit(board, size);
    EXPECT_EQ(out.Text(), size == 20 ? "OK\n" : "ERROR\n");
    EXPECT_EQ(board[3][4], Empty);
    EXPECT_EQ(SideToMove, Nought);
  }
}

TEST_F(ActTest, PlacingReplacesAndFlips) {
  PlaceStone(board, 10, 10);
  EXPECT_EQ(board[10][10], Cross);
  EXPECT_EQ(SideToMove, Nought);
  PlaceStone(board, 10, 10);
  EXPECT_EQ(board[10][10], Nought);
  EXPECT_EQ(SideToMove, Cross);
}

using MoveRoute = void (*)(Pieces board[][BoardSize]);

// The engine's Move and the literal one that the benchmark measures it against.
struct NamedRoute {
  const char* name;
  MoveRoute move;
};
const NamedRoute MoveRoutes[] = {{"Move", Move}, {"MoveByCounters", MoveByCounters}};

// Plays move on board and returns its reply.
std::string MoveReply(Pieces board[][BoardSize], MoveRoute move = Move) {
  return OutputOf([&] { move(board); });
}

TEST_F(ActTest, MoveOnWorkedPositions) {
  struct Case {
    const char* name;
    std::initializer_list<Cell> engine;
    std::initializer_list<Cell> opponent;
    const char* reply;
  };
  const Case cases[] = {
      {"empty board takes the first cell", {}, {}, "0,0\n"},
      {"lone stone scores nothing anywhere", {}, {{10, 10}}, "0,0\n"},
      {"completes its four at the first end", {{5, 10}, {6, 10}, {7, 10}, {8, 10}}, {}, "4,10\n"},
      {"blocks an open three at its first end", {}, {{5, 10}, {6, 10}, {7, 10}}, "4,10\n"},
  };
  for (const NamedRoute& route : MoveRoutes)
    for (const Case& c : cases) {
      SCOPED_TRACE(route.name);
      SetPosition(board, c.opponent, c.engine);
      SideToMove = Nought;
      Pieces before[BoardSize][BoardSize];
      std::memcpy(before, board, sizeof board);
      const std::string reply = MoveReply(board, route.move);
      EXPECT_EQ(reply, c.reply) << c.name;
      EXPECT_EQ(SideToMove, Cross) << c.name;
      int changed = 0;
      for (int x = 0; x < BoardSize; ++x)
        for (int y = 0; y < BoardSize; ++y)
          if (board[x][y] != before[x][y]) {
            ++changed;
            EXPECT_EQ(before[x][y], Empty);
            EXPECT_EQ(board[x][y], Nought);
          }
      EXPECT_EQ(changed, 1) << c.name;
    }
}

// A checkerboard: every cell taken, whatever shapes it makes.
void FillBoard(Pieces board[][BoardSize]) {
  for (int x = 0; x < BoardSize; ++x)
    for (int y = 0; y < BoardSize; ++y) board[x][y] = ((x + y) % 2) ? Cross : Nought;
}

TEST_F(ActTest, FullBoardFallsBackToTheCentre) {
  for (const NamedRoute& route : MoveRoutes) {
    SCOPED_TRACE(route.name);
    FillBoard(board);
    board[10][10] = Cross;
    SideToMove = Nought;
    EXPECT_EQ(MoveReply(board, route.move), "10,10\n");
    EXPECT_EQ(board[10][10], Nought);
    EXPECT_EQ(SideToMove, Cross);
  }
}

TEST_F(ActTest, LastEmptyCellIsPlayed) {
  FillBoard(board);
  board[17][3] = Empty;
  EXPECT_EQ(MoveReply(board), "17,3\n");
  EXPECT_EQ(board[17][3], Cross);
}

}  // namespace
