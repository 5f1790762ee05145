/*
 * Builds and runs the main window, and supplies the splash, the about box and the text viewer
 * shown beside it. The constructor publishes the window to the rest of the program as callbacks
 * (help line, status sections, work hooks, window port), and these must be withdrawn before the
 * window is gone. Requests arrive as numbered messages, handled at once when sent or from the
 * event loop when posted, and both ways meet in one dispatcher. Menu choices are posted to a
 * handler that empties the menu, runs the command and builds the menu again. A close asked for
 * during a command or a long action is put off until that work has ended.
 */
#include "gui/mainwindow.h"

#include <algorithm>

#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>

#include "common/failure.h"
#include "common/formpos.h"
#include "gui/window_parts.h"
#include "common/helpline.h"
#include "common/printsetup.h"
#include "common/protokol_print.h"
#include "common/statusfile.h"
#include "platform/textname.h"
#include "gui/qt_ui.h"
#include "gui/qtext.h"
#include "gui/textprint.h"
#include "platform/cp1250.h"
#include "platform/files.h"
#include "shell/ports.h"
#include "shell/startup.h"

namespace qvo::qt {

namespace {

// The style hint lets Qt choose another monospaced face where the named family is missing, so
// columns in the viewer still line up.
QFont FixedFont() {
  QFont f("Liberation Mono");
  f.setStyleHint(QFont::Monospace);
  f.setPointSize(10);
  return f;
}

// Reads a file as stored: code page 1250 bytes, lines split at LF (CR LF
// and a lone CR as well).
std::vector<std::string> ReadLines(const std::string& fileName, bool& ok) {
  // A folder opens as a stream but reads nothing: it is told as a file that
  // cannot be read.
  std::string text;
  ok = platform::ReadWholeFile(fileName, text);
  std::vector<std::string> lines;
  std::string cur;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(cur);
      cur.clear();
      // The LF of a CR LF pair is skipped here, otherwise each such line end would add an empty
      // line: "a\r\nb" gives "a" and "b".
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (c != 26) {
      // Byte 26 is dropped wherever it stands and reading goes on behind it, so it neither ends
      // the text nor shows in it.
      cur += c;
    }
  }
  // A last line without a line end is kept, and a final line end adds no empty line: "a\n" gives
  // one line, "a\n\n" gives two.
  if (!cur.empty()) lines.push_back(cur);
  return lines;
}

// The line feed goes between lines and not after the last, so block n of the viewer's document is
// lines[n]. PrintLines relies on that match.
QString JoinLines(const std::vector<std::string>& lines) {
  QString out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) out += '\n';
    out += ToQ(lines[i]);
  }
  return out;
}

}  // namespace

// --- TFMain ----------------------------------------------------------------------

namespace {

constexpr int kOpeningWidth = 1024, kOpeningHeight = 768;

// Without a screen the fallback has exactly the opening size, so the window is still given a
// usable place at 0,0.
QRect AvailableScreen() {
  if (QScreen* screen = QGuiApplication::primaryScreen()) return screen->availableGeometry();
  return QRect(0, 0, kOpeningWidth, kOpeningHeight);
}

}  // namespace

// Both kept sizes must be positive for the kept place to count; a kept position alone is ignored.
TOpeningPlace MainWindowOpeningPlace(const FormGeometry& kept, const QRect& available, const QSize& minimum) {
  if (kept.width > 0 && kept.height > 0) {
    // A place kept on a larger screen, or on one since removed, is pulled
    // onto this one on every side (the frame is added once it is shown).
    FormGeometry g{kept.left - available.left(), kept.top - available.top(), kept.width, kept.height};
    // The fit is given only a width and a height, so the place is made relative to the available
    // area before it and moved back after it. With the area starting at 100, a kept left of 150
    // goes in as 50 and, if unchanged, comes out as 150.
    FitOnScreen(g, available.width(), available.height(), {}, minimum.width(), minimum.height());
    return {QRect(available.left() + g.left, available.top() + g.top, g.width, g.height), false};
  }
  // The editor's footer and a form page need about this much.
  if (available.width() >= kOpeningWidth && available.height() >= kOpeningHeight) {
    // On an area of 1920 x 1040 at 0,0 the corner becomes (1920 - 1024) / 2 = 448 and (1040 - 768)
    // / 2 = 136.
    const QPoint topLeft = available.topLeft() + QPoint((available.width() - kOpeningWidth) / 2,
                                                        (available.height() - kOpeningHeight) / 2);
    return {QRect(topLeft, QSize(kOpeningWidth, kOpeningHeight)), false};
  }
  // The flag tells ShowAtOpeningPlace to maximise the window instead of placing it by the
  // rectangle.
  return {available, true};
}

