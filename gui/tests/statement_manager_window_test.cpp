// The statement management window offscreen: the select buttons under the
// navigator's lists with their hints, the selection shown, the navigator's
// requests, the new-statement area or the individual distribution's label,
// and an empty task or a failed index.
#include <QApplication>
#include <filesystem>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "db/engine.h"
#include "editor/formlibport.h"
#include "formlib/kzor32.h"
#include "editor/statmanager.h"
#include "testkit/editor/statement_fixture.h"
#include "testkit/entryform.h"
#include "testkit/kzortree.h"
#include "gui/editor_keys.h"
#include "gui/navigators.h"
#include "gui/qtext.h"
#include "gui/statement_manager.h"
#include "gui/tests/gui_helpers.h"
#include "gui/tests/window_input.h"
#include "platform/cp1250.h"
#include "testkit/process.h"
#include "shell/ports.h"
#include "common/helpline.h"
#include "tasks/statline.h"

namespace qvo::editortest {
namespace {

using qt::Qz;
using qt::ToQ;

class ManagerWindow : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(Install(Task("vyk", "vyk.v01")));
    QvoParam = std::make_unique<TQvoParam>();
    QvoParam->Rocnik = "2012";
  }
  void AddThree() {
    for (const char* ico : {"25596641", "11111111"}) Add(ico, "1203");
    Add("25596641", "1204");
  }
  static QString Tip(QPushButton* b) { return b->toolTip(); }
};

TEST_F(ManagerWindow, SelectButtonsFollowTheNavigatorWithTheirHints) {
  AddThree();
  TStatementManager m;
  qt::TFQvoAddVyk w(m);
  EXPECT_EQ(w.windowTitle(), ToQ(Cz("Správa výkazů ") + CurrentTask->Caption.substr(0, 34)));
  EXPECT_GE(w.width(), 418);
  qt::TDataEditINavig* nav = w.navigator();
  ASSERT_NE(nav, nullptr);
  for (int c = 1; c <= 2; ++c) {
    EXPECT_EQ(w.selectButton(c)->x(), nav->x() + nav->ComponentLeft(c)) << c;
    EXPECT_EQ(w.selectButton(c)->size(), QSize(50, 20));
  }
  EXPECT_EQ(Tip(w.selectButton(1)), Qz("Budou vybrány všechny výkazy s ICO=11111111 !"));
  EXPECT_EQ(Tip(w.selectButton(2)), Qz("Bude vybrán výkaz s ICO=11111111, OBDOBI=1203 !"));
  EXPECT_EQ(Tip(w.button("ButVybVse")), Qz("Budou vybrány všechny výkazy !"));
  // The navigator picks another respondent: the request comes as kind 1.
  nav->pick(1, 1);
  QApplication::processEvents();
  EXPECT_EQ(m.Index()->Component(1).Shown, "25596641");
  EXPECT_EQ(Tip(w.selectButton(1)), Qz("Budou vybrány všechny výkazy s ICO=25596641 !"));
  w.selectButton(1)->click();
  EXPECT_EQ(w.list()->count(), 2);
  EXPECT_EQ(w.list()->item(0)->text(), "ICO=25596641, OBDOBI=1203");
  EXPECT_EQ(w.count()->text(), "2");
  w.button("ButVybVse")->click();
  w.button("ButVybVse")->click();
  EXPECT_EQ(w.count()->text(), "3");
  // A re-order by a drop: the period first; the buttons move with the lists.
  nav->reorderByDrop(2, 0);
  QApplication::processEvents();
  EXPECT_EQ(m.Index()->Order[1], 2);
  for (int c = 1; c <= 2; ++c) EXPECT_EQ(w.selectButton(c)->x(), nav->x() + nav->ComponentLeft(c)) << c;
  EXPECT_LT(w.selectButton(2)->x(), w.selectButton(1)->x());
  // The lines selected before show the new order too.
  ASSERT_EQ(w.list()->count(), 3);
  EXPECT_EQ(w.list()->item(0)->text(), "OBDOBI=1203, ICO=25596641");
  w.list()->setCurrentRow(0);
  w.button("Vyrad1But")->click();
  EXPECT_EQ(w.count()->text(), "2");
  w.button("VyradVseBut")->click();
  EXPECT_EQ(w.list()->count(), 0);
  EXPECT_EQ(w.count()->text(), "0");
  EXPECT_TRUE(ui.Texts().empty()) << ::testing::PrintToString(ui.Texts());
}

