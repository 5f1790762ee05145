#include "gui/mainwindow.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include "common/failure.h"
#include "common/helpline.h"
#include "common/statusfile.h"
#include "gui/qt_ui.h"
#include "gui/qtext.h"
#include "gui/tests/window_input.h"
#include "platform/cp1250.h"
#include "platform/scripted_ui.h"
#include "shell/ports.h"
#include "shell/qvoparam.h"
#include "testkit/process.h"

using namespace qvo;
using namespace qvo::qt;
using qvo::testkit::TempDir;
using qvo::testkit::WriteWholeFile;

namespace {

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFailureState();
    ResetShellPorts();
    ResetStatusData();
    UserFolder = dir.path();
    CreateProgramParams();
    EditorPort().OpenDataEditor = [this](bool, bool) { calls.push_back("open"); };
    EditorPort().CloseDataEditor = [this] { calls.push_back("close"); };
  }
  void TearDown() override {
    FreeProgramParams();
    ResetShellPorts();
    ResetHelpLine();
  }
  // Captions of the bar's menus and their actions ("-" marks disabled).
  static std::vector<std::string> Bar(QMenuBar* bar) {
    std::vector<std::string> out;
    for (QAction* top : bar->actions()) {
      out.push_back(FromQ(top->text()) + (top->isEnabled() ? "" : " -"));
      if (QMenu* m = top->menu())
        for (QAction* a : m->actions()) out.push_back("  " + FromQ(a->text()) + (a->isEnabled() ? "" : " -"));
    }
    return out;
  }
  void Flush() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
  }
  TempDir dir;
  ui::ScriptedUi ui;
  std::vector<std::string> calls;
};

TEST_F(MainWindowTest, MenuBarShowsTheModelAndIsRebuiltAfterEachCommand) {
  TFMain w;
  w.BuildMainMenu();
  QMenuBar* bar = w.menuBar();
  EXPECT_FALSE(bar->isNativeMenuBar());
  std::vector<std::string> shown = Bar(bar);
  ASSERT_EQ(shown.size(), 17u);
  EXPECT_EQ(shown[0], Cz("&Služby"));
  EXPECT_EQ(shown[2], "  &Proxy");             // offered whether its window is there or not
  EXPECT_EQ(shown[11], Cz("  &Pořízení dat"));
  EXPECT_EQ(shown[15], Cz("Ná&pověda"));

  // A posted command: the menu is gone while it runs and back afterwards,
  // with the Texty rows that appeared meanwhile.
  int done = 0;
  w.onCommandDone = [&] { ++done; };
  QvoParam->MenuTexts = {{"a.txt", "Texty A"}};
  size_t duringCommand = 99;
  MainWindowPort().ShowAbout = [&] { duringCommand = bar->actions().size(); };
  w.PostMessage(WM_MAIN_MENU_COMMAND, 194, 0);
  Flush();
  EXPECT_EQ(done, 1);
  EXPECT_EQ(duringCommand, 0u);
  shown = Bar(bar);
  EXPECT_EQ(shown[15], "&Texty");
  EXPECT_EQ(shown[16], "  &Texty A");
}

// A window destroyed without its close (a start that never showed it) takes
// its help line and status sections with it: what is set afterwards is only
// kept, not written into its freed labels.
TEST_F(MainWindowTest, AWindowDestroyedUnclosedLeavesNoLineShowingThroughIt) {
  {
    TFMain w;
    SetHelpLine("a");
  }
  SetHelpLine(Cz("po okně"));
  SetStatLineSection(2, "x");
  EXPECT_EQ(GetHelpLine(), Cz("po okně"));
  EXPECT_TRUE(StatLineSections().empty());
}