TFMain::TFMain() {
  programVersion = GetProgramVersion();
  setWindowTitle(ToQ(Cz("Qvorix v. ") + programVersion));
  // OpeningPlace hands this minimum on to the fit of the kept place as well.
  setMinimumSize(450, 300);
  QFont font("Liberation Sans");
  font.setPixelSize(12);
  setFont(font);

  menuBar_ = new QMenuBar(this);
  // The menu bar stays inside the window even on a desktop that would take it over; the rebuilding
  // below works on this widget.
  menuBar_->setNativeMenuBar(false);
  setMenuBar(menuBar_);

  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  panel_ = new QFrame(central);
  panel_->setObjectName("Panel");
  panel_->setAutoFillBackground(true);
  QPalette pal = panel_->palette();
  pal.setColor(QPalette::Window, QColor(0, 255, 255));
  panel_->setPalette(pal);
  // The stretch gives the panel all the height left over by the two lines below it, which are
  // fixed at 21 pixels each.
  layout->addWidget(panel_, 1);

  statLine_ = new QWidget(central);
  statLine_->setFixedHeight(21);
  auto* statLayout = new QHBoxLayout(statLine_);
  statLayout->setContentsMargins(2, 0, 2, 0);
  layout->addWidget(statLine_);
  helpLine_ = new QLabel(central);
  helpLine_->setFixedHeight(21);
  // Plain text is forced because a label would otherwise guess the format and could take text with
  // angle brackets as markup.
  helpLine_->setTextFormat(Qt::PlainText);
  helpLine_->setFrameShape(QFrame::Panel);
  helpLine_->setFrameShadow(QFrame::Sunken);
  layout->addWidget(helpLine_);
  setCentralWidget(central);

  // The label, the message view and the buttons on the panel belong to no layout.
  // LayoutMessageArea places them by hand, starting below this label.
  ulPrip_ = new QLabel(panel_);
  ulPrip_->setTextFormat(Qt::PlainText);
  ulPrip_->setAutoFillBackground(true);
  QPalette red = ulPrip_->palette();
  red.setColor(QPalette::Window, Qt::red);
  red.setColor(QPalette::WindowText, Qt::white);
  ulPrip_->setPalette(red);
  ulPrip_->move(20, 10);
  ulPrip_->hide();
  label1_ = new QLabel(panel_);
  label1_->setTextFormat(Qt::PlainText);
  label1_->hide();
  button1_ = new QPushButton(ToQ(Cz("Ok, příště již nezobrazovat !")), panel_);
  button2_ = new QPushButton(ToQ(Cz("Ok, přečetl jsem !")), panel_);
  button1_->hide();
  button2_->hide();
  // The choice is stored before the hiding is posted, so a later request to show the message finds
  // it hidden.
  connect(button1_, &QPushButton::clicked, this, [this] {
    SetAuthorityMessageHidden(true);
    PostMessage(WM_MAIN_HIDE_MESSAGE, 0, 0);
  });
  // The message is hidden at once, while the editor-closed step waits for the event loop, so the
  // menu is rebuilt only after this click has been handled.
  connect(button2_, &QPushButton::clicked, this, [this] {
    SendMessage(WM_MAIN_HIDE_MESSAGE, 0, 0, {});
    PostMessage(WM_MAIN_EDITOR_CLOSED, 0, 0);
  });

  // Published for the other parts of the program.
  RegisterHelpLine([this](const std::string& text) { helpLine_->setText(ToQ(text)); });
  // Labels are added when a call brings more sections than before and are not removed. A shorter
  // list blanks the rest: with four labels, two sections leave the third and fourth empty.
  auto showSections = [this](const std::vector<std::string>& sections) {
    auto* l = static_cast<QHBoxLayout*>(statLine_->layout());
    while (statSections_.size() < sections.size()) {
      auto* label = new QLabel(statLine_);
      label->setTextFormat(Qt::PlainText);
      label->setFrameShape(QFrame::Panel);
      label->setFrameShadow(QFrame::Sunken);
      l->addWidget(label, 1);
      statSections_.push_back(label);
    }
    for (size_t i = 0; i < statSections_.size(); ++i)
      statSections_[i]->setText(i < sections.size() ? ToQ(sections[i]) : QString());
  };
  // Four blank sections are shown from the start, so the line has its shape before anyone sets a
  // text.
  std::vector<std::string> sections(4, " ");
  showSections(sections);
  RegisterStatLineSections(sections, showSections);
  // A long run (an index rebuild, a restructuring, a task program's run)
  // holds the event loop: at its start and at every step of its progress the
  // two lines are painted at once, so that the text set for the run (the
  // rebuild's "Provádí se obnova ...") is seen while it runs.
  auto paintLines = [this] {
    if (helpLine_->isVisible()) helpLine_->repaint();
    if (statLine_->isVisible()) statLine_->repaint();
  };
  // The hooks that were set before are kept, so that the destructor can put them back.
  previousWorkHooks_ = SetWorkHooks({paintLines, [paintLines](int) { paintLines(); }, nullptr});
  auto& port = MainWindowPort();
  port.Send = [this](int m, int w, int l, const std::string& t) { SendMessage(m, w, l, t); };
  port.Post = [this](int m, int w, int l) { PostMessage(m, w, l); };
  port.ShowTextViewer = [this](const std::string& file, const std::string& caption) {
    // The viewer deletes itself when closed. One that failed to open is never shown and so never
    // closed, which is why it is deleted by hand below.
    auto* view = new TFTxtView(this, caption, file);
    // A file that could not be read has been named in a box; an empty
    // viewer after it would look like an empty text.
    if (!view->Opened()) {
      delete view;
      return;
    }
    view->show();
  };
  port.ShowAbout = [this] {
    TFAbout about(this);
    about.exec();
  };
  port.EndProgram = [this] {
    // The close is queued so that the caller's own code returns first and the shutdown does not
    // run beneath it.
    QMetaObject::invokeMethod(this, [this] { CloseWithoutQuestion(); }, Qt::QueuedConnection);
  };

  // The place until the start-up knows the one kept in the ini file.
  setGeometry(MainWindowOpeningPlace({}, AvailableScreen()).rect);
}

