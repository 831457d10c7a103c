// Prints the play signature: for each position of the signature set, the
// fingerprint of the engine's answers and the position's label, then the
// digest of them all. A deliberate change of play rewrites the committed copy
// in the same commit, with the reason:
//
//   build/tests/support/quorna_signature > tests/play_signature.txt
//
// With --describe it prints the answers themselves instead, for a diff of
// what changed.
#include <cstring>
#include <iostream>
#include <string>

#include "play_signature.h"

int main(int argc, char** argv) {
  const bool describe = argc > 1 && std::strcmp(argv[1], "--describe") == 0;
  std::string all;
  int index = 0;
  for (const Position& position : SignaturePositions(QUORNA_SOURCE_DIR)) {
    const std::string line = Describe(PlayByEngine(position));
    all += line + '\n';
    std::cout << (describe ? line : Fingerprint(line)) << ' ' << Label(position, index++) << '\n';
  }
  std::cout << "digest " << Fingerprint(all) << '\n';
  return 0;
}
