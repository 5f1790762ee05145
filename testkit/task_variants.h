// The family of statement tasks every road runs over: the kinds of data a
// statement task may have and the ways its items may lie, each variant with
// statements holding values and one check program "kontrola", which the
// task's definition names: the on-line program of testkit/online_program.h
// checking FI, its entry function asking for OBDOBI, whose per-record
// section reports a large FI in a check run. The variants' folders are written once per build of a test program (kept beside it, in
// task_variants/) and copied for each test, so that a road may change its
// data freely.
//
//   for (const TaskVariant& v : TaskVariants()) ...
//   ASSERT_TRUE(ActivateVariant(v, dir.path()));  // the statement task current
#pragma once
#include <functional>
#include <string>
#include <cstdint>
#include <utility>
#include <vector>

#include "testkit/check_task.h"

namespace qvo::testkit {

class ProgramBuilder;

// A value of a statement: the field, the value as CheckTask::Add takes it
// and the text the form shows for it.
struct VariantValue {
  std::string field, value, shown;
};

struct TaskVariant {
  std::string id;                  // a test name's suffix
  std::string what;                // what the variant is, for messages
  std::vector<CheckTask> tasks;    // active in this order
  // Tasks active after them whose data only their .tkd describes (KOD C 6
  // keyed, NAZEV C 20; definition without a library), with period "0".
  std::vector<std::string> tkdOnly;
  size_t entry = 0;                // the statement task among Tasks
  // The statements of the statement task, in key order; each has ICO and
  // OBDOBI first.
  std::vector<std::vector<VariantValue>> statements;
  // Codes of the code-list task "cis" when there is one: KRAJ, KOD, NAZEV;
  // the DB field that takes a code from it with a legend (the code's name
  // by its first relation item) and that name in each statement.
  std::vector<std::vector<std::string>> codes;
  // The date ("dd.mm.yyyy") until which every code is valid (empty: for ever).
  std::string codesUntil;
  std::string codedField;
  std::vector<std::string> codeNames;
  // A legend column before the repeated section's rows (the section is
  // then a classic section, its cells as the section lays them out): the
  // coded field of the section's first row whose code's name a relation
  // item shows there, the names shown beside the first statement's rows
  // (from row 1), and a code typed over its first row's with the name it
  // then shows.
  std::string legendField;
  std::vector<std::string> legendNames;
  VariantValue legendChange;
  // Rows (KOD C 4, NAZ C 20) of the dBASE table task "cd" with its indexes
  // "cd.ndx" on KOD and "cdnaz.ndx" on NAZ, which the statement task's
  // selection window and relation items read.
  std::vector<std::pair<std::string, std::string>> dbaseCodes;
  // The table's validity fields, valid from 2000 until 2030: PLATIOD first
  // and NEPLATIPO last, both D ('D'), C 7 "cyymmdd" ('7') or C 8
  // "yyyymmdd" ('8'); '-' none.
  char tableValidity = '-';
  // With validity fields, each row's PLATIOD and NEPLATIPO as "yyyymmdd",
  // by dbaseCodes' order (none: every row valid from 2000 until 2030).
  std::vector<std::pair<std::string, std::string>> dbasePeriods;
  // "cd.ndx" keys KOD+NEPLATIPO (validity fields of type C only: a date
  // field takes no part in a table's key).
  bool tableIndexDated = false;
  // Appended to the folder names of the table's task and of the tasks a
  // .tkd alone describes (".v.1": "cd.v.1"); the program finds a task by its
  // definition whatever its folder is called.
  std::string tableSuffix;
  // The entry task's fields with a place on the form, in the order of
  // the places (page 1, one below the other).
  std::vector<std::string> placed;
  // Each insert sheet has a form map of its own: the places are the
  // sheet's, and a statement opened through its form part (named by the
  // sheet's CASE value) reads them from "<value>.wpo".
  bool sheetMaps = false;
  // The form page that holds the places; the pages before it (a cover
  // page) hold none.
  int formPage = 1;
  // The repeated section below them: the cycle's DB fields by row, its
  // cells 15 mm wide with CellGap mm between them (0: they touch).
  float cellGap = 5;
  std::vector<std::vector<std::string>> sectionRows;
  // The check program reports every statement whose FI is above 100 as
  // "Velké FI <ICO>"; the statements it reports (indexes into Statements).
  std::vector<size_t> reported;
  // The check program is field checks alone, reaching each field only
  // through the check's parameter: FI's and those of CheckedFields (each
  // value at most 100 passes); it reports nothing in a check run.
  bool fieldChecksAlone = false;
  std::vector<std::string> checkedFields;
  // Each statement task of the set shows its page from a form of its own:
  // the form file its definition names (each of another name), titled by
  // the task, in its own archive; a further task lays its fields out in the
  // reverse of the statement task's order. Without it the set's tasks share
  // one form file name and the statement task's layout.
  bool ownForms = false;
  // A task "d.vo" beside the others, whose data name holds a dot, written
  // before they are activated with a statement of its own in each of these
  // periods; the writing fails unless each period then holds its own
  // statement alone (none: no such task).
  std::vector<std::string> dottedPeriods;
  // Further programs of the statement task's library: each one's name and
  // what builds its member, called while the task is current (its fields'
  // items and offsets are the active task's).
  std::vector<std::pair<std::string, std::function<std::vector<uint8_t>(const CheckTask&)>>> programs;