// The menus as a user's mouse and keyboard open and choose them, through
// the window system: a click on the bar opens a menu and a click on a row
// chooses it, a click beside the menu closes it; Alt and the underlined
// letter open a menu and a letter chooses its row; where two rows share
// their letter, the letter steps between them and Enter chooses; Esc
// closes a menu without a command.
TEST_F(MainWindowTest, MenusOpenedAndChosenWithTheMouseAndTheKeys) {
  TFMain w;
  w.BuildMainMenu();
  w.show();
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  std::vector<int> ran;
  MainWindowPort().ShowAbout = [&] { ran.push_back(194); };
  InstallPort().EditProxySettings = [&] { ran.push_back(76); };
  ExchangePort().ShowEmailSettings = [&] { ran.push_back(77); };
  namespace wi = qvo::qt::testing;
  // The bar's menu and the row of that menu, by their captions.
  auto menu = [&](const char* caption) {
    for (QAction* a : w.menuBar()->actions())
      if (a->text() == QString::fromUtf8(caption)) return a;
    ADD_FAILURE() << caption;
    return w.menuBar()->actions().first();
  };
  auto row = [&](const char* top, const char* caption) {
    for (QAction* a : menu(top)->menu()->actions())
      if (a->text() == QString::fromUtf8(caption)) return a;
    ADD_FAILURE() << caption;
    return menu(top)->menu()->actions().first();
  };
  auto clickBar = [&](const char* caption) {
    wi::Click(w.menuBar(), w.menuBar()->actionGeometry(menu(caption)).center());
  };
  auto clickRow = [&](const char* top, const char* caption) {
    QMenu* m = menu(top)->menu();
    ASSERT_EQ(QApplication::activePopupWidget(), m) << caption;
    wi::Click(m, m->actionGeometry(row(top, caption)).center());
  };
  auto keys = [&](std::initializer_list<std::pair<Qt::Key, Qt::KeyboardModifiers>> ks) {
    for (const auto& [k, m] : ks) wi::Key(&w, k, m);
  };
  const Qt::KeyboardModifiers none;
  const struct {
    const char* what;
    std::function<void()> act;
    std::vector<int> ran;
  } steps[] = {
      {"mouse: Služby, O aplikaci", [&] { clickBar("&Služby"); clickRow("&Služby", "&O aplikaci"); }, {194}},
      {"mouse: Služby, then beside the menu", [&] {
         clickBar("&Služby");
         wi::Click(w.Panel(), w.Panel()->rect().center());
       }, {}},
      {"Alt+S, P", [&] { keys({{Qt::Key_S, Qt::AltModifier}, {Qt::Key_P, none}}); }, {76}},
      {"Alt+S, O, O, Enter", [&] {
         keys({{Qt::Key_S, Qt::AltModifier}, {Qt::Key_O, none}, {Qt::Key_O, none}, {Qt::Key_Return, none}});
       }, {194}},
      {"Alt+S, Down, Down, Enter", [&] {
         keys({{Qt::Key_S, Qt::AltModifier}, {Qt::Key_Down, none}, {Qt::Key_Down, none}, {Qt::Key_Return, none}});
       }, {77}},
      {"Alt+S, Esc", [&] { keys({{Qt::Key_S, Qt::AltModifier}, {Qt::Key_Escape, none}}); }, {}},
  };
  for (const auto& s : steps) {
    ran.clear();
    s.act();
    Flush();
    EXPECT_EQ(ran, s.ran) << s.what;
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << s.what;
    if (QWidget* open = QApplication::activePopupWidget()) open->close();
    EXPECT_FALSE(w.menuBar()->actions().isEmpty()) << s.what;  // rebuilt after the command
  }
}

