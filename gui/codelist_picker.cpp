#include "gui/codelist_picker.h"

#include <algorithm>

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/failure.h"
#include "editor/codelistpick.h"
#include "gui/qtext.h"
#include "platform/cp1250.h"

namespace qvo::qt {

TFCisPol::TFCisPol(editor::CodeListSource source, int columns, QWidget* parent)
    : QDialog(parent), columns_(std::max(columns, 1)) {
  setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  QFont f(QStringLiteral("Arial CE"));
  f.setPixelSize(11);
  setFont(f);

  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(Qz("Hledám")));
  search_ = new QLineEdit;
  search_->setObjectName(QStringLiteral("InkrHl"));
  top->addWidget(search_, 1);
  reverse_ = new QPushButton(Qz("reverze"));
  reverse_->setObjectName(QStringLiteral("ButRev"));
  top->addWidget(reverse_);

  grid_ = new QTableWidget(0, columns_);
  grid_->setObjectName(QStringLiteral("Grid"));
  grid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  grid_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  grid_->verticalHeader()->hide();
  // Rows as high as the lines are counted, however small the style's least.
  grid_->verticalHeader()->setMinimumSectionSize(1);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid_->setSelectionMode(QAbstractItemView::SingleSelection);
  grid_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  grid_->installEventFilter(this);
  search_->installEventFilter(this);
  reverse_->installEventFilter(this);

  spinUp_ = new QToolButton;
  spinUp_->setArrowType(Qt::UpArrow);
  spinDown_ = new QToolButton;
  spinDown_->setArrowType(Qt::DownArrow);
  auto* spin = new QVBoxLayout;
  spin->addWidget(spinUp_);
  spin->addWidget(spinDown_);
  spin->addStretch();
  auto* body = new QHBoxLayout;
  body->addWidget(grid_, 1);
  body->addLayout(spin);
  auto* all = new QVBoxLayout(this);
  all->addLayout(top);
  all->addLayout(body, 1);

  window_ = std::make_unique<editor::CodeListWindow>(std::move(source), columns_, 10);

  connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (quiet_) return;
    window_->search(FromQ(text));
    ShowRows();
  });
  connect(reverse_, &QPushButton::clicked, this, [this] {
    quiet_ = true;
    search_->clear();
    quiet_ = false;
    window_->reverse();
    ShowRows();
  });
  connect(grid_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
    window_->setCurrent(row);
    window_->choose();
    Finish();
  });
  connect(grid_, &QTableWidget::cellClicked, this, [this](int row, int) { window_->setCurrent(row); });
  auto spinBy = [this](bool up) {
    const auto before = window_->rows();
    up ? window_->scrollUp(1) : window_->scrollDown(1);
    if (window_->rows() == before) up ? window_->lineUp() : window_->lineDown();
    ShowRows();
  };
  connect(spinUp_, &QToolButton::clicked, this, [spinBy] { spinBy(true); });
  connect(spinDown_, &QToolButton::clicked, this, [spinBy] { spinBy(false); });
  resize(360, 260);
}

TFCisPol::~TFCisPol() = default;

const std::string& TFCisPol::chosen() const { return window_->chosen(); }

void TFCisPol::SetReverseAllowed(bool allowed) { reverse_->setVisible(allowed); }

void TFCisPol::SetOrder(int order) {
  quiet_ = true;
  search_->clear();
  quiet_ = false;
  window_->setOrder(order);
}

void TFCisPol::ShowAt(const QString& caption, const std::string& startValue) {
  setWindowTitle(caption);
  // The grid takes its size from the layout before the window is shown, so
  // that the lines held are the lines that will be seen.
  if (layout()) layout()->activate();
  window_->resize(DataLines());
  window_->showAt(startValue);
  ShowRows();
}

// "My", the grid line and 2. Qt draws a row's grid line inside the row, so
// the row takes the whole pitch.
int TFCisPol::RowPitch() const { return QFontMetrics(grid_->font()).height() + 1 + 2; }

int TFCisPol::DataLines() const {
  const int rowHeight = RowPitch();
  // The grid's inside as its geometry gives it: the viewport follows only
  // when the grid gets its own resize, which comes after the window's. The
  // header row counts as one row of the grid, whatever its own height.
  const int header = grid_->horizontalHeader()->sizeHint().height();
  const int height = grid_->contentsRect().height() - header + rowHeight;
  return std::max(editor::CodeListGridRows(height, rowHeight) - 1, 1);
}

void TFCisPol::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  if (!window_) return;
  const int lines = DataLines();
  if (lines != window_->lines()) {
    window_->resize(lines);
    ShowRows();
  }
}

