// The form panel: commands from keys, clicks, the footer, the header and the
// page turners; the field exit before a command that leaves the field; moves,
// pages, scrolling, record actions and the end of the editor.
#include <QApplication>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>

#include "common/failure.h"
#include "common/helpline.h"
#include "editor/codelistpick.h"
#include "editor/panelgeometry.h"
#include "editor/panelkeys.h"
#include "editor/panelvalue.h"
#include "gui/dataedit.h"
#include "gui/editor_keys.h"
#include "gui/fieldeditors.h"
#include "gui/qtext.h"
#include "platform/cp1250.h"
#include "shell/ports.h"
#include "tasks/record.h"

namespace qvo::qt {

using editor::PanelStep;

namespace {

// In pixels. It is the bars' single step and the arrow commands' step, and the strip of the old
// view that stays in sight after a screen-wide scroll to the right.
constexpr int kScrollStep = 8;
constexpr int kHelpContext = 502;

// Trailing blanks of a text field are its padding, not typed text.
std::string WithoutPadding(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The events that eventFilter holds back while a field exit runs. Painting, timers and posted
// editor messages are not among them and still arrive.
bool IsUserInput(QEvent::Type t) {
  switch (t) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::Drop:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Both field editors are made once, as children of the viewport, and reused for every field: index
// 0 takes the picture types, index 1 the rest. currentSlot_ counts them from 1, so 0 can mean that
// no field is being edited.
TDataEditPanel::TDataEditPanel(QWidget* parent, const TDataEditCallbacks& callbacks)
    : QAbstractScrollArea(parent), cb_(callbacks) {
  setObjectName("TDataEditPanel");
  QFont f(QStringLiteral("Courier New"));
  f.setPointSize(10);
  setFont(f);
  charWidth_ = QFontMetrics(f).horizontalAdvance(QLatin1Char('M'));
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setMouseTracking(true);
  viewport()->setAutoFillBackground(false);
  // Its paint covers all of it: nothing beneath needs painting first.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  horizontalScrollBar()->setSingleStep(kScrollStep);
  verticalScrollBar()->setSingleStep(kScrollStep);
  slots_[0].editor = new TMyOvcPictureField(viewport());
  slots_[1].editor = new TMyOvcNumericField(viewport());
  for (Slot& s : slots_) {
    s.editor->notify = this;
    // A command from an editor runs at once and names that editor, so the field exit stores the
    // text of the editor it came from. Posted commands carry no control and fall back on
    // currentSlot_.
    s.editor->onUserCommand = [this](int command, TFieldEditor* e) { RunCommand(command, e, 0); };
  }
  // The filter sits on the application so that it sees keys before the widget that has the focus
  // does. It therefore gets events of every window and must narrow them down to Frame() itself.
  qApp->installEventFilter(this);
}

TDataEditPanel::~TDataEditPanel() {
  qApp->removeEventFilter(this);
  if (PanelPopupHelp().Close) PanelPopupHelp().Close(this);
}

float TDataEditPanel::DpiX() const { return float(viewport()->logicalDpiX()); }
float TDataEditPanel::DpiY() const { return float(viewport()->logicalDpiY()); }

// The part of the window whose input the panel watches: its parent with the header and footer, or
// the panel alone when it has no parent.
QWidget* TDataEditPanel::Frame() const { return parentWidget() ? parentWidget() : const_cast<TDataEditPanel*>(this); }

// Rebuilds the turners from nothing. Group n is at index n - 1 in both turners_ and
// turnerControls_, so the two must keep the same length. The new controls start hidden, and
// ShowPage places and shows those its page uses.
void TDataEditPanel::SetupPages(int pageCount, int turnerCount) {
  pageCount_ = pageCount;
  for (TDataEditListovac* t : turnerControls_) delete t;
  turnerControls_.clear();
  turners_.assign(size_t(std::max(0, turnerCount)), Turner{});
  for (int i = 0; i < turnerCount; ++i) turnerControls_.push_back(new TDataEditListovac(viewport(), this));
}

// Only opens the gate: the editor widgets exist since the constructor. Until this call Steps and
// TakeFieldText skip the field exit.
void TDataEditPanel::CreateFieldEditors() { editorsCreated_ = true; }

// Asks isHidden rather than isVisible, so an editor already placed counts even while the window
// around it is not on screen yet.
TFieldEditor* TDataEditPanel::CurrentEditor() const {
  if (currentSlot_ < 1) return nullptr;
  TFieldEditor* e = slots_[size_t(currentSlot_ - 1)].editor;
  return e->isHidden() ? nullptr : e;
}

void TDataEditPanel::NotifyHeader(int kind, int argument, intptr_t lParam) {
  if (header_) header_->Notify(editor::MakeNotice(kind, argument), lParam);
}

void TDataEditPanel::HideEditors() {
  for (Slot& s : slots_) s.editor->hide();
}

void TDataEditPanel::FocusEditorBack() {
  if (focused_ && focused_->isVisible()) focused_->setFocus();
}

// A bar's range is what the page exceeds the viewport by: a page 1000 pixels high in a viewport of
// 700 scrolls from 0 to 300, and a page that fits gets 0 to 0. Must run after each change of the
// page size or the viewport.
void TDataEditPanel::UpdateRanges() {
  const int w = editor::MmToPx(pageWidth_, DpiX()), h = editor::MmToPx(pageHeight_, DpiY());
  horizontalScrollBar()->setRange(0, std::max(0, w - viewport()->width()));
  horizontalScrollBar()->setPageStep(viewport()->width());
  verticalScrollBar()->setRange(0, std::max(0, h - viewport()->height()));
  verticalScrollBar()->setPageStep(viewport()->height());
}

void TDataEditPanel::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  UpdateRanges();
}

// The editors and turners are viewport children placed at scrolled positions, so they have to
// travel with the painted page by the same distance.
void TDataEditPanel::scrollContentsBy(int dx, int dy) {
  for (Slot& s : slots_) s.editor->move(s.editor->pos() + QPoint(dx, dy));
  for (TDataEditListovac* t : turnerControls_) t->move(t->pos() + QPoint(dx, dy));
  viewport()->update();
}

void TDataEditPanel::paintEvent(QPaintEvent*) {
  // A paint that arrives while the page callback is still painting is dropped, so that no second
  // painter opens on the viewport.
  if (painting_) return;
  painting_ = true;
  QPainter p(viewport());
  // Both branches fill the whole viewport, as WA_OpaquePaintEvent promises Qt; a branch that left
  // a part out would leave old pixels there.
  if (pageCount_ > 0 && currentPage_ > 0) {
    p.fillRect(viewport()->rect(), Qt::white);
    if (cb_.PaintPage) cb_.PaintPage(&p, -horizontalScrollBar()->value(), -verticalScrollBar()->value());
  } else {
    p.fillRect(viewport()->rect(), palette().color(QPalette::Button));
  }
  painting_ = false;
}

bool TDataEditPanel::event(QEvent* e) {
  if (e->type() == QEvent::KeyPress) {
    // Tab and Backtab would move the focus before the key handler sees them.
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
      keyPressEvent(k);
      return true;
    }
  }
  if (e->type() < QEvent::User) return QAbstractScrollArea::event(e);
  // The cast comes before the type is known, so the message may be read only inside the cases
  // below.
  const auto* m = static_cast<const EditorMessageEvent*>(e);
  switch (int(e->type()) - QEvent::User) {
    case WM_EDIT_FIELD_LEFT:
      lastFocused_ = reinterpret_cast<QWidget*>(m->lParam);
      return true;
    case WM_EDIT_FIELD_ENTERED:
      focused_ = reinterpret_cast<QWidget*>(m->lParam);
      return true;
    case WM_EDIT_COMMAND:
      RunCommand(int(m->wParam & 0xFFFF), nullptr, m->lParam);
      return true;
    case WM_EDIT_NOTIFY: {
      // Spinner and page box notices become commands here. The focus then goes to the panel, and
      // focusInEvent passes it on to the field on display; once the editor has ended it is left
      // alone.
      const editor::NoticeCommand n = editor::CommandForNotice(m->wParam, m->lParam);
      if (n.command != kCmdNone) RunCommand(n.command, nullptr, n.argument);
      if (!ended_) setFocus();
      return true;
    }
    case WM_POPUP_HELP:
      return true;
    default:
      return QAbstractScrollArea::event(e);
  }
}

void TDataEditPanel::keyPressEvent(QKeyEvent* e) {
  const int command = EditorCommandForKey(*e);
  // Posted rather than run, so that the key event is finished before the command moves the focus
  // or switches the page. Other keys go to the scroll area's own handling.
  if (command > 265) {
    QCoreApplication::postEvent(this, new EditorMessageEvent(WM_EDIT_COMMAND, uint32_t(command), 0));
    e->accept();
    return;
  }
  QAbstractScrollArea::keyPressEvent(e);
}

// Alt with a key bound in the table never reaches an editor as typing: it
// runs its command when a field editor or the panel has the focus.
bool TDataEditPanel::eventFilter(QObject* o, QEvent* e) {
  // Swallows input for the frame and the widgets inside it only. A dialog opened by the field exit
  // is a window of its own, which isAncestorOf does not count as inside, so it can still be
  // answered.
  if (inputBlocked_ && IsUserInput(e->type())) {
    auto* w = qobject_cast<QWidget*>(o);
    return w && (w == Frame() || Frame()->isAncestorOf(w));
  }
  if (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease) return false;
  auto* w = qobject_cast<QWidget*>(o);
  if (!w || !Frame()->isAncestorOf(w)) return false;
  auto* k = static_cast<QKeyEvent*>(e);
  // Alt by itself is swallowed, press and release alike, for the widgets inside the frame.
  if (k->key() == Qt::Key_Alt) return true;
  if (!(k->modifiers() & Qt::AltModifier)) return false;
  const int command = EditorCommandForKey(*k);
  if (command == 0) return false;
  // The release of a bound combination is swallowed too but runs nothing, so the command runs on
  // the press alone.
  if (e->type() == QEvent::KeyPress) {
    bool ran = false;
    for (Slot& s : slots_)
      if (s.editor->hasFocus()) {
        RunCommand(command, s.editor, 0);
        ran = true;
        break;
      }
    // A page without a field to edit leaves the focus on the panel: its
    // Alt commands run from there as its other keys do.
    if (!ran && (w == this || isAncestorOf(w)))
      QCoreApplication::postEvent(this, new EditorMessageEvent(WM_EDIT_COMMAND, uint32_t(command), 0));
  }
  return true;
}

void TDataEditPanel::mousePressEvent(QMouseEvent* e) {
  // The click is turned from viewport to page coordinates by adding the scroll position: x 100
  // with the bar at 40 is page pixel 140. The controller works in page millimetres.
  const QPoint px = e->position().toPoint() + QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
  const QPointF mm(editor::PxToMm(px.x(), DpiX()), editor::PxToMm(px.y(), DpiY()));
  if (e->button() == Qt::LeftButton) {
    // The posted command carries no coordinates. The place waits here until PlaceField hands it to
    // the controller as the move's Left and Top.
    clickMm_ = mm;
    QCoreApplication::postEvent(this, new EditorMessageEvent(WM_EDIT_COMMAND, kCmdClickedField, 0));
    if (!CurrentEditor() || !CurrentEditor()->hasFocus()) setFocus();
    return;
  }
  if (e->button() == Qt::RightButton) {
    std::string title, text;
    if (cb_.LocalHelp && cb_.LocalHelp(float(mm.x()), float(mm.y()), title, text)) {
      if (PanelPopupHelp().Show) {
        PanelPopupHelp().Show(this, title, text, e->position().toPoint());
        // The help is only shown: typing goes on in the field.
        window()->activateWindow();
        if (TFieldEditor* current = CurrentEditor()) current->setFocus();
      }
    } else if (PanelPopupHelp().Close) {
      PanelPopupHelp().Close(this);
    }
  }
}

// Comes without a pressed button too, because the constructor turned mouse tracking on. Only
// whether there is a help text matters here; the text itself is dropped.
void TDataEditPanel::mouseMoveEvent(QMouseEvent* e) {
  const QPoint px = e->position().toPoint() + QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
  std::string title, text;
  const bool help = cb_.LocalHelp && cb_.LocalHelp(editor::PxToMm(px.x(), DpiX()), editor::PxToMm(px.y(), DpiY()),
                                                     title, text);
  SetStatLineSection(3, help ? Cz("   ----->>> Pravým myším tlačítkem zobrazíte vysvětlivku k oddílu ....")
                             : std::string());
}

void TDataEditPanel::focusInEvent(QFocusEvent* e) {
  QAbstractScrollArea::focusInEvent(e);
  // The field on display keeps the cursor, also before it was ever left.
  if (TFieldEditor* current = CurrentEditor())
    current->setFocus();
  else if (lastFocused_ && lastFocused_->isVisible())
    lastFocused_->setFocus();
}

// The one gate for commands. running_ stays set during any event loop a step opens, so a command
// that arrives from there is dropped; a step that needs a follow-up command must post it.
// Exceptions end here so that the state below is reset after a failed command as well.
void TDataEditPanel::RunCommand(int command, QWidget* control, intptr_t argument) {
  if (running_ || ended_) return;
  running_ = true;
  try {
    Steps(command, control, argument);
  } catch (const EInternalError&) {
    // Its box was shown.
  } catch (const std::exception& ex) {
    ShowErrorBox(Cz("Výjimka DED/UsrCmd :") + ex.what());
  }
  // The target field and the exit's page and row belong to one command and must not steer the
  // next. Repaints asked for along the way are gathered into one update.
  targetField_ = 0;
  exitPage_ = exitGroupRow_ = 0;
  if (invalidateRequest_) viewport()->update();
  invalidateRequest_ = false;
  running_ = false;
}

// Picks the editor given as control, or the current slot's when there is none. With no such
// editor, or a hidden one, there is nothing to leave and the command goes on. The command is
// passed by reference because the controller's exit may redirect it.
bool TDataEditPanel::LeaveFieldEditor(int& c, QWidget* control) {
  int slot = -1;
  for (int i = 0; i < 2; ++i)
    if (control == slots_[size_t(i)].editor || (!control && currentSlot_ == i + 1)) slot = i;
  if (slot < 0 || slots_[size_t(slot)].editor->isHidden()) return true;
  bool changed = false;
  // The invalid text stays in the editor, which gets the focus back, and false makes Steps give up
  // the command.
  if (!StoreValue(slot, changed)) {
    if (cb_.InvalidInput) cb_.InvalidInput();
    slots_[size_t(slot)].editor->setFocus();
    return false;
  }
  if (currentField_ != 0 && cb_.FieldExit) {
    TFieldExit e;
    e.Command = int16_t(c);
    e.Field = currentField_;
    e.Changed = changed;
    e.FieldId = slots_[size_t(slot)].fieldId;
    // No input reaches the window meanwhile. Disabling the window would
    // do the same, but repaints all of it twice on every field exit. An
    // exit that fails (its error told) ends the command, not the input.
    struct InputHold {
      bool& blocked;
      explicit InputHold(bool& b) : blocked(b) { blocked = true; }
      ~InputHold() { blocked = false; }
    } hold(inputBlocked_);
    cb_.FieldExit(e);
    if (e.Refresh) invalidateRequest_ = true;
    exitPage_ = e.Page;
    exitGroupRow_ = e.GroupRow;
    // The controller wants another field than the command would reach: with TargetField 12, a move
    // to the next field becomes a jump to field 12. Steps then dispatches the rewritten command.
    if (e.TargetField != 0) {
      targetField_ = e.TargetField;
      c = kCmdGotoField;
    }
  }
  return true;
}

void TDataEditPanel::TakeFieldText() {
  // Not while a field exit runs: that one stores the field itself.
  if (ended_ || !editorsCreated_ || inputBlocked_) return;
  // The exit is told of an ending. A redirect written into this local is dropped, as nothing moves
  // here, and the result is not looked at.
  int c = kCmdEnd;
  LeaveFieldEditor(c, nullptr);
}

// Leaves the field first where the command calls for it, then dispatches on c, which that exit may
// have changed. What argument means depends on the command: a turner's address, a packed group and
// row, or a pointer to a string.
void TDataEditPanel::Steps(int c, QWidget* control, intptr_t argument) {
  exitPage_ = exitGroupRow_ = 0;
  if (editor::CommandLeavesField(c) && editorsCreated_ && !LeaveFieldEditor(c, control)) return;
  auto* h = horizontalScrollBar();
  auto* v = verticalScrollBar();
  auto axis = [](QScrollBar* b, int client) { return editor::ScrollAxis{b->value(), b->maximum(), client, kScrollStep}; };
  switch (editor::StepForCommand(c)) {
    case PanelStep::Move:
      Move(c);
      break;
    case PanelStep::PageUp: {
      const editor::PageKeyResult r = editor::PageUpKey(axis(v, viewport()->height()), currentPage_);
      if (r.pageDelta < 0) {
        // The page is shown before the bar is set, because ShowPage sets the ranges and the bottom
        // wanted is the new page's.
        ShowPage(currentPage_ - 1, 0);
        v->setValue(v->maximum());
      } else {
        v->setValue(r.pos);
      }
      FocusEditorBack();
      break;
    }
    case PanelStep::PageDown: {
      const editor::PageKeyResult r = editor::PageDownKey(axis(v, viewport()->height()), currentPage_, pageCount_);
      if (r.pageDelta > 0) {
        ShowPage(currentPage_ + 1, 0);
        v->setValue(0);
      } else {
        v->setValue(r.pos);
      }
      FocusEditorBack();
      break;
    }
    case PanelStep::ScrollHome: h->setValue(0); FocusEditorBack(); break;
    case PanelStep::ScrollScreenRight:
      // Moves by the viewport's width less one step: 792 pixels when it is 800 wide, so a narrow
      // strip stays in sight.
      h->setValue(editor::ScrollBy(axis(h, viewport()->width()), viewport()->width() - kScrollStep));
      FocusEditorBack();
      break;
    case PanelStep::ScrollLeft: h->setValue(h->value() - kScrollStep); FocusEditorBack(); break;
    case PanelStep::ScrollRight: h->setValue(h->value() + kScrollStep); FocusEditorBack(); break;
    case PanelStep::ScrollUp: v->setValue(v->value() - kScrollStep); FocusEditorBack(); break;
    case PanelStep::ScrollDown: v->setValue(v->value() + kScrollStep); FocusEditorBack(); break;
    case PanelStep::PrevPage:
      // On the first page there is nothing to turn back to, so the command scrolls to the top
      // instead; NextPage likewise scrolls to the bottom on the last page.
      if (currentPage_ > 1) ShowPage(currentPage_ - 1, 0);
      else v->setValue(0);
      break;
    case PanelStep::NextPage:
      if (currentPage_ < pageCount_) ShowPage(currentPage_ + 1, 0);
      else v->setValue(v->maximum());
      break;
    case PanelStep::FirstPage:
      ShowPage(1, 0);
      h->setValue(0);
      v->setValue(0);
      break;
    case PanelStep::LastPage:
      // ShowPage ignores a page already on display, yet the scroll after it still happens.
      // FirstPage relies on the same.
      ShowPage(pageCount_, 0);
      v->setValue(v->maximum());
      break;
    case PanelStep::End:
      End(c);
      break;
    case PanelStep::RecordAction:
      RecordAction(editor::RecordActionFor(c, int(argument)));
      invalidateRequest_ = true;
      break;
    case PanelStep::TurnerRow:
      // The argument is only compared with the turners' addresses and never followed. A turner
      // that is gone or not on this page matches nothing.
      for (size_t g = 0; g < turnerControls_.size(); ++g)
        if (intptr_t(turnerControls_[g]) == argument && turners_[g].visible)
          TurnerRow(int(g) + 1, c == kCmdTurnerPrev ? -1 : 1, 0);
      break;
    case PanelStep::CodeList: {
      const std::string shown = currentSlot_ > 0 ? slots_[size_t(currentSlot_ - 1)].loadedText : std::string();
      std::string chosen;
      const editor::CodeListPick pick =
          CurrentEditor() ? editor::PickFromFieldList(cb_, this, shown, chosen) : editor::CodeListPick::NoList;
      if (pick == editor::CodeListPick::Chosen) {
        // The message carries an address, and the local string is gone by the time it arrives, so
        // the text is kept in the member. Posting is needed because the gate in RunCommand is
        // still closed.
        chosenText_ = chosen;
        QCoreApplication::postEvent(this, new EditorMessageEvent(WM_EDIT_COMMAND, kCmdPutChosenText,
                                                                 intptr_t(&chosenText_)));
      } else if (pick != editor::CodeListPick::Failed) {
        // Fields without a list keep their editor.
        Move(kCmdStay);
      }
      FocusEditorBack();
      break;
    }
    case PanelStep::PutChosenText:
      // The text goes in as typed; staying on the field then stores it.
      if (auto* e = CurrentEditor(); e && argument) {
        e->SetText1250(*reinterpret_cast<const std::string*>(argument));
        QCoreApplication::postEvent(this, new EditorMessageEvent(WM_EDIT_COMMAND, kCmdStay, 0));
      }
      break;
    case PanelStep::GroupRow:
      // The group is in the upper 16 bits and the row in the lowest 8: 0x00020003 is group 2, row
      // 3. The unsigned cast keeps the shift from dragging a sign bit along.
      TurnerRow(int(uint32_t(argument) >> 16), 0, int32_t(argument & 0xFF));
      break;
    case PanelStep::Help:
      ShowHelpContext(kHelpContext);
      break;
    case PanelStep::Nothing:
      break;
    case PanelStep::Controller: {
      if (!cb_.Command) break;
      const TEditorCommandResult r = cb_.Command(c, modified_);
      // End posts the reopening of the editor for a command other than kCmdEnd, provided the
      // controller lets it end.
      if (r.Restart) {
        End(c);
        break;
      }
      invalidateRequest_ = true;
      if (r.RecordChanged) {
        RecordAction(0);
      } else {
        NotifyHeader(1, 9, 0);
        Move(0);
      }
      break;
    }
  }
}

// Direction -1 or 1 with row 0 asks the controller for the neighbouring row; direction 0 asks for
// the given one. The controller gives back the row to show, where 0 leaves the turners as they
// are, and the field to go to.
void TDataEditPanel::TurnerRow(int group, int direction, int32_t row) {
  if (!cb_.GroupRow) return;
  int32_t first = 0;
  cb_.GroupRow(group, direction, first, row);
  if (row > 0) {
    ShowTurnerRow(group, row);
    invalidateRequest_ = true;
  }
  if (direction == 0) {
    // A target already set by the field exit wins over the first field of the row.
    if (targetField_ == 0) targetField_ = first;
    PlaceField(kCmdGotoField);
  } else if (first > 0) {
    targetField_ = first;
    PlaceField(kCmdGotoField);
  }
}

// Turners with the same nonzero link show the same row: if groups 1 and 3 both have link 7,
// setting group 1 sets group 3 too. Link 0 ties a turner to none.
void TDataEditPanel::ShowTurnerRow(int group, int row) {
  if (group < 1 || group > int(turners_.size())) return;
  const int32_t link = turners_[size_t(group - 1)].link;
  for (size_t g = 0; g < turners_.size(); ++g)
    if (int(g) + 1 == group || (link != 0 && turners_[g].link == link)) turnerControls_[g]->SetRow(row);
}

// A page named by the field exit comes first, then its group row, then the command's own move.
// ShowPage and TurnerRow place the field themselves, hence the early returns.
void TDataEditPanel::Move(int c) {
  if (exitPage_ != 0 && exitPage_ != currentPage_) {
    const int32_t groupRow = exitGroupRow_;
    ShowPage(exitPage_, groupRow & 0xFF);
    return;
  }
  if (exitGroupRow_ != 0) {
    const int32_t groupRow = exitGroupRow_;
    // Cleared before use, so the row is applied once.
    exitGroupRow_ = 0;
    TurnerRow(int(uint32_t(groupRow) >> 16), 0, groupRow & 0xFF);
    return;
  }
  PlaceField(c);
}

// Asks the controller where the command leads, follows any page switches it wants, then sets up,
// loads and places the editor for the field found. Both editors are hidden first, so when no field
// is found none is left showing.
void TDataEditPanel::PlaceField(int c) {
  HideEditors();
  if (!cb_.MoveField) return;
  TFieldMove m;
  // A move may switch the page (and the task) before it finds its field;
  // each switch is asked once per page at most.
  for (int round = 0; round <= pageCount_ + 1; ++round) {
    m = TFieldMove{};
    m.Command = int16_t(c);
    m.Field = c == kCmdGotoField ? uint16_t(std::max(0, targetField_)) : 0;
    m.Left = float(clickMm_.x());
    m.Top = float(clickMm_.y());
    if (currentField_ != 0 && cb_.FieldLeaving) cb_.FieldLeaving(currentField_);
    cb_.MoveField(m);
    if (m.PageToShow != 0 && m.PageToShow != currentPage_) {
      // Keeps ShowPage from placing a field itself, which would call back into this method in the
      // middle of the move.
      targetField_ = -1;
      ShowPage(m.PageToShow, 0);
      auto* v = verticalScrollBar();
      const int bottom = editor::MmToPx(m.Top + m.Height, DpiY());
      // Going forward, the new page starts at its top if the field fits in the first screen. Going
      // back, the field's lower edge is brought to mid-height: at 900 in a viewport of 600 the bar
      // goes to 600, as far as its range allows.
      if (c == kCmdNextField || c == kCmdFieldDown || c == kCmdEnterField) {
        if (bottom <= viewport()->height()) v->setValue(0);
      } else if (c == kCmdPrevField || c == kCmdFieldUp) {
        v->setValue(bottom - viewport()->height() / 2);
      }
    }
    // This value asks for another round after the page switch; any other one, 0 included, is the
    // answer.
    if (m.Field != kSwitchPageFirst) break;
    // The move goes on in the other task as the controller says: Up enters
    // it as Shift+Tab does, from its last field, and Down as Tab.
    c = m.Command;
  }
  targetField_ = 0;
  if (m.Field == 0 || m.Field == kSwitchPageFirst) {
    currentField_ = 0;
    currentSlot_ = 0;
    // Cleared before the focus moves, so that focusInEvent finds no earlier editor to hand it to
    // and the panel keeps the keys.
    lastFocused_ = nullptr;
    setFocus();
    return;
  }
  const editor::FieldEditorKind kind = editor::EditorKindFor(m.TypeCode);
  if (kind == editor::FieldEditorKind::None) RaiseInternalError(645);
  const int slot = kind == editor::FieldEditorKind::Picture ? 0 : 1;
  Slot& s = slots_[size_t(slot)];
  s.type = m.TypeCode;
  // Borrowed pointers to the controller's data: LoadValue reads through them and StoreValue later
  // writes through them, so they must stay valid for as long as the field is current.
  s.value = m.Value;
  s.inFlag = m.InFlag;
  s.valueSize = editor::EditorValueSize(m.TypeCode, m.Length);
  s.decimals = m.Decimals;
  std::string picture = editor::EditorPicture(m.TypeCode, m.Picture);
  // A date without its own picture is typed as the stored texts show it.
  if (m.TypeCode == 5 && picture.find_first_of("dD") == std::string::npos) picture = "dd.mm.yyyy";
  // A date of another century than a two-place year would read shows its
  // whole year.
  if (m.TypeCode == 5)
    picture = editor::DateEditorPicture(picture, m.Value, m.InFlag ? char(*m.InFlag) : kInFilled);
  s.maxLength = int(picture.size());
  // Without a picture the length comes from the type: 10 for a date, the value's size but at least
  // 1 in the picture editor, 20 in the numeric one.
  if (s.maxLength == 0) s.maxLength = m.TypeCode == 5 ? 10 : (slot == 0 ? std::max(1, s.valueSize) : 20);
  s.fieldId = 0;
  // Must come before LoadValue, which formats the value by the editor's picture.
  s.editor->SetPicture(picture, s.maxLength);
  s.editor->setReadOnly(false);
  currentSlot_ = slot + 1;
  LoadValue(slot);
  // A value longer than the picture shows whole: the editor is as wide.
  s.maxLength = std::max(s.maxLength, s.editor->maxLength());
  QFont f = font();
  f.setPointSize(m.FontSize > 0 ? m.FontSize : 10);
  s.editor->setFont(f);
  QPalette p = s.editor->palette();
  p.setColor(QPalette::Base, m.CodeList ? QColor(Qt::green) : QColor(Qt::yellow));
  s.editor->setPalette(p);

  editor::EditorPlaceInput in;
  in.x = m.Left;
  in.y = m.Top;
  in.width = m.Width;
  in.height = m.Height;
  in.dpiX = DpiX();
  in.dpiY = DpiY();
  in.scrollX = horizontalScrollBar()->value();
  in.vertical = {verticalScrollBar()->value(), verticalScrollBar()->maximum(), viewport()->height(), kScrollStep};
  in.charWidth = QFontMetrics(f).horizontalAdvance(QLatin1Char('M'));
  in.maxLength = s.maxLength;
  in.pageWidthPx = editor::MmToPx(pageWidth_, DpiX());
  in.panelWidthPx = width();
  const editor::EditorRect r = editor::PlaceEditor(in);
  // The bar is set before the geometry: its change runs scrollContentsBy, which moves the editors
  // and would shift one already placed.
  verticalScrollBar()->setValue(r.scrollY);
  s.editor->setGeometry(r.left, r.top, r.width, r.height);
  s.editor->show();
  currentField_ = m.Field;
  if (cb_.FieldEntered) cb_.FieldEntered(currentField_);
  s.editor->setFocus();
}

// Turns the record's bytes into the editor's text. A field without a value pointer loads as an
// empty text.
void TDataEditPanel::LoadValue(int slot) {
  Slot& s = slots_[size_t(slot)];
  std::string text;
  // Data kept without IN flags (TK2) have every value they hold.
  const char in = s.inFlag ? char(*s.inFlag) : kInFilled;
  if (s.value) text = editor::LoadFieldText(s.type, s.editor->Picture(), s.valueSize, s.value, in, s.decimals);
  if (s.type == 1) text = WithoutPadding(text);
  if (auto* n = qobject_cast<TMyOvcNumericField*>(s.editor)) {
    n->loading = true;
    n->loadedIn = in;
  }
  // Typing replaces the value, as in any entry form reached by Tab.
  s.editor->Load(text);
  if (auto* n = qobject_cast<TMyOvcNumericField*>(s.editor)) n->loading = false;
  // Read back from the editor rather than taken from text, so StoreValue later compares like with
  // like even if the editor reshaped what it was given.
  s.loadedText = s.editor->Text1250();
}

// The controller judges the text first, then StoreFieldText converts it and writes it into the
// record. A field without a value pointer passes once the text is accepted, with nothing stored.
bool TDataEditPanel::StoreValue(int slot, bool& changed) {
  Slot& s = slots_[size_t(slot)];
  changed = false;
  const std::string text = s.editor->Text1250();
  if (cb_.ValidateField && !cb_.ValidateField(currentField_, text, 0)) return false;
  if (!s.value) return true;
  // Data kept without IN flags (TK2) take the value alone: it decides
  // whether the field changed.
  char noFlag = kInFilled;
  // Copied beforehand because the store writes over the value in place.
  const std::string before(reinterpret_cast<const char*>(s.value), size_t(std::max(s.valueSize, 0)));
  const editor::StoreResult r =
      editor::StoreFieldText(s.type, s.editor->Picture(), s.valueSize, text, s.loadedText, s.value,
                             s.inFlag ? reinterpret_cast<char*>(s.inFlag) : &noFlag);
  if (r == editor::StoreResult::Invalid) return false;
  // With an IN flag the store's own verdict is enough. Without one the bytes must differ as well,
  // so retyping that ends in the same bytes does not mark the record modified.
  changed = r == editor::StoreResult::Changed &&
            (s.inFlag || before != std::string(reinterpret_cast<const char*>(s.value), before.size()));
  if (changed) modified_ = true;
  s.loadedText = text;
  return true;
}

// Ignores a page out of range or already shown. The controller may put another page in the switch
// than was asked for, and that one becomes current. A row above 0 goes to the page's visible
// turners; 0 leaves their rows alone.
void TDataEditPanel::ShowPage(int a, int r) {
  if (a < 1 || a > pageCount_ || a == currentPage_) return;
  for (TDataEditListovac* t : turnerControls_) t->hide();
  for (Turner& t : turners_) t.visible = false;
  TPageSwitch s;
  s.Modified = modified_;
  s.Page = a;
  if (cb_.SwitchPage) cb_.SwitchPage(s);
  modified_ = s.Modified;
  a = s.Page;
  if (!s.TaskName.empty()) NotifyHeader(5, 0, intptr_t(&s.TaskName));
  currentPage_ = a;
  pageWidth_ = s.Width;
  pageHeight_ = s.Height;
  UpdateRanges();
  // Read after UpdateRanges, which may have pulled the bars back to fit a smaller page.
  const int hs = horizontalScrollBar()->value(), vs = verticalScrollBar()->value();
  for (const TPageTurner& pt : s.Turners) {
    if (!pt.Visible || pt.Group < 1 || pt.Group > int(turners_.size())) continue;
    Turner& t = turners_[size_t(pt.Group - 1)];
    t = {true, pt.RowCount, pt.X, pt.Y, pt.Link};
    TDataEditListovac* c = turnerControls_[size_t(pt.Group - 1)];
    c->move(editor::MmToPx(pt.X, DpiX()) - hs, editor::MmToPx(pt.Y, DpiY()) - vs);
    c->SetRowCount(pt.RowCount);
    // An empty box means this turner was never shown, so it starts at row 1. Later visits keep its
    // row unless the caller names one.
    if (c->RowBox()->text().isEmpty())
      ShowTurnerRow(pt.Group, 1);
    else if (r > 0)
      ShowTurnerRow(pt.Group, r);
    c->show();
  }
  NotifyHeader(2, 0, a);
  // The target decides what follows: above 0 goes to that field, 0 to the page's first field, and
  // -1 leaves placing to the caller.
  if (targetField_ != -1) PlaceField(targetField_ > 0 ? kCmdGotoField : kCmdFirstField);
  invalidateRequest_ = true;
  viewport()->update();
}

// The field is reported as left before the question is asked, so if the editor has to stay, the
// field is entered again and gets the focus back.
void TDataEditPanel::End(int c) {
  if (currentField_ != 0 && cb_.FieldLeaving) cb_.FieldLeaving(currentField_);
  if (PanelPopupHelp().Close) PanelPopupHelp().Close(this);
  TEndQuestion q;
  q.Command = int16_t(c);
  q.Modified = modified_;
  if (cb_.EndQuestion) cb_.EndQuestion(q);
  modified_ = q.Modified;
  if (q.MayEnd) {
    // From here on RunCommand and TakeFieldText do nothing, so commands still in the queue cannot
    // touch the record.
    ended_ = true;
    if (c == kCmdEnd)
      PostMainMessage(WM_MAIN_EDITOR_CLOSED, 0, 0);
    else
      PostMainMessage(WM_MAIN_REOPEN_EDITOR, q.ChosenTask, 0);
    return;
  }
  if (currentField_ != 0 && cb_.FieldEntered) cb_.FieldEntered(currentField_);
  if (TFieldEditor* e = CurrentEditor()) e->setFocus();
  else setFocus();
}

void TDataEditPanel::RecordAction(int action) {
  const int32_t savedTarget = targetField_;
  // Page 1 is shown without placing a field, since the record action below decides which one takes
  // the cursor. The caller's target is put back afterwards.
  targetField_ = -1;
  ShowPage(1, 0);
  targetField_ = savedTarget;
  if (currentField_ != 0 && cb_.FieldLeaving) cb_.FieldLeaving(currentField_);
  currentField_ = 0;
  HideEditors();
  TRecordAction a;
  a.Action = action;
  a.Modified = modified_;
  if (cb_.RecordAction) cb_.RecordAction(a);
  modified_ = a.Modified;
  if (a.Close) {
    // Posted because a direct command would be dropped while this one runs. The modified state
    // returned by the action stays for the end question.
    QCoreApplication::postEvent(this, new EditorMessageEvent(WM_EDIT_COMMAND, kCmdEnd, 0));
    return;
  }
  if (a.TargetField > 0) {
    targetField_ = a.TargetField;
    PlaceField(kCmdGotoField);
  }
  // The field the entry function asks for may take no input yet (a new
  // statement's sheet not chosen): the first field that does takes the
  // cursor, rather than none, where typing would go nowhere.
  if (currentField_ == 0) PlaceField(kCmdFirstField);
  // A record just brought in counts as unmodified, whatever the action reported; its answer
  // mattered only for closing and for page switches while the field was being placed.
  modified_ = false;
  NotifyHeader(1, action, a.Refusal);
  viewport()->update();
}

}  // namespace qvo::qt
