// The comment window of a statement ("Komentář k aktuálnímu výkazu"): a
// plain-text editor in a fixed font with word wrap, OK and Cancel. The
// text comes and goes with LF line ends; the window takes no more than the
// comment file can keep.
#include <algorithm>

#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>

#include "gui/qt_ui.h"
#include "gui/qtext.h"

namespace qvo::qt {

namespace {

// Characters of the text with every line end counted as CR LF.
size_t StoredLength(const QString& text) { return size_t(text.size()) + size_t(text.count('\n')); }

// How much of the start of Text keeps within Budget stored characters: a
// line end takes two, and a pair of surrogates is not split. One pass, so
// that a paste of megabytes is cut at once.
qsizetype FittingStart(const QString& text, size_t budget) {
  size_t used = 0;
  qsizetype n = 0;
  for (; n < text.size(); ++n) {
    const size_t cost = text[n] == QLatin1Char('\n') ? 2 : 1;
    if (used + cost > budget) break;
    used += cost;
  }
  if (n < text.size() && n > 0 && text[n - 1].isHighSurrogate()) --n;
  return n;
}

class TFSegTxtEdit : public QDialog {
 public:
  TFSegTxtEdit(QWidget* owner, const ui::TextEditRequest& request) : QDialog(owner), maxLength_(request.maxLength) {
    setObjectName("TFSegTxtEdit");
    setWindowTitle(ToQ(request.caption));
    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(15, 0, 5, 0);
    edit_ = new QPlainTextEdit;
    edit_->setObjectName("Text");
    QFont font("Courier New CE", 10);
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    edit_->setFont(font);
    edit_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    QPalette pal = edit_->palette();
    pal.setColor(QPalette::Base, QColor(0, 255, 255));  // aqua
    edit_->setPalette(pal);
    edit_->setPlainText(ToQ(request.text));
    accepted_ = edit_->toPlainText();
    edit_->moveCursor(QTextCursor::Start);
    edit_->document()->setModified(false);
    top->addWidget(edit_);
    auto* buttons = new QDialogButtonBox;
    QPushButton* ok = buttons->addButton(Qz("&Ok"), QDialogButtonBox::AcceptRole);
    ok->setObjectName("Ok");
    buttons->addButton(Qz("Storno"), QDialogButtonBox::RejectRole)->setObjectName("Storno");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    top->addWidget(buttons);
    connect(edit_, &QPlainTextEdit::textChanged, this, [this] { Limit(); });
    resize(640, 400);
    edit_->setFocus();
  }
  QString Text() const { return edit_->toPlainText(); }

 private:
  // Typing or pasting past the limit takes back the characters over it from
  // what came in, so that the text around the caret stays as it was.
  void Limit() {
    if (inLimit_) return;
    QString text = edit_->toPlainText();
    if (maxLength_ == 0 || StoredLength(text) <= maxLength_) {
      accepted_ = text;
      return;
    }
    // The change is the stretch between the parts that the text before it
    // and now have in common at the start and at the end.
    const QString& old = accepted_;
    qsizetype head = 0;
    while (head < old.size() && head < text.size() && old[head] == text[head]) ++head;
    qsizetype tail = 0;
    while (tail < old.size() - head && tail < text.size() - head &&
           old[old.size() - 1 - tail] == text[text.size() - 1 - tail])
      ++tail;
    QString inserted = text.mid(head, text.size() - head - tail);
    const QString before = text.left(head), after = text.right(tail);
    const size_t around = StoredLength(before) + StoredLength(after);
    inserted.truncate(around < maxLength_ ? FittingStart(inserted, maxLength_ - around) : 0);
    text = before + inserted + after;
    // Still too long only when the text came in whole (a longer start).
    if (StoredLength(text) > maxLength_) text.truncate(FittingStart(text, maxLength_));
    inLimit_ = true;
    edit_->setPlainText(text);
    QTextCursor c = edit_->textCursor();
    c.setPosition(int(std::min(head + inserted.size(), text.size())));
    edit_->setTextCursor(c);
    edit_->document()->setModified(true);
    accepted_ = text;
    inLimit_ = false;
  }

  QPlainTextEdit* edit_ = nullptr;
  size_t maxLength_ = 0;
  bool inLimit_ = false;
  QString accepted_;  // the text as it last stood within the limit
};

}  // namespace

std::optional<std::string> QtUi::EditText(const ui::TextEditRequest& request) {
  TFSegTxtEdit dlg(Owner(), request);
  if (dlg.exec() != QDialog::Accepted) return std::nullopt;
  // Qt's paragraph separators are plain LF here.
  return FromQ(dlg.Text());
}

}  // namespace qvo::qt
