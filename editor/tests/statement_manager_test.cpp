// The statement management window's logic: selections by the navigator's
// values with their hints, deleting with the rights and without losing a
// statement that stayed, the export questions and the hand-over.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <tuple>
#include <set>

#include "db/engine.h"
#include "editor/statmanager.h"
#include "platform/files.h"
#include "testkit/editor/statement_fixture.h"
#include "exchange/identindex.h"
#include "shell/qvoparam.h"
#include "tasks/rights.h"
#include "tasks/statrecords.h"
#include "lang/programs.h"
#include "lang/progtypes.h"
#include "testkit/program_builder.h"

namespace qvo::editortest {
namespace {

class Manager : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(Install(Task("vyk", "vyk.v01")));
    QvoParam = std::make_unique<TQvoParam>();
  }
  // The manager with its export recorded.
  void Record(TStatementManager& m) {
    m.Exporter = [this](TDataINavigSupp&, const std::vector<std::string>& keys, void*) { exported.push_back(keys); };
  }
  void AddFive() {
    for (const char* ico : {"25596641", "11111111", "22222222"}) Add(ico, "1203");
    Add("25596641", "1204");
    Add("11111111", "1204");
  }
  std::vector<std::vector<std::string>> exported;
};

TEST_F(Manager, SelectionsFollowTheShownValuesWithoutDuplicates) {
  AddFive();
  TStatementManager m;
  ASSERT_NE(m.Index(), nullptr);
  // The navigator shows the first statement in key order: 11111111 / 1203.
  EXPECT_EQ(m.SelectHint(1), Cz("Budou vybrány všechny výkazy s ICO=11111111 !"));
  EXPECT_EQ(m.SelectHint(2), Cz("Bude vybrán výkaz s ICO=11111111, OBDOBI=1203 !"));
  EXPECT_EQ(m.AllHint(), Cz("Budou vybrány všechny výkazy !"));
  m.SelectByComponent(2);
  EXPECT_EQ(m.SelectedKeys, std::vector<std::string>{"111111111203"});
  m.SelectByComponent(1);
  m.SelectByComponent(1);
  EXPECT_EQ(m.SelectedKeys, (std::vector<std::string>{"111111111203", "111111111204"}));
  EXPECT_EQ(m.SelectedLines[1], "ICO=11111111, OBDOBI=1204");
  m.SelectAll();
  EXPECT_EQ(m.SelectedKeys.size(), 5u);
  EXPECT_EQ(m.SelectedKeys[4], "255966411204");
  // The navigator re-orders: the period first, and the hints follow.
  m.Index()->Order[1] = 2;
  m.Index()->Order[2] = 1;
  m.NavigatorRequest(6);
  EXPECT_EQ(m.SelectHint(2), Cz("Budou vybrány všechny výkazy s OBDOBI=1203 !"));
  m.RemoveAll();
  m.SelectByComponent(2);
  EXPECT_EQ(m.SelectedKeys, (std::vector<std::string>{"111111111203", "222222221203", "255966411203"}));
  // The lines follow the display order, each value whole.
  EXPECT_EQ(m.SelectedLines, (std::vector<std::string>{"OBDOBI=1203, ICO=11111111", "OBDOBI=1203, ICO=22222222",
                                                        "OBDOBI=1203, ICO=25596641"}));
  // Nothing shown: nothing to select.
  for (int i = 1; i <= 2; ++i) m.Index()->Component(i).Shown.clear();
  EXPECT_EQ(m.SelectHint(1), Cz("Není co vybírat !"));
  EXPECT_EQ(m.AllHint(), Cz("Není co vybírat !"));
  m.SelectByComponent(1);
  EXPECT_EQ(ui.Texts(), std::vector<std::string>{Cz("Nebylo nic vybráno !")});
}

// A selection made in steps keeps the keys it had in their places; what a
// step adds follows in key order, each statement once, also after some
// were removed from the selection.
TEST_F(Manager, EachStepAddsWhatItLacksInKeyOrder) {
  AddFive();
  TStatementManager m;
  ASSERT_NE(m.Index(), nullptr);
  m.Index()->Component(1).Shown = "25596641";
  m.SelectByComponent(1);
  m.SelectAll();
  EXPECT_EQ(m.SelectedKeys, (std::vector<std::string>{"255966411203", "255966411204", "111111111203",
                                                       "111111111204", "222222221203"}));
  m.ListSelection = 2;
  m.RemoveSelected();
  m.ListSelection = 0;
  m.RemoveSelected();
  m.SelectAll();
  m.SelectAll();
  EXPECT_EQ(m.SelectedKeys, (std::vector<std::string>{"255966411204", "111111111204", "222222221203",
                                                       "111111111203", "255966411203"}));
  EXPECT_EQ(m.SelectedLines[3], "ICO=11111111, OBDOBI=1203");
  EXPECT_EQ(m.SelectedLines.size(), m.SelectedKeys.size());
}

