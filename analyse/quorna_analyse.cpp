// quorna-analyse: reads positions, one per line, on standard input and writes
// the engine's view of each as one JSON line on standard output.
#include <iostream>

#include "analysis.h"

int main() {
  // The tool reads and writes through the streams only, so they need not
  // stay in step with C's stdio.
  std::ios::sync_with_stdio(false);
  AnalyseStream(std::cin, std::cout);
  return 0;
}
