/*
 * Carries out the program's requests to the user with Qt windows. Questions build a modal window
 * on the stack, run it with exec() and read the answer before the window goes; a cancelled input
 * or selection gives nullopt, or -1 from Pick. Progress boxes work differently: OpenBox shows a
 * window and returns at once with an id, by which SetMeter, SetBoxText and CloseBox find it later.
 * PumpEventsWithoutKeys handles waiting events during long work, and its depth counter tells
 * LongActionPumping that such a pump is running.
 */
#include "gui/qt_ui.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

#include "gui/dialogs.h"
#include "gui/qtext.h"

namespace qvo::qt {

namespace {

QString ButtonText(ui::Button b) {
  switch (b) {
    case ui::Button::Ok: return Qz("OK");
    case ui::Button::Cancel: return Qz("Storno");
    case ui::Button::Abort: return Qz("Přerušit");
    case ui::Button::All: return Qz("Vše");
    case ui::Button::Retry: return Qz("Opakovat");
    case ui::Button::Ignore: return Qz("Ignorovat");
    case ui::Button::Yes: return Qz("Ano");
    case ui::Button::No: return Qz("Ne");
    case ui::Button::None: break;
  }
  return QString();
}

QMessageBox::ButtonRole ButtonRole(ui::Button b) {
  switch (b) {
    case ui::Button::Ok:
    case ui::Button::All: return QMessageBox::AcceptRole;
    case ui::Button::Yes: return QMessageBox::YesRole;
    case ui::Button::No: return QMessageBox::NoRole;
    case ui::Button::Cancel:
    case ui::Button::Abort: return QMessageBox::RejectRole;
    case ui::Button::Retry:
    case ui::Button::Ignore: return QMessageBox::ActionRole;
    case ui::Button::None: break;
  }
  return QMessageBox::ActionRole;
}

// Drops key events aimed at anything but the active modal window.
class KeyDropFilter : public QObject {
 public:
  // Installed on the application object, the filter sees events before their receivers do, and
  // returning true swallows them. With no active modal window every key event is dropped.
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::ShortcutOverride:
      case QEvent::Shortcut:
      case QEvent::InputMethod: {
        QWidget* modal = QApplication::activeModalWidget();
        auto* w = qobject_cast<QWidget*>(watched);
        if (modal && w && (w == modal || modal->isAncestorOf(w))) return false;
        return true;
      }
      default:
        return false;
    }
  }
};


}  // namespace

ui::Button ShowMessageBox(const ui::MessageRequest& r, QWidget* parent) {
  QMessageBox box(parent);
  box.setTextFormat(Qt::PlainText);
  box.setWindowTitle(ToQ(r.caption));
  box.setText(ToQ(r.text));
  switch (r.icon) {
    case ui::Icon::Information: box.setIcon(QMessageBox::Information); break;
    case ui::Icon::Warning: box.setIcon(QMessageBox::Warning); break;
    case ui::Icon::Error: box.setIcon(QMessageBox::Critical); break;
    case ui::Icon::Question: box.setIcon(QMessageBox::Question); break;
    case ui::Icon::None: break;
  }
  // An empty list stands for a single Ok, so map has at least one entry when front() and back()
  // are read below.
  std::vector<ui::Button> buttons = r.buttons.empty() ? std::vector<ui::Button>{ui::Button::Ok} : r.buttons;
  std::vector<std::pair<QAbstractButton*, ui::Button>> map;
  QAbstractButton* escape = nullptr;
  for (ui::Button b : buttons) {
    QPushButton* pb = box.addButton(ButtonText(b), ButtonRole(b));
    map.emplace_back(pb, b);
    // The last cancelling button wins: Yes, No, Cancel gives Cancel, and Yes, No gives No.
    if (b == ui::Button::Cancel || b == ui::Button::Abort || b == ui::Button::No) escape = pb;
  }
  // Esc and the close box give the cancelling button, or the only one there is.
  box.setEscapeButton(escape ? escape : map.back().first);
  box.setDefaultButton(static_cast<QPushButton*>(map.front().first));
  box.exec();
  QAbstractButton* clicked = box.clickedButton();
  for (const auto& [pb, b] : map)
    if (pb == clicked) return b;
  return escape ? map.back().second : buttons.back();
}

