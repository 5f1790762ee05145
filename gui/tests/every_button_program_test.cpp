// Every button a person can press, once, in the program itself on generated
// packages: each command of the main menu, then each button (and window menu
// item) of the window the command leaves open, then each button of a window
// such a click opens. The windows and their buttons are found as the program
// lists them (the script's "buttons" step walks the widget tree), so that a
// new button is pressed without a new line here.
//
// Every window asking something is answered: a walk goes on with the
// accepting answer where one makes sense, and from each such window a walk of
// its own cancels it (and everything after). After each walk the program has
// ended its steps normally: it is alive, no window was left unanswered, no
// internal fault was shown and whatever the step opened is closed.
//
// Shards: a test takes one command of the menu (by its place) and a third
// of the buttons of its window. The test command walks one package;
// QVO_GEN_COUNT=N (and QVO_GEN_SEED, the first seed) walks more.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "gui/tests/demo_program.h"
#include "testkit/package_gen.h"
#include "testkit/sanitized.h"
#include "testkit/task_variants.h"

namespace qvo {
namespace {

using testdemo::Has;

constexpr int kMaxCommands = 18;
constexpr int kGroups = 3;
// A walk the program does not end by then hangs (exit code 124); the
// sanitizers run the program a few times slower.
constexpr int kTimeout = testkit::kSanitized ? 120 : 30;

std::vector<int> Seeds() {
  std::vector<int> out;
  const int first = testkit::FirstGeneratedSeed();
  for (int seed = first; seed < first + testkit::GeneratedPackageCount(1); ++seed) out.push_back(seed);
  return out;
}

// Commands not pressed, each with why.
const std::map<int, const char*> kCommandsLeft = {
    // Ends the program: pressed last of all, in its own walk.
    {197, "ends the program (walked by itself)"},
};
// Buttons not pressed, by caption, each with why.
const std::map<std::string, const char*> kButtonsLeft = {
    // The script closes such a window itself when its steps end: pressing
    // the closing button is what every walk does already.
};

struct LogLine {
  std::string kind, caption, text;
};

std::vector<LogLine> Lines(const std::string& log) {
  std::vector<LogLine> out;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    LogLine l;
    const size_t a = line.find('|');
    const size_t b = a == std::string::npos ? a : line.find('|', a + 1);
    if (b == std::string::npos) continue;
    l.kind = line.substr(0, a);
    l.caption = line.substr(a + 1, b - a - 1);
    l.text = line.substr(b + 1);
    out.push_back(l);
  }
  return out;
}

std::vector<std::string> Split(const std::string& text, char by) {
  std::vector<std::string> out;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, by))
    if (!part.empty()) out.push_back(part);
  return out;
}

// The answer that cancels a window of Kind, and the one that accepts it
// (empty: none that a walk can give without knowing the window).
struct Answers {
  const char* kind;
  const char* cancel;
  const char* accept;
};
const Answers kAnswers[] = {
    {"Message", "button cancel", "button ok"},
    {"YesNo", "no", "yes"},
    {"Input", "notext", "text 1"},
    {"File", "notext", ""},
    {"Password", "notext", ""},
    {"Directory", "notext", ""},
    {"TextEdit", "notext", ""},
    {"ExportTarget", "notext", "target ."},
    {"Pick", "pick 0", "pick 1"},
    {"ProtOutput", "protocol cancel", "protocol disk protokol.txt"},
    {"Form", "button cancel", ""},
    {"PrintRange", "button cancel", "pages 1 1"},
    {"MemoBox", "button cancel", "button ok"},
    {"KeyComponents", "button cancel", ""},
};
const Answers* AnswersFor(const std::string& kind) {
  for (const Answers& a : kAnswers)
    if (kind == a.kind) return &a;
  return nullptr;
}

struct Walk {
  std::vector<std::string> steps;  // the first step takes the answers
  std::string Name() const {
    std::string out;
    for (const std::string& s : steps) out += (out.empty() ? "" : " / ") + s;
    return out;
  }
};

