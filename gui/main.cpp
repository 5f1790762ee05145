// The program qvo32: the main window, the splash, the start-up and the
// message loop.
#include <QAbstractButton>
#include <QComboBox>
#include <QPushButton>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <thread>
#include <unistd.h>
#include <fontconfig/fontconfig.h>

#include "common/failure.h"
#include "common/helpline.h"
#include "common/inifile.h"
#include "common/settings_keys.h"
#include "common/temptext.h"
#include "editor/dataeditor.h"
#include "editor/formlibport.h"
#include "editor/overview_walk.h"
#include "exchange/backup.h"
#include "exchange/export.h"
#include "gui/dataedit.h"
#include "platform/cp1250.h"
#include "exchange/newstatements.h"
#include "gui/download_window.h"
#include "gui/export_windows.h"
#include "gui/fileview.h"
#include "gui/import_xls.h"
#include "gui/mainwindow.h"
#include "gui/navigators.h"
#include "gui/printer_setup.h"
#include "gui/protokol_view.h"
#include "gui/qt_ui.h"
#include "gui/qtext.h"
#include "gui/startup_style.h"
#include "gui/statement_manager.h"
#include "gui/textprint.h"
#include "platform/http.h"
#include "shell/install.h"
#include "shell/ports.h"
#include "shell/startup.h"
#include "shell/taskwiring.h"
#include "shell/uiscript.h"
#include "lang/taskport.h"
#include "tasks/record_port.h"

using namespace qvo;
using namespace qvo::qt;

namespace {

// Runs the script's steps one after another once the window is up.
class StepRunner {
 public:
  StepRunner(TFMain& main, ScriptedProgramUi& ui, std::vector<TUiScriptStep> steps)
      : main_(main), ui_(ui), steps_(std::move(steps)) {
    main_.onCommandDone = [this] {
      if (commandsRunning_ > 0) --commandsRunning_;
      if ((waitingForCommand_ || resumeWhenDone_) && commandsRunning_ == 0) {
        waitingForCommand_ = resumeWhenDone_ = false;
        QTimer::singleShot(0, [this] { Next(); });
      }
    };
  }
  void Start() { QTimer::singleShot(0, [this] { Next(); }); }

