/*
 * Builds the program's dialog windows with Qt widgets: yes/no question, long text input, file
 * name, pick list, password, folder, and the progress or information box. Each constructor turns a
 * plain request into widgets and connects their signals; the answer then waits in members or in
 * the entry field for the caller to read once the window ends. The file and folder windows share
 * the path helpers, and each changes folder only through its own MoveTo, which refills its lists.
 * The box window is different: it is not modal, reports through a shared state object and deletes
 * itself once it is done.
 */
#include "gui/dialogs.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "common/failure.h"
#include "platform/textname.h"
#include "platform/cp1250.h"
#include "platform/files.h"
#include "gui/qt_ui.h"
#include "gui/qtext.h"
#include "gui/window_parts.h"

namespace qvo::qt {

namespace {

// The root folder already ends with a slash, so "/" and "etc" give "/etc" and not "//etc", while
// "/home" and "a" give "/home/a".
QString JoinPath(const QString& folder, const QString& name) {
  return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

bool HasWildcards(const QString& s) { return s.contains('*') || s.contains('?'); }

// Returns bare names without "." and ".."; the windows add their own ".." line where a parent can
// be entered.
QStringList SortedEntries(const QString& folder, QDir::Filters what) {
  QDir d(folder);
  QStringList names = d.entryList(what | QDir::NoDotAndDotDot, QDir::NoSort);
  std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
    int c = QString::compare(a, b, Qt::CaseInsensitive);
    // Names that differ only in case still need a fixed order: "a.txt" and "A.txt" tie in the
    // first comparison, and the exact one then puts "A.txt" first, whatever order the disk
    // returned.
    return c != 0 ? c < 0 : a < b;
  });
  return names;
}

// The current folder of the file window: as much of it as the label's width
// holds, shortened in its middle, the whole of it as the tip. A deep folder
// does not widen the window past the screen.
class FolderLabel : public QLabel {
 public:
  using QLabel::QLabel;
  // folder_ keeps the full path because the label's own text may be the shortened form, from which
  // the path could not be restored when the window gets wider.
  void SetFolder(const QString& folder) {
    folder_ = folder;
    setToolTip(folder);
    Elide();
  }
  // Both size hints take their width from the font and not from the text. A plain QLabel would ask
  // for room for its whole text, and a long path would push the layout wider.
  QSize minimumSizeHint() const override { return {fontMetrics().averageCharWidth() * 8, QLabel::minimumSizeHint().height()}; }
  QSize sizeHint() const override { return {fontMetrics().averageCharWidth() * 24, QLabel::sizeHint().height()}; }

 protected:
  // The shortened text fits one width only, so it is made again from the full path after every
  // resize. The hinted width does not depend on the text, so changing it here does not ask for yet
  // another width.
  void resizeEvent(QResizeEvent* e) override {
    QLabel::resizeEvent(e);
    Elide();
  }

 private:
  void Elide() { setText(fontMetrics().elidedText(folder_, Qt::ElideMiddle, std::max(width(), 1))); }
  QString folder_;
};

}  // namespace

