// The Qt implementation of the user-interface port. The program installs one
// after creating its QApplication: `static QtUi ui; qvo::ui::SetUi(&ui);`.
#pragma once
#include <QPointer>
#include <map>
#include <memory>

#include "platform/uiport.h"

class QWidget;

namespace qvo::qt {

class BoxWindow;

// A modal message box with the text as plain text (never rich text).
ui::Button ShowMessageBox(const ui::MessageRequest& request, QWidget* parent = nullptr);

// Delivers waiting events without passing key presses to windows other than
// the active modal one, so that nothing typed during a long action reaches
// an editor.
void PumpEventsWithoutKeys(bool waitForMore = false);
// True while a long action keeps the window alive through the pump above.
bool LongActionPumping();

class QtUi : public ui::UiPort {
 public:
  QtUi();
  ~QtUi() override;

  ui::Button Message(const ui::MessageRequest& request) override;
  ui::YesNoAnswer AskYesNo(const ui::YesNoRequest& request) override;
  std::optional<std::string> AskInput(const ui::InputRequest& request) override;
  std::optional<std::string> SelectFile(const ui::FileRequest& request) override;
  int Pick(const ui::PickRequest& request) override;
  void PumpMessages() override;
  void Beep() override;
  std::optional<std::string> AskPassword(const ui::PasswordRequest& request) override;
  std::optional<std::string> ChooseDirectory(const ui::DirectoryRequest& request) override;
  int OpenBox(const ui::BoxRequest& request, std::shared_ptr<ui::BoxState> state) override;
  void SetMeter(int box, int percent, const std::string& caption, const std::string& label) override;
  void SetBoxText(int box, const std::string& text) override;
  void CloseBox(int box) override;
  // Defined with their windows: protvyb_form.cpp, minibrowser_view.cpp,
  // printer_setup.cpp.
  std::optional<ui::ProtOutputChoice> ChooseProtokolOutput(const ui::ProtOutputRequest& request,
                                                           const ui::ProtOutputCheck& check) override;
  ui::WindowRect ShowTextBrowser(const ui::TextBrowserRequest& request) override;
  std::optional<std::string> CurrentPrinterName() override;
  std::optional<ui::PrinterChoices> CurrentPrinterChoices() override;
  ui::PrinterSetupResult PrinterSetup(const std::string& printerName) override;
  // Defined in print_range.cpp.
  std::optional<ui::PrintRangeChoice> AskPrintRange(const ui::PrintRangeRequest& request) override;
  // Defined in form_window.cpp.
  std::optional<std::vector<std::string>> AskForm(const ui::FormRequest& request) override;
  std::optional<std::vector<std::string>> AskCheckedForm(ui::FormRequest request, const ui::FormCheck& check) override;
  // Defined in comment_edit.cpp.
  std::optional<std::string> EditText(const ui::TextEditRequest& request) override;
  // Defined in export_windows.cpp.
  std::optional<std::string> ChooseExportTarget(const ui::ExportTargetRequest& request) override;
  void ShowExportInfo(const std::string& first, const std::string& second, const std::string& third) override;
  // Defined in side_windows.cpp.
  bool MemoBox(const ui::MemoBoxRequest& request) override;
  // Defined in key_components.cpp.
  std::optional<std::vector<std::string>> EnterKeyComponents(const ui::KeyComponentsRequest& request) override;

  // The window that owns modal windows (the main window once it exists).
  void SetOwner(QWidget* owner) { owner_ = owner; }
  // The box of an id while it is open (tests).
  BoxWindow* box(int id) const;

 private:
  QWidget* Owner() const;
  QPointer<QWidget> owner_;
  std::map<int, QPointer<BoxWindow>> boxes_;
  int nextBox_ = 1;
};

}  // namespace qvo::qt