// The window resized by the window system: the authority's message, its
// view and its two buttons are laid out again inside the work area.
TEST_F(MainWindowTest, TheMessageAreaFollowsAResizeByTheWindowSystem) {
  WriteWholeFile(dir / "vzkaz.txt", Cz("Vážení respondenti"));
  TFMain w;
  w.SendMessage(WM_MAIN_SHOW_MESSAGE, 0, 0, {});
  w.show();
  Flush();
  ASSERT_FALSE(w.MessageView()->isHidden());
  std::vector<QPushButton*> buttons;
  for (QPushButton* b : w.findChildren<QPushButton*>())
    if (!b->isHidden()) buttons.push_back(b);
  ASSERT_EQ(buttons.size(), 2u);
  // The margins of the first layout hold at every size.
  const int rightGap = w.Panel()->rect().right() - w.MessageView()->geometry().right();
  const int bottomGap = w.Panel()->rect().bottom() - buttons[0]->geometry().bottom();
  for (const QSize size : {QSize(500, 320), QSize(1200, 900), QSize(700, 500)}) {
    w.windowHandle()->resize(size);
    QTRY_COMPARE(w.size(), size);
    const QRect area = w.Panel()->rect();
    const QRect view = w.MessageView()->geometry();
    EXPECT_TRUE(area.contains(view)) << size.width();
    EXPECT_EQ(area.right() - view.right(), rightGap) << size.width();
    for (QPushButton* b : buttons) {
      EXPECT_TRUE(area.contains(b->geometry())) << size.width();
      EXPECT_EQ(area.bottom() - b->geometry().bottom(), bottomGap) << size.width();
      EXPECT_LT(view.bottom(), b->y()) << size.width();
    }
  }
}

TEST_F(MainWindowTest, EditorMessagesTakeTheMenuAwayAndBringItBack) {
  TFMain w;
  w.BuildMainMenu();
  w.SendMessage(WM_MAIN_EDITOR_BUSY, 0, 0, {});
  EXPECT_TRUE(w.EditorBusy());
  w.PostMessage(WM_MAIN_MENU_COMMAND, 193, 0);
  Flush();
  EXPECT_TRUE(w.menuBar()->actions().isEmpty());
  w.PostMessage(WM_MAIN_EDITOR_CLOSED, 0, 0);
  Flush();
  EXPECT_FALSE(w.EditorBusy());
  EXPECT_EQ(calls, std::vector<std::string>{"close"});
  EXPECT_EQ(w.menuBar()->actions().size(), 3);

  w.PostMessage(WM_MAIN_REOPEN_EDITOR, 2, 1);
  Flush();
  EXPECT_EQ(calls, (std::vector<std::string>{"close", "close", "open"}));

  w.SendMessage(WM_MAIN_TASK_LABEL, 0, 0, Cz("  Úloha připravena k práci  "));
  EXPECT_FALSE(w.TaskLabel()->isHidden());
  EXPECT_EQ(FromQ(w.TaskLabel()->text()), Cz("  Úloha připravena k práci  "));
  w.SendMessage(WM_MAIN_TASK_LABEL, 0, 0, "");
  EXPECT_TRUE(w.TaskLabel()->isHidden());
}

TEST_F(MainWindowTest, RefusedCloseThatEndedTheEditorKeepsTheMenuAfterTheNextCommand) {
  // The close question ends an open editor first; when the answer is No,
  // the editor is gone and the next command must bring the menu back.
  bool editorOpen = true;
  EditorPort().DataEditorExists = [&] { return editorOpen; };
  EditorPort().CloseDataEditor = [&] { editorOpen = false; };
  TFMain w;
  w.show();
  w.SendMessage(WM_MAIN_EDITOR_BUSY, 0, 0, {});
  ui.Queue(ui::YesNoAnswer::No);
  EXPECT_FALSE(w.close());
  Flush();
  EXPECT_FALSE(editorOpen);
  EXPECT_FALSE(w.EditorBusy());
  EXPECT_FALSE(w.menuBar()->actions().isEmpty());
  w.PostMessage(WM_MAIN_MENU_COMMAND, 193, 0);
  Flush();
  EXPECT_FALSE(w.menuBar()->actions().isEmpty());
}

