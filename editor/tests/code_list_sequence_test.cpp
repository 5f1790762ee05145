// Random sequences of the code-list picker's keys against a model of what a
// user sees: the list sorted in the current order, the window's first shown
// row and its number of lines, and the selected record. After every step the
// rows on display, the selected line and what Enter would choose must be the
// model's. Lists are empty, shorter than the window, as long as it, or longer;
// steps go past both ends, repeat, type prefixes and texts beyond the last
// code, reverse the order and resize the window, also enlarge it and shrink
// it again at once. QVO_SEQ_COUNT sets the number
// of sequences; a mismatch is shrunk to the shortest sequence that shows it.
// The same sequences run over the picker's real sources too: a code-list
// task's complex and a dBASE-style table holding the same codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "common/chars.h"
#include "common/failure.h"
#include "common/filewrap.h"
#include "editor/codelist.h"
#include "editor/codelistwindow.h"
#include "exchange/tests/statement_fixture.h"
#include "platform/cp1250.h"
#include "tasks/attach.h"
#include "testkit/code_table.h"
#include "testkit/codelist_source.h"
#include "testkit/sequence.h"
#include "testkit/statement_task.h"

namespace qvo::editor {
namespace {

enum class Key { Down, Up, PageDown, PageUp, Click, Search, Reverse, Resize, EnlargeShrink };

struct Step {
  Key key;
  int n = 0;          // the line clicked, the new number of lines
  int back = 0;       // the lines after the enlarged window shrinks again
  std::string text;   // typed
  std::string Text() const {
    static const char* names[] = {"Down", "Up", "PgDn", "PgUp", "click", "type", "reverze", "resize", "resize"};
    std::string s = names[int(key)];
    if (key == Key::Click || key == Key::Resize || key == Key::EnlargeShrink) s += " " + std::to_string(n);
    if (key == Key::EnlargeShrink) s += " and " + std::to_string(back);
    if (key == Key::Search) s += " \"" + text + "\"";
    return s;
  }
};

struct Case {
  std::vector<CodeListRow> rows;  // (code, text), in no order
  int lines = 2;
  std::string start;  // the field's value when the picker opens
  std::vector<Step> steps;
  std::string Text() const {
    std::string s = std::to_string(rows.size()) + " rows, " + std::to_string(lines) + " lines, opened at \"" + start +
                    "\"\n";
    for (const Step& st : steps) s += "  " + st.Text() + "\n";
    return s;
  }
};

std::string Key0(const std::string& s) { return MakeSortKey(s, true); }
std::string Trim(std::string s) {
  TrimBlanks(s);
  return s;
}

// What a user expects of the picker.
struct Model {
  std::vector<CodeListRow> byCode;
  std::vector<CodeListRow> list;  // in the current order: (key column's value, the other)
  int order = 1, lines = 2, first = 0, sel = -1;