// A selection larger than a handful: each statement still once, the steps'
// order kept, whatever the selection held before.
TEST_F(Manager, ALargeSelectionHoldsEachStatementOnce) {
  std::vector<std::string> icos;
  for (int i = 0; i < 40; ++i) icos.push_back(std::to_string(30000000 + i * 7));
  for (const std::string& ico : icos) {
    Add(ico, "1203");
    Add(ico, "1204");
  }
  TStatementManager m;
  ASSERT_NE(m.Index(), nullptr);
  m.Index()->Component(1).Shown = icos[20];
  m.SelectByComponent(1);
  m.SelectAll();
  ASSERT_EQ(m.SelectedKeys.size(), 80u);
  EXPECT_EQ(m.SelectedKeys[0], icos[20] + "1203");
  EXPECT_EQ(m.SelectedKeys[1], icos[20] + "1204");
  std::vector<std::string> rest;
  for (const std::string& ico : icos)
    if (ico != icos[20]) rest.insert(rest.end(), {ico + "1203", ico + "1204"});
  EXPECT_EQ(std::vector<std::string>(m.SelectedKeys.begin() + 2, m.SelectedKeys.end()), rest);
  EXPECT_EQ(m.SelectedLines[79], "ICO=" + icos[39] + ", OBDOBI=1204");
  // Half removed, then everything again: the removed come back at the end.
  for (int i = 0; i < 40; ++i) {
    m.ListSelection = i;
    m.RemoveSelected();
  }
  m.SelectAll();
  EXPECT_EQ(m.SelectedKeys.size(), 80u);
  EXPECT_EQ(std::set<std::string>(m.SelectedKeys.begin(), m.SelectedKeys.end()).size(), 80u);
}

// Steps of every kind, in either display order, give the selection that
// adding the step's statements one by one gives: each statement of the step
// in key order, appended unless the selection holds it already.
TEST_F(Manager, StepsGiveWhatAddingOneByOneGives) {
  struct Statement {
    std::string ico, period;
  };
  std::vector<Statement> statements;
  for (int i = 0; i < 30; ++i) {
    const std::string ico = std::to_string(40000000 + (i * 37) % 30 * 11);
    for (const char* period : {"1203", "1204", "1301"})
      if ((i + period[3]) % 4) statements.push_back({ico, period});
  }
  for (const Statement& s : statements) Add(s.ico, s.period);
  TStatementManager m;
  ASSERT_NE(m.Index(), nullptr);
  std::vector<std::string> keys, lines;
  std::mt19937 random(67);
  for (int step = 0; step < 120; ++step) {
    const bool periodFirst = step >= 60;
    if (step == 60) {
      m.Index()->Order[1] = 2;
      m.Index()->Order[2] = 1;
      m.NavigatorRequest(6);
      // The lines selected so far show the new order too.
      for (size_t i = 0; i < keys.size(); ++i)
        lines[i] = "OBDOBI=" + keys[i].substr(8) + ", ICO=" + keys[i].substr(0, 8);
    }
    const Statement& shown = statements[random() % statements.size()];
    const unsigned kind = random() % 5;
    // The statements of the step, in the key's order.
    std::vector<Statement> taken;
    for (const Statement& s : statements)
      if (kind == 0 || (kind == 1 && (periodFirst ? s.period == shown.period : s.ico == shown.ico)) ||
          (kind == 2 && s.ico == shown.ico && s.period == shown.period))
        taken.push_back(s);
    std::sort(taken.begin(), taken.end(), [&](const Statement& a, const Statement& b) {
      return periodFirst ? std::tie(a.period, a.ico) < std::tie(b.period, b.ico)
                         : std::tie(a.ico, a.period) < std::tie(b.ico, b.period);
    });
    if (kind >= 3) {
      if (keys.empty()) continue;
      const size_t at = random() % keys.size();
      m.ListSelection = int(at);
      m.RemoveSelected();
      keys.erase(keys.begin() + long(at));
      lines.erase(lines.begin() + long(at));
    } else {
      m.Index()->Component(1).Shown = shown.ico;
      m.Index()->Component(2).Shown = shown.period;
      if (kind == 0)
        m.SelectAll();
      else
        m.SelectByComponent(kind == 1 ? m.Index()->Order[1] : m.Index()->Order[2]);
      for (const Statement& s : taken) {
        if (std::find(keys.begin(), keys.end(), s.ico + s.period) != keys.end()) continue;
        keys.push_back(s.ico + s.period);
        lines.push_back(periodFirst ? "OBDOBI=" + s.period + ", ICO=" + s.ico : "ICO=" + s.ico + ", OBDOBI=" + s.period);
      }
    }
    ASSERT_EQ(m.SelectedKeys, keys) << "step " << step;
    ASSERT_EQ(m.SelectedLines, lines) << "step " << step;
  }
  EXPECT_GT(keys.size(), 20u);
}