// Compares the whole name with the mask, ignoring case; '?' stands for exactly one character and
// '*' for any number, also none. With "data.txt" and "*.t?t" the star grows over "data", then ".",
// "t", "?" and "t" take the rest, and both ends are reached together. An empty mask matches no
// file name.
bool MatchDosMask(const QString& name, const QString& mask) {
  if (mask == QLatin1String("*.*") || mask == QLatin1String("*")) return true;
  // Iterative wildcard match with one backtrack point.
  qsizetype n = 0, m = 0, starM = -1, starN = 0;
  while (n < name.size()) {
    if (m < mask.size() && (mask[m] == '?' || mask[m].toCaseFolded() == name[n].toCaseFolded())) {
      ++n;
      ++m;
    } else if (m < mask.size() && mask[m] == '*') {
      // The star covers nothing at first; its place in the mask and the place in the name are kept
      // so that it can grow later.
      starM = m++;
      starN = n;
    } else if (starM >= 0) {
      // On a mismatch the last star takes one more character and the mask is tried again from just
      // behind it. An earlier star need not be revisited, as the last one can cover whatever the
      // earlier one would have taken.
      m = starM + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  // "name.*" also matches "name" without an extension, as DOS did.
  if (m + 2 == mask.size() && mask[m] == '.' && mask[m + 1] == '*') return true;
  // Mask left over here means that the name was too short: "ab" against "abc" stops at the "c" and
  // fails.
  return m == mask.size();
}

// Fills the drive boxes with the places a user may want to jump to, in place of drive letters: the
// root, the home folder and the two program folders when they are set.
QStringList RootFolders() {
  QStringList roots{QStringLiteral("/"), QDir::homePath()};
  for (const std::string* f : {&UserFolder, &ProgramFolder})
    if (!f->empty()) {
      // Duplicates are found by comparing text, so the trailing slash must go first; otherwise
      // "/home/a/" would be listed next to "/home/a".
      QString q = WithoutTrailingSlash(PathToQ(*f));
      if (!roots.contains(q)) roots << q;
    }
  return roots;
}

// ---------------------------------------------------------------- yes / no

YesNoWindow::YesNoWindow(const ui::YesNoRequest& r, QWidget* parent) : QDialog(parent) {
  setObjectName("TFAskYN");
  setWindowTitle(Qz("Odpovězte ano - ne"));
  yesHint_ = ToQ(r.yesHint);
  noHint_ = ToQ(r.noHint);
  auto* panel1 = new QFrame(this);
  panel1->setObjectName("Panel1");
  panel1->setFrameShape(QFrame::StyledPanel);
  auto* label = new QLabel(ToQ(r.question), panel1);
  label->setObjectName("Label1");
  // QLabel guesses the format by default, and a question with something like a tag in it would be
  // shown as rich text. Plain text shows the characters as they are.
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  auto* p1 = new QVBoxLayout(panel1);
  p1->addWidget(label);
  yes_ = new QPushButton(Qz("Ano"), this);
  yes_->setObjectName("Ano");
  no_ = new QPushButton(Qz("Ne"), this);
  no_->setObjectName("Ne");
  hint_ = new QLabel(QString(), this);
  hint_->setObjectName("Panel2");
  hint_->setTextFormat(Qt::PlainText);
  hint_->setFrameShape(QFrame::Panel);
  hint_->setFrameShadow(QFrame::Sunken);
  hint_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // A long hint is cut at the window's edge: were the window to grow with it,
  // the button under the mouse would move away before the click.
  hint_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(yes_);
  buttons->addWidget(no_);
  buttons->addStretch();
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(panel1, 1);
  lay->addLayout(buttons);
  lay->addWidget(hint_);
  setMouseTracking(true);
  // Entering the panel or the window itself must be seen too, not just the buttons: that is what
  // wipes a hint after the mouse has left its button.
  for (QObject* o : {static_cast<QObject*>(yes_), static_cast<QObject*>(no_),
                     static_cast<QObject*>(panel1), static_cast<QObject*>(this)})
    o->installEventFilter(this);
  connect(yes_, &QPushButton::clicked, this, [this] {
    // The answer is stored before accept() ends the window. Esc or closing the window does not
    // come through here and leaves answer_ at its starting value.
    answer_ = ui::YesNoAnswer::Yes;
    accept();
  });
  connect(no_, &QPushButton::clicked, this, [this] {
    answer_ = ui::YesNoAnswer::No;
    accept();
  });
  // The default answer gets the Enter key, the first focus and the first place in the tab order
  // together, so that a quick key press gives the answer the request prefers.
  QPushButton* first = r.defaultYes ? yes_ : no_;
  QPushButton* second = r.defaultYes ? no_ : yes_;
  setTabOrder(first, second);
  first->setDefault(true);
  first->setFocus();
  resize(360, 150);
  // Each coordinate counts only when it is above zero. With left 200 and top 0 the window moves to
  // x = 200 and keeps its present y.
  if (r.left > 0 || r.top > 0) {
    QPoint p = pos();
    if (r.left > 0) p.setX(r.left);
    if (r.top > 0) p.setY(r.top);
    move(p);
  }
}

QString YesNoWindow::hintLine() const { return hint_->text(); }

// Only watches the mouse and swallows nothing: the event goes on to the base class, so the buttons
// still get their normal hover handling.
bool YesNoWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Enter) {
    if (watched == yes_)
      hint_->setText(yesHint_);
    else if (watched == no_)
      hint_->setText(noHint_);
    else
      hint_->setText(QStringLiteral(" "));
  }
  return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------- long input

LongInputWindow::LongInputWindow(const ui::InputRequest& r, QWidget* parent) : QDialog(parent) {
  setObjectName("TFLongInputQuery");
  setWindowTitle(r.caption.empty() ? Qz("Odpovězte, prosím :") : ToQ(r.caption));
  auto* memo = new QPlainTextEdit(this);
  memo->setObjectName("Memo1");
  memo->setReadOnly(true);
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo->setStyleSheet("background: silver");
  QStringList lines;
  for (const auto& l : r.questionLines) lines << ToQ(l);
  memo->setPlainText(lines.join('\n'));
  auto* label = new QLabel(Qz("Odpověď:"), this);
  edit_ = new QLineEdit(this);
  edit_->setObjectName("Edit1");
  // The limit is set before the text, so a starting text that is too long is cut to it. A negative
  // limit becomes 0, which lets no text in.
  edit_->setMaxLength(std::max(0, r.maxLength));
  edit_->setText(ToQ(r.initial));
  const OkCancelButtons buttons = OkCancelRow(this, "Ok", "BitBtn1", "Storno", "BitBtn2");
  buttons.ok->setDefault(true);
  connect(buttons.ok, &QPushButton::clicked, this, &QDialog::accept);
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(memo, 1);
  lay->addWidget(label);
  lay->addWidget(edit_);
  lay->addLayout(buttons.row);
  edit_->setFocus();
  resize(420, 240);
}

QString LongInputWindow::text() const { return edit_->text(); }

// ---------------------------------------------------------------- file name

SelectFileWindow::SelectFileWindow(const ui::FileRequest& r, QWidget* parent)
    : QDialog(parent), mustExist_(r.mustExist) {
  setObjectName("TFSelectFile");
  setWindowTitle(r.caption.empty() ? Qz("Výběr jména souboru") : ToQ(r.caption));
  // The caller hands the whole list (the file choice adds the standard
  // filters itself); the first one is selected.
  for (const auto& s : r.filters) {
    // A filter has the form "label|mask": "Text|*.txt" gives the label "Text" and the mask
    // "*.txt". An entry without a bar is dropped, so a position in filters_ may differ from the
    // one in the request.
    const QString f = ToQ(s);
    const int bar = f.indexOf('|');
    if (bar >= 0) filters_.emplace_back(f.left(bar), f.mid(bar + 1));
  }

  auto* histLabel = new QLabel(Qz("Název souboru :"), this);
  hist_ = new QComboBox(this);
  hist_->setObjectName("HistCombo");
  hist_->setEditable(true);
  // Without this, pressing Enter in the editable field would add the typed text to the history
  // list.
  hist_->setInsertPolicy(QComboBox::NoInsert);
  // Long names in the history do not widen the window past the screen.
  for (QComboBox* box : {hist_}) {
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(20);
  }
  for (const auto& h : r.history) hist_->addItem(PathToQ(h));
  files_ = new QListWidget(this);
  files_->setObjectName("FileBox");
  dirs_ = new QListWidget(this);
  dirs_->setObjectName("DirBox");
  actualDir_ = new FolderLabel(this);
  actualDir_->setObjectName("ActualDir");
  actualDir_->setTextFormat(Qt::PlainText);
  QFont bold = actualDir_->font();
  bold.setBold(true);
  actualDir_->setFont(bold);
  drives_ = new QComboBox(this);
  drives_->setObjectName("DriveBox");
  drives_->addItems(RootFolders());
  drives_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  drives_->setMinimumContentsLength(12);
  filterBox_ = new QComboBox(this);
  filterBox_->setObjectName("FilterBox");
  auto* ok = new QPushButton(Qz("&Ok"), this);
  ok->setObjectName("OkBut");
  ok->setDefault(true);
  auto* cancel = new QPushButton(Qz("&Storno"), this);
  cancel->setObjectName("Storno");

  auto* grid = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  left->addWidget(histLabel);
  left->addWidget(hist_);
  left->addWidget(files_, 1);
  left->addWidget(new QLabel(Qz("Typ zobrazovaných souborů :"), this));
  left->addWidget(filterBox_);
  auto* right = new QVBoxLayout;
  right->addWidget(new QLabel(Qz("Adresáře :"), this));
  right->addWidget(actualDir_);
  right->addWidget(dirs_, 1);
  right->addWidget(new QLabel(Qz("Diskové jednotky :"), this));
  right->addWidget(drives_);
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  buttons->addStretch();
  grid->addLayout(left, 1);
  grid->addLayout(right, 1);
  grid->addLayout(buttons);
  setLayout(grid);
  resize(560, 360);

  connect(ok, &QPushButton::clicked, this, &SelectFileWindow::OkClicked);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // The activated signal comes only from the user's choice, so the index set by SelectFilter does
  // not lead back here. The name field takes over the mask, replacing what was typed.
  connect(filterBox_, QOverload<int>::of(&QComboBox::activated), this, [this](int i) {
    if (i < 0 || i >= static_cast<int>(filters_.size())) return;
    mask_ = filters_[i].second;
    hist_->setEditText(mask_);
    FillLists();
  });
  // The name keeps its case: this file system tells "A" from "a".
  connect(files_, &QListWidget::itemClicked, this, [this](QListWidgetItem* it) { hist_->setEditText(it->text()); });
  // Sets the full path and then goes the same way as a typed name, so the existence check in
  // OkClicked holds for a double click too.
  connect(files_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* it) {
    hist_->setEditText(JoinPath(folder_, it->text()));
    OkClicked();
  });
  // The parent is worked out from the path itself: from "/home/a" the ".." line leads to "/home".
  connect(dirs_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* it) {
    MoveTo(it->text() == ".." ? QFileInfo(folder_).dir().absolutePath() : JoinPath(folder_, it->text()));
  });
  connect(drives_, QOverload<int>::of(&QComboBox::activated), this,
          [this](int i) { MoveTo(drives_->itemText(i)); });

  // The filter comes first because StartIn may replace its mask with a starting name that holds
  // wildcards. At this point folder_ is still empty, so the lists stay empty until StartIn has
  // entered a folder.
  SelectFilter(0);
  StartIn(PathToQ(r.folder), PathToQ(r.fileName));
}

