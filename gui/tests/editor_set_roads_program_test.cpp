// The editor's roads across a statement set in the program itself, on
// generated packages whose statement task has further tasks of its set
// (each with a form of its own): Ctrl+PgDown and Tab go over every page of
// the set and Ctrl+PgUp and Shift+Tab come back, each page showing its form;
// Alt+3 to each task of the set and back reopens the editor on the same
// statement; "tisk" and "komentář" from each page end done or refused with
// a text; the statement's comment written from each page is printed from
// any of them. What the editor shows is read from the program's "buttons" step
// (its page, the field, the statement and whether the page area shows
// anything).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>

#include "gui/tests/demo_program.h"
#include "testkit/package_gen.h"
#include "testkit/pdf_words.h"
#include "testkit/task_variants.h"

namespace qvo {
namespace {

using testdemo::Has;

// What the editor showed at one "buttons" step.
struct Shown {
  int page = 0;
  int field = 0;
  int colours = 0;
  std::string statement;
};

std::vector<Shown> EditorLines(const std::string& log) {
  std::vector<Shown> out;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("Editor|", 0) != 0) continue;
    Shown s;
    std::istringstream words(line.substr(line.find('|', 7) + 1));
    for (std::string word; words >> word;) {
      if (word == "page") words >> s.page;
      else if (word == "field") words >> s.field;
      else if (word == "colours") words >> s.colours;
      else if (word == "statement") words >> s.statement;
    }
    out.push_back(s);
  }
  return out;
}

// The task the Alt+3 list marks current ('*' as its third character).
std::vector<std::string> CurrentInTaskLists(const std::string& log) {
  std::vector<std::string> out;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("Pick| Vyberte úlohu", 0) != 0) continue;
    std::istringstream rows(line.substr(line.find('|', 5) + 1));
    for (std::string row; std::getline(rows, row, ';');) {
      if (row.size() > 3 && row[0] == ' ' && row.find('*') != std::string::npos) {
        std::istringstream words(row.substr(row.find('*') + 1));
        std::string name;
        words >> name;
        out.push_back(name);
      }
    }
  }
  return out;
}

// The seeds, in order, whose generated package is a statement set.
std::vector<int> SetSeeds(size_t count) {
  std::vector<int> out;
  for (int seed = 1; seed < 200 && out.size() < count; ++seed)
    if (testkit::IsSet(testkit::GeneratePackage(seed, testkit::GeneratedDims()).Variant())) out.push_back(seed);
  return out;
}

class EditorSetRoads : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    const std::vector<int> seeds = SetSeeds(3);
    ASSERT_GT(seeds.size(), size_t(GetParam()));
    package = testkit::GeneratePackage(seeds[size_t(GetParam())], testkit::GeneratedDims());
    variant = package.Variant();
    for (const testkit::CheckTask& t : variant.tasks)
      if (t.name != "cis") setTasks.push_back(t.name);
  }
  // F12 presses from the first statement to the first whose FI is not above
  // 100 (the on-line check keeps the cursor in a larger one).
  int LeavableStatement() const {
    const std::vector<size_t> order = EditorOrder();
    for (size_t n = 0; n < order.size(); ++n)
      if (std::atoi(Value(order[n], "FI").c_str()) <= 100) return int(n);
    return 0;
  }
  std::string Value(size_t statement, const std::string& field) const {
    for (const testkit::VariantValue& v : variant.statements[statement])
      if (v.field == field) return v.value;
    return std::string();
  }
  // The statements (their records from 0) in the editor's order: by ICO,
  // then OBDOBI.
  std::vector<size_t> EditorOrder() const {
    std::vector<size_t> order(variant.statements.size());
    for (size_t n = 0; n < order.size(); ++n) order[n] = n;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      return std::make_pair(Value(a, "ICO"), Value(a, "OBDOBI")) < std::make_pair(Value(b, "ICO"), Value(b, "OBDOBI"));
    });
    return order;
  }
  // Prepare changes the folder before the run, Inspect reads it after.
  testdemo::ProgramRun Run(const std::string& script,
                           const std::function<void(const std::string&)>& prepare = nullptr,
                           const std::function<void(const std::string&)>& inspect = nullptr) {
    testkit::TempDir folder;
    testkit::WriteVariantFolder(variant, folder.path());
    if (prepare) prepare(folder.path());
    testdemo::CopyProgram(folder);
    testdemo::ProgramRun r;
    r.code = testdemo::RunProgram(folder, script, r.log, {}, 60);
    if (std::filesystem::exists(folder / "vykaz.pdf")) printed = true;
    if (inspect) inspect(folder.path());
    return r;
  }
  // The log with the package, for a failure's message.
  std::string Where(const testdemo::ProgramRun& r) const { return package.Text() + r.log; }
  void ExpectClean(const testdemo::ProgramRun& r) {
    EXPECT_EQ(r.code, 0) << Where(r);
    EXPECT_TRUE(Has(r.log, "Script||done")) << Where(r);
    EXPECT_FALSE(Has(r.log, "Interní")) << Where(r);
  }
  // The editor opened on the statement task (its entry messages shown).
  static constexpr const char* kOpen = "menu 199\npick 1\nbuttons\n";

  testkit::GeneratedPackage package;
  testkit::TaskVariant variant;
  std::vector<std::string> setTasks;
  bool printed = false;
};