TEST_F(Manager, AnEmptyTaskSelectsNothing) {
  TStatementManager m;
  m.SelectAll();
  EXPECT_TRUE(m.SelectedKeys.empty());
  EXPECT_EQ(m.AllHint(), Cz("Není co vybírat !"));
  m.DeleteSelected();
  m.ExportSelected(nullptr);
  m.HandOverSelected(nullptr);
  EXPECT_EQ(ui.Texts(), std::vector<std::string>(3, Cz("Nebylo nic vybráno !")));
}

TEST_F(Manager, RemovingFromTheSelection) {
  AddFive();
  TStatementManager m;
  m.SelectAll();
  struct Step {
    int selection;
    size_t left;
    int after;
  } steps[] = {{-1, 5, 0}, {4, 4, 3}, {1, 3, 1}, {2, 2, 1}};
  for (const Step& s : steps) {
    m.ListSelection = s.selection;
    m.RemoveSelected();
    EXPECT_EQ(m.SelectedKeys.size(), s.left) << s.selection;
    EXPECT_EQ(m.SelectedLines.size(), s.left);
    EXPECT_EQ(m.ListSelection, s.after) << s.selection;
  }
  m.RemoveAll();
  EXPECT_TRUE(m.SelectedKeys.empty());
}

TEST_F(Manager, DeletingChecksTheRightAndKeepsWhatStayed) {
  AddFive();
  TStatementManager m;
  m.SelectByComponent(1);  // the two statements of 11111111
  // No: nothing happens.
  ui.Queue(ui::YesNoAnswer::No);
  m.DeleteSelected();
  ASSERT_EQ(ui.shown().size(), 1u);
  EXPECT_EQ(ui.shown()[0].text, Cz("Opravdu si přejete zrušit 2 vybraných výkazů ?"));
  EXPECT_EQ(LiveRecCount(Complex()), 5);
  // Without the right nothing is deleted.
  ui.Clear();
  CurrentTask->GroupRights = uint8_t(CurrentTask->GroupRights & ~kTaskMayDelete);
  ui.Queue(ui::YesNoAnswer::Yes);
  m.DeleteSelected();
  EXPECT_EQ(ui.Texts().back(), Cz("Nemáte právo rušit věty."));
  EXPECT_EQ(LiveRecCount(Complex()), 5);
  CurrentTask->GroupRights = uint8_t(CurrentTask->GroupRights | kTaskMayDelete);
  // The second statement's record is gone behind the window's back.
  ASSERT_GE(FindStatementRecord(CurrentTask, {"11111111", "1204"}), 1);
  DeleteCurrentRecord(Complex());
  CommitComplex(Complex());
  ui.Clear();
  int told = 0;
  m.IndexChanged = [&] { ++told; };
  ui.Queue(ui::YesNoAnswer::Yes);
  m.DeleteSelected();
  EXPECT_EQ(ui.Texts(), (std::vector<std::string>{Cz("Opravdu si přejete zrušit 2 vybraných výkazů ?"),
                                                  Cz("Věta s klíčem 111111111204 nebyla nalezena !"),
                                                  Cz("Bylo zrušeno 1 výkazů !")}));
  EXPECT_EQ(told, 1);
  EXPECT_TRUE(m.SelectedKeys.empty());
  EXPECT_EQ(LiveRecCount(Complex()), 3);
  // Neither is offered any more: the one found in no task left the index too.
  m.SelectAll();
  EXPECT_EQ(m.SelectedKeys, (std::vector<std::string>{"222222221203", "255966411203", "255966411204"}));
  EXPECT_EQ(m.Index()->Component(1).Shown, "22222222");
}

