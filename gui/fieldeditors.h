// The form panel's two field editors: a picture field for texts, dates and
// check boxes, and a numeric field. Both follow the current field's picture
// mask, hand the keys bound to editor commands to their owner instead of
// moving the focus, and tell the panel when they get and lose the focus.
#pragma once
#include <QLineEdit>
#include <functional>
#include <string>

namespace qvo::qt {

class TFieldEditor : public QLineEdit {
  Q_OBJECT
 public:
  TFieldEditor(QWidget* parent, int tag);
  // Runs a command bound to a key typed here (the editor is the control).
  std::function<void(int command, TFieldEditor* editor)> onUserCommand;
  // Gets the focus messages (the form panel).
  QObject* notify = nullptr;
  // The field's picture (code page 1250) and the editor's longest text.
  virtual void SetPicture(const std::string& picture, int maxLength);
  const std::string& Picture() const { return picture_; }
  // The text in code page 1250 and back.
  std::string Text1250() const;
  void SetText1250(const std::string& text);
  // Puts a field's value in, whole and as it is (the editor's longest text
  // grows to it): selected, so that typing replaces it, also when the
  // editor gets the focus only later.
  void Load(const std::string& text);

 protected:
  bool event(QEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  std::string picture_;
  bool selectOnFocus_ = false;
};

// Texts (C), dates (D) and check boxes (B) through the mask's positions;
// the literals of a mask are put in as the typing reaches them.
class TMyOvcPictureField : public TFieldEditor {
  Q_OBJECT
 public:
  explicit TMyOvcPictureField(QWidget* parent);
  void SetPicture(const std::string& picture, int maxLength) override;
};

// Numbers: a sign, digits and one decimal point or comma, at most the
// picture's length; the IN character the field had when it was loaded.
class TMyOvcNumericField : public TFieldEditor {
  Q_OBJECT
 public:
  explicit TMyOvcNumericField(QWidget* parent);
  void SetPicture(const std::string& picture, int maxLength) override;
  bool loading = false;
  char loadedIn = '1';
};

}  // namespace qvo::qt