// Joins the pairs back into the "label|mask" form of the request, together with masks that
// MatchFilter has added since.
QStringList SelectFileWindow::filters() const {
  QStringList out;
  for (const auto& f : filters_) out << f.first + '|' + f.second;
  return out;
}

int SelectFileWindow::selectedFilter() const { return filterBox_->currentIndex(); }

// Rebuilds the box from filters_ each time, since MatchFilter may have changed the list; box index
// and filters_ index therefore stay the same. An index out of range, such as 0 with no filters at
// all, leaves mask_ as it was.
void SelectFileWindow::SelectFilter(int index) {
  filterBox_->clear();
  for (const auto& f : filters_) filterBox_->addItem(f.first);
  if (index >= 0 && index < static_cast<int>(filters_.size())) {
    filterBox_->setCurrentIndex(index);
    mask_ = filters_[index].second;
  }
  FillLists();
}

// Makes a typed mask the active one. A mask already in the list, compared exactly, is selected; a
// new one such as "*.log" becomes the entry "Soubory (*.log)".
void SelectFileWindow::MatchFilter(const QString& mask) {
  for (size_t i = 0; i < filters_.size(); ++i)
    if (filters_[i].second == mask) {
      hist_->setEditText(mask);
      SelectFilter(static_cast<int>(i));
      return;
    }
  // Inserting at the front moves the other filters down by one, so the box must be rebuilt, which
  // SelectFilter(0) does while choosing the new entry.
  filters_.insert(filters_.begin(), {Qz("Soubory (") + mask + ')', mask});
  hist_->setEditText(mask);
  SelectFilter(0);
}