// Ctrl+PgDown from the first page reaches each later page in turn, each
// showing its form at its top; on the last page it scrolls to the page's
// end and stays there; Ctrl+PgUp comes back page by page to the first.
// Tab goes forward over the fields into each later page, Shift+Tab back to
// the first; the statement shown stays the same throughout.
TEST_P(EditorSetRoads, PagesOfTheSetForthAndBack) {
  std::string script = kOpen;
  constexpr int kTurns = 8;
  for (int n = 0; n < kTurns; ++n) script += "key Ctrl+PgDown\nbuttons\n";
  for (int n = 0; n < kTurns; ++n) script += "key Ctrl+PgUp\nbuttons\n";
  script += "key Esc\nyes\n";
  const testdemo::ProgramRun r = Run(script);
  ExpectClean(r);
  const std::vector<Shown> shown = EditorLines(r.log);
  ASSERT_EQ(shown.size(), size_t(1 + 2 * kTurns)) << Where(r);
  EXPECT_EQ(shown[0].page, 1) << Where(r);
  int last = 1;
  for (int n = 1; n <= kTurns; ++n) {
    const Shown& s = shown[size_t(n)];
    if (s.page == last) break;
    EXPECT_EQ(s.page, last + 1) << "Ctrl+PgDown " << n << "\n" << Where(r);
    EXPECT_GT(s.colours, 1) << "page " << s.page << " blank\n" << Where(r);
    last = s.page;
  }
  // Each task of the set has a page at least.
  EXPECT_GE(last, int(setTasks.size())) << Where(r);
  for (int n = kTurns + 1; n <= 2 * kTurns; ++n) {
    const Shown& s = shown[size_t(n)];
    const int expected = std::max(1, last - (n - kTurns));
    EXPECT_EQ(s.page, expected) << "Ctrl+PgUp " << n - kTurns << "\n" << Where(r);
    EXPECT_GT(s.colours, 1) << "page " << s.page << " blank\n" << Where(r);
  }
  for (const Shown& s : shown) EXPECT_EQ(s.statement, shown[0].statement) << Where(r);

  // Tab forth until the last page, Shift+Tab back to the first, on the
  // first statement whose FI the on-line check lets the cursor leave.
  std::string tabs = kOpen;
  for (int n = 0; n < LeavableStatement(); ++n) tabs += "key F12\n";
  tabs += "buttons\n";
  constexpr int kTabs = 80;
  for (int n = 0; n < kTabs; ++n) tabs += "key Tab\nbuttons\n";
  for (int n = 0; n < kTabs; ++n) tabs += "key Shift+Tab\nbuttons\n";
  tabs += "key Esc\nyes\n";
  const testdemo::ProgramRun t = Run(tabs);
  ExpectClean(t);
  std::vector<Shown> walked = EditorLines(t.log);
  ASSERT_EQ(walked.size(), size_t(2 + 2 * kTabs)) << Where(t);
  walked.erase(walked.begin());
  // Tab goes page by page to the last and from its last field on to the
  // first page again; Shift+Tab the other way round.
  int highest = 1;
  for (int n = 1; n <= kTabs; ++n) {
    const int from = walked[size_t(n - 1)].page, to = walked[size_t(n)].page;
    EXPECT_TRUE(to == from || to == from + 1 || (to == 1 && from == last)) << "Tab " << n << "\n" << Where(t);
    EXPECT_GT(walked[size_t(n)].colours, 1) << "Tab " << n << " shows a blank page\n" << Where(t);
    EXPECT_EQ(walked[size_t(n)].statement, walked[0].statement) << Where(t);
    highest = std::max(highest, to);
  }
  EXPECT_EQ(highest, last) << "Tab never reached the set's last page\n" << Where(t);
  for (int n = kTabs + 1; n <= 2 * kTabs; ++n) {
    const int from = walked[size_t(n - 1)].page, to = walked[size_t(n)].page;
    EXPECT_TRUE(to == from || to == from - 1 || (to == last && from == 1)) << "Shift+Tab " << n - kTabs << "\n"
                                                                           << Where(t);
    EXPECT_GT(walked[size_t(n)].colours, 1) << "Shift+Tab " << n - kTabs << " shows a blank page\n" << Where(t);
  }
}

