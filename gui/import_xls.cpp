/*
 * Lets the user load an Excel workbook, view its sheets as read-only tables, one per tab, and mark
 * the area to import. LoadFile parses the file, keeps the result in workbook_ and fills the tabs
 * from it in the same order, so a tab's index is also the index of its sheet. Confirm turns the
 * marked cells into selection_ and takes the data from workbook_, not from the tables, which may
 * show only part of a sheet. Ok stays hidden until a workbook is loaded. InstallXlsImportDialog
 * puts the dialog behind the XlsImportDialog hook, through which a caller gets the selection.
 */
#include "gui/import_xls.h"

#include <algorithm>

#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "common/failure.h"
#include "platform/textname.h"
#include "gui/qtext.h"
#include "platform/cp1250.h"

namespace qvo::qt {

namespace {

// The cell limit is 4,194,304 and binds before the row limit once a sheet has more than 64
// columns.
constexpr int kViewRows = 65536, kViewColumns = 1024, kViewCells = 4 << 20;

// Counts in base 26 without a zero digit, hence the c - 1 in both steps: 0 gives A, 25 gives Z, 26
// gives AA and 702 gives AAA.
QString ColumnLetters(int column) {
  QString s;
  for (int c = column + 1; c > 0; c = (c - 1) / 26) s.prepend(QChar('A' + (c - 1) % 26));
  return s;
}

// The table has no parent yet; the tab widget takes it over in addTab.
QTableWidget* NewSheetView(int rows, int columns) {
  auto* t = new QTableWidget(rows, columns);
  t->setEditTriggers(QAbstractItemView::NoEditTriggers);
  t->setSelectionMode(QAbstractItemView::ContiguousSelection);
  QStringList labels;
  for (int c = 0; c < columns; ++c) labels << ColumnLetters(c);
  t->setHorizontalHeaderLabels(labels);
  return t;
}

}  // namespace

TFImportXls::TFImportXls(QWidget* parent) : QDialog(parent) {
  setWindowTitle(Qz("Import dat z XLS-souboru"));
  auto* layout = new QVBoxLayout(this);
  auto* fileRow = new QHBoxLayout;
  name_ = new QLineEdit;
  name_->setObjectName("JmSoubEdi");
  // The name is only shown; a path gets in through LoadFile, so it matches the loaded workbook.
  name_->setReadOnly(true);
  auto* choose = new QPushButton(Qz("volba"));
  fileRow->addWidget(name_, 1);
  fileRow->addWidget(choose);
  layout->addLayout(fileRow);
  for (const char* text :
       {"Ve zvoleném souboru je třeba vybrat list a na něm zvýraznit (zvolit) oblast, která má být importována do "
        "výkazu. Importován bude průnik této oblasti s oblastí v oddílu výkazu, jejíž levý horní roh byl aktuálním "
        "polem v okamžiku vyvolání tohoto dialogu.",
        "POZOR :  Je-li oddíl rozložen na více stránkách, naplní se pouze ta část oddílu, která je zobrazena na "
        "aktuální stránce."}) {
    auto* label = new QLabel(Qz(text));
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    layout->addWidget(label);
  }
  book_ = new QTabWidget;
  book_->setObjectName("Book");
  layout->addWidget(book_, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  ok_ = new QPushButton(Qz("&Ok"));
  // Enter on the sheet takes the area; "volba" would load the file again and
  // lose it. Before a workbook is loaded Ok is hidden and Enter does nothing.
  ok_->setDefault(true);
  auto* cancel = new QPushButton(Qz("&Storno"));
  buttons->addWidget(ok_);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  ok_->hide();
  ClearBook();
  // A public default that can be replaced before the dialog runs, so a file can be supplied
  // without the system's file dialog.
  chooser = [](QWidget* p, const QString& folder) {
    return QFileDialog::getOpenFileName(p, QString(), folder, Qz("Soubory Excel (*.xls *.xlsx)"));
  };
  connect(choose, &QPushButton::clicked, this, &TFImportXls::Choose);
  connect(ok_, &QPushButton::clicked, this, &TFImportXls::Confirm);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  resize(720, 520);
}

// Null for an index without a page, which Confirm allows for.
QTableWidget* TFImportXls::sheet(int index) const { return qobject_cast<QTableWidget*>(book_->widget(index)); }

// Leaves one empty placeholder sheet and no parsed data. Since removeTab does not delete the page,
// it is deleted by hand.
void TFImportXls::ClearBook() {
  while (book_->count() > 0) {
    QWidget* w = book_->widget(0);
    book_->removeTab(0);
    delete w;
  }
  workbook_ = {};
  book_->addTab(NewSheetView(0, 0), Qz("List1"));
}

void TFImportXls::Choose() {
  const QString path = chooser ? chooser(this, PathToQ(UserFolder)) : QString();
  // An empty path means the choice was cancelled, and the workbook loaded before stays.
  if (!path.isEmpty()) LoadFile(path);
}

bool TFImportXls::LoadFile(const QString& path) {
  // The old workbook goes before the new one is read, so after a failure the dialog is empty and
  // Ok hidden rather than offering the earlier file.
  ok_->hide();
  name_->clear();
  ClearBook();
  const std::string file = PathFromQ(path);
  TXlsReadBook read;
  std::string message;
  if (!ReadXlsWorkbook(file, read, message)) {
    ShowErrorBox(NamedText(Cz("Chyba při otevírání souboru "), file, " (" + message + ") !"));
    return false;
  }
  book_->clear();
  for (const TXlsReadSheet& s : read.Sheets) {
    // The table keeps a slot for every cell it shows: a sheet that reaches
    // far (formatted but empty rows, a hostile file) is shown in part.
    const int columns = std::min(s.Columns, kViewColumns);
    // With 256 columns at most 16,384 rows are shown. A sheet without columns gets no rows, which
    // also avoids dividing by zero.
    const int rows = std::min(s.Rows, columns > 0 ? std::min(kViewRows, kViewCells / columns) : 0);
    QTableWidget* t = NewSheetView(rows, columns);
    for (const auto& [at, text] : s.Texts)
      if (at.first < rows && at.second < columns) t->setItem(at.first, at.second, new QTableWidgetItem(ToQ(text)));
    book_->addTab(t, ToQ(s.Name));
  }
  workbook_ = std::move(read);
  path_ = file;
  name_->setText(path);
  ok_->show();
  // The sheet takes the keys: an area can be chosen from the keyboard too.
  book_->currentWidget()->setFocus();
  return true;
}

void TFImportXls::Confirm() {
  const int index = book_->currentIndex();
  QTableWidget* t = sheet(index);
  int left = 0, top = 0, right = 0, bottom = 0;
  const QList<QTableWidgetSelectionRange> ranges = t ? t->selectedRanges() : QList<QTableWidgetSelectionRange>();
  // Joins the ranges into the smallest rectangle holding them all: B2:C3 and D5 give left 1, top
  // 1, right 3, bottom 4, counted from zero. The first range sets the start values.
  for (int i = 0; i < ranges.size(); ++i) {
    const QTableWidgetSelectionRange& r = ranges[i];
    left = i ? std::min(left, r.leftColumn()) : r.leftColumn();
    top = i ? std::min(top, r.topRow()) : r.topRow();
    right = i ? std::max(right, r.rightColumn()) : r.rightColumn();
    bottom = i ? std::max(bottom, r.bottomRow()) : r.bottomRow();
  }
  if (left == 0 && top == 0 && right == 0 && bottom == 0) {
    ShowErrorBox(Cz("Nebyla vybrána oblast polí k importu !"));
    return;
  }
  selection_ = {};
  selection_.FileName = path_;
  selection_.SheetIndex = index;
  selection_.Left = left;
  selection_.Top = top;
  selection_.Right = right;
  selection_.Bottom = bottom;
  // The pointer is null when the tab has no parsed sheet behind it, as with the placeholder.
  const TXlsReadSheet* s =
      index >= 0 && size_t(index) < workbook_.Sheets.size() ? &workbook_.Sheets[size_t(index)] : nullptr;
  TakeXlsArea(s, selection_);
  accept();
}

// Both functions are copied into the hook, and owner is asked at each opening, so the parent is
// the one valid at that moment. Each call makes a fresh form; the caller's selection is written
// only after Ok.
void InstallXlsImportDialog(std::function<QWidget*()> owner, TXlsFileChooser chooser) {
  XlsImportDialog() = [owner, chooser](TXlsImportSelection& selection) {
    TFImportXls form(owner ? owner() : nullptr);
    if (chooser) form.chooser = chooser;
    if (form.exec() != QDialog::Accepted) return false;
    selection = form.selection();
    return true;
  };
}

}  // namespace qvo::qt
