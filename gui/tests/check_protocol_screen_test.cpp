// A check run whose protocol goes to the screen: the protocol's window parts
// fill the main window's panel, page-wise stops wait for "Pokračuj", and
// "Přeruš" asks whether to break the run off (the run waits at the page
// stop, it is not unattended); Yes breaks it off.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTimer>

#include "common/failure.h"
#include "common/helpline.h"
#include "gui/mainwindow.h"
#include "gui/protokol_view.h"
#include "gui/qtext.h"
#include "lang/checkrun.h"
#include "lang/evaluator.h"
#include "lang/progtypes.h"
#include "platform/cp1250.h"
#include "platform/scripted_ui.h"
#include "shell/ports.h"
#include "tasks/taskrec.h"
#include "testkit/check_task.h"
#include "testkit/process.h"
#include "testkit/program_builder.h"

using namespace qvo;
using namespace qvo::qt;

namespace {

// Per record: "Záporný obrat ve výkazu IČO <ICO>".
std::vector<uint8_t> ListingProgram(const testkit::CheckTask& t) {
  enum : uint8_t { WRITELN = 10 };
  testkit::ProgramBuilder pb;
  const int ref = pb.TaskRef(t.name, 0, t.period);
  const int ico = pb.TaskField("ICO", kTypeChar, uint8_t(ref), 1, uint32_t(t.Offset(1)), 8);
  const int text = pb.Expr({pb.LitText(Cz("Záporný obrat ve výkazu IČO "))});
  // The result is not kept, but the order matters: the statement below takes two expressions
  // starting at text, and this is the second, the record's ICO.
  pb.Expr({pb.Var(ico)});
  const int line = pb.Statement(WRITELN, 2, text);
  pb.TextBlock("*", Cz("Kontrola zkušební úlohy"));
  pb.Sections(1, 0, line);
  return pb.Member();
}

// The view as the program makes it, telling the test when the first button
// changes its caption and when "Konec" shows.
class WatchedView : public QtProtokolView {
 public:
  using QtProtokolView::QtProtokolView;
  std::function<void(const std::string&)> onCaption;
  std::function<void()> onEnd;
  // The base class acts first, so the callback finds the caption already changed and may click the
  // button.
  void SetFirstButtonCaption(const std::string& cp1250) override {
    QtProtokolView::SetFirstButtonCaption(cp1250);
    if (onCaption) onCaption(cp1250);
  }
  void ShowEndButton() override {
    QtProtokolView::ShowEndButton();
    if (onEnd) onEnd();
  }
};

// The line end after each row keeps a search from matching across two rows.
std::string ScreenText(QtProtokolView& v) {
  std::string out;
  for (int r = 0; r < v.Screen().rows(); ++r) out += std::string(v.Screen().Row(r)) + "\n";
  return out;
}

class CheckProtocolOnScreen : public ::testing::Test {
 protected:
  // The fields and the program must be set before Write, and the task activated before records can
  // be added to CurrentTask. The records get ICO 27082440 to 27082589, each with a negative OBRAT.
  void SetUp() override {
    task.fields = {{"ICO", 'C', 8}, {"OBRAT", 'I', 4}};
    task.module.keys.push_back({"ICO", 8, 0});
    task.program = ListingProgram(task);
    task.Write(tree.path());
    ASSERT_TRUE(task.Activate(tree.path()));
    for (int i = 0; i < kRecords; ++i)
      ASSERT_TRUE(testkit::CheckTask::Add(CurrentTask->Complex.get(),
                                         {{"ICO", std::to_string(27082440 + i)}, {"OBRAT", "-5"}}));
    ASSERT_TRUE(testkit::CheckTask::Commit(CurrentTask->Complex.get()));
    ResetShellPorts();
    ui::SetUi(&ui);
  }
  void TearDown() override {
    // The factory's lambda holds references to the test's locals, so it must not stay installed
    // after the test.
    SetProtokolViewFactory(nullptr);
    ui::SetUi(nullptr);
    ResetShellPorts();
    ResetHelpLine();
    testkit::CheckTask::Deactivate();
    ResetFailureState();
  }
  // Enough lines to need more than one page, which the checks on the first page and on the number
  // of stops rely on.
  static constexpr int kRecords = 150;
  testkit::TempDir tree;
  testkit::CheckTask task;
  ui::ScriptedUi ui;
};

TEST_F(CheckProtocolOnScreen, FillsTheMainWindowsPanelPagesAndBreaksOffAtAnInterrupt) {
  // The last record's line, ending in 27082589; finding it tells whether the protocol ran to its
  // end.
  const std::string last = Cz("Záporný obrat ve výkazu IČO ") + std::to_string(27082440 + kRecords - 1);
  const std::string question = Cz("Opravdu si přejete přerušit zpracování ?");
  struct Case {
    bool pageWise, interrupt;
  };
  for (const Case c : {Case{true, false}, Case{false, false}, Case{true, true}}) {
    SCOPED_TRACE(::testing::Message() << "pageWise " << c.pageWise << " interrupt " << c.interrupt);
    ui.Clear();
    TFMain main;
    main.resize(800, 600);
    main.show();
    QWidget* panel = main.Panel();
    WatchedView* view = nullptr;
    int stops = 0;
    QRect panelAtStop, frameAtStop, screenAtStop;
    std::string firstPage, atEnd;
    bool endVisible = false;
    // The view belongs to the caller through the returned pointer; the test keeps only a plain
    // pointer to look at it.
    SetProtokolViewFactory([&](const std::string& caption, bool* cont, bool* intr) {
      auto v = std::make_unique<WatchedView>(caption, cont, intr, panel);
      view = v.get();
      v->onCaption = [&](const std::string& text) {
        if (text != Cz("Pokračuj")) return;
        // Only the first stop is recorded: later pages would overwrite the text and the geometry
        // checked below.
        if (++stops == 1) {
          firstPage = ScreenText(*view);
          panelAtStop = panel->rect();
          frameAtStop = view->widget()->geometry();
          screenAtStop = view->screenWidget()->geometry();
        }
        if (c.interrupt) {
          // Clicked directly inside the callback; the question it raises takes the Yes queued
          // before the run.
          view->panel()->interrupt->click();
        } else {
          // A person reads the page, then goes on.
          QTimer::singleShot(0, view->panel()->stop, &QPushButton::click);
        }
      };
      v->onEnd = [&] {
        endVisible = view->panel()->end->isVisible() && view->screenWidget()->isVisible();
        atEnd = ScreenText(*view);
        // The parts follow the panel's size.
        main.resize(900, 700);
        // Lets pending layout events through before the geometry is compared.
        QApplication::processEvents();
        EXPECT_EQ(view->widget()->geometry(), panel->rect());
        // Ends the wait at the finished protocol, so that RunCheckProgram can return.
        view->panel()->end->click();
      };
      return v;
    });
    ui::ProtOutputChoice choice;
    choice.pageWise = c.pageWise;
    // Answers are queued before the run, in the order they are asked for: first the output choice,
    // then the Yes to the interrupt question.
    ui.Queue(choice);
    if (c.interrupt) ui.Queue(ui::YesNoAnswer::Yes);
    int32_t count = 0;
    RunCheckProgram("kontrola", task.Library(tree.path()), 2, count, false, "kontrola");
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(endVisible);
    EXPECT_EQ(Cp1250ToUtf8(ErrorText), "");
    // A text left by a failed check must not carry over into the next case.
    ErrorText.clear();
    if (!c.pageWise) {
      // Without page stops the caption never becomes "Pokračuj", and the text at the end must hold
      // the last record.
      EXPECT_EQ(stops, 0);
      EXPECT_NE(atEnd.find(last), std::string::npos) << Cp1250ToUtf8(atEnd);
      continue;
    }
    ASSERT_GE(stops, 1);
    // Caption 20 px on top, buttons 25 px at the bottom, the screen between.
    const QRect p = panelAtStop;
    EXPECT_EQ(frameAtStop, p);
    // 45 is the 20 px caption plus the 25 px of buttons: a panel 600 high leaves a screen 555
    // high, from y 20 to 575.
    EXPECT_EQ(screenAtStop, QRect(0, 20, p.width(), p.height() - 45));
    EXPECT_NE(firstPage.find(Cz("Záporný obrat ve výkazu IČO 27082440")), std::string::npos)
        << Cp1250ToUtf8(firstPage);
    EXPECT_EQ(firstPage.find(last), std::string::npos);
    const auto& texts = ui.Texts();
    // The question must appear in the interrupted case and must not in the one that goes on.
    const bool asked = std::find(texts.begin(), texts.end(), question) != texts.end();
    EXPECT_EQ(asked, c.interrupt) << ::testing::PrintToString(texts);
    // Going on shows the rest; the interrupt drops it.
    EXPECT_EQ(atEnd.find(last) != std::string::npos, !c.interrupt) << Cp1250ToUtf8(atEnd);
    // At least one more stop must follow the first when the run goes on; after an interrupt no
    // further stop is required.
    if (!c.interrupt) EXPECT_GE(stops, 2);
  }
}

}  // namespace