// Alt+3 to each task of the set, then back to the first: the editor opens
// again on the same statement, on the first page of the set (the editor
// lists the set's tasks from the first), its form shown; the task list
// marks the chosen task current until the editor is open again, then the
// first.
TEST_P(EditorSetRoads, AltThreeToEachTaskOfTheSetAndBack) {
  for (size_t k = 1; k <= setTasks.size(); ++k) {
    SCOPED_TRACE(setTasks[k - 1]);
    const std::string script = std::string(kOpen) + "key Ctrl+PgDown\nbuttons\nkey Alt+3\npick " + std::to_string(k) +
                               "\nbuttons\nkey Alt+3\npick 1\nbuttons\nkey Alt+3\npick 0\nbuttons\nkey Esc\nyes\n";
    const testdemo::ProgramRun r = Run(script);
    ExpectClean(r);
    const std::vector<Shown> shown = EditorLines(r.log);
    ASSERT_EQ(shown.size(), 5u) << Where(r);
    for (size_t n = 2; n < shown.size(); ++n) {
      EXPECT_EQ(shown[n].statement, shown[0].statement) << n << "\n" << Where(r);
      EXPECT_EQ(shown[n].page, 1) << n << "\n" << Where(r);
      EXPECT_GT(shown[n].colours, 1) << n << "\n" << Where(r);
    }
    const std::vector<std::string> current = CurrentInTaskLists(r.log);
    ASSERT_EQ(current.size(), 3u) << Where(r);
    EXPECT_EQ(current[1], setTasks[0]) << Where(r);
    EXPECT_EQ(current[2], setTasks[0]) << Where(r);
  }
}

// "tisk" and "komentář" from each page of the set: the print ends in its
// file (no printer here) with its text said, the comment cancelled and then
// written; the editor stays on the page.
TEST_P(EditorSetRoads, PrintAndCommentFromEachPage) {
  for (int page = 1; page <= int(setTasks.size()); ++page) {
    SCOPED_TRACE("page " + std::to_string(page));
    std::string script = kOpen;
    for (int n = 1; n < page; ++n) script += "key Ctrl+PgDown\n";
    const std::string p = std::to_string(page);
    script += "click tisk\npages " + p + " " + p + "\nbuttons\nclick komentář\nnotext\nbuttons\n"
              "click komentář\ntext poznámka " + p + "\nbuttons\nclick zápis\nbuttons\nkey Esc\nyes\n";
    printed = false;
    const testdemo::ProgramRun r = Run(script);
    ExpectClean(r);
    EXPECT_TRUE(printed) << Where(r);
    EXPECT_TRUE(Has(r.log, "tisk byl uložen do souboru")) << Where(r);
    EXPECT_FALSE(Has(r.log, "Chyba")) << Where(r);
    const std::vector<Shown> shown = EditorLines(r.log);
    ASSERT_EQ(shown.size(), 5u) << Where(r);
    for (size_t n = 1; n < shown.size(); ++n) {
      EXPECT_EQ(shown[n].page, page) << n << "\n" << Where(r);
      EXPECT_GT(shown[n].colours, 1) << n << "\n" << Where(r);
    }
  }
}

