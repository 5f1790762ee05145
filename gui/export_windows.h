// The windows of the export: the target choice (mail or a folder), the
// chooser of an existing folder, the result window, and the e-mail settings.
#pragma once
#include <QDialog>
#include <QString>
#include <functional>
#include <optional>
#include <string>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace qvo::qt {

// Chooses an existing folder from Folder on; true on OK, Folder then holds
// the choice (its case as on the disk, without a trailing '/').
bool SelectExportFolder(QString& folder, QWidget* parent = nullptr);

// "Zvolte adresář :": the folders below the current one and its files.
// Only existing folders can be chosen; none is made.
class TSelectDirDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TSelectDirDlg(const QString& start, QWidget* parent = nullptr);
  QString folder() const { return current_; }
  void MoveTo(const QString& folder);
  void accept() override;

 private:
  QString current_;
  QLabel* label_;
  QListWidget* dirs_;
  QListWidget* files_;
};

// "Kam zapsat pořízená data ?". Diskette drives do not exist here, so their
// two buttons are never shown; the mail button only when mail is allowed.
class TFExpQvo : public QDialog {
  Q_OBJECT
 public:
  // Chooses a folder from the start folder on; empty when cancelled.
  using FolderChooser = std::function<std::optional<QString>(const QString& start)>;
  TFExpQvo(bool mailAllowed, const QString& defaultFolder, QWidget* parent = nullptr, FolderChooser chooser = {});
  // After OK: "" for mail, else the folder ending in '/'.
  QString target() const { return target_; }

 private:
  void ChooseFolder();
  QString target_, defaultFolder_;
  FolderChooser chooser_;
};

// "Informace :" with three lines, the second in bold, and OK.
class TFExpHla : public QDialog {
  Q_OBJECT
 public:
  TFExpHla(const QString& first, const QString& second, const QString& third, QWidget* parent = nullptr);
};

// "Parametry pro posílání dat elektronickou poštou :". Choosing a method
// stores it at once; OK stores the five texts, Storno leaves them.
class TFEmailParam : public QDialog {
  Q_OBJECT
 public:
  explicit TFEmailParam(QWidget* parent = nullptr);
  ~TFEmailParam() override;

 private:
  void MethodChosen(int id);
  void OkClicked();
  QButtonGroup* methods_;
  QLineEdit* edits_[5];
  std::string shown_[5];  // the texts as opened, trimmed
  int shownMethod_ = -1;
};

// Menu command 77 (the window on Owner) into the exchange port.
void InstallEmailSettingsWindow(std::function<QWidget*()> owner);

}  // namespace qvo::qt