TFMain::~TFMain() {
  // A window destroyed without its close (a start that never showed it) must
  // not leave the lines showing through its freed labels.
  RegisterHelpLine(nullptr);
  // The callbacks registered by the constructor hold a pointer to this window, so each is cleared
  // here; a call after this point would reach a destroyed object.
  RegisterStatLineSections({}, nullptr);
  SetWorkHooks(std::move(previousWorkHooks_));
  auto& port = MainWindowPort();
  port.Send = nullptr;
  port.Post = nullptr;
  port.ShowTextViewer = nullptr;
  port.ShowAbout = nullptr;
  port.EndProgram = nullptr;
}

QWidget* TFMain::Panel() const { return panel_; }

// The message view is made when first needed: a text editor costs the font
// set-up, which would otherwise delay the window's first appearance.
QPlainTextEdit* TFMain::MessageView() {
  // Other methods test memo1_ for null, since it stays unset until the first call. The view is
  // created hidden, and the caller shows it.
  if (!memo1_) {
    memo1_ = new QPlainTextEdit(panel_);
    memo1_->setReadOnly(true);
    memo1_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    QPalette silver = memo1_->palette();
    silver.setColor(QPalette::Base, QColor(192, 192, 192));
    memo1_->setPalette(silver);
    memo1_->hide();
  }
  return memo1_;
}
QString TFMain::HelpLineText() const { return helpLine_->text(); }

