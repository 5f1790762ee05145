#include "gui/qt_ui.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScreen>
#include <QPushButton>
#include <QEnterEvent>
#include <QTest>
#include <QTimer>

#include <filesystem>

#include "common/ask.h"
#include "common/failure.h"
#include "platform/files.h"
#include "platform/scripted_ui.h"
#include "platform/cp1250.h"
#include "gui/dialogs.h"
#include "gui/qtext.h"
#include "gui/tests/gui_helpers.h"
#include "gui/tests/window_input.h"
#include "testkit/process.h"

using namespace qvo;
using namespace qvo::qt;
using qvo::qt::testing::WhenModal;

namespace {

class QtUiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFailureState();
    ui::SetUi(&ui_);
  }
  void TearDown() override { ui::SetUi(nullptr); }
  QtUi ui_;
};

QPushButton* Button(QWidget* w, const char* name) { return w->findChild<QPushButton*>(name); }

// The filters a file choice hands the window: its own first, then the standard ones.
std::vector<std::string> WithStandardFilters(std::vector<std::string> own = {}) {
  own.insert(own.end(), StandardFileFilters().begin(), StandardFileFilters().end());
  return own;
}

}  // namespace

TEST(QtText, EveryByteRoundTrips) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(FromQ(ToQ(all)), all);
  EXPECT_EQ(ToQ(Cz("Přerušit")), QString::fromUtf8("Přerušit"));
  EXPECT_EQ(FromQ(QString::fromUtf8("a漢")), "a?");
}

