// The statement editor's window on the main window's panel: TDataEdit with
// its header (navigator, caption, page number and spinner, calculator
// button) and footer (one button per action and "Konec"), the page turners
// of repeated sections, and the form panel TDataEditPanel on which the
// page is painted by the form library and the current field is edited.
#pragma once
#include <QAbstractScrollArea>
#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/dataeditor.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace qvo::qt {

class TArrowSpinner;
class TFieldEditor;
class TDataEditPanel;

// A page turner of a repeated section: "list" <row> <spinner> "z" <rows>.
class TDataEditListovac : public QWidget {
  Q_OBJECT
 public:
  TDataEditListovac(QWidget* parent, QObject* notify);
  void SetRow(int row);
  // 0 while the row box is empty.
  int Row() const;
  void SetRowCount(int rows);
  QLineEdit* RowBox() const { return rowBox_; }
  QLineEdit* CountBox() const { return countBox_; }
  TArrowSpinner* Spinner() const { return spinner_; }

 private:
  // Places the parts, the boxes as wide as the row count's digits need.
  void Arrange();
  QLabel* list_;
  QLabel* of_;
  QLineEdit* rowBox_;
  QLineEdit* countBox_;
  TArrowSpinner* spinner_;
};

// The statement navigator's widget in the header, built by its own window
// code when installed (none: the header leaves its place empty).
using THeaderNavigatorFactory = std::function<QWidget*(QWidget* header, TDataINavigSupp* data, QObject* notify)>;
THeaderNavigatorFactory& HeaderNavigatorFactory();
// The calculator button's action (none: the button does nothing).
std::function<void(QWidget* header)>& CalculatorButtonAction();
// The popup help of the right mouse button: shown with the panel, the title,
// the text and the click in the panel's pixels; closed when a right click
// finds no help. Empty members: no popup.
struct TPanelPopupHelp {
  std::function<void(QWidget* panel, const std::string& title, const std::string& text, QPoint click)> Show;
  std::function<void(QWidget* panel)> Close;
};
TPanelPopupHelp& PanelPopupHelp();

class TDataEditHeader : public QWidget {
  Q_OBJECT
 public:
  TDataEditHeader(QWidget* parent, TDataINavigSupp* navigator);
  void SetNotify(QObject* panel);
  // WM_EDIT_NOTIFY sent to the header: kind 1 goes to the navigator, 2 the
  // page number (LParam), 5 the task name (LParam: a std::string*).
  void Notify(uint32_t wParam, intptr_t lParam);
  QLabel* Caption() const { return caption_; }
  QLineEdit* PageBox() const { return pageBox_; }
  TArrowSpinner* Spinner() const { return spinner_; }
  QWidget* Navigator() const { return navigator_; }

 protected:
  void resizeEvent(QResizeEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  QPointer<QWidget> navigator_;
  QLabel* caption_;
  QLabel* strana_;
  QLineEdit* pageBox_;
  TArrowSpinner* spinner_;
  QToolButton* calculator_;
  QObject* notify_ = nullptr;
};

class TDataEditFooter : public QWidget {
  Q_OBJECT
 public:
  TDataEditFooter(QWidget* parent, const std::vector<TActionLine>* actions);
  void SetNotify(QObject* panel) { notify_ = panel; }
  const std::vector<QPushButton*>& Buttons() const { return buttons_; }

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  QLabel* label_;
  std::vector<QPushButton*> buttons_;  // the actions, then "Konec"
  std::vector<QString> captions_;      // their whole captions
  QObject* notify_ = nullptr;
};

// The scrolling page area: paints the page through the controller at the
// scrolled origin and edits the current field in one of two editors.
class TDataEditPanel : public QAbstractScrollArea {
  Q_OBJECT
 public:
  TDataEditPanel(QWidget* parent, const TDataEditCallbacks& callbacks);
  ~TDataEditPanel() override;
  void SetHeader(TDataEditHeader* header) { header_ = header; }

