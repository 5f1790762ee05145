// The small windows behind the user-interface port. Object names are fixed
// control names so that tests and style sheets find them.
#pragma once
#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/uiport.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace qvo::qt {

// Case-insensitive DOS wildcard match: '*' any run, '?' one character;
// "*.*" also matches names without a dot.
bool MatchDosMask(const QString& name, const QString& mask);

// Yes/no window: the hint line shows the hint of the button under the mouse;
// No comes first in the tab order (and has the focus) unless DefaultYes.
class YesNoWindow : public QDialog {
  Q_OBJECT
 public:
  explicit YesNoWindow(const ui::YesNoRequest& request, QWidget* parent = nullptr);
  ui::YesNoAnswer answer() const { return answer_; }
  QString hintLine() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  ui::YesNoAnswer answer_ = ui::YesNoAnswer::Cancelled;
  QPushButton* yes_;
  QPushButton* no_;
  QLabel* hint_;
  QString yesHint_, noHint_;
};

// The question with a long prompt and one entry line.
class LongInputWindow : public QDialog {
  Q_OBJECT
 public:
  explicit LongInputWindow(const ui::InputRequest& request, QWidget* parent = nullptr);
  QString text() const;

 private:
  QLineEdit* edit_;
};

// The file-name window: history box, file list with the filter's mask, folder
// list, roots in place of drives, filter list.
class SelectFileWindow : public QDialog {
  Q_OBJECT
 public:
  explicit SelectFileWindow(const ui::FileRequest& request, QWidget* parent = nullptr);
  // The chosen full path (internal text) after OK.
  const std::string& chosen() const { return chosen_; }
  // Filters as "Description|mask" in the order shown.
  QStringList filters() const;
  int selectedFilter() const;
  QString folder() const { return folder_; }
  QString mask() const { return mask_; }

  void StartIn(const QString& folder, const QString& name);
  void SelectFilter(int index);
  void MatchFilter(const QString& mask);
  void OkClicked();

 private:
  void MoveTo(const QString& folder);
  void FillLists();

  bool mustExist_;
  std::vector<std::pair<QString, QString>> filters_;  // description, mask
  QString folder_;  // OS path without trailing '/' (except the root)
  QString mask_ = QStringLiteral("*.*");
  std::string chosen_;
  QComboBox* hist_;
  QListWidget* files_;
  QListWidget* dirs_;
  QLabel* actualDir_;
  QComboBox* drives_;
  QComboBox* filterBox_;
};

// Pick list with a status text per item; OK without a selection does nothing.
class PickWindow : public QDialog {
  Q_OBJECT
 public:
  explicit PickWindow(const ui::PickRequest& request, QWidget* parent = nullptr);
  int chosen() const { return chosen_; }
  void OkClicked();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::vector<std::string> hints_;
  QListWidget* list_;
  QLabel* status_;
  int chosen_ = -1;
};

// Password entry: '*' echo, at most Max characters, OK only from Min on.
class PasswordWindow : public QDialog {
  Q_OBJECT
 public:
  explicit PasswordWindow(const ui::PasswordRequest& request, QWidget* parent = nullptr);
  QString text() const;
  void OkClicked();

 private:
  int min_;
  QLineEdit* edit_;
};

// Folder choice; closes only through its two buttons.
class DirectoryWindow : public QDialog {
  Q_OBJECT
 public:
  explicit DirectoryWindow(const ui::DirectoryRequest& request, QWidget* parent = nullptr);
  QString folder() const;  // without a trailing '/', except the root
  void MoveTo(const QString& folder);
  void done(int result) override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QString current_;
  QLineEdit* edit_;
  QListWidget* dirs_;
  QComboBox* drives_;
  bool byButton_ = false;
};

// Non-modal progress and information boxes. They write closed and pressed
// into the caller's state, never the other way round, and delete themselves
// when closed.
class BoxWindow : public QDialog {
  Q_OBJECT
 public:
  BoxWindow(const ui::BoxRequest& request, std::shared_ptr<ui::BoxState> state,
            QWidget* parent = nullptr);
  void SetMeter(int percent, const QString& caption, const QString& label);
  void SetText(const QString& text);
  // Closed by the program: the state no longer matters to anyone.
  void CloseQuietly();

 protected:
  void done(int result) override;

 private:
  void MarkClosed();
  std::shared_ptr<ui::BoxState> state_;
  QLabel* label_ = nullptr;
  QProgressBar* meter_ = nullptr;
  QPushButton* button_ = nullptr;
  bool quiet_ = false;
};

// The roots offered in place of drives.
QStringList RootFolders();

}  // namespace qvo::qt
