/*
 * Shows a window with one line editor per requested key row and returns the typed texts when it is
 * confirmed. The constructor turns the request into parallel lists of editors, labels, types and
 * masks, so the same index must mean the same row in all of them. Validators restrict what can be
 * typed but let unfinished text stand. The OK button therefore runs KeyRowTextValid over the rows
 * again and closes the window when they all pass. EnterKeyComponents runs the window modally and
 * reads the values while it still exists.
 */
#include "gui/key_components.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>

#include "common/dates.h"
#include "common/failure.h"
#include "common/picmask.h"
#include "gui/picture_validator.h"
#include "gui/qt_ui.h"
#include "gui/qtext.h"
#include "gui/window_parts.h"
#include "platform/cp1250.h"

namespace qvo::qt {

namespace {

// Length limit of a row without a mask; with a mask, the mask's own length takes its place.
constexpr size_t kRowValueMax = 32;
// The largest magnitudes of the number types; beyond them a value would be
// stored wrapped or infinite.
constexpr long double kLimitI = 2147483647.0L;
constexpr long double kLimitP = 9223372036854775807.0L;
constexpr long double kLimitR = 1.7014118346046923e38L;  // 6-byte real

bool IsNumberType(char type) { return std::string_view("IOPRSX").find(type) != std::string_view::npos; }

// Empty text counts as blank too, since all_of holds on an empty range.
bool Blank(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' '; });
}

bool ValidDate(std::string_view mask, std::string_view text) {
  // The same default picture as the one the constructor gives the editor's validator; the two must
  // agree.
  if (mask.empty()) mask = "dd.mm.yyyy";
  std::string fixed;
  if (text.size() != mask.size() || !PictureTextAccepted(mask, text, fixed)) return false;
  int day = 0, month = 0, year = 0, yearDigits = 0;
  // Gathers digits by the mask's letters, so the order of the parts does not matter: with
  // "dd.mm.yy", "05.03.24" gives day 5, month 3, year 24 and then 2024. A blank left in a digit
  // position refuses the date. A mask without year positions is checked against the year 2000.
  for (size_t i = 0; i < mask.size(); ++i) {
    const char m = char(std::tolower(uint8_t(mask[i])));
    if (m != 'd' && m != 'm' && m != 'y') continue;
    if (text[i] < '0' || text[i] > '9') return false;
    int& part = m == 'd' ? day : m == 'm' ? month : year;
    part = part * 10 + (text[i] - '0');
    if (m == 'y') ++yearDigits;
  }
  // The window's epoch is 2000: a two-digit year is 20yy.
  if (yearDigits <= 2) year += 2000;
  return IsValidDate(day, month, year);
}

bool ValidNumber(char type, std::string_view mask, std::string_view text) {
  // Measured before trimming, so blanks around the number count towards the mask's width.
  if (!mask.empty() && text.size() > mask.size()) return false;
  std::string t(text);
  t.erase(0, t.find_first_not_of(' '));
  t.erase(t.find_last_not_of(' ') + 1);
  std::replace(t.begin(), t.end(), ',', '.');
  // The caller has already accepted blank text, so a character is left here after trimming.
  size_t at = t[0] == '+' || t[0] == '-' ? 1 : 0;
  const size_t digitsFrom = at;
  while (at < t.size() && t[at] >= '0' && t[at] <= '9') ++at;
  size_t decimals = 0;
  if (at < t.size() && t[at] == '.') {
    ++at;
    while (at < t.size() && t[at] >= '0' && t[at] <= '9') ++at, ++decimals;
  }
  // Refuses trailing characters and a sign with no digits. A lone point gets past this test and
  // fails in from_chars below.
  if (at != t.size() || at == digitsFrom) return false;
  // A picture's places after its point; without a picture a floating type
  // takes what it holds (a search for 0.5 must be possible).
  const size_t point = mask.find_first_of(".,");
  size_t allowed = 0;
  // With the mask "###.##" the point is at 3 of 6 characters, so 2 places are allowed: "1,25"
  // passes and "1.255" does not. A mask without a point allows none.
  if (type != 'I' && type != 'P')
    allowed = mask.empty() ? t.size() : point == std::string_view::npos ? 0 : mask.size() - point - 1;
  if (decimals > allowed) return false;
  long double v = 0;
  // from_chars takes a leading minus but not a plus, so the plus is stepped over. It also ignores
  // the locale, which is why the comma was replaced by a point.
  const char* begin = t.data() + (t[0] == '+' ? 1 : 0);
  const auto r = std::from_chars(begin, t.data() + t.size(), v);
  if (r.ec != std::errc() || r.ptr != t.data() + t.size() || !std::isfinite(v)) return false;
  const long double size = std::fabs(v);
  switch (type) {
    // The lower bound reaches one further than the upper: -2147483648 to 2147483647.
    case 'I': return v >= -kLimitI - 1 && v <= kLimitI;
    case 'P': return v >= -kLimitP - 1 && v <= kLimitP;
    case 'R': return size <= kLimitR;
    case 'S': return size <= FLT_MAX;
    case 'O': return size <= DBL_MAX;
    default: return true;  // X: whatever the extended type parsed
  }
}