  void SetupPages(int pageCount, int turnerCount);
  void CreateFieldEditors();
  void RecordAction(int action);
  void ShowPage(int page, int row);
  // Runs a command (the control: the field editor it came from, or null);
  // one that arrives while another runs is dropped.
  void RunCommand(int command, QWidget* control, intptr_t argument);
  // The editor is closed from outside: the current field's text is taken
  // into the record as leaving the field takes it (nothing once ended).
  void TakeFieldText();

  // The field editor shown for the current field, or null.
  TFieldEditor* CurrentEditor() const;
  TFieldEditor* Editor(int slot) const { return slots_[size_t(slot)].editor; }
  int CurrentField() const { return currentField_; }
  int CurrentPage() const { return currentPage_; }
  bool Modified() const { return modified_; }
  const std::vector<TDataEditListovac*>& Turners() const { return turnerControls_; }
  float DpiX() const;
  float DpiY() const;

 protected:
  bool event(QEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void scrollContentsBy(int dx, int dy) override;
  bool focusNextPrevChild(bool) override { return false; }

 private:
  struct Slot {
    int type = 0;
    int maxLength = 0;
    int valueSize = 0;
    int decimals = 0;  // a number's places where its picture names none
    TFieldEditor* editor = nullptr;
    uint8_t* value = nullptr;
    uint8_t* inFlag = nullptr;
    std::string loadedText;
    int16_t fieldId = 0;
  };
  struct Turner {
    bool visible = false;
    int32_t rowCount = 0;
    float x = 0, y = 0;
    int32_t link = 0;
  };
  void Steps(int command, QWidget* control, intptr_t argument);
  // The field editor's text into the record and the field's exit; false
  // (told, the editor keeps the cursor) when the text is no valid value.
  bool LeaveFieldEditor(int& command, QWidget* control);
  // Validates and stores the editor's text; false when it is invalid.
  bool StoreValue(int slot, bool& changed);
  void LoadValue(int slot);
  void Move(int command);
  void PlaceField(int command);
  void HideEditors();
  void End(int command);
  void TurnerRow(int group, int direction, int32_t row);
  void ShowTurnerRow(int group, int row);
  void UpdateRanges();
  void FocusEditorBack();
  void NotifyHeader(int kind, int argument, intptr_t lParam);
  QWidget* Frame() const;

  TDataEditCallbacks cb_;
  TDataEditHeader* header_ = nullptr;
  std::array<Slot, 2> slots_{};
  bool editorsCreated_ = false;
  int currentSlot_ = 0;  // 0 none, 1 picture, 2 numeric
  int32_t currentField_ = 0;
  int32_t targetField_ = 0;
  QPointer<QWidget> lastFocused_, focused_;
  bool modified_ = false;
  int currentPage_ = 0, pageCount_ = 0;
  float pageWidth_ = 0, pageHeight_ = 0;
  std::vector<Turner> turners_;
  std::vector<TDataEditListovac*> turnerControls_;
  bool invalidateRequest_ = false, running_ = false, painting_ = false, ended_ = false;
  bool inputBlocked_ = false;  // while the controller handles a field exit
  // The field exit's page and group row for the move that follows it.
  int32_t exitPage_ = 0, exitGroupRow_ = 0;
  QPointF clickMm_;
  int charWidth_ = 8;
  std::string chosenText_;  // the code-list picker's choice until 308 puts it in
};

// The editor window: header, footer and form panel on the host panel.
class TDataEdit : public QWidget {
  Q_OBJECT
 public:
  TDataEdit(QWidget* host, const TDataEditCallbacks& callbacks);
  void Start(const std::string& taskName);
  TDataEditHeader* Header() const { return header_; }
  TDataEditFooter* Footer() const { return footer_; }
  TDataEditPanel* Panel() const { return panel_; }

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  TDataEditHeader* header_;
  TDataEditFooter* footer_;
  TDataEditPanel* panel_;
};

// The controller's window: the editor window on the host panel, freed with
// the controller.
std::unique_ptr<TEditorWindow> MakeQtEditorWindow(QWidget* host, const TDataEditCallbacks& callbacks);
// Builds it whenever the controller opens.
void InstallQtEditorWindow();

}  // namespace qvo::qt