  const CheckTask& Entry() const { return tasks[entry]; }
  // The text the form shows for a DB field of a statement: its value's, or
  // for a field without one "" (TK2 data, which have no IN flags, show an
  // integer's 0).
  std::string Shown(size_t statement, const std::string& field) const;
  // The codes the coded field's picker offers on the first statement (of
  // region 01), in their order: the dBASE table's where the list is one.
  std::vector<std::string> PickerCodes() const;
  bool Tk2() const { return Entry().tk2; }
};

// Every variant, built on first use.
const std::vector<TaskVariant>& TaskVariants();
const TaskVariant& FindTaskVariant(const std::string& id);
// The variants' ids, for a parameterised test's values; With chooses those
// a road applies to (it sees the variants as described, before they are
// built).
std::vector<std::string> TaskVariantIds(bool (*with)(const TaskVariant&) = nullptr);
// Whether the statement task is one of a set of several statement tasks.
inline bool IsSet(const TaskVariant& v) {
  int statementTasks = 0;
  for (const CheckTask& t : v.tasks) statementTasks += t.name != "cis";
  return statementTasks > 1;
}
// Whether the statement task has a second index, with duplicate keys.
inline bool HasDuplicateKeys(const TaskVariant& v) {
  const auto& keys = v.Entry().module.keys;
  return keys.size() > 1 && keys[1].duplicates != 0;
}
inline bool HasSheetMaps(const TaskVariant& v) { return v.sheetMaps; }
// Whether the statement task has a coded field with a legend.
inline bool HasCodes(const TaskVariant& v) { return !v.codedField.empty(); }
// Whether its form shows a legend column beside the repeated section.
inline bool HasLegends(const TaskVariant& v) { return !v.legendField.empty(); }

// Writes the tasks and statements of the variant Id into Folder (ends in
// '/') as the family's folders are written, without building the family:
// Change may alter the variant first (its tasks' periods, more codes),
// Finish each statement task of the set while it is current, before it is
// written (a form map by DB field, say).
void WriteTaskVariant(const std::string& id, const std::string& folder,
                      const std::function<void(TaskVariant&)>& change = {},
                      const std::function<void(CheckTask&)>& finish = {});
// The same for a variant described elsewhere (a generated package): its
// statement task needs ICO, OBDOBI and FI. A statement value for a field a
// set's other task lacks is left out there, and a task whose OBDOBI has 6
// characters takes a 4-character period with its century.
void WriteTaskVariant(TaskVariant v, const std::string& folder,
                      const std::function<void(CheckTask&)>& finish = {});

// Gives the variant's statement task, which is current, its check program
// and its further subtasks' programs, as its folder is written with them.
void GiveVariantPrograms(TaskVariant& v);
// A check program of task T, which is current: every record whose LONG
// field Value is above 100 is an error, written as "Velké <Value> <Key>".
// LargeValueCheck writes that per-record section into PB (the number of its
// last statement).
int LargeValueCheck(ProgramBuilder& pb, const CheckTask& t, const std::string& key, const std::string& value);
std::vector<uint8_t> LargeValueCheckProgram(const CheckTask& t, const std::string& key, const std::string& value);
// A program of task T, which is current, that counts every record as an
// error and writes it as "<Mark> <Key>" (Mark in UTF-8): a run of it shows.
std::vector<uint8_t> MarkingProgram(const CheckTask& t, const std::string& key, const std::string& mark);

// A place of a statement task's form map: the map's name, the form page,
// the row and column of a repeated section's cell (0 for a single field),
// its box in millimetres and the record field it shows.
struct VariantPlace {
  std::string name;
  int page = 1, row = 0, column = 0;
  float left = 0, top = 0, width = 0, height = 0;
  std::string field;
};
// The places of the variant's statement task: its placed fields one below
// the other on the form page, then the repeated section's cells in rows
// below them (names "L<rows>OA101R<row>S<column>"). The pages before the
// form page hold none.
std::vector<VariantPlace> VariantPlaces(const TaskVariant& v);
// The places of the set's statement task Task on the form its folder
// holds: those of VariantPlaces whose fields Has (the task's record has a
// field of that name), on the statement task's pages, or for a further
// task on page 1 of its own form (with OwnForms in the reverse order).
std::vector<VariantPlace> VariantTaskPlaces(const TaskVariant& v, const CheckTask& task,
                                            const std::function<bool(const std::string&)>& has);
// The title of task Task's form.
std::string VariantFormTitle(const TaskVariant& v, const CheckTask& task);
// With the variant's tasks active, writes each statement task's form into
// the archive its definition names (resolved below Folder, which ends in
// '/') and puts its places on the active task, as its module's form map
// would: the form file and places of WriteVariantFolder. Member gives the
// name the archive holds a form file under (none: as the definition names it).
void PlaceVariantForms(const TaskVariant& v, const std::string& folder,
                       const std::function<std::string(const std::string&)>& member = {});
// Where the legend column of the repeated section's row Row (1-based)
// stands on the form page, for a variant with legends.
VariantPlace VariantLegendPlace(const TaskVariant& v, int row);

// Writes a folder the program starts in on the variant Id, to try it by
// hand or in a test of the program: the tasks and statements, each
// statement task's form with the places of VariantPlaces (a cover page
// before the form page, the repeated section as a table) compiled into its
// module and into each insert sheet's map ("<CASE value>.wpo" beside), the
// product configuration naming every statement task of the set, its state
// and the alphabet tables. MoreCodes adds that many codes of region 01 to
// every code list.
void WriteVariantFolder(const std::string& id, const std::string& folder, int moreCodes = 0);
void WriteVariantFolder(TaskVariant v, const std::string& folder, int moreCodes = 0);

// Copies the variant's folder (its tasks and their data) into Base (ends in
// '/') and activates its tasks there, the statement task current. False
// with the failure texts on stderr.
bool ActivateVariant(const TaskVariant& v, const std::string& base);
// The same over a copy made before (its files' rights changed, say).
bool ActivateCopiedVariant(const TaskVariant& v, const std::string& base);

}  // namespace qvo::testkit
