/*
 * Checks the window that chooses where a protocol goes: screen, printer or file. Some tests build
 * the form straight from a request and look at its controls; others go through
 * ChooseProtokolOutput and see what reaches the protocol and the disk. That call blocks while the
 * form is open, so handlers set up beforehand work the form and any window it opens on top. The
 * fixture points the user folder at a temporary one, where names without a path end up.
 */
#include "gui/protvyb_form.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "common/config.h"
#include "common/failure.h"
#include "common/protvyb.h"
#include "platform/cp1250.h"
#include "platform/files.h"
#include "gui/qt_ui.h"
#include "gui/qtext.h"
#include "gui/tests/gui_helpers.h"
#include "gui/tests/window_input.h"
#include "testkit/process.h"

using namespace qvo;
using namespace qvo::qt;
using qvo::qt::testing::WhenModal;

namespace {

class ProtVybFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFailureState();
    ResetPlatformSettings();
    UserFolder = dir_.path();
    // The installed port is a member of the fixture, so TearDown removes it before the member is
    // destroyed.
    ui::SetUi(&ui_);
  }
  void TearDown() override {
    ui::SetUi(nullptr);
    ResetFailureState();
  }
  testkit::TempDir dir_;
  QtUi ui_;
};

// Finds a control by its object name and type, and gives null when there is none; the names used
// here must therefore match those the form sets.
template <class T>
T* Child(QWidget* w, const char* name) {
  return w->findChild<T*>(name);
}

}  // namespace

// The ticks and the file name as a user's mouse and keyboard set them,
// through the window system: Space ticks the box with the focus, a click
// another, a click on a channel not allowed does nothing, a name typed
// ticks "Disk"; Esc leaves the window.
TEST_F(ProtVybFormTest, TickedAndTypedThroughTheWindowSystem) {
  namespace wi = qvo::qt::testing;
  ui::ProtOutputRequest r;
  // A mask of the channels offered: 1 and 4 leave the screen and the file, and without 2 the
  // printer box is disabled.
  r.allowed = 1 | 4;
  ProtVybForm form(r, nullptr);
  form.show();
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  auto* disp = Child<QCheckBox>(&form, "DispB");
  auto* page = Child<QCheckBox>(&form, "PageB");
  auto* tisk = Child<QCheckBox>(&form, "TiskB");
  auto* disk = Child<QCheckBox>(&form, "DiskB");
  auto* edit = Child<QLineEdit>(&form, "Edit1");
  disp->setFocus();
  // The starting tick is read rather than assumed, because Space only has to reverse it.
  const bool dispBefore = disp->isChecked();
  wi::Key(&form, Qt::Key_Space);
  EXPECT_NE(disp->isChecked(), dispBefore);
  const struct {
    const char* what;
    QCheckBox* box;
    bool checked;
  } clicks[] = {{"stránkování", page, !page->isChecked()}, {"Tiskárna, not allowed", tisk, false}};
  // The expected states were worked out when the table was built, before any click: paging must
  // turn to its opposite, the printer must stay off.
  for (const auto& c : clicks) {
    // The click goes near the left edge, onto the box itself, at half its height.
    wi::Click(c.box, QPoint(6, c.box->height() / 2));
    EXPECT_EQ(c.box->isChecked(), c.checked) << c.what;
  }
  // Disk must start unticked, or the check after typing would prove nothing.
  ASSERT_FALSE(disk->isChecked());
  wi::Click(edit, edit->rect().center());
  for (Qt::Key k : {Qt::Key_P, Qt::Key_Period, Qt::Key_T, Qt::Key_X, Qt::Key_T}) wi::Key(&form, k);
  EXPECT_EQ(edit->text(), "p.txt");
  EXPECT_TRUE(disk->isChecked());
  wi::Key(&form, Qt::Key_Escape);
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.result(), QDialog::Rejected);
}

