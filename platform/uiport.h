// The one door through which the core libraries talk to the user. The program
// installs a Qt implementation; tests install ScriptedUi. All texts are code
// page 1250 bytes; conversion to Unicode happens inside the implementation.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qvo::ui {

enum class Icon { None, Information, Warning, Error, Question };

// Numeric values are the modal results that stored settings and task programs use.
// Retry and Ignore answer the archive engines' boxes only (4 is taken by All).
enum class Button : int { None = 0, Ok = 1, Cancel = 2, Abort = 3, All = 4, Ignore = 5, Yes = 6, No = 7, Retry = 10 };

struct MessageRequest {
  std::string caption;
  std::string text;
  Icon icon = Icon::None;
  std::vector<Button> buttons;  // in display order
};

enum class YesNoAnswer { Yes, No, Cancelled };

struct YesNoRequest {
  int top = 0;   // pixels; zero or negative keeps the window's own position
  int left = 0;
  std::string question;  // already completed with " ?" where needed
  std::string yesHint;
  std::string noHint;
  bool defaultYes = false;
};

struct InputRequest {
  std::string caption;
  std::vector<std::string> questionLines;
  std::string initial;
  int maxLength = 255;
};

struct FileRequest {
  std::string caption;
  std::vector<std::string> history;  // entries to offer in the history box
  std::string folder;                // start folder
  std::string fileName;              // start name
  std::vector<std::string> filters;  // "Description|mask", all the window offers; first one selected
  bool mustExist = false;
};

struct PickRequest {
  std::string caption;
  std::vector<std::string> items;
  std::vector<std::string> hints;  // status text per item (may be empty)
  int initial = 0;                 // 0-based; -1 (or out of range) selects nothing
  bool helpButton = false;         // the Help button is shown
};

struct PasswordRequest {
  std::string caption;  // empty: the window's own caption
  int minLength = 4;
  int maxLength = 8;
};

struct DirectoryRequest {
  std::string folder;     // start folder (with or without a trailing '/')
  bool readOnlyEntry = false;
};

// A non-modal progress box (meter 0..100 %, optional abort button) or
// information box (message, optional action button). The box writes what
// happened to it into State, which the caller owns; the box never outlives
// the caller's need to ask, and the caller never reads the window itself.
struct BoxState {
  bool closed = false;   // the box closed itself (its button or close box)
  bool pressed = false;  // the action button of an information box
};

struct BoxRequest {
  enum Kind { Meter, Info } kind = Meter;
  std::string caption;
  std::string text;           // information box message
  bool abortButton = false;   // progress box: show "Přerušit"
  std::string actionCaption;  // information box: caption of the action button (empty hides it)
};

// The protocol output choice: the state of the form's boxes and its edit.
struct ProtOutputChoice {
  bool display = true;
  bool pageWise = true;
  bool print = false;
  bool disk = false;
  bool append = false;
  std::string fileName;  // the edit's text as typed
};

struct ProtOutputRequest {
  std::string title;
  ProtOutputChoice initial;
  unsigned allowed = 7;    // channel bits 1 screen, 2 printer, 4 disk; others disabled and unticked
  std::string baseFolder;  // the folder that names without one land in; the file choice starts there
};

// Decides whether the form may close with OK (it shows its own messages).
using ProtOutputCheck = std::function<bool(const ProtOutputChoice&)>;

// A position and size in pixels; width 0 means "not remembered".
struct WindowRect {
  int left = 0, top = 0, width = 0, height = 0;
};

// The small read-only text browser: a fixed font, word wrap at column 80,
// tabs of 8, box codes shown as box glyphs.
struct TextBrowserRequest {
  std::string caption;
  std::string text;  // code page 1250, already translated for display
  WindowRect geometry;  // where to show it (width 0: the window's own size)
};

// What the printer set-up chose for the printer that printing goes to.
struct PrinterChoices {
  int paperWidth = 2100, paperLength = 2970;  // the paper, tenths of a millimetre
  int copies = 1;
  bool duplex = false;
  bool colour = true;
};

struct PrinterSetupResult {
  enum Kind { NoPrinter, Confirmed, Cancelled, Failed } kind = NoPrinter;
  std::string printerName;  // the printer chosen (Confirmed)
  std::string error;        // what went wrong (Failed)
};

// A small form of labelled entries under an explanation: the proxy
// settings, the key components of a record.
struct FormField {
  // Picture: a text typed through Mask (see common/picmask.h); List: one of
  // Items chosen from a drop-down list (the value is the item).
  enum Kind { Text, Password, Number, Check, Picture, List } kind = Text;
  std::string label;
  std::string value;   // the text, the digits, or "1"/"0" for a check box
  int maxLength = 255; // characters of a text or password; digits of a number
  int minValue = 0, maxValue = 0;  // range of a number
  std::string mask;                // Picture
  std::vector<std::string> items;  // List
};

// A multi-line text edited in a window with OK and Cancel (a statement's
// comment). The text's lines end in LF.
struct TextEditRequest {
  std::string caption;
  std::string text;
  // At most this many characters, each line end counted as two (CR LF);
  // the window takes no more. 0: no limit.
  size_t maxLength = 0;
};

// The print range of a statement: its page total and the page shown give
// the start; the answer names the pages (1-based, From <= To not promised)
// and whether the sheets carry page numbers.
struct PrintRangeRequest {
  int pageTotal = 1;
  int currentPage = 1;
};
struct PrintRangeChoice {
  int fromPage = 1;
  int toPage = 1;
  bool numberPages = false;
};

// A longer text to read (a list of errors) in a window with "Ok" and
// "Zrušit".
struct MemoBoxRequest {
  std::string caption;
  std::string text;
  // A list only to read (the XLS import's errors): "Zrušit" hidden and the
  // memo read-only.
  bool readOnly = false;
};

