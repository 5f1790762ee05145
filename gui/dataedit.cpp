// The editor window's frame: header, footer, page turners and spinners, and
// the window the statement-entry controller builds through its port.
#include "gui/dataedit.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QToolButton>
#include <QWindow>
#include <algorithm>

#include "common/failure.h"
#include "editor/panelkeys.h"
#include "formlib/document.h"
#include "gui/arrow_spinner.h"
#include "gui/codelist_picker.h"
#include "gui/editor_keys.h"
#include "gui/fieldeditors.h"
#include "gui/qtext.h"
#include "gui/window_parts.h"
#include "platform/cp1250.h"
#include "shell/ports.h"

namespace qvo::qt {

namespace {

constexpr int kBarHeight = 25;

void PostNotice(QObject* target, int kind, int argument, intptr_t lParam) {
  if (target)
    QCoreApplication::postEvent(target,
                                new EditorMessageEvent(WM_EDIT_NOTIFY, editor::MakeNotice(kind, argument), lParam));
}

QLineEdit* ReadOnlyBox(QWidget* parent) {
  auto* box = new QLineEdit(parent);
  box->setReadOnly(true);
  box->setFocusPolicy(Qt::NoFocus);
  box->setAlignment(Qt::AlignRight);
  return box;
}

// A read-only box's width that holds a number of `digits` digits whole (a
// number cut at the edge would read as another one), `least` at the least:
// the text beside the box's frame and the two pixels the line edit keeps on
// each side of it.
int DigitBoxWidth(QLineEdit* box, int digits, int least) {
  QStyleOptionFrame option;
  option.initFrom(box);
  option.lineWidth = box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, box);
  const int frame = option.rect.width() - box->style()->subElementRect(QStyle::SE_LineEditContents, &option, box).width();
  return std::max(least, box->fontMetrics().horizontalAdvance(QString(digits, QLatin1Char('9'))) + frame + 4);
}

}  // namespace

THeaderNavigatorFactory& HeaderNavigatorFactory() {
  static THeaderNavigatorFactory f;
  return f;
}

std::function<void(QWidget*)>& CalculatorButtonAction() {
  static std::function<void(QWidget*)> f;
  return f;
}

TPanelPopupHelp& PanelPopupHelp() {
  static TPanelPopupHelp p;
  return p;
}

TDataEditListovac::TDataEditListovac(QWidget* parent, QObject* notify) : QWidget(parent) {
  setObjectName("TDataEditListovac");
  QFont f(QStringLiteral("Arial CE"));
  f.setPointSize(9);
  setFont(f);
  setAutoFillBackground(true);
  list_ = new QLabel(Qz("list"), this);
  rowBox_ = ReadOnlyBox(this);
  spinner_ = new TArrowSpinner(this);
  of_ = new QLabel(Qz("z"), this);
  countBox_ = ReadOnlyBox(this);
  list_->adjustSize();
  of_->adjustSize();
  Arrange();
  // Up turns to the previous row (255: -1 in the notice's byte).
  spinner_->onUp = [this, notify] { PostNotice(notify, 4, 255, intptr_t(this)); };
  spinner_->onDown = [this, notify] { PostNotice(notify, 4, 1, intptr_t(this)); };
  hide();
}

void TDataEditListovac::Arrange() {
  const int boxHeight = QFontMetrics(font()).height() + 4;
  // Both boxes hold the row count's digits, two at least.
  const int boxWidth = DigitBoxWidth(countBox_, int(std::max<qsizetype>(2, countBox_->text().size())), 20);
  int x = 2;
  list_->move(x, 2 + (boxHeight - list_->height()) / 2);
  x += list_->width() + 2;
  rowBox_->setGeometry(x, 2, boxWidth, boxHeight);
  x += boxWidth + 2;
  spinner_->setGeometry(x, 2, 12, boxHeight);
  x += 14;
  of_->move(x, 2 + (boxHeight - of_->height()) / 2);
  x += of_->width() + 2;
  countBox_->setGeometry(x, 2, boxWidth, boxHeight);
  resize(x + boxWidth + 2, boxHeight + 4);
}

void TDataEditListovac::SetRow(int row) { rowBox_->setText(QString::number(row)); }

int TDataEditListovac::Row() const { return rowBox_->text().toInt(); }

void TDataEditListovac::SetRowCount(int rows) {
  countBox_->setText(QString::number(rows));
  Arrange();
}

TDataEditHeader::TDataEditHeader(QWidget* parent, TDataINavigSupp* navigator) : QWidget(parent) {
  setObjectName("TDataEditHeader");
  if (HeaderNavigatorFactory()) navigator_ = HeaderNavigatorFactory()(this, navigator, nullptr);
  caption_ = new QLabel(this);
  caption_->setObjectName("Caption");
  caption_->setTextFormat(Qt::PlainText);
  strana_ = new QLabel(Qz("Strana  "), this);
  pageBox_ = ReadOnlyBox(this);
  pageBox_->setObjectName("PageBox");
  pageBox_->installEventFilter(this);
  spinner_ = new TArrowSpinner(this);
  spinner_->onUp = [this] { PostNotice(notify_, 2, 255, 0); };
  spinner_->onDown = [this] { PostNotice(notify_, 2, 1, 0); };
  calculator_ = new QToolButton(this);
  calculator_->setText(Qz("K"));
  calculator_->setToolTip(Qz("Zobrazí se kalkulačka."));
  calculator_->setFocusPolicy(Qt::NoFocus);
  connect(calculator_, &QToolButton::clicked, this, [this] {
    if (CalculatorButtonAction()) CalculatorButtonAction()(this);
  });
}

