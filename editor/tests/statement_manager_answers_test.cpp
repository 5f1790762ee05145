// A second answer of the foreign system that arrives while the first one is
// still being stored (its refusal box open) must not be read into the middle
// of the first: each statement keeps the values its own answer gave.
#include <filesystem>

#include "editor/statmanager.h"
#include "exchange/foreignlink.h"
#include "shell/qvoparam.h"
#include "common/failure.h"
#include "db/recordlayer.h"
#include "platform/cp1250.h"
#include "tasks/fieldaccess.h"
#include "tasks/record.h"
#include "tasks/statrecords.h"
#include "testkit/editor/statement_fixture.h"

namespace qvo::editortest {
namespace {

struct QuietLink : IForeignLink {
  void SetServiceApplication(const std::string&) override {}
  bool SetLink(const std::string&, const std::string&) override { return true; }
  void SetItem(const std::string&) override {}
  bool OpenLink() override { return true; }
  bool PokeData(const std::string&, const std::string&) override { return true; }
  void CloseLink() override {}
};

class AnswersInTurn : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(Install(Task("vyk", "vyk.v01")));
    QvoParam = std::make_unique<TQvoParam>();
  }

  // JMENO and NAZEV on the form, requests handed over through the link.
  void PlaceFieldsAndHandOverAutomatically() {
    SetPlaces(CurrentTask, {{"JMENO", 1, 66, 0, 0, 20, 30, 40, 5, "JMENO"}, {"NAZEV", 1, 67, 0, 0, 20, 40, 40, 5, "NAZEV"}});
    QvoParam->FrgManual = false;
    QvoParam->FrgAutDir = dir / "auto.req";
    QvoParam->FrgDdeService = "cz.example.Ucto";
    QvoParam->FrgDdeItem = "Soubor";
  }

  // Every statement handed over by M, whose link is then Link.
  static void HandOverAll(TStatementManager& m, IForeignLink*& link) {
    m.LinkFactory = [&link] {
      auto l = std::make_unique<QuietLink>();
      link = l.get();
      return l;
    };
    m.SelectAll();
    m.HandOverSelected(nullptr);
    ASSERT_NE(link, nullptr);
  }
};

TEST_F(AnswersInTurn, AnAnswerArrivingWhileAnotherIsStoredWaitsForIt) {
  Add("25596641", "1203", {{"JMENO", "Alfa"}, {"NAZEV", "a"}});
  Add("11111111", "1203", {{"JMENO", "Gama"}, {"NAZEV", "c"}});
  // Statement A's JMENO is IN2: the answer's value for it is refused with a box.
  GotoRec(Complex(), FindStatementRecord(CurrentTask, {"25596641", "1203"}));
  char type = 0;
  int32_t number = 0;
  uint8_t decimals = 0, length = 0;
  ASSERT_NE(FieldInfoByName(Complex(), "JMENO", type, number, decimals, length), nullptr);
  SetValIN(number, '2');
  MarkRecordModified(Complex());
  PostRecord(Complex());
  ASSERT_TRUE(CommitComplex(Complex()));
  PlaceFieldsAndHandOverAutomatically();
  testkit::WriteWholeFile(dir / "first.ans", "vykaz_data=1,1\r\n jm_vyk=\"vyk\"\r\n ident=\"25596641\",\"1203\"\r\n"
                                             " pole_data=2\r\n  JMENO=\"Omega\"\r\n  NAZEV=\"Zeta\"\r\n *\r\n");
  testkit::WriteWholeFile(dir / "second.ans", "vykaz_data=1,1\r\n jm_vyk=\"vyk\"\r\n ident=\"11111111\",\"1203\"\r\n"
                                              " pole_data=1\r\n  NAZEV=\"Beta\"\r\n *\r\n");
  IForeignLink* link = nullptr;
  TStatementManager m;
  ASSERT_NO_FATAL_FAILURE(HandOverAll(m, link));
  // The second answer comes while the first answer's refusal box is open
  // (a modal box runs the event loop that delivers the bus signal).
  struct AnsweringUi : ui::ScriptedUi {
    std::function<void()> meanwhile;
    ui::Button Message(const ui::MessageRequest& r) override {
      if (meanwhile && r.icon == ui::Icon::Error) std::exchange(meanwhile, nullptr)();
      return ui::ScriptedUi::Message(r);
    }
  } boxes;
  boxes.meanwhile = [&] { link->onChange(dir / "second.ans"); };
  link->onChange(dir / "first.ans");
  EXPECT_EQ(boxes.meanwhile, nullptr) << "the refusal box was not shown";
  for (const auto& t : boxes.Texts()) std::printf("box: %s\n", Cp1250ToUtf8(t).c_str());
  GotoRec(Complex(), FindStatementRecord(CurrentTask, {"25596641", "1203"}));
  EXPECT_EQ(Get("JMENO"), "Alfa" + std::string(16, ' '));
  EXPECT_EQ(Get("NAZEV"), "Zeta  ");
  GotoRec(Complex(), FindStatementRecord(CurrentTask, {"11111111", "1203"}));
  EXPECT_EQ(Get("JMENO"), "Gama" + std::string(16, ' '));
  EXPECT_EQ(Get("NAZEV"), "Beta  ");
}