TEST_F(MainWindowTest, CloseBoxDuringACommandWaitsForTheCommandToEnd) {
  // A long run keeps the window alive; its close box must not tear the tasks
  // and the engine down under the run, only after it.
  TaskServices().ShutdownTaskLayer = [this] { calls.push_back("shutdown"); };
  TFMain w;
  w.show();
  w.BuildMainMenu();
  std::vector<std::string> duringRun;
  MainWindowPort().ShowAbout = [&] {
    ui.Queue(ui::YesNoAnswer::Yes);
    w.close();  // the user's click on the close box while the run pumps messages
    duringRun = calls;
  };
  w.PostMessage(WM_MAIN_MENU_COMMAND, 194, 0);
  Flush();
  EXPECT_TRUE(duringRun.empty());
  EXPECT_EQ(calls, std::vector<std::string>{"shutdown"});
  EXPECT_FALSE(w.isVisible());
}

TEST_F(MainWindowTest, CloseBoxWhileALongActionPumpsIsCarriedOutAfterIt) {
  // The same for an action outside a menu command (the editor's runs).
  TaskServices().ShutdownTaskLayer = [this] { calls.push_back("shutdown"); };
  TFMain w;
  w.show();
  Flush();
  ui.Queue(ui::YesNoAnswer::Yes);
  QTimer::singleShot(0, &w, [&] { w.close(); });
  PumpEventsWithoutKeys();  // the action keeps the window alive
  const std::vector<std::string> duringRun = calls;
  QTest::qWait(600);
  EXPECT_TRUE(duringRun.empty());
  EXPECT_EQ(calls, std::vector<std::string>{"shutdown"});
  EXPECT_FALSE(w.isVisible());
}

TEST_F(MainWindowTest, AuthorityMessageIsPlainTextAndCanBeHiddenForGood) {
  WriteWholeFile(dir / "vzkaz.txt", Cz("<b>Vážení</b>\r\nrespondenti"));
  TFMain w;
  // Sent before the window is up, it waits for the window.
  w.SendMessage(WM_MAIN_SHOW_MESSAGE, 0, 0, {});
  EXPECT_TRUE(w.MessageView()->isHidden());
  w.show();
  Flush();
  EXPECT_FALSE(w.MessageView()->isHidden());
  EXPECT_EQ(w.MessageView()->toPlainText(), QString::fromUtf8("<b>Vážení</b>\nrespondenti"));
  // "Ok, příště již nezobrazovat !"
  for (QPushButton* b : w.findChildren<QPushButton*>())
    if (b->text() == QString::fromUtf8("Ok, příště již nezobrazovat !")) b->click();
  Flush();
  EXPECT_TRUE(w.MessageView()->isHidden());
  EXPECT_TRUE(AuthorityMessageHidden());
  w.SendMessage(WM_MAIN_SHOW_MESSAGE, 0, 0, {});
  Flush();
  EXPECT_TRUE(w.MessageView()->isHidden());
}

TEST_F(MainWindowTest, TextViewerShowsTheFileAsStored) {
  WriteWholeFile(dir / "t.txt", Cz("první\r\n\tdruhá <i>x</i>\r\n"));
  TFMain w;
  TFTxtView view(&w, Cz("Texty A"), dir / "t.txt");
  EXPECT_EQ(view.windowTitle(), QString::fromUtf8("Texty A"));
  EXPECT_EQ(view.Edit()->toPlainText(), QString::fromUtf8("první\n\tdruhá <i>x</i>"));
  QStringList s = view.Sections();
  EXPECT_EQ(s[0], "1:1     ");
  EXPECT_EQ(s[1], QString::fromUtf8("Celkem řádek: 2"));
  EXPECT_EQ(s[3], QString::fromUtf8("Bajtů: 20"));
  EXPECT_EQ(view.PrintLines(false).size(), 2u);
}