void TDataEditHeader::SetNotify(QObject* panel) {
  notify_ = panel;
  if (navigator_) navigator_->setProperty("notify", QVariant::fromValue(static_cast<void*>(panel)));
}

void TDataEditHeader::Notify(uint32_t wParam, intptr_t lParam) {
  switch (wParam & 0xFFFF) {
    case 1:
      if (navigator_) {
        EditorMessageEvent e(WM_EDIT_NOTIFY, wParam, lParam);
        QCoreApplication::sendEvent(navigator_, &e);
      }
      break;
    case 2:
      pageBox_->setText(QString::number(lParam));
      break;
    case 5: {
      const std::string* name = reinterpret_cast<const std::string*>(lParam);
      caption_->setText(Qz("Editace výkazu ") + (name ? ToQ(*name) : QString()));
      break;
    }
    default:
      break;
  }
}

void TDataEditHeader::resizeEvent(QResizeEvent*) {
  const int w = width(), h = height();
  int navRight = 0;
  if (navigator_) {
    navigator_->setGeometry(0, 1, navigator_->sizeHint().width(), h - 2);
    navRight = navigator_->geometry().right() + 1;
  }
  strana_->adjustSize();
  // The box holds the highest page number a form can have; the parts on its
  // left make room for it where it is wider than its first 30 pixels.
  const int boxWidth = DigitBoxWidth(pageBox_, int(std::to_string(formlib::kMaxPages).size()), 30);
  const int labelLeft = w - w / 14 - strana_->width() - 49 - (boxWidth - 30);
  strana_->move(labelLeft, (h - strana_->height()) / 2);
  caption_->setGeometry(navRight, 2, std::max(0, labelLeft - navRight), h - 4);
  const int boxHeight = h - 4;
  pageBox_->setGeometry(labelLeft + strana_->width() + 2, 2, boxWidth, boxHeight);
  spinner_->setGeometry(pageBox_->geometry().right() + 3, 2, 15, boxHeight);
  calculator_->setGeometry(spinner_->geometry().right() + 11, 2, 20, boxHeight);
}

bool TDataEditHeader::eventFilter(QObject* o, QEvent* e) {
  if (o == pageBox_ && e->type() == QEvent::MouseButtonPress) PostNotice(notify_, 3, 0, intptr_t(this));
  return QWidget::eventFilter(o, e);
}

TDataEditFooter::TDataEditFooter(QWidget* parent, const std::vector<TActionLine>* actions) : QWidget(parent) {
  setObjectName("TDataEditFooter");
  label_ = new QLabel(Qz("Výkaz:"), this);
  auto add = [this](const std::string& text, int command) {
    const size_t bar = text.find('|');
    auto* b = new QPushButton(ToQ(text.substr(0, bar)), this);
    if (bar != std::string::npos) b->setToolTip(ToQ(text.substr(bar + 1)));
    b->setProperty("tag", command);
    b->setFocusPolicy(Qt::NoFocus);
    // The whole caption stays the button's name when a narrow window
    // shortens its text.
    b->setAccessibleName(b->text());
    captions_.push_back(b->text());
    connect(b, &QPushButton::clicked, this, [this, command] {
      if (notify_) QCoreApplication::postEvent(notify_, new EditorMessageEvent(WM_EDIT_COMMAND, uint32_t(command), 0));
    });
    buttons_.push_back(b);
  };
  if (actions)
    for (const TActionLine& a : *actions) add(a.Text, a.Command);
  add(Cz("Konec|Pořizování výkazu se ukončí."), kCmdEnd);
}

