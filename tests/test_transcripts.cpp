// Runs the real engine on every transcripts/NAME.in and expects exactly the
// bytes of NAME.out on standard output and exit status 0 (or the number in
// NAME.status), started with the arguments in NAME.args if there is one (its
// first line, read by the shell as it stands). Flags: --engine=COMMAND (a shell command, so a runner such as
// wine can stand in front), --transcripts=DIR, and --crlf for the Windows build,
// whose text-mode output ends every line in CR LF: each LF of NAME.out is then
// expected as CR LF. The environment variable QUORNA_ENGINE overrides --engine.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string engineCommand;
fs::path transcriptDir;
bool expectCrLf = false;

// Windows text-mode input reads this byte as the end of input.
constexpr char WindowsEndOfInput = '\x1a';

std::string ReadFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += (c == '\'') ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Shows control bytes so that a diff of blanks and line ends can be read.
std::string Visible(const std::string& bytes) {
  std::ostringstream out;
  for (unsigned char c : bytes) {
    if (c == '\n') out << "\\n\n";
    else if (c == '\r') out << "\\r";
    else if (c < 32 || c >= 127) out << "\\x" << std::hex << static_cast<int>(c) << std::dec;
    else out << c;
  }
  return out.str();
}

class TranscriptTest : public testing::Test {
 public:
  explicit TranscriptTest(fs::path input) : input_(std::move(input)) {}

  void TestBody() override {
    fs::path expectedOut = input_;
    expectedOut.replace_extension(".out");
    fs::path statusFile = input_;
    statusFile.replace_extension(".status");
    int expectedStatus = 0;
    if (fs::exists(statusFile)) expectedStatus = std::stoi(ReadFile(statusFile));
    fs::path argsFile = input_;
    argsFile.replace_extension(".args");
    std::string args;
    if (fs::exists(argsFile)) {
      args = ReadFile(argsFile);
      args = " " + args.substr(0, args.find_first_of("\r\n"));
    }
    if (expectCrLf && ReadFile(input_).find(WindowsEndOfInput) != std::string::npos)
      GTEST_SKIP() << "input holds byte 0x1A, where Windows text-mode input ends";

    // The process id keeps runs of several build trees at once apart.
    const fs::path actualOut = fs::temp_directory_path() /
        ("quorna_transcript_" + std::to_string(getpid()) + "_" + input_.stem().string() + ".out");
    const std::string command =
        engineCommand + args + " < " + Quote(input_.string()) + " > " + Quote(actualOut.string());
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw)) << "engine did not exit normally: " << command;
    EXPECT_EQ(WEXITSTATUS(raw), expectedStatus);

    std::string expected = ReadFile(expectedOut);
    if (expectCrLf) {
      std::string withCr;
      for (char c : expected) withCr += (c == '\n') ? std::string("\r\n") : std::string(1, c);
      expected = withCr;
    }
    const std::string actual = ReadFile(actualOut);
    fs::remove(actualOut);
    EXPECT_TRUE(expected == actual) << "expected:\n" << Visible(expected) << "\nactual:\n"
                                    << Visible(actual);
  }

 private:
  fs::path input_;
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--engine=", 0) == 0) engineCommand = arg.substr(9);
    if (arg.rfind("--transcripts=", 0) == 0) transcriptDir = arg.substr(14);
    if (arg == "--crlf") expectCrLf = true;
  }
  if (const char* override = std::getenv("QUORNA_ENGINE")) engineCommand = override;
  if (engineCommand.empty() || transcriptDir.empty()) {
    std::fprintf(stderr, "usage: %s --engine=COMMAND --transcripts=DIR [--crlf]\n", argv[0]);
    return 2;
  }
  std::vector<fs::path> inputs;
  for (const auto& entry : fs::directory_iterator(transcriptDir))
    if (entry.path().extension() == ".in") inputs.push_back(entry.path());
  std::sort(inputs.begin(), inputs.end());
  for (const fs::path& input : inputs) {
    testing::RegisterTest("Transcript", input.stem().string().c_str(), nullptr, nullptr, __FILE__,
                          __LINE__, [input]() -> testing::Test* { return new TranscriptTest(input); });
  }
  return RUN_ALL_TESTS();
}