// A text that cannot be read (missing, or a folder named in its place) is
// named in a box and no empty viewer follows.
TEST_F(MainWindowTest, ATextThatCannotBeReadOpensNoViewer) {
  std::filesystem::create_directory(dir / "slozka");
  for (const char* name : {"chybi.txt", "slozka"}) {
    SCOPED_TRACE(name);
    TFMain w;
    ui.Queue(ui::Button::Ok);
    MainWindowPort().ShowTextViewer(dir / name, "Texty A");
    ASSERT_EQ(ui.shown().size(), 1u);
    EXPECT_EQ(Cp1250ToUtf8(ui.shown()[0].text), "Soubor " + std::string(dir / name) + " nelze otevřít.");
    EXPECT_TRUE(w.findChildren<TFTxtView*>().isEmpty());
    ui.Clear();
  }
}

// The text viewer's own menu and keys through the window system: the arrows
// move the cursor in the read-only text and the status line follows, Shift
// with them selects what "Tisk" then prints; "Služby / Konec" chosen with
// Alt+S and K, and Alt+F4, close it.
TEST_F(MainWindowTest, TheTextViewerAnswersItsKeysThroughTheWindowSystem) {
  namespace wi = qvo::qt::testing;
  WriteWholeFile(dir / "t.txt", "prvni\r\ndruha\r\ntreti\r\n");
  TFMain w;
  using Keys = std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>>;
  const Qt::KeyboardModifiers none;
  for (const Keys& closing : {Keys{{Qt::Key_S, Qt::AltModifier}, {Qt::Key_K, none}}, Keys{{Qt::Key_F4, Qt::AltModifier}}}) {
    QPointer<TFTxtView> view = new TFTxtView(&w, "Texty A", dir / "t.txt");
    view->show();
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view));
    wi::Key(view, Qt::Key_Down);
    wi::Key(view, Qt::Key_End);
    EXPECT_EQ(view->Sections()[0], "2:6     ");
    wi::Key(view, Qt::Key_Left, Qt::ShiftModifier);
    wi::Key(view, Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(view->PrintLines(true), std::vector<std::string>{"   ha"});
    for (const auto& [k, m] : closing) wi::Key(view, k, m);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(view.isNull()) << closing.size();  // closed and freed
    delete view.data();
  }
}

}  // namespace

// A kept place is pulled wholly into the screen's free area on every side;
// one that lies inside stays.
TEST(MainWindowPlace, AKeptPlaceIsPulledIntoTheFreeArea) {
  const QRect area(0, 24, 1280, 1000);  // a panel takes the top 24 pixels
  struct Case {
    FormGeometry kept;
    QRect opens;
  };
  for (const Case& c : {Case{{10, 40, 700, 500}, QRect(10, 40, 700, 500)},
                        Case{{-3000, -2000, 700, 500}, QRect(0, 24, 700, 500)},
                        Case{{-50, 300, 700, 500}, QRect(0, 300, 700, 500)},
                        Case{{2000, 5000, 700, 500}, QRect(580, 524, 700, 500)},
                        Case{{-10, 0, 1600, 500}, QRect(0, 24, 1280, 500)}}) {
    SCOPED_TRACE(::testing::Message() << c.kept.left << "," << c.kept.top);
    const TOpeningPlace place = MainWindowOpeningPlace(c.kept, area);
    EXPECT_EQ(place.rect, c.opens);
    EXPECT_FALSE(place.maximised);
  }
  // Larger than the screen and off its left: shrunk as well; a kept size
  // below the window's minimum is raised before the place is chosen.
  const QRect screen(0, 0, 1280, 1024);
  EXPECT_EQ(MainWindowOpeningPlace({-1920, 0, 1900, 1000}, screen).rect, QRect(0, 0, 1280, 1000));
  EXPECT_EQ(MainWindowOpeningPlace({-1920, -50, 1900, 1100}, screen).rect, QRect(0, 0, 1280, 1024));
  EXPECT_EQ(MainWindowOpeningPlace({1200, 1000, 100, 20}, screen, QSize(450, 300)).rect, QRect(830, 724, 450, 300));
}
