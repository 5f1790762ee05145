// "Zadejte složky klíče věty": the key components of a record typed row by
// row, each in the editor of its type: B, C and D in a picture field, the
// number types in a numeric field.
#pragma once
#include <QDialog>
#include <string>
#include <string_view>
#include <vector>

#include "platform/uiport.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QScrollArea;

namespace qvo::qt {

// Whether Text is a complete entry of a row of Type with Mask: nothing at
// all, or B and C: what the picture accepts; D: a date of the picture's
// day, month and year positions (two-digit years are 20yy); I, O, P, R, S,
// X: a number that the type holds, with no more decimals than the
// picture's ('.' or ',' as the point; I and P take none).
bool KeyRowTextValid(char type, std::string_view mask, std::string_view text);

class TFZadejSlozkyKlice : public QDialog {
 public:
  TFZadejSlozkyKlice(QWidget* owner, const ui::KeyComponentsRequest& request);
  // The editors' texts, at most 32 characters each.
  std::vector<std::string> values() const;
  QLineEdit* editor(int row) const { return editors_[size_t(row)]; }
  QLabel* label(int row) const { return labels_[size_t(row)]; }
  QWidget* explanationPanel() const { return explanationPanel_; }
  QPlainTextEdit* explanation() const { return memo_; }
  QScrollArea* box() const { return box_; }
  // "&Ok": an entry that is not complete says "Neplatné zadání !" and keeps
  // the window open on its row.
  void confirm();

 private:
  std::vector<char> types_;
  std::vector<std::string> masks_;
  std::vector<QLabel*> labels_;
  std::vector<QLineEdit*> editors_;
  QWidget* explanationPanel_;
  QPlainTextEdit* memo_;
  QScrollArea* box_;
};

}  // namespace qvo::qt
