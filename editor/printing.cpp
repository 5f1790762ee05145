// Printing a statement on the pictures of its form pages: one sheet per
// page, pages with repeated rows once per filled row, then the respondent's
// comment as plain text.
#include <algorithm>
#include <exception>
#include <memory>

#include "common/ask.h"
#include "common/failure.h"
#include "common/printsetup.h"
#include "common/protokol_print.h"
#include "editor/dataeditor.h"
#include "editor/formlibport.h"
#include "editor/painterprint.h"
#include "exchange/comments.h"
#include "exchange/identindex.h"
#include "platform/cp1250.h"
#include "platform/uiport.h"
#include "tasks/fieldaccess.h"

namespace qvo {

int32_t TDataEditor::PrintPageRange(int first, int last, const std::string& printer) {
  if (!FormLib().PrintPage) return 2;
  try {
    for (int i = first; i <= last; ++i) {
      const int32_t r = FormLib().PrintPage(Page(i).FormHandle, Page(i).PageInPart, printer);
      if (r != 0) return r;
    }
  } catch (const std::exception& e) {
    SetErrorText(Cz("výjimka při tisku : ") + e.what());
    return 999;
  }
  return 0;
}

void TDataEditor::PrintStatement() {
  ErrorText.clear();
  if (PageCount() < 1) return;
  const std::optional<ui::PrintRangeChoice> range = ui::Ui().AskPrintRange({PageCount(), std::max(1, CurrentPage)});
  if (!range) return;
  const int first = std::clamp(range->fromPage, 1, PageCount());
  const int last = std::clamp(range->toPage, 1, PageCount());
  // A range that runs backwards prints nothing, and the user is told so
  // rather than left waiting for pages that never come.
  if (first > last) {
    ShowErrorBox(Cz("Rozsah stran od ") + std::to_string(range->fromPage) + Cz(" do ") +
                 std::to_string(range->toPage) + Cz(" neobsahuje žádnou stranu, nic nebylo vytištěno."));
    return;
  }
  const std::string printer = ui::Ui().CurrentPrinterName().value_or("");
  auto box = std::make_shared<ui::BoxState>();
  ui::BoxRequest request;
  request.kind = ui::BoxRequest::Info;
  request.text = Cz("Probíhá tisk výkazu ...");
  request.actionCaption = Cz("Přerušení");
  const int boxId = ui::Ui().OpenBox(request, box);
  PumpMessages();
  auto interrupted = [&] {
    PumpMessages();
    return box->pressed || box->closed;
  };
  const int remembered = CurrentEntry;
  // The sheets' rows are written into the fields the screen shows; they get
  // their texts back also when an internal error ends the print.
  SetTextsAside();
  struct GiveBack {
    TDataEditor& editor;
    ~GiveBack() { editor.GiveTextsBack(); }
  } giveBack{*this};
  int32_t result = FormLib().PrintOpen
                       ? FormLib().PrintOpen(Page(first).FormHandle, Page(first).PageInPart, range->numberPages, printer)
                       : 2;
  bool stop = false;
  for (int p = first; result == 0 && !stop && p <= last;) {
    int q = p;
    while (q < last && Page(q + 1).Entry == Page(p).Entry) ++q;
    CurrentEntry = Page(p).Entry;
    SelectEditorTask(CurrentEntry);
    int r = p;
    while (r <= q && Page(r).GroupCount == 0) ++r;
    if (p < r) {
      for (int s = p; s < r; ++s) UpdatePageFieldTexts(s);
      // "Přerušení" stops after the page being printed, here as on the
      // pages with rows.
      for (int s = p; !stop && s < r; ++s) {
        result = PrintPageRange(s, s, printer);
        if (result != 0 || interrupted()) stop = true;
      }
    }
    int s = r;
    for (; !stop && result == 0 && s <= q && Page(s).GroupCount > 0; ++s) {
      const TEditorPage& page = Page(s);
      int rows = 0;
      for (int g = page.FirstGroup; g < page.FirstGroup + page.GroupCount; ++g) {
        Group(g).SavedRow = Group(g).ShownRow;
        rows = std::max(rows, Group(g).RowCount);
      }
      for (int k = 1; k <= rows; ++k) {
        for (int g = page.FirstGroup; g < page.FirstGroup + page.GroupCount; ++g)
          Group(g).ShownRow = std::min(k, Group(g).RowCount);
        UpdatePageFieldTexts(s);
        // A group past its last row shows that row again, printed already:
        // only the groups that have row k decide whether it holds anything.
        bool filled = false;
        for (int g = page.FirstGroup; g < page.FirstGroup + page.GroupCount && !filled; ++g)
          filled = k <= Group(g).RowCount && GroupRowHoldsValue(g, k);
        if (k == 1 || filled) result = PrintPageRange(s, s, printer);
        if (result != 0) break;
        if (interrupted()) {
          stop = true;
          break;
        }
      }
      // The rows on screen come back however the page ended.
      for (int g = page.FirstGroup; g < page.FirstGroup + page.GroupCount; ++g) Group(g).ShownRow = Group(g).SavedRow;
      UpdatePageFieldTexts(s);
    }
    p = std::max(s, r > q ? q + 1 : s);
  }
  // The failure's text is the final box's; selecting the entry again would
  // take it for its own and show it alone.
  std::string failure;
  failure.swap(ErrorText);
  CurrentEntry = remembered;
  SelectEditorTask(CurrentEntry);
  // The comment goes into the job while it is open, so that a job written
  // to a file holds it after the statement's pages.
  PrintStatementComments();
  if (FormLib().PrintClose) FormLib().PrintClose();
  ui::Ui().CloseBox(boxId);
  // Before any box, so that the screen behind it shows its own rows.
  ErrorText.clear();
  GiveTextsBack();
  // A text that could not go back leaves a printed row on the screen: told
  // after the print's own outcome, not dropped with the rest.
  std::string notGivenBack;
  notGivenBack.swap(ErrorText);
  // The printing layer has shown its own box for a failure without a text;
  // empty parentheses would tell the user nothing more.
  if (result != 0) ShowErrorBox(failure.empty() ? Cz("Chyba tisku !") : Cz("Chyba tisku (") + failure + ") !");
  else if (!FormLib().FallbackPdf.empty()) ShowPrintedToPdf(FormLib().FallbackPdf);
  if (!notGivenBack.empty()) ShowErrorBox(notGivenBack);
  ErrorText.clear();
  UpdatePageFieldTexts(CurrentPage);
}

namespace {

// The comment's lines: CR, LF, CR LF and LF CR end a line; a line that
// grows beyond 80 characters goes on the next one.
std::vector<std::string> CommentLines(std::string_view text) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      const char other = c == '\r' ? '\n' : '\r';
      if (i + 1 < text.size() && text[i + 1] == other) ++i;
      lines.push_back(line);
      line.clear();
      continue;
    }
    line += c;
    if (line.size() > 80) {
      lines.push_back(line);
      line.clear();
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace

std::vector<std::string> StatementCommentLines(std::string_view text) { return CommentLines(text); }

namespace {

// The set's first task, which the statement's comment belongs to.
TTaskRec* CommentTask(const std::vector<TFormTaskEntry>& entries) {
  TTaskRec* first = entries.empty() ? nullptr : ActiveTask(entries[0].TaskNo);
  return first ? first : CurrentTask;
}

}  // namespace

std::string TDataEditor::StatementCommentKey() const {
  TTaskRec* first = CommentTask(Entries);
  if (Navigator) return Navigator->BuildStatementKey(first, 255);
  return first ? first->Name + "|" + BuildIdentPartsValue(first) : std::string();
}

void TDataEditor::PrintStatementComments() {
  TTaskRec* task = CurrentTask;
  if (!task) return;
  // The set's comment is one, filed under its first task: from the second
  // task's page it is found and titled as from the first one's.
  const std::string title = (Cz("    Komentáře respondenta k výkazu ") + CommentTask(Entries)->Name).substr(0, 52) +
                            ": " + BuildIdentPartsText(task);
  const std::string comment = ReadStatementComment(UserFolder + kCommentFileName, StatementCommentKey());
  ErrorText.clear();
  if (comment.empty()) return;
  TPrintFont font;
  font.name = "Courier New";
  font.pointSize = 10;
  font.bold = true;
  // Sheets of the running job where there is one, else a job of its own.
  bool begun = BeginTextPrintOn(MakeJobSheetTextDevice(font), true);
  if (!begun) {
    ErrorText.clear();
    begun = BeginTextPrint(font, true);
  }
  if (!begun) {
    if (!ErrorText.empty()) ShowErrorBox(Cz("výjimka při tisku : ") + ErrorText);
    ErrorText.clear();
    return;
  }
  bool aborted = false;
  PrintTextBuffer(title, false, aborted);
  if (!aborted) PrintTextBuffer(std::string(title.size(), '-'), false, aborted);
  for (const std::string& line : CommentLines(comment)) {
    if (aborted) break;
    PrintTextBuffer(line, false, aborted);
  }
  EndTextPrint();
}

}  // namespace qvo