// Over data that may only be read the data layer refuses each deletion by
// the file's name: the manager tells it, counts nothing as deleted, and the
// statements stay in the data and in the index, still offered.
TEST_F(Manager, DeletingOverReadOnlyDataIsToldAndKeepsEveryStatement) {
  AddFive();
  TStatementManager m;
  const std::string data = BTDataFileName(Complex()->FileBlock);
  const int32_t first = FindStatementRecord(CurrentTask, {"11111111", "1203"});
  const int32_t second = FindStatementRecord(CurrentTask, {"11111111", "1204"});
  ASSERT_GE(first, 1);
  ASSERT_GE(second, 1);
  m.SelectByComponent(1);  // the two statements of 11111111
  Complex()->ReadOnlyFile = true;
  int told = 0;
  m.IndexChanged = [&] { ++told; };
  ui.Clear();
  ui.Queue(ui::YesNoAnswer::Yes);
  m.DeleteSelected();
  Complex()->ReadOnlyFile = false;
  // Refused before any statement is searched, naming the file once.
  EXPECT_EQ(ui.Texts(), (std::vector<std::string>{Cz("Opravdu si přejete zrušit 2 vybraných výkazů ?"),
                                                  Cz("Výkazy nebyly zrušeny: datový komplex ") + data +
                                                      Cz(" je jen pro čtení.")}));
  EXPECT_EQ(m.SelectedKeys.size(), 2u);
  EXPECT_EQ(told, 0);
  EXPECT_EQ(LiveRecCount(Complex()), 5);
  EXPECT_TRUE(ErrorText.empty());
  EXPECT_TRUE(DataErrorText.empty());
  m.SelectAll();
  EXPECT_EQ(m.SelectedKeys.size(), 5u);
  // Writable again, the same statements go.
  m.RemoveAll();
  m.SelectByComponent(1);
  ui.Clear();
  ui.Queue(ui::YesNoAnswer::Yes);
  m.DeleteSelected();
  EXPECT_EQ(ui.Texts().back(), Cz("Bylo zrušeno 2 výkazů !"));
  EXPECT_EQ(LiveRecCount(Complex()), 3);
}

// A statement whose record another user deleted is found in no task: "zrušit"
// tells so once, and the window stops offering it; a later "zrušit" of what
// the navigator shows reaches the next statement.
TEST_F(Manager, AStatementFoundInNoTaskLeavesTheIndexAndTheLists) {
  Add("11111111", "1203");
  Add("22222222", "1203");
  TStatementManager m;
  ASSERT_GE(FindStatementRecord(CurrentTask, {"11111111", "1203"}), 1);
  DeleteCurrentRecord(Complex());
  CommitComplex(Complex());
  struct Round {
    std::vector<std::string> texts;
    std::vector<std::string> offered;  // by "všechno" afterwards
  } rounds[] = {
      {{Cz("Opravdu si přejete zrušit 1 vybraných výkazů ?"), Cz("Věta s klíčem 111111111203 nebyla nalezena !"),
        Cz("Bylo zrušeno 0 výkazů !")},
       {"222222221203"}},
      {{Cz("Opravdu si přejete zrušit 1 vybraných výkazů ?"), Cz("Bylo zrušeno 1 výkazů !")}, {}},
  };
  int told = 0;  // the window renews its navigator on each
  m.IndexChanged = [&] { ++told; };
  for (const Round& r : rounds) {
    m.RemoveAll();
    m.SelectByComponent(2);  // the statement the navigator shows
    ui.Clear();
    ui.Queue(ui::YesNoAnswer::Yes);
    told = 0;
    m.DeleteSelected();
    EXPECT_EQ(told, 1);
    EXPECT_EQ(ui.Texts(), r.texts);
    EXPECT_TRUE(m.SelectedKeys.empty());
    m.SelectAll();
    EXPECT_EQ(m.SelectedKeys, r.offered);
  }
  EXPECT_EQ(LiveRecCount(Complex()), 0);
}

// With respondents no task counts as a statement set: "zrušit" searches
// nothing, so the statements stay in the index and in the selection.
TEST_F(Manager, WithNoTaskOfASetNothingLeavesTheIndexOrTheSelection) {
  Add("11111111", "1203");
  Add("22222222", "1203");
  TStatementManager m;
  CurrentTask->InTaskSet = 0;
  m.SelectAll();
  ASSERT_EQ(m.SelectedKeys.size(), 2u);
  ui.Queue(ui::YesNoAnswer::Yes);
  m.DeleteSelected();
  EXPECT_EQ(ui.Texts().back(), Cz("Bylo zrušeno 0 výkazů !"));
  EXPECT_EQ(m.SelectedKeys, (std::vector<std::string>{"111111111203", "222222221203"}));
  EXPECT_EQ(LiveRecCount(Complex()), 2);
  m.RemoveAll();
  m.SelectAll();
  EXPECT_EQ(m.SelectedKeys.size(), 2u);
}

