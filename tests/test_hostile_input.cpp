// The command loop in process on input too large to keep as a transcript (huge
// words and blocks, long numbers) and on input that stops in the middle of a
// command, where the board tells more than the reply. This binary counts its
// heap through its own operator new, so that memory held after a command shows.
#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "board_fixture.h"

namespace {

std::atomic<long long> liveBytes{0};
std::atomic<long long> peakBytes{0};

// Every block carries its size in front, so that an unsized delete can count it.
constexpr std::size_t Header = alignof(std::max_align_t);

void* Allocate(std::size_t size) {
  auto* block = static_cast<unsigned char*>(std::malloc(size + Header));
  if (block == nullptr) throw std::bad_alloc();
  *reinterpret_cast<std::size_t*>(block) = size;
  const long long now = liveBytes += static_cast<long long>(size);
  long long peak = peakBytes;
  while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
  }
  return block + Header;
}

void Release(void* pointer) {
  if (pointer == nullptr) return;
  auto* block = static_cast<unsigned char*>(pointer) - Header;
  liveBytes -= static_cast<long long>(*reinterpret_cast<std::size_t*>(block));
  std::free(block);
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* pointer) noexcept { Release(pointer); }
void operator delete[](void* pointer) noexcept { Release(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { Release(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { Release(pointer); }

namespace {

constexpr long long Slack = 64 * 1024;  // the replies and the stream machinery
constexpr std::size_t HugeWord = 16 * 1024 * 1024;
constexpr int MillionEntries = 1000000;

// Keeps the reply lines and, for each line, the heap that was live when its
// newline was written: the memory that the command before it left held.
class ReplyRecorder : public std::streambuf {
 public:
  std::vector<std::string> lines;
  std::vector<long long> liveAtLine;

 protected:
  int_type overflow(int_type c) override {
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    if (c == '\n') {
      liveAtLine.push_back(liveBytes);
      lines.push_back(current_);
      current_.clear();
    } else {
      current_ += traits_type::to_char_type(c);
    }
    return c;
  }

 private:
  std::string current_;
  CoutRedirect redirect_{this};
};

class HostileInputTest : public CommandLoopTest {
 protected:
  void ExpectStones(std::initializer_list<std::pair<Cell, Pieces>> stones) {
    Pieces expected[BoardSize][BoardSize] = {};
    for (const auto& stone : stones) expected[stone.first.first][stone.first.second] = stone.second;
    for (int x = 0; x < BoardSize; ++x)
      for (int y = 0; y < BoardSize; ++y)
        EXPECT_EQ(wholeBoard[x][y], expected[x][y]) << "cell [" << x << "][" << y << "]";
  }
};

TEST_F(HostileInputTest, HugeWordsAreSkippedOrEchoedWhole) {
  const std::string word(HugeWord, 'W');
  EXPECT_EQ(Run(word + " ABOUT\n"), std::string(IdentityLine) + "\n");
  EXPECT_EQ(Run("TEST " + word + "\nTEST x\n"), "get:" + word + "\nget:x\n");
}

TEST_F(HostileInputTest, LongNumbers) {
  const std::string zeros(HugeWord, '0');
  // Leading zeros do not make a number large: the stone lands on [3][4].
  EXPECT_EQ(Run("TURN " + zeros + "3," + zeros + "4\nABOUT\n"),
            "0,0\n" + std::string(IdentityLine) + "\n");
  ExpectStones({{{3, 4}, Cross}, {{0, 0}, Nought}});

  SetUp();
  // A million-digit number does not fit in 32 bits: the stone is dropped, the
  // engine still moves, and the failed read ends the loop.
  EXPECT_EQ(Run("TURN " + std::string(1000000, '7') + ",4\nABOUT\n"), "0,0\n");
  ExpectStones({{{0, 0}, Cross}});
}

// Input that stops inside a command: the command finishes on what was read,
// with the coordinates that could not be read dropped, and the loop ends.
TEST_F(HostileInputTest, InputEndingInsideEveryCommand) {
  const std::string emptyPictureEnd = "0\nside to move 1\n";
  struct Case {
    const char* input;
    const char* reply;  // whole reply, or the end of a d picture
    std::initializer_list<std::pair<Cell, Pieces>> stones;
    Pieces sideAfter;
  };
  const Case cases[] = {
      {"START", "ERROR\n", {}, Cross},
      {"TURN", "0,0\n", {{{0, 0}, Cross}}, Nought},
      {"TURN 3", "0,0\n", {{{0, 0}, Cross}}, Nought},
      {"TURN 3,", "0,0\n", {{{0, 0}, Cross}}, Nought},
      {"TURN 3 ,", "0,0\n", {{{0, 0}, Cross}}, Nought},
      {"BOARD", "0,0\n", {{{0, 0}, Cross}}, Nought},
      {"BOARD\n1", "0,0\n", {{{0, 0}, Cross}}, Nought},
      {"BOARD\n1,", "0,0\n", {{{0, 0}, Cross}}, Nought},
      {"BOARD\n1,2", "0,0\n", {{{1, 2}, Cross}, {{0, 0}, Nought}}, Cross},
      {"BOARD\n1,2,", "0,0\n", {{{1, 2}, Cross}, {{0, 0}, Nought}}, Cross},
      {"BOARD\n1,2,1\n3,", "0,0\n", {{{1, 2}, Cross}, {{0, 0}, Nought}}, Cross},
      {"d", "", {}, Cross},
      {"d 3", "", {}, Cross},
      {"TEST", "get:\n", {}, Cross},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    SetUp();
    const std::string out = Run(c.input);
    if (c.input[0] == 'd') {
      EXPECT_EQ(out.rfind("a b c", 0), 0u);
      EXPECT_EQ(out.substr(out.size() - emptyPictureEnd.size()), emptyPictureEnd);
    } else {
      EXPECT_EQ(out, c.reply);
    }
    ExpectStones(c.stones);
    EXPECT_EQ(SideToMove, c.sideAfter);
    EXPECT_EQ(MarkedCells(), 0);
  }
}

TEST_F(HostileInputTest, HugeWordIsNotKeptAfterItsTurn) {
  std::istringstream in(std::string(HugeWord, 'W') + " ABOUT\n");
  const long long before = liveBytes;
  ReplyRecorder replies;
  EXPECT_EQ(CommandLoop(in), 0);
  ASSERT_EQ(replies.lines, std::vector<std::string>{IdentityLine});
  EXPECT_LT(replies.liveAtLine[0] - before, Slack);
}

TEST_F(HostileInputTest, MillionEntryBoardBlockHoldsItsInputOnlyWhileItRuns) {
  std::string block = "BOARD\n";
  for (int i = 0; i < MillionEntries; ++i) block += "5,5,1\n";
  block += "DONE\n";
  std::istringstream in(block + "ABOUT\n");
  const long long blockBytes = static_cast<long long>(block.size());
  std::string().swap(block);

  const long long before = liveBytes;
  peakBytes = before;
  ReplyRecorder replies;
  EXPECT_EQ(CommandLoop(in), 0);
  // An even number of stones on [5][5]: the last is a Nought and Cross moves again.
  ASSERT_EQ(replies.lines, (std::vector<std::string>{"0,0", IdentityLine}));
  ExpectStones({{{5, 5}, Nought}, {{0, 0}, Cross}});
  EXPECT_LT(peakBytes - before, 4 * blockBytes + Slack);
  EXPECT_LT(replies.liveAtLine[1] - before, Slack);
}

}  // namespace