// The flag top must match the real type of parent, a menu bar or a menu, because the casts are
// unchecked. An item with children becomes a submenu and its own command is not used; the
// recursion then passes top as false.
void TFMain::FillMenu(QWidget* parent, const std::vector<TMenuItem>& items, bool top) {
  for (const auto& item : items) {
    QString caption = ToQ(item.caption);
    if (!item.items.empty()) {
      QMenu* sub = top ? static_cast<QMenuBar*>(parent)->addMenu(caption) : static_cast<QMenu*>(parent)->addMenu(caption);
      sub->menuAction()->setEnabled(item.enabled);
      sub->menuAction()->setStatusTip(ToQ(item.hint));
      sub->setToolTipsVisible(true);
      // Hovering over an entry copies its status tip to the help line.
      connect(sub, &QMenu::hovered, this, [](QAction* a) { SetHelpLine(FromQ(a->statusTip())); });
      FillMenu(sub, item.items, false);
      continue;
    }
    QAction* action = top ? static_cast<QMenuBar*>(parent)->addAction(caption)
                          : static_cast<QMenu*>(parent)->addAction(caption);
    action->setEnabled(item.enabled);
    action->setStatusTip(ToQ(item.hint));
    int command = item.command;
    // The command is posted, not run here: WMMenuCommand clears the menu bar, which must not
    // happen while this action is still emitting its signal. The number is copied because item
    // does not outlive the loop.
    connect(action, &QAction::triggered, this, [this, command] { PostMessage(WM_MAIN_MENU_COMMAND, command, 0); });
  }
}

// Clearing the bar removes its actions, but the menus remain its children, so they are deleted
// separately or they would pile up with each rebuild. deleteLater lets a menu still in use finish
// first; nested submenus go with their parent.
void TFMain::BuildMainMenu() {
  menuBar_->clear();
  for (QMenu* m : menuBar_->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly)) m->deleteLater();
  PopulateMainMenu(model_);
  FillMenu(menuBar_, model_.top, true);
}

// The event lives on the stack and is handled before the call returns, without passing through the
// event queue.
void TFMain::SendMessage(int message, int wParam, int lParam, const std::string& text) {
  HandleMessage(MainMessageEvent(message, wParam, lParam, text));
}

// The event must be on the heap, since Qt takes ownership of a posted event and deletes it after
// delivery. No text travels this way, so a posted WM_MAIN_TASK_LABEL hides the label; to set a
// text, use SendMessage.
void TFMain::PostMessage(int message, int wParam, int lParam) {
  QCoreApplication::postEvent(this, new MainMessageEvent(message, wParam, lParam));
}

bool TFMain::event(QEvent* e) {
  // The cast below is unchecked, so no other event class may use a type number in this range when
  // sent to this window.
  if (e->type() >= QEvent::User + kWmUser && e->type() <= QEvent::User + kWmUser + 0x100) {
    HandleMessage(*static_cast<MainMessageEvent*>(e));
    return true;
  }
  if (e->type() == QEvent::StatusTip) {
    // Handled here, the tip shows in the program's own help line and does not go on to Qt's status
    // bar handling.
    SetHelpLine(FromQ(static_cast<QStatusTipEvent*>(e)->tip()));
    return true;
  }
  return QMainWindow::event(e);
}

void TFMain::HandleMessage(const MainMessageEvent& m) {
  switch (m.message) {
    case WM_MAIN_EDITOR_BUSY:
      // While this is set, WMMenuCommand leaves the menu empty after a command;
      // WM_MAIN_EDITOR_CLOSED brings it back.
      editorBusy_ = true;
      break;
    case WM_MAIN_EDITOR_CLOSED:
      if (panel_->isVisible()) panel_->setFocus();
      // The editor is closed before the flag is cleared and the menu rebuilt, so the menu model is
      // filled with the editor already told to close.
      if (EditorPort().CloseDataEditor) EditorPort().CloseDataEditor();
      editorBusy_ = false;
      BuildMainMenu();
      break;
    case WM_MAIN_TASK_LABEL:
      if (m.text.empty()) {
        ulPrip_->hide();
      } else {
        ulPrip_->setText(ToQ(m.text));
        ulPrip_->adjustSize();
        ulPrip_->show();
      }
      break;
    case WM_MAIN_SHOW_MESSAGE:
      ShowAuthorityMessage();
      break;
    case WM_MAIN_HIDE_MESSAGE:
      HideAuthorityMessage();
      break;
    case WM_MAIN_MENU_COMMAND:
      WMMenuCommand(m.wParam);
      break;
    case WM_MAIN_REOPEN_EDITOR:
      // A task service that can switch takes over the whole step, with wParam passed on to it.
      // Otherwise the editor is closed and opened again and wParam is not used; in both cases a
      // positive lParam is passed as true.
      if (TaskServices().SwitchTaskForEditor) {
        TaskServices().SwitchTaskForEditor(m.wParam, m.lParam > 0);
      } else {
        if (EditorPort().CloseDataEditor) EditorPort().CloseDataEditor();
        if (EditorPort().OpenDataEditor) EditorPort().OpenDataEditor(m.lParam > 0, true);
      }
      break;
    default:
      break;
  }
}