TEST_F(Manager, TheExportQuestions) {
  AddFive();
  Add("33333333", "1203");
  Add("44444444", "1203");
  struct Case {
    std::vector<int> pick;  // positions in key order
    const char* question;   // nullptr: none
  } cases[] = {
      {{0, 1}, "Vybrané výkazy zahrnují více období. Opravdu si přejete je všechny exportovat ?"},
      {{0, 2}, nullptr},
      {{0, 2, 3, 5}, nullptr},
      {{0, 2, 3, 5, 6}, "Byl vybrán větší počet výkazů. Opravdu si přejete je všechny exportovat ?"},
      {{1, 5}, "Vybrané výkazy zahrnují více období. Opravdu si přejete je všechny exportovat ?"},
  };
  TStatementManager m;
  Record(m);
  m.SelectAll();
  const std::vector<std::string> all = m.SelectedKeys;
  for (const Case& c : cases) {
    for (bool yes : {false, true}) {
      m.SelectedKeys.clear();
      for (int i : c.pick) m.SelectedKeys.push_back(all[size_t(i)]);
      ui.Clear();
      exported.clear();
      ui.Queue(yes ? ui::YesNoAnswer::Yes : ui::YesNoAnswer::No);
      m.ExportSelected(nullptr);
      if (c.question) {
        ASSERT_EQ(ui.shown().size(), 1u);
        EXPECT_EQ(ui.shown()[0].text, Cz(c.question));
        EXPECT_EQ(exported.size(), yes ? 1u : 0u);
      } else {
        EXPECT_TRUE(ui.shown().empty());
        EXPECT_EQ(exported.size(), 1u);
      }
      if (!exported.empty()) EXPECT_EQ(exported[0], m.SelectedKeys);
    }
  }
  // Two statements of one respondent in one period cannot exist; two of one
  // respondent in two periods ask about the periods, as above. One period
  // and one respondent twice is the respondent question.
  m.SelectedKeys = {all[0], all[0]};
  ui.Clear();
  ui.Queue(ui::YesNoAnswer::No);
  m.ExportSelected(nullptr);
  ASSERT_EQ(ui.shown().size(), 1u);
  EXPECT_EQ(ui.shown()[0].text, Cz("Bylo vybráno více výkazů za jedno IČO. Opravdu si přejete je všechny exportovat ?"));
}

// A link that records what it is asked and answers as set.
struct FakeLink : IForeignLink {
  explicit FakeLink(std::vector<std::string>* log) : log(log) {}
  void SetServiceApplication(const std::string& a) override { log->push_back("app " + a); }
  bool SetLink(const std::string& service, const std::string& topic) override {
    log->push_back("link " + service + " " + topic);
    return service.find('.') != std::string::npos;
  }
  void SetItem(const std::string& item) override { log->push_back("item " + item); }
  bool OpenLink() override { return open; }
  bool PokeData(const std::string& item, const std::string& text) override {
    log->push_back("poke " + item + " " + text);
    return true;
  }
  void CloseLink() override { log->push_back("close"); }
  std::vector<std::string>* log;
  bool open = true;
};

// The manager's conversations go over a FakeLink logging into Log; Link is
// the one made last.
void UseFakeLink(TStatementManager& m, std::vector<std::string>& log, FakeLink*& link) {
  m.LinkFactory = [&log, &link] {
    auto l = std::make_unique<FakeLink>(&log);
    link = l.get();
    return l;
  };
}

TEST_F(Manager, HandOverManuallyOrOverTheLink) {
  Add("25596641", "1203", {{"JMENO", "Alfa"}});
  SetPlaces(CurrentTask, {{"JMENO", 1, 66, 0, 0, 20, 30, 40, 5, "JMENO"}});
  std::vector<std::string> log;
  FakeLink* link = nullptr;
  {
    TStatementManager m;
    UseFakeLink(m, log, link);
    int focused = 0;
    m.TakeFocus = [&] { ++focused; };
    m.SelectAll();
    // Manual: the request is written and only shown.
    QvoParam->FrgManual = true;
    QvoParam->FrgManDir = dir / "ven";
    std::filesystem::create_directory(dir / "ven");
    m.HandOverSelected(nullptr);
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{Cz("Data byla zapsána do souboru ") + (dir / "ven/vyk.req") +
                                                   Cz(". Další akce nad cizím informačním systémem je nutno provést "
                                                      "ručně.")});
    EXPECT_TRUE(std::filesystem::exists(dir / "ven/vyk.req"));
    EXPECT_TRUE(log.empty());
    // Automatic: the link is set from the settings and the name poked.
    QvoParam->FrgManual = false;
    QvoParam->FrgAutDir = dir / "auto.req";
    QvoParam->FrgDdeAppl = "/usr/bin/ucto";
    QvoParam->FrgDdeService = "cz.example.Ucto";
    QvoParam->FrgDdeTopic = "Vykazy";
    QvoParam->FrgDdeItem = "Soubor";
    ui.Clear();
    m.HandOverSelected(nullptr);
    EXPECT_TRUE(ui.Texts().empty()) << ::testing::PrintToString(ui.Texts());
    EXPECT_EQ(log, (std::vector<std::string>{"app /usr/bin/ucto", "link cz.example.Ucto Vykazy", "item Soubor",
                                             "poke Soubor " + (dir / "auto.req")}));
    // The peer repeats the request's name (ignored), then names its answer.
    testkit::WriteWholeFile(dir / "auto.ans", "vykaz_data=1,1\r\n jm_vyk=\"vyk\"\r\n ident=\"25596641\",\"1203\"\r\n"
                                              " pole_data=1\r\n  JMENO=\"Omega\"\r\n *\r\n");
    link->onChange(dir / "auto.req");
    EXPECT_TRUE(ui.Texts().empty());
    link->onChange(" " + (dir / "auto.ans") + " ");
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{Cz("Bylo importováno do 1 vět !")});
    EXPECT_EQ(focused, 1);
    GotoRec(Complex(), 1);
    EXPECT_EQ(Get("JMENO"), "Omega" + std::string(15, ' '));
    // A service that is no bus name.
    QvoParam->FrgDdeService = "Ucto";
    ui.Clear();
    log.clear();
    m.HandOverSelected(nullptr);
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{Cz("DDE-link nebyl nastaven !")});
    // No peer.
    QvoParam->FrgDdeService = "cz.example.Ucto";
    link->open = false;
    ui.Clear();
    m.HandOverSelected(nullptr);
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{Cz("DDE-konverzace nebyla navázána !")});
    link->open = true;
    m.HandOverSelected(nullptr);
    log.clear();
  }
  // The window goes: the open conversation is closed.
  EXPECT_EQ(log, std::vector<std::string>{"close"});
}


