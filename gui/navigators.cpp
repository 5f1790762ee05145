/*
 * Shows record navigators in the editor header and turns presses, picks, spinner steps and drags
 * into messages posted to a notify window. The answer comes back as the same message type: the
 * panel's event() hands it to its sub-navigator, which rereads the record it was built on, so that
 * record must outlive the widgets. The identifier navigator keeps the record, model_ and the
 * widgets in parts_ in step; components count from 1, while parts_ and the model's order arrays
 * are indexed from 0. InstallEditorSideWindows hooks the navigator, calculator and popup help into
 * the editor.
 */
#include "gui/navigators.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>

#include "exchange/identindex.h"
#include "gui/arrow_spinner.h"
#include "gui/dataedit.h"
#include "gui/side_windows.h"
#include "gui/editor_keys.h"
#include "gui/qtext.h"

namespace qvo::qt {


// The event is queued, so the caller finishes before the target sees it, and Qt frees it after
// delivery. Kind 1 with argument 3 is packed as 0x00030001. A null target, such as a notify window
// already destroyed, drops the request.
void PostEditNotify(QObject* target, int kind, int argument, QWidget* sender) {
  if (!target) return;
  const uint32_t wParam = uint32_t(kind & 0xFFFF) | (uint32_t(argument & 0xFFFF) << 16);
  QCoreApplication::postEvent(target,
                              new EditorMessageEvent(WM_EDIT_NOTIFY, wParam, reinterpret_cast<intptr_t>(sender)));
}

// --- record-number navigator -----------------------------------------------

TDataEditRNavig::TDataEditRNavig(QWidget* parent, editor::TRecordNavigRecord* record)
    : QFrame(parent), record_(record), label_(new QLabel(this)), number_(new QLineEdit(this)),
      spinner_(new TArrowSpinner(this)) {
  setObjectName("DataEditRNavig");
  setFrameShape(QFrame::NoFrame);
  label_->setTextFormat(Qt::PlainText);
  label_->setText(ToQ(record_->Caption + "  "));
  label_->adjustSize();
  number_->setObjectName("Number");
  number_->setReadOnly(true);
  // A press in the read-only box is caught by the filter and posted as kind 3.
  number_->installEventFilter(this);
  const int h = number_->sizeHint().height();
  label_->move(5, (h - label_->height()) / 2);
  number_->setGeometry(label_->x() + label_->width() + 2, 0, 50, h);
  spinner_->setGeometry(number_->x() + number_->width() + 2, 0, 15, h);
  // The lambdas read notify_ when an arrow is used, so the notify window may be set after
  // construction. The number shown does not change until an answer arrives.
  spinner_->onUp = [this] { PostEditNotify(notify_, 1, 2, this); };
  spinner_->onDown = [this] { PostEditNotify(notify_, 1, 3, this); };
  resize(spinner_->x() + spinner_->width() + 2, h);
}

bool TDataEditRNavig::event(QEvent* e) {
  if (EditorMessageEvent::Is(e, WM_EDIT_NOTIFY)) {
    // A kind-1 answer carries no number: RecNo is read from the record here, so it has to be up to
    // date by the time the answer is delivered. Other kinds are swallowed.
    if ((static_cast<EditorMessageEvent*>(e)->wParam & 0xFFFF) == 1)
      number_->setText(QString::number(record_->RecNo));
    return true;
  }
  return QFrame::event(e);
}

bool TDataEditRNavig::eventFilter(QObject* watched, QEvent* e) {
  // The press is reported but not held back: the base filter returns false, so the line edit still
  // gets it.
  if (watched == number_ && e->type() == QEvent::MouseButtonPress) PostEditNotify(notify_, 3, 0, this);
  return QFrame::eventFilter(watched, e);
}

// --- identifier navigator --------------------------------------------------

TDataEditINavig::TDataEditINavig(QWidget* parent, TDataINavigSupp* record)
    : QFrame(parent), record_(record), model_(record->Count) {
  setObjectName("DataEditINavig");
  setFrameShape(QFrame::NoFrame);
  for (int i = 1; i <= model_.count(); ++i) {
    TIdentComponent& c = record_->Component(i);
    // The display order starts as the component order, written from slot 1 on. The caption worked
    // out next is stored back in the record's Label as well as shown.
    record_->Order[size_t(i)] = i;
    c.Label = editor::NavigCaption(c.Label, c.FieldName);
    Part p;
    p.label = new QLabel(ToQ(c.Label), this);
    p.label->setTextFormat(Qt::PlainText);
    p.label->adjustSize();
    p.combo = new QComboBox(this);
    p.combo->setObjectName(QStringLiteral("List%1").arg(i));
    p.combo->installEventFilter(this);
    p.spinner = new TArrowSpinner(this);
    // activated follows a user's choice and not setCurrentIndex, so selecting in code posts no
    // request. The lambdas hold the number i and not a reference into parts_, whose elements may
    // move as it grows.
    connect(p.combo, &QComboBox::activated, this, [this, i](int index) { pick(i, index); });
    p.spinner->onUp = [this, i] { spin(i, true); };
    p.spinner->onDown = [this, i] { spin(i, false); };
    parts_.push_back(p);
  }
  layoutParts();
  fillLists();
}

// Measures the parts in display order, has them placed, and uses inOrder to get from a place back
// to its component. With the order 2, 1 the first measure and place belong to component 2, which
// is parts_[1].
void TDataEditINavig::layoutParts() {
  std::vector<editor::NavigMeasure> measures;
  std::vector<int> inOrder;
  for (int pos = 1; pos <= model_.count(); ++pos) {
    const int c = model_.order()[size_t(pos - 1)];
    const Part& p = parts_[size_t(c - 1)];
    editor::NavigMeasure m;
    m.labelWidth = p.label->width();
    m.labelHeight = p.label->height();
    m.comboHeight = p.combo->sizeHint().height();
    // Room for Length digits: a component of length 3 is measured by the width of 999 in the
    // list's own font.
    m.ninesWidth = p.combo->fontMetrics().horizontalAdvance(QString(record_->Component(c).Length, QChar('9')));
    measures.push_back(m);
    inOrder.push_back(c);
  }
  int width = 6;
  const std::vector<editor::NavigPlace> places = editor::LayoutIdentNavigator(measures, width);
  int height = 0;
  for (size_t k = 0; k < places.size(); ++k) {
    const Part& p = parts_[size_t(inOrder[k] - 1)];
    const editor::NavigPlace& at = places[k];
    p.label->move(at.labelX, at.labelY);
    p.combo->setGeometry(at.comboX, 2, at.comboWidth, measures[k].comboHeight);
    p.spinner->setGeometry(at.spinX, at.spinTop, 10, at.spinHeight);
    // The first list shown sets the panel's height: 2 above it and 2 below, so a list 22 high
    // gives 26. Without components the height stays 0.
    if (k == 0) height = measures[k].comboHeight + 4;
  }
  resize(width, height);
}

void TDataEditINavig::fillLists() {
  for (int i = 1; i <= model_.count(); ++i) {
    Part& part = parts_[size_t(i - 1)];
    const TIdentComponent& c = record_->Component(i);
    // A list the index kept (the first level's, at a move to the next
    // statement) stays: refilling it at every move would cost all its values.
    if (c.ValuesStamp != 0 && part.filledStamp == c.ValuesStamp && part.combo->count() == int(c.Values.size()))
      continue;
    // A stamp of 0 never counts as kept, so such a list is refilled each time. The stamp is noted
    // after filling, for the next comparison.
    part.combo->clear();
    QStringList items;
    items.reserve(qsizetype(c.Values.size()));
    for (const std::string& v : c.Values) items.push_back(ToQ(v));
    part.combo->addItems(items);
    part.filledStamp = c.ValuesStamp;
  }
  // Kept lists need this too, because the value to show may have changed while the values did not.
  selectShown();
}

void TDataEditINavig::selectShown() {
  for (int i = 1; i <= model_.count(); ++i) {
    const TIdentComponent& c = record_->Component(i);
    QComboBox* combo = parts_[size_t(i - 1)].combo;
    combo->setCurrentIndex(editor::NavigShownPosition(c.Values, c.Shown, combo->currentIndex()));
  }
}

// Gathers the position of every list, not just the one touched, into Requested. An index means
// something only while list and Values have the same length: with 5 entries in the list and 7
// values in the record, the component's request is left empty.
void TDataEditINavig::requestValues() {
  for (int i = 1; i <= model_.count(); ++i) {
    const QComboBox* combo = parts_[size_t(i - 1)].combo;
    const std::vector<std::string>& values = record_->Component(i).Values;
    // The list shows the values in their order, so its index is the value's.
    record_->Component(i).Requested =
        combo->count() == int(values.size()) ? editor::NavigRequested(values, combo->currentIndex()) : std::string();
  }
  // The model learns of the pick before the request goes out, as it is the model that interprets
  // the answer in event().
  model_.picked();
  PostEditNotify(notify_, 1, editor::kNavigPicked, this);
}

void TDataEditINavig::pick(int component, int index) {
  if (component < 1 || component > model_.count()) return;
  // Needed for a direct call; after a user's choice the list already stands at this index.
  parts_[size_t(component - 1)].combo->setCurrentIndex(index);
  requestValues();
}

void TDataEditINavig::spin(int component, bool up) {
  if (component < 1 || component > model_.count()) return;
  QComboBox* combo = parts_[size_t(component - 1)].combo;
  combo->setCurrentIndex(editor::NavigSpinStep(combo->currentIndex(), combo->count(), up));
  requestValues();
}

int TDataEditINavig::ComponentLeft(int i) const {
  if (i < 1 || i > model_.count()) return 0;
  return parts_[size_t(i - 1)].combo->x();
}

// Copies both orders from the model to the record, shifting by one: Order[1] takes order()[0]. The
// whole array is copied, not just the slots up to the component count.
void TDataEditINavig::syncOrder() {
  for (int pos = 1; pos <= kMaxIdentComponents; ++pos) {
    record_->Order[size_t(pos)] = model_.order()[size_t(pos - 1)];
    record_->SavedOrder[size_t(pos)] = model_.savedOrder()[size_t(pos - 1)];
  }
}

void TDataEditINavig::reorderByDrop(int component, int x) {
  std::vector<int> lefts;
  for (int i = 1; i <= model_.count(); ++i) lefts.push_back(ComponentLeft(i));
  // False means there is nothing to post. Otherwise the record gets the new order before the
  // message is posted, so the receiver can read it there. The widgets move later, when an answer
  // asks for a new layout.
  if (!model_.reorderByDrop(component, x, lefts)) return;
  syncOrder();
  PostEditNotify(notify_, 1, editor::kNavigReordered, this);
}

bool TDataEditINavig::event(QEvent* e) {
  if (EditorMessageEvent::Is(e, WM_EDIT_NOTIFY)) {
    auto* m = static_cast<EditorMessageEvent*>(e);
    if ((m->wParam & 0xFFFF) != 1) return true;
    // Takes the low byte of the high word: 0x00060001 is kind 1, argument 6.
    const int argument = int((m->wParam >> 16) & 0xFF);
    const editor::NavigAnswer a = model_.answer(argument, m->lParam);
    if (a.relayout) {
      // layoutParts places by the model's order, so the order in the record is loaded into the
      // model first.
      std::array<int, editor::kMaxNavigComponents> order{};
      for (int pos = 1; pos <= editor::kMaxNavigComponents; ++pos) order[size_t(pos - 1)] = record_->Order[size_t(pos)];
      model_.setOrder(order);
      layoutParts();
    }
    if (a.refill) fillLists();
    // Comes after the refill, because fillLists ends by selecting the shown values and would undo
    // the clearing.
    if (a.clearSelection)
      for (Part& p : parts_) p.combo->setCurrentIndex(-1);
    // Here the model's order wins and overwrites the record's, the reverse of the relayout step.
    if (a.restoreOrder) syncOrder();
    if (a.selectShown) selectShown();
    return true;
  }
  return QFrame::event(e);
}

// The left button on a list is held back from it: moved by the drag distance
// it drags the list's component, and let go over the navigator the component
// lands where it was let go; let go without such a move it opens the list.
// (Given to the list at once, the press would open its list, and the list
// would take every later move.)
bool TDataEditINavig::eventFilter(QObject* watched, QEvent* e) {
  auto* combo = qobject_cast<QComboBox*>(watched);
  int component = 0;
  // Stays 0 when the watched object is not one of the lists; such events go to the base filter, as
  // do events other than the four mouse types, which also makes the cast below valid.
  for (int i = 1; combo && i <= model_.count(); ++i)
    if (parts_[size_t(i - 1)].combo == combo) component = i;
  const QEvent::Type type = e->type();
  if (!component || (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick &&
                     type != QEvent::MouseMove && type != QEvent::MouseButtonRelease))
    return QFrame::eventFilter(watched, e);
  const auto* me = static_cast<QMouseEvent*>(e);
  switch (type) {
    case QEvent::MouseButtonPress:
    // The second press of a double click arrives as its own type and must be held back too, or the
    // list would react to it.
    case QEvent::MouseButtonDblClick:
      if (me->button() != Qt::LeftButton) break;
      pressAt_ = me->position().toPoint();
      pressed_ = component;
      dragging_ = false;
      return true;
    case QEvent::MouseMove:
      if (pressed_ != component || !(me->buttons() & Qt::LeftButton)) break;
      // The distance is the sum of both axes: with a drag distance of 10, 6 across and 4 down is
      // enough. A single component has nowhere to go, so it never starts a drag.
      if (!dragging_ && model_.count() >= 2 &&
          (me->position().toPoint() - pressAt_).manhattanLength() >= QApplication::startDragDistance()) {
        dragging_ = true;
        combo->setCursor(Qt::DragMoveCursor);
      }
      return true;
    case QEvent::MouseButtonRelease: {
      if (me->button() != Qt::LeftButton || pressed_ != component) break;
      // Cleared before the popup opens or the drop is handled, so later moves are not counted to
      // this gesture.
      pressed_ = 0;
      if (!dragging_) {
        combo->showPopup();
        return true;
      }
      dragging_ = false;
      combo->unsetCursor();
      // The position is relative to the list and may lie outside it; mapping to the panel gives
      // the same coordinates as the list edges it is compared with. Let go outside the panel, the
      // order stays.
      const QPoint at = combo->mapTo(this, me->position().toPoint());
      if (rect().contains(at)) reorderByDrop(component, at.x());
      return true;
    }
    default: break;
  }
  return QFrame::eventFilter(watched, e);
}

// --- the header's panel ----------------------------------------------------

TDataEditNavig::TDataEditNavig(QWidget* owner, editor::TRecordNavigRecord* record) : QFrame(owner) {
  // A null record or another kind leaves the sub-navigator pointers null, and the other methods
  // check for that.
  if (record && record->Kind == 1) adopt(rnavig_ = new TDataEditRNavig(this, record));
}

TDataEditNavig::TDataEditNavig(QWidget* owner, TDataINavigSupp* record) : QFrame(owner) {
  if (record && record->Kind == 2) adopt(inavig_ = new TDataEditINavig(this, record));
}

void TDataEditNavig::adopt(QWidget* sub) {
  setFrameShape(QFrame::NoFrame);
  sub_ = sub;
  sub->move(0, 0);
  // The sub-navigator has sized itself in its constructor, and sizeHint() reports the size taken
  // over here.
  resize(sub->width(), sub->height());
}

bool TDataEditNavig::event(QEvent* e) {
  if (EditorMessageEvent::Is(e, WM_EDIT_NOTIFY)) {
    // Sent directly, so the answer is handled before this returns; the event still belongs to the
    // queue that delivered it.
    if (sub_) QCoreApplication::sendEvent(sub_, e);
    return true;
  }
  // The property holds a void pointer, which must have been made from a QObject pointer for the
  // cast back to be valid. Removing the property yields null and so clears the notify window.
  if (e->type() == QEvent::DynamicPropertyChange &&
      static_cast<QDynamicPropertyChangeEvent*>(e)->propertyName() == "notify")
    setNotifyWindow(static_cast<QObject*>(property("notify").value<void*>()));
  return QFrame::event(e);
}

void TDataEditNavig::setNotifyWindow(QObject* w) {
  if (rnavig_) rnavig_->setNotifyWindow(w);
  if (inavig_) inavig_->setNotifyWindow(w);
}

namespace {

// The panel's popup help while it is open (a closed one waits to be freed).
TFPopHelp* OpenPopup(QWidget* panel) {
  for (TFPopHelp* pop : panel->findChildren<TFPopHelp*>(QString(), Qt::FindDirectChildrenOnly))
    if (pop->isVisible()) return pop;
  return nullptr;
}

}  // namespace

// Fills the editor's hooks with lambdas that capture nothing, so they stay valid after this
// returns. A header or panel is handed in at each call.
void InstallEditorSideWindows() {
  HeaderNavigatorFactory() = [](QWidget* header, TDataINavigSupp* data, QObject* notify) -> QWidget* {
    auto* navig = new TDataEditNavig(header, data);
    navig->setNotifyWindow(notify);
    return navig;
  };
  CalculatorButtonAction() = [](QWidget* header) {
    // Null when the header has no calculator yet; Toggle gets that pointer and the header.
    QPointer<TFKalkulOkno> calc = header->findChild<TFKalkulOkno*>(QString(), Qt::FindDirectChildrenOnly);
    TFKalkulOkno::Toggle(calc, header);
  };
  PanelPopupHelp().Show = [](QWidget* panel, const std::string& title, const std::string& text, QPoint click) {
    TFPopHelp* pop = OpenPopup(panel);
    const QPoint top = panel->mapToGlobal(QPoint(0, 0));
    bool place = pop == nullptr;
    if (pop) {
      pop->setTitle(title);
      pop->setHelpText(text);
      // An open popup moves only if the click's height falls within it. At 300 and 100 high, it
      // moves for a click at 350 and stays for one at 420.
      const int at = click.y() + top.y();
      place = at >= pop->y() && at < pop->y() + pop->height();
    } else {
      pop = new TFPopHelp(panel, text, title);
      // Set before show(), so the popup does not take the keyboard from the form.
      pop->setAttribute(Qt::WA_ShowWithoutActivating);
    }
    // Out of the way of the click: at the top for a click in the lower half.
    if (place)
      pop->move(top.x(), click.y() > panel->height() / 2 ? top.y() + 10 : top.y() + panel->height() - pop->height());
    pop->show();
  };
  PanelPopupHelp().Close = [](QWidget* panel) {
    if (TFPopHelp* pop = OpenPopup(panel)) pop->close();
  };
}

}  // namespace qvo::qt