 private:
  static bool Offered(const std::vector<TMenuItem>& items, int command) {
    for (const auto& item : items) {
      if (!item.enabled) continue;
      if (item.items.empty() ? item.command == command : Offered(item.items, command)) return true;
    }
    return false;
  }
  // The window a running command waits in: a modal one, or the protocol on
  // the main panel waiting for one of its buttons.
  QWidget* CommandWindow() {
    if (QWidget* w = QApplication::activeModalWidget()) return w;
    for (QWidget* w : main_.Panel()->findChildren<QWidget*>("Protokol", Qt::FindDirectChildrenOnly)) {
      auto* end = w->findChild<QPushButton*>("Konec");
      auto* first = w->findChild<QPushButton*>("Zastav");
      if (w->isVisible() && ((end && end->isVisible() && end->isEnabled()) ||
                             (first && first->isEnabled() && first->text() == ToQ(Cz("Pokračuj")))))
        return w;
    }
    return nullptr;
  }
  void Next() {
    // Once the window of a running command (or of a key or click) has
    // closed, what opened it is still on the stack: the next step waits
    // until it has ended.
    QWidget* window = CommandWindow();
    if ((commandsRunning_ > 0 || inputsRunning_ > 0) && !window) {
      ResumeAfterInnermost();
      return;
    }
    if (next_ >= steps_.size() && (commandsRunning_ > 0 || inputsRunning_ > 0)) {
      // The script ends inside a command's window: it is closed first.
      ResumeAfterInnermost();
      if (window == QApplication::activeModalWidget()) {
        window->close();
      } else {
        for (const char* name : {"Konec", "Zastav"})
          if (auto* b = window->findChild<QPushButton*>(name); b && b->isVisible()) b->click();
      }
      return;
    }
    if (next_ >= steps_.size()) {
      LogUiLine("Script", "", "done");
      main_.CloseWithoutQuestion();
      return;
    }
    // A person types into a window once it is active: a key sent before
    // the window system activated a window just shown would reach the
    // window behind it.
    if (const TUiScriptStep::Kind kind = steps_[next_].kind;
        kind == TUiScriptStep::Key || kind == TUiScriptStep::Type || kind == TUiScriptStep::Click) {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal && modal->isVisible() && !modal->isActiveWindow() && !QApplication::activePopupWidget()) {
        modal->activateWindow();
        QTimer::singleShot(20, [this] { Next(); });
        return;
      }
    }
    const TUiScriptStep& step = steps_[next_++];
    // A person can click only what the menu offers, and nothing of it while
    // a command's window is up.
    bool skipped = step.kind == TUiScriptStep::Menu &&
                   (commandsRunning_ > 0 || !Offered(main_.MenuModel().top, step.number));
    if (!skipped) ui_.QueueAll(step.answers);
    switch (step.kind) {
      case TUiScriptStep::Menu:
        if (skipped) {
          LogUiLine("Menu", "not offered", std::to_string(step.number));
          QTimer::singleShot(0, [this] { Next(); });
          break;
        }
        LogUiLine("Menu", "", std::to_string(step.number));
        waitingForCommand_ = true;
        ++commandsRunning_;
        WatchForWindow(CommandWindow(), [this] { return CommandWindow(); },
                       [this]() -> bool& { return waitingForCommand_; });
        main_.PostMessage(WM_MAIN_MENU_COMMAND, step.number, 0);
        break;
      case TUiScriptStep::Screenshot: {
        // What a person sees: everything painted and handed to the display.
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QGuiApplication::sync();
        QPixmap shot;
        if (QGuiApplication::platformName() != "offscreen" && QGuiApplication::primaryScreen())
          shot = QGuiApplication::primaryScreen()->grabWindow(0);
        if (shot.isNull()) shot = main_.grab();
        bool saved = shot.save(QString::fromStdString(step.file), "PNG");
        LogUiLine("Screenshot", "", step.file + (saved ? "" : " (not saved)"));
        QTimer::singleShot(0, [this] { Next(); });
        break;
      }
      case TUiScriptStep::Wait:
        QTimer::singleShot(step.number, [this] { Next(); });
        break;
      case TUiScriptStep::Buttons:
        LogButtons();
        QTimer::singleShot(0, [this] { Next(); });
        break;
      case TUiScriptStep::Key:
      case TUiScriptStep::Type:
      case TUiScriptStep::Click: {
        static const char* const kinds[] = {"Key", "Type", "Click"};
        const char* kind = kinds[step.kind - TUiScriptStep::Key];
        std::function<void()> input = Prepare(step);
        LogUiLine(kind, input ? "" : "not given", Utf8ToCp1250(step.text));
        // A key or click may open a window of its own (a viewer) that waits
        // inside the command: the next steps then act in that window.
        auto pending = std::make_shared<bool>(true);
        WatchForWindow(QApplication::activeModalWidget(), [] { return QApplication::activeModalWidget(); },
                       [pending]() -> bool& { return *pending; });
        ++inputsRunning_;
        if (input) input();
        // What the input started (posted commands) runs before the next step.
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        --inputsRunning_;
        // An input inside the window of an outer one (a viewer's menu item)
        // resumes the steps as well: they go on in the outer window, or close it.
        const bool resume = *pending || resumeAfterInput_;
        *pending = false;
        resumeAfterInput_ = false;
        if (resume) QTimer::singleShot(0, [this] { Next(); });
        break;
      }
    }
  }
  // The steps go on when the innermost of what is running ends: a click or
  // key inside a command's window runs within the command, so its window
  // closes first and the input returns before the command can end.
  void ResumeAfterInnermost() {
    if (inputsRunning_ > 0) resumeAfterInput_ = true;
    else resumeWhenDone_ = true;
  }
  // A command or an input that opens a window of its own (modal, or the
  // protocol waiting for its buttons) ends only when the window closes: the
  // steps go on in the window once Find gives it, while Waiting holds.
  void WatchForWindow(QWidget* before, std::function<QWidget*()> find, std::function<bool&()> waiting) {
    auto* timer = new QTimer(&main_);
    QObject::connect(timer, &QTimer::timeout, [this, timer, before, find, waiting] {
      if (!waiting()) {
        timer->deleteLater();
        return;
      }
      QWidget* w = find();
      if (!w || w == before || !w->isVisible()) return;
      timer->deleteLater();
      waiting() = false;
      LogUiLine("Window", "", FromQ(w->windowTitle()));
      Next();
    });
    timer->start(20);
  }
  static void AddOffered(const std::vector<TMenuItem>& items, std::string& out) {
    for (const auto& item : items) {
      if (!item.enabled) continue;
      if (!item.items.empty()) {
        AddOffered(item.items, out);
      } else if (item.command != 0) {
        out += (out.empty() ? "" : " ") + std::to_string(item.command);
      }
    }
  }
  // What a person can press in the window the steps act in: its visible
  // buttons that take a click and its own menu's items, by caption (a
  // button without one by its object name after '?', which a click cannot
  // name); on the main window the menu's commands too.
  void LogButtons() {
    QWidget* window = CommandWindow();
    if (!window) window = QApplication::activeModalWidget();
    if (!window) window = &main_;
    auto caption = [](const QString& t) { return QString(t).remove(QLatin1Char('&')); };
    std::string list;
    auto add = [&list](const QString& name) { list += (list.empty() ? "" : ";") + FromQ(name); };
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
      if (!b->isVisibleTo(window) || !b->isEnabled()) continue;
      // A caption the narrow window shortened is named by the whole one.
      QString name = caption(b->text());
      if (name.isEmpty() || (name.endsWith(QChar(0x2026)) && !b->accessibleName().isEmpty())) name = b->accessibleName();
      add(name.isEmpty() ? "?" + b->objectName() : name);
    }
    if (window != &main_)
      for (QMenuBar* bar : window->findChildren<QMenuBar*>())
        for (QAction* menu : bar->actions())
          if (menu->menu())
            for (QAction* a : menu->menu()->actions())
              if (!a->isSeparator() && a->isEnabled()) add(caption(a->text()));
    LogUiLine("Buttons", FromQ(window->windowTitle()), list);
    // The editor as a person sees it: its caption, the page in its header,
    // the field the cursor stands in, and how many colours its page area
    // shows (a page left blank shows one).
    for (auto* header : window->findChildren<TDataEditHeader*>()) {
      if (!header->isVisibleTo(window)) continue;
      auto* panel = window->findChild<TDataEditPanel*>();
      std::string seen;
      if (panel) {
        const QImage shot = panel->viewport()->grab().toImage();
        std::set<QRgb> colours;
        for (int y = 0; y < shot.height() && colours.size() < 64; y += 2)
          for (int x = 0; x < shot.width() && colours.size() < 64; x += 2) colours.insert(shot.pixel(x, y));
        seen = " field " + std::to_string(panel->CurrentField()) + " colours " + std::to_string(colours.size());
      }
      if (auto* statement = header->findChild<QComboBox*>()) seen += " statement " + FromQ(statement->currentText());
      LogUiLine("Editor", FromQ(header->Caption()->text()), "page " + FromQ(header->PageBox()->text()) + seen);
    }
    if (window == &main_) {
      std::string commands;
      AddOffered(main_.MenuModel().top, commands);
      LogUiLine("Commands", "", commands);
    }
  }
  // The widget a person's key would reach.
  QWidget* FocusTarget() {
    if (QWidget* w = QApplication::focusWidget()) return w;
    QWidget* window = QApplication::activeModalWidget();
    if (!window) window = QApplication::activeWindow();
    if (!window) window = &main_;
    return window->focusWidget() ? window->focusWidget() : window;
  }
  static void SendKey(QWidget* target, int key, Qt::KeyboardModifiers mods, const QString& text) {
    QPointer<QWidget> guard(target);
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(target, &press);
    if (!guard) return;
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(target, &release);
  }
  // What the step does, or nothing when the key is unknown or no button
  // or menu item has the caption.
  std::function<void()> Prepare(const TUiScriptStep& step) {
    const QString text = QString::fromStdString(step.text);
    if (step.kind == TUiScriptStep::Key) {
      const QKeySequence seq = QKeySequence::fromString(text);
      if (seq.isEmpty()) return {};
      int key = seq[0].key();
      const Qt::KeyboardModifiers mods = seq[0].keyboardModifiers();
      if (key == Qt::Key_Tab && (mods & Qt::ShiftModifier)) key = Qt::Key_Backtab;
      const bool printable = !(mods & (Qt::ControlModifier | Qt::AltModifier)) && key >= 0x20 && key < 0x7F;
      const QString typed = printable ? QString(QChar(key)).toLower() : QString();
      return [this, key, mods, typed] { SendKey(FocusTarget(), key, mods, typed); };
    }
    if (step.kind == TUiScriptStep::Type) {
      return [this, text] {
        for (QChar c : text) SendKey(FocusTarget(), 0, Qt::NoModifier, QString(c));
      };
    }
    auto caption = [](const QString& t) { return QString(t).remove(QLatin1Char('&')); };
    std::vector<QWidget*> windows;
    if (QWidget* w = QApplication::activeModalWidget()) windows.push_back(w);
    if (QWidget* w = QApplication::activeWindow()) windows.push_back(w);
    windows.push_back(&main_);
    for (QWidget* w : QApplication::topLevelWidgets()) windows.push_back(w);
    for (QWidget* w : windows) {
      if (!w->isVisible()) continue;
      for (QAbstractButton* b : w->findChildren<QAbstractButton*>()) {
        if (!b->isVisible() || !b->isEnabled()) continue;
        // A shortened caption still names its button.
        if (caption(b->text()) != text && b->accessibleName() != text) continue;
        return [b = QPointer<QAbstractButton>(b)] {
          if (b) b->click();
        };
      }
      // A window's own menu: the item a person picks from it.
      for (QMenuBar* bar : w->findChildren<QMenuBar*>()) {
        if (!bar->isVisible()) continue;
        for (QAction* menu : bar->actions()) {
          if (!menu->menu()) continue;
          for (QAction* a : menu->menu()->actions()) {
            if (a->isSeparator() || !a->isEnabled() || caption(a->text()) != text) continue;
            return [a = QPointer<QAction>(a)] {
              if (a) a->trigger();
            };
          }
        }
      }
    }
    return {};
  }
  TFMain& main_;
  ScriptedProgramUi& ui_;
  std::vector<TUiScriptStep> steps_;
  size_t next_ = 0;
  bool waitingForCommand_ = false;
  int commandsRunning_ = 0;  // posted by the steps and not yet done
  bool resumeWhenDone_ = false;
  int inputsRunning_ = 0;  // keys and clicks whose action has not returned
  bool resumeAfterInput_ = false;
};