// One row of the key-components window: a component typed in the editor of
// its type letter (B, C, D: a picture field; I, O, P, R, S, X: a number).
struct KeyComponentRow {
  char type = 'C';
  std::string caption;  // at most 32
  std::string mask;     // at most 32; its length is the most that can be typed
  std::string value;    // at most 32
};

struct KeyComponentsRequest {
  std::string caption;
  std::string explanation;  // shown above the rows as plain text (may be empty)
  std::vector<KeyComponentRow> rows;
};

struct FormRequest {
  std::string caption;
  std::string explanation;  // shown above the fields as plain text (may be empty)
  std::vector<FormField> fields;
  std::string okCaption;    // the OK button's caption (empty: the window's own)
};

// The target of an export: by mail (offered when MailAllowed) or into an
// existing folder chosen from DefaultFolder on.
struct ExportTargetRequest {
  bool mailAllowed = false;
  std::string defaultFolder;
};

// Decides whether a form may close with OK.
using FormCheck = std::function<bool(const std::vector<std::string>& values)>;

class UiPort {
 public:
  virtual ~UiPort() = default;
  virtual Button Message(const MessageRequest& request) = 0;
  virtual YesNoAnswer AskYesNo(const YesNoRequest& request) = 0;
  // Empty when the window was not closed with OK.
  virtual std::optional<std::string> AskInput(const InputRequest& request) = 0;
  // The chosen full path, empty when cancelled.
  virtual std::optional<std::string> SelectFile(const FileRequest& request) = 0;
  // Index of the chosen item, -1 when cancelled.
  virtual int Pick(const PickRequest& request) = 0;
  // Delivers waiting window events without turning key presses into typing.
  virtual void PumpMessages() = 0;
  virtual void Beep() = 0;

  // The typed password (MinLength..MaxLength characters), empty when cancelled.
  virtual std::optional<std::string> AskPassword(const PasswordRequest&) { return std::nullopt; }
  // The chosen folder without a trailing separator, empty when cancelled.
  virtual std::optional<std::string> ChooseDirectory(const DirectoryRequest&) { return std::nullopt; }

  // The form; the values in field order on OK, empty when cancelled.
  virtual std::optional<std::vector<std::string>> AskForm(const FormRequest&) { return std::nullopt; }
  // The form, kept open (with the values as entered) while Check refuses
  // them; Check shows its own messages.
  virtual std::optional<std::vector<std::string>> AskCheckedForm(FormRequest request, const FormCheck& check) {
    for (;;) {
      std::optional<std::vector<std::string>> values = AskForm(request);
      if (!values || !check || check(*values)) return values;
      for (size_t i = 0; i < request.fields.size() && i < values->size(); ++i) request.fields[i].value = (*values)[i];
    }
  }
  // The edited text on OK (lines ending in LF), empty when cancelled.
  virtual std::optional<std::string> EditText(const TextEditRequest&) { return std::nullopt; }
  // True when the memo box was closed with "Ok".
  virtual bool MemoBox(const MemoBoxRequest&) { return false; }
  // The texts typed, row by row, when closed with "&Ok"; empty when cancelled.
  virtual std::optional<std::vector<std::string>> EnterKeyComponents(const KeyComponentsRequest&) {
    return std::nullopt;
  }

  // Non-modal boxes. OpenBox returns an id (0 when no box could be shown);
  // the other calls ignore ids of boxes that are gone.
  virtual int OpenBox(const BoxRequest&, std::shared_ptr<BoxState>) { return 0; }
  virtual void SetMeter(int /*box*/, int /*percent*/, const std::string& /*caption*/,
                        const std::string& /*label*/) {}
  virtual void SetBoxText(int /*box*/, const std::string& /*text*/) {}
  virtual void CloseBox(int /*box*/) {}

  // The protocol output form. Check runs on OK; the form stays open while it
  // gives false. Empty when the form was cancelled.
  virtual std::optional<ProtOutputChoice> ChooseProtokolOutput(const ProtOutputRequest&,
                                                               const ProtOutputCheck&) {
    return std::nullopt;
  }
  // Shows the text modally; gives where the window was last (moves and
  // resizes), or the request's geometry when it never moved.
  virtual WindowRect ShowTextBrowser(const TextBrowserRequest& request) { return request.geometry; }
  // The printer that printing goes to now; empty when there is no printer.
  virtual std::optional<std::string> CurrentPrinterName() { return std::nullopt; }
  // The set-up's paper, copies, sides and colour of that printer; empty when
  // there is no printer.
  virtual std::optional<PrinterChoices> CurrentPrinterChoices() { return std::nullopt; }
  // The printer set-up dialog, starting on PrinterName ("" = the current one).
  virtual PrinterSetupResult PrinterSetup(const std::string& /*printerName*/) { return {}; }
  // The print range window; its printer becomes the current one on OK.
  // Empty when cancelled.
  virtual std::optional<PrintRangeChoice> AskPrintRange(const PrintRangeRequest&) { return std::nullopt; }
  // The export's target: "" for mail, the chosen folder (ending in '/'),
  // empty when cancelled.
  virtual std::optional<std::string> ChooseExportTarget(const ExportTargetRequest&) { return std::nullopt; }
  // The export's result: three lines (the second a file name) and OK.
  virtual void ShowExportInfo(const std::string& first, const std::string& second, const std::string& third) {
    Message({"Informace :", first + "\n" + second + "\n" + third, Icon::Information, {Button::Ok}});
  }
};

// The installed implementation. Until one is installed, a silent one that
// answers every question with Cancel and shows nothing.
UiPort& Ui();
void SetUi(UiPort* port);  // nullptr restores the silent default

}  // namespace qvo::ui