// The same for an answer that comes while the next request is handed over
// (its box about the request written open): the answer is read after the box.
TEST_F(AnswersInTurn, AnAnswerArrivingWhileARequestIsHandedOverWaitsForIt) {
  Add("11111111", "1203", {{"JMENO", "Gama"}, {"NAZEV", "c"}});
  PlaceFieldsAndHandOverAutomatically();
  testkit::WriteWholeFile(dir / "second.ans", "vykaz_data=1,1\r\n jm_vyk=\"vyk\"\r\n ident=\"11111111\",\"1203\"\r\n"
                                              " pole_data=1\r\n  NAZEV=\"Beta\"\r\n *\r\n");
  IForeignLink* link = nullptr;
  TStatementManager m;
  ASSERT_NO_FATAL_FAILURE(HandOverAll(m, link));
  struct AnsweringUi : ui::ScriptedUi {
    std::function<void()> meanwhile;
    ui::Button Message(const ui::MessageRequest& r) override {
      if (meanwhile && Cp1250ToUtf8(r.text).find("Data byla zapsána") != std::string::npos)
        std::exchange(meanwhile, nullptr)();
      return ui::ScriptedUi::Message(r);
    }
  } boxes;
  boxes.meanwhile = [&] { link->onChange(dir / "second.ans"); };
  QvoParam->FrgManual = true;
  QvoParam->FrgManDir = dir / "manual.req";
  m.HandOverSelected(nullptr);
  EXPECT_EQ(boxes.meanwhile, nullptr) << "the box about the request was not shown";
  const std::vector<std::string> texts = boxes.MessageTexts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_NE(texts[0].find("Data byla zapsána"), std::string::npos) << texts[0];
  EXPECT_EQ(texts[1], "Bylo importováno do 1 vět !");
  GotoRec(Complex(), FindStatementRecord(CurrentTask, {"11111111", "1203"}));
  EXPECT_EQ(Get("NAZEV"), "Beta  ");
}