namespace {
// A counter and not a flag, because a handler that runs inside the pump may pump again;
// LongActionPumping has to stay true until the outermost pump ends.
int pumpDepth = 0;
}  // namespace

void PumpEventsWithoutKeys(bool waitForMore) {
  if (!QCoreApplication::instance()) return;
  KeyDropFilter filter;
  QCoreApplication::instance()->installEventFilter(&filter);
  ++pumpDepth;
  // With WaitForMoreEvents the call blocks while nothing is pending; without it the call returns
  // as soon as the waiting events are handled.
  QCoreApplication::processEvents(waitForMore ? QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents
                                              : QEventLoop::AllEvents);
  --pumpDepth;
  QCoreApplication::instance()->removeEventFilter(&filter);
}

bool LongActionPumping() { return pumpDepth > 0; }

QtUi::QtUi() = default;

QtUi::~QtUi() {
  // Another port may have been installed since, so the global entry is cleared only if it still
  // points here. Left in place, it would point to a destroyed object.
  if (&ui::Ui() == this) ui::SetUi(nullptr);
  for (auto& [id, box] : boxes_)
    if (box) box->CloseQuietly();
}

QWidget* QtUi::Owner() const {
  // A modal window that runs outlives the windows it opens; any other window
  // might be deleted while our window still runs inside it.
  if (owner_) return owner_;
  return QApplication::activeModalWidget();
}

ui::Button QtUi::Message(const ui::MessageRequest& request) {
  ui::Button b = ShowMessageBox(request, Owner());
  return b;
}

ui::YesNoAnswer QtUi::AskYesNo(const ui::YesNoRequest& request) {
  YesNoWindow w(request, Owner());
  w.exec();
  return w.answer();
}

std::optional<std::string> QtUi::AskInput(const ui::InputRequest& request) {
  LongInputWindow w(request, Owner());
  if (w.exec() != QDialog::Accepted) return std::nullopt;
  return FromQ(w.text());
}

std::optional<std::string> QtUi::SelectFile(const ui::FileRequest& request) {
  SelectFileWindow w(request, Owner());
  if (w.exec() != QDialog::Accepted) return std::nullopt;
  return w.chosen();
}

int QtUi::Pick(const ui::PickRequest& request) {
  PickWindow w(request, Owner());
  if (w.exec() != QDialog::Accepted) return -1;
  return w.chosen();
}

void QtUi::PumpMessages() { PumpEventsWithoutKeys(); }

void QtUi::Beep() { QApplication::beep(); }

std::optional<std::string> QtUi::AskPassword(const ui::PasswordRequest& request) {
  PasswordWindow w(request, Owner());
  if (w.exec() != QDialog::Accepted) return std::nullopt;
  return FromQ(w.text());
}

std::optional<std::string> QtUi::ChooseDirectory(const ui::DirectoryRequest& request) {
  DirectoryWindow w(request, Owner());
  if (w.exec() != QDialog::Accepted) return std::nullopt;
  return PathFromQ(w.folder());
}

int QtUi::OpenBox(const ui::BoxRequest& request, std::shared_ptr<ui::BoxState> state) {
  auto* w = new BoxWindow(request, std::move(state), Owner());
  // Ids start at 1 and are not used again, so a late call with the id of a closed box finds
  // nothing and has no effect.
  int id = nextBox_++;
  boxes_[id] = w;
  w->show();
  return id;
}

BoxWindow* QtUi::box(int id) const {
  auto it = boxes_.find(id);
  // Null means either an unknown id or a window that was deleted meanwhile, for example together
  // with its owner; SetMeter and SetBoxText then do nothing.
  return it == boxes_.end() ? nullptr : it->second.data();
}

void QtUi::SetMeter(int id, int percent, const std::string& caption, const std::string& label) {
  if (BoxWindow* w = box(id)) w->SetMeter(percent, ToQ(caption), ToQ(label));
}

void QtUi::SetBoxText(int id, const std::string& text) {
  if (BoxWindow* w = box(id)) w->SetText(ToQ(text));
}

void QtUi::CloseBox(int id) {
  auto it = boxes_.find(id);
  if (it == boxes_.end()) return;
  // The window may be gone already, but its entry is still removed. A second call with the same id
  // returns above.
  if (it->second) it->second->CloseQuietly();
  boxes_.erase(it);
}

}  // namespace qvo::qt