std::string ReadTextFile(const char* path, bool& ok) {
  std::ifstream in(path, std::ios::binary);
  ok = bool(in);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

int main(int argc, char** argv) {
  // The splash is the first text on the screen and waits for the font
  // configuration; reading it takes a few milliseconds, done here beside the
  // set-up of the application and the main window.
  std::jthread fontConfig;
  try {
    fontConfig = std::jthread([] { FcInit(); });
  } catch (const std::system_error&) {
    // No thread: the font database reads it when the splash needs it.
  }
  QApplication app(argc, argv);
  InstallProgramStyle();
  InstallQtTranslations();
  // Numbers in files never follow the locale.
  std::setlocale(LC_NUMERIC, "C");
  ProgramFileName = "qvo32";

  // The interface: a person, or the test seam's script.
  std::unique_ptr<QtUi> qtUi;
  std::unique_ptr<ScriptedProgramUi> scripted;
  TUiScript script;
  if (const char* scriptPath = std::getenv("QVO_UI_SCRIPT"); scriptPath && *scriptPath) {
    if (const char* log = std::getenv("QVO_UI_LOG")) SetUiLogFile(log);
    bool ok = false;
    std::string error;
    std::string text = ReadTextFile(scriptPath, ok);
    if (!ok || !ParseUiScript(text, script, error)) {
      std::fprintf(stderr, "qvo32: QVO_UI_SCRIPT %s: %s\n", scriptPath, ok ? error.c_str() : "cannot be read");
      return 2;
    }
    scripted = std::make_unique<ScriptedProgramUi>(script);
    scripted->pump = [] { QCoreApplication::processEvents(); };
  } else {
    qtUi = std::make_unique<QtUi>();
    ui::SetUi(qtUi.get());
  }

  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    ScreenWidth = screen->geometry().width();
    ScreenHeight = screen->geometry().height();
  }

  auto* main = new TFMain();
  main->setAttribute(Qt::WA_DeleteOnClose, false);
  if (qtUi) qtUi->SetOwner(main);
  InstallQtHelpOpener();
  InstallQtProtokolView([main] { return main->Panel(); });
  InstallQtTextPrinting();
  InstallRecordTaskPort();
  InstallLangTaskPort();
  ConnectTaskLayer();
  ConnectInstallCommands();
  InstallExchangeCommands();
  // The editor's export command hands its statement to the export.
  EditorCommandHooks().ExportStatements = [](const std::vector<std::string>& keys, void* owner) {
    if (TDataEditor* editor = DataEditor(); editor && editor->Navigator) ExportStatements(*editor->Navigator, keys, owner);
  };
  InstallTaskDataCommands();
  // The statement editor reaches open forms through the form library, and is
  // offered on the menu once its window can be built on the main panel.
  BindFormLibrary();
  InstallQtEditorWindow();
  InstallEditorSideWindows();
  // Commands 314/317 and the check runs' listings show the record overview.
  editor::InstallRecordOverview();
  if (EditorWindowFactory()) InstallEditorPorts([main] { return static_cast<void*>(main->Panel()); });
  // Under the test seam the workbook is named by the script ("text <file>").
  TXlsFileChooser xlsChooser;
  if (scripted)
    xlsChooser = [](QWidget*, const QString& folder) {
      ui::FileRequest request;
      request.folder = PathFromQ(folder);
      request.filters = {Cz("Soubory Excel (*.xls *.xlsx)|*.xls;*.xlsx")};
      request.mustExist = true;
      const std::optional<std::string> chosen = ui::Ui().SelectFile(request);
      return chosen ? PathToQ(*chosen) : QString();
    };
  InstallXlsImportDialog([main] { return static_cast<QWidget*>(main); }, xlsChooser);
  // Menu command 186: the statement management window.
  InstallStatementManagerWindow([main]() -> QWidget* { return main; });
  platform::LoadHttpSettingsFromEnvironment();
  LoadKeySettingsFromEnvironment();
  // Transfers show their window to a person; under the test seam they run
  // without one.
  std::unique_ptr<QtDownloadWindow> downloadWindow;
  if (qtUi) {
    downloadWindow = std::make_unique<QtDownloadWindow>([main]() -> QWidget* { return main; });
    SetDownloadWindowPort(downloadWindow.get());
  }
  InstallQtFileViewer(main);
  // Menu command 77: the e-mail settings (under the test seam the steps act
  // in the window).
  InstallEmailSettingsWindow([main]() -> QWidget* { return main; });
  MainWindowPort().ShowHelp = [](int context) { ShowHelpContext(context); };
  if (scripted) {
    // A modal window would wait for a person: the script only notes it.
    MainWindowPort().ShowAbout = [] { LogUiLine("About", "O aplikaci ...", GetProgramVersion()); };
  }

  if (fontConfig.joinable()) fontConfig.join();
  // The splash stands over the place where the window will open: the one
  // kept in the ini file of the user folder, which the start-up finds first.
  FindStartFolders();
  QPointer<TFSplash> splash = new TFSplash(QString::fromStdString(main->programVersion));
  splash->move(SplashPlace(main->OpeningPlace().rect, splash->size()));
  splash->show();
  if (scripted)
    LogUiLine("Window", "TFSplash", std::to_string(splash->x()) + "," + std::to_string(splash->y()));
  QCoreApplication::processEvents();

  std::unique_ptr<StepRunner> runner;
  main->onFirstShow = [&] {
    if (const char* fd = std::getenv("QVO_SHOWN_FD"); fd && *fd) {
      int n = std::atoi(fd);
      if (n > 2) {
        static const char line[] = "shown\n";
        if (::write(n, line, sizeof line - 1) < 0) {
        }
        ::close(n);
      }
    }
    if (scripted) {
      LogUiLine("Window", "TFMain", "shown");
      runner = std::make_unique<StepRunner>(*main, *scripted, script.steps);
      runner->Start();
    }
  };

  int code = 0;
  if (RunStartup()) {
    main->BuildMainMenu();
    // The configuration may have named another user folder, and with it
    // another kept place.
    const TOpeningPlace place = main->ShowAtOpeningPlace();
    if (splash) splash->move(SplashPlace(place.rect, splash->size()));
    code = app.exec();
  } else {
    main->CloseWithoutQuestion();
  }
  SetDownloadWindowPort(nullptr);
  delete main;
  delete splash.data();
  RunExitProcedures();
  return code;
}
