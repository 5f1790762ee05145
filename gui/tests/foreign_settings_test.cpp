// The foreign-system settings dialog offscreen: its two modes exclude each
// other, Cancel keeps the settings, OK stores them with the names cut to
// 64 characters, and the folder chooser starts at the start folder.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "gui/foreign_settings.h"
#include "gui/qtext.h"
#include "gui/tests/window_input.h"
#include "platform/cp1250.h"
#include "platform/scripted_ui.h"
#include "shell/qvoparam.h"
#include "testkit/process.h"

namespace qvo {
namespace {

using qt::Qz;
using qt::ToQ;

class ForeignSettings : public ::testing::Test {
 protected:
  void SetUp() override { QvoParam = std::make_unique<TQvoParam>(); }
  void TearDown() override { QvoParam.reset(); }
  testkit::TempDir dir;
  ui::ScriptedUi ui;
};

TEST_F(ForeignSettings, OneModeAtATimeAndStoredOnOkOnly) {
  QvoParam->FrgManual = true;
  QvoParam->FrgDdeService = "cz.example.Stare";
  {
    qt::TForeignISParam d(nullptr, dir.path());
    EXPECT_EQ(d.windowTitle(), Qz("Komunikace s cizími informačními systémy"));
    EXPECT_TRUE(d.manual()->isChecked());
    EXPECT_FALSE(d.automatic()->isChecked());
    d.automatic()->click();
    EXPECT_FALSE(d.manual()->isChecked());
    d.manual()->click();
    EXPECT_FALSE(d.automatic()->isChecked());
    d.automatic()->click();
    d.service()->setText("cz.example.Nova");
    d.findChild<QPushButton*>("Cancel")->click();
  }
  EXPECT_TRUE(QvoParam->FrgManual);
  EXPECT_EQ(QvoParam->FrgDdeService, "cz.example.Stare");
  {
    qt::TForeignISParam d(nullptr, dir.path());
    EXPECT_EQ(d.service()->text(), "cz.example.Stare");
    EXPECT_EQ(d.item()->maxLength(), 64);
    d.automatic()->click();
    d.automaticDir()->setText(ToQ(dir / "vymena"));
    d.application()->setText("/usr/bin/ucto");
    d.service()->setText("cz.example.Nova");
    d.topic()->setText("Vykazy");
    d.item()->setText(QString(70, 'x'));
    d.findChild<QPushButton*>("Ok")->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
  }
  EXPECT_FALSE(QvoParam->FrgManual);
  EXPECT_EQ(QvoParam->FrgAutDir, dir / "vymena");
  EXPECT_EQ(QvoParam->FrgDdeAppl, "/usr/bin/ucto");
  EXPECT_EQ(QvoParam->FrgDdeService, "cz.example.Nova");
  EXPECT_EQ(QvoParam->FrgDdeTopic, "Vykazy");
  EXPECT_EQ(QvoParam->FrgDdeItem, std::string(64, 'x'));
  // The folder chooser starts at the start folder when the edit is empty.
  qt::TForeignISParam d(nullptr, dir.path());
  d.manualDir()->clear();
  ui.Queue(std::optional<std::string>(dir / "Jinde"));
  d.findChild<QPushButton*>("ManDirVolba")->click();
  ASSERT_EQ(ui.shown().size(), 1u);
  EXPECT_EQ(ui.shown()[0].kind, ui::Shown::Directory);
  EXPECT_EQ(ui.shown()[0].directory.folder, dir.path().substr(0, dir.path().size() - 1));
  EXPECT_EQ(d.manualDir()->text(), ToQ(dir / "Jinde"));
  // Without the product's settings nothing is shown.
  QvoParam.reset();
  EXPECT_FALSE(qt::EditForeignSettings(nullptr, dir.path()));
}

// A folder or a name that the state file could not carry (a line end, a
// zero byte, the end-of-text mark inside it) is refused at Ok: it is said
// why, the window stays open with what was typed, and the stored settings
// stay, so that the state file that follows the window (and every later
// write of it, an export's number among them) is not refused for it.
TEST_F(ForeignSettings, ValuesTheStateFileCannotCarryKeepTheWindowOpen) {
  QvoParam->FrgManual = true;
  QvoParam->FrgManDir = Cz("/data/ruční");
  QvoParam->FrgDdeService = "cz.example.Stare";
  const struct {
    const char* edit;
    QString typed;
    const char* key;
  } cases[] = {
      {"FrgManDir", QString("/data/a\nb"), "FrgManDir"},
      {"FrgDedService", QString("cz.example") + QChar(0) + "Nova", "FrgDdeService"},
      {"FrgDedTopic", QString("Vyk") + QChar(0x1a) + "azy", "FrgDdeTopic"},
      {"FrgDedItem", QString("a\r\nb"), "FrgDdeItem"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.edit);
    ui.Clear();
    qt::TForeignISParam d(nullptr, dir.path());
    auto* edit = d.findChild<QLineEdit*>(c.edit);
    ASSERT_NE(edit, nullptr);
    edit->setText(c.typed);
    ASSERT_EQ(edit->text(), c.typed);
    d.findChild<QPushButton*>("Ok")->click();
    EXPECT_NE(d.result(), QDialog::Accepted);
    const std::vector<std::string> texts = ui.MessageTexts();
    ASSERT_EQ(texts.size(), 1u) << ::testing::PrintToString(texts);
    EXPECT_EQ(texts[0], std::string("Hodnota ") + c.key +
                            " obsahuje konec řádku nebo řídicí znak, který soubor nepřenese. Stavový soubor nebyl"
                            " zapsán !");
    EXPECT_EQ(edit->text(), c.typed);
    EXPECT_TRUE(QvoParam->FrgManual);
    EXPECT_EQ(Cp1250ToUtf8(QvoParam->FrgManDir), "/data/ruční");
    EXPECT_EQ(QvoParam->FrgDdeService, "cz.example.Stare");
    EXPECT_TRUE(QvoParam->FrgDdeTopic.empty());
    EXPECT_TRUE(QvoParam->FrgDdeItem.empty());
    EXPECT_TRUE(UnwritableStateText(*QvoParam).empty());
    // Put right, the same window takes it.
    edit->setText("opraveno");
    d.findChild<QPushButton*>("Ok")->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_TRUE(UnwritableStateText(*QvoParam).empty());
    QvoParam->FrgManual = true;
    QvoParam->FrgManDir = Cz("/data/ruční");
    QvoParam->FrgDdeService = "cz.example.Stare";
    QvoParam->FrgDdeTopic.clear();
    QvoParam->FrgDdeItem.clear();
  }
}

// The settings as a user's mouse and keyboard change them, through the
// window system: a click on the other mode, a click in the service and
// typing, Tab to the topic and typing; Enter or a click on Ok stores them
// and no chooser opens, Esc or a click on Zrušit keeps the stored ones.
TEST_F(ForeignSettings, ChangedThroughTheWindowSystem) {
  namespace wi = qvo::qt::testing;
  const struct {
    const char* what;
    const char* button;  // clicked to end, or null: the key
    Qt::Key key;
    bool stored;
  } cases[] = {
      {"Enter", nullptr, Qt::Key_Return, true},
      {"click on Ok", "Ok", Qt::Key_unknown, true},
      {"Esc", nullptr, Qt::Key_Escape, false},
      {"click on Zrusit", "Cancel", Qt::Key_unknown, false},
  };
  for (const auto& c : cases) {
    QvoParam = std::make_unique<TQvoParam>();
    QvoParam->FrgManual = true;
    ui.Clear();
    qt::TForeignISParam d(nullptr, dir.path());
    d.show();
    d.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d)) << c.what;
    wi::Click(d.automatic(), QPoint(5, d.automatic()->height() / 2));
    EXPECT_TRUE(d.automatic()->isChecked()) << c.what;
    EXPECT_FALSE(d.manual()->isChecked()) << c.what;
    wi::Click(d.service(), d.service()->rect().center());
    wi::TypeKeys(&d, "nova");
    wi::Key(&d, Qt::Key_Tab);
    EXPECT_TRUE(d.topic()->hasFocus()) << c.what;
    wi::TypeKeys(&d, "vykazy");
    if (c.button) {
      auto* b = d.findChild<QPushButton*>(c.button);
      wi::Click(b, b->rect().center());
    } else {
      wi::Key(&d, c.key);
    }
    (void)QTest::qWaitFor([&d] { return !d.isVisible(); }, 2000);
    EXPECT_FALSE(d.isVisible()) << c.what;
    EXPECT_EQ(d.result(), c.stored ? QDialog::Accepted : QDialog::Rejected) << c.what;
    EXPECT_TRUE(ui.shown().empty()) << c.what;
    EXPECT_EQ(QvoParam->FrgManual, !c.stored) << c.what;
    EXPECT_EQ(QvoParam->FrgDdeService, c.stored ? "nova" : "") << c.what;
    EXPECT_EQ(QvoParam->FrgDdeTopic, c.stored ? "vykazy" : "") << c.what;
  }
}

}  // namespace
}  // namespace qvo
