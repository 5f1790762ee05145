// The foreign-system settings dialog offscreen: its two modes exclude each
// other, Cancel keeps the settings, OK stores them with the names cut to
// 64 characters, and the folder chooser starts at the start folder.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include "gui/foreign_settings.h"
#include "gui/qtext.h"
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

}  // namespace
}  // namespace qvo