// What a numeric editor takes while typing: digits, signs, points and blanks.
class NumberValidator : public QValidator {
 public:
  NumberValidator(char type, std::string mask, QObject* parent) : QValidator(parent), type_(type), mask_(std::move(mask)) {}
  State validate(QString& input, int&) const override {
    const std::string t = FromQ(input);
    if (!mask_.empty() && t.size() > mask_.size()) return Invalid;
    for (char c : t)
      if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == ',' || c == ' ')) return Invalid;
    // A half-typed entry such as "-" must be Intermediate, because the line edit would reject the
    // keystroke on Invalid.
    return KeyRowTextValid(type_, mask_, t) ? Acceptable : Intermediate;
  }

 private:
  char type_;
  std::string mask_;
};

}  // namespace

bool KeyRowTextValid(char type, std::string_view mask, std::string_view text) {
  // Comes first, so a row of whatever type may be left blank.
  if (Blank(text)) return true;
  for (char c : text)
    if (uint8_t(c) < 0x20) return false;
  if (IsNumberType(type)) return ValidNumber(type, mask, text);
  if (type == 'D') return ValidDate(mask, text);
  if (mask.empty()) return text.size() <= kRowValueMax;
  std::string fixed;
  // Text that the picture check would alter is refused rather than silently replaced.
  return PictureTextAccepted(mask, text, fixed) && fixed == text;
}

