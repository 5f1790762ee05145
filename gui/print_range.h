// The print range window ("Parametry tisku"): printer, pages and page
// numbers before a statement is printed.
#pragma once
#include <QDialog>

#include "gui/print_range_rules.h"

class QComboBox;
class QRadioButton;
class QLineEdit;
class QCheckBox;

namespace qvo::qt {

class TFTiskOdDo : public QDialog {
  Q_OBJECT
 public:
  TFTiskOdDo(const ui::PrintRangeRequest& request, QWidget* parent = nullptr);

  const TPrintRangeRules& rules() const { return rules_; }
  QComboBox* printers() const { return printers_; }
  QRadioButton* all() const { return all_; }
  QRadioButton* current() const { return current_; }
  QRadioButton* fromTo() const { return fromTo_; }
  QLineEdit* fromField() const { return from_; }
  QLineEdit* toField() const { return to_; }
  QCheckBox* numberPages() const { return number_; }
  // The spinners' buttons (up adds a page).
  void SpinFrom(int step);
  void SpinTo(int step);

 private:
  void ShowRules();
  TPrintRangeRules rules_;
  QComboBox* printers_;
  QRadioButton *all_, *current_, *fromTo_;
  QLineEdit *from_, *to_;
  QCheckBox* number_;
  bool showing_ = false;
};

}  // namespace qvo::qt
