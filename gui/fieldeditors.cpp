#include "gui/fieldeditors.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QValidator>

#include "common/chars.h"
#include "common/picmask.h"
#include "gui/editor_keys.h"
#include "gui/qtext.h"

namespace qvo::qt {

namespace {

// Typing through a picture mask: each character checked at its position,
// and the mask's literals put in where the typed character is not the
// literal itself.
class MaskValidator : public QValidator {
 public:
  MaskValidator(std::string mask, QObject* parent) : QValidator(parent), mask_(std::move(mask)) {}
  State validate(QString& input, int& pos) const override {
    const std::string in = FromQ(input);
    std::string out;
    size_t m = 0;
    int newPos = pos;
    for (size_t i = 0; i < in.size(); ++i) {
      const char c = in[i];
      while (m < mask_.size() && !IsMaskPositionChar(mask_[m]) && mask_[m] != c) {
        out += mask_[m++];
        if (int(i) < pos) ++newPos;
      }
      // Past the mask's end: only a value loaded longer than its mask has
      // room there (the editor's longest text), and it is kept as it is.
      if (m >= mask_.size()) {
        out += in.substr(i);
        break;
      }
      char stored = c;
      if (IsMaskPositionChar(mask_[m]) && !PictureCharAccepted(mask_[m], c, stored)) return Invalid;
      out += stored;
      ++m;
    }
    input = ToQ(out);
    pos = std::min<int>(newPos, int(input.size()));
    return Acceptable;
  }

 private:
  std::string mask_;
};

// Blanks, one sign, digits and one decimal point or comma.
class NumberValidator : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int&) const override {
    bool sign = false, point = false, digits = false;
    for (QChar ch : input) {
      const char16_t c = ch.unicode();
      if (c == ' ') continue;
      if ((c == '-' || c == '+') && !sign && !digits && !point) {
        sign = true;
      } else if ((c == '.' || c == ',') && !point) {
        point = true;
      } else if (c >= '0' && c <= '9') {
        digits = true;
      } else {
        return Invalid;
      }
    }
    return Acceptable;
  }
};

}  // namespace

TFieldEditor::TFieldEditor(QWidget* parent, int tag) : QLineEdit(parent) {
  setProperty("tag", tag);
  setMaxLength(8);
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Base, Qt::yellow);
  setPalette(p);
  hide();
}

void TFieldEditor::SetPicture(const std::string& picture, int maxLength) {
  picture_ = picture;
  setMaxLength(std::max(1, maxLength));
}

std::string TFieldEditor::Text1250() const { return FromQ(text()); }

void TFieldEditor::SetText1250(const std::string& text) { setText(ToQ(text)); }

void TFieldEditor::Load(const std::string& text) {
  // The whole value shows, also where it is longer than the picture, and as
  // it is stored: the picture checks what is typed, not what is loaded.
  const QString shown = ToQ(text);
  if (shown.size() > maxLength()) setMaxLength(int(shown.size()));
  const QValidator* checks = validator();
  setValidator(nullptr);
  setText(shown);
  setValidator(checks);
  selectAll();
  selectOnFocus_ = true;
}

bool TFieldEditor::event(QEvent* e) {
  // Tab, Enter and the arrows are commands here, not focus moves.
  if (e->type() == QEvent::KeyPress || e->type() == QEvent::ShortcutOverride) {
    auto* k = static_cast<QKeyEvent*>(e);
    const int command = EditorCommandForKey(*k);
    if (command > 265) {
      e->accept();
      if (e->type() == QEvent::KeyPress && onUserCommand) onUserCommand(command, this);
      return true;
    }
  }
  return QLineEdit::event(e);
}

void TFieldEditor::focusInEvent(QFocusEvent* e) {
  QLineEdit::focusInEvent(e);
  if (selectOnFocus_) selectAll();
  selectOnFocus_ = false;
  if (notify) QCoreApplication::postEvent(notify, new EditorMessageEvent(WM_EDIT_FIELD_ENTERED, 0, intptr_t(this)));
}

void TFieldEditor::focusOutEvent(QFocusEvent* e) {
  QLineEdit::focusOutEvent(e);
  if (notify) QCoreApplication::postEvent(notify, new EditorMessageEvent(WM_EDIT_FIELD_LEFT, 0, intptr_t(this)));
}

TMyOvcPictureField::TMyOvcPictureField(QWidget* parent) : TFieldEditor(parent, 1) {}

void TMyOvcPictureField::SetPicture(const std::string& picture, int maxLength) {
  TFieldEditor::SetPicture(picture, maxLength);
  delete validator();
  setValidator(picture.empty() ? nullptr : new MaskValidator(picture, this));
}

TMyOvcNumericField::TMyOvcNumericField(QWidget* parent) : TFieldEditor(parent, 2) {
  setValidator(new NumberValidator(this));
  setAlignment(Qt::AlignRight);
  move(200, 0);
}

void TMyOvcNumericField::SetPicture(const std::string& picture, int maxLength) {
  TFieldEditor::SetPicture(picture, maxLength);
}

}  // namespace qvo::qt
