// The settings of the exchange with a foreign information system
// ("Komunikace s cizími informačními systémy"): manual or automatic mode,
// the request folders and the names of the link.
#pragma once
#include <QDialog>
#include <string>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace qvo {
struct TQvoParam;
}

namespace qvo::qt {

class TForeignISParam : public QDialog {
 public:
  // StartFolder: where the folder choosers start when their edit is empty.
  TForeignISParam(QWidget* owner, const std::string& startFolder);

  QCheckBox* manual() const { return manual_; }
  QCheckBox* automatic() const { return automatic_; }
  QLineEdit* manualDir() const { return manDir_; }
  QLineEdit* automaticDir() const { return autDir_; }
  QLineEdit* application() const { return appl_; }
  QLineEdit* service() const { return service_; }
  QLineEdit* topic() const { return topic_; }
  QLineEdit* item() const { return item_; }

 private:
  void ChooseFolder(QLineEdit* edit);
  void ChooseApplication();
  void Store(TQvoParam& into);

  std::string startFolder_;
  QCheckBox *manual_, *automatic_;
  QLineEdit *manDir_, *autDir_, *appl_, *service_, *topic_, *item_;
};

// Shows the dialog over the product's settings; false (nothing shown) when
// they do not exist, else true when it ended with OK.
bool EditForeignSettings(QWidget* owner, const std::string& startFolder);

}  // namespace qvo::qt
