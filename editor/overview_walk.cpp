/*
 * Walks the current task's record description and feeds its items to the overview writer, which
 * sends lines to a protocol. Single fields go out at once, while the items of a matrix cycle are
 * gathered as columns and rows until an item outside it, or a new round of a cycle around it,
 * shows that the table is complete. Options live in the task record, so showing an overview sets
 * them there for the time being and puts them back on leaving. The overview is written to a
 * temporary file, closed and then opened in the viewer.
 */
#include "editor/overview_walk.h"

#include "editor/overview.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "common/failure.h"
#include "common/fileview.h"
#include "common/helpline.h"
#include "common/protokol.h"
#include "editor/dataeditor.h"
#include "lang/checkrun.h"
#include "platform/cp1250.h"
#include "platform/uiport.h"
#include "tasks/itemnames.h"
#include "tasks/itemvalues.h"
#include "tasks/record.h"
#include "tasks/structure.h"
#include "tasks/taskdescr.h"
#include "tasks/taskrec.h"

namespace qvo::editor {
namespace {

// A cycle of this kind shows as a matrix: its data items are the columns,
// its repetitions the rows.
constexpr uint8_t kMatrixCycleKind = 2;

bool IsMatrix(const TTaskDescription& d, uint16_t counter) {
  return d.RecByte(counter, itemoff::kCCycleKind) == kMatrixCycleKind;
}

// Returns 0 when the parent is not a counter. A parent must have a smaller number than its item,
// so climbing from parent to parent always ends.
uint16_t ParentCounter(const TTaskDescription& d, uint16_t n) {
  const uint16_t p = d.Item(n).Parent;
  return p >= 1 && p < n && d.Item(p).Kind == 'C' ? p : 0;
}

// An item's own name (its alias when it has one), upper case, without the
// counter values in front.
std::string BareName(const TTaskDescription& d, uint16_t n) {
  std::string name = d.RecStr(n, itemoff::kAlias, 30);
  if (name.empty()) name = d.RecStr(n, itemoff::kName);
  for (char& c : name) c = char(Cp1250Upper(uint8_t(c)));
  return name;
}

// A cycle is named after its first data or relation item.
std::string CycleName(const TTaskDescription& d, uint16_t counter) {
  // The second condition ends the loop if n wraps to 0 after 65535. Items of nested cycles count
  // as well, so an outer cycle that begins with an inner one takes its name from the inner one's
  // first item.
  for (uint16_t n = uint16_t(counter + 1); n <= d.Count() && n > counter; ++n) {
    const char k = d.Item(n).Kind;
    if (k == ')' && d.Item(n).Parent == counter) break;
    if (std::string_view("DIMENQR").find(k) != std::string_view::npos) return BareName(d, n);
  }
  return {};
}

RelationKind RelationOf(char kind) {
  if (kind == 'N') return RelationKind::Invisible;
  if (kind == 'E' || kind == 'Q' || kind == 'R') return RelationKind::Visible;
  return RelationKind::None;
}

// Feeds the writer item by item; the walk runs the cycles.
class OverviewWalk {
 public:
  OverviewWalk(TTaskRec& task, OverviewWriter& writer) : task_(task), d_(task.Descr), w_(writer) {}

  // Compares the item's chain of counters and repetitions with that of the previous item; the
  // first level that differs decides which headings are due and whether the open matrix is
  // finished.
  void item(uint16_t n) {
    // The enclosing counters, outermost first, with their repetitions.
    std::vector<std::pair<uint16_t, int>> chain;
    for (uint16_t c = ParentCounter(d_, n); c != 0; c = ParentCounter(d_, c))
      chain.insert(chain.begin(), {c, std::max<int>(1, d_.Binding(c).Repetition)});
    // The innermost matrix the item lies in, if any; cycles inside it are its rows' parts.
    size_t matrixLevel = chain.size();
    for (size_t i = 0; i < chain.size(); ++i)
      if (IsMatrix(d_, chain[i].first)) {
        // The scan runs from the outside and stops at the first hit, so a matrix nested in another
        // adds its items to the outer one's rows.
        matrixLevel = i;
        break;
      }
    size_t same = 0;
    while (same < chain.size() && same < chain_.size() && chain[same] == chain_[same]) ++same;
    // A matrix ends where its items end, or where a cycle around it moves on.
    if (matrix_ && (matrixLevel >= chain.size() || chain[matrixLevel].first != matrix_ || same < matrixLevel)) flush();
    // With cycle 9 inside cycle 5, going from rounds (1, 2) to (2, 1) makes the outer level
    // differ, so both headings are written again. Levels from the matrix inwards get none.
    for (size_t i = same; i < chain.size() && i < matrixLevel; ++i)
      w_.cycle(CycleName(d_, chain[i].first), d_.Binding(chain[i].first).CounterValue);
    // Stored before the relation test, since the headings are already written; otherwise a hidden
    // item would cause them to be repeated for the next one.
    chain_ = chain;

    const char kind = d_.Item(n).Kind;
    const RelationKind relation = RelationOf(kind);
    if (!shows(relation)) return;
    OverviewValue v = value(n, kind);
    if (matrixLevel >= chain.size()) {
      w_.single(ItemName(task_, n), v, relation);
      return;
    }
    const uint16_t m = chain[matrixLevel].first;
    const int row = chain[matrixLevel].second;
    if (!matrix_) matrix_ = m;
    // Columns are collected during the first repetition alone. An inner cycle adds one column for
    // each of its repetitions, matching the cells it appends to the row.
    if (row == 1 && rows_.size() <= 1) columns_.push_back({BareName(d_, n), v.width});
    if (rows_.empty() || rowNo_ != row) {
      // The legend is read now because the counter's value moves on with the walk.
      rows_.push_back({d_.Binding(m).CounterValue, {}});
      rowNo_ = row;
    }
    // The cell keeps the address, not the bytes: they are read in flush, so the buffer must stay
    // in place and unchanged until then.
    rows_.back().cells.push_back(v);
  }

