// The editor header's record navigators: the record-number navigator and the
// identifier navigator, and the panel that holds the one the editor asks
// for. They move nothing themselves: requests are posted to the notify
// window as WM_EDIT_NOTIFY (low word kind, high word argument, LParam the
// sender), and the header hands every kind-1 answer back to them.
#pragma once
#include <QFrame>
#include <QPointer>
#include <vector>

#include "editor/navigmodel.h"

class QComboBox;
class QLabel;
class QLineEdit;

namespace qvo {
class TDataINavigSupp;
}

namespace qvo::qt {

class TArrowSpinner;

// Posts WM_EDIT_NOTIFY with Kind and Argument from Sender to Target.
void PostEditNotify(QObject* target, int kind, int argument, QWidget* sender);

class TDataEditRNavig : public QFrame {
 public:
  TDataEditRNavig(QWidget* parent, editor::TRecordNavigRecord* record);
  void setNotifyWindow(QObject* w) { notify_ = w; }
  QLineEdit* numberBox() const { return number_; }
  TArrowSpinner* spinner() const { return spinner_; }

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  editor::TRecordNavigRecord* record_;
  QLabel* label_;
  QLineEdit* number_;
  TArrowSpinner* spinner_;
  QPointer<QObject> notify_;
};

class TDataEditINavig : public QFrame {
 public:
  TDataEditINavig(QWidget* parent, TDataINavigSupp* record);
  void setNotifyWindow(QObject* w) { notify_ = w; }
  // Left edge of component I's list (1..count), 0 outside.
  int ComponentLeft(int i) const;
  // Component (1-based) dropped at X of this panel: the display order is
  // sorted by the lists' edges (ties keep their order) and posted (kind 1,
  // argument 6). Nothing happens with fewer than two components.
  void reorderByDrop(int component, int x);
  // A list's pick and its spinner's steps (Component 1-based).
  void pick(int component, int index);
  void spin(int component, bool up);
  int state() const { return model_.state(); }
  QComboBox* list(int component) const { return parts_[size_t(component - 1)].combo; }
  TArrowSpinner* spinner(int component) const { return parts_[size_t(component - 1)].spinner; }
  QLabel* label(int component) const { return parts_[size_t(component - 1)].label; }

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Part {
    QLabel* label = nullptr;
    QComboBox* combo = nullptr;
    TArrowSpinner* spinner = nullptr;
    uint64_t filledStamp = 0;  // the stamp of the values the list holds
  };
  void layoutParts();
  void fillLists();
  void selectShown();
  void requestValues();
  void syncOrder();

  TDataINavigSupp* record_;
  editor::IdentNavigatorModel model_;
  std::vector<Part> parts_;  // by component
  QPointer<QObject> notify_;
  QPoint pressAt_;
  int pressed_ = 0;  // the component whose list the left button pressed
  bool dragging_ = false;
};

// The header's navigator panel: the record-number navigator for a kind-1
// record, the identifier navigator for a kind-2 one, nothing otherwise.
class TDataEditNavig : public QFrame {
 public:
  TDataEditNavig(QWidget* owner, editor::TRecordNavigRecord* record);
  TDataEditNavig(QWidget* owner, TDataINavigSupp* record);
  // The sub-navigator's window (nullptr for another kind): the header
  // forwards every kind-1 WM_EDIT_NOTIFY there.
  QWidget* subWindow() const { return sub_; }
  void setNotifyWindow(QObject* w);
  QSize sizeHint() const override { return size(); }
  TDataEditRNavig* recordNavigator() const { return rnavig_; }
  TDataEditINavig* identNavigator() const { return inavig_; }

 protected:
  // Answers go on to the sub-navigator; the header names the notify window
  // in the property "notify".
  bool event(QEvent* event) override;

 private:
  void adopt(QWidget* sub);
  QWidget* sub_ = nullptr;
  TDataEditRNavig* rnavig_ = nullptr;
  TDataEditINavig* inavig_ = nullptr;
};

// Connects the editor window's header (navigator, calculator button) and
// form panel (popup help) to these windows.
void InstallEditorSideWindows();

}  // namespace qvo::qt
