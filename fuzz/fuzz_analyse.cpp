// libFuzzer target: quorna-analyse's stream, in process, on arbitrary bytes.
//
// Whatever the input, every line (a last one without a line feed included)
// gets exactly one answer line, a JSON object, and the engine's globals are
// as the analysis found them. A broken rule aborts, which libFuzzer reports
// as a crash with the input saved.
//
//   bash tools/fuzz.sh analyse 600
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "analysis.h"
#include "main.h"
#include "utils.h"

namespace {

[[noreturn]] void Broken(const char* what) {
  std::fprintf(stderr, "broken rule: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  SideToMove = Nought;
  std::istringstream in(input);
  std::ostringstream out;
  AnalyseStream(in, out);

  std::size_t lines = 0;
  for (char c : input) lines += c == '\n';
  if (!input.empty() && input.back() != '\n') ++lines;

  const std::string answers = out.str();
  std::size_t answered = 0;
  for (std::size_t at = 0; at < answers.size();) {
    const std::size_t end = answers.find('\n', at);
    if (end == std::string::npos) Broken("an answer without its line feed");
    if (end - at < 2 || answers[at] != '{' || answers[end - 1] != '}')
      Broken("an answer that is not one object");
    for (std::size_t i = at; i < end; ++i)
      if (static_cast<unsigned char>(answers[i]) < 0x20 || static_cast<unsigned char>(answers[i]) >= 0x7f)
        Broken("a byte outside printable ASCII in an answer");
    ++answered;
    at = end + 1;
  }
  if (answered != lines) Broken("not one answer per line");
  if (SideToMove != Nought) Broken("SideToMove changed");
  for (const auto& row : Helper)
    for (bool cell : row)
      if (cell) Broken("Helper left set");
  return 0;
}