  // Must also be called after the walk, because no item follows to end the last matrix. After an
  // abort it writes nothing but still clears the gathered state.
  void flush() {
    if (matrix_ && !w_.aborted()) w_.matrix(columns_, rows_);
    matrix_ = 0;
    rowNo_ = 0;
    columns_.clear();
    rows_.clear();
  }

 private:
  // The writer makes the same test for single fields, but matrix cells carry no relation, so
  // hidden ones have to be kept out before they become columns.
  bool shows(RelationKind r) const {
    const OverviewOptions o = TaskOverviewOptions(task_);
    return r == RelationKind::None || (r == RelationKind::Visible ? o.visibleRelations : o.invisibleRelations);
  }

  OverviewValue value(uint16_t n, char kind) {
    OverviewValue v;
    uint16_t element = 0, length = 0;
    uint8_t decimals = 0;
    char type = 'C';
    int32_t offset = 0;
    uint8_t* address = nullptr;
    const bool data = kind == 'D' || kind == 'I' || kind == 'M';
    GetItemAddress(&task_, data ? TItemBufferKind::Record : TItemBufferKind::Relation, n, element, decimals, length,
                   type, offset, address);
    v.type = type;
    // A date shown as dd.mm.yyyy takes ten characters, whatever length the item has.
    v.width = type == 'D' ? std::max<int>(length, 10) : length;
    v.decimals = decimals;
    v.bytes = address;
    // Elements are numbered from 1, the rights from 0. An element without an entry gets 255, which
    // has all bits set and so hides nothing.
    v.rights = element >= 1 && element <= task_.ItemRights.size() ? task_.ItemRights[element - 1] : 255;
    if (data && element != 0) {
      const uint16_t field = TaskItemToDbField(&task_, element);
      // Relation items, and data items without a database field, keep the default '0' and show
      // their value.
      if (field != 0 && field != 0xFFFF) v.in = GetValIN(field);
    }
    return v;
  }

