// Random sequences of the moves among statements (first, previous, next,
// last, a new statement, a delete, a go-to by number, a key search and a
// pick in the identifier navigator, a key range set or cleared) against a
// model: the stored statements sorted by their identifier, the key range,
// and the one shown or a new blank one. Steps, the search and the delete's
// next statement keep within the range; a go-to and a pick reach any
// statement, and a step from one outside the range goes into it. After
// every move the editor must show the model's statement (its number and
// identifier), be on a new statement exactly when the model is, and the
// navigator must show the identifier shown. Stores are empty, of one
// statement or of several respondents and periods; moves go past both ends,
// repeat, and start from a new statement. QVO_SEQ_COUNT sets the number of
// sequences; a mismatch is shrunk to the shortest sequence that shows it.
#include <algorithm>
#include <optional>
#include <random>

#include "editor/editorcommands.h"
#include "editor/recordsteps.h"
#include "testkit/editor/statement_fixture.h"
#include "testkit/sequence.h"

namespace qvo::editortest {
namespace {

using Ident = std::pair<std::string, std::string>;  // ICO, OBDOBI

enum class Move { First, Prev, Next, Last, New, Delete, GotoNo, FindKey, Pick, Range };

struct Step {
  Move move;
  int a = 0;  // a statement of the pool, a record number; a range's low bound
  int b = 0;  // which component the navigator picks (0 ICO, 1 OBDOBI); a range's high bound
};

// A range bound: a statement of the pool, or blank (kNoBound) for none.
constexpr int kNoBound = 9;

const std::vector<std::string> kIcos = {"11111111", "25596641", "30000000"};
const std::vector<std::string> kPeriods = {"1203", "1204", "1206"};
Ident PoolIdent(int k) { return {kIcos[size_t(k / 3 % 3)], kPeriods[size_t(k % 3)]}; }
std::string BoundText(int k) { return k == kNoBound ? "-" : PoolIdent(k).first + "/" + PoolIdent(k).second; }

// The key range of the model: the bounds as pool statements, kNoBound for
// none; both included.
struct Range {
  int low = kNoBound, high = kNoBound;
  bool Holds(const Ident& id) const {
    return (low == kNoBound || id >= PoolIdent(low)) && (high == kNoBound || id <= PoolIdent(high));
  }
};

std::string Describe(const Step& s) {
  static const char* names[] = {"first", "previous", "next", "last", "new", "delete", "go to", "key", "pick", "range"};
  std::string t = names[int(s.move)];
  if (s.move == Move::GotoNo) t += " the number of " + PoolIdent(s.a).first + "/" + PoolIdent(s.a).second;
  if (s.move == Move::FindKey) t += " " + PoolIdent(s.a).first + "/" + PoolIdent(s.a).second;
  if (s.move == Move::Pick) t += s.b == 0 ? " ICO " + PoolIdent(s.a).first : " OBDOBI " + PoolIdent(s.a).second;
  if (s.move == Move::Range) t += " " + BoundText(s.a) + " .. " + BoundText(s.b);
  return t;
}

struct Case {
  std::vector<int> stored;  // pool numbers, in the order they are stored
  std::vector<Step> steps;
  std::string Text() const {
    std::string t = "stored:";
    for (int k : stored) t += " " + PoolIdent(k).first + "/" + PoolIdent(k).second;
    t += "\n";
    for (const Step& s : steps) t += "  " + Describe(s) + "\n";
    return t;
  }
};

class StatementSequences : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(Install(Task("vyk", "vyk.v01")));
    SetPlaces(CurrentTask, {{"ICO", 1, 64, 0, 0, 20, 10, 30, 5, "ICO"},
                            {"OBDOBI", 1, 65, 0, 0, 20, 20, 30, 5, "OBDOBI"},
                            {"NAZEV", 1, 66, 0, 0, 20, 30, 10, 5, "NAZEV"}});
  }

  // The editor closed, the store holding the case's statements, the editor
  // opened again; the record numbers of the statements by identifier.
  std::map<Ident, int32_t> Store(const Case& c) {
    CloseDataEditor();
    TDataComplex* x = Complex();
    SetKeyRange(x, "", "");
    for (GoTop(x); !x->AtEnd; GoTop(x)) DeleteCurrentRecord(x);
    EXPECT_TRUE(testkit::CheckTask::Commit(x));
    std::map<Ident, int32_t> numbers;
    for (int k : c.stored) numbers[PoolIdent(k)] = Add(PoolIdent(k).first, PoolIdent(k).second);
    ui.Clear();
    return numbers;
  }

