/*
 * Shows a modal dialog, laid out in fixed pixels, over one TStatementManager and keeps its widgets
 * in step with the manager's selection and index. A selection button hands the list's current row
 * to the manager, runs one manager operation and redraws the list from SelectedLines. The
 * navigator's requests reach event(), go on to the manager and are sent back as the answer, after
 * which the select buttons are placed again over the new column positions. The manager is held by
 * reference and does the actual work on statements, so it must outlive the window.
 */
#include "gui/statement_manager.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <algorithm>

#include "common/failure.h"
#include "editor/statmanager.h"
#include "exchange/identindex.h"
#include "gui/editor_keys.h"
#include "gui/foreign_settings.h"
#include "gui/navigators.h"
#include "gui/picture_validator.h"
#include "gui/qt_ui.h"
#include "gui/qtext.h"
#include "gui/window_parts.h"
#include "platform/cp1250.h"
#include "shell/ports.h"
#include "shell/qvoparam.h"
#include "tasks/statline.h"
#include "tasks/taskrec.h"

namespace qvo::qt {

namespace {

constexpr int kMargin = 8;

// Plain text keeps Qt from reading markup into a caption. The size is fixed at once because
// callers place the neighbouring controls from width() and height() before the window is shown.
QLabel* Label(QWidget* parent, const char* utf8, int x, int y) {
  auto* l = new QLabel(Qz(utf8), parent);
  l->setTextFormat(Qt::PlainText);
  l->adjustSize();
  l->move(x, y);
  return l;
}

// The first free y below the widget: y 8 and height 15 give 23, where QRect::bottom() would give
// 22.
int Bottom(const QWidget* w) { return w->y() + w->height(); }

}  // namespace

// Places the rows from top to bottom, each y derived from the row above, so a control must have
// its final geometry before the next one is computed. The width may grow only until the list is
// made; the list, the bevel and "Konec" are measured from it.
TFQvoAddVyk::TFQvoAddVyk(TStatementManager& manager, QWidget* owner) : QDialog(owner), manager_(manager) {
  setObjectName("FQvoAddVyk");
  QFont f(QStringLiteral("Arial CE"));
  f.setPixelSize(12);
  setFont(f);
  int width = 418;
  const TTaskRec* task = CurrentTask;
  setWindowTitle(ToQ(Cz("Správa výkazů ") + (task ? task->Caption.substr(0, 34) : std::string())));
  TDataINavigSupp* index = manager_.Index();
  // On this early return the member pointers stay null, which is why TakePickedLine, RenewHints,
  // TellNavigator and PlaceSelectButtons test theirs. ShowSelection does not, and event() reaches
  // it only with a navigator.
  if (!index) {
    resize(width, 503);
    return;  // the window without its controls
  }
  QLabel* existing = Label(this, "Existující výkazy : ", kMargin, kMargin);
  navigator_ = new TDataEditINavig(this, index);
  navigator_->setNotifyWindow(this);
  navigator_->move(existing->x(), Bottom(existing) + 5);
  width = std::max(width, navigator_->x() + navigator_->width() + 5);

  selectLabel_ = Label(this, "Výběr výkazů : ", kMargin, Bottom(navigator_) + 10);
  // Components count from 1 and the vector from 0: component 3 has selectButtons_[2]. The lambda
  // copies c, since the loop variable is gone by the time of a click.
  for (int c = 1; c <= index->Count; ++c) {
    auto* b = new QPushButton(Qz("vybrat"), this);
    b->setObjectName(QStringLiteral("SelectButton%1").arg(c));
    b->setFocusPolicy(Qt::NoFocus);
    b->setProperty("tag", c);
    connect(b, &QPushButton::clicked, this, [this, c] {
      TakePickedLine();
      manager_.SelectByComponent(c);
      ShowSelection();
    });
    selectButtons_.push_back(b);
  }
  const int selectTop = Bottom(selectLabel_) + 4;
  // The x of 0 is provisional; PlaceSelectButtons moves the button behind the last "vybrat".
  all_ = AddButton("ButVybVse", "všechno", 0, selectTop, 60);
  connect(all_, &QPushButton::clicked, this, [this] {
    TakePickedLine();
    manager_.SelectAll();
    ShowSelection();
  });
  // Needs all_ to exist, as it moves it, and must come before the width is taken from all_'s right
  // edge.
  PlaceSelectButtons();
  width = std::max(width, all_->x() + all_->width() + kMargin);

  int y = selectTop + 30;
  QLabel* chosen = Label(this, "vybráno", kMargin, y + 3);
  QLabel* colon = Label(this, ":", chosen->x() + chosen->width() + 4, y + 3);
  count_ = new QLineEdit(this);
  count_->setObjectName("PocVybVyk");
  count_->setReadOnly(true);
  count_->setAlignment(Qt::AlignRight);
  count_->setGeometry(colon->x() + colon->width() + 6, y, 50, 22);
  QPushButton* one = AddButton("Vyrad1But", "vyřadit", count_->x() + count_->width() + 20, y, 70);
  QPushButton* every = AddButton("VyradVseBut", "vyřadit vše", one->x() + one->width() + 6, y, 80);
  connect(one, &QPushButton::clicked, this, [this] {
    TakePickedLine();
    manager_.RemoveSelected();
    ShowSelection();
  });
  connect(every, &QPushButton::clicked, this, [this] {
    manager_.RemoveAll();
    ShowSelection();
  });
  list_ = new QListWidget(this);
  list_->setObjectName("VybListBox");
  list_->setGeometry(kMargin, y + 28, width - 2 * kMargin, 110);

  y = Bottom(list_) + 12;
  QLabel* newLabel = Label(this, "Nový výkaz : ", kMargin, y);
  auto* bevel = new QFrame(this);
  bevel->setObjectName("EntryBevel");
  bevel->setFrameShape(QFrame::VLine);
  // With the width at 418 the line stands at 318 and "Přidat" covers 330 to 400, right of the
  // entry controls.
  const int bevelX = width - 100;
  QPushButton* add = AddButton("ButPridat", "Přidat", bevelX + 12, Bottom(newLabel) + 3, 70);
  connect(add, &QPushButton::clicked, this, [this] { Add(); });
  // The least height of this part: the button ends 25 px below the label, and 5 px stay free.
  int entryBottom = Bottom(newLabel) + 30;
  // Any setting but 0, as the new-statement window reads it.
  if (QvoParam && QvoParam->JeIndDist != 0) {
    add->hide();
    bevel->hide();
    QLabel* hint = Label(this, "V tomto Qvo přidáváme výkazy přes hlavní menu:   Služby / Další IČO",
                         newLabel->x() + 10, newLabel->y() + 30);
    hint->setObjectName("IndDistLabel");
    entryBottom = Bottom(hint) + 8;
  } else {
    BuildEntry(newLabel->x() + 10, Bottom(newLabel) + 3, bevelX - 10);
    for (QWidget* w : entryControls_)
      if (w) entryBottom = std::max(entryBottom, Bottom(w) + 5);
  }
  // Set only now, because the line's height depends on how many entry rows were built.
  bevel->setGeometry(bevelX, Bottom(newLabel), 2, entryBottom - Bottom(newLabel));

  y = entryBottom + 10;
  QLabel* actions = Label(this, "Akce nad vybranými výkazy : ", kMargin, y);
  y = Bottom(actions) + 6;
  QPushButton* exp = AddButton("ExportBut", "exportovat", kMargin, y, 90);
  QPushButton* del = AddButton("ZrusBut", "zrušit", exp->x() + 96, y, 70);
  QPushButton* give = AddButton("PredatBut", "předat", del->x() + 76, y, 70);
  QPushButton* take = AddButton("PrevzitBut", "převzít", give->x() + 76, y, 70);
  y += 30;
  QPushButton* params = AddButton("ButExpPar", "parametry komunikace", kMargin, y, 160);
  QPushButton* end = AddButton("ButKonec", "Konec", width - kMargin - 80, y, 80);
  connect(exp, &QPushButton::clicked, this, [this] { manager_.ExportSelected(this); });
  connect(del, &QPushButton::clicked, this, [this] {
    TakePickedLine();
    manager_.DeleteSelected();
    ShowSelection();
  });
  connect(give, &QPushButton::clicked, this, [this] { manager_.HandOverSelected(FormWindowOf(this)); });
  connect(take, &QPushButton::clicked, this, [this] { manager_.TakeOverAnswer(FormWindowOf(this)); });
  connect(params, &QPushButton::clicked, this, [this] {
    // The state file is written only when the settings window returns true; pending errors are
    // shown either way.
    if (EditForeignSettings(this, CurrentTask ? CurrentTask->DataDir : std::string())) WriteStateFile();
    ShowPendingErrors();
  });
  connect(end, &QPushButton::clicked, this, &QDialog::accept);
  manager_.IndexChanged = [this] {
    RenewHints();
    TellNavigator();
  };
  manager_.TakeFocus = [this] { activateWindow(); };
  // 503 is the same least height as without an index; more entry rows push "Konec" down and make
  // the window taller.
  resize(width, std::max(503, Bottom(end) + kMargin));
  RenewHints();
  ShowSelection();
}

// The object name is the key by which button() finds it again. The window is the parent and
// deletes it.
QPushButton* TFQvoAddVyk::AddButton(const char* name, const char* caption, int x, int y, int w) {
  auto* b = new QPushButton(Qz(caption), this);
  b->setObjectName(name);
  b->setGeometry(x, y, w, 22);
  return b;
}

// Null when no button has that name, as in a window made without an index.
QPushButton* TFQvoAddVyk::button(const char* name) const { return findChild<QPushButton*>(name); }

// Keeps entryControls_ parallel to entry_.controls, one element for each, so that Add can return
// the texts in the same order.
void TFQvoAddVyk::BuildEntry(int x, int y, int right) {
  entry_ = BuildStatementEntry(*manager_.Index(), QvoParam ? QvoParam->Rocnik : std::string());
  for (const TStatementEntryControl& c : entry_.controls) {
    QWidget* control = nullptr;
    if (c.kind == TStatementEntryControl::Picture) {
      auto* edit = new QLineEdit(this);
      edit->setMaxLength(c.maxLength);
      if (!c.mask.empty()) edit->setValidator(new PictureValidator(c.mask, edit));
      control = edit;
    } else if (c.kind == TStatementEntryControl::MonthList) {
      auto* list = new QComboBox(this);
      for (const std::string& item : c.items) list->addItem(ToQ(item));
      control = list;
    }
    // Pushed before the null test: a component without a control still takes its place.
    entryControls_.push_back(control);
    if (!control) continue;
    control->setObjectName(QStringLiteral("Entry%1").arg(c.component));
    control->setProperty("tag", c.component);
    QLabel* label = new QLabel(ToQ(c.label), this);
    label->setTextFormat(Qt::PlainText);
    label->adjustSize();
    // Controls line up 50 px from x unless the label is too long: with x 18, a label of 30 px
    // gives 68 and one of 80 px gives 103.
    const int left = std::max(x + 50, x + label->width() + 5);
    control->setGeometry(left, y, std::max(20, right - left), control->sizeHint().height());
    label->move(x, y + (control->height() - label->height()) / 2);
    y += control->height() + 5;
  }
}

void TFQvoAddVyk::Add() {
  std::vector<std::string> texts;
  // qobject_cast of a null pointer gives null, so a component without a control falls through to
  // an empty text and the positions stay matched.
  for (QWidget* w : entryControls_) {
    if (auto* e = qobject_cast<QLineEdit*>(w))
      texts.push_back(FromQ(e->text()));
    else if (auto* l = qobject_cast<QComboBox*>(w))
      texts.push_back(FromQ(l->currentText()));
    else
      texts.emplace_back();
  }
  RunStatementEntry(*manager_.Index(), entry_, texts);
  RenewHints();
  TellNavigator();
}

void TFQvoAddVyk::RenewHints() {
  for (size_t i = 0; i < selectButtons_.size(); ++i) selectButtons_[i]->setToolTip(ToQ(manager_.SelectHint(int(i + 1))));
  if (all_) all_->setToolTip(ToQ(manager_.AllHint()));
}

// Puts each button under its navigator column and "všechno" 10 px after the rightmost. With the
// navigator at 8 and columns at 0 and 120, the buttons start at 8 and 128, "všechno" at 188, and
// the width needed is 256. The window is only ever widened here.
void TFQvoAddVyk::PlaceSelectButtons() {
  if (!navigator_) return;
  int right = navigator_->x();
  const int top = Bottom(selectLabel_) + 4;
  for (size_t i = 0; i < selectButtons_.size(); ++i) {
    QPushButton* b = selectButtons_[i];
    b->setGeometry(navigator_->x() + navigator_->ComponentLeft(int(i + 1)), top, 50, 20);
    right = std::max(right, b->x() + b->width());
  }
  all_->move(right + 10, top);
  // Lists laid out anew may reach further: the window widens with them
  // rather than cut the button off at its right edge.
  const int needed = all_->x() + all_->width() + kMargin;
  if (needed > QWidget::width()) resize(needed, height());
}

// The list is filled anew after every change of the selection: the line the
// user picked is taken first, so that it is the one picked afterwards.
void TFQvoAddVyk::TakePickedLine() {
  // currentRow() is -1 when no line is picked, and ShowSelection then picks none.
  if (list_) manager_.ListSelection = list_->currentRow();
}

void TFQvoAddVyk::ShowSelection() {
  list_->clear();
  for (const std::string& line : manager_.SelectedLines) list_->addItem(ToQ(line));
  // Clearing the list dropped its current row. The index is checked because the selection may have
  // become shorter than the row remembered.
  if (manager_.ListSelection >= 0 && manager_.ListSelection < list_->count())
    list_->setCurrentRow(manager_.ListSelection);
  count_->setText(QString::number(manager_.SelectedKeys.size()));
}

void TFQvoAddVyk::TellNavigator() {
  // The main window's status line counts the statements: an added or
  // deleted one shows there at once, not when the editor next opens.
  ShowTaskStatus(CurrentTask);
  if (!navigator_) return;
  // Code 1 with argument 0 and LParam 0. sendEvent returns only after the navigator has handled
  // it, so PlaceSelectButtons reads the new column positions.
  EditorMessageEvent answer(WM_EDIT_NOTIFY, 1, 0);
  QCoreApplication::sendEvent(navigator_, &answer);
  PlaceSelectButtons();
}

bool TFQvoAddVyk::event(QEvent* e) {
  if (EditorMessageEvent::Is(e, WM_EDIT_NOTIFY)) {
    auto* m = static_cast<EditorMessageEvent*>(e);
    // The low 16 bits hold the code and bits 16 to 23 the argument: 0x00020001 is code 1 with
    // argument 2. Other codes are swallowed too, by the return below.
    if ((m->wParam & 0xFFFF) == 1 && navigator_) {
      const int argument = int((m->wParam >> 16) & 0xFF);
      TakePickedLine();
      manager_.NavigatorRequest(argument);
      // A re-order rewrites the selection's lines in the new order.
      if (argument == editor::kNavigReordered) ShowSelection();
      RenewHints();
      // The same message back, answered: the navigator refills (and re-lays
      // out after a re-order); the select buttons follow its lists.
      EditorMessageEvent answer(WM_EDIT_NOTIFY, m->wParam, 0);
      QCoreApplication::sendEvent(navigator_, &answer);
      PlaceSelectButtons();
    }
    return true;
  }
  return QDialog::event(e);
}

// The owner function is copied and called at each opening, so the main window need not exist yet
// when this is installed.
void InstallStatementManagerWindow(std::function<QWidget*()> owner) {
  StatementManagerWindow() = [owner](TStatementManager& manager) {
    // The main window owns it, also when the desktop made no window active:
    // it opens over the main window, not wherever the screen puts it.
    QWidget* parent = owner ? owner() : nullptr;
    if (!parent) parent = QApplication::activeWindow();
    TFQvoAddVyk window(manager, parent);
    if (parent) {
      const QRect over = parent->geometry();
      // Centres the window over its parent: a parent 800 wide at x 100 and a window of 418 give x
      // 291. A window larger than the parent starts at the parent's left or top edge.
      QPoint at(over.x() + std::max(0, (over.width() - window.width()) / 2),
                over.y() + std::max(0, (over.height() - window.height()) / 2));
      window.move(at);
    }
    window.exec();
  };
  ExchangePort().ShowStatementManager = ShowStatementManager;
}

}  // namespace qvo::qt
