// Every reader of outside files on inputs of one megabyte: the reader's own
// fuzz target (fuzz/*.cpp, compiled here without the fuzzer) is run on
// inputs of several shapes, each in a child process, and the time and peak
// memory are printed. A file of one megabyte is read, or refused, within
// 2 s; a line over that is marked "OVER".
//   megabyte_bench [-v] [--size BYTES] [--limit SECONDS] [NAME...]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "megabyte_targets.h"

namespace {

// One input for a target: the name appears in the report, the bytes are handed whole to one child
// run.
struct Shape {
  std::string name;
  std::string bytes;
};

std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The target's own seeds, written by the project's writers.
std::vector<std::pair<std::string, std::string>> SeedsOf(const MegabyteTarget& t) {
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/qvomb.XXXXXX";
  if (!::mkdtemp(dir.data())) {
    std::perror("mkdtemp");
    std::exit(2);
  }
  std::vector<std::pair<std::string, std::string>> seeds;
  // The target's init runs in a forked child, so the seed folder variable and whatever else init
  // sets up never reach the parent, which goes on to fork a child for every measurement.
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv("QVO_FUZZ_SEED_DIR", dir.c_str(), 1);
    int argc = 1;
    char name[] = "megabyte_bench";
    char* argvv[] = {name, nullptr};
    char** argv = argvv;
    t.init(&argc, &argv);
    // _Exit skips static destructors and leaves stdio buffers inherited from the parent unflushed,
    // so nothing is printed twice.
    std::_Exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec))
    if (e.is_regular_file()) seeds.emplace_back(e.path().filename().string(), ReadAll(e.path()));
  std::filesystem::remove_all(dir, ec);
  // Directory order is unspecified; sorting by name gives the shapes the same order in every run.
  std::sort(seeds.begin(), seeds.end());
  return seeds;
}

// Builds two general shapes and three for each non-empty seed, so four such seeds give 14 shapes
// and a target without seeds still gets two. The generator has a fixed seed, which makes the
// inputs repeatable.
std::vector<Shape> ShapesFor(const std::vector<std::pair<std::string, std::string>>& seeds, size_t size) {
  std::vector<Shape> shapes;
  std::mt19937 rng(1);
  std::string random(size, '\0');
  for (char& c : random) c = char(rng());
  shapes.push_back({"random", random});
  std::string text(size, '\0');
  // About one byte in 40 is a newline; the rest lie between 32 and 126, printable ASCII.
  for (size_t i = 0; i < size; ++i) text[i] = (rng() % 40 == 0) ? '\n' : char(' ' + rng() % 95);
  shapes.push_back({"text", text});
  for (const auto& [name, seed] : seeds) {
    if (seed.empty()) continue;
    std::string repeated;
    // The loop below stops at the first length that reaches size, so it overshoots by less than
    // one seed; with size 10 and a seed of 4 it reaches 12 and is cut to 10.
    repeated.reserve(size + seed.size());
    while (repeated.size() < size) repeated += seed;
    repeated.resize(size);
    shapes.push_back({"repeated:" + name, repeated});
    // One token of the seed grown to the whole size: the byte at its middle
    // and at its end repeated.
    for (size_t at : {seed.size() / 2, seed.size() - 1}) {
      std::string grown = seed;
      // A seed of 100 bytes grown to 1048576 gets 1048476 copies of its byte put in at that
      // position. A seed already as long as size is used unchanged, not cut.
      grown.insert(at, std::string(size > seed.size() ? size - seed.size() : 0, seed[at]));
      shapes.push_back({(at == seed.size() / 2 ? "grown-middle:" : "grown-end:") + name, grown});
    }
  }
  return shapes;
}

// The seconds stay at -1 unless the child reports a time, and main takes a negative value as a
// failure.
struct Result {
  double seconds = -1;
  long maxRssKb = 0;
  int status = 0;
};

// Runs one input in its own process, so a crash or a memory peak belongs to that input alone. The
// alarm is set before init and covers it too, while the reported time covers only the run itself.
Result RunInChild(const MegabyteTarget& t, const std::string& bytes, int timeoutSeconds) {
  int fds[2];
  if (::pipe(fds) != 0) std::exit(2);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    ::alarm(unsigned(timeoutSeconds));
    ::unsetenv("QVO_FUZZ_SEED_DIR");
    int argc = 1;
    char name[] = "megabyte_bench";
    char* argvv[] = {name, nullptr};
    char** argv = argvv;
    t.init(&argc, &argv);
    // Silence the readers' own reports.
    std::freopen("/dev/null", "w", stderr);
    const auto start = std::chrono::steady_clock::now();
    t.run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    (void)!::write(fds[1], &s, sizeof s);
    std::_Exit(0);
  }
  ::close(fds[1]);
  Result r;
  double s = -1;
  // The parent has closed its own write end, so a child that dies without writing ends this read
  // with 0 bytes instead of blocking it.
  if (::read(fds[0], &s, sizeof s) == sizeof s) r.seconds = s;
  ::close(fds[0]);
  // wait4 reports the usage of this one child; RUSAGE_CHILDREN would give the largest peak of all
  // children waited for so far.
  struct rusage ru {};
  ::wait4(pid, &r.status, 0, &ru);
  r.maxRssKb = ru.ru_maxrss;
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  bool verbose = false;
  size_t size = 1 << 20;
  double limit = 2.0;
  std::vector<std::string> filters;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "-v") verbose = true;
    else if (a == "--size" && i + 1 < argc) size = std::strtoull(argv[++i], nullptr, 10);
    else if (a == "--limit" && i + 1 < argc) limit = std::strtod(argv[++i], nullptr);
    else if (a == "--list") {
      for (const MegabyteTarget& t : kMegabyteTargets) std::printf("%s\n", t.name);
      return 0;
    } else filters.push_back(a);
  }
  int over = 0;
  for (const MegabyteTarget& t : kMegabyteTargets) {
    if (!filters.empty() && std::find(filters.begin(), filters.end(), std::string(t.name)) == filters.end()) continue;
    const auto shapes = ShapesFor(SeedsOf(t), size);
    double worst = 0;
    long worstRss = 0;
    std::string worstShape;
    for (const Shape& sh : shapes) {
      // The child gets ten times the limit plus 10 s, 30 s by default, so a slow reader is still
      // timed and marked OVER rather than killed.
      const Result r = RunInChild(t, sh.bytes, int(limit * 10) + 10);
      const bool failed = r.seconds < 0;
      if (verbose || failed || r.seconds > limit)
        std::printf("  %s %s bytes=%zu t=%.3f rss=%ldMB%s\n", t.name, sh.name.c_str(), sh.bytes.size(),
                    r.seconds, r.maxRssKb / 1024,
                    failed ? (WIFSIGNALED(r.status) ? " DIED" : " FAILED") : (r.seconds > limit ? " OVER" : ""));
      if (failed) ++over;
      if (r.seconds > worst || failed) {
        // A failure counts as 1e9 s, so no measured time displaces it as the worst and the summary
        // line is marked too.
        worst = failed ? 1e9 : r.seconds;
        worstShape = sh.name;
      }
      if (r.maxRssKb > worstRss) worstRss = r.maxRssKb;
    }
    if (worst > limit) ++over;
    std::printf("MB %s shapes=%zu worst=%.3f (%s) peak=%ldMB%s\n", t.name, shapes.size(), worst,
                worstShape.c_str(), worstRss / 1024, worst > limit ? " OVER" : "");
    std::fflush(stdout);
  }
  return over ? 1 : 0;
}
