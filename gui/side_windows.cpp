/*
 * Holds a calculator, a pop-up text window and a memo box. TFKalkulOkno passes each button or key
 * as a short name to Calculator::press and then shows the calculator's display text. TFPopHelp is
 * steered by WM_POPUP_HELP messages, sends the same message to its owner when it closes, and then
 * deletes itself. TFMemoBox is modal and lives only while QtUi::MemoBox runs.
 */
#include "gui/side_windows.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <charconv>
#include <cmath>

#include "common/failure.h"
#include "common/protokol_print.h"
#include "gui/editor_keys.h"
#include "gui/qt_ui.h"
#include "gui/qtext.h"
#include "gui/window_parts.h"
#include "platform/cp1250.h"

namespace qvo::qt {

// --- Calculator ------------------------------------------------------------

double Calculator::entry() const {
  // from_chars leaves v alone when the text does not start with a number, so "Chyba" counts as 0.
  // It ignores the locale, so the point is the decimal mark everywhere.
  double v = 0;
  std::from_chars(display_.data(), display_.data() + display_.size(), v);
  return v;
}

void Calculator::show(double value) {
  // A division by zero arrives here as NAN from apply(), an overflow as infinity. The next key
  // other than CE then resets everything but the memory.
  if (!std::isfinite(value)) {
    display_ = "Chyba";
    error_ = true;
    return;
  }
  if (value == 0) value = 0;  // no "-0"
  char buf[32];
  // Fifteen significant digits hide binary rounding: 0.1 + 0.2 shows 0.3. entry() reads the
  // display, so a result that is used as the next operand is the rounded one.
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
  display_.assign(buf, r.ptr);
}

void Calculator::apply() {
  const double b = entry();
  switch (pending_) {
    case '+': accumulator_ += b; break;
    case '-': accumulator_ -= b; break;
    case '*': accumulator_ *= b; break;
    case '/': accumulator_ = b == 0 ? NAN : accumulator_ / b; break;
    default: accumulator_ = b;
  }
  show(accumulator_);
}

void Calculator::press(const std::string& key) {
  // "C" and any key after an error start from nothing; the memory stays.
  auto clear = [this] {
    // The assignment below resets every member, so the memory has to be carried across it.
    const double memory = memory_;
    *this = Calculator{};
    memory_ = memory;
  };
  if (error_ && key != "CE") {
    clear();
    // C has nothing more to do, while any other key goes on below as the first key of a new
    // calculation.
    if (key == "C") return;
  }
  const bool digit = key.size() == 1 && key[0] >= '0' && key[0] <= '9';
  if (digit || key == ".") {
    // fresh_ means that the display holds a result or an operand already taken, so the next digit
    // replaces it instead of being appended.
    if (fresh_) {
      display_ = "0";
      fresh_ = false;
    }
    if (key == "." && display_.find('.') != std::string::npos) return;
    size_t digits = 0;
    // The sign and the point do not count, but a leading zero does: "0.5" has two digits. The
    // limit matches the precision in show().
    for (char c : display_) digits += (c >= '0' && c <= '9');
    if (digits >= 15) return;
    if (digit && display_ == "0") display_ = key;
    else if (digit && display_ == "-0") display_ = "-" + key;
    else display_ += key;
  } else if (key == "+" || key == "-" || key == "*" || key == "/") {
    // Operators work strictly from left to right: in 2 + 3 * 4 = the * first applies the +, giving
    // 5, and = gives 20. An operator pressed right after another finds fresh_ set and only
    // replaces it, so 5 + - 3 = gives 2.
    if (pending_ && !fresh_) apply();
    else if (!pending_) accumulator_ = entry();
    if (!error_) pending_ = key[0];
    fresh_ = true;
  } else if (key == "=") {
    if (pending_) apply();
    pending_ = 0;
    fresh_ = true;
  } else if (key == "%") {
    // With 200 + 10 % the display becomes 200 * 10 / 100 = 20 and the + stays pending, so = gives
    // 220. Without a pending operator 10 % gives 0.1.
    show(pending_ ? accumulator_ * entry() / 100 : entry() / 100);
    fresh_ = true;
  } else if (key == "+/-") {
    if (display_ != "0") display_ = display_[0] == '-' ? display_.substr(1) : "-" + display_;
  } else if (key == "C") {
    clear();
  } else if (key == "CE") {
    display_ = "0";
    error_ = false;
    fresh_ = true;
  } else if (key == "BS") {
    if (fresh_) return;
    display_.pop_back();
    // Taking the last digit from "-5" leaves a bare sign, which is no number, so the display
    // returns to "0".
    if (display_.empty() || display_ == "-") display_ = "0";
  } else if (key == "MC") {
    memory_ = 0;
  } else if (key == "MR") {
    show(memory_);
    fresh_ = true;
  } else if (key == "M+" || key == "M-") {
    memory_ += key == "M+" ? entry() : -entry();
    fresh_ = true;
  }
}

// --- TFKalkulOkno ----------------------------------------------------------

TFKalkulOkno::TFKalkulOkno(QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      display_(new QLineEdit(this)) {
  setObjectName("FKalkulOkno");
  setWindowTitle(Qz("Kalkulačka"));
  setFixedSize(239, 243);
  QFont font("Courier New");
  font.setPixelSize(12);
  font.setBold(true);
  setFont(font);
  display_->setObjectName("Display");
  display_->setReadOnly(true);
  display_->setAlignment(Qt::AlignRight);
  display_->setFocusPolicy(Qt::NoFocus);
  auto* grid = new QGridLayout(this);
  grid->setSpacing(2);
  grid->addWidget(display_, 0, 0, 1, 5);
  struct Key {
    const char* text;
    const char* key;
    const char* colour;
  };
  static const Key keys[5][5] = {
      {{"MC", "MC", "red"}, {"MR", "MR", "red"}, {"M+", "M+", "red"}, {"M-", "M-", "red"}, {"<-", "BS", "maroon"}},
      {{"7", "7", "blue"}, {"8", "8", "blue"}, {"9", "9", "blue"}, {"/", "/", "red"}, {"CE", "CE", "maroon"}},
      {{"4", "4", "blue"}, {"5", "5", "blue"}, {"6", "6", "blue"}, {"*", "*", "red"}, {"C", "C", "maroon"}},
      {{"1", "1", "blue"}, {"2", "2", "blue"}, {"3", "3", "blue"}, {"-", "-", "red"}, {"%", "%", "navy"}},
      {{"0", "0", "blue"}, {".", ".", "blue"}, {"+/-", "+/-", "navy"}, {"+", "+", "red"}, {"=", "=", "red"}},
  };
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 5; ++c) {
      const Key& k = keys[r][c];
      auto* b = new QPushButton(QString::fromLatin1(k.text), this);
      b->setObjectName(QStringLiteral("Key") + QString::fromLatin1(k.key));
      // No button takes the focus, so typed keys keep arriving in the window's keyPressEvent.
      b->setFocusPolicy(Qt::NoFocus);
      b->setStyleSheet(QStringLiteral("color: %1").arg(QString::fromLatin1(k.colour)));
      const std::string key = k.key;
      connect(b, &QPushButton::clicked, this, [this, key] { press(key); });
      grid->addWidget(b, r + 1, c);
    }
  display_->setText("0");
}

QString TFKalkulOkno::displayText() const { return display_->text(); }

void TFKalkulOkno::press(const std::string& key) {
  calc_.press(key);
  display_->setText(QString::fromStdString(calc_.display()));
}

// The window is made at the first call and afterwards only hidden and shown, so its entry and
// memory last. The caller's QPointer becomes null if the window is deleted with its owner, and the
// next call then makes a new one.
void TFKalkulOkno::Toggle(QPointer<TFKalkulOkno>& window, QWidget* owner) {
  if (!window) {
    window = new TFKalkulOkno(owner);
    window->show();
  } else if (window->isVisible()) {
    window->hide();
  } else {
    window->showNormal();
  }
}

void TFKalkulOkno::closeEvent(QCloseEvent* event) {
  // The close box only hides the window, so Toggle brings back the same calculator.
  event->ignore();
  hide();
}

void TFKalkulOkno::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Enter: case Qt::Key_Return: press("="); return;
    case Qt::Key_Backspace: press("BS"); return;
    case Qt::Key_Escape: press("C"); return;
    case Qt::Key_Delete: press("CE"); return;
    default: break;
  }
  // Digits and operators are matched by the typed character and not by the key code, so the keypad
  // and the main keys work alike; a comma counts as the point.
  const QString t = event->text();
  if (t.size() == 1 && QStringLiteral("0123456789.+-*/%=").contains(t[0])) {
    press(t.toStdString());
    return;
  }
  if (t == QStringLiteral(",")) {
    press(".");
    return;
  }
  QWidget::keyPressEvent(event);
}