void TFCisPol::ShowRows() {
  if (window_->result() != editor::PickerResult::Open) {
    Finish();
    return;
  }
  const int lines = window_->lines();
  grid_->setRowCount(lines);
  const QFontMetrics fm(grid_->font());
  for (int r = 0; r < lines; ++r) {
    grid_->setRowHeight(r, RowPitch());
    for (int c = 0; c < columns_; ++c) {
      QString text;
      if (r < int(window_->rows().size())) text = ToQ(window_->rows()[size_t(r)][size_t(c)]);
      auto* item = grid_->item(r, c);
      if (!item) grid_->setItem(r, c, item = new QTableWidgetItem);
      item->setText(text);
    }
  }
  // The grid's inside as its geometry gives it (the viewport may not have
  // followed yet, see DataLines).
  std::vector<int> widths = editor::CodeListColumnWidths(window_->widths(), window_->keyColumn(),
                                                         grid_->contentsRect().width(),
                                                         fm.horizontalAdvance(QLatin1Char('9')));
  // A cell keeps a margin on both sides of its text, and its grid line lies
  // inside it: the key column gets them on top of its nines, so that its codes
  // show whole, and the next column gives them.
  const int key = window_->keyColumn();
  int margin = 2 * (grid_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid_) + 1) + 2;
  if (const QTableWidgetItem* item = grid_->item(0, key); item && !item->text().isEmpty()) {
    // What the style adds around a text, as its delegate measures a cell.
    QStyleOptionViewItem option;
    option.initFrom(grid_);
    option.font = grid_->font();
    option.features = QStyleOptionViewItem::HasDisplay;
    const QModelIndex at = grid_->model()->index(0, key);
    // The grid line, and the pixel the key column's width leaves off.
    margin = grid_->itemDelegate()->sizeHint(option, at).width() - fm.horizontalAdvance(item->text()) + 2;
  }
  const size_t giver = key == 0 ? 1 : 0;
  if (size_t(key) < widths.size() && giver < widths.size() && widths[giver] > margin) {
    widths[size_t(key)] += margin;
    widths[giver] -= margin;
  }
  for (size_t c = 0; c < widths.size() && int(c) < columns_; ++c) grid_->setColumnWidth(int(c), widths[c]);
  if (window_->current() >= 0) grid_->selectRow(window_->current());
}

void TFCisPol::Finish() {
  switch (window_->result()) {
    case editor::PickerResult::Ok: accept(); break;
    case editor::PickerResult::Cancel: reject(); break;
    case editor::PickerResult::Abort: done(kAborted); break;
    case editor::PickerResult::Open: break;
  }
}

bool TFCisPol::GridKey(int key) {
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      window_->setCurrent(grid_->currentRow());
      window_->choose();
      Finish();
      return true;
    case Qt::Key_Escape:
      window_->cancel();
      Finish();
      return true;
    case Qt::Key_PageUp: window_->pageUp(); break;
    case Qt::Key_PageDown: window_->pageDown(); break;
    case Qt::Key_Up:
      window_->setCurrent(std::max(grid_->currentRow(), 0));
      window_->lineUp();
      break;
    case Qt::Key_Down:
      window_->setCurrent(std::max(grid_->currentRow(), 0));
      window_->lineDown();
      break;
    default: return false;
  }
  ShowRows();
  return true;
}

bool TFCisPol::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  // Enter and Space on the reverse button press it, as a click does: the
  // grid's Enter would choose the code under the cursor.
  if (watched == reverse_ && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
                              key->key() == Qt::Key_Space)) {
    if (!key->isAutoRepeat()) reverse_->click();
    return true;
  }
  if (GridKey(key->key())) return true;
  // Letters and digits in the grid (and on the reverse button) go to the search
  // box; on a Czech keyboard that includes the accented letters (č, ř, ě ...),
  // whose keys carry their own key codes. A key held with Ctrl or Alt is no
  // typing (Ctrl+C comes as the control character 3): it neither searches
  // nor moves the row.
  const QString text = key->text();
  const bool typed = !text.isEmpty() &&
                     !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) &&
                     std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint(); });
  const bool letterOrDigit = typed && ((key->key() >= Qt::Key_0 && key->key() <= Qt::Key_9) ||
                                       (key->key() >= Qt::Key_A && key->key() <= Qt::Key_Z) ||
                                       (text.size() == 1 && text.at(0).isLetterOrNumber()));
  if (watched != search_ && letterOrDigit) {
    search_->setFocus();
    search_->insert(key->text());
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

PickOutcome PickFromCodeList(QWidget* parent, editor::CodeListSource source, int columns, bool reverseAllowed,
                             const std::string& caption, const std::string& fieldText, TPickerMemory& memory,
                             std::string& chosen) {
  TFCisPol picker(std::move(source), columns, parent);
  if (!memory.geometry.isEmpty()) picker.setGeometry(memory.geometry);
  picker.SetReverseAllowed(reverseAllowed);
  picker.SetOrder(memory.order);
  std::string start = fieldText;
  start.erase(0, start.find_first_not_of(' '));
  start.erase(start.find_last_not_of(' ') + 1);
  picker.ShowAt(ToQ(caption), start);
  // A list that failed while it was first filled has already ended.
  const int result = picker.result() == TFCisPol::kAborted ? TFCisPol::kAborted : picker.exec();
  memory.geometry = picker.geometry();
  memory.order = picker.window().order();
  if (result == QDialog::Accepted) {
    chosen = picker.chosen();
    return PickOutcome::Chosen;
  }
  if (result == TFCisPol::kAborted) {
    ShowErrorBox(Cz("Došlo k chybě při práci s číselníkem !"));
    return PickOutcome::Failed;
  }
  return PickOutcome::Closed;
}

void InstallCodeListPicker() {
  editor::CodeListPickerPort() = [](const editor::CodeListPickRequest& r, std::string& chosen) {
    auto* panel = static_cast<QWidget*>(r.owner);
    // The place and size stay with the panel, so that each editor starts anew.
    static const char* const kPlace = "qvoCodeListPickerPlace";
    TPickerMemory memory;
    if (panel) memory.geometry = panel->property(kPlace).toRect();
    memory.order = r.order;
    const PickOutcome o =
        PickFromCodeList(panel, r.source, r.columns, r.reverseAllowed, r.caption, r.startValue, memory, chosen);
    if (panel) panel->setProperty(kPlace, memory.geometry);
    switch (o) {
      case PickOutcome::Chosen: return editor::CodeListPick::Chosen;
      case PickOutcome::Failed: return editor::CodeListPick::Failed;
      default: return editor::CodeListPick::Closed;
    }
  };
}

}  // namespace qvo::qt