  TRecordAction Act(TDataEditor& ed, int action) {
    TRecordAction a;
    a.Action = action;
    ed.RecordAction(a);
    return a;
  }
  void Command(TDataEditor& ed, int command) {
    bool modified = false;
    const TEditorCommandResult r = ed.RunEditorCommand(command, modified);
    if (r.RecordChanged) Act(ed, 0);
  }

  // The first mismatch, or nothing.
  std::optional<std::string> Run(const Case& c) {
    std::map<Ident, int32_t> numbers = Store(c);
    // The model: the stored identifiers in key order and the one shown
    // (nothing: a new statement).
    std::vector<Ident> stored;
    for (const auto& [ident, rec] : numbers) stored.push_back(ident);
    std::optional<size_t> shown;
    if (!stored.empty()) shown = 0;
    Range range;
    // The first statement of the range above Id (below it when Up), none
    // when the range holds no such statement.
    auto after = [&](const Ident& id, bool up) -> std::optional<size_t> {
      std::optional<size_t> found;
      for (size_t k = 0; k < stored.size(); ++k) {
        if (!range.Holds(stored[k]) || (up ? stored[k] >= id : stored[k] <= id)) continue;
        if (up) found = k;
        else if (!found) found = k;
      }
      return found;
    };
    const Ident beforeAll("", ""), afterAll("\xff", "");
    auto keep = [](std::optional<size_t>& shown, std::optional<size_t> to) {
      if (to) shown = to;
    };
    TDataEditor& ed = Open();
    if (std::optional<std::string> f = Compare(ed, stored, numbers, shown, "opening")) return f;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      const std::string where = "step " + std::to_string(i + 1) + " (" + Describe(s) + ")";
      ui.Clear();
      switch (s.move) {
        case Move::First:
          Act(ed, 1);
          keep(shown, after(beforeAll, false));
          break;
        case Move::Prev:
          // From a new statement, the last one of the range.
          Act(ed, 2);
          keep(shown, after(shown ? stored[*shown] : afterAll, true));
          break;
        case Move::Next:
          // A new statement stands after the last one: nothing follows it.
          Act(ed, 3);
          if (shown) keep(shown, after(stored[*shown], false));
          break;
        case Move::Last:
          Act(ed, 4);
          keep(shown, after(afterAll, true));
          break;
        case Move::New:
          Act(ed, 7);
          shown.reset();
          break;
        case Move::Delete:
          // The statement of the range after the deleted one, the one before
          // it when none follows, a new one when the range holds none.
          ui.Queue(ui::YesNoAnswer::Yes);
          Act(ed, 8);
          if (shown) {
            const Ident gone = stored[*shown];
            numbers.erase(gone);
            stored.erase(stored.begin() + long(*shown));
            shown = after(gone, false);
            if (!shown) shown = after(gone, true);
          }
          break;
        case Move::GotoNo: {
          // A stored statement's place among the stored ones in the order
          // of the file shows it, inside the range or not; for one not
          // stored (deleted, or never) the place past the last or 0 is
          // refused, and the question then cancelled.
          const auto at = numbers.find(PoolIdent(s.a));
          int32_t n = s.b == 0 ? 0 : int32_t(numbers.size()) + 1;
          if (at != numbers.end()) {
            n = 0;
            for (const auto& [ident, rec] : numbers) n += rec <= at->second;
          }
          ui.Queue(std::optional<std::string>(std::to_string(n)));
          Command(ed, kCmdGotoRecord);
          if (at != numbers.end()) shown = size_t(std::find(stored.begin(), stored.end(), at->first) - stored.begin());
          break;
        }
        case Move::FindKey: {
          // The first statement of the range not below the key typed; past
          // the last one, the last.
          const Ident want = PoolIdent(s.a);
          ui.Queue(std::vector<std::string>{want.first, want.second});
          Command(ed, kCmdFindKey);
          if (!stored.empty()) {
            std::optional<size_t> to = after(want, false);
            if (std::find(stored.begin(), stored.end(), want) != stored.end() && range.Holds(want))
              to = size_t(std::find(stored.begin(), stored.end(), want) - stored.begin());
            if (!to) to = after(afterAll, true);
            keep(shown, to);
          }
          break;
        }
        case Move::Pick: {
          // One list's value picked, the other keeps its own: the statement
          // of both values, else the first of the picked respondent's.
          if (!shown || stored.empty()) continue;
          Ident want = stored[*shown];
          if (s.b == 0) want.first = PoolIdent(s.a).first;
          else want.second = PoolIdent(s.a).second;
          const std::vector<std::string>& list = ed.Navigator->Component(s.b + 1).Values;
          if (std::find(list.begin(), list.end(), s.b == 0 ? want.first : want.second) == list.end()) continue;
          ed.Navigator->Component(1).Requested = want.first;
          ed.Navigator->Component(2).Requested = want.second;
          Act(ed, 5);
          auto at = std::lower_bound(stored.begin(), stored.end(), want);
          if (at == stored.end() || *at != want)
            at = std::lower_bound(stored.begin(), stored.end(), Ident(want.first, ""));
          shown = size_t(at - stored.begin());
          break;
        }
        case Move::Range: {
          // Alt+G: the low and the high bound typed (blank: none); the
          // first statement of the range is shown.
          if (stored.empty()) continue;
          for (int bound : {s.a, s.b})
            ui.Queue(bound == kNoBound ? std::vector<std::string>{"", ""}
                                       : std::vector<std::string>{PoolIdent(bound).first, PoolIdent(bound).second});
          Command(ed, kCmdKeyRange);
          range = Range{s.a, s.b};
          keep(shown, after(beforeAll, false));
          break;
        }
      }
      if (std::optional<std::string> f = Compare(ed, stored, numbers, shown, where)) return f;
    }
    return std::nullopt;
  }

  std::optional<std::string> Compare(TDataEditor& ed, const std::vector<Ident>& stored,
                                     std::map<Ident, int32_t>& numbers, std::optional<size_t> shown,
                                     const std::string& where) {
    TDataComplex* x = Complex();
    const Ident got(Get("ICO"), Get("OBDOBI"));
    const std::string seen = ed.NewRecordMode ? "a new statement (" + got.first + "/" + got.second + ")"
                                              : got.first + "/" + got.second + " no. " + std::to_string(x->RecNo);
    std::string texts;
    for (const std::string& t : ui.Texts()) texts += " [" + Cp1250ToUtf8(t) + "]";
    if (!shown) {
      // The blank an empty store opens on is held clean on purpose; the
      // editor's mode says it is new.
      if (!ed.NewRecordMode || got.first.find_first_not_of(' ') != std::string::npos)
        return where + ": " + seen + (IsNewRecord(x) ? "" : " held as stored") +
               (ed.NewRecordMode ? "" : " not in the new mode") + ", expected a new blank statement" + texts;
      return std::nullopt;
    }
    const Ident& want = stored[*shown];
    if (ed.NewRecordMode || IsNewRecord(x) || got != want || x->RecNo != numbers[want])
      return where + ": " + seen + ", expected " + want.first + "/" + want.second + " no. " +
             std::to_string(numbers[want]) + texts;
    if (ed.Navigator->Component(1).Shown != want.first || ed.Navigator->Component(2).Shown != want.second)
      return where + ": the navigator shows " + ed.Navigator->Component(1).Shown + "/" +
             ed.Navigator->Component(2).Shown + ", the editor " + want.first + "/" + want.second;
    return std::nullopt;
  }
};

TEST_F(StatementSequences, EveryMoveShowsTheStatementTheModelShows) {
  const int count = testkit::SequenceCount(200);
  for (int seed = 1; seed <= count; ++seed) {
    std::mt19937 rng{uint32_t(seed)};
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    Case c;
    const int sizes[] = {0, 1, 2, 5, 9};
    std::vector<int> pool{0, 1, 2, 3, 4, 5, 6, 7, 8};
    std::shuffle(pool.begin(), pool.end(), rng);
    c.stored.assign(pool.begin(), pool.begin() + sizes[pick(5)]);
    for (int k = 1 + pick(14); k > 0; --k) {
      Step s{Move(pick(10)), pick(9), pick(2)};
      if (s.move == Move::Range) s = {Move::Range, pick(10), pick(10)};
      c.steps.push_back(s);
      if (pick(4) == 0) c.steps.push_back(s);  // the same move twice
    }
    if (std::optional<std::string> f = testkit::ShrunkFailure(seed, c, [&](const Case& t) { return Run(t); }))
      FAIL() << *f;
  }
}

}  // namespace
}  // namespace qvo::editortest
