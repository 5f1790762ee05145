/*
 * Shows a file of any size in a modal window, as text or as a hex dump, with searching, copying
 * and printing. The window keeps the caret and the anchor as (line, column) pairs; the text
 * between them is the selection, and the area paints from them and sends mouse and key moves back
 * through MoveCaret. Lines are fetched from the viewed file when they are needed, while a
 * zero-interval timer counts them in steps. Searching works on byte offsets, so positions are
 * converted with OffsetOf and PositionOf on the way in and out. Whatever needs the true last line
 * calls FinishCount first.
 */
#include "gui/fileview.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFontDatabase>
#include <QFontDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "common/ask.h"
#include "common/chars.h"
#include "common/failure.h"
#include "common/formpos.h"
#include "gui/window_parts.h"
#include "common/printsetup.h"
#include "common/protokol_print.h"
#include "common/temptext.h"
#include "gui/protokol_view.h"
#include "gui/qtext.h"
#include "gui/textprint.h"
#include "platform/cp1250.h"
#include "platform/uiport.h"

namespace qvo::qt {

namespace {

// 32 MiB (33,554,432 bytes) are counted in one step; between the timer's steps the event loop
// runs, so the window still answers while a large file is counted.
constexpr uint64_t kCountStepBytes = 32u << 20;

void InfoBox(const std::string& cp1250) {
  ui::MessageRequest req;
  req.caption = Cz("Informace");
  req.text = cp1250;
  req.icon = ui::Icon::Information;
  req.buttons = {ui::Button::Ok};
  ui::Ui().Message(req);
}

// The fixed font the program's texts are laid out for (the same face plain
// printing uses), falling back to the system's fixed font.
QFont ViewerFont() {
  QFont f(QStringLiteral("Courier New"), 10);
  f.setStyleHint(QFont::TypeWriter);
  f.setFixedPitch(true);
  // QFontInfo describes the face the system really matched, not the one asked for. The area places
  // columns by the width of one 'M', so a proportional substitute would not fit its cells.
  if (!QFontInfo(f).fixedPitch()) {
    f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPointSize(10);
  }
  return f;
}

// Text mode shows the file's bytes through the display code table, as the
// text browser does; the dump is the viewer's own text.
std::string ShownText(std::string_view line, bool hex) {
  // One byte becomes one byte, so columns stay where they were. The uint8_t cast matters where
  // char is signed: byte 0xE1 would otherwise index the table at -31.
  std::string out(line);
  if (!hex)
    for (char& c : out) c = char(InputCharTable[uint8_t(c)]);
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// Find and replace dialog

TFindReplDlg::TFindReplDlg(QWidget* owner, TFindReplDlgParam& param, bool findOnly)
    : QDialog(owner), param_(param), findOnly_(findOnly) {
  // The dialog keeps a reference to param, which must outlive it. Apart from findOnly here, param
  // is written by Store alone, so cancelling leaves the texts, histories and options as they were.
  param.findOnly = findOnly;
  setWindowTitle(findOnly ? Qz("Najdi ...") : Qz("Najdi a nahraď ..."));
  auto* lay = new QVBoxLayout(this);
  auto* row1 = new QHBoxLayout;
  row1->addWidget(new QLabel(Qz("Text:")));
  findCombo = new QComboBox;
  findCombo->setEditable(true);
  findCombo->setObjectName("FindCombo");
  // The history goes in before the edit text is set: the first item added to an empty combo box
  // becomes its current text and would replace the text of the last search.
  for (const std::string& s : param.findHistory) findCombo->addItem(ToQ(s));
  findCombo->setEditText(ToQ(param.findText));
  row1->addWidget(findCombo, 1);
  lay->addLayout(row1);
  auto* row2 = new QHBoxLayout;
  auto* replLabel = new QLabel(Qz("Nahraď:"));
  row2->addWidget(replLabel);
  replCombo = new QComboBox;
  replCombo->setEditable(true);
  replCombo->setObjectName("ReplCombo");
  row2->addWidget(replCombo, 1);
  lay->addLayout(row2);
  if (findOnly) {
    replLabel->hide();
    replCombo->hide();
  } else {
    for (const std::string& s : param.replaceHistory) replCombo->addItem(ToQ(s));
    replCombo->setEditText(ToQ(param.replaceText));
  }
  // Radio buttons exclude each other among the children of one parent. A group box of its own for
  // each pair keeps, say, the direction from unchecking the scope.
  auto group = [&](const char* title, QWidget* a, QWidget* b) {
    auto* g = new QGroupBox(Qz(title));
    auto* v = new QVBoxLayout(g);
    v->addWidget(a);
    v->addWidget(b);
    return g;
  };
  caseSens = new QCheckBox(Qz("s ohledem na velikost"));
  wholeWords = new QCheckBox(Qz("pouze celá slova"));
  dirFwd = new QRadioButton(Qz("vpřed"));
  dirBwd = new QRadioButton(Qz("vzad"));
  global = new QRadioButton(Qz("globální"));
  selected = new QRadioButton(Qz("jen zvýrazněný"));
  fromCurs = new QRadioButton(Qz("od kurzoru"));
  entScope = new QRadioButton(Qz("celý rozsah"));
  auto* grid = new QHBoxLayout;
  grid->addWidget(group("Metoda", caseSens, wholeWords));
  grid->addWidget(group("Směr", dirFwd, dirBwd));
  grid->addWidget(group("Rozsah", global, selected));
  grid->addWidget(group("Počátek", fromCurs, entScope));
  lay->addLayout(grid);
  // Each radio pair stands for one bit: the second button when it is set, the first when it is
  // clear. So one button of each pair is checked from the start.
  const uint8_t o = param.options;
  caseSens->setChecked(o & findopt::kMatchCase);
  wholeWords->setChecked(o & findopt::kWholeWords);
  (o & findopt::kBackward ? dirBwd : dirFwd)->setChecked(true);
  (o & findopt::kSelection ? selected : global)->setChecked(true);
  (o & findopt::kWholeRange ? entScope : fromCurs)->setChecked(true);
  auto* buttons = new QHBoxLayout;
  ok = new QPushButton(Qz("OK"));
  replAll = new QPushButton(Qz("&Vše"));
  zrusit = new QPushButton(Qz("Zrušit"));
  ok->setDefault(true);
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(replAll);
  buttons->addWidget(zrusit);
  lay->addLayout(buttons);
  if (findOnly) replAll->hide();
  // Store runs before the dialog closes, because the caller reads the shared parameters as soon as
  // exec returns.
  connect(ok, &QPushButton::clicked, this, [this] {
    Store(false);
    accept();
  });
  connect(replAll, &QPushButton::clicked, this, [this] {
    Store(true);
    done(kReplaceAllResult);
  });
  connect(zrusit, &QPushButton::clicked, this, &QDialog::reject);
  // RunFindDialog keeps the dialog on its stack, so closing must not delete it.
  setAttribute(Qt::WA_DeleteOnClose, false);
}

// Writes the controls back into the shared parameters. It starts from the old options, so bits
// without a control here keep their value.
void TFindReplDlg::Store(bool all) {
  uint8_t o = param_.options;
  auto bit = [&](uint8_t b, bool on) { o = on ? uint8_t(o | b) : uint8_t(o & ~b); };
  bit(findopt::kMatchCase, caseSens->isChecked());
  bit(findopt::kWholeWords, wholeWords->isChecked());
  bit(findopt::kBackward, dirBwd->isChecked());
  bit(findopt::kSelection, selected->isChecked());
  bit(findopt::kWholeRange, entScope->isChecked());
  auto items = [](QComboBox* c) {
    std::vector<std::string> v;
    for (int i = 0; i < c->count(); ++i) v.push_back(FromQ(c->itemText(i)));
    return v;
  };
  // The texts are cut to 255 bytes before they enter the history, so the history is given the same
  // text that will be searched for.
  param_.findText = FromQ(findCombo->currentText()).substr(0, 255);
  UpdateFindHistory(param_.findHistory, param_.findText, items(findCombo));
  if (!findOnly_) {
    param_.replaceText = FromQ(replCombo->currentText()).substr(0, 255);
    UpdateFindHistory(param_.replaceHistory, param_.replaceText, items(replCombo));
  }
  // Of the find, replace and replace-all bits one is set and the other two are cleared, so that no
  // action from an earlier run stays on beside the new one.
  if (all) {
    bit(findopt::kFind, false);
    bit(findopt::kReplace, false);
    bit(findopt::kReplaceAll, true);
  } else {
    bit(findopt::kReplaceAll, false);
    bit(findopt::kFind, findOnly_);
    bit(findopt::kReplace, !findOnly_);
  }
  param_.options = o;
}

// ---------------------------------------------------------------------------
// Text area

TFileViewArea::TFileViewArea(TFileView* owner) : QAbstractScrollArea(owner), owner_(owner) {
  setFont(ViewerFont());
  viewport()->setCursor(Qt::IBeamCursor);
  setFocusPolicy(Qt::StrongFocus);
  // With both bars always shown, the viewport's size does not depend on the file's length, and a
  // new range cannot change the number of visible lines it was computed from.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

// At least 1, because VisibleLines and PosAt divide by it.
int TFileViewArea::LineHeight() const { return std::max(1, QFontMetrics(font()).lineSpacing()); }

int TFileViewArea::VisibleLines() const { return std::max(1, viewport()->height() / LineHeight()); }

// The vertical value is the first line shown, and its range ends where the last page is full: 100
// lines with 30 visible give 0 to 70. The scroll bar holds an int, hence the cap at INT32_MAX.
// Call this after the line count, the font or the window size changes.
void TFileViewArea::UpdateScrollBars() {
  const int64_t lines = owner_->File().LineCount();
  const int64_t max = std::max<int64_t>(0, lines - VisibleLines());
  verticalScrollBar()->setRange(0, int(std::min<int64_t>(max, INT32_MAX)));
  verticalScrollBar()->setPageStep(VisibleLines());
  const int cw = std::max(1, QFontMetrics(font()).horizontalAdvance('M'));
  horizontalScrollBar()->setRange(0, std::max(0, kViewLineMax + 10 - viewport()->width() / cw));
  horizontalScrollBar()->setPageStep(std::max(1, viewport()->width() / cw));
}

void TFileViewArea::EnsureCaretVisible() {
  const int64_t top = verticalScrollBar()->value();
  if (owner_->caretLine < top)
    verticalScrollBar()->setValue(int(owner_->caretLine));
  else if (owner_->caretLine >= top + VisibleLines())
    verticalScrollBar()->setValue(int(owner_->caretLine - VisibleLines() + 1));
  viewport()->update();
}

void TFileViewArea::paintEvent(QPaintEvent*) {
  QPainter p(viewport());
  p.fillRect(viewport()->rect(), palette().base());
  p.setFont(font());
  const QFontMetrics fm(font());
  const int lh = LineHeight();
  const int cw = std::max(1, fm.horizontalAdvance('M'));
  const int64_t top = verticalScrollBar()->value();
  const int left = horizontalScrollBar()->value();
  // Two columns beyond the whole ones that fit, so that a cell cut by the right edge is still
  // drawn.
  const int columns = viewport()->width() / cw + 2;
  TViewedFile& f = owner_->File();
  // The selection in (line, column) order.
  int64_t sl = owner_->anchorLine, el = owner_->caretLine;
  int sc = owner_->anchorCol, ec = owner_->caretCol;
  // The caret stands before the anchor after selecting upwards or to the left. Local copies are
  // swapped, so the real anchor stays the fixed end.
  if (sl > el || (sl == el && sc > ec)) {
    std::swap(sl, el);
    std::swap(sc, ec);
  }
  const bool sel = owner_->HasSelection();
  // One line more than VisibleLines, for the part of a line left at the bottom edge.
  for (int i = 0; i <= VisibleLines(); ++i) {
    const int64_t n = top + i;
    if (n >= f.LineCount() && !(n == 0 && !f.Counted())) break;
    const std::string text = f.Line(n);
    const int y = i * lh;
    if (sel && n >= sl && n <= el) {
      const int from = n == sl ? sc : 0;
      // On lines before the last selected one the highlight runs one cell past the text, to show
      // that the line end is selected too: a line of 5 characters gets 6 cells, and an empty one
      // still gets 1.
      const int to = n == el ? ec : int(text.size()) + 1;
      // The width is held at 0 or more because the selection may start to the right of a short
      // line's end.
      p.fillRect(QRect((from - left) * cw, y, std::max(0, to - from) * cw, lh), palette().highlight());
    }
    p.setPen(palette().text().color());
    // Only the visible columns: a line is drawn cell by cell.
    if (size_t(left) < text.size())
      DrawBoxCharText(p, 0, y, cw, lh, ShownText(std::string_view(text).substr(size_t(left), size_t(columns)), f.hex));
  }
  if (hasFocus()) {
    // The caret is a bar 2 pixels wide at the left edge of its cell, painted last so that neither
    // the text nor the highlight covers it.
    const int64_t row = owner_->caretLine - top;
    if (row >= 0 && row <= VisibleLines())
      p.fillRect(QRect((owner_->caretCol - left) * cw, int(row) * lh, 2, lh), palette().text());
  }
}

// Turns a viewport point into a line and a column. The column goes to the nearest cell edge: with
// cells 8 wide, x = 11 gives (11 + 4) / 8 = 1 and x = 12 gives 2. The line is held within the
// file, 0 when it has none, but the column may lie past the line's end.
void TFileViewArea::PosAt(const QPoint& pt, int64_t& line, int& col) const {
  const int cw = std::max(1, QFontMetrics(font()).horizontalAdvance('M'));
  line = verticalScrollBar()->value() + pt.y() / LineHeight();
  col = std::max(0, horizontalScrollBar()->value() + (pt.x() + cw / 2) / cw);
  line = std::clamp<int64_t>(line, 0, std::max<int64_t>(0, owner_->File().LineCount() - 1));
}

void TFileViewArea::mousePressEvent(QMouseEvent* e) {
  int64_t line = 0;
  int col = 0;
  PosAt(e->pos(), line, col);
  owner_->MoveCaret(line, col, e->modifiers() & Qt::ShiftModifier);
}

// The press has set the anchor; dragging moves just the caret. A point above or below the viewport
// gives a line outside the page, and MoveCaret then scrolls to it.
void TFileViewArea::mouseMoveEvent(QMouseEvent* e) {
  if (!(e->buttons() & Qt::LeftButton)) return;
  int64_t line = 0;
  int col = 0;
  PosAt(e->pos(), line, col);
  owner_->MoveCaret(line, col, true);
}

void TFileViewArea::keyPressEvent(QKeyEvent* e) {
  const bool shift = e->modifiers() & Qt::ShiftModifier;
  const bool ctrl = e->modifiers() & Qt::ControlModifier;
  int64_t line = owner_->caretLine;
  int col = owner_->caretCol;
  // The keys below may step outside the file; the line is clamped once, at the end. The column is
  // not cut to the new line, so moving over a short line keeps it.
  const int64_t last = std::max<int64_t>(0, owner_->File().LineCount() - 1);
  switch (e->key()) {
    case Qt::Key_Up: --line; break;
    case Qt::Key_Down: ++line; break;
    case Qt::Key_Left: col = std::max(0, col - 1); break;
    case Qt::Key_Right: ++col; break;
    case Qt::Key_PageUp: line -= VisibleLines(); break;
    case Qt::Key_PageDown: line += VisibleLines(); break;
    case Qt::Key_Home:
      if (ctrl) line = 0;
      col = 0;
      break;
    case Qt::Key_End:
      if (ctrl) line = last;
      col = int(owner_->File().Line(std::clamp<int64_t>(line, 0, last)).size());
      break;
    // Returns before MoveCaret, since an unhandled key would otherwise collapse the selection.
    default: QAbstractScrollArea::keyPressEvent(e); return;
  }
  owner_->MoveCaret(std::clamp<int64_t>(line, 0, last), col, shift);
}

void TFileViewArea::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  UpdateScrollBars();
}

// Repaints the whole viewport instead of shifting its pixels, and refreshes the status line, which
// shows the first visible line.
void TFileViewArea::scrollContentsBy(int, int) {
  viewport()->update();
  owner_->ShowStatus();
}

// ---------------------------------------------------------------------------
// Viewer window

TFileView::TFileView(QWidget* owner, const std::string& title, TMruList& history)
    : QMainWindow(owner), history_(history), title_(title) {
  setWindowTitle("File View");
  setAttribute(Qt::WA_DeleteOnClose, false);
  area_ = new TFileViewArea(this);
  setCentralWidget(area_);
  // The labels, the timer and the menus must exist before OpenViewedFile at the end of the
  // constructor: it refreshes the status and the menus and may start the timer.
  for (int i = 0; i < 4; ++i) {
    sections_[i] = new QLabel;
    sections_[i]->setFont(ViewerFont());
    sections_[i]->setMinimumWidth(i == 0 ? 100 : 150);
    statusBar()->addWidget(sections_[i]);
  }
  counter_ = new QTimer(this);
  // Interval 0 fires each time the event loop has dealt with its waiting events, so counting gives
  // way to the person's input.
  counter_->setInterval(0);
  connect(counter_, &QTimer::timeout, this, &TFileView::CountAtIdle);
  BuildMenus();
  setAcceptDrops(true);
  resize(720, 480);
  FormGeometry g = KeptPlace(this);
  RestoreFormPos("TFileView", g);
  PlaceOnScreen(this, g);
  OpenViewedFile(history_.current());
}

TFileView::~TFileView() = default;

void TFileView::BuildMenus() {
  // An empty key leaves the command without a shortcut. The window is the context of the
  // connection, so the slot goes with it.
  auto add = [this](QMenu* m, const char* text, const QKeySequence& key, auto slot) {
    QAction* a = m->addAction(Qz(text));
    if (!key.isEmpty()) a->setShortcut(key);
    connect(a, &QAction::triggered, this, slot);
    return a;
  };
  QMenu* file = menuBar()->addMenu(Qz("&Soubor"));
  actOpen = add(file, "&Otevřít...", QKeySequence(Qt::Key_F3), [this] {
    bool cancelled = false;
    // The history takes the chosen file only when it opens: a refused one
    // would be offered again as the one shown.
    const TMruList kept = history_;
    SelectUsedFile(Cz(" Prohlížení souboru: "), history_, true, cancelled);
    if (!cancelled && !OpenViewedFile(history_.current())) history_ = kept;
  });
  actPrint = add(file, "&Tisk...", QKeySequence(), [this] {
    TPrintDialogJob job(this, HasSelection(), true);
    if (job.Accepted()) PrintLines(job.Selection());
  });
  // The program's own printer set-up: the printer chosen there is the one
  // every later print uses.
  actPrintSetup = add(file, "&Nastavení tisku...", QKeySequence(), [] { RunPrinterSetup(); });
  file->addSeparator();
  actClose = add(file, "&Konec", QKeySequence(Qt::ALT | Qt::Key_F4), [this] { close(); });
  // Esc leaves the viewer as it leaves the program's other windows.
  new QShortcut(QKeySequence(Qt::Key_Escape), this, this, [this] { close(); });
  QMenu* clip = menuBar()->addMenu(Qz("&Nástěnka"));
  actCopy = add(clip, "&Kopíruj", QKeySequence(Qt::CTRL | Qt::Key_Insert), [this] { CopySelection(); });
  actSelectAll = add(clip, "&Zvýrazni vše", QKeySequence(), [this] { SelectAll(); });
  QMenu* find = menuBar()->addMenu(Qz("&Hledání"));
  actFind = add(find, "&Najdi...", QKeySequence(Qt::CTRL | Qt::Key_F), [this] { RunFindDialog(false); });
  actFindHex = add(find, "&Najdi hex...", QKeySequence(Qt::CTRL | Qt::Key_H), [this] { RunFindDialog(true); });
  actNext = add(find, "&Další", QKeySequence(Qt::CTRL | Qt::Key_L), [this] { SearchInViewer(true); });
  actGoTo = add(find, "&Jdi na řádku...", QKeySequence(Qt::CTRL | Qt::Key_N), [this] {
    // The prompt names the last line and GoToLine checks against it, so the count has to be
    // complete.
    FinishCount();
    bool ok = false;
    const QString v = QInputDialog::getText(
        this, Qz("Jdi na řádku ..."),
        Qz("Udej číslo řádky (od 1 do ") + QString::number(file_.LineCount()) + ")", QLineEdit::Normal, "", &ok);
    bool number = false;
    const qlonglong n = v.trimmed().toLongLong(&number);
    if (ok && number) GoToLine(n);
  });
  // The key table's own commands: Ctrl+Q F finds, Ctrl+Q A does nothing
  // here (Ctrl+L, the third, is the menu's "Další").
  auto* quickFind = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Q, F")), this);
  connect(quickFind, &QShortcut::activated, this, [this] { RunFindDialog(false); });
  new QShortcut(QKeySequence(QStringLiteral("Ctrl+Q, A")), this);
  connect(find, &QMenu::aboutToShow, this, &TFileView::RefreshMenus);
  connect(clip, &QMenu::aboutToShow, this, &TFileView::RefreshMenus);
  QMenu* opts = menuBar()->addMenu(Qz("&Volby"));
  // Qt switches a checkable action before it emits triggered, so isChecked already gives the new
  // state.
  actHex = add(opts, "&Hex režim", QKeySequence(Qt::Key_F8), [this] { SetHexMode(actHex->isChecked()); });
  actHex->setCheckable(true);
  actTabs = add(opts, "&Rozvoj tabulátorů", QKeySequence(), [this] {
    file_.expandTabs = actTabs->isChecked();
    area_->viewport()->update();
  });
  actTabs->setCheckable(true);
  actTabs->setChecked(true);
  actTabSize = add(opts, "&Rozteč tabulátorů...", QKeySequence(), [this] {
    bool ok = false;
    const QString v = QInputDialog::getText(this, Qz("Rozteč tabulátorů"), Qz("Udej rozteč "), QLineEdit::Normal,
                                            QString::number(file_.tabSize), &ok);
    bool number = false;
    const int n = v.trimmed().toInt(&number);
    // A spacing outside 1 to 64, or a text that is no number, leaves the old spacing.
    if (ok && number && n >= 1 && n <= 64) {
      file_.tabSize = n;
      area_->viewport()->update();
    }
  });
  actFonts = add(opts, "&Fonty...", QKeySequence(), [this] {
    bool ok = false;
    const QFont f = QFontDialog::getFont(&ok, area_->font(), this, QString(), QFontDialog::MonospacedFonts);
    if (ok) {
      area_->setFont(f);
      // A new font changes the cell size, and with it the visible lines and columns the ranges
      // depend on.
      area_->UpdateScrollBars();
    }
  });
}

// Disabling an action turns its shortcut off as well, so the keys follow the same conditions as
// the menu items.
void TFileView::RefreshMenus() {
  const bool lines = file_.LineCount() > 0;
  actPrint->setEnabled(lines);
  actSelectAll->setEnabled(lines);
  actFind->setEnabled(lines);
  actFindHex->setEnabled(lines);
  actNext->setEnabled(lines);
  actGoTo->setEnabled(lines);
  actCopy->setEnabled(HasSelection());
}

// Returns false for an empty name without a message, and for a file that does not open after
// showing ErrorText. The history is left to the callers, which need the result to decide what to
// keep.
bool TFileView::OpenViewedFile(const std::string& name) {
  if (name.empty()) return false;
  // Only the failure text starts afresh: the program's folders stay, or
  // everything written after the viewer closed would miss the user folder.
  ErrorText.clear();
  if (!file_.Open(name)) {
    ShowErrorBox(ErrorText);
    ErrorText.clear();
    return false;
  }
  // The last match is a pair of byte offsets and means nothing in another file.
  lastMatch_.reset();
  // Text or binary from the first lines as the viewer gives them now; the
  // mode follows, and the menu tick with it.
  const bool binary = LooksBinary(ProbeLines(file_));
  SetHexMode(binary);
  // Comes after SetHexMode, which carries the old caret over to the new mode; here the new file
  // starts at its beginning with nothing selected.
  caretLine = anchorLine = 0;
  caretCol = anchorCol = 0;
  // The first step runs at once, so a file it can finish has its line count when it is first
  // shown. The timer is started just for the rest.
  file_.CountStep(kCountStepBytes);
  if (!file_.Counted()) counter_->start();
  setWindowTitle(ToQ(!title_.empty() ? title_ + " - " + name : Cz("Prohlížení - ") + name));
  area_->verticalScrollBar()->setValue(0);
  area_->UpdateScrollBars();
  area_->viewport()->update();
  RefreshMenus();
  ShowStatus();
  return true;
}

void TFileView::SetHexMode(bool on) {
  // Keep the caret on the same byte.
  const uint64_t at = file_.OffsetOf(caretLine, caretCol);
  file_.hex = on;
  // setChecked does not emit triggered, so the menu action does not call this method again.
  actHex->setChecked(on);
  file_.PositionOf(at, caretLine, caretCol);
  // The anchor joins the caret, so changing the mode drops the selection.
  anchorLine = caretLine;
  anchorCol = caretCol;
  area_->UpdateScrollBars();
  area_->EnsureCaretVisible();
  ShowStatus();
}

bool TFileView::HexMode() const { return file_.hex; }

bool TFileView::HasSelection() const { return caretLine != anchorLine || caretCol != anchorCol; }

// Without extend the anchor follows and the selection ends; with it the anchor stays. Only the
// lower bounds are kept here, so callers must hold the line within the file.
void TFileView::MoveCaret(int64_t line, int col, bool extend) {
  caretLine = std::max<int64_t>(0, line);
  caretCol = std::max(0, col);
  if (!extend) {
    anchorLine = caretLine;
    anchorCol = caretCol;
  }
  area_->EnsureCaretVisible();
  ShowStatus();
}

void TFileView::CountAtIdle() {
  file_.CountStep(kCountStepBytes);
  if (file_.Counted()) counter_->stop();
  area_->UpdateScrollBars();
  ShowStatus();
}

// Counts to the end without returning to the event loop, so the window does not respond meanwhile.
// The timer has nothing left to do then and is stopped.
void TFileView::FinishCount() {
  while (!file_.CountStep(kCountStepBytes)) {
  }
  counter_->stop();
  area_->UpdateScrollBars();
  ShowStatus();
}

void TFileView::ShowStatus() {
  // Positions count from 0 inside and from 1 on the screen: the file's start shows as 1:1. Padding
  // keeps the field's width steady.
  QString pos = QString("%1:%2").arg(caretLine + 1).arg(caretCol + 1);
  while (pos.size() < 8) pos += ' ';
  sections_[0]->setText(pos);
  sections_[1]->setText(Qz("Celkem řádek: ") +
                        (file_.Counted() || file_.hex ? QString::number(file_.LineCount()) : QString("?")));
  QString top = QString::number(area_->verticalScrollBar()->value() + 1);
  while (top.size() < 5) top += ' ';
  sections_[2]->setText(Qz("První řádka: ") + top);
  sections_[3]->setText(Qz("Bajtů: ") + QString::number(file_.Size()));
  // ShowStatus follows caret moves, so the copy command and its key are kept in step with the
  // selection here and not just when the menu opens.
  actCopy->setEnabled(HasSelection());
}

// Sections are numbered from 1 to 4; another number gives an empty text.
QString TFileView::StatusSection(int k) const { return k >= 1 && k <= 4 ? sections_[k - 1]->text() : QString(); }

void TFileView::RunFindDialog(bool hex) {
  // Remembered for the "Další" command, which searches again without the dialog.
  hexSearch_ = hex;
  TFindReplDlgParam& p = ViewerFindReplParams();
  // What the last find selected is its match, not a selection of the user's.
  const bool chosen = HasSelection() && !(SelectionRange() == lastMatch_);
  // A selection made by the person presets the scope to it; otherwise the bit left by an earlier
  // search is cleared.
  p.options = chosen ? uint8_t(p.options | findopt::kSelection) : uint8_t(p.options & ~findopt::kSelection);
  TFindReplDlg dlg(this, p, true);
  const int r = dlg.exec();
  if (r == QDialog::Accepted || r == TFindReplDlg::kReplaceAllResult) SearchInViewer(false);
  RefreshMenus();
}

void TFileView::SearchInViewer(bool next) {
  TFindReplDlgParam& p = ViewerFindReplParams();
  const uint8_t options = SearchOptions(p.options, next);
  std::string needle = p.findText;
  if (hexSearch_) {
    std::string bytes;
    // A text that does not parse as hex is searched for as it was typed.
    if (ParseHexFindText(p.findText, bytes)) needle = bytes;
  }
  if (needle.empty()) {
    InfoBox(Cz("Řetězec k hledání nebyl zadán !"));
    return;
  }
  const bool back = options & findopt::kBackward;
  uint64_t lo = 0, hi = file_.Size();
  const auto [selLo, selHi] = SelectionRange();
  if (options & findopt::kSelection) {
    lo = selLo;
    hi = selHi;
  }
  // Forwards from the caret (the end of what was found last), backwards
  // from before the selection; the whole range from its edge. The caret
  // stands at an edge of the selection, so a find in the selection takes
  // all of it.
  bool any = true;
  // Backwards, a match starting at byte 100 makes the next search begin at 99. With nothing before
  // the selection there is no place to start, and 0 - 1 would wrap to a huge offset, so any
  // becomes false instead.
  uint64_t from;
  if (options & (findopt::kWholeRange | findopt::kSelection))
    from = back ? hi : lo;
  else if (!back)
    from = file_.OffsetOf(caretLine, caretCol);
  else if (selLo > lo)
    from = selLo - 1;
  else
    any = false;
  uint64_t found = 0;
  // any is tested first, because from has no value when it is false.
  if (!any || !file_.Find(needle, options, from, lo, hi, found)) {
    InfoBox(Cz("Řetězec '") + p.findText + Cz("' nenalezen"));
    return;
  }
  int64_t l1 = 0, l2 = 0;
  int c1 = 0, c2 = 0;
  file_.PositionOf(found, l1, c1);
  file_.PositionOf(found + needle.size(), l2, c2);
  // The match becomes the selection with the caret at its end, from where the next forward search
  // goes on.
  anchorLine = l1;
  anchorCol = c1;
  caretLine = l2;
  caretCol = c2;
  // Kept so that RunFindDialog can tell this selection from one the person made.
  lastMatch_ = SelectionRange();
  area_->EnsureCaretVisible();
  ShowStatus();
}

// Byte offsets with the lower one first, whichever way the selection was made; both are equal when
// nothing is selected.
std::pair<uint64_t, uint64_t> TFileView::SelectionRange() {
  uint64_t a = file_.OffsetOf(anchorLine, anchorCol), b = file_.OffsetOf(caretLine, caretCol);
  return {std::min(a, b), std::max(a, b)};
}

void TFileView::GoToLine(int64_t oneBased) {
  if (oneBased < 1 || oneBased > std::max<int64_t>(1, file_.LineCount())) return;
  MoveCaret(oneBased - 1, 0, false);
}

void TFileView::SelectAll() {
  // The last line is known once the count is complete.
  FinishCount();
  anchorLine = 0;
  anchorCol = 0;
  caretLine = std::max<int64_t>(0, file_.LineCount() - 1);
  caretCol = int(file_.Line(caretLine).size());
  area_->viewport()->update();
  ShowStatus();
}

std::string TFileView::SelectionText() {
  if (!HasSelection()) return {};
  int64_t sl = anchorLine, el = caretLine;
  int sc = anchorCol, ec = caretCol;
  if (sl > el || (sl == el && sc > ec)) {
    std::swap(sl, el);
    std::swap(sc, ec);
  }
  std::string out;
  for (int64_t n = sl; n <= el; ++n) {
    std::string line = file_.Line(n);
    // The end is cut before the start, because both columns count from the line's own beginning.
    // Selecting columns 2 to 5 of "abcdefgh" gives "abcde" and then "cde"; the other order would
    // give "cdefg".
    if (n == el) line = line.substr(0, std::min<size_t>(line.size(), size_t(ec)));
    // The start column may lie past the line's end, where substr would throw; such a line adds an
    // empty text.
    if (n == sl) line = size_t(sc) < line.size() ? line.substr(size_t(sc)) : std::string();
    out += line;
    if (n != el) out += "\r\n";
  }
  return out;
}

void TFileView::CopySelection() {
  // Without a selection the clipboard keeps what it holds.
  if (HasSelection()) QApplication::clipboard()->setText(ToQ(SelectionText()));
}

void TFileView::PrintLines(bool selectionOnly) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const QFont f = area_->font();
  TPrintFont pf;
  pf.name = FromQ(f.family());
  // Qt gives -1 as the point size of a font set in pixels; 10 is used then.
  pf.pointSize = f.pointSize() > 0 ? f.pointSize() : 10;
  if (BeginTextPrint(pf, true)) {
    bool aborted = false;
    // Asking for the selection when there is none prints the whole file.
    if (!selectionOnly || !HasSelection()) {
      FinishCount();
      for (int64_t n = 0; n < file_.LineCount() && !aborted; ++n)
        PrintTextBuffer(file_.Line(n).substr(0, 1024), false, aborted);
    } else {
      int64_t sl = anchorLine, el = caretLine;
      int sc = anchorCol, ec = caretCol;
      if (sl > el || (sl == el && sc > ec)) {
        std::swap(sl, el);
        std::swap(sc, ec);
      }
      for (int64_t n = sl; n <= el && !aborted; ++n) {
        std::string line = file_.Line(n).substr(0, 1024);
        if (n == el) line = line.substr(0, std::min<size_t>(line.size(), size_t(ec)));
        // The part before the selection becomes blanks instead of being cut off as in
        // SelectionText, so the text keeps its column on paper: "abcdef" from column 3 prints as
        // three blanks and "def".
        if (n == sl)
          for (size_t i = 0; i < line.size() && i < size_t(sc); ++i) line[i] = ' ';
        PrintTextBuffer(line, false, aborted);
      }
    }
    EndTextPrint();
  } else if (!ErrorText.empty()) {
    ShowErrorBox(ErrorText);
    ErrorText.clear();
  }
  QApplication::restoreOverrideCursor();
}

void TFileView::closeEvent(QCloseEvent* event) {
  SaveFormPos("TFileView", KeptPlace(this));
  // The timer stops before the file is closed, so that no counting step runs on a closed file.
  counter_->stop();
  file_.Close();
  QMainWindow::closeEvent(event);
}

void TFileView::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TFileView::dropEvent(QDropEvent* event) {
  if (OpenDropped(event->mimeData()->urls())) event->acceptProposedAction();
}

// Takes the first of the dropped files. True means that a local file was offered, not that it
// opened: a refused one has already shown its error.
bool TFileView::OpenDropped(const QList<QUrl>& urls) {
  if (urls.isEmpty() || !urls.first().isLocalFile()) return false;
  // The name is taken whole: a shortened name could name another file.
  const std::string name = PathFromQ(urls.first().toLocalFile());
  // Only a file that opened joins the history: a refused one would be
  // offered again as the one shown.
  if (OpenViewedFile(name)) {
    MruUpdate(history_, name);
    history_.SetCurrent(name);
  }
  if (isMinimized()) showNormal();
  raise();
  activateWindow();
  return true;
}

void InstallQtFileViewer(QWidget* parent) {
  // The window is modal and the caller waits for it: a temporary text is
  // removed only after the person has read it.
  SetFileViewWindow([parent](const std::string& caption, TMruList& history) {
    auto* view = new TFileView(parent, "", history);
    // Overrides the constructor's setting: closing now deletes the window, and its destroyed
    // signal ends the loop below. Without this the caller would wait forever.
    view->setAttribute(Qt::WA_DeleteOnClose, true);
    // The constructor has already opened the file and set a title from its name, so the caption is
    // put in afterwards.
    if (!caption.empty()) view->setWindowTitle(ToQ(caption));
    view->setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    QObject::connect(view, &QObject::destroyed, &loop, &QEventLoop::quit);
    view->show();
    loop.exec();
    PumpMessages();
  });
  // The two functions take the caption and the file name in opposite order.
  SetTextFileViewer([](const std::string& fileName, const std::string& caption) { ViewTextFile(caption, fileName); });
}

}  // namespace qvo::qt