// The window as the user's mouse drives it through the window system: the
// period's list dragged before the IČO's puts the lists and their select
// buttons in the new order; "všechno", a line clicked and "vyřadit" remove
// that line.
TEST_F(ManagerWindow, TheMouseReordersTheListsAndRemovesAPickedLine) {
  namespace wi = qt::testing;
  AddThree();
  TStatementManager m;
  qt::TFQvoAddVyk w(m);
  w.show();
  qt::TDataEditINavig* nav = w.navigator();
  QComboBox* period = nav->list(2);
  const QPoint from(8, period->height() / 2);
  wi::MousePress(period, from);
  wi::MouseMove(period, from - QPoint(QApplication::startDragDistance() + 2, 0));
  const QPoint drop = period->mapFrom(nav, QPoint(2, from.y()));
  wi::MouseMove(period, drop);
  wi::MouseRelease(period, drop);
  QApplication::processEvents();
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  EXPECT_EQ(m.Index()->Order[1], 2);
  EXPECT_LT(nav->ComponentLeft(2), nav->ComponentLeft(1));
  EXPECT_LT(w.selectButton(2)->x(), w.selectButton(1)->x());
  wi::Click(w.button("ButVybVse"), QPoint(5, 5));
  ASSERT_EQ(w.list()->count(), 3);
  const QString picked = w.list()->item(1)->text();
  wi::Click(w.list()->viewport(), w.list()->visualItemRect(w.list()->item(1)).center());
  wi::Click(w.button("Vyrad1But"), QPoint(5, 5));
  ASSERT_EQ(w.list()->count(), 2);
  for (int i = 0; i < 2; ++i) EXPECT_NE(w.list()->item(i)->text(), picked) << i;
  EXPECT_EQ(w.count()->text(), "2");
}

// The new-statement area as a user's mouse and keyboard fill it, through
// the window system: the number clicked into and typed,
// the month list opened with a click and a month chosen with the arrows and
// Enter, "přidat" clicked and its question answered.
TEST_F(ManagerWindow, TheEntryAreaIsFilledWithTheMouseAndTheKeys) {
  namespace wi = qt::testing;
  AddThree();
  TStatementManager m;
  qt::TFQvoAddVyk w(m);
  w.show();
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  ASSERT_EQ(w.entryControls().size(), 2u);
  auto* ico = qobject_cast<QLineEdit*>(w.entryControls()[0]);
  auto* period = qobject_cast<QComboBox*>(w.entryControls()[1]);
  ASSERT_NE(ico, nullptr);
  ASSERT_NE(period, nullptr);
  wi::Click(ico, ico->rect().center());
  for (Qt::Key k : {Qt::Key_0, Qt::Key_0, Qt::Key_0, Qt::Key_0, Qt::Key_0, Qt::Key_0, Qt::Key_1, Qt::Key_9})
    wi::Key(ico, k);
  EXPECT_EQ(ico->text(), "00000019");
  wi::Click(period, period->rect().center());
  ASSERT_NE(QApplication::activePopupWidget(), nullptr);
  for (int i = 0; i < 4; ++i) wi::Key(period, Qt::Key_Down);
  wi::Key(period, Qt::Key_Return);
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  EXPECT_EQ(period->currentText(), "1205");
  ui.Queue(ui::YesNoAnswer::Yes);
  wi::Click(w.button("ButPridat"), QPoint(5, 5));
  EXPECT_EQ(ui.Texts(), (std::vector<std::string>{Cz("Bude založen výkaz s ICO=00000019, OBDOBI=1205 ?"),
                                                  Cz("Bylo přidáno 1 výkazů !")}));
  EXPECT_EQ(LiveRecCount(Complex()), 4);
}

