// The code-list picker window: a grid of the visible rows of a code list, an
// incremental search box and the button that reverses the order.
#pragma once
#include <QDialog>
#include <QRect>
#include <memory>
#include <string>

#include "editor/codelistwindow.h"

class QLineEdit;
class QPushButton;
class QTableWidget;
class QToolButton;

namespace qvo::qt {

class TFCisPol : public QDialog {
  Q_OBJECT
 public:
  // Result codes of exec(): Accepted with a chosen value, Rejected, or
  // kAborted when the code list failed.
  static constexpr int kAborted = 3;

  TFCisPol(editor::CodeListSource source, int columns, QWidget* parent = nullptr);
  ~TFCisPol() override;

  void SetOrder(int order);
  void ShowAt(const QString& caption, const std::string& startValue);
  void SetReverseAllowed(bool allowed);

  const std::string& chosen() const;
  const editor::CodeListWindow& window() const { return *window_; }
  QTableWidget* grid() const { return grid_; }
  QLineEdit* searchBox() const { return search_; }
  QPushButton* reverseButton() const { return reverse_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void ShowRows();
  bool GridKey(int key);
  void Finish();
  int DataLines() const;
  int RowPitch() const;

  std::unique_ptr<editor::CodeListWindow> window_;
  int columns_;
  QLineEdit* search_;
  QPushButton* reverse_;
  QTableWidget* grid_;
  QToolButton *spinUp_, *spinDown_;
  bool quiet_ = false;
};

// What the form panel keeps of its pickers: where the last one stood, how
// large it was, and its order.
struct TPickerMemory {
  QRect geometry;  // empty until a picker was used
  int order = 1;
};

enum class PickOutcome { Chosen, Closed, Failed };

// The picker as the form panel opens it for a field: its caption, the
// remembered place, size and order, "reverze" as allowed, the field's text
// trimmed as the start value. Chosen gets the key column of the row chosen.
// A failing code list says "Došlo k chybě při práci s číselníkem !".
PickOutcome PickFromCodeList(QWidget* parent, editor::CodeListSource source, int columns, bool reverseAllowed,
                             const std::string& caption, const std::string& fieldText, TPickerMemory& memory,
                             std::string& chosen);

// Installs the picker as the form panel's code-list window (command 307):
// over the panel, where the panel's previous picker stood, in the order the
// code list remembers.
void InstallCodeListPicker();

}  // namespace qvo::qt