// The foreign system's answer that comes while the delete question is open
// waits until the delete is done: the statements asked about are the ones
// deleted, and the answer's data are taken afterwards.
TEST_F(Manager, AnAnswerDuringTheDeleteQuestionWaitsForTheDelete) {
  AddFive();
  SetPlaces(CurrentTask, {{"JMENO", 1, 66, 0, 0, 20, 30, 40, 5, "JMENO"}});
  QvoParam->FrgManual = false;
  QvoParam->FrgAutDir = dir / "auto.req";
  QvoParam->FrgDdeService = "cz.example.Ucto";
  QvoParam->FrgDdeItem = "Soubor";
  testkit::WriteWholeFile(dir / "auto.ans", "vykaz_data=1,1\r\n jm_vyk=\"vyk\"\r\n ident=\"25596641\",\"1203\"\r\n"
                                            " pole_data=1\r\n  JMENO=\"Omega\"\r\n *\r\n");
  std::vector<std::string> log;
  FakeLink* link = nullptr;
  TStatementManager m;
  UseFakeLink(m, log, link);
  m.SelectAll();
  m.HandOverSelected(nullptr);
  ASSERT_NE(link, nullptr);
  m.RemoveAll();
  m.SelectByComponent(1);  // the two statements of 11111111
  ASSERT_EQ(m.SelectedKeys, (std::vector<std::string>{"111111111203", "111111111204"}));
  // The answer comes while the question is open.
  struct AnsweringUi : ui::ScriptedUi {
    std::function<void()> meanwhile;
    ui::YesNoAnswer AskYesNo(const ui::YesNoRequest& r) override {
      if (meanwhile) std::exchange(meanwhile, nullptr)();
      return ui::ScriptedUi::AskYesNo(r);
    }
  } asking;
  asking.meanwhile = [&] { link->onChange(dir / "auto.ans"); };
  asking.Queue(ui::YesNoAnswer::Yes);
  m.DeleteSelected();
  EXPECT_EQ(asking.Texts(), (std::vector<std::string>{Cz("Opravdu si přejete zrušit 2 vybraných výkazů ?"),
                                                      Cz("Bylo zrušeno 2 výkazů !"),
                                                      Cz("Bylo importováno do 1 vět !")}));
  EXPECT_EQ(LiveRecCount(Complex()), 3);
  m.SelectAll();
  EXPECT_EQ(m.SelectedKeys, (std::vector<std::string>{"222222221203", "255966411203", "255966411204"}));
  ASSERT_GE(FindStatementRecord(CurrentTask, {"25596641", "1203"}), 1);
  EXPECT_EQ(Get("JMENO"), "Omega" + std::string(15, ' '));
}

TEST_F(Manager, DeletingKeepsTheSelectedKeysTheIndexDoesNotHoldInTheirOrder) {
  AddFive();
  TStatementManager m;
  m.SelectAll();
  ASSERT_EQ(m.SelectedKeys.size(), 5u);
  m.SelectedKeys.insert(m.SelectedKeys.begin(), "999999991203");
  m.SelectedLines.insert(m.SelectedLines.begin(), "first");
  m.SelectedKeys.insert(m.SelectedKeys.begin() + 3, "888888881203");
  m.SelectedLines.insert(m.SelectedLines.begin() + 3, "middle");
  m.SelectedKeys.push_back("777777771203");
  m.SelectedLines.push_back("last");
  ui.Queue(ui::YesNoAnswer::Yes);
  m.DeleteSelected();
  EXPECT_EQ(ui.Texts().back(), Cz("Bylo zrušeno 5 výkazů !"));
  EXPECT_EQ(LiveRecCount(Complex()), 0);
  EXPECT_EQ(m.SelectedKeys, (std::vector<std::string>{"999999991203", "888888881203", "777777771203"}));
  EXPECT_EQ(m.SelectedLines, (std::vector<std::string>{"first", "middle", "last"}));
}

