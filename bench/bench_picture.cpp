// The d picture by the literal route (print_board_by_counters: both count
// reports and the score through the counters) against the fast route
// (print_board), in one run:
//   - in process, on the positions from play (positions.txt), the output
//     going to a buffer that drops it;
//   - whole process: a session of 400 d commands that fills the board, fed to
//     pbrain-quorna and to quorna_literal_picture (the same command loop with
//     the literal picture), from process start to exit, output to /dev/null.
// Before timing, both routes' output is compared byte for byte (every
// picture of every position, and the whole output of the sessions); a
// difference fails the benchmark. The summary after Google Benchmark's table
// gives the ratios.
//
//   cmake -S . -B build-speed -DQUORNA_BENCH=ON && cmake --build build-speed -j2 &&
//   build-speed/bench/quorna_bench_picture
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench_positions.h"
#include "engine_output.h"
#include "main.h"
#include "utils.h"

extern char** environ;

namespace {

constexpr int StoneCounts[] = {10, 30, 60, 100, 150, 200};
constexpr int SessionLength = BoardSize * BoardSize;

using Picture = void (*)(const Pieces board[][BoardSize]);

std::string PictureText(Picture picture, const Position& p) {
  SideToMove = p.toMove;
  return OutputOf([&] { picture(p.board); });
}

template <Picture Print>
void BenchPicture(benchmark::State& state, int stones) {
  const std::vector<Position>& set = positions[stones];
  for (const Position& p : set) {
    if (PictureText(print_board, p) != PictureText(print_board_by_counters, p)) {
      state.SkipWithError("the fast picture differs from the literal one");
      return;
    }
  }
  QuietCout quiet;
  std::size_t next = 0;
  for (auto _ : state) {
    const Position& p = set[next++ % set.size()];
    SideToMove = p.toMove;
    Print(p.board);
  }
}

// A session that fills the board by d, every cell once in a shuffled order
// (the same for every run), then ends.
std::string SessionFile() {
  static const std::string path = [] {
    std::vector<int> cells(SessionLength);
    for (int c = 0; c < SessionLength; ++c) cells[c] = c;
    std::shuffle(cells.begin(), cells.end(), std::mt19937(2026));
    char name[] = "/tmp/quorna_d_session_XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) std::exit(1);
    close(fd);
    std::ofstream out(name);
    for (int c : cells) out << "d " << c / BoardSize << ' ' << c % BoardSize << '\n';
    out << "END\n";
    return std::string(name);
  }();
  return path;
}

// Runs engine with the session on its standard input and its standard output
// into outputPath; returns its exit status, -1 if it did not start. Adds the
// processor time that the process used (user and system) to cpuSeconds.
int RunSession(const char* engine, const std::string& outputPath, double* cpuSeconds = nullptr) {
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, SessionFile().c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  char* const argv[] = {const_cast<char*>(engine), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, engine, &files, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&files);
  if (spawned != 0) return -1;
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  if (cpuSeconds != nullptr)
    *cpuSeconds += usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
                   (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Both executables' whole output on the session, compared once.
bool SessionsAgree(std::string& why) {
  static int verdict = -1;
  static std::string reason;
  if (verdict < 0) {
    const std::string fast = SessionFile() + ".fast";
    const std::string literal = SessionFile() + ".literal";
    verdict = 0;
    if (RunSession(QUORNA_ENGINE, fast) != 0 || RunSession(QUORNA_LITERAL_ENGINE, literal) != 0) {
      reason = "an engine did not run to exit status 0";
    } else {
      const std::string text = FileText(fast);
      if (text != FileText(literal))
        reason = "the two sessions' outputs differ";
      else if (std::count(text.begin(), text.end(), '\n') != SessionLength * 27)
        reason = "a session's output is not 400 pictures of 27 lines";
      else
        verdict = 1;
    }
    std::remove(fast.c_str());
    std::remove(literal.c_str());
  }
  why = reason;
  return verdict == 1;
}

void BenchSession(benchmark::State& state, const char* engine) {
  std::string why;
  if (!SessionsAgree(why)) {
    state.SkipWithError(why.c_str());
    return;
  }
  // The output was compared above; timed, it goes where writing costs nothing
  // beyond the engine's own write calls, so that a file system's bookkeeping
  // is not counted as the engine's time.
  double cpuSeconds = 0;
  for (auto _ : state) {
    if (RunSession(engine, "/dev/null", &cpuSeconds) != 0) {
      state.SkipWithError("the engine did not run to exit status 0");
      break;
    }
  }
  // On a shared machine the wall time of a short process is mostly waiting;
  // the engine's own processor time shows what it costs.
  state.counters["engine_cpu_ms"] =
      benchmark::Counter(cpuSeconds * 1e3, benchmark::Counter::kAvgIterations);
}

// Google Benchmark's console table, then the ratios.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  SummaryReporter() : ConsoleReporter(OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0) continue;
      seconds_[run.run_name.function_name] = run.real_accumulated_time / run.iterations;
      const auto cpu = run.counters.find("engine_cpu_ms");
      if (cpu != run.counters.end()) engineCpuMs_[run.run_name.function_name] = cpu->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::ostream& out = GetOutputStream();
    char line[160];
    out << "\nThe d picture in process: literal = print_board_by_counters, fast = print_board\n";
    std::snprintf(line, sizeof line, "%7s %12s %12s %10s\n", "stones", "literal us", "fast us",
                  "ratio");
    out << line;
    for (int stones : StoneCounts) {
      const double literal = Seconds("Picture/literal/" + std::to_string(stones));
      const double fast = Seconds("Picture/fast/" + std::to_string(stones));
      if (literal == 0 || fast == 0) continue;
      std::snprintf(line, sizeof line, "%7d %12.1f %12.2f %10.0f\n", stones, literal * 1e6,
                    fast * 1e6, literal / fast);
      out << line;
    }
    const double literal = Seconds("DSession/literal");
    const double fast = Seconds("DSession/fast");
    if (literal != 0 && fast != 0) {
      std::snprintf(line, sizeof line,
                    "\nA 400-d session, whole process: literal %.1f ms, fast %.2f ms, ratio %.0f\n",
                    literal * 1e3, fast * 1e3, literal / fast);
      out << line;
      const double literalCpu = engineCpuMs_["DSession/literal"];
      const double fastCpu = engineCpuMs_["DSession/fast"];
      if (fastCpu > 0) {
        std::snprintf(line, sizeof line,
                      "  the engine's processor time: literal %.1f ms, fast %.2f ms, ratio %.0f\n",
                      literalCpu, fastCpu, literalCpu / fastCpu);
        out << line;
      }
    }
  }

 private:
  double Seconds(const std::string& name) const {
    const auto found = seconds_.find(name);
    return found == seconds_.end() ? 0 : found->second;
  }

  std::map<std::string, double> seconds_;
  std::map<std::string, double> engineCpuMs_;
};

}  // namespace

int main(int argc, char** argv) {
  LoadPositions(QUORNA_BENCH_POSITIONS);
  for (int stones : StoneCounts) {
    if (positions[stones].empty()) continue;
    const std::string n = std::to_string(stones);
    benchmark::RegisterBenchmark(("Picture/literal/" + n).c_str(),
                                 [stones](benchmark::State& s) {
                                   BenchPicture<print_board_by_counters>(s, stones);
                                 })
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("Picture/fast/" + n).c_str(),
                                 [stones](benchmark::State& s) {
                                   BenchPicture<print_board>(s, stones);
                                 })
        ->Unit(benchmark::kMicrosecond);
  }
  // The literal session takes about a second; a few runs are enough.
  benchmark::RegisterBenchmark("DSession/literal",
                               [](benchmark::State& s) { BenchSession(s, QUORNA_LITERAL_ENGINE); })
      ->Iterations(3)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("DSession/fast",
                               [](benchmark::State& s) { BenchSession(s, QUORNA_ENGINE); })
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::remove(SessionFile().c_str());
  return 0;
}
