// The protocol output form "Výstup protokolu": screen with paging, printer,
// disk file (append or rewrite) and its name. Object names are the names
// the content's forms and the tests use for these controls.
#pragma once
#include <QDialog>
#include <string>

#include "platform/uiport.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace qvo::qt {

class ProtVybForm : public QDialog {
  Q_OBJECT
 public:
  ProtVybForm(const ui::ProtOutputRequest& request, ui::ProtOutputCheck check, QWidget* parent = nullptr);
  // The boxes and the edit as they stand.
  ui::ProtOutputChoice choice() const;
  void OkClicked();
  void ChooseFileClicked();

 private:
  ui::ProtOutputCheck check_;
  std::string base_;
  QCheckBox* disp_;
  QCheckBox* page_;
  QCheckBox* tisk_;
  QCheckBox* disk_;
  QCheckBox* appe_;
  QLineEdit* edit_;
  QPushButton* diskS_;
};

}  // namespace qvo::qt
