// The engine's command loop with d printing the literal picture (both count
// reports and the score through the counters): the whole-process reference
// that the picture benchmark runs against pbrain-quorna.
#include <iostream>

#include "main.h"
#include "utils.h"

int main() {
  std::ios_base::sync_with_stdio(false);
  return CommandLoop(std::cin, print_board_by_counters);
}
