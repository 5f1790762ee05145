// The main window TFMain, the splash TFSplash, the about window TFAbout and
// the text viewer TFTxtView.
#pragma once
#include <QDialog>
#include <QEvent>
#include <QLabel>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRect>
#include <QSize>
#include <functional>
#include <string>
#include <vector>

#include "common/formpos.h"
#include "common/hooks.h"
#include "shell/menu.h"

class QFrame;
class QMenuBar;

namespace qvo::qt {

// A main-window message as a Qt event: the type is QEvent::User + message.
class MainMessageEvent : public QEvent {
 public:
  MainMessageEvent(int message, int wParam, int lParam, std::string text = {})
      : QEvent(static_cast<QEvent::Type>(QEvent::User + message)), message(message), wParam(wParam),
        lParam(lParam), text(std::move(text)) {}
  int message, wParam, lParam;
  std::string text;
};

// Where the main window opens: the place Kept at the last end (width 0:
// none), pulled wholly into the Available screen area, else 1024 x 768 in
// the middle of an area that large, else the whole area, maximised.
struct TOpeningPlace {
  QRect rect;
  bool maximised = false;
};
TOpeningPlace MainWindowOpeningPlace(const FormGeometry& kept, const QRect& available, const QSize& minimum = {});

class TFMain : public QMainWindow {
  Q_OBJECT
 public:
  TFMain();
  ~TFMain() override;

  // Creates the run-time menu from the menu model and attaches it.
  void BuildMainMenu();
  // The model behind the menu now shown (empty while a command runs).
  const TMenuModel& MenuModel() const { return model_; }
  bool EditorBusy() const { return editorBusy_; }
  QWidget* Panel() const;
  QLabel* TaskLabel() const { return ulPrip_; }
  QPlainTextEdit* MessageView();
  QString HelpLineText() const;
  // The place the window opens at, and showing it there (the ini file of
  // the user folder is read, so that folder must be known).
  TOpeningPlace OpeningPlace() const;
  TOpeningPlace ShowAtOpeningPlace();
  // Closes without the question (a failed start-up).
  void CloseWithoutQuestion();
  // Handles a message at once (Send) or after the current event (Post).
  void SendMessage(int message, int wParam, int lParam, const std::string& text);
  void PostMessage(int message, int wParam, int lParam);
  // Called once the window is shown the first time.
  std::function<void()> onFirstShow;
  // Called after each menu command is handled.
  std::function<void()> onCommandDone;

  std::string programVersion;

 protected:
  bool event(QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  void HandleMessage(const MainMessageEvent& m);
  void WMMenuCommand(int command);
  void ShowAuthorityMessage();
  void HideAuthorityMessage();
  void LayoutMessageArea();
  void RetryWaitingClose();
  void FillMenu(QWidget* parent, const std::vector<TMenuItem>& items, bool top);

  TMenuModel model_;
  QMenuBar* menuBar_ = nullptr;
  QFrame* panel_ = nullptr;
  QLabel* helpLine_ = nullptr;
  QWidget* statLine_ = nullptr;
  std::vector<QLabel*> statSections_;
  QLabel* ulPrip_ = nullptr;
  QLabel* label1_ = nullptr;
  QPlainTextEdit* memo1_ = nullptr;
  QPushButton* button1_ = nullptr;
  QPushButton* button2_ = nullptr;
  bool editorBusy_ = false;
  bool askOnClose_ = true;
  bool shownOnce_ = false;
  bool inCommand_ = false;
  bool closed_ = false;
  bool closeWaiting_ = false;  // a close asked for while a command or long action ran
  bool showMessagePending_ = false;
  WorkHooks previousWorkHooks_;
};

// The top left of a splash of that size centred over the window's place.
QPoint SplashPlace(const QRect& window, const QSize& splash);

class TFSplash : public QWidget {
  Q_OBJECT
 public:
  explicit TFSplash(const QString& version);
};

class TFAbout : public QDialog {
  Q_OBJECT
 public:
  explicit TFAbout(QWidget* parent);
};

class TFTxtView : public QWidget {
  Q_OBJECT
 public:
  // Shows the file as stored (code page 1250, plain text).
  TFTxtView(QWidget* owner, const std::string& caption, const std::string& fileName);
  QPlainTextEdit* Edit() const { return edit_; }
  // False when the file could not be read (the box has told so).
  bool Opened() const { return opened_; }
  // The four status sections.
  QStringList Sections() const;
  // The lines the print sends (all, or the selection).
  std::vector<std::string> PrintLines(bool selection) const;
  void UpdateStatus();

 private:
  void Print();
  QPlainTextEdit* edit_ = nullptr;
  std::vector<QLabel*> sections_;
  std::vector<std::string> lines_;  // code page 1250, as stored
  bool opened_ = false;
};

}  // namespace qvo::qt