// Selecting more statements keeps the line the user picked in the list, and
// "vyřadit" then removes that line.
TEST_F(ManagerWindow, SelectingMoreKeepsThePickedLine) {
  AddThree();
  TStatementManager m;
  qt::TFQvoAddVyk w(m);
  w.button("ButVybVse")->click();
  ASSERT_EQ(w.list()->count(), 3);
  const QString picked = w.list()->item(2)->text();
  w.list()->setCurrentRow(2);
  w.selectButton(1)->click();
  EXPECT_EQ(w.list()->currentRow(), 2);
  w.button("Vyrad1But")->click();
  EXPECT_EQ(w.count()->text(), "2");
  ASSERT_EQ(w.list()->count(), 2);
  for (int i = 0; i < 2; ++i) EXPECT_NE(w.list()->item(i)->text(), picked) << i;
  // A line picked after a removal stays picked through the next selection.
  w.list()->setCurrentRow(0);
  w.button("ButVybVse")->click();
  EXPECT_EQ(w.list()->currentRow(), 0);
}

TEST_F(ManagerWindow, TheEntryAreaAddsAStatementOrTheLabelStandsInItsPlace) {
  AddThree();
  {
    TStatementManager m;
    qt::TFQvoAddVyk w(m);
    EXPECT_TRUE(w.button("ButPridat")->isVisibleTo(&w));
    EXPECT_EQ(w.findChild<QLabel*>("IndDistLabel"), nullptr);
    ASSERT_EQ(w.entryControls().size(), 2u);
    auto* ico = qobject_cast<QLineEdit*>(w.entryControls()[0]);
    auto* period = qobject_cast<QComboBox*>(w.entryControls()[1]);
    ASSERT_NE(ico, nullptr);
    ASSERT_NE(period, nullptr);
    EXPECT_EQ(period->count(), 12);
    EXPECT_EQ(period->itemText(0), "1201");
    ico->setText("00000019");
    period->setCurrentIndex(4);
    ui.Queue(ui::YesNoAnswer::Yes);
    w.button("ButPridat")->click();
    EXPECT_EQ(ui.Texts(), (std::vector<std::string>{Cz("Bude založen výkaz s ICO=00000019, OBDOBI=1205 ?"),
                                                    Cz("Bylo přidáno 1 výkazů !")}));
    EXPECT_EQ(LiveRecCount(Complex()), 4);
    // The new statement is the shown one and the hints say so.
    EXPECT_EQ(Tip(w.selectButton(2)), Qz("Bude vybrán výkaz s ICO=00000019, OBDOBI=1205 !"));
    EXPECT_EQ(w.navigator()->list(1)->currentText(), "00000019");
  }
  // Any individual-distribution setting but 0 hides the entry, as the
  // new-statement window then refuses to add.
  for (const int indDist : {1, 2}) {
    SCOPED_TRACE("JeIndDist " + std::to_string(indDist));
    QvoParam->JeIndDist = indDist;
    TStatementManager m;
    qt::TFQvoAddVyk w(m);
    EXPECT_FALSE(w.button("ButPridat")->isVisibleTo(&w));
    auto* label = w.findChild<QLabel*>("IndDistLabel");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), Qz("V tomto Qvo přidáváme výkazy přes hlavní menu:   Služby / Další IČO"));
    EXPECT_TRUE(w.entryControls().empty());
  }
}

// An identifier of four parts makes the navigator as wide as the window:
// "všechno" after the last select button still lies inside the window, also
// once the navigator has laid out its lists again.
TEST_F(ManagerWindow, TheAllButtonStaysInsideTheWindowOverAFourPartIdentifier) {
  testkit::CheckTask::Deactivate();
  testkit::CheckTask t = Task("vyk4", "vyk.v01");
  t.module.identDef = "ICO+OBDOBI+IKV+KONTROLYOK";
  t.module.keys.at(0).description = t.module.identDef;
  t.module.keys.at(0).length = 8 + 4 + 4 + 1;
  Install(t);
  Add("25596641", "1203", {{"IKV", "0001"}, {"KONTROLYOK", "A"}});
  Add("11111111", "1204", {{"IKV", "0002"}, {"KONTROLYOK", "N"}});
  TStatementManager m;
  qt::TFQvoAddVyk w(m);
  ASSERT_NE(m.Index(), nullptr);
  ASSERT_EQ(m.Index()->Count, 4);
  QPushButton* all = w.button("ButVybVse");
  auto inside = [&](const char* when) {
    SCOPED_TRACE(when);
    EXPECT_LE(all->x() + all->width(), w.width());
    for (int c = 1; c <= 4; ++c) {
      EXPECT_LE(w.selectButton(c)->x() + w.selectButton(c)->width(), all->x()) << c;
      EXPECT_EQ(w.selectButton(c)->x(), w.navigator()->x() + w.navigator()->ComponentLeft(c)) << c;
    }
  };
  inside("opened");
  w.navigator()->pick(1, 1);
  QApplication::processEvents();
  inside("after a pick");
}