// memo_ is created inside explanationPanel_, so the panel must stay declared before it in the
// class.
TFZadejSlozkyKlice::TFZadejSlozkyKlice(QWidget* owner, const ui::KeyComponentsRequest& request)
    : QDialog(owner), explanationPanel_(new QWidget(this)), memo_(new QPlainTextEdit(explanationPanel_)),
      box_(new QScrollArea(this)) {
  setObjectName("FZadejSlozkyKlice");
  setWindowTitle(ToQ(request.caption));
  QFont font("Arial CE");
  font.setPixelSize(11);
  setFont(font);
  resize(334, 354);

  memo_->setObjectName("VysvMemo");
  memo_->setReadOnly(true);
  memo_->setPlainText(ToQ(request.explanation));
  auto* explanationLayout = new QVBoxLayout(explanationPanel_);
  explanationLayout->setContentsMargins(4, 4, 4, 4);
  explanationLayout->addWidget(memo_);
  explanationPanel_->setVisible(!request.explanation.empty());

  box_->setObjectName("Box");
  auto* rows = new QWidget;
  QPalette aqua = rows->palette();
  aqua.setColor(QPalette::Window, Qt::cyan);
  rows->setPalette(aqua);
  rows->setAutoFillBackground(true);
  int y = 14;
  int right = 0;  // the right edge of the widest entry field
  for (const ui::KeyComponentRow& row : request.rows) {
    if (row.type != 'B' && row.type != 'C' && row.type != 'D' && !IsNumberType(row.type)) InternalErrorHalt(5419);
    auto* edit = new QLineEdit(rows);
    edit->setObjectName(QStringLiteral("Row%1").arg(editors_.size()));
    const int maxLength = row.mask.empty() ? int(kRowValueMax) : int(row.mask.size());
    edit->setMaxLength(maxLength);
    if (IsNumberType(row.type)) {
      edit->setValidator(new NumberValidator(row.type, row.mask, edit));
      edit->setAlignment(Qt::AlignRight);
    } else if (!row.mask.empty() || row.type == 'D') {
      edit->setValidator(new PictureValidator(row.mask.empty() ? "dd.mm.yyyy" : row.mask, edit));
    }
    // setText does not run the validator, so a wrong preset value shows up at confirm().
    edit->setText(ToQ(row.value.substr(0, size_t(maxLength))));
    const int width = std::max(edit->fontMetrics().horizontalAdvance(QString(maxLength + 1, QChar('M'))), 40);
    edit->setGeometry(100, y, std::min(width, 334 - 100 - 30), 19);
    // QRect::right() is one less than left plus width, hence the 1. The widest field, 204 pixels
    // from 100, gives 304 and so rows 319 wide.
    right = std::max(right, edit->geometry().right() + 1);
    auto* label = new QLabel(ToQ(row.caption), rows);
    label->setTextFormat(Qt::PlainText);
    label->adjustSize();
    label->move(15, y + (19 - label->height()) / 2);
    labels_.push_back(label);
    editors_.push_back(edit);
    types_.push_back(row.type);
    masks_.push_back(row.mask);
    y += 19 + 6;
  }
  // The rows are as wide as their widest field and its margin, and the
  // window shows them whole beside the box's scroll bar.
  const int rowsWidth = std::max(300, right + 15);
  rows->setMinimumSize(rowsWidth, y + 10);
  rows->resize(rowsWidth, y + 10);
  // The scroll area takes ownership of the rows and, not being set to resize its widget, keeps the
  // size given above.
  box_->setWidget(rows);
  const int boxWidth = rowsWidth + 2 * box_->frameWidth() + box_->verticalScrollBar()->sizeHint().width();
  if (boxWidth > width()) resize(boxWidth, height());

  const OkCancelButtons buttons = OkCancelRow(this, "&Ok", "Ok", "Zrušit", "Zrusit");
  buttons.ok->setDefault(true);
  connect(buttons.ok, &QPushButton::clicked, this, [this] { confirm(); });
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 4);
  layout->setSpacing(0);
  layout->addWidget(explanationPanel_);
  layout->addWidget(box_, 1);
  layout->addLayout(buttons.row);
  if (!editors_.empty()) editors_[0]->setFocus();
}

std::vector<std::string> TFZadejSlozkyKlice::values() const {
  std::vector<std::string> out;
  for (size_t i = 0; i < editors_.size(); ++i) {
    const size_t most = masks_[i].empty() ? kRowValueMax : masks_[i].size();
    // Repeats the editor's limit on the converted text, using the same mask-or-default rule as the
    // constructor.
    out.push_back(FromQ(editors_[i]->text()).substr(0, most));
  }
  return out;
}

void TFZadejSlozkyKlice::confirm() {
  for (size_t i = 0; i < editors_.size(); ++i) {
    // Stops at the first row that fails, so later wrong rows are reported on further attempts.
    if (KeyRowTextValid(types_[i], masks_[i], FromQ(editors_[i]->text()))) continue;
    QApplication::beep();
    ShowErrorBox(Cz("Neplatné zadání !"));
    editors_[i]->setFocus();
    return;
  }
  accept();
}

std::optional<std::vector<std::string>> QtUi::EnterKeyComponents(const ui::KeyComponentsRequest& request) {
  TFZadejSlozkyKlice dlg(Owner(), request);
  // Cancelling gives no value at all, which differs from confirming with blank rows: that gives
  // one text per row.
  if (dlg.exec() != QDialog::Accepted) return std::nullopt;
  return dlg.values();
}

}  // namespace qvo::qt