void TFMain::WMMenuCommand(int command) {
  if (inCommand_) return;  // a command that arrives while another runs is dropped
  inCommand_ = true;
  // The menu stays empty for the length of the command, so no second one can be chosen from it.
  menuBar_->clear();
  bool close = false;
  // Standard exceptions end here, so that the lines below still run. If one escaped, inCommand_
  // would stay set and every later command would be dropped.
  try {
    HandleMenuCommand(command, close);
  } catch (const EInternalError&) {
    // Its box was shown; the command ends here.
  } catch (const std::exception& ex) {
    ShowErrorBox(ex.what());
  }
  // This must be cleared before the close below, because closeEvent puts off any close while it is
  // set.
  inCommand_ = false;
  if (close || closeWaiting_) {
    // Clearing the flag also stops the retry timer, which gives up when it finds no close waiting.
    closeWaiting_ = false;
    this->close();
  }
  if (!editorBusy_) BuildMainMenu();
  if (onCommandDone) onCommandDone();
}

void TFMain::ShowAuthorityMessage() {
  // Sent by the start-up before the window is up: shown once it is.
  if (!shownOnce_) {
    showMessagePending_ = true;
    return;
  }
  std::string path = platform::ResolvePath(UserFolder + "vzkaz.txt");
  if (!AuthorityMessageHidden() && platform::FileExists(path)) {
    bool ok = false;
    std::vector<std::string> lines = ReadLines(path, ok);
    // MessageView creates memo1_ on first use, so this call must come before memo1_ is used
    // directly.
    MessageView()->setPlainText(JoinLines(lines));
    memo1_->show();
    label1_->setText(ToQ(Cz("Vzkaz ÚRV respondentovi :")));
    label1_->adjustSize();
    label1_->show();
    button2_->setText(ToQ(Cz("Ok, přečetl jsem !")));
    button2_->show();
    button1_->show();
    // The layout comes last because it uses the label's size, which has just changed with its
    // text.
    LayoutMessageArea();
  } else {
    PostMessage(WM_MAIN_HIDE_MESSAGE, 0, 0);
  }
}

// The focus moves to the panel before the buttons are hidden, so it does not stay with a widget
// that is about to vanish. It is safe to call when nothing is shown, and it also cancels a message
// still waiting for the first show.
void TFMain::HideAuthorityMessage() {
  if (isVisible() && isEnabled()) panel_->setFocus();
  if (!label1_->isHidden()) label1_->hide();
  showMessagePending_ = false;
  if (memo1_ && !memo1_->isHidden()) {
    memo1_->hide();
    memo1_->clear();
  }
  if (!button1_->isHidden()) button1_->hide();
  if (!button2_->isHidden()) button2_->hide();
}

// With a panel 1020 pixels wide, right is 999: button1_ starts at 979 * 5 / 9 = 543 and runs to
// the right margin, and button2_ starts at 20 with a width of 979 * 3 / 9 = 326. The message view
// takes the height between the label and the buttons, never less than 0 on a low panel. Hidden
// widgets are placed too, so they are right when shown.
void TFMain::LayoutMessageArea() {
  const int m = 20;
  QRect r = panel_->rect();
  int right = r.right() - m, bottom = r.bottom();
  label1_->move(m, ulPrip_->y() + ulPrip_->height() + m);
  int bh = button1_->sizeHint().height();
  button1_->move((right - m) * 5 / 9, bottom - bh - m);
  button1_->resize(right - button1_->x(), bh);
  button2_->move(m, bottom - bh - m);
  button2_->resize((right - m) * 3 / 9, bh);
  int top = label1_->y() + label1_->height() + 10;
  if (memo1_) memo1_->setGeometry(m, top, right - m, std::max(0, button1_->y() - top - 10));
}

void TFMain::resizeEvent(QResizeEvent* e) {
  QMainWindow::resizeEvent(e);
  LayoutMessageArea();
}