// A key range the editor left on the complex: the index lists every
// statement, and each one selected is deleted, inside the range or not; the
// range holds again afterwards.
TEST_F(Manager, DeletingReachesStatementsOutsideAKeyRange) {
  AddFive();
  TDataComplex* c = Complex();
  ASSERT_GE(c->KeyNo, 1);
  SetKeyRange(c, "111111111203", "111111111204");
  const std::string low = c->Keys->Keys[size_t(c->KeyNo) - 1].RangeLow;
  TStatementManager m;
  m.SelectAll();
  ASSERT_EQ(m.SelectedKeys.size(), 5u);
  ui.Queue(ui::YesNoAnswer::Yes);
  m.DeleteSelected();
  EXPECT_EQ(ui.Texts().back(), Cz("Bylo zrušeno 5 výkazů !")) << ::testing::PrintToString(ui.Texts());
  EXPECT_EQ(LiveRecCount(c), 0);
  EXPECT_EQ(c->Keys->Keys[size_t(c->KeyNo) - 1].RangeLow, low);
}

// A set whose second task keeps OBDOBI in six characters: deleting a
// statement finds and deletes its record there too.
TEST_F(Manager, DeletingReachesTheSecondTasksRecordOfALongPeriod) {
  testkit::CheckTask::Deactivate();
  testkit::CheckTask second = testkit::StatementTask("dru", testkit::StatementTaskOptions().Periods(0, 6).Plain());
  second.programName.clear();  // no on-line program
  Install(Task("vyk", "vyk.v01"), &second);
  QvoParam = std::make_unique<TQvoParam>();
  ASSERT_EQ(ActiveTaskCount(), 2);
  Add("25596641", "1203");
  Add("25596641", "1204");
  SetCurrentTask(ActiveTask(2));
  CurrentTaskNo = 2;
  Add("25596641", "201203");
  Add("25596641", "201204");
  SetCurrentTask(ActiveTask(1));
  CurrentTaskNo = 1;
  TStatementManager m;
  m.SelectByComponent(2);
  ASSERT_EQ(m.SelectedKeys, std::vector<std::string>{"255966411203"});
  ui.Queue(ui::YesNoAnswer::Yes);
  m.DeleteSelected();
  EXPECT_EQ(ui.Texts(), (std::vector<std::string>{Cz("Opravdu si přejete zrušit 1 vybraných výkazů ?"),
                                                   Cz("Bylo zrušeno 1 výkazů !")}));
  EXPECT_EQ(LiveRecCount(Complex(ActiveTask(1))), 1);
  EXPECT_EQ(LiveRecCount(Complex(ActiveTask(2))), 1);
  ASSERT_TRUE(SwitchToActiveTask(2));
  EXPECT_EQ(FindStatementRecord(CurrentTask, {"25596641", "1203"}), -1);
  EXPECT_GE(FindStatementRecord(CurrentTask, {"25596641", "1204"}), 1);
  SwitchToActiveTask(1);
}

// A task of the set whose data may only be read cannot lose its record of
// a statement: "zrušit" refuses before any task deletes, naming the file,
// so that no statement is left with its records in some tasks alone.
TEST_F(Manager, ATaskOfTheSetWhoseDataMayOnlyBeReadDeletesNothing) {
  testkit::CheckTask::Deactivate();
  testkit::CheckTask second = testkit::StatementTask("dru", testkit::StatementTaskOptions().Plain());
  second.programName.clear();  // no on-line program
  Install(Task("vyk", "vyk.v01"), &second);
  ASSERT_EQ(ActiveTaskCount(), 2);
  Add("25596641", "1203");
  SetCurrentTask(ActiveTask(2));
  CurrentTaskNo = 2;
  Add("25596641", "1203");
  const std::string data = BTDataFileName(Complex()->FileBlock);
  SetCurrentTask(ActiveTask(1));
  CurrentTaskNo = 1;
  testkit::CheckTask::Deactivate();
  ASSERT_EQ(::chmod(platform::PathToOs(data).c_str(), 0444), 0);
  Install(Task("vyk", "vyk.v01"), &second);
  QvoParam = std::make_unique<TQvoParam>();
  ASSERT_EQ(ActiveTaskCount(), 2);
  ui.Clear();
  TStatementManager m;
  m.SelectAll();
  ASSERT_EQ(m.SelectedKeys, std::vector<std::string>{"255966411203"});
  ui.Queue(ui::YesNoAnswer::Yes);
  m.DeleteSelected();
  EXPECT_EQ(ui.Texts(), (std::vector<std::string>{Cz("Opravdu si přejete zrušit 1 vybraných výkazů ?"),
                                                   Cz("Výkazy nebyly zrušeny: datový komplex ") + data +
                                                       Cz(" je jen pro čtení.")}));
  EXPECT_EQ(LiveRecCount(Complex(ActiveTask(1))), 1);
  EXPECT_EQ(LiveRecCount(Complex(ActiveTask(2))), 1);
  // Still selected and offered: nothing happened to it.
  EXPECT_EQ(m.SelectedKeys, std::vector<std::string>{"255966411203"});
  ::chmod(platform::PathToOs(data).c_str(), 0644);
}