// An empty starting folder means the home folder. The order matters: the folder is entered first,
// then the name is put in the field, and a mask given as the name fills the lists a second time.
void SelectFileWindow::StartIn(const QString& folderIn, const QString& name) {
  QString folder = folderIn.isEmpty() ? QDir::homePath() : WithoutTrailingSlash(folderIn);
  if (!QFileInfo(folder).isDir()) {
    ui::YesNoRequest q;
    q.question = ShownText(NamedText(Cz("Cesta "), PathFromQ(folder), Cz(" neexistuje. Má být vytvořena ?")));
    // The result of mkpath is not looked at; whether the folder can be used shows when MoveTo
    // tries to enter it.
    if (ui::Ui().AskYesNo(q) == ui::YesNoAnswer::Yes) QDir().mkpath(folder);
  }
  MoveTo(folder);
  // A folder that is gone and not made anew: the window's default folder,
  // so that it shows a folder and a typed name lies in it.
  if (folder_.isEmpty()) MoveTo(QDir::homePath());
  // The last resort when the home folder cannot be entered either.
  if (folder_.isEmpty()) MoveTo(QStringLiteral("/"));
  hist_->setEditText(name);
  // The starting name is offered, not kept: a name typed at once replaces
  // it rather than being appended to a mask.
  hist_->setFocus();
  hist_->lineEdit()->selectAll();
  if (HasWildcards(name)) {
    // Here the mask only narrows the list; unlike MatchFilter, this adds no entry to the filter
    // box and selects none.
    mask_ = name;
    FillLists();
  }
}