TEST_F(ProtVybFormTest, ControlsCaptionAndDisabledChannels) {
  ui::ProtOutputRequest r;
  r.allowed = 1 | 4;
  r.initial.print = true;  // not allowed: stays unticked
  ProtVybForm form(r, nullptr);
  EXPECT_EQ(form.windowTitle(), Qz("Výstup protokolu"));
  EXPECT_EQ(Child<QCheckBox>(&form, "DispB")->text(), Qz("Displej"));
  EXPECT_EQ(Child<QCheckBox>(&form, "PageB")->text(), Qz("stránkování"));
  EXPECT_EQ(Child<QCheckBox>(&form, "AppeB")->text(), Qz("připsat na konec"));
  EXPECT_EQ(Child<QPushButton>(&form, "DiskS")->text(), Qz("Výběr"));
  EXPECT_EQ(Child<QPushButton>(&form, "Zrus")->text(), Qz("Zrušit"));
  EXPECT_TRUE(Child<QPushButton>(&form, "OK")->isDefault());
  auto* tisk = Child<QCheckBox>(&form, "TiskB");
  EXPECT_FALSE(tisk->isEnabled());
  EXPECT_FALSE(tisk->isChecked());
  EXPECT_TRUE(Child<QCheckBox>(&form, "DispB")->isChecked());
  EXPECT_TRUE(Child<QLineEdit>(&form, "Edit1")->isEnabled());

  // Typing a name ticks "Disk"; clearing it does not untick it.
  auto* disk = Child<QCheckBox>(&form, "DiskB");
  EXPECT_FALSE(disk->isChecked());
  // Setting the text from code ticks the box too, so the form follows changes of the text and not
  // just keystrokes.
  Child<QLineEdit>(&form, "Edit1")->setText("p.txt");
  EXPECT_TRUE(disk->isChecked());
  Child<QLineEdit>(&form, "Edit1")->clear();
  EXPECT_TRUE(disk->isChecked());

  ui::ProtOutputRequest none;
  // Neither screen nor file is allowed here, so the name field and the file button go dead
  // together with the boxes.
  none.allowed = 2;
  ProtVybForm printerOnly(none, nullptr);
  EXPECT_FALSE(Child<QCheckBox>(&printerOnly, "DispB")->isEnabled());
  EXPECT_FALSE(Child<QCheckBox>(&printerOnly, "DispB")->isChecked());
  EXPECT_FALSE(Child<QLineEdit>(&printerOnly, "Edit1")->isEnabled());
  EXPECT_FALSE(Child<QPushButton>(&printerOnly, "DiskS")->isEnabled());
}

TEST_F(ProtVybFormTest, OkWithoutANameShowsTheErrorAndStaysOpen) {
  TProtokol p;
  bool cancelled = false;
  QString error;
  bool stillOpenAfterError = false;
  // Handlers are nested: the outer one gets the form, the inner one the error box that appears
  // over it.
  WhenModal([&](QWidget* form) {
    Child<QCheckBox>(form, "DiskB")->setChecked(true);
    WhenModal(
        [&, form](QWidget* box) {
          error = qobject_cast<QMessageBox*>(box) ? qobject_cast<QMessageBox*>(box)->text() : QString();
          box->close();
          // Put off until the error box's own loop has ended, so that the form is looked at and
          // used again only after the box is gone.
          QTimer::singleShot(0, [&, form] {
            stillOpenAfterError = form->isVisible();
            Child<QLineEdit>(form, "Edit1")->setText("prot.txt");
            Child<QPushButton>(form, "OK")->click();
          });
        },
        form);
    // The click is put off so that this handler returns first; clicked directly, it would stay
    // inside the call until the error box closed.
    QTimer::singleShot(0, [form] { Child<QPushButton>(form, "OK")->click(); });
  });
  ChooseProtokolOutput(p, "Kontroly", 7, cancelled);
  EXPECT_EQ(error, Qz("Jméno souboru musí být vyplněno !"));
  EXPECT_TRUE(stillOpenAfterError);
  EXPECT_FALSE(cancelled);
  EXPECT_TRUE(p.disk);
  // The bare name typed in the form comes back as a full path in the user folder, and the file
  // exists as soon as the call returns.
  EXPECT_EQ(p.diskName, dir_ / "prot.txt");
  EXPECT_TRUE(platform::FileExists(dir_ / "prot.txt"));
}

TEST_F(ProtVybFormTest, CancelTakesNothingAndTheFileChoiceFillsTheEdit) {
  TProtokol p;
  bool cancelled = false;
  QString chooserTitle, chosen;
  WhenModal([&](QWidget* form) {
    WhenModal(
        [&, form](QWidget* w) {
          auto* dlg = qobject_cast<QFileDialog*>(w);
          ASSERT_NE(dlg, nullptr);
          chooserTitle = dlg->windowTitle();
          dlg->selectFile(PathToQ(dir_ / "chosen.txt"));
          // Called by name because accept is protected in QFileDialog.
          QMetaObject::invokeMethod(dlg, "accept");
          // The form receives the chosen name only after the file window has closed, so the field
          // is read on a later turn of the event loop.
          QTimer::singleShot(0, [&, form] {
            chosen = Child<QLineEdit>(form, "Edit1")->text();
            Child<QPushButton>(form, "Zrus")->click();
          });
        },
        form);
    QTimer::singleShot(0, [form] { Child<QPushButton>(form, "DiskS")->click(); });
  });
  ChooseProtokolOutput(p, "T", 7, cancelled);
  EXPECT_EQ(chooserTitle, Qz("Výstupní soubor protokolu"));
  EXPECT_EQ(chosen, PathToQ(dir_ / "chosen.txt"));
  // A name was chosen, but cancelling the form discards it: the protocol is not sent to disk and,
  // unlike after "OK", no file is created.
  EXPECT_TRUE(cancelled);
  EXPECT_FALSE(p.disk);
  EXPECT_FALSE(platform::FileExists(dir_ / "chosen.txt"));
}