void TFMain::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  LayoutMessageArea();
  if (!shownOnce_) {
    shownOnce_ = true;
    // The zero timer lets the show event finish before the start-up work begins from the event
    // loop.
    if (onFirstShow) QTimer::singleShot(0, this, [this] { onFirstShow(); });
    // The flag is tested again when the timer fires, since a hide message may have cleared it in
    // the meantime.
    if (showMessagePending_) QTimer::singleShot(0, this, [this] {
        if (showMessagePending_) ShowAuthorityMessage();
      });
  }
}

TOpeningPlace TFMain::OpeningPlace() const {
  FormGeometry kept;
  RestoreFormPos("TFMain", kept);
  return MainWindowOpeningPlace(kept, AvailableScreen(), minimumSize());
}

// The place is returned as worked out, so a caller can use it for something else, such as centring
// a splash over it.
TOpeningPlace TFMain::ShowAtOpeningPlace() {
  const TOpeningPlace place = OpeningPlace();
  if (place.maximised) {
    showMaximized();
    return place;
  }
  // As the end saved it: the frame's place and the inside's size.
  PlaceOnScreen(this, {place.rect.x(), place.rect.y(), place.rect.width(), place.rect.height()});
  show();
  return place;
}

// Checks every 200 ms and starts itself again for as long as the work runs. The flag is cleared
// before close() so that closeEvent can set it again if it has to put the close off once more.
void TFMain::RetryWaitingClose() {
  QTimer::singleShot(200, this, [this] {
    if (!closeWaiting_) return;
    if (inCommand_ || LongActionPumping()) {
      RetryWaitingClose();
      return;
    }
    closeWaiting_ = false;
    close();
  });
}

void TFMain::CloseWithoutQuestion() {
  // This stays off, so a close that has to wait for running work is later retried without the
  // question too.
  askOnClose_ = false;
  close();
}

void TFMain::closeEvent(QCloseEvent* e) {
  // A further close after the shutdown is just accepted, so the shutdown does not run twice.
  if (closed_) {
    e->accept();
    return;
  }
  if (inCommand_ || LongActionPumping()) {
    // The run on the stack uses the tasks and the engine that the shutdown
    // takes down, and its own wait would outlive the window: the close is
    // asked for again once the run has ended.
    e->ignore();
    if (!closeWaiting_) {
      closeWaiting_ = true;
      RetryWaitingClose();
    }
    return;
  }
  if (askOnClose_) {
    bool allowed = true;
    try {
      allowed = ConfirmClose();
    } catch (const std::exception& ex) {
      // A question that fails counts as a yes: the window can still be closed, and the first 100
      // characters of the error go to the help line.
      SetHelpLine(std::string(ex.what()).substr(0, 100));
      allowed = true;
    }
    if (!allowed) {
      e->ignore();
      // The question ends an open editor first: its menu comes back.
      if (editorBusy_ && !(EditorPort().DataEditorExists && EditorPort().DataEditorExists())) editorBusy_ = false;
      // The menu is built again after a refusal, whether or not an editor was open.
      BuildMainMenu();
      return;
    }
  }
  e->accept();
  // Set before the shutdown, so that a close arriving while it runs is accepted at once and does
  // not start another.
  closed_ = true;
  ShutdownApplication();
  RegisterHelpLine(nullptr);
  RegisterStatLineSections({}, nullptr);
  // A start that ended before the window was shown (a failed start, the
  // hand-over to the updater) leaves the place kept from the last run.
  if (shownOnce_) {
    SaveFormPos("TFMain", KeptPlace(this));
  }
  // The event loop is ended explicitly and does not depend on whether other windows are still
  // open.
  QCoreApplication::quit();
}

// --- TFSplash --------------------------------------------------------------------

QPoint SplashPlace(const QRect& window, const QSize& splash) {
  // A 360 x 160 splash over a 1024 x 768 window at 448,136 lands at 448 + 332 = 780 and 136 + 304
  // = 440. A splash larger than the window gets a negative offset and overlaps it on both sides.
  return {window.left() + (window.width() - splash.width()) / 2, window.top() + (window.height() - splash.height()) / 2};
}