// The second task keeps ICO in 6 characters: statement 25596641 has no
// record there, and the record of statement 255966, which the ICO cut to 6
// would name, stays when 25596641 is deleted.
TEST_F(Manager, DeletingLeavesTheSecondTasksRecordThatACutIdentifierWouldName) {
  testkit::CheckTask::Deactivate();
  testkit::CheckTask second =
      testkit::StatementTask("dru", testkit::StatementTaskOptions().Plain().IcoLength(6));
  second.programName.clear();  // no on-line program
  Install(Task("vyk", "vyk.v01"), &second);
  QvoParam = std::make_unique<TQvoParam>();
  ASSERT_EQ(ActiveTaskCount(), 2);
  SetCurrentTask(ActiveTask(2));
  CurrentTaskNo = 2;
  Add("255966", "1203");
  SetCurrentTask(ActiveTask(1));
  CurrentTaskNo = 1;
  Add("255966", "1203");
  Add("25596641", "1203");
  TStatementManager m;
  m.Index()->Component(1).Shown = "25596641";
  m.SelectByComponent(1);
  ASSERT_EQ(m.SelectedKeys, std::vector<std::string>{"255966411203"});
  ui.Queue(ui::YesNoAnswer::Yes);
  m.DeleteSelected();
  EXPECT_EQ(ui.Texts(), (std::vector<std::string>{Cz("Opravdu si přejete zrušit 1 vybraných výkazů ?"),
                                                   Cz("Věta s klíčem 255966411203 nebyla nalezena !"),
                                                   Cz("Bylo zrušeno 1 výkazů !")}));
  EXPECT_EQ(LiveRecCount(Complex(ActiveTask(1))), 1);
  EXPECT_EQ(LiveRecCount(Complex(ActiveTask(2))), 1);
  ASSERT_TRUE(SwitchToActiveTask(2));
  EXPECT_GE(FindStatementRecord(CurrentTask, {"255966  ", "1203"}), 1);
  SwitchToActiveTask(1);
}

TEST_F(Manager, TheTasksDeleteFunctionCanRefuse) {
  // The on-line program's delete function answers false.
  testkit::CheckTask t = Task("vyk", "vyk.v01");
  t.programName = "zrus";
  testkit::ProgramBuilder b;
  const int x = b.Variable("X", kTypeLong);
  const int value = b.Expr({b.LitLong(1)});
  b.Expr({b.Var(x)});
  b.Statement(7, 1, value);  // X := 1
  b.Statement(18);
  const int refusal = b.Expr({b.LitBool(false)});
  const int del = b.Statement(20, 0, refusal);
  const int f = b.Function("ZRUS", kTypeBool, uint16_t(del), 0);
  b.Sections(1, 1, 0);
  b.Events(0, 0, 0, 0, 0, f);
  t.program = b.Member();
  testkit::CheckTask::Deactivate();
  Install(t);
  QvoParam = std::make_unique<TQvoParam>();
  ASSERT_FALSE(CurrentTask->CheckProgram.empty());
  Add("25596641", "1203");
  TStatementManager m;
  m.SelectAll();
  ui.Queue(ui::YesNoAnswer::Yes);
  m.DeleteSelected();
  EXPECT_EQ(ui.Texts().back(), Cz("Bylo zrušeno 0 výkazů !")) << ::testing::PrintToString(ui.Texts());
  EXPECT_EQ(LiveRecCount(Complex()), 1);
  EXPECT_EQ(OnlineProgramOf(CurrentTask), nullptr);  // installed for the action only
  m.SelectAll();
  EXPECT_EQ(m.SelectedKeys, std::vector<std::string>{"255966411203"});
}

}  // namespace
}  // namespace qvo::editortest