class EveryButton : public ::testing::TestWithParam<std::tuple<int, int, int>> {
 protected:
  void SetUp() override {
    variant = testkit::GeneratePackage(std::get<0>(GetParam()), testkit::GeneratedDims()).Variant();
  }
  // The walk run once on a fresh copy of the package with Answers.
  testdemo::ProgramRun Run(const Walk& walk, const std::vector<std::string>& answers) {
    testkit::TempDir folder;
    testkit::WriteVariantFolder(variant, folder.path());
    testdemo::CopyProgram(folder);
    std::string script;
    for (size_t n = 0; n < walk.steps.size(); ++n) {
      script += walk.steps[n] + "\n";
      if (n == 0)
        for (const std::string& a : answers) script += a + "\n";
    }
    script += "buttons\n";
    testdemo::ProgramRun r;
    r.code = testdemo::RunProgram(folder, script, r.log, {}, kTimeout);
    ++runs;
    return r;
  }
  // The kind of the window left unanswered (empty: none).
  static std::string Unanswered(const testdemo::ProgramRun& r) {
    const std::vector<LogLine> lines = Lines(r.log);
    for (size_t n = 1; n < lines.size(); ++n)
      if (lines[n].kind == "Unanswered") return lines[n - 1].kind;
    return {};
  }
  // A finished walk: the program ended its steps itself.
  void Check(const Walk& walk, const std::vector<std::string>& answers, const testdemo::ProgramRun& r) {
    std::string said;
    for (const std::string& a : answers) said += a + "; ";
    const std::string where = walk.Name() + " [" + said + "]\n" + r.log;
    EXPECT_EQ(r.code, 0) << where;
    // "Konec" accepted ends the program before its steps do.
    if (walk.steps[0] != "menu 197") {
      EXPECT_TRUE(Has(r.log, "Script||done")) << where;
    }
    EXPECT_FALSE(Has(r.log, "Interní")) << where;
    EXPECT_FALSE(Has(r.log, "Internal")) << where;
  }
  // The walk with every window answered: the accepting chain, and from each
  // of its windows a chain that cancels it; the last window the accepting
  // chain leaves (its title and buttons).
  LogLine Explore(const Walk& walk, bool branches = true) {
    std::vector<std::string> accepted;
    LogLine last;
    for (int depth = 0; depth < 10; ++depth) {
      const testdemo::ProgramRun r = Run(walk, accepted);
      const std::string kind = Unanswered(r);
      if (kind.empty()) {
        Check(walk, accepted, r);
        for (const LogLine& l : Lines(r.log))
          if (l.kind == "Buttons") last = l;
        return last;
      }
      if (r.code != 70) {
        Check(walk, accepted, r);
        return last;
      }
      const Answers* a = AnswersFor(kind);
      if (!a) {
        left.insert(walk.Name() + ": a window of kind " + kind + " takes no scripted answer");
        return last;
      }
      // This window cancelled, and every one after it.
      std::vector<std::string> cancelled = accepted;
      cancelled.push_back(a->cancel);
      for (int more = 0; branches && more < 10; ++more) {
        const testdemo::ProgramRun c = Run(walk, cancelled);
        const std::string next = Unanswered(c);
        if (next.empty() || c.code != 70) {
          Check(walk, cancelled, c);
          break;
        }
        const Answers* b = AnswersFor(next);
        if (!b) break;
        cancelled.push_back(b->cancel);
      }
      accepted.push_back(*a->accept ? a->accept : a->cancel);
    }
    ADD_FAILURE() << walk.Name() << ": windows asking without end";
    return last;
  }
  // Each button of the window, pressed after Walk's steps, and the buttons
  // of a new window the press leaves open (Depth more levels).
  // Mine chooses the buttons by their place among the window's.
  void PressEach(const Walk& walk, const LogLine& window, const std::set<std::string>& known, int depth,
                 const std::function<bool(size_t)>& mine = [](size_t) { return true; }) {
    std::set<std::string> pressed;
    size_t place = 0;
    for (const std::string& b : Split(window.text, ';')) {
      if (known.count(b) || !pressed.insert(b).second) continue;
      if (!mine(place++)) continue;
      if (b[0] == '?') {
        left.insert(window.caption + ": " + b + " has no caption a click can name");
        continue;
      }
      if (auto why = kButtonsLeft.find(b); why != kButtonsLeft.end()) {
        left.insert(window.caption + ": " + b + ": " + why->second);
        continue;
      }
      Walk next = walk;
      next.steps.push_back("click " + b);
      covered.insert(window.caption + ": " + b);
      const LogLine after = Explore(next);
      if (depth > 0 && !after.kind.empty() && after.caption != window.caption && after.caption != mainTitle) {
        std::set<std::string> parent = known;
        for (const std::string& p : Split(window.text, ';')) parent.insert(p);
        PressEach(next, after, parent, depth - 1);
      }
    }
  }

  testkit::TaskVariant variant;
  int runs = 0;
  std::string mainTitle;
  std::set<std::string> covered, left;
};