// An internal error ends the action half-way (its box was shown): the
// answer that came while the action asked its question is not read on the
// way out, over a state the action left unfinished, but by the next action
// when that ends, here a delete the user refuses.
TEST_F(AnswersInTurn, AnAnswerWaitingForAnActionThatAnInternalErrorEndsIsNotRead) {
  Add("11111111", "1203", {{"JMENO", "Gama"}, {"NAZEV", "c"}});
  PlaceFieldsAndHandOverAutomatically();
  testkit::WriteWholeFile(dir / "second.ans", "vykaz_data=1,1\r\n jm_vyk=\"vyk\"\r\n ident=\"11111111\",\"1203\"\r\n"
                                              " pole_data=1\r\n  NAZEV=\"Beta\"\r\n *\r\n");
  IForeignLink* link = nullptr;
  TStatementManager m;
  ASSERT_NO_FATAL_FAILURE(HandOverAll(m, link));
  struct StoppingUi : ui::ScriptedUi {
    std::function<void()> meanwhile;
    bool stop = true;
    ui::YesNoAnswer AskYesNo(const ui::YesNoRequest& r) override {
      if (meanwhile) std::exchange(meanwhile, nullptr)();
      if (std::exchange(stop, false)) throw EInternalError(9999, "stop");
      return ui::ScriptedUi::AskYesNo(r);
    }
  } asking;
  asking.meanwhile = [&] { link->onChange(dir / "second.ans"); };
  EXPECT_THROW(m.DeleteSelected(), EInternalError);
  EXPECT_EQ(asking.meanwhile, nullptr) << "the delete question was not asked";
  EXPECT_TRUE(asking.MessageTexts().empty()) << asking.MessageTexts().front();
  GotoRec(Complex(), FindStatementRecord(CurrentTask, {"11111111", "1203"}));
  EXPECT_EQ(Get("NAZEV"), "c     ");
  asking.Queue(ui::YesNoAnswer::No);
  m.DeleteSelected();
  EXPECT_EQ(asking.MessageTexts(), std::vector<std::string>{"Bylo importováno do 1 vět !"});
  GotoRec(Complex(), FindStatementRecord(CurrentTask, {"11111111", "1203"}));
  EXPECT_EQ(Get("NAZEV"), "Beta  ");
}

// Reading an answer is an action of its own: an internal error there (its
// box shown) ends that reading alone, also where the reading runs as an
// action ends, and the next answer is read as ever.
TEST_F(AnswersInTurn, AnInternalErrorWhileAnAnswerIsReadEndsThatReadingAlone) {
  Add("11111111", "1203", {{"JMENO", "Gama"}, {"NAZEV", "c"}});
  PlaceFieldsAndHandOverAutomatically();
  testkit::WriteWholeFile(dir / "first.ans", "vykaz_data=1,1\r\n jm_vyk=\"vyk\"\r\n ident=\"11111111\",\"1203\"\r\n"
                                             " pole_data=1\r\n  NAZEV=\"Beta\"\r\n *\r\n");
  testkit::WriteWholeFile(dir / "second.ans", "vykaz_data=1,1\r\n jm_vyk=\"vyk\"\r\n ident=\"11111111\",\"1203\"\r\n"
                                              " pole_data=1\r\n  NAZEV=\"Delta\"\r\n *\r\n");
  IForeignLink* link = nullptr;
  TStatementManager m;
  ASSERT_NO_FATAL_FAILURE(HandOverAll(m, link));
  // The answer comes while the delete question is open; the user refuses
  // the delete, and the box after the reading raises an internal error.
  struct FailingUi : ui::ScriptedUi {
    std::function<void()> meanwhile;
    int failures = 1;
    ui::YesNoAnswer AskYesNo(const ui::YesNoRequest&) override {
      if (meanwhile) std::exchange(meanwhile, nullptr)();
      return ui::YesNoAnswer::No;
    }
    ui::Button Message(const ui::MessageRequest& r) override {
      const ui::Button b = ui::ScriptedUi::Message(r);
      if (failures > 0 && Cp1250ToUtf8(r.text).find("importováno") != std::string::npos) {
        --failures;
        throw EInternalError(9999, "stop");
      }
      return b;
    }
  } boxes;
  boxes.meanwhile = [&] { link->onChange(dir / "first.ans"); };
  EXPECT_NO_THROW(m.DeleteSelected());
  EXPECT_EQ(boxes.meanwhile, nullptr) << "the delete question was not asked";
  link->onChange(dir / "second.ans");
  EXPECT_EQ(boxes.MessageTexts(), (std::vector<std::string>{"Bylo importováno do 1 vět !", "Bylo importováno do 1 vět !"}));
  GotoRec(Complex(), FindStatementRecord(CurrentTask, {"11111111", "1203"}));
  EXPECT_EQ(Get("NAZEV"), "Delta ");
}

}  // namespace
}  // namespace qvo::editortest
