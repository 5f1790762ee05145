// How the cost of every reader of outside files and every loop over
// statements, records, cells and objects grows with the work. Each case runs
// at three sizes N, 4N and 16N, N the smallest size (from the case's start,
// doubled) whose run takes at least 10 ms; each size best of three runs.
// One line per case:
//   SCALE <case> n=<N> t1=<s> t4=<s> t16=<s> exponent=<e>
// where the exponent is log(t16 / t1) / log(16): 1 for linear work, about
// 1.1 for n log n, 2 for quadratic.
// Usage: scaling_bench [--list] [-v] [-n N] [--once] [case-name-part ...]
// -n N runs the cases at N, 4N and 16N without seeking N (for profiling).
// --once runs each case once at its first size and prints its time: the test
// command's check that every case still builds and does its work.
#include "bench/scaling/scaling.h"

#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "common/failure.h"
#include "platform/cp1250.h"
#include "platform/scripted_ui.h"

namespace qvo::scaling {

std::vector<Case>& Cases() {
  static std::vector<Case> cases;
  return cases;
}

namespace {

const std::string& Root() {
  static const std::string root = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qvoscale.XXXXXX";
    if (!::mkdtemp(pattern.data())) {
      std::perror("mkdtemp");
      std::exit(1);
    }
    static const std::string keep = pattern;
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(keep, ec);
    });
    return pattern + "/";
  }();
  return root;
}

double Time(const Work& w) {
  if (w.reset) w.reset();
  const auto t0 = std::chrono::steady_clock::now();
  w.run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Seconds the last Best spent building its work.
double lastMake = 0;

double Best(const Case& c, int64_t n) {
  const auto t0 = std::chrono::steady_clock::now();
  const Work w = c.make(n);
  lastMake = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  double best = 1e30;
  for (int i = 0; i < 3; ++i) best = std::min(best, Time(w));
  return best;
}

}  // namespace

std::string Folder(const std::string& caseName) {
  const std::string folder = Root() + caseName + "/";
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  std::filesystem::create_directories(folder);
  return folder;
}

void EnsureApplication() {
  if (QCoreApplication::instance()) return;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static int argc = 1;
  static char name[] = "scaling_bench";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
}

void ClearErrors() {
  ErrorText.clear();
  DataErrorText.clear();
}

void Fail(const std::string& caseName, const std::string& what) {
  std::string text = Cp1250ToUtf8(what);
  for (const std::string* e : {&ErrorText, &DataErrorText})
    if (!e->empty()) text += " " + Cp1250ToUtf8(*e);
  throw CaseFailed{caseName, text};
}

namespace {

// One case: once at its first size, or at N, 4N and 16N with its exponent.
void RunCase(const Case& c, bool once, int64_t fixedN, bool verbose) {
  auto& ui = dynamic_cast<ui::ScriptedUi&>(ui::Ui());
  int64_t n = std::max<int64_t>(1, c.start);
  if (once) {
    const Work w = c.make(n);
    std::printf("ONCE %s n=%lld t=%.4f\n", c.name.c_str(), (long long)n, Time(w));
    std::fflush(stdout);
    return;
  }
  // The smallest size whose run takes 10 ms.
  // A case whose run stays quick at every size it reaches (its work bounded
  // whatever the input) stops growing after 2^16 doublings of its start.
  if (fixedN > 0) n = fixedN;
  for (int k = 0; fixedN == 0 && k < 16 && (c.limit == 0 || 32 * n <= c.limit); ++k) {
    const double t = Best(c, n);
    if (verbose) std::fprintf(stderr, "  %s n=%lld t=%.4f\n", c.name.c_str(), (long long)n, t);
    // A case whose work is quick but whose input is slow to build (or
    // large on disk) stops growing there.
    if (t >= 0.010 || lastMake > 2.0) break;
    n *= 2;
  }
  const double t1 = Best(c, n), t4 = Best(c, 4 * n), t16 = Best(c, 16 * n);
  const double exponent = std::log(t16 / t1) / std::log(16.0);
  std::printf("SCALE %s n=%lld t1=%.4f t4=%.4f t16=%.4f exponent=%.2f\n", c.name.c_str(), (long long)n, t1, t4, t16,
              exponent);
  std::fflush(stdout);
  // What the case's code showed, for checking that it did its work.
  if (verbose) {
    std::set<std::string> texts;
    for (const ui::Shown& shown : ui.shown()) texts.insert(Cp1250ToUtf8(shown.text).substr(0, 160));
    for (const std::string& t : texts) std::fprintf(stderr, "  shown: %s\n", t.c_str());
  }
}

}  // namespace

}  // namespace qvo::scaling

int main(int argc, char** argv) {
  using namespace qvo::scaling;
  std::vector<std::string> only;
  bool list = false, verbose = false, once = false;
  int64_t fixedN = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--list")
      list = true;
    else if (a == "-n" && i + 1 < argc)
      fixedN = std::atoll(argv[++i]);
    else if (a == "-v")
      verbose = true;
    else if (a == "--once")
      once = true;
    else
      only.push_back(a);
  }
  // Every box a case's code shows is answered and recorded, never waited for.
  qvo::ui::ScriptedUi ui;
  bool failed = false;
  std::vector<Case> cases = Cases();
  std::sort(cases.begin(), cases.end(), [](const Case& a, const Case& b) { return a.name < b.name; });
  for (const Case& c : cases) {
    if (!only.empty() && std::none_of(only.begin(), only.end(), [&](const std::string& o) {
          return c.name.find(o) != std::string::npos;
        }))
      continue;
    if (list) {
      std::printf("%s\n", c.name.c_str());
      continue;
    }
    // A case that fails (a refusal, a count short) has measured nothing: it
    // is named with the text it met, the rest still run, and the exit
    // status tells.
    try {
      RunCase(c, once, fixedN, verbose);
    } catch (const CaseFailed& f) {
      std::printf("FAIL %s: %s\n", f.caseName.c_str(), f.text.c_str());
      std::fflush(stdout);
      std::fprintf(stderr, "scaling_bench: FAIL %s: %s\n", f.caseName.c_str(), f.text.c_str());
      failed = true;
    }
    ui.Clear();
    ClearErrors();
  }
  return failed ? 1 : 0;
}