void SelectFileWindow::MoveTo(const QString& folder) {
  if (!EnterFolder(folder, folder_)) return;  // stays where it was
  // The cast relies on the constructor, which creates this label as a FolderLabel.
  static_cast<FolderLabel*>(actualDir_)->SetFolder(folder_);
  FillLists();
}

// Reads the folder from disk again on each call. The mask applies to files only; subfolders are
// all listed, as the way on to other files.
void SelectFileWindow::FillLists() {
  files_->clear();
  dirs_->clear();
  // An empty path would mean the process's working folder to QDir, and its contents would be shown
  // as if they had been chosen.
  if (folder_.isEmpty()) return;
  // The root has no parent, so it gets no ".." line.
  if (folder_ != QLatin1String("/")) dirs_->addItem(QStringLiteral(".."));
  for (const QString& d : SortedEntries(folder_, QDir::Dirs)) dirs_->addItem(d);
  for (const QString& f : SortedEntries(folder_, QDir::Files))
    if (MatchDosMask(f, mask_)) files_->addItem(f);
}

void SelectFileWindow::OkClicked() {
  // Backslashes are taken as separators too, so a path typed in the DOS manner is split in the
  // same way.
  QString text = hist_->currentText().trimmed().replace('\\', '/');
  int slash = text.lastIndexOf('/');
  QString name = slash < 0 ? text : text.mid(slash + 1);
  // For a name directly in the root the slash itself is the folder: "/x" gives "/" and "x". An
  // empty folder part would mean the current folder instead.
  QString folderPart = slash < 0 ? QString() : text.left(slash == 0 ? 1 : slash);
  // An entry that ends in a slash, such as "docs/", names only a folder: it is entered and shown
  // with all its files. An empty entry does the same for the current folder.
  if (name.isEmpty()) name = QStringLiteral("*.*");
  QString folder = folderPart.isEmpty() ? folder_
                   : folderPart.startsWith('/') ? folderPart
                                                : JoinPath(folder_, folderPart);
  if (HasWildcards(name)) {
    // The folder changes first so that MatchFilter fills the lists from the new place. If it
    // cannot be entered, the mask is applied to the folder already shown.
    MoveTo(folder);
    MatchFilter(name);
    return;
  }
  // A name typed in another case means the file on disk; the caller opens it
  // under the name it has there.
  QString full = PathToQ(platform::ResolvePath(PathFromQ(JoinPath(WithoutTrailingSlash(folder), name))));
  // A folder of that name does not count as an existing file. After the message the window stays
  // open with the entry unchanged, ready to be corrected.
  if (mustExist_ && !QFileInfo(full).isFile()) {
    ui::MessageRequest m;
    m.caption = Cz("Chyba !");
    m.text = ShownText(NamedText(Cz("Zvolený soubor '"), PathFromQ(full), Cz("' neexistuje !")));
    m.icon = ui::Icon::Error;
    m.buttons = {ui::Button::Ok};
    ShowMessageBox(m, this);
    return;
  }
  // Set only on this path, after the checks, so browsing with masks or a refused name never
  // changes it.
  chosen_ = PathFromQ(full);
  accept();
}