TEST_P(EveryButton, EachEndsDoneOrRefusedWithTheProgramAlive) {
  const size_t place = size_t(std::get<1>(GetParam()));
  const int group = std::get<2>(GetParam());
  // Each walk starts the whole program, a few hundred times a package:
  // minutes of processor time that the sanitizers make a quarter of an
  // hour. There the commands and the answers to their windows are walked;
  // the release build presses the buttons.
  if (testkit::kSanitized && group != 0)
    GTEST_SKIP() << "the buttons are pressed by the release build; too slow under the sanitizers";
  // What the main window offers before any command.
  const testdemo::ProgramRun start = Run({{"wait 0"}}, {});
  ASSERT_EQ(start.code, 0) << start.log;
  LogLine mainButtons;
  std::vector<int> commands;
  for (const LogLine& l : Lines(start.log)) {
    if (l.kind == "Buttons") mainButtons = l;
    if (l.kind == "Commands")
      for (const std::string& n : Split(l.text, ' ')) commands.push_back(std::stoi(n));
  }
  ASSERT_FALSE(commands.empty()) << start.log;
  ASSERT_LE(commands.size(), size_t(kMaxCommands)) << "more commands than the shards take";
  if (place >= commands.size()) GTEST_SKIP() << "the menu offers " << commands.size() << " commands";
  mainTitle = mainButtons.caption;
  const std::vector<std::string> mainList = Split(mainButtons.text, ';');
  const std::set<std::string> mainOwn(mainList.begin(), mainList.end());
  const int command = commands[place];
  const Walk walk{{"menu " + std::to_string(command)}};
  if (auto why = kCommandsLeft.find(command); why != kCommandsLeft.end()) {
    if (group != 0) GTEST_SKIP();
    left.insert(walk.Name() + ": " + why->second);
    if (command == 197) Explore(walk);
  } else {
    // The command itself in the first group; the buttons of its window
    // shared among the groups.
    if (group == 0) covered.insert(walk.Name());
    const LogLine window = Explore(walk, group == 0);
    if (!window.kind.empty() && !testkit::kSanitized)
      PressEach(walk, window, window.caption == mainTitle ? mainOwn : std::set<std::string>{}, 1,
                [group](size_t button) { return int(button % kGroups) == group; });
  }
  std::string report = "runs " + std::to_string(runs) + "\ncovered:\n";
  for (const std::string& c : covered) report += "  " + c + "\n";
  report += "left:\n";
  for (const std::string& l : left) report += "  " + l + "\n";
  RecordProperty("walk", report);
  std::printf("%s", report.c_str());
}

// A script that ends inside a window opened from another window: the
// program closes them, innermost first, and ends, as it does when the
// script ends in a command's window itself. Within a command's window (the
// statement manager's communication settings) and within a window a key
// opened (the editor's overview viewer and its search).
struct NestedEnd {
  const char* name;
  const char* script;
  const char* inner;  // the innermost window's title
};
const NestedEnd kNestedEnds[] = {
    {"InACommandsWindow", "menu 186\npick 1\nclick parametry komunikace\n",
     "Komunikace s cizími informačními systémy"},
    {"InAViewerAKeyOpened", "menu 199\npick 1\nkey Alt+J\nclick Najdi...\n", "Najdi ..."},
};

class ScriptEndingInANestedWindow : public ::testing::TestWithParam<NestedEnd> {};

TEST_P(ScriptEndingInANestedWindow, ClosesTheWindowsAndEnds) {
  testkit::TempDir dir;
  testdemo::CopyDemoProgram(dir);
  std::string log;
  const int code = testdemo::RunProgram(dir, GetParam().script, log, {}, kTimeout);
  EXPECT_EQ(code, 0) << log;
  EXPECT_TRUE(Has(log, std::string("Window||") + GetParam().inner)) << log;
  EXPECT_TRUE(Has(log, "Script||done")) << log;
}

INSTANTIATE_TEST_SUITE_P(Cases, ScriptEndingInANestedWindow, ::testing::ValuesIn(kNestedEnds),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Seeds, EveryButton,
                         ::testing::Combine(::testing::ValuesIn(Seeds()), ::testing::Range(0, kMaxCommands),
                                            ::testing::Range(0, kGroups)),
                         [](const auto& info) {
                           return "Seed" + std::to_string(std::get<0>(info.param)) + "Command" +
                                  std::to_string(std::get<1>(info.param)) + "Group" +
                                  std::to_string(std::get<2>(info.param));
                         });

}  // namespace
}  // namespace qvo
