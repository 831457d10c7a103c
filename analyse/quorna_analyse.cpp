// quorna-analyse: reads positions, one per line, on standard input and writes
// the engine's view of each as one JSON line on standard output; with
// --explain, what every cell's value is made of as well.
#include <iostream>
#include <string>

#include "analysis.h"

int main(int argc, char** argv) {
  AnalyseOptions options;
  std::string error;
  if (!ParseArguments(argc - 1, argv + 1, options, error)) {
    std::cerr << "quorna-analyse: " << error << '\n' << AnalyseUsage << '\n';
    return 2;
  }
  if (options.help) {
    std::cout << AnalyseHelp;
    return 0;
  }
  // The tool reads and writes through the streams only, so they need not
  // stay in step with C's stdio.
  std::ios::sync_with_stdio(false);
  AnalyseStream(std::cin, std::cout, options);
  return 0;
}
