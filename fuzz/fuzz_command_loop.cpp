// libFuzzer target: the whole command loop, in process, on arbitrary bytes.
//
// Every input starts from the state of a fresh process and its replies go to a
// sink. The state that no input may break is checked each time the loop
// reaches a new word of the input (so between any two commands) and once more
// after the loop has returned:
//   - every cell of wholeBoard is Empty, Cross or Nought;
//   - SideToMove is Cross or Nought;
//   - Helper is all clear.
// A broken one aborts, which libFuzzer reports as a crash with the input saved.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <istream>
#include <streambuf>

#include "act.h"
#include "engine_output.h"
#include "main.h"
#include "utils.h"

namespace {

[[noreturn]] void Broken(const char* what, int x, int y) {
  std::fprintf(stderr, "broken invariant: %s at [%d][%d]\n", what, x, y);
  std::abort();
}

bool IsColour(Pieces value) { return value == Cross || value == Nought; }

void CheckInvariants() {
  for (int x = 0; x < BoardSize; ++x) {
    for (int y = 0; y < BoardSize; ++y) {
      if (wholeBoard[x][y] != Empty && !IsColour(wholeBoard[x][y]))
        Broken("cell neither Empty, Cross nor Nought", x, y);
      if (Helper[x][y]) Broken("Helper left set between commands", x, y);
    }
  }
  if (!IsColour(SideToMove)) Broken("SideToMove neither Cross nor Nought", -1, -1);
}

// The "C" locale's whitespace, which separates the words of the protocol.
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Serves the input one word at a time (a word and the whitespace after it).
// The loop only ever asks for more at the start of a new word, and every
// command ends before the next word is read, so checking the state on each
// refill checks it between commands without touching the loop itself. The
// formatted reads behave as on any other stream: none of them puts back.
class WordByWordInput : public std::streambuf {
 public:
  WordByWordInput(const std::uint8_t* data, std::size_t size)
      : next_(reinterpret_cast<char*>(const_cast<std::uint8_t*>(data))), end_(next_ + size) {}

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    CheckInvariants();
    if (next_ == end_) return traits_type::eof();
    char* stop = next_;
    while (stop != end_ && !IsBlank(*stop)) ++stop;
    while (stop != end_ && IsBlank(*stop)) ++stop;
    setg(next_, next_, stop);  // only read: nothing writes to the get area
    next_ = stop;
    return traits_type::to_int_type(*gptr());
  }

 private:
  char* next_;
  char* end_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ClearBoard(wholeBoard);
  SideToMove = Cross;
  for (auto& row : Helper)
    for (bool& cell : row) cell = false;

  WordByWordInput bytes(data, size);
  std::istream in(&bytes);
  int status = 0;
  {
    // The pictures of d are long and nobody reads them here; std::cout comes
    // back as a fresh process has it, for the next input.
    QuietCout quiet;
    status = CommandLoop(in);
  }
  if (status != 0) Broken("exit status not 0", -1, -1);
  CheckInvariants();
  return 0;
}