  TTaskRec& task_;
  TTaskDescription& d_;
  OverviewWriter& w_;
  std::vector<std::pair<uint16_t, int>> chain_;
  uint16_t matrix_ = 0;
  int rowNo_ = 0;
  std::vector<MatrixColumn> columns_;
  std::vector<MatrixRow> rows_;
};

}  // namespace

OverviewOptions TaskOverviewOptions(const TTaskRec& task) {
  OverviewOptions o;
  o.emptyMatrixRows = task.ListOptions[0] != 0;
  o.frameLines = task.ListOptions[1] != 0;
  o.visibleRelations = task.ListOptions[2] != 0;
  o.invisibleRelations = task.ListOptions[3] != 0;
  o.singleWidth = uint16_t(task.ListWidth);
  o.matrixWidth = task.ListLineLen;
  return o;
}

void SetTaskOverviewOptions(TTaskRec& task, const OverviewOptions& o) {
  task.ListOptions[0] = o.emptyMatrixRows;
  task.ListOptions[1] = o.frameLines;
  task.ListOptions[2] = o.visibleRelations;
  task.ListOptions[3] = o.invisibleRelations;
  // ListWidth is signed, so widths above 32767 are stored as negative numbers and come back
  // through the cast in TaskOverviewOptions: 40000 is kept as -25536 and read as 40000.
  task.ListWidth = int16_t(o.singleWidth);
  task.ListLineLen = o.matrixWidth;
}

void WriteRecordOverview(TProtokol& protocol) {
  TTaskRec* task = CurrentTask;
  if (!task || !task->Descr.Complete()) return;
  OverviewWriter writer(
      TaskOverviewOptions(*task),
      [&protocol](const std::string& line) { WriteProtokolLine(protocol, line, kProtScreen | kProtPrinter | kProtDisk, true, false); },
      [&protocol] { return TaskAbort != 0 || protocol.stopped; });
  OverviewWalk walk(*task, writer);
  TWalkCallbacks callbacks;
  // Counters are not among the kinds listed, so cycle headings arise in item from the chain of the
  // items inside.
  callbacks.Set("DIMENQR", [&walk, &writer](TTaskRec&, uint16_t n) {
    walk.item(n);
    // The writer can only fall silent; the walk itself has to be stopped here.
    if (writer.aborted()) WalkStop = 1;
  });
  WalkTaskDescription(*task, callbacks);
  walk.flush();
}

bool EditOverviewOptions(TTaskRec& task) {
  OverviewOptions o = TaskOverviewOptions(task);
  ui::FormRequest r;
  r.caption = Cz("Volba parametrů přehledného zobrazení věty");
  r.okCaption = "Ok";
  auto check = [](const char* label, bool on) {
    ui::FormField f;
    f.kind = ui::FormField::Check;
    f.label = Cz(label);
    f.value = on ? "1" : "0";
    return f;
  };
  auto number = [](const char* label, uint16_t value) {
    ui::FormField f;
    f.kind = ui::FormField::Number;
    f.label = Cz(label);
    f.value = std::to_string(value);
    f.maxLength = 5;
    f.minValue = 0;
    f.maxValue = 65535;
    return f;
  };
  // The answers are read by position below, so both lists must keep the same order. The frame-line
  // option is not offered and keeps its value from the task.
  r.fields = {check("Zobrazovat prázdné řádky matic ?", o.emptyMatrixRows),
              check("Zobrazení viditelných rel. polí ?", o.visibleRelations),
              check("Zobrazení neviditel. rel. polí ?", o.invisibleRelations),
              number("Šířka zobrazení pro samostat. pole :", o.singleWidth),
              number("Šířka zobrazení pro matice :", o.matrixWidth)};
  const std::optional<std::vector<std::string>> values = ui::Ui().AskForm(r);
  if (!values || values->size() < 5) return false;
  auto word = [](const std::string& text, uint16_t old) {
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    // Text without a leading number, or a number outside the range, leaves the old width: "abc"
    // and "70000" are ignored, "12x" gives 12.
    return end != text.c_str() && v >= 0 && v <= 65535 ? uint16_t(v) : old;
  };
  o.emptyMatrixRows = (*values)[0] == "1";
  o.visibleRelations = (*values)[1] == "1";
  o.invisibleRelations = (*values)[2] == "1";
  o.singleWidth = word((*values)[3], o.singleWidth);
  o.matrixWidth = word((*values)[4], o.matrixWidth);
  SetTaskOverviewOptions(task, o);
  return true;
}

void ShowRecordOverview(bool withDialog) {
  TTaskRec* task = CurrentTask;
  if (!task) return;
  const std::string helpLine = GetHelpLine();
  const OverviewOptions saved = TaskOverviewOptions(*task);
  // The options of one overview do not stay, nor does the abort that ends
  // it (its file could not be made, or its walk was stopped): the reason
  // was shown, and the editor's next command must not read it as its own.
  struct Restore {
    TTaskRec* task;
    OverviewOptions options;
    std::string helpLine;
    uint8_t abort;
    ~Restore() {
      SetTaskOverviewOptions(*task, options);
      SetHelpLine(helpLine);
      TaskAbort = abort;
    }
  } restore{task, saved, helpLine, TaskAbort};
  OverviewOptions o;
  o.invisibleRelations = withDialog;
  SetTaskOverviewOptions(*task, o);
  // The result is ignored on purpose: a cancelled dialog leaves the options just set, and the
  // overview is shown with them.
  if (withDialog) EditOverviewOptions(*task);
  // Must follow the dialog, which accepts widths down to 0.
  SetTaskOverviewOptions(*task, NormalizedOverviewOptions(TaskOverviewOptions(*task)));

  const std::string file = UserFolder + "TOSK.$TM";
  TProtokol protocol;
  SetProtokolFile(protocol, file, false);
  // Cleared first, so that an older message is not taken for a failure to open the file.
  ErrorText.clear();
  bool abort = false;
  OpenProtokol(protocol, false, &abort);
  if (!ErrorText.empty() || protocol.diskFd < 0) {
    ErrorText.clear();
    ShowErrorBox(Cz("Nelze založit přechodný soubor prohlížeče."));
    TaskAbort = 1;
    CloseProtokol(protocol);
    return;
  }
  WriteRecordOverview(protocol);
  CloseProtokol(protocol);
  ViewTextFile(Cz("Přehledné zobrazení věty"), file);
}

void InstallRecordOverview() {
  // The hooks let callers reach these functions without depending on the editor's walk; until this
  // runs, they are not set from here.
  EditorCommandHooks().ShowRecordOverview = [](bool withDialog) { ShowRecordOverview(withDialog); };
  // The qualified name is the hook, the plain one inside the lambda the function in this
  // namespace. Qualifying the inner call as well would make the hook call itself without end.
  qvo::WriteRecordOverview = [](TProtokol& protocol) { WriteRecordOverview(protocol); };
}

}  // namespace qvo::editor