// --- TFPopHelp -------------------------------------------------------------

TFPopHelp::TFPopHelp(QWidget* owner, const std::string& text, const std::string& title)
    : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint), owner_(owner), memo_(new QPlainTextEdit(this)) {
  setObjectName("FPopHelp");
  // close() deletes the object, so it must be created with new, and the owner must drop its
  // pointer when closeEvent reports.
  setAttribute(Qt::WA_DeleteOnClose);
  resize(502, 263);
  QFont font("Arial CE");
  font.setPixelSize(12);
  setFont(font);
  QPalette yellow = palette();
  yellow.setColor(QPalette::Window, Qt::yellow);
  yellow.setColor(QPalette::Base, Qt::yellow);
  setPalette(yellow);
  setAutoFillBackground(true);
  auto* top = new QWidget(this);
  top->setFixedHeight(35);
  auto* printButton = new QToolButton(top);
  printButton->setObjectName("Print");
  printButton->setText(Qz("Tisk"));
  printButton->setToolTip(Qz("Vytiskne vysvětlivku."));
  printButton->setGeometry(4, 4, 60, 27);
  connect(printButton, &QToolButton::clicked, this, [this] { print(); });
  memo_->setObjectName("Memo");
  memo_->setReadOnly(true);
  memo_->setPalette(yellow);
  memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(top);
  layout->addWidget(memo_);
  setTitle(title);
  setHelpText(text);
}

