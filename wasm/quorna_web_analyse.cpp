// quorna-analyse as a library for the browser: the page's worker hands over
// one analysis line and gets back the answer line. Only quorna-engine.wasm,
// which the view's and the review's workers load, carries it.
#include <string>

#include "analysis.h"

namespace {

// The answer of the last call, kept until the next one so that the caller
// can copy it out of the module's memory.
std::string answer;

}  // namespace

extern "C" {

// quorna-analyse's answer to one line, without its line feed: mode 0 answers
// as plain quorna-analyse, 1 as with --explain, 2 as with --review.
const char* quorna_analyse(const char* line, int mode) {
  AnalyseOptions options;
  options.explain = mode == 1;
  options.review = mode == 2;
  answer = AnswerLine(line, options);
  return answer.c_str();
}

}  // extern "C"
