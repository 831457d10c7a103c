// libFuzzer target: quorna-analyse's stream, in process, on arbitrary bytes.
//
// Whatever the input, every line (a last one without a line feed included)
// gets exactly one answer line, a JSON object, and the engine's globals are
// as the analysis found them. For an input of odd length the stream runs
// again with --explain, whose answers must be the plain ones with only the
// weights, explain and facts added after best (on a board of another size
// than 20, which has no engine's opinion, the facts alone); for one of length
// 2 modulo 4 it runs again with --review, whose answers must be the same
// errors and, for every other line on 20 by 20, one ply per stone of the
// plain answer's position that is not a setup stone. A broken rule
// aborts, which
// libFuzzer reports as a crash with the input saved.
//
//   bash tools/fuzz.sh analyse 600
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "analysis.h"
#include "shape_score.h"
#include "main.h"
#include "utils.h"

namespace {

[[noreturn]] void Broken(const char* what) {
  std::fprintf(stderr, "broken rule: %s\n", what);
  std::abort();
}

bool IsPrintableAscii(char c) {
  return static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7f;
}

// Splits answers at their line feeds, which are kept out.
std::vector<std::string> Lines(const std::string& answers) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < answers.size();) {
    const std::size_t end = answers.find('\n', at);
    lines.push_back(answers.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// The explained answers against the plain ones, line by line.
void CheckExplained(const std::string& input, const std::string& plainAnswers) {
  AnalyseOptions options;
  options.explain = true;
  std::istringstream in(input);
  std::ostringstream out;
  AnalyseStream(in, out, options);
  const std::vector<std::string> plain = Lines(plainAnswers);
  const std::vector<std::string> explained = Lines(out.str());
  if (explained.size() != plain.size()) Broken("not as many explained answers as plain ones");
  std::string weights = ",\"weights\":[";
  for (int shape = 0; shape < ShapeCount; ++shape)
    weights += std::to_string(ShapeWeight[shape]) + (shape + 1 < ShapeCount ? "," : "],\"explain\":[");
  for (std::size_t i = 0; i < plain.size(); ++i) {
    const std::string& p = plain[i];
    const std::string& e = explained[i];
    if (p.rfind("{\"error\":", 0) == 0) {
      if (e != p) Broken("an error line changed by --explain");
      continue;
    }
    if (p.find(",\"opinion\":false") != std::string::npos) {
      // A board the engine does not play: the facts alone are added.
      const std::string bare = p.substr(0, p.size() - 1) + ",\"facts\":{\"rule\":";
      if (e.compare(0, bare.size(), bare) != 0)
        Broken("--explain changed an answer without opinion");
      continue;
    }
    const std::string head = p.substr(0, p.size() - 1) + weights;
    if (e.compare(0, head.size(), head) != 0) Broken("--explain changed the plain members");
    // One entry per cell: each "[x,y,value]" opens one bracket, each
    // "[x,y,[...],[...]]" three. The facts close the answer.
    const std::size_t cellsAt = p.find("\"cells\":[") + 9;
    const std::size_t cells = std::count(p.begin() + cellsAt, p.begin() + p.find("\"best\""), '[');
    const std::size_t factsAt = e.rfind("],\"facts\":{\"rule\":");
    if (factsAt == std::string::npos || factsAt < head.size() || e.compare(e.size() - 2, 2, "}}") != 0)
      Broken("no facts after the explain entries");
    const std::size_t opened = std::count(e.begin() + head.size(), e.begin() + factsAt, '[');
    if (opened != 3 * cells) Broken("not one explain entry per cell");
  }
}

// The number of entries of a list of cells that starts at from: each opens
// one bracket, up to end.
std::size_t Entries(const std::string& text, std::size_t from, std::size_t end) {
  return static_cast<std::size_t>(std::count(text.begin() + from, text.begin() + end, '['));
}

// The reviewed answers against the plain ones, line by line.
void CheckReviewed(const std::string& input, const std::string& plainAnswers) {
  AnalyseOptions options;
  options.review = true;
  std::istringstream in(input);
  std::ostringstream out;
  AnalyseStream(in, out, options);
  const std::vector<std::string> plain = Lines(plainAnswers);
  const std::vector<std::string> reviewed = Lines(out.str());
  if (reviewed.size() != plain.size()) Broken("not as many reviewed answers as plain ones");
  for (std::size_t i = 0; i < plain.size(); ++i) {
    const std::string& p = plain[i];
    const std::string& r = reviewed[i];
    if (!std::all_of(r.begin(), r.end(), IsPrintableAscii))
      Broken("a byte outside printable ASCII in a review");
    // An opening is a game's: a position's line refuses it, a game's may not.
    if (p == ErrorJson("opening=N marks a game's opening stones, for --review only")) continue;
    if (p.rfind("{\"error\":", 0) == 0) {
      if (r != p) Broken("a line refused differently by --review");
      continue;
    }
    if (r.rfind("{\"rule\":\"", 0) != 0 || r.find(",\"bounds\":{") == std::string::npos ||
        r.compare(r.size() - 2, 2, "]}") != 0)
      Broken("a review that is not one object of rule, bounds and plies");
    // On a board the engine does not play, the plain answer lists no cells
    // to count the stones by.
    if (p.find(",\"opinion\":false") != std::string::npos) continue;
    const std::size_t cellsAt = p.find("\"cells\":[") + 9;
    std::size_t stones = BoardSize * BoardSize - Entries(p, cellsAt, p.find("\"best\""));
    // Setup stones are no plies: each list of them opens one bracket more.
    if (const std::size_t setupAt = r.find(",\"setup\":{"); setupAt != std::string::npos)
      stones -= Entries(r, setupAt, r.find(",\"opening\":")) - 2;
    const std::string plyStart = "{\"move\":";
    std::size_t plies = 0;
    for (std::size_t at = r.find(plyStart); at != std::string::npos; at = r.find(plyStart, at + 1))
      ++plies;
    if (plies != stones) Broken("not one ply per stone");
  }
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
    if (!std::all_of(answers.begin() + at, answers.begin() + end, IsPrintableAscii))
      Broken("a byte outside printable ASCII in an answer");
    ++answered;
    at = end + 1;
  }
  if (answered != lines) Broken("not one answer per line");
  if (size % 2 == 1) CheckExplained(input, answers);
  if (size % 4 == 2) CheckReviewed(input, answers);
  if (SideToMove != Nought) Broken("SideToMove changed");
  for (const auto& row : Helper)
    for (bool cell : row)
      if (cell) Broken("Helper left set");
  return 0;
}