// ---------------------------------------------------------------- pick list

PickWindow::PickWindow(const ui::PickRequest& r, QWidget* parent) : QDialog(parent), hints_(r.hints) {
  setObjectName("TFPickBoxDlg");
  setWindowTitle(r.caption.empty() ? Qz("Výběr ze seznamu") : ToQ(r.caption));
  list_ = new QListWidget(this);
  list_->setObjectName("ListBox1");
  for (const auto& i : r.items) list_->addItem(ToQ(i));
  status_ = new QLabel(this);
  status_->setObjectName("StatusLine");
  status_->setTextFormat(Qt::PlainText);
  auto* ok = new QPushButton(Qz("&Ok"), this);
  ok->setObjectName("OKBtn");
  ok->setDefault(true);
  auto* cancel = new QPushButton(Qz("&Storno"), this);
  cancel->setObjectName("CancelBtn");
  auto* help = new QPushButton(Qz("&Nápověda"), this);
  help->setObjectName("HelpBtn");
  help->setVisible(r.helpButton);
  auto* row = new QHBoxLayout;
  row->addWidget(ok);
  row->addWidget(cancel);
  row->addWidget(help);
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(list_, 1);
  lay->addWidget(status_);
  lay->addLayout(row);
  // Without a chosen line none stays current, also when the list gets the
  // focus (the view would make its first line current, unselected: its
  // hint would show and the first Down would go to the second line).
  if (r.initial >= 0 && r.initial < list_->count())
    list_->setCurrentRow(r.initial);
  else
    list_->setCurrentIndex(QModelIndex());
  list_->installEventFilter(this);
  // There may be fewer hints than items, and the row is -1 when no line is current; both give an
  // empty status line.
  auto showHint = [this](int row) {
    status_->setText(row >= 0 && row < static_cast<int>(hints_.size()) ? ToQ(hints_[row]) : QString());
  };
  // The starting row was set before the signal was connected, so its hint has to be shown by hand
  // once.
  showHint(list_->currentRow());
  connect(list_, &QListWidget::currentRowChanged, this, showHint);
  connect(list_, &QListWidget::itemDoubleClicked, this, [this] { OkClicked(); });
  connect(ok, &QPushButton::clicked, this, &PickWindow::OkClicked);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  list_->setFocus();
  resize(360, 300);
}

