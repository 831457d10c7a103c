// quorna-analyse's stream: lines in, one answer each out, a position's or,
// with --review, a game's. The choice between the two is made here once, for
// the program and for the page's worker (AnswerLine), so that the analysis of
// a position (analysis.cpp) knows nothing of the review.
#include <istream>
#include <ostream>
#include <streambuf>

#include "analysis.h"
#include "review.h"

std::string AnswerLine(std::string_view line, const AnalyseOptions& options) {
  return options.review ? ReviewLine(line, options.rule, options.size) : AnalyseLine(line, options);
}

void AnalyseStream(std::istream& in, std::ostream& out, const AnalyseOptions& options) {
  std::streambuf* input = in.rdbuf();
  std::string line;
  bool tooLong = false;
  bool pending = false;  // bytes read since the last line feed
  const auto answer = [&] {
    const std::string reply = tooLong ? ErrorJson("line longer than " +
                                                  std::to_string(MaxLineBytes) + " bytes")
                                      : AnswerLine(line, options);
    out << reply << '\n';
    out.flush();
    line.clear();
    tooLong = false;
    pending = false;
  };
  for (int c = input->sbumpc(); c != std::char_traits<char>::eof(); c = input->sbumpc()) {
    if (c == '\n') {
      answer();
      continue;
    }
    pending = true;
    if (line.size() < MaxLineBytes) line += static_cast<char>(c);
    else tooLong = true;
  }
  if (pending) answer();
}