// The splash closes itself after three seconds and is deleted by that close. It must therefore be
// created with new, and a pointer kept to it must allow for its vanishing.
TFSplash::TFSplash(const QString& version)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setAttribute(Qt::WA_DeleteOnClose);
  // The main window's font: the splash then needs no second face to be loaded
  // before the start-up can begin.
  QFont formFont("Liberation Sans");
  formFont.setPixelSize(12);
  setFont(formFont);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* panel = new QFrame(this);
  panel->setFrameShape(QFrame::Box);
  panel->setLineWidth(4);
  panel->setAutoFillBackground(true);
  QPalette pal = panel->palette();
  pal.setColor(QPalette::Window, QColor(0, 255, 0));
  panel->setPalette(pal);
  layout->addWidget(panel);
  auto* inner = new QVBoxLayout(panel);
  auto* label2 = new QLabel(ToQ(Cz("Vyplňování statistických výkazů")), panel);
  auto* label1 = new QLabel(ToQ(Cz("Qvorix (Win32) v.")) + version, panel);
  QFont f("Liberation Sans");
  f.setPixelSize(19);
  f.setItalic(true);
  label1->setFont(f);
  QPalette redText = label1->palette();
  redText.setColor(QPalette::WindowText, Qt::red);
  label1->setPalette(redText);
  label1->setWordWrap(true);
  inner->addWidget(label2);
  inner->addWidget(label1);
  resize(360, 160);
  QTimer::singleShot(3000, this, &QWidget::close);
}

// --- TFAbout ---------------------------------------------------------------------

TFAbout::TFAbout(QWidget* parent) : QDialog(parent) {
  setWindowTitle(ToQ(Cz("O aplikaci ...")));
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(0, 255, 255));
  setPalette(pal);
  auto* layout = new QVBoxLayout(this);
  QFont f("Liberation Sans");
  f.setBold(true);
  f.setItalic(true);
  auto* label1 = new QLabel(ToQ(Cz("Qvorix ÚRV")), this);
  QFont big = f;
  big.setPixelSize(23);
  label1->setFont(big);
  auto* label3 = new QLabel(ToQ(Cz("(Win 32]")), this);
  label3->setFont(f);
  auto* label2 = new QLabel(ToQ(Cz("Pořizování a kontrola statistických výkazů, verze ")) +
                                QString::fromStdString(GetProgramVersion()),
                            this);
  label2->setFont(f);
  auto* ok = new QPushButton("OK", this);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  // The casts give the list one element type; without them the mix of labels and a button could
  // not be deduced.
  for (QWidget* w : {static_cast<QWidget*>(label1), static_cast<QWidget*>(label3), static_cast<QWidget*>(label2),
                     static_cast<QWidget*>(ok)})
    layout->addWidget(w, 0, Qt::AlignHCenter);
}

// --- TFTxtView -------------------------------------------------------------------

TFTxtView::TFTxtView(QWidget* owner, const std::string& caption, const std::string& fileName)
    : QWidget(owner, Qt::Window) {
  // The viewer is deleted on close, so it must be created with new and not used afterwards.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(caption.empty() ? ToQ(Cz("Prohlížeč textu")) : ToQ(caption));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* bar = new QMenuBar(this);
  bar->setNativeMenuBar(false);
  QMenu* services = bar->addMenu(ToQ(Cz("&Služby")));
  QAction* print = services->addAction(ToQ(Cz("&Tisk")));
  QAction* setup = services->addAction(ToQ(Cz("&Nastavení tisku")));
  services->addSeparator();
  QAction* end = services->addAction(ToQ(Cz("&Konec")));
  end->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
  connect(print, &QAction::triggered, this, &TFTxtView::Print);
  connect(setup, &QAction::triggered, this, [] { RunPrinterSetup(); });
  connect(end, &QAction::triggered, this, &QWidget::close);
  layout->setMenuBar(bar);
  edit_ = new QPlainTextEdit(this);
  edit_->setReadOnly(true);
  // Read-only, yet the keys move the cursor and select, as the mouse does:
  // the status line follows the cursor and "Tisk" can print a selection.
  edit_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  edit_->setFont(FixedFont());
  edit_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  // Tab stops are eight characters wide, measured in the viewer's own font.
  edit_->setTabStopDistance(8 * QFontMetricsF(edit_->font()).horizontalAdvance(' '));
  layout->addWidget(edit_, 1);
  auto* header = new QWidget(this);
  auto* hl = new QHBoxLayout(header);
  hl->setContentsMargins(2, 0, 2, 0);
  for (int i = 0; i < 4; ++i) {
    auto* l = new QLabel(header);
    l->setTextFormat(Qt::PlainText);
    l->setFrameShape(QFrame::Panel);
    l->setFrameShadow(QFrame::Sunken);
    // The second section, with the total line count, gets twice the share of the width.
    hl->addWidget(l, i == 1 ? 2 : 1);
    sections_.push_back(l);
  }
  layout->addWidget(header);
  bool ok = false;
  lines_ = ReadLines(fileName, ok);
  opened_ = ok;
  // The box is shown from within the constructor. The object is still fully built, with an empty
  // or partial text, so the caller must ask Opened() before showing it.
  if (!ok) ShowErrorBox(NamedText(Cz("Soubor "), fileName, Cz(" nelze otevřít.")));
  edit_->setPlainText(JoinLines(lines_));
  // The signals are connected after the text is set, so loading does not trigger updates; the call
  // at the end fills the sections for the first time.
  connect(edit_, &QPlainTextEdit::cursorPositionChanged, this, &TFTxtView::UpdateStatus);
  connect(edit_->verticalScrollBar(), &QScrollBar::valueChanged, this, &TFTxtView::UpdateStatus);
  // The width fits 82 characters plus 30 pixels for the frame and scroll bar.
  resize(QFontMetrics(edit_->font()).horizontalAdvance(QString(82, 'x')) + 30, 480);
  UpdateStatus();
}