// The data of the set's second task cut short inside its last statement:
// opening the editor says so and repairs them (the whole statements kept,
// the index rebuilt); on that task's page Alt+N (which numbers the
// statements of the set as its first task holds them) refuses a number
// beyond them with a text and goes to the first; Alt+G's key range
// cancelled keeps the editor; each time a page with its form is shown.
TEST_P(EditorSetRoads, RecordNumberAndKeyRangeAfterTheCutDataRepair) {
  const std::string second = setTasks.at(1);
  const size_t statements = variant.statements.size();
  if (statements < 2) GTEST_SKIP() << "one statement: the cut leaves none";
  const std::string beyond = std::to_string(statements + 1);
  auto cut = [&](const std::string& folder) {
    bool found = false;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
      const std::string name = e.path().filename().string();
      if (name != second + ".tk3" && name != second + ".tk2") continue;
      std::filesystem::resize_file(e.path(), std::filesystem::file_size(e.path()) - 7);
      found = true;
    }
    ASSERT_TRUE(found) << second;
  };
  const std::string script = std::string(kOpen) + "key Ctrl+PgDown\nbuttons\nkey Alt+N\ntext " + beyond +
                             "\ntext 1\nbuttons\nkey Ctrl+PgDown\nkey Alt+G\nbutton cancel\nbuttons\nkey Esc\nyes\n";
  const testdemo::ProgramRun r = Run(script, cut);
  ExpectClean(r);
  EXPECT_TRUE(Has(r.log, "je kratší, než udává jeho záhlaví: celých vět je " + std::to_string(statements - 1) + " z " +
                             std::to_string(statements) + ". Chybějící věty jsou ztraceny, index bude obnoven."))
      << Where(r);
  // Where the statement the editor opens on was the one lost in the cut
  // task, the editor opens all the same, on the nearest statement both
  // tasks hold, and says why; the engine's own text is not shown.
  EXPECT_FALSE(Has(r.log, "GotoRec")) << Where(r);
  const bool opensOnTheLost = EditorOrder().front() == statements - 1;
  EXPECT_EQ(Has(r.log, "Výkaz, na němž se měl editor otevřít, v úloze " + second +
                           " chybí. Editor se otevírá na nejbližším výkazu, který mají všechny úlohy sady."),
            opensOnTheLost)
      << Where(r);
  EXPECT_TRUE(Has(r.log, "Věta tohoto čísla neexistuje (" + beyond + "), zadejte číslo od 1 do " +
                             std::to_string(statements) + "."))
      << Where(r);
  const std::vector<Shown> shown = EditorLines(r.log);
  ASSERT_EQ(shown.size(), 4u) << Where(r);
  // The nearest is the record before the lost one.
  if (opensOnTheLost) EXPECT_EQ(shown[0].statement, Value(statements - 2, "ICO")) << Where(r);
  EXPECT_EQ(shown[1].page, 2) << Where(r);
  for (const Shown& s : shown) EXPECT_GT(s.colours, 1) << Where(r);
}