TEST(QtText, DosMasks) {
  struct Case { const char* name; const char* mask; bool match; };
  const Case cases[] = {
      {"README", "*.*", true},     {"a.txt", "*.TXT", true},  {"a.txt", "*.kon", false},
      {"abc.xyz", "a?c.*", true},  {"abc", "abc.*", true},    {"ab", "a?c", false},
      {"x.tar.gz", "*.gz", true},  {"Data1.TSK", "data?.tsk", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MatchDosMask(QString::fromUtf8(c.name), QString::fromUtf8(c.mask)), c.match)
        << c.name << " " << c.mask;
}

TEST_F(QtUiTest, MessageShowsPlainTextAndEscGivesTheCancelButton) {
  QString seenText;
  Qt::TextFormat seenFormat = Qt::AutoText;
  WhenModal([&](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(box, nullptr);
    seenText = box->text();
    seenFormat = box->textFormat();
    box->reject();  // Esc / close box
  });
  ui::MessageRequest r;
  r.caption = Cz("Chyba :");
  r.text = "<b>x</b> & y";
  r.buttons = {ui::Button::Ok, ui::Button::Cancel};
  EXPECT_EQ(ui_.Message(r), ui::Button::Cancel);
  EXPECT_EQ(seenText, QString("<b>x</b> & y"));
  EXPECT_EQ(seenFormat, Qt::PlainText);
}

TEST_F(QtUiTest, YesNoFocusHintsAndCloseBox) {
  struct Case { bool defaultYes; const char* focus; };
  for (Case c : {Case{false, "Ne"}, Case{true, "Ano"}}) {
    QString focus, yesHint, noHint, label;
    WhenModal([&](QWidget* w) {
      ASSERT_EQ(w->objectName(), "TFAskYN");
      focus = w->focusWidget() ? w->focusWidget()->objectName() : QString();
      label = w->findChild<QLabel*>("Label1")->text();
      QEvent enter(QEvent::Enter);
      QApplication::sendEvent(Button(w, "Ano"), &enter);
      yesHint = static_cast<YesNoWindow*>(w)->hintLine();
      QApplication::sendEvent(Button(w, "Ne"), &enter);
      noHint = static_cast<YesNoWindow*>(w)->hintLine();
      w->close();  // the close box
    });
    ui::YesNoRequest r;
    r.question = Cz("Smazat soubor ?");
    r.yesHint = Cz("Soubor bude smazán.");
    r.noHint = Cz("Soubor zůstane.");
    r.defaultYes = c.defaultYes;
    EXPECT_EQ(ui_.AskYesNo(r), ui::YesNoAnswer::Cancelled);
    EXPECT_EQ(focus, QString(c.focus));
    EXPECT_EQ(label, QString::fromUtf8("Smazat soubor ?"));
    EXPECT_EQ(yesHint, QString::fromUtf8("Soubor bude smazán."));
    EXPECT_EQ(noHint, QString::fromUtf8("Soubor zůstane."));
  }
  WhenModal([](QWidget* w) { Button(w, "Ano")->click(); });
  EXPECT_EQ(ui_.AskYesNo(ui::YesNoRequest{}), ui::YesNoAnswer::Yes);
  WhenModal([](QWidget* w) { Button(w, "Ne")->click(); });
  EXPECT_EQ(ui_.AskYesNo(ui::YesNoRequest{}), ui::YesNoAnswer::No);
}

// A hint wider than the window is cut at its edge: the window keeps its size
// and the buttons their places while the pointer goes from one to the other.
TEST_F(QtUiTest, YesNoHintsNeverMoveTheButtons) {
  ui::YesNoRequest r;
  r.question = Cz(" Ukončit edici souboru  ?");
  r.yesHint = Cz("Ukončit pořizování nebo opravy primárního souboru - Návrat do hl. menu");
  r.noHint = Cz("Pokračovat v pořizování nebo opravách primárního souboru");
  WhenModal([&](QWidget* w) {
    QPushButton* yes = Button(w, "Ano");
    QPushButton* no = Button(w, "Ne");
    const QSize size = w->size();
    const QRect yesAt = yes->geometry(), noAt = no->geometry();
    const std::pair<QPushButton*, std::string> moves[] = {{yes, r.yesHint}, {no, r.noHint}, {yes, r.yesHint}};
    for (const auto& [button, hint] : moves) {
      // The pointer entering the button (the offscreen platform sends no
      // crossing events of its own), then whatever the hint line asks for.
      QEnterEvent enter(button->rect().center(), button->mapTo(w, button->rect().center()),
                        button->mapToGlobal(button->rect().center()));
      QApplication::sendEvent(button, &enter);
      QApplication::processEvents();
      EXPECT_EQ(static_cast<YesNoWindow*>(w)->hintLine(), ToQ(hint));
      EXPECT_EQ(w->size(), size);
      EXPECT_EQ(yes->geometry(), yesAt);
      EXPECT_EQ(no->geometry(), noAt);
    }
    QTest::mouseClick(yes, Qt::LeftButton);
  });
  EXPECT_EQ(ui_.AskYesNo(r), ui::YesNoAnswer::Yes);
}

TEST_F(QtUiTest, LongInputShowsLinesAndLimitsTheAnswer) {
  QString memo;
  WhenModal([&](QWidget* w) {
    memo = w->findChild<QPlainTextEdit*>("Memo1")->toPlainText();
    auto* e = w->findChild<QLineEdit*>("Edit1");
    EXPECT_EQ(e->text(), QString("old"));
    e->setText(QString::fromUtf8("žluťoučký kůň"));  // 13 characters, limit 5
    Button(w, "BitBtn1")->click();
  });
  ui::InputRequest r;
  r.caption = Cz("Odpovězte, prosím :");
  r.questionLines = {"a", "\nb"};
  r.initial = "old";
  r.maxLength = 5;
  auto answer = ui_.AskInput(r);
  ASSERT_TRUE(answer);
  EXPECT_EQ(*answer, Cz("žluťo"));
  EXPECT_EQ(memo, QString("a\n\nb"));
  WhenModal([](QWidget* w) { Button(w, "BitBtn2")->click(); });
  EXPECT_FALSE(ui_.AskInput(r));
}

TEST_F(QtUiTest, FileWindowPutsTheCallersFilterFirstAndRefusesAMissingFile) {
  testkit::TempDir dir;
  testkit::WriteWholeFile(dir / "a.XYZ", "x");
  testkit::WriteWholeFile(dir / "b.txt", "x");
  QStringList filters, files;
  int selected = -1;
  QString shownError;
  WhenModal([&](QWidget* w) {
    auto* f = static_cast<SelectFileWindow*>(w);
    filters = f->filters();
    selected = f->selectedFilter();
    auto* list = w->findChild<QListWidget*>("FileBox");
    for (int i = 0; i < list->count(); ++i) files << list->item(i)->text();
    w->findChild<QComboBox*>("HistCombo")->setEditText("missing.xyz");
    WhenModal(
        [&, w](QWidget* box) {
          shownError = static_cast<QMessageBox*>(box)->text();
          static_cast<QMessageBox*>(box)->accept();
          // The window stays; now a file that exists.
          QTimer::singleShot(0, w, [w] {
            w->findChild<QComboBox*>("HistCombo")->setEditText("a.XYZ");
            static_cast<SelectFileWindow*>(w)->OkClicked();
          });
        },
        w);
    f->OkClicked();
  });
  ui::FileRequest r;
  r.folder = dir.path();
  r.fileName = "a.xyz";
  r.filters = WithStandardFilters({Cz("Soubory (*.xyz)|*.xyz")});
  r.mustExist = true;
  auto chosen = ui_.SelectFile(r);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(*chosen, dir / "a.XYZ");
  ASSERT_EQ(filters.size(), 9);
  EXPECT_EQ(filters[0], QString::fromUtf8("Soubory (*.xyz)|*.xyz"));
  EXPECT_EQ(filters[1], QString::fromUtf8("Všechny soubory (*.*)|*.*"));
  EXPECT_EQ(selected, 0);
  EXPECT_EQ(files, QStringList{"a.XYZ"});
  EXPECT_EQ(shownError, QString::fromUtf8("Zvolený soubor '%1missing.xyz' neexistuje !")
                            .arg(QString::fromStdString(dir.path())));
}

// The file choice of the common services opens the window: it offers the
// filter of the current name's extension (if any) and then the standard
// ones, each once and in their order.
TEST_F(QtUiTest, FileWindowFromTheFileChoiceOffersEachFilterOnce) {
  testkit::TempDir dir;
  const QStringList standard = {
      QString::fromUtf8("Všechny soubory (*.*)|*.*"),       QString::fromUtf8("Dávkové soubory (*.bat)|*.bat"),
      QString::fromUtf8("Zdrojové programy (*.pgm)|*.pgm"), QString::fromUtf8("Knihovny úloh (*.tlb)|*.tlb"),
      QString::fromUtf8("Vložené soubory (*.inc)|*.inc"),   QString::fromUtf8("Popis schématu (*.ssd)|*.ssd"),
      QString::fromUtf8("Definice úloh (*.tsk)|*.tsk"),     QString::fromUtf8("Programy kontrol (*.kon)|*.kon"),
  };
  struct Case { const char* current; const char* ownFilter; };
  const Case cases[] = {
      {"kontrola.kon", "Soubory (*.kon*)|*.kon"},
      {"vykaz.txt", "Soubory (*.txt*)|*.txt"},
      {"bez_pripony", nullptr},
      {"*.*", nullptr},
  };
  for (const Case& c : cases) {
    QStringList shown;
    WhenModal([&](QWidget* w) {
      shown = static_cast<SelectFileWindow*>(w)->filters();
      static_cast<QDialog*>(w)->reject();
    });
    TMruList list;
    list.SetCurrent(dir / c.current);
    EXPECT_FALSE(SelectFileDialog("Soubor", list, false));
    QStringList expected = standard;
    if (c.ownFilter) expected.prepend(QString::fromUtf8(c.ownFilter));
    EXPECT_EQ(shown.join('\n').toStdString(), expected.join('\n').toStdString()) << c.current;
  }
}

TEST_F(QtUiTest, FileWindowMasksSelectOrInsertFilters) {
  testkit::TempDir dir;
  ui::FileRequest r;
  r.folder = dir.path();
  r.filters = WithStandardFilters();
  SelectFileWindow w(r);
  w.MatchFilter("*.kon");
  EXPECT_EQ(w.filters()[w.selectedFilter()], QString::fromUtf8("Programy kontrol (*.kon)|*.kon"));
  w.findChild<QComboBox*>("HistCombo")->setEditText("*.abc");
  w.OkClicked();  // a mask keeps the window open and becomes the first filter
  EXPECT_EQ(w.selectedFilter(), 0);
  EXPECT_EQ(w.filters()[0], QString("Soubory (*.abc)|*.abc"));
  EXPECT_EQ(w.mask(), QString("*.abc"));
  EXPECT_FALSE(w.isVisible());
}

// The name the window starts with (a mask such as "*.xlsx") is selected in
// the focused name box: a name typed at once replaces it.
TEST_F(QtUiTest, FileWindowTypedNameReplacesTheStartingMask) {
  testkit::TempDir dir;
  ui::FileRequest r;
  r.folder = dir.path();
  r.fileName = "*.xlsx";
  SelectFileWindow w(r);
  w.show();
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  QWidget* focused = QApplication::focusWidget();
  ASSERT_NE(focused, nullptr);
  QTest::keyClicks(focused, "prazdny");
  EXPECT_EQ(w.findChild<QComboBox*>("HistCombo")->currentText(), QString("prazdny"));
}

// The file window as a user's mouse and keyboard drive it, through the
// window system: the type list opened with a click and a type chosen in it
// with the keys, a folder entered with a double click, a file chosen with a
// double click.
TEST_F(QtUiTest, FileWindowDrivenThroughTheWindowSystem) {
  namespace wi = qvo::qt::testing;
  testkit::TempDir dir;
  testkit::WriteWholeFile(dir / "a.xyz", "x");
  testkit::WriteWholeFile(dir / "b.txt", "x");
  std::filesystem::create_directory(dir / "sub");
  testkit::WriteWholeFile(dir / "sub/c.txt", "x");
  auto names = [](QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
  };
  auto item = [](QListWidget* list, const char* text) {
    const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
    EXPECT_EQ(found.size(), 1) << text;
    return list->visualItemRect(found.value(0)).center();
  };
  QStringList shown[3];
  auto drive = [&](QWidget* w) {
    auto* files = w->findChild<QListWidget*>("FileBox");
    auto* dirs = w->findChild<QListWidget*>("DirBox");
    auto* types = w->findChild<QComboBox*>("FilterBox");
    shown[0] = names(files);
    wi::Click(types, types->rect().center());
    EXPECT_NE(QApplication::activePopupWidget(), nullptr);  // the list of types is open
    wi::Key(types, Qt::Key_Down);
    wi::Key(types, Qt::Key_Return);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(types->currentIndex(), 1);
    shown[1] = names(files);
    ASSERT_TRUE(names(dirs).contains("sub"));
    wi::DoubleClick(dirs->viewport(), item(dirs, "sub"));
    shown[2] = names(files);
    ASSERT_TRUE(shown[2].contains("c.txt"));
    wi::DoubleClick(files->viewport(), item(files, "c.txt"));
  };
  WhenModal([&](QWidget* w) {
    drive(w);
    if (w->isVisible()) static_cast<QDialog*>(w)->reject();  // a failed step leaves it open
  });
  ui::FileRequest r;
  r.folder = dir.path();
  r.filters = WithStandardFilters({Cz("Soubory (*.xyz)|*.xyz")});
  r.mustExist = true;
  const auto chosen = ui_.SelectFile(r);
  EXPECT_EQ(shown[0], QStringList{"a.xyz"});
  EXPECT_EQ(shown[1], (QStringList{"a.xyz", "b.txt"}));
  EXPECT_EQ(shown[2], QStringList{"c.txt"});
  ASSERT_TRUE(chosen);
  EXPECT_EQ(*chosen, dir / "sub/c.txt");
}

TEST_F(QtUiTest, FileWindowOffersToCreateAMissingFolder) {
  ui::ScriptedUi scripted;  // the question goes through the installed port
  scripted.Queue(ui::YesNoAnswer::Yes);
  testkit::TempDir dir;
  ui::FileRequest r;
  r.folder = dir / "new/sub";
  SelectFileWindow w(r);
  ASSERT_EQ(scripted.shown().size(), 1u);
  EXPECT_EQ(scripted.shown()[0].text, Cz("Cesta ") + dir.path() + Cz("new/sub neexistuje. Má být vytvořena ?"));
  EXPECT_TRUE(platform::DirectoryExists(dir / "new/sub"));
  EXPECT_EQ(w.folder(), QString::fromStdString(dir / "new/sub"));
}

// A folder deeper than the screen is wide, with such names in the history:
// the window stays within the screen and Ok and Storno can be reached.
TEST_F(QtUiTest, FileWindowInADeepFolderFitsTheScreen) {
  testkit::TempDir dir;
  std::string deep = dir.path();
  for (int i = 0; i < 12; ++i) deep += "slozka s dlouhym jmenem cislo " + std::to_string(i) + "/";
  std::filesystem::create_directories(deep);
  testkit::WriteWholeFile(deep + "vykaz s velmi dlouhym jmenem souboru, ktery se nevejde.txt", "x");
  ui::FileRequest r;
  r.folder = deep;
  r.fileName = "vykaz.txt";
  r.history = {deep + "predchozi.txt", deep + "jeste starsi.txt"};
  SelectFileWindow w(r);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  const QRect screen = w.screen()->availableGeometry();
  ASSERT_GT(screen.width(), 0);
  EXPECT_LE(w.frameGeometry().width(), screen.width());
  EXPECT_LE(w.frameGeometry().height(), screen.height());
  for (const char* name : {"OkBut", "Storno"}) {
    QPushButton* b = Button(&w, name);
    ASSERT_NE(b, nullptr) << name;
    const QRect onScreen(b->mapToGlobal(QPoint(0, 0)), b->size());
    EXPECT_TRUE(screen.contains(onScreen)) << name << " at " << onScreen.x() << "," << onScreen.y() << " on a screen "
                                           << screen.width() << "x" << screen.height();
  }
  EXPECT_EQ(w.folder(), QString::fromStdString(deep).chopped(1));
}

// A start folder that is gone and is not to be made: the window stands on
// its default folder, and a typed name lies in the folder it shows.
TEST_F(QtUiTest, FileWindowWithAVanishedStartFolderStandsOnItsDefaultFolder) {
  ui::ScriptedUi scripted;
  scripted.Queue(ui::YesNoAnswer::No);
  testkit::TempDir dir;
  ui::FileRequest r;
  r.folder = dir / "zmizela/slozka";
  SelectFileWindow w(r);
  ASSERT_EQ(scripted.shown().size(), 1u);
  EXPECT_FALSE(platform::DirectoryExists(dir / "zmizela"));
  EXPECT_EQ(w.folder(), QDir::homePath());
  EXPECT_GT(w.findChild<QListWidget*>("DirBox")->count(), 0);
  w.findChild<QComboBox*>("HistCombo")->setEditText("novy.txt");
  w.OkClicked();
  EXPECT_EQ(w.chosen(), PathFromQ(QDir::homePath()) + "/novy.txt");
}

TEST_F(QtUiTest, PickListNeedsASelection) {
  bool stayedOpen = false;
  QString hint;
  WhenModal([&](QWidget* w) {
    auto* p = static_cast<PickWindow*>(w);
    EXPECT_FALSE(Button(w, "HelpBtn")->isVisibleTo(w));
    p->OkClicked();  // nothing selected: stays
    stayedOpen = w->isVisible();
    w->findChild<QListWidget*>("ListBox1")->setCurrentRow(1);
    hint = w->findChild<QLabel*>("StatusLine")->text();
    p->OkClicked();
  });
  ui::PickRequest r;
  r.items = {"jedna", "dva", "tri"};
  r.hints = {"h1", "h2", "h3"};
  r.initial = -1;
  EXPECT_EQ(ui_.Pick(r), 1);
  EXPECT_TRUE(stayedOpen);
  EXPECT_EQ(hint, QString("h2"));
}

// The yes/no and pick windows as the user's mouse drives them through the
// window system: the pointer over a button shows its hint and a click on it
// answers; a click on a line of the pick list shows the line's hint and a
// double click chooses the line.
TEST_F(QtUiTest, TheMouseAnswersTheYesNoAndPickWindows) {
  namespace wi = qvo::qt::testing;
  QString yesHint, noHint;
  WhenModal([&](QWidget* w) {
    auto* window = static_cast<YesNoWindow*>(w);
    QPushButton* yes = Button(w, "Ano");
    QPushButton* no = Button(w, "Ne");
    wi::MouseMove(w, QPoint(2, 2));  // the pointer comes into the window
    wi::MouseMove(yes, yes->rect().center());
    yesHint = window->hintLine();
    wi::MouseMove(no, no->rect().center());
    noHint = window->hintLine();
    wi::Click(yes, yes->rect().center());
  });
  ui::YesNoRequest question;
  question.question = Cz("Smazat soubor ?");
  question.yesHint = Cz("Soubor bude smazán.");
  question.noHint = Cz("Soubor zůstane.");
  EXPECT_EQ(ui_.AskYesNo(question), ui::YesNoAnswer::Yes);
  EXPECT_EQ(yesHint, QString::fromUtf8("Soubor bude smazán."));
  EXPECT_EQ(noHint, QString::fromUtf8("Soubor zůstane."));

  QString hint;
  WhenModal([&](QWidget* w) {
    auto* list = w->findChild<QListWidget*>("ListBox1");
    QWidget* port = list->viewport();
    wi::Click(port, list->visualItemRect(list->item(2)).center());
    hint = w->findChild<QLabel*>("StatusLine")->text();
    wi::DoubleClick(port, list->visualItemRect(list->item(1)).center());
  });
  ui::PickRequest pick;
  pick.items = {"jedna", "dva", "tri"};
  pick.hints = {"h1", "h2", "h3"};
  pick.initial = -1;
  EXPECT_EQ(ui_.Pick(pick), 1);
  EXPECT_EQ(hint, QString("h3"));
}

// The pick window as a user's keyboard answers it, through the window
// system: opened without a chosen line it shows no hint, and the first Down
// chooses the first line; the arrows move the line and its hint, Enter and
// Alt+O take the line, Enter with no line keeps the window, Alt+S and Esc
// cancel.
TEST_F(QtUiTest, TheKeysAnswerThePickWindow) {
  namespace wi = qvo::qt::testing;
  using Keys = std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>>;
  const Qt::KeyboardModifiers none, alt = Qt::AltModifier;
  const struct {
    const char* what;
    Keys keys;
    const char* hint;
    int chosen;
  } cases[] = {
      {"Down Down Alt+O", {{Qt::Key_Down, none}, {Qt::Key_Down, none}, {Qt::Key_O, alt}}, "h2", 1},
      {"Enter on nothing, Down Enter", {{Qt::Key_Return, none}, {Qt::Key_Down, none}, {Qt::Key_Return, none}}, "h1", 0},
      {"End Up Enter", {{Qt::Key_End, none}, {Qt::Key_Up, none}, {Qt::Key_Return, none}}, "h2", 1},
      {"Down Alt+S", {{Qt::Key_Down, none}, {Qt::Key_S, alt}}, "h1", -1},
      {"Down Esc", {{Qt::Key_Down, none}, {Qt::Key_Escape, none}}, "h1", -1},
  };
  for (const auto& c : cases) {
    QString hint;
    WhenModal([&](QWidget* w) {
      EXPECT_EQ(w->findChild<QLabel*>("StatusLine")->text(), "") << c.what;  // nothing chosen yet
      for (const auto& [k, m] : c.keys) {
        if (k == Qt::Key_Return || k == Qt::Key_O || k == Qt::Key_S || k == Qt::Key_Escape)
          hint = w->findChild<QLabel*>("StatusLine")->text();
        wi::Key(w, k, m);
      }
      // A button's letter presses it as a click does, released a moment later.
      QTest::qWaitFor([w] { return !w->isVisible(); }, 2000);
      if (w->isVisible()) static_cast<QDialog*>(w)->done(99);  // left open: told below
    });
    ui::PickRequest r;
    r.items = {"jedna", "dva", "tri"};
    r.hints = {"h1", "h2", "h3"};
    r.initial = -1;
    EXPECT_EQ(ui_.Pick(r), c.chosen) << c.what;
    EXPECT_EQ(hint, QString(c.hint)) << c.what;
  }
}

TEST_F(QtUiTest, PasswordNeedsFourToEightCharacters) {
  bool refused = false;
  int maxLen = 0;
  WhenModal([&](QWidget* w) {
    auto* e = w->findChild<QLineEdit*>("Edit1");
    maxLen = e->maxLength();
    EXPECT_EQ(e->echoMode(), QLineEdit::Password);
    e->setText("abc");
    Button(w, "Ok")->click();
    refused = w->isVisible();
    e->setText("abcdefghij");
    Button(w, "Ok")->click();
  });
  auto pwd = ui_.AskPassword(ui::PasswordRequest{});
  ASSERT_TRUE(pwd);
  EXPECT_EQ(*pwd, "abcdefgh");
  EXPECT_TRUE(refused);
  EXPECT_EQ(maxLen, 8);
}

TEST_F(QtUiTest, DirectoryWindowClosesOnlyThroughItsButtons) {
  testkit::TempDir dir;
  std::filesystem::create_directories(dir / "DATA");
  bool stillOpen = false;
  WhenModal([&](QWidget* w) {
    static_cast<QDialog*>(w)->reject();  // Esc
    w->close();                          // close box
    stillOpen = w->isVisible();
    Button(w, "Ok")->click();
  });
  ui::DirectoryRequest r;
  r.folder = dir / "DATA/";
  auto folder = ui_.ChooseDirectory(r);
  ASSERT_TRUE(folder);
  EXPECT_EQ(*folder, dir / "DATA");
  EXPECT_TRUE(stillOpen);
}

// The same through the window system: Esc is refused, a double click
// enters a folder, a click on "Ok" takes it.
TEST_F(QtUiTest, DirectoryWindowDrivenThroughTheWindowSystem) {
  namespace wi = qvo::qt::testing;
  testkit::TempDir dir;
  std::filesystem::create_directories(dir / "DATA");
  bool stillOpen = false;
  WhenModal([&](QWidget* w) {
    wi::Key(w, Qt::Key_Escape);
    stillOpen = w->isVisible();
    auto* dirs = w->findChild<QListWidget*>("DirectoryListBox1");
    const QList<QListWidgetItem*> found = dirs->findItems("DATA", Qt::MatchExactly);
    if (found.size() == 1) wi::DoubleClick(dirs->viewport(), dirs->visualItemRect(found[0]).center());
    QPushButton* ok = Button(w, "Ok");
    wi::Click(ok, ok->rect().center());
  });
  ui::DirectoryRequest r;
  r.folder = dir.path();
  auto folder = ui_.ChooseDirectory(r);
  EXPECT_TRUE(stillOpen);
  ASSERT_TRUE(folder);
  EXPECT_EQ(*folder, dir / "DATA");
}

TEST_F(QtUiTest, BoxesReportToTheHandleAndSurviveTheirOwnClose) {
  auto meter = std::make_shared<ui::BoxState>();
  ui::BoxRequest mr;
  mr.abortButton = true;
  int m = ui_.OpenBox(mr, meter);
  ASSERT_NE(ui_.box(m), nullptr);
  ui_.SetMeter(m, 40, "", "Hotovo 40%");
  EXPECT_EQ(ui_.box(m)->findChild<QProgressBar*>("OvcMeter1")->value(), 40);
  EXPECT_EQ(ui_.box(m)->findChild<QLabel*>("Label1")->text(), QString("Hotovo 40%"));
  Button(ui_.box(m), "Button1")->click();  // "Přerušit"
  EXPECT_TRUE(meter->closed);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(ui_.box(m), nullptr);
  ui_.SetMeter(m, 50, "", "x");  // the window is gone: nothing happens
  ui_.CloseBox(m);

  auto info = std::make_shared<ui::BoxState>();
  ui::BoxRequest ir;
  ir.kind = ui::BoxRequest::Info;
  ir.text = "Zprava";
  ir.actionCaption = Cz("Přerušit");
  int i = ui_.OpenBox(ir, info);
  Button(ui_.box(i), "Akce")->click();
  EXPECT_TRUE(info->pressed);
  EXPECT_FALSE(info->closed);
  ui_.box(i)->close();  // closed by the user
  EXPECT_TRUE(info->closed);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ui_.SetBoxText(i, "later");
  ui_.CloseBox(i);

  auto quiet = std::make_shared<ui::BoxState>();
  int q = ui_.OpenBox(ir, quiet);
  ui_.CloseBox(q);  // closed by the program: the state is left alone
  EXPECT_FALSE(quiet->closed);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(QtUiTest, PumpMessagesDeliversEventsButNoTyping) {
  QLineEdit editor;
  editor.show();
  editor.activateWindow();
  editor.setFocus();
  bool timerRan = false;
  QTimer::singleShot(0, [&] { timerRan = true; });
  QCoreApplication::postEvent(&editor, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a"));
  ui_.PumpMessages();
  EXPECT_TRUE(timerRan);
  EXPECT_EQ(editor.text(), QString());
  // Outside the pump the same key types.
  QKeyEvent key(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, "b");
  QApplication::sendEvent(&editor, &key);
  EXPECT_EQ(editor.text(), QString("b"));
}

TEST_F(QtUiTest, AskYesNoCompletesTheQuestionOnlyWhenNeeded) {
  for (auto [question, shown] : {std::pair<const char*, const char*>{"Smazat", "Smazat ?"},
                                 {"Smazat?", "Smazat?"},
                                 {"", ""}}) {
    QString label;
    WhenModal([&](QWidget* w) {
      label = w->findChild<QLabel*>("Label1")->text();
      w->close();
    });
    bool cancelled = false;
    EXPECT_FALSE(AskYesNo(0, 0, question, "", "", false, cancelled));
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(label, QString(shown));
  }
}

// A backup picked from the list (or its name typed in another case) is the
// file on disk, under the name it has there.
TEST_F(QtUiTest, FileWindowGivesTheChosenFileAsItIsOnDisk) {
  testkit::TempDir dir;
  testkit::WriteWholeFile(dir / "ZALOHADAT_0001.000", "x");
  for (const QString typed : {QString(), QString("zalohadat_0001.000")}) {
    QString shown;
    QStringList boxes;
    WhenModal([&](QWidget* w) {
      auto* list = w->findChild<QListWidget*>("FileBox");
      auto* hist = w->findChild<QComboBox*>("HistCombo");
      if (typed.isEmpty()) {
        ASSERT_EQ(list->count(), 1);
        list->setCurrentRow(0);
        emit list->itemClicked(list->item(0));
      } else {
        hist->setEditText(typed);
      }
      shown = hist->currentText();
      // A refusal would be a box over the window: note it and give up. The
      // watch ends with the window.
      auto* watch = new QTimer(w);
      QObject::connect(watch, &QTimer::timeout, [&, w, watch] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box || box == w) return;
        watch->stop();
        boxes << static_cast<QMessageBox*>(box)->text();
        box->close();
        QTimer::singleShot(0, w, [w] { static_cast<QDialog*>(w)->reject(); });
      });
      watch->start(10);
      static_cast<SelectFileWindow*>(w)->OkClicked();
    });
    ui::FileRequest r;
    r.folder = dir.path();
    r.fileName = "ZALOHA*.*";
    r.mustExist = true;
    auto chosen = ui_.SelectFile(r);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
    ASSERT_TRUE(chosen) << typed.toStdString();
    EXPECT_EQ(*chosen, dir / "ZALOHADAT_0001.000");
    EXPECT_EQ(shown, typed.isEmpty() ? QString("ZALOHADAT_0001.000") : typed);
  }
}