QStringList TFTxtView::Sections() const {
  QStringList out;
  for (auto* s : sections_) out << s->text();
  return out;
}

void TFTxtView::UpdateStatus() {
  QTextCursor c = edit_->textCursor();
  // Block and column count from 0 in Qt and from 1 on screen, so the start of the text reads
  // "1:1", padded to 8 characters.
  QString pos = QString("%1:%2").arg(c.blockNumber() + 1).arg(c.positionInBlock() + 1);
  sections_[0]->setText(pos.leftJustified(8, ' '));
  sections_[1]->setText(ToQ(Cz("Celkem řádek: ")) + QString::number(lines_.size()));
  // The cursor nearest the top left corner of the visible area gives the first visible line, which
  // is why scrolling also calls this method.
  int first = edit_->cursorForPosition(QPoint(0, 0)).blockNumber();
  // The label text has 13 characters, leaving 5 for the number; a longer number is not cut, the
  // text just grows.
  sections_[2]->setText((ToQ(Cz("První řádka: ")) + QString::number(first + 1)).leftJustified(5 + 13, ' '));
  size_t bytes = 0;
  // Line ends and dropped bytes are not counted, so the sum can be below the file's size:
  // "ab\r\ncd\r\n" counts as 4, not 8.
  for (const auto& l : lines_) bytes += l.size();
  sections_[3]->setText(ToQ(Cz("Bajtů: ")) + QString::number(bytes));
}

std::vector<std::string> TFTxtView::PrintLines(bool selection) const {
  QTextCursor c = edit_->textCursor();
  if (!selection || !c.hasSelection()) return LinesToPrint(lines_, false, 0, 0, 0, 0);
  QTextDocument* doc = edit_->document();
  QTextBlock a = doc->findBlock(c.selectionStart()), b = doc->findBlock(c.selectionEnd());
  return LinesToPrint(lines_, true, a.blockNumber(), c.selectionStart() - a.position(), b.blockNumber(),
                      c.selectionEnd() - b.position());
}

void TFTxtView::Print() {
  TPrintDialogJob job(this, edit_->textCursor().hasSelection(), false);
  if (!job.Accepted()) return;
  const bool selection = job.Selection();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  TPrintFont font;
  if (BeginTextPrint(font, false)) {
    bool aborted = false;
    for (const auto& line : PrintLines(selection)) {
      // At most the first 1024 bytes of a line are sent: of a line of 1500, the last 476 are not
      // printed.
      PrintTextBuffer(line.substr(0, 1024), false, aborted);
      if (aborted) break;
    }
    // An aborted print leaves the loop and still comes here, so each print begun is also ended.
    EndTextPrint();
  } else if (!ErrorText.empty()) {
    ShowErrorBox(ErrorText);
    ErrorText.clear();
  }
  QApplication::restoreOverrideCursor();
}

}  // namespace qvo::qt
