// The engine executable: the command loop on standard input and output.
#include <iostream>

#include "main.h"

int main() {
  // Replies are flushed line by line; unsynchronised streams only make reading cheaper.
  std::ios_base::sync_with_stdio(false);
  return CommandLoop(std::cin);
}