bool PickWindow::eventFilter(QObject* watched, QEvent* event) {
  // With no line current every key starts at the first line; End goes to
  // the last one.
  if (watched == list_ && event->type() == QEvent::KeyPress && !list_->currentItem() && list_->count() > 0 &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_End &&
      static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
    list_->setCurrentRow(list_->count() - 1);
    // The key is used up here, so the list does not move again on its own. With a modifier held or
    // a line already current, End goes the list's usual way.
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

// A line can be current without being selected, for example after the user has deselected it; that
// is not a choice, and the window stays open. A double click ends here as well.
void PickWindow::OkClicked() {
  QListWidgetItem* it = list_->currentItem();
  if (!it || !it->isSelected()) return;
  chosen_ = list_->row(it);
  accept();
}

// ---------------------------------------------------------------- password

PasswordWindow::PasswordWindow(const ui::PasswordRequest& r, QWidget* parent)
    : QDialog(parent), min_(r.minLength) {
  setObjectName("TFGetPwd");
  setWindowTitle(r.caption.empty() ? Qz("Zadej heslo") : ToQ(r.caption));
  edit_ = new QLineEdit(this);
  edit_->setObjectName("Edit1");
  edit_->setEchoMode(QLineEdit::Password);
  edit_->setMaxLength(r.maxLength);
  auto* ok = new QPushButton(Qz("Ok"), this);
  ok->setObjectName("Ok");
  ok->setDefault(true);
  auto* cancel = new QPushButton(Qz("Zrušit"), this);
  cancel->setObjectName("Zrusit");
  connect(ok, &QPushButton::clicked, this, &PasswordWindow::OkClicked);
  connect(cancel, &QPushButton::clicked, this, [this] {
    // The typed text is wiped before the window ends, so text() gives nothing back after this
    // button.
    edit_->clear();
    reject();
  });
  auto* row = new QHBoxLayout;
  row->addWidget(ok);
  row->addWidget(cancel);
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(edit_);
  lay->addLayout(row);
  edit_->setFocus();
}

QString PasswordWindow::text() const { return edit_->text(); }

// A password that is too short keeps the window open without a message. With a minimum of 0 an
// empty one is accepted.
void PasswordWindow::OkClicked() {
  if (edit_->text().size() < min_) return;
  accept();
}

// ---------------------------------------------------------------- folder

DirectoryWindow::DirectoryWindow(const ui::DirectoryRequest& r, QWidget* parent) : QDialog(parent) {
  setObjectName("TFVolbaAdresare");
  setWindowTitle(Qz("Zvol adresář"));
  edit_ = new QLineEdit(this);
  edit_->setObjectName("Edit1");
  // With a read-only field the folder can be changed only through the two lists; otherwise the
  // user may also type a path.
  edit_->setReadOnly(r.readOnlyEntry);
  dirs_ = new QListWidget(this);
  dirs_->setObjectName("DirectoryListBox1");
  drives_ = new QComboBox(this);
  drives_->setObjectName("DriveComboBox1");
  drives_->addItems(RootFolders());
  drives_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  drives_->setMinimumContentsLength(12);
  auto* ok = new QPushButton(Qz("Ok"), this);
  ok->setObjectName("Ok");
  ok->setDefault(true);
  auto* cancel = new QPushButton(Qz("Zrušit"), this);
  cancel->setObjectName("Zrusit");
  connect(ok, &QPushButton::clicked, this, [this] {
    // The flag must be set before accept() or reject(), because both end in done(), which refuses
    // to close the window without it.
    byButton_ = true;
    accept();
  });
  connect(cancel, &QPushButton::clicked, this, [this] {
    byButton_ = true;
    reject();
  });
  connect(dirs_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* it) {
    MoveTo(it->text() == ".." ? QFileInfo(current_).dir().absolutePath() : JoinPath(current_, it->text()));
  });
  connect(drives_, QOverload<int>::of(&QComboBox::activated), this,
          [this](int i) { MoveTo(drives_->itemText(i)); });
  auto* row = new QHBoxLayout;
  row->addWidget(ok);
  row->addWidget(cancel);
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(new QLabel(Qz("Adresář:"), this));
  lay->addWidget(edit_);
  lay->addWidget(dirs_, 1);
  lay->addWidget(drives_);
  lay->addLayout(row);
  QString start = WithoutTrailingSlash(PathToQ(r.folder));
  // A missing folder is not offered for creation here, unlike in the file window; the home folder
  // is used instead.
  if (start.isEmpty() || !QFileInfo(start).isDir()) start = QDir::homePath();
  MoveTo(start);
  resize(380, 360);
}

// If the folder cannot be entered, the field and the list keep showing the old one. Otherwise the
// path, the head of the list and the subfolders are renewed together, so that they describe the
// same place.
void DirectoryWindow::MoveTo(const QString& folder) {
  if (!EnterFolder(folder, current_)) return;
  edit_->setText(current_);
  StartFolderList(dirs_, current_);
  for (const QString& d : SortedEntries(current_, QDir::Dirs)) dirs_->addItem(d);
}

// The answer is the text of the field and not current_, so a typed path counts even if it was
// never entered in the list. Its existence is not checked here.
QString DirectoryWindow::folder() const { return WithoutTrailingSlash(edit_->text().trimmed()); }

void DirectoryWindow::done(int result) {
  // Esc and the close box are refused: only the two buttons end the choice.
  if (!byButton_) return;
  // The flag serves for one closing only: if the window is shown again, it must be earned by a
  // button again.
  byButton_ = false;
  QDialog::done(result);
}

void DirectoryWindow::closeEvent(QCloseEvent* event) {
  // The base class handler is not called, so a close request does not turn into a reject.
  if (!byButton_) event->ignore();
}

// ---------------------------------------------------------------- boxes

BoxWindow::BoxWindow(const ui::BoxRequest& r, std::shared_ptr<ui::BoxState> state, QWidget* parent)
    : QDialog(parent), state_(std::move(state)) {
  // The box stands beside running work, so it must not block the program's other windows.
  setModal(false);
  auto* lay = new QVBoxLayout(this);
  label_ = new QLabel(this);
  label_->setTextFormat(Qt::PlainText);
  if (r.kind == ui::BoxRequest::Meter) {
    setObjectName("TFMeterBox");
    setWindowTitle(r.caption.empty() ? Qz("Průběh akce") : ToQ(r.caption));
    // Naming the window hints one by one leaves a title bar without a close button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    label_->setObjectName("Label1");
    meter_ = new QProgressBar(this);
    meter_->setObjectName("OvcMeter1");
    meter_->setRange(0, 100);
    meter_->setValue(0);
    button_ = new QPushButton(Qz("Přerušit"), this);
    button_->setObjectName("Button1");
    button_->setVisible(r.abortButton);
    // Closing a visible dialog leads through reject() to done(), so an abort reaches the caller as
    // closed in the shared state.
    connect(button_, &QPushButton::clicked, this, &QWidget::close);
    lay->addWidget(label_);
    lay->addWidget(meter_);
    lay->addWidget(button_, 0, Qt::AlignHCenter);
    resize(320, 110);
  } else {
    setObjectName("TFInfoBox");
    // Without a caption the box has a plain frame instead of a title bar.
    if (r.caption.empty())
      setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    else
      setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                     Qt::WindowStaysOnTopHint);
    setWindowTitle(ToQ(r.caption));
    label_->setObjectName("Zprava");
    label_->setWordWrap(true);
    label_->setText(ToQ(r.text));
    button_ = new QPushButton(ToQ(r.actionCaption), this);
    button_->setObjectName("Akce");
    button_->setVisible(!r.actionCaption.empty());
    connect(button_, &QPushButton::clicked, this, [this] {
      // The press is only noted in the shared state, and the box stays open. The pointer is tested
      // because MarkClosed gives the state up.
      if (state_) state_->pressed = true;
    });
    lay->addWidget(label_);
    lay->addWidget(button_, 0, Qt::AlignHCenter);
    resize(340, 120);
  }
}