void TDataEditFooter::resizeEvent(QResizeEvent*) {
  const int w = width();
  const int gap = w / 100;
  label_->setGeometry(gap, 6, label_->sizeHint().width(), 18);
  const int start = label_->geometry().right() + 1;
  QPushButton* konec = buttons_.back();
  // "Konec" is a fifth of the width, but never narrower than its caption.
  const int kw = std::max(w * 20 / 100, konec->fontMetrics().horizontalAdvance(captions_.back()) + 12);
  const size_t actions = buttons_.size() - 1;
  std::vector<int> widths(actions);
  int wanted = 0;
  for (size_t i = 0; i < actions; ++i) {
    widths[i] = (buttons_[i]->fontMetrics().horizontalAdvance(captions_[i]) + 8) / 5 * 6;
    wanted += widths[i];
  }
  // On a narrow window the actions share what "Konec" leaves them: the
  // widest are cut first, all to the one width that lets them fit, their
  // captions shortened (the hints still say what they do).
  const int room = std::max(0, w - kw - start - gap * int(actions));
  if (wanted > room) {
    auto fits = [&](int cap) {
      int sum = 0;
      for (int bw : widths) sum += std::min(bw, cap);
      return sum <= room;
    };
    int lo = 0, hi = *std::max_element(widths.begin(), widths.end());
    while (lo < hi) {
      const int mid = (lo + hi + 1) / 2;
      if (fits(mid)) lo = mid;
      else hi = mid - 1;
    }
    for (int& bw : widths) bw = std::min(bw, lo);
  }
  int right = start;
  for (size_t i = 0; i < actions; ++i) {
    QPushButton* b = buttons_[i];
    b->setText(b->fontMetrics().elidedText(captions_[i], Qt::ElideRight, std::max(0, widths[i] - 8)));
    b->setGeometry(right + gap, 4, widths[i], 18);
    right += gap + widths[i];
  }
  konec->setGeometry(std::min(right + std::max(0, w - right - kw) / 3, std::max(0, w - kw)), 4, kw, 18);
}

TDataEdit::TDataEdit(QWidget* host, const TDataEditCallbacks& callbacks) : QWidget(host) {
  setObjectName("TDataEdit");
  // Covers the main panel entirely, in the usual window colours.
  setPalette(QApplication::palette());
  setAutoFillBackground(true);
  header_ = new TDataEditHeader(this, callbacks.Navigator);
  footer_ = new TDataEditFooter(this, callbacks.Actions);
  panel_ = new TDataEditPanel(this, callbacks);
  panel_->SetHeader(header_);
  header_->SetNotify(panel_);
  footer_->SetNotify(panel_);
  if (host)
    FillParent(this);
  else
    resize(800, 600);
}

void TDataEdit::resizeEvent(QResizeEvent*) {
  const int w = width(), h = height();
  header_->setGeometry(0, 0, w, kBarHeight);
  footer_->setGeometry(0, std::max(kBarHeight, h - kBarHeight), w, kBarHeight);
  panel_->setGeometry(0, kBarHeight, w, std::max(0, h - 2 * kBarHeight));
}

void TDataEdit::Start(const std::string& taskName) {
  ErrorText.clear();
  SendMainMessage(WM_MAIN_EDITOR_BUSY, 0, 0);
  const std::string name = taskName.substr(0, 32);
  header_->Notify(5, intptr_t(&name));
  panel_->RecordAction(0);
  // The record action shows page 1 itself; another page shown after it holds
  // the field the record-entry function asked for, and stays.
  if (panel_->CurrentPage() < 1) panel_->ShowPage(1, 0);
  panel_->viewport()->update();
  // The panel hands the focus on to the field on display.
  if (TFieldEditor* e = panel_->CurrentEditor())
    e->setFocus();
  else
    panel_->setFocus();
}

namespace {

// The controller's window: the frame on the host panel, freed with it.
class QtEditorWindow : public TEditorWindow {
 public:
  QtEditorWindow(QWidget* host, const TDataEditCallbacks& callbacks) : edit_(new TDataEdit(host, callbacks)) {}
  ~QtEditorWindow() override {
    SetBusy(false);
    delete edit_.data();
  }
  KzorWindow* FormOwner() override { return edit_ ? FormWindowOf(edit_) : nullptr; }
  void SetupPages(int pages, int groups) override {
    if (edit_) edit_->Panel()->SetupPages(pages, groups);
  }
  void CreateFieldEditors() override {
    if (edit_) edit_->Panel()->CreateFieldEditors();
  }
  void Start(const std::string& taskName) override {
    if (edit_) edit_->Start(taskName);
  }
  void Show() override {
    if (!edit_) return;
    edit_->show();
    edit_->raise();  // over the main panel's own labels
  }
  void Repaint() override {
    if (edit_) edit_->Panel()->viewport()->update();
  }
  void PostCommand(int command) override {
    if (edit_) QCoreApplication::postEvent(edit_->Panel(), new EditorMessageEvent(WM_EDIT_COMMAND, uint32_t(command), 0));
  }
  void TakeFieldText() override {
    if (edit_) edit_->Panel()->TakeFieldText();
  }
  void SetBusy(bool on) override {
    if (on == busy_) return;
    busy_ = on;
    if (on)
      QApplication::setOverrideCursor(Qt::WaitCursor);
    else
      QApplication::restoreOverrideCursor();
  }

 private:
  QPointer<TDataEdit> edit_;
  bool busy_ = false;
};

}  // namespace

std::unique_ptr<TEditorWindow> MakeQtEditorWindow(QWidget* host, const TDataEditCallbacks& callbacks) {
  return std::make_unique<QtEditorWindow>(host, callbacks);
}

void InstallQtEditorWindow() {
  InstallCodeListPicker();
  EditorWindowFactory() = [](void* host, const TDataEditCallbacks& callbacks) {
    return MakeQtEditorWindow(static_cast<QWidget*>(host), callbacks);
  };
}

}  // namespace qvo::qt
