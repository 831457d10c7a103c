// The engine as a library for the browser: the page's worker hands over
// protocol text and gets back what pbrain-quorna would have written. The
// globals persist between calls, as in one engine process; quorna_reset makes
// them as at a process's start. quorna-play.wasm is this alone, what the
// page plays with; quorna-engine.wasm adds the analysis (quorna_web_analyse.cpp).
#include <iostream>
#include <sstream>
#include <string>

#include "act.h"
#include "main.h"

namespace {

// The answer of the last call, kept until the next one so that the caller
// can copy it out of the module's memory.
std::string answer;
const std::ios_base::fmtflags startFlags = std::cout.flags();

}  // namespace

extern "C" {

void quorna_reset() {
  ClearBoard(wholeBoard);
  SideToMove = Cross;
  std::cout.flags(startFlags);
}

// Runs the command loop over text (whole commands) and returns everything it
// wrote. An END in text ends this call's loop only; the caller decides
// whether that means a new process (quorna_reset).
const char* quorna_protocol(const char* text) {
  std::istringstream in(text);
  std::ostringstream out;
  std::streambuf* const saved = std::cout.rdbuf(out.rdbuf());
  CommandLoop(in);
  std::cout.rdbuf(saved);
  answer = out.str();
  return answer.c_str();
}

}  // extern "C"