// Help texts come from the form's definitions: plain text, never markup.
void TFPopHelp::setHelpText(const std::string& text) { memo_->setPlainText(ToQ(text)); }
void TFPopHelp::setTitle(const std::string& title) { setWindowTitle(ToQ(title)); }
QString TFPopHelp::helpText() const { return memo_->toPlainText(); }

void TFPopHelp::print() {
  const std::string text = FromQ(memo_->toPlainText());
  ErrorText.clear();
  if (!BeginTextPrint(TPrintFont{}, false)) {
    ShowErrorBox(Cz("Chyba tisku: ") + ErrorText);
    ErrorText.clear();
    return;
  }
  bool aborted = false;
  // Lines end at CR, LF, CR LF or LF CR; the last one ends with a line end too.
  size_t at = 0;
  while (!aborted && at <= text.size()) {
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string::npos) end = text.size();
    PrintTextBuffer(std::string_view(text).substr(at, end - at), false, aborted);
    if (end >= text.size()) break;
    at = end + 1;
    // CR LF or LF CR counts as one line end, two equal characters as two: a CR LF b prints two
    // lines, a LF LF b prints three, the middle one empty.
    if (at < text.size() && (text[at] == '\r' || text[at] == '\n') && text[at] != text[end]) ++at;
  }
  EndTextPrint();
}

bool TFPopHelp::event(QEvent* event) {
  if (EditorMessageEvent::Is(event, WM_POPUP_HELP)) {
    auto* m = static_cast<EditorMessageEvent*>(event);
    // lParam carries a pointer to a null-terminated text. It is converted to a QString during this
    // call, so the window does not keep the sender's buffer.
    const char* text = reinterpret_cast<const char*>(m->lParam);
    if (m->wParam == 0) close();
    else if (m->wParam == 1 && text) setTitle(text);
    else if (m->wParam == 2 && text) setHelpText(text);
    return true;
  }
  return QWidget::event(event);
}

void TFPopHelp::closeEvent(QCloseEvent* event) {
  if (owner_) {
    EditorMessageEvent closed(WM_POPUP_HELP, 0, 0);
    QCoreApplication::sendEvent(owner_, &closed);
    // Cleared so that a repeated close event does not tell the owner a second time.
    owner_ = nullptr;
  }
  QWidget::closeEvent(event);
}

void TFPopHelp::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

// --- TFMemoBox -------------------------------------------------------------

TFMemoBox::TFMemoBox(QWidget* owner, const std::string& caption, const std::string& text, bool readOnly)
    : QDialog(owner), memo_(new QPlainTextEdit(this)) {
  setObjectName("FMemoBox");
  setWindowTitle(ToQ(caption));
  QFont font("Arial CE");
  font.setPixelSize(12);
  setFont(font);
  memo_->setObjectName("Memo");
  memo_->setPlainText(ToQ(text));
  memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
  memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo_->installEventFilter(this);
  const OkCancelButtons buttons = OkCancelRow(this, "Ok", "Ok", "Zrušit", "Zrusit");
  connect(buttons.ok, &QPushButton::clicked, this, &QDialog::accept);
  memo_->setReadOnly(readOnly);
  buttons.cancel->setVisible(!readOnly);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(memo_);
  layout->addLayout(buttons.row);
  resize(427, 273);
}

// The memo would take Enter as a new line, so the dialog looks at its keys first. Enter therefore
// confirms in an editable box too and does not add a line.
bool TFMemoBox::eventFilter(QObject* watched, QEvent* event) {
  if (watched == memo_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      accept();
      return true;
    }
    if (key == Qt::Key_Escape) {
      reject();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace qvo::qt

namespace qvo::qt {

// True means Ok or Enter; Esc gives false.
bool QtUi::MemoBox(const ui::MemoBoxRequest& request) {
  TFMemoBox box(Owner(), request.caption, request.text, request.readOnly);
  return box.exec() == QDialog::Accepted;
}

}  // namespace qvo::qt
