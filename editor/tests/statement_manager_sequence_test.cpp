// Random sequences of the statement manager's steps against a model: the
// stored statements, the navigator's order and shown statement, and the
// selection as a list in the order it was made with the list box's
// selected line. Steps pick in the navigator (values present or not),
// select by a component or everything, remove a line or all, turn the
// navigator's order, and delete the selection. After every step the
// selection, its lines, the line selected, the statement shown and the
// stored statements are the model's. QVO_SEQ_COUNT sets the number of
// sequences; a mismatch is shrunk to the shortest sequence that shows it.
#include <algorithm>
#include <optional>
#include <random>

#include "editor/statmanager.h"
#include "exchange/identindex.h"
#include "shell/qvoparam.h"
#include "tasks/statrecords.h"
#include "testkit/editor/statement_fixture.h"
#include "testkit/sequence.h"

namespace qvo::editortest {
namespace {

using Ident = std::pair<std::string, std::string>;  // ICO, OBDOBI

const std::vector<std::string> kIcos = {"11111111", "25596641", "30000000"};
const std::vector<std::string> kPeriods = {"1203", "1204", "1206"};
Ident PoolIdent(int k) { return {kIcos[size_t(k / 3 % 3)], kPeriods[size_t(k % 3)]}; }

enum class Kind { Pick, ByFirst, BySecond, All, Remove, RemoveAll, Turn, Delete };

struct Step {
  Kind kind;
  int a = 0;  // the statement of the pool picked, the line removed
};

std::string Describe(const Step& s) {
  static const char* names[] = {"pick", "vybrat 1", "vybrat 2", "všechno", "vyřadit", "vyřadit vše", "order", "zrušit"};
  std::string t = names[int(s.kind)];
  if (s.kind == Kind::Pick) t += " " + PoolIdent(s.a).first + "/" + PoolIdent(s.a).second;
  if (s.kind == Kind::Remove) t += " line " + std::to_string(s.a);
  return t;
}

struct Case {
  std::vector<int> stored;
  std::vector<Step> steps;
  std::string Text() const {
    std::string t = "stored:";
    for (int k : stored) t += " " + PoolIdent(k).first + "/" + PoolIdent(k).second;
    t += "\n";
    for (const Step& s : steps) t += "  " + Describe(s) + "\n";
    return t;
  }
};

class ManagerSequences : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(Install(Task("vyk", "vyk.v01")));
    QvoParam = std::make_unique<TQvoParam>();
  }

