// The export folder a user chooses reaches the export as that folder: a
// folder whose name the program's code page cannot hold is refused in the
// chooser with a box, instead of turning into a path with '?' in it.
#include <gtest/gtest.h>

#include <QDir>
#include <QListWidget>
#include <QMessageBox>
#include <filesystem>

#include "gui/export_windows.h"
#include "gui/qtext.h"
#include "gui/tests/gui_helpers.h"
#include "platform/cp1250.h"
#include "platform/files.h"
#include "testkit/process.h"

namespace qvo::qt {
namespace {

TEST(ExportFolderNames, AFolderTheCodePageCannotNameIsRefusedTheOthersReachTheExport) {
  testkit::TempDir dir;
  const struct {
    const char* what;
    const char* name;  // UTF-8, as the file system holds it
    bool taken;
  } cases[] = {
      {"Czech letters", "Výkazy 2026", true},
      {"quotation marks and a dash", "„Roční“ – výkazy", true},
      {"a letter outside the program's code page", "Exportà", false},
      {"Cyrillic", "Отчёты", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::create_directories(dir / c.name);
    // The chooser as the user works it: the folder picked in its list, OK.
    TSelectDirDlg d(QString::fromStdString(dir.path()));
    auto* dirs = d.findChild<QListWidget*>("DirList");
    const auto found = dirs->findItems(QString::fromUtf8(c.name), Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    emit dirs->itemActivated(found[0]);
    QString shown;
    if (!c.taken)
      testing::WhenModal([&shown](QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w)) shown = box->text();
        w->close();
      });
    d.accept();
    if (!c.taken) {
      EXPECT_NE(d.result(), QDialog::Accepted);
      EXPECT_TRUE(shown.contains(QString::fromUtf8("Zvolte jiný adresář"))) << shown.toStdString();
      continue;
    }
    ASSERT_EQ(d.result(), QDialog::Accepted);
    // What QtUi::ChooseExportTarget hands to the export.
    const std::string target = PathFromQ(d.folder() + "/");
    EXPECT_TRUE(platform::DirectoryExists(target)) << "target " << platform::PathToOs(target);
  }
}

}  // namespace
}  // namespace qvo::qt