// Over data that may only be read the add button makes nothing: the box
// names the data file before anything is asked, no count is shown, and the
// values typed stay in the entry area.
TEST_F(ManagerWindow, OverReadOnlyDataTheAddButtonIsRefusedNamingTheFile) {
  AddThree();
  TStatementManager m;
  qt::TFQvoAddVyk w(m);
  auto* ico = qobject_cast<QLineEdit*>(w.entryControls()[0]);
  ASSERT_NE(ico, nullptr);
  ico->setText("00000019");
  const std::string data = BTDataFileName(Complex()->FileBlock);
  Complex()->ReadOnlyFile = true;  // as an opening of a file that may only be read sets it
  ui.Clear();
  ui.Queue(ui::Button::Ok);
  w.button("ButPridat")->click();
  Complex()->ReadOnlyFile = false;
  EXPECT_EQ(ui.Texts(), (std::vector<std::string>{Cz("Výkazy nebyly založeny: datový komplex ") + data +
                                                  Cz(" je jen pro čtení.")}));
  EXPECT_EQ(LiveRecCount(Complex()), 3);
  EXPECT_EQ(ico->text(), "00000019");
}

TEST_F(ManagerWindow, DeletingRefillsTheNavigator) {
  AddThree();
  TStatementManager m;
  qt::TFQvoAddVyk w(m);
  w.selectButton(1)->click();  // 11111111
  ui.Queue(ui::YesNoAnswer::Yes);
  w.button("ZrusBut")->click();
  EXPECT_EQ(ui.Texts().back(), Cz("Bylo zrušeno 1 výkazů !"));
  EXPECT_EQ(w.count()->text(), "0");
  EXPECT_EQ(w.navigator()->list(1)->count(), 1);
  EXPECT_EQ(w.navigator()->list(1)->currentText(), "25596641");
  EXPECT_EQ(Tip(w.selectButton(1)), Qz("Budou vybrány všechny výkazy s ICO=25596641 !"));
}

// The main window's status line shows the statements' count: a statement
// added or deleted in the window changes it at once.
TEST_F(ManagerWindow, AddingAndDeletingRenewTheStatusLinesCount) {
  AddThree();
  RegisterStatLineSections({"", "", ""}, [](const std::vector<std::string>&) {});
  ShowTaskStatus(CurrentTask);
  ASSERT_NE(StatLineSections()[0].find("/3"), std::string::npos) << StatLineSections()[0];
  TStatementManager m;
  qt::TFQvoAddVyk w(m);
  qobject_cast<QLineEdit*>(w.entryControls()[0])->setText("00000019");
  ui.Queue(ui::YesNoAnswer::Yes);
  w.button("ButPridat")->click();
  ASSERT_EQ(LiveRecCount(Complex()), 4);
  EXPECT_NE(StatLineSections()[0].find("/4"), std::string::npos) << StatLineSections()[0];
  w.selectButton(1)->click();
  ui.Queue(ui::YesNoAnswer::Yes);
  w.button("ZrusBut")->click();
  ASSERT_EQ(LiveRecCount(Complex()), 3);
  EXPECT_NE(StatLineSections()[0].find("/3"), std::string::npos) << StatLineSections()[0];
}