  std::optional<std::string> Run(const Case& c) {
    TDataComplex* x = Complex();
    for (GoTop(x); !x->AtEnd; GoTop(x)) DeleteCurrentRecord(x);
    EXPECT_TRUE(testkit::CheckTask::Commit(x));
    std::vector<Ident> stored;
    for (int k : c.stored) {
      Add(PoolIdent(k).first, PoolIdent(k).second);
      stored.push_back(PoolIdent(k));
    }
    ui.Clear();
    bool turned = false;  // the period first
    // A statement's values in display order, and back.
    auto display = [&](const Ident& i) { return turned ? Ident(i.second, i.first) : i; };
    auto sortStored = [&] {
      std::sort(stored.begin(), stored.end(), [&](auto& a, auto& b) { return display(a) < display(b); });
    };
    sortStored();
    std::optional<Ident> shown;
    if (!stored.empty()) shown = stored.front();
    std::vector<Ident> selection;
    int line = -1;
    TStatementManager m;
    if (!m.Index()) return "no index";
    auto select = [&](auto taken) {
      for (const Ident& s : stored)
        if (taken(s) && std::find(selection.begin(), selection.end(), s) == selection.end()) selection.push_back(s);
    };
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      const std::string where = "step " + std::to_string(i + 1) + " (" + Describe(s) + ")";
      ui.Clear();
      switch (s.kind) {
        case Kind::Pick: {
          // The navigator shows the statement of both values, else the first
          // of the first value's, else the first of all.
          const Ident want = PoolIdent(s.a);
          m.Index()->Component(1).Requested = want.first;
          m.Index()->Component(2).Requested = want.second;
          m.NavigatorRequest(5);
          if (stored.empty()) break;
          shown = stored.front();
          for (const Ident& t : stored)
            if (display(t).first == display(want).first) {
              shown = t;
              break;
            }
          if (std::find(stored.begin(), stored.end(), want) != stored.end()) shown = want;
          break;
        }
        case Kind::ByFirst:
        case Kind::BySecond: {
          // The statements that share the shown one's values up to that
          // position, each once, after those selected before.
          const bool first = s.kind == Kind::ByFirst;
          m.SelectByComponent(m.Index()->Order[first ? 1 : 2]);
          if (!shown) break;
          select([&](const Ident& t) {
            return first ? display(t).first == display(*shown).first : t == *shown;
          });
          break;
        }
        case Kind::All:
          m.SelectAll();
          select([](const Ident&) { return true; });
          break;
        case Kind::Remove:
          // A line of the list, or a click past its end.
          m.ListSelection = s.a;
          line = s.a;
          m.RemoveSelected();
          if (line >= 0 && size_t(line) < selection.size()) {
            selection.erase(selection.begin() + line);
            line = std::min(line, int(selection.size()) - 1);
          } else {
            line = selection.empty() ? -1 : 0;
          }
          break;
        case Kind::RemoveAll:
          m.RemoveAll();
          selection.clear();
          line = -1;
          break;
        case Kind::Turn: {
          // The other component first; the navigator starts again from the
          // first statement of the new order.
          std::swap(m.Index()->Order[1], m.Index()->Order[2]);
          m.NavigatorRequest(6);
          turned = !turned;
          sortStored();
          if (!stored.empty()) shown = stored.front();
          break;
        }
        case Kind::Delete: {
          // Every selected statement goes, the selection is left empty, the
          // navigator stays on the statement shown where it is still stored.
          ui.Queue(ui::YesNoAnswer::Yes);
          m.DeleteSelected();
          if (selection.empty()) break;
          for (const Ident& t : selection) stored.erase(std::find(stored.begin(), stored.end(), t));
          const bool shownGone = shown && std::find(stored.begin(), stored.end(), *shown) == stored.end();
          if (shownGone) {
            const Ident was = *shown;
            shown.reset();
            for (const Ident& t : stored)
              if (display(t).first == display(was).first) {
                shown = t;
                break;
              }
            if (!shown && !stored.empty()) shown = stored.front();
          }
          if (stored.empty()) shown.reset();
          selection.clear();
          line = -1;
          break;
        }
      }
      if (std::optional<std::string> f = Compare(m, stored, shown, selection, line, turned, where)) return f;
    }
    return std::nullopt;
  }

  std::optional<std::string> Compare(TStatementManager& m, const std::vector<Ident>& stored,
                                     const std::optional<Ident>& shown, const std::vector<Ident>& selection,
                                     int line, bool turned, const std::string& where) {
    std::vector<std::string> keys, lines;
    for (const Ident& s : selection) {
      keys.push_back(s.first + s.second);
      lines.push_back(turned ? "OBDOBI=" + s.second + ", ICO=" + s.first : "ICO=" + s.first + ", OBDOBI=" + s.second);
    }
    std::string texts;
    for (const std::string& t : ui.Texts()) texts += " [" + Cp1250ToUtf8(t) + "]";
    auto joined = [](const std::vector<std::string>& v) {
      std::string s;
      for (const std::string& k : v) s += k + " ";
      return s;
    };
    if (m.SelectedKeys != keys)
      return where + ": selected " + joined(m.SelectedKeys) + "- expected " + joined(keys) + texts;
    if (m.SelectedLines != lines) return where + ": lines " + joined(m.SelectedLines) + "- expected " + joined(lines);
    if (m.ListSelection != line)
      return where + ": line " + std::to_string(m.ListSelection) + " selected, expected " + std::to_string(line);
    const Ident got(m.Index()->Component(1).Shown, m.Index()->Component(2).Shown);
    const Ident want = shown.value_or(Ident());
    if (got != want)
      return where + ": the navigator shows " + got.first + "/" + got.second + ", expected " + want.first + "/" +
             want.second + texts;
    std::vector<Ident> live;
    for (const Ident& s : stored)
      if (FindStatementRecord(CurrentTask, {s.first, s.second}) < 0) return where + ": " + s.first + "/" + s.second + " is gone";
    if (LiveRecCount(Complex()) != int32_t(stored.size()))
      return where + ": " + std::to_string(LiveRecCount(Complex())) + " statements stored, expected " +
             std::to_string(stored.size()) + texts;
    return std::nullopt;
  }
};

TEST_F(ManagerSequences, TheSelectionAndItsDeleteFollowTheModel) {
  const int count = testkit::SequenceCount(200);
  for (int seed = 1; seed <= count; ++seed) {
    std::mt19937 rng{uint32_t(seed)};
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    Case c;
    std::vector<int> pool{0, 1, 2, 3, 4, 5, 6, 7, 8};
    std::shuffle(pool.begin(), pool.end(), rng);
    const int sizes[] = {0, 1, 3, 6, 9};
    c.stored.assign(pool.begin(), pool.begin() + sizes[pick(5)]);
    for (int k = 1 + pick(16); k > 0; --k) {
      Step s{Kind(pick(8)), pick(9)};
      if (s.kind == Kind::Remove) s.a = pick(8) - 1;
      c.steps.push_back(s);
      if (pick(4) == 0) c.steps.push_back(s);  // the same step twice
    }
    if (std::optional<std::string> f = testkit::ShrunkFailure(seed, c, [&](const Case& t) { return Run(t); }))
      FAIL() << *f;
  }
}

}  // namespace
}  // namespace qvo::editortest