// F12 to the next statement, then on to the last task's page: printed from
// there, that task's page shows the statement the editor moved to (its
// IČO), not the one it opened on.
TEST_P(EditorSetRoads, TheLastTasksPageShowsTheStatementMovedTo) {
  const std::vector<size_t> order = EditorOrder();
  if (order.size() < 2 || Value(order[0], "ICO") == Value(order[1], "ICO"))
    GTEST_SKIP() << "no second respondent's statement to move to";
  std::string script = kOpen;
  constexpr int kTurns = 8;
  for (int n = 0; n < kTurns; ++n) script += "key Ctrl+PgDown\n";
  script += "buttons\nkey Esc\nyes\n";
  const testdemo::ProgramRun pages = Run(script);
  ExpectClean(pages);
  const std::vector<Shown> seen = EditorLines(pages.log);
  ASSERT_EQ(seen.size(), 2u) << Where(pages);
  const std::string last = std::to_string(seen[1].page);
  script = std::string(kOpen) + "key F12\nbuttons\n";
  for (int n = 0; n < kTurns; ++n) script += "key Ctrl+PgDown\n";
  script += "click tisk\npages " + last + " " + last + "\nbuttons\nkey Esc\nyes\n";
  std::vector<testkit::PageWords> words;
  const testdemo::ProgramRun r = Run(script, nullptr, [&](const std::string& folder) {
    const std::string pdf = folder + "vykaz.pdf";
    if (std::filesystem::exists(pdf)) words = testkit::PdfWords(pdf, pdf + ".html");
  });
  ExpectClean(r);
  const std::vector<Shown> shown = EditorLines(r.log);
  ASSERT_EQ(shown.size(), 3u) << Where(r);
  EXPECT_EQ(shown[1].statement, Value(order[1], "ICO")) << Where(r);
  ASSERT_EQ(words.size(), 1u) << Where(r);
  EXPECT_EQ(words[0].count(Value(order[1], "ICO")), 1u) << Where(r);
  EXPECT_EQ(words[0].count(Value(order[0], "ICO")), 0u) << Where(r);
}

// The statement's comment written from each page of a set in turn, each
// time with a text of its own: printed from any page of the set, the print
// holds the comment's page with the text last written.
TEST(EditorSetComments, ArePrintedFromAnyPageOfTheSet) {
  int runs = 0;
  for (int seed = 1; seed < 400 && runs < 3; ++seed) {
    const testkit::GeneratedPackage package = testkit::GeneratePackage(seed, testkit::GeneratedDims());
    const auto step = std::find_if(package.steps.begin(), package.steps.end(),
                                   [](const testkit::PackageStep& s) { return s.kind == testkit::PackageStep::Comments; });
    if (step == package.steps.end()) continue;
    ++runs;
    const testkit::TaskVariant variant = package.Variant();
    std::string script = "menu 199\npick 1\nbuttons\n";
    int page = 1;
    auto go = [&](int to) {
      for (; page < to; ++page) script += "key Ctrl+PgDown\n";
      for (; page > to; --page) script += "key Ctrl+PgUp\n";
    };
    for (const std::string& from : step->values) {
      go(std::stoi(from));
      script += "click komentář\ntext komentar-" + from + "\nbuttons\n";
    }
    go(step->reps);
    const std::string p = std::to_string(step->reps);
    script += "click tisk\npages " + p + " " + p + "\nbuttons\nkey Esc\nyes\n";
    testkit::TempDir folder;
    testkit::WriteVariantFolder(variant, folder.path());
    testdemo::CopyProgram(folder);
    testdemo::ProgramRun r;
    r.code = testdemo::RunProgram(folder, script, r.log, {}, 60);
    const std::string where = package.Text() + r.log;
    EXPECT_EQ(r.code, 0) << where;
    EXPECT_TRUE(Has(r.log, "Script||done")) << where;
    const std::string pdf = folder / "vykaz.pdf";
    ASSERT_TRUE(std::filesystem::exists(pdf)) << where;
    bool titled = false, last = false;
    for (const testkit::PageWords& words : testkit::PdfWords(pdf, pdf + ".html")) {
      titled |= words.count("Komentáře") > 0 && words.count("respondenta") > 0;
      last |= words.count("komentar-" + step->values.back()) > 0;
      for (const std::string& other : step->values)
        EXPECT_TRUE(other == step->values.back() || words.count("komentar-" + other) == 0)
            << "an earlier comment printed\n" << where;
    }
    EXPECT_TRUE(titled && last) << "no comment page printed from page " << p << "\n" << where;
  }
  EXPECT_EQ(runs, 3);
}

INSTANTIATE_TEST_SUITE_P(Sets, EditorSetRoads, ::testing::Values(0, 1, 2),
                         [](const auto& info) { return "Set" + std::to_string(info.param); });

}  // namespace
}  // namespace qvo