// Menu command 186 opens the window over the main window, also when the
// desktop made another window active (or none, without a window manager).
TEST_F(ManagerWindow, OpensOverTheMainWindow) {
  QWidget main;
  main.setGeometry(300, 200, 700, 600);
  main.show();
  QWidget other;
  other.setGeometry(0, 0, 200, 100);
  other.show();
  QApplication::setActiveWindow(&other);
  const auto port = ExchangePort().ShowStatementManager;
  qt::InstallStatementManagerWindow([&main]() -> QWidget* { return &main; });
  QRect shown;
  QWidget* parent = nullptr;
  qt::testing::WhenModal([&](QWidget* w) {
    shown = w->frameGeometry();
    parent = w->parentWidget();
    static_cast<QDialog*>(w)->reject();
  });
  TStatementManager m;
  StatementManagerWindow()(m);
  StatementManagerWindow() = nullptr;
  ExchangePort().ShowStatementManager = port;
  EXPECT_EQ(parent, &main);
  EXPECT_TRUE(main.geometry().contains(shown)) << shown.x() << "," << shown.y() << " " << shown.width() << "x"
                                               << shown.height();
}

// "předat" opens the task's real form from its archive through the form
// library, which measures it on the window it is given: the window's own
// native window, as the editor gives its own. The request is then written,
// in the manual and in the automatic hand-over.
TEST_F(ManagerWindow, HandingOverOpensTheRealFormAndWritesTheRequest) {
  const std::vector<int> codes = UseRealForm({{"JMENO", "Jméno", 60, 20, 40, 7}});
  testkit::kzortree::ZipTree(dir / "forms/", dir / "vyk.zip", false);
  BindFormLibrary();  // the program's own opener: the task's archive in the user folder
  Add("25596641", "1203", {{"JMENO", "Alfa"}});
  SetPlaces(CurrentTask, {{"JMENO", 1, codes[0], 0, 0, 60, 20, 40, 7, "JMENO"}});
  std::filesystem::create_directory(dir / "ven");
  QvoParam->FrgManDir = dir / "ven";
  QvoParam->FrgAutDir = dir / "auto.req";
  QvoParam->FrgDdeService = "";  // no link: the automatic hand-over stops after the file
  TStatementManager m;
  qt::TFQvoAddVyk w(m);
  w.show();
  ASSERT_NE(w.windowHandle(), nullptr);
  w.button("ButVybVse")->click();
  for (const bool manual : {true, false}) {
    QvoParam->FrgManual = manual;
    ui.Clear();
    w.button("PredatBut")->click();
    const std::string file = manual ? dir / "ven/vyk.req" : dir / "auto.req";
    const std::string request = testkit::ReadWholeFile(file);
    EXPECT_NE(request.find("JMENO"), std::string::npos) << manual << ": " << request;
    EXPECT_NE(request.find("Alfa"), std::string::npos) << manual << ": " << request;
    for (const std::string& text : ui.Texts())
      EXPECT_EQ(text.find(Cz("Nebylo možno založit kontext")), std::string::npos) << Cp1250ToUtf8(text);
    if (manual)
      EXPECT_EQ(ui.Texts(), std::vector<std::string>{Cz("Data byla zapsána do souboru ") + file +
                                                     Cz(". Další akce nad cizím informačním systémem je nutno "
                                                        "provést ručně.")});
  }
  UzavriPozadiKzor();
}

// An empty task offers nothing to select: the hints say so and "všechno"
// selects nothing.
TEST_F(ManagerWindow, AnEmptyTaskHasNothingToSelect) {
  TStatementManager m;
  qt::TFQvoAddVyk w(m);
  ASSERT_NE(w.navigator(), nullptr);
  for (int c = 1; c <= 2; ++c) EXPECT_EQ(Tip(w.selectButton(c)), Qz("Není co vybírat !")) << c;
  EXPECT_EQ(Tip(w.button("ButVybVse")), Qz("Není co vybírat !"));
  w.button("ButVybVse")->click();
  EXPECT_EQ(w.list()->count(), 0);
  EXPECT_EQ(w.count()->text(), "0");
  w.selectButton(1)->click();
  w.button("ExportBut")->click();
  EXPECT_EQ(ui.Texts(), (std::vector<std::string>{Cz("Nebylo nic vybráno !"), Cz("Nebylo nic vybráno !")}));
}

}  // namespace
}  // namespace qvo::editortest
