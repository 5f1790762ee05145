// The rebuild of a task's indexes (Alt+U in the editor) holds the event loop
// while it runs: the main window's help line shows the rebuild's text during
// the run, painted without the event loop.
#include <QApplication>
#include <QLabel>
#include <QPaintEvent>

#include "common/helpline.h"
#include "common/hooks.h"
#include "editor/keysearch.h"
#include "gui/mainwindow.h"
#include "gui/qtext.h"
#include "shell/ports.h"
#include "testkit/editor/statement_fixture.h"

namespace qvo::editortest {
namespace {

// Records the text a label shows each time it is painted.
class PaintedTexts : public QObject {
 public:
  explicit PaintedTexts(QLabel* label) : label_(label) { label->installEventFilter(this); }
  bool eventFilter(QObject* o, QEvent* e) override {
    if (o == label_ && e->type() == QEvent::Paint) texts.push_back(qt::FromQ(label_->text()));
    return false;
  }
  std::vector<std::string> texts;

 private:
  QLabel* label_;
};

class IndexRebuildStatus : public EditorTest {
 protected:
  void TearDown() override {
    ResetHelpLine();
    ResetShellPorts();
    EditorTest::TearDown();
  }
};

TEST_F(IndexRebuildStatus, TheHelpLineShowsTheRebuildWhileItRuns) {
  Install(Task("vyk", "vyk.v01"));
  for (const char* period : {"1203", "1206", "1209"}) Add("25596641", period);
  const std::string text = Cz("Provádí se obnova všech indexů v multiindexovém souboru");
  {
    qt::TFMain w;
    w.show();
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    SetHelpLine("before");
    QLabel* line = nullptr;
    for (QLabel* l : w.findChildren<QLabel*>())
      if (l->text() == "before") line = l;
    ASSERT_NE(line, nullptr);
    PaintedTexts painted(line);
    RebuildIndexes(CurrentTask, false);
    // No event was handled: only a paint made during the run is recorded.
    EXPECT_NE(std::find(painted.texts.begin(), painted.texts.end(), text), painted.texts.end())
        << painted.texts.size();
    EXPECT_EQ(qt::FromQ(line->text()), "before");
  }
  // The window gone, a run notifies nothing of it.
  HookBeginWork();
  HookShowPercent(50);
  HookEndWork();
}

}  // namespace
}  // namespace qvo::editortest
