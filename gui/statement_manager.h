// The statement management window ("Správa výkazů"): the statements of the
// current task set through an identifier navigator, a new statement's
// entry, the selection, and the actions over it.
#pragma once
#include <QDialog>
#include <functional>
#include <vector>

#include "exchange/newstatements.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace qvo {
class TStatementManager;
}

namespace qvo::qt {

class TDataEditINavig;

class TFQvoAddVyk : public QDialog {
 public:
  TFQvoAddVyk(TStatementManager& manager, QWidget* owner = nullptr);

  TDataEditINavig* navigator() const { return navigator_; }
  // "vybrat" of component C (1-based).
  QPushButton* selectButton(int component) const { return selectButtons_[size_t(component - 1)]; }
  QPushButton* button(const char* name) const;
  QListWidget* list() const { return list_; }
  QLineEdit* count() const { return count_; }
  // The entry controls of the new statement, in component order (null
  // where a component has none).
  const std::vector<QWidget*>& entryControls() const { return entryControls_; }

 protected:
  bool event(QEvent* event) override;

 private:
  QPushButton* AddButton(const char* name, const char* caption, int x, int y, int w);
  void BuildEntry(int x, int y, int right);
  void RenewHints();
  void PlaceSelectButtons();
  void ShowSelection();
  void TakePickedLine();
  void TellNavigator();
  void Add();

  TStatementManager& manager_;
  TDataEditINavig* navigator_ = nullptr;
  std::vector<QPushButton*> selectButtons_;
  QPushButton* all_ = nullptr;
  QListWidget* list_ = nullptr;
  QLineEdit* count_ = nullptr;
  QLabel* selectLabel_ = nullptr;
  TNewStatementEntry entry_;
  std::vector<QWidget*> entryControls_;
};

// Installs the window as the statement manager's (menu command 186), opened
// over the window Owner gives (the active window without it).
void InstallStatementManagerWindow(std::function<QWidget*()> owner = {});

}  // namespace qvo::qt
