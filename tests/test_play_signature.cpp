// The play signature: the engine's answers on a fixed set of positions must
// equal the literal route's, and their fingerprints the committed ones, so that
// any change of play fails here and names the first position it changed.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "play_signature.h"

namespace {

const std::string SourceDir = QUORNA_SOURCE_DIR;

struct CommittedSignature {
  std::vector<std::string> fingerprints;
  std::vector<std::string> labels;
  std::string digest;
};

CommittedSignature ReadCommitted() {
  std::ifstream in(SourceDir + "/tests/play_signature.txt");
  CommittedSignature committed;
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t blank = line.find(' ');
    if (blank == std::string::npos) continue;
    if (line.rfind("digest ", 0) == 0) {
      committed.digest = line.substr(blank + 1);
    } else {
      committed.fingerprints.push_back(line.substr(0, blank));
      committed.labels.push_back(line.substr(blank + 1));
    }
  }
  return committed;
}

const char* const UpdateAdvice =
    "\nIf the change of play is deliberate, rewrite the signature in the same commit, with the "
    "reason:\n  build/tests/support/quorna_signature > tests/play_signature.txt\n"
    "(build/tests/support/quorna_signature --describe shows the answers themselves)";

TEST(PlaySignatureTest, EngineAnswersMatchTheCommittedSignature) {
  const std::vector<Position> positions = SignaturePositions(SourceDir);
  const CommittedSignature committed = ReadCommitted();
  ASSERT_EQ(committed.fingerprints.size(), positions.size())
      << "tests/play_signature.txt does not list every signature position" << UpdateAdvice;
  std::string all;
  for (std::size_t i = 0; i < positions.size(); ++i) {
    const std::string line = Describe(PlayByEngine(positions[i]));
    all += line + '\n';
    ASSERT_EQ(Fingerprint(line), committed.fingerprints[i])
        << "first position whose answers changed: " << Label(positions[i], static_cast<int>(i))
        << "\nnow: " << line << UpdateAdvice;
    EXPECT_EQ(Label(positions[i], static_cast<int>(i)), committed.labels[i]);
  }
  EXPECT_EQ(Fingerprint(all), committed.digest) << UpdateAdvice;
}

TEST(PlaySignatureTest, EngineAnswersEqualTheLiteralRoute) {
  const std::vector<Position> positions = SignaturePositions(SourceDir);
  for (std::size_t i = 0; i < positions.size(); ++i) {
    const PlayRecord literal = PlayByCounters(positions[i]);
    const PlayRecord engine = PlayByEngine(positions[i]);
    ASSERT_EQ(Describe(engine), Describe(literal))
        << "first position where the engine leaves the literal route: "
        << Label(positions[i], static_cast<int>(i));
  }
}

}  // namespace