// The percentage is held to the bar's range, so 130 shows as 100. An empty caption keeps the
// present title, while the label is replaced even by an empty text.
void BoxWindow::SetMeter(int percent, const QString& caption, const QString& label) {
  if (meter_) meter_->setValue(std::clamp(percent, 0, 100));
  if (!caption.isEmpty()) setWindowTitle(caption);
  label_->setText(label);
  // Draws at once instead of waiting for the event loop, which may not run while the caller is
  // busy with the measured work.
  repaint();
}

void BoxWindow::SetText(const QString& text) { label_->setText(text); }

void BoxWindow::CloseQuietly() {
  // Must come before close(), which runs through done() and MarkClosed() before it returns.
  quiet_ = true;
  close();
}

// Tells the caller that the box has gone, unless the program closed it through CloseQuietly.
// Letting go of the state afterwards makes a second call do nothing; the caller's own share of it
// lives on.
void BoxWindow::MarkClosed() {
  if (state_ && !quiet_) state_->closed = true;
  state_.reset();
}

void BoxWindow::done(int result) {
  // Every way of closing ends here: the button, Esc, the close box, the program.
  MarkClosed();
  QDialog::done(result);
  // Deletion waits for the event loop because this may run inside a click handler of the box's own
  // button. A plain pointer to the box must not be used once it is closed.
  deleteLater();
}

}  // namespace qvo::qt