  void Sort() {
    list = byCode;
    if (order == 0)
      for (auto& r : list) std::swap(r[0], r[1]);
    std::stable_sort(list.begin(), list.end(), [](auto& a, auto& b) { return Key0(a[0]) < Key0(b[0]); });
  }
  int len() const { return int(list.size()); }
  int lastFirst() const { return std::max(0, len() - lines); }
  std::string code(int i) const { return list[size_t(i)][order == 1 ? 0 : 1]; }
  // Codes as the field holds them: a real source's rows are blank-padded.
  int indexOfCode(const std::string& c) const {
    for (int i = 0; i < len(); ++i)
      if (Trim(code(i)) == Trim(c)) return i;
    return -1;
  }
  // The first row whose key is not below Text; len() when none.
  int notBelow(const std::string& text) const {
    int i = 0;
    while (i < len() && Key0(list[size_t(i)][0]) < Key0(text)) ++i;
    return i;
  }
  // The first shown row stays where the list lets it; the selected record
  // stays selected, and a window too small for it below the first shown
  // row shows it on its last line.
  void Resize(int n) {
    lines = n;
    first = std::min(first, lastFirst());
    KeepInWindow();
  }
  void KeepInWindow() {
    if (sel < 0) return;
    if (sel < first) first = sel;
    if (sel >= first + lines) first = sel - lines + 1;
  }
};

// The source a case runs over: rows in memory unless one is given.
using SourceOf = std::function<std::optional<CodeListSource>(const Case&)>;

class CodeListSequence {
 public:
  // The first mismatch, or nothing.
  static std::optional<std::string> Run(const Case& c, const SourceOf& sourceOf = {}) {
    testkit::VectorSource src(c.rows);
    const std::optional<CodeListSource> given = sourceOf ? sourceOf(c) : std::optional<CodeListSource>(src.source());
    if (!given) return "the list did not open: " + Cp1250ToUtf8(DataErrorText);
    CodeListWindow w(*given, 2, c.lines);
    Model m;
    m.byCode = c.rows;
    m.lines = c.lines;
    m.Sort();
    w.setOrder(1);
    w.showAt(c.start);
    // Opening: the field's code selected where the list has it, else the
    // first line shown; the window full and holding the selection.
    const int at = m.indexOfCode(c.start);
    if (std::optional<std::string> f = Adopt(w, m, at, "opening")) return f;
    if (at < 0 && m.len() > 0) m.sel = m.first;
    if (std::optional<std::string> f = Compare(w, m, "opening")) return f;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      const std::string where = "step " + std::to_string(i + 1) + " (" + s.Text() + ")";
      const int page = m.lines - 1;
      switch (s.key) {
        case Key::Down:
          w.lineDown();
          if (m.sel >= 0) m.sel = std::min(m.sel + 1, m.len() - 1);
          m.KeepInWindow();
          break;
        case Key::Up:
          w.lineUp();
          if (m.sel >= 0) m.sel = std::max(m.sel - 1, 0);
          m.KeepInWindow();
          break;
        case Key::PageDown:
          // A page further; on the last page the last row.
          w.pageDown();
          m.first = std::min(m.first + page, m.lastFirst());
          if (m.sel >= 0) m.sel = std::min(m.sel + page, m.len() - 1);
          break;
        case Key::PageUp:
          w.pageUp();
          m.first = std::max(m.first - page, 0);
          if (m.sel >= 0) m.sel = std::max(m.sel - page, 0);
          break;
        case Key::Click:
          // Only filled lines are clicked.
          if (s.n < std::min(m.lines, m.len())) {
            w.setCurrent(s.n);
            m.sel = m.first + s.n;
          }
          break;
        case Key::Search: {
          // The first row not below the typed text; beyond the last one the
          // list stays as it was.
          w.search(s.text);
          const int p = m.notBelow(s.text);
          if (p < m.len()) {
            if (std::optional<std::string> f = Adopt(w, m, p, where)) return f;
          }
          if (w.searchText() != s.text) return where + ": the search box holds \"" + w.searchText() + "\"";
          break;
        }
        case Key::Reverse: {
          // The other order, on the same record.
          const std::string keep = m.sel >= 0 ? m.code(m.sel) : std::string();
          w.reverse();
          m.order = 1 - m.order;
          m.Sort();
          if (std::optional<std::string> f = Adopt(w, m, keep.empty() ? -1 : m.indexOfCode(keep), where)) return f;
          break;
        }
        case Key::Resize:
          w.resize(s.n);
          m.Resize(s.n);
          break;
        case Key::EnlargeShrink:
          w.resize(s.n);
          m.Resize(s.n);
          if (std::optional<std::string> f = Compare(w, m, where + " enlarged")) return f;
          w.resize(s.back);
          m.Resize(s.back);
          break;
      }
      if (std::optional<std::string> f = Compare(w, m, where)) return f;
    }
    return std::nullopt;
  }

 private:
  // After a step that positions the list anew, the window may stand where
  // it likes if it is full, holds row Want selected, and shows a row before
  // it when there is one and the window has room for it.
  static std::optional<std::string> Adopt(const CodeListWindow& w, Model& m, int want, const std::string& where) {
    if (m.len() == 0) return std::nullopt;
    const int shown = std::min(m.lines, m.len());
    if (int(w.rows().size()) != shown)
      return where + ": " + std::to_string(w.rows().size()) + " rows shown, expected " + std::to_string(shown);
    int first = -1;
    for (int i = 0; i < m.len(); ++i)
      if (m.list[size_t(i)] == w.rows().front()) first = i;
    if (first < 0) return where + ": the first row shown is not in the list";
    if (want >= 0) {
      if (want < first || want >= first + shown)
        return where + ": " + m.code(want) + " is not on display (first " + m.code(first) + ")";
      if (want > 0 && m.lines >= 2 && want == first) return where + ": " + m.code(want) + " stands on the first line";
      m.sel = want;
    }
    m.first = first;
    return std::nullopt;
  }

  static std::optional<std::string> Compare(const CodeListWindow& w, const Model& m, const std::string& where) {
    std::vector<CodeListRow> want(m.list.begin() + std::min(m.first, m.len()),
                                  m.list.begin() + std::min(m.first + m.lines, m.len()));
    auto codes = [&](const std::vector<CodeListRow>& rows) {
      std::string s;
      for (const auto& r : rows) s += r[0] + " ";
      return s;
    };
    if (w.rows() != want) return where + ": shown " + codes(w.rows()) + "- expected " + codes(want);
    const int line = m.sel < 0 ? -1 : m.sel - m.first;
    if (w.current() != line) {
      auto name = [&](int l) { return l >= 0 && l < int(want.size()) ? want[size_t(l)][0] : std::string("nothing"); };
      return where + ": line " + std::to_string(w.current()) + " (" + name(w.current()) + ") selected, expected " +
             std::to_string(line) + " (" + name(line) + ")";
    }
    // What Enter would choose.
    CodeListWindow enter = w;
    enter.choose();
    const std::string chosen = enter.result() == PickerResult::Ok ? enter.chosen() : "nothing";
    const std::string expected = m.sel >= 0 ? m.code(m.sel) : "nothing";
    if (chosen != expected) return where + ": Enter chooses " + chosen + ", expected " + expected;
    return std::nullopt;
  }
};

Case Generate(std::mt19937& rng) {
  auto pick = [&](int n) { return int(rng() % unsigned(n)); };
  static const char* syllables[] = {"A", "C", "CH", "H", "I", "K", "0", "1", "9"};
  Case c;
  c.lines = 2 + pick(6);
  // Empty, shorter than the window, as long as it, or longer.
  const int sizes[] = {0, 1, c.lines - 1, c.lines, c.lines + 1, 3 * c.lines, pick(20)};
  const int size = std::max(0, sizes[pick(7)]);
  std::set<std::string> codes, texts;
  while (int(codes.size()) < size) {
    std::string code;
    for (int k = 1 + pick(3); k > 0; --k) code += syllables[pick(9)];
    codes.insert(code);
  }
  for (const std::string& code : codes) {
    std::string text;
    do {
      text.clear();
      for (int k = 2 + pick(3); k > 0; --k) text += syllables[pick(6)];
    } while (!texts.insert(text).second);
    c.rows.push_back({code, text});
  }
  std::shuffle(c.rows.begin(), c.rows.end(), rng);
  auto someValue = [&](int column) -> std::string {
    if (c.rows.empty() || pick(4) == 0) return pick(2) ? "ZZ" : "";
    std::string v = c.rows[size_t(pick(int(c.rows.size())))][size_t(column)];
    return pick(2) ? v : v.substr(0, 1 + size_t(pick(int(v.size()))));
  };
  c.start = pick(3) ? someValue(0) : "";
  int order = 1;
  for (int k = 1 + pick(30); k > 0; --k) {
    Step s{Key(pick(9))};
    if (s.key == Key::Click) s.n = pick(c.lines);
    if (s.key == Key::Resize) s.n = 2 + pick(6);
    if (s.key == Key::EnlargeShrink) {
      s.n = 3 + pick(6);
      s.back = 2 + pick(s.n - 2);
    }
    if (s.key == Key::Search) s.text = someValue(order == 1 ? 0 : 1);
    if (s.key == Key::Reverse) order = 1 - order;
    c.steps.push_back(s);
    if (pick(4) == 0) c.steps.push_back(s);  // the same key twice
  }
  return c;
}

TEST(CodeListSequences, EveryKeyShowsWhatTheModelShows) {
  const int count = testkit::SequenceCount(2000);
  for (int seed = 1; seed <= count; ++seed) {
    std::mt19937 rng{uint32_t(seed)};
    if (std::optional<std::string> f = testkit::ShrunkFailure(seed, Generate(rng), [](const Case& c) { return CodeListSequence::Run(c); })) FAIL() << *f;
  }
}

// The sequences over the code list of a code-list task's complex and over a
// dBASE-style table of the same codes, through the picker's real source:
// each case is a region of its own in one store (the list's filter), its
// codes and typed codes cut to the four characters KOD holds, rows
// blank-padded as the fields hold them.
class CodeListSourceSequences : public testfix::StatementTaskTest {
 protected:
  void TearDown() override {
    ResetCodeListState();
    ValidityDate.clear();
    testfix::StatementTaskTest::TearDown();
  }
};

TEST_F(CodeListSourceSequences, EveryKeyShowsWhatTheModelShowsOverAComplexAndATable) {
  Install(testkit::CodeListTask("cis"));
  ValidityDate = "1120601";
  // Region names without C and H, which the sort key may join.
  static const std::string letters = "0123456789ABDEFGIJKLMNOPRSTUVZ";
  const int count = std::min<int>(testkit::SequenceCount(900), int(letters.size() * letters.size()));
  std::vector<Case> cases;
  std::vector<testkit::Code> codes;
  for (int seed = 1; seed <= count; ++seed) {
    std::mt19937 rng{uint32_t(seed)};
    Case c = Generate(rng);
    const std::string region{letters[size_t(seed - 1) / letters.size()], letters[size_t(seed - 1) % letters.size()]};
    std::vector<CodeListRow> rows;
    std::set<std::string> seen;
    for (CodeListRow r : c.rows) {
      r[0] = r[0].substr(0, 4);
      if (!seen.insert(r[0]).second) continue;
      codes.push_back({region, r[0], r[1], 0, ""});
      r[0].resize(4, ' ');
      r[1].resize(20, ' ');
      rows.push_back(r);
    }
    c.rows = rows;
    // A typed text longer than the key column's field is taken as far as
    // the field goes.
    c.start = c.start.substr(0, 4);
    int order = 1;
    for (Step& st : c.steps) {
      if (st.key == Key::Reverse) order = 1 - order;
      if (st.key == Key::Search) st.text = st.text.substr(0, order == 1 ? 4 : 20);
    }
    cases.push_back(c);
  }
  for (const testkit::Code& k : codes)
    ASSERT_TRUE(testkit::AddCode(Complex(), k.kraj, k.kod, k.nazev, k.pocet, k.until)) << Cp1250ToUtf8(DataErrorText);
  ASSERT_TRUE(testkit::CheckTask::Commit(Complex()));
  testkit::CodeTable table;
  ASSERT_TRUE(table.Write(dir.path(), codes)) << Cp1250ToUtf8(DataErrorText);
  for (const bool fromTable : {false, true}) {
    for (int seed = 1; seed <= count; ++seed) {
      const std::string region{letters[size_t(seed - 1) / letters.size()], letters[size_t(seed - 1) % letters.size()]};
      const SourceOf real = [&](const Case&) -> std::optional<CodeListSource> {
        TCodeListDescr d;
        d.Linked = fromTable ? nullptr : Complex();
        d.Table = fromTable ? &table.h : nullptr;
        d.CodeIndex = 1;
        d.TextIndex = 2;
        d.Columns = {{"KOD"}, {"NAZEV"}};
        d.Prefix = MakeSortKey(region, true);
        d.Dated = true;
        if (!OpenCodeListOver(d, 1)) return std::nullopt;
        CodeListSource s;
        s.fetchNext = [](CodeListRow& row, bool& atEnd) { return FetchNext(row, atEnd); };
        s.fetchPrevious = [](CodeListRow& row, bool& atStart) { return FetchPrevious(row, atStart); };
        s.describeOrder = [](int order, int& keyColumn, std::vector<int>& widths, CodeListRow& row) {
          return DescribeOrder(order, keyColumn, widths, row);
        };
        return s;
      };
      if (std::optional<std::string> f = testkit::ShrunkFailure(
              seed, cases[size_t(seed - 1)], [&](const Case& c) { return CodeListSequence::Run(c, real); }))
        FAIL() << (fromTable ? "table, " : "complex, ") << *f;
    }
  }
}

}  // namespace
}  // namespace qvo::editor
