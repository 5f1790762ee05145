// An active task over a real TK3 complex for check runs: the task's
// definition, rights and library (full and reduced module from a task-builder
// description, plus a builder-made check program) are written below a base
// folder, the task is installed as the only active task, and records are
// added through the record layer.
//
//   CheckTask t;
//   t.fields = {{"ICO", 'C', 8}, {"OBRAT", 'I', 10}};
//   t.module.keys.push_back({"ICO", 8, 0});
//   t.program = CheckProgram(...).Member();
//   t.Write(base);  t.Activate(base);
//   t.Add({{"ICO", "00000001"}, {"OBRAT", "-5"}});
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "db/complex.h"
#include "testkit/module_builder.h"

namespace qvo::testkit {

// A record field: any type letter (B C D I O P R S X); the length is a
// text's characters or a number's digit count (0: the widest its type
// holds), a date and a logical take their size. Type '(' opens a cycle (name: the
// counter's start value, length: the repetitions, decimals 2: a matrix),
// ')' closes it.
struct CheckField {
  std::string name;
  char type = 'C';
  int length = 0;
  int decimals = 0;
  // A code list for the field: a selection window over the active task
  // CodeList (its index 1 by code, 2 by text) showing CodeColumns ("CIS.KOD",
  // ...), its rows filtered by the value of the field CodeFilter (empty:
  // none). One code-list task per task.
  std::string codeList;
  std::vector<std::string> codeColumns;
  std::string codeFilter;
  // A relation item (kind R) in place of a record field, its value in the
  // relation buffer: it fetches Linked ("CIS.NAZEV") from the code-list
  // task CodeList by the value of the field RelationKey, preceded in the
  // key by that of the field CodeFilter when one is named.
  std::string linked;
  std::string relationKey;
  // A relation into a dBASE table task: the index file it reads through and
  // the number of the table's field it fetches. A selection window over such
  // a task names its index files too: IndexFile by code, TextIndexFile by
  // text (empty: the same).
  std::string indexFile;
  std::string textIndexFile;
  uint16_t linkedField = 0;
  // A relation item that feeds a legend: the field whose cells it labels
  // (empty: none), its legend group (not 0) and its letter, the legend
  // column of the form's section the text goes to (1-based).
  std::string legendOf;
  uint8_t legendGroup = 1;
  uint8_t legendLetter = 1;
  // The item's kind: D, I or M for a record field, E, N, Q or R for a
  // relation item (Linked set); V makes a composite value of Parts.
  char kind = 'D';
  // A relation item's fetch mode: 0 the code's last record of its key, 1
  // the record valid on the validity date.
  uint8_t fetchMode = 0;
  std::string alias;
  // A data item's flags word (0x10 and 0x80 together: an edit of it
  // refreshes every relation item).
  uint16_t flags = 0;
  // The item's mask text, the picture its editor takes (empty: none).
  std::string mask;
  std::vector<VPartSpec> parts;
  // A composite value's parts named by their fields, in their order, after
  // Parts (the item numbers the task's description gives them).
  std::vector<std::string> partFields;
};

// A further subtask of a task's definition: its kind letter (K E I S P), its
// name, which is also its program's in the task's library (item P), and its
// item O (empty: none).
struct CheckSubtask {
  char kind = 'K';
  std::string name;
  std::string itemO;
  // Its caption (empty: "Podúloha <name>") and further items as they stand
  // in the definition, after the caption and before item P: letter, value.
  std::string caption;
  std::vector<std::pair<char, std::string>> items;
  // A text its program writes for every record, as an error, should it
  // ever run (empty: its program is the task's checks).
  std::string mark;
};

struct CheckTask {
  std::string name = "k";
  std::string period = "0712";
  std::string programName = "kontrola";
  std::vector<CheckField> fields;  // the record, in order
  TaskModuleBuilder module;        // keys and the rest; the description comes from Fields
  std::vector<uint8_t> program;  // the check program member ("period.programName", type 2)
  // The definition's V item: form archive, form file, periods per year
  // (written only when the archive or the periods are set).
  std::string formArchive, formFile;
  int periodsPerYear = 0;
  // Further subtasks of the definition, before and after the check
  // program's subtask (a check subtask before it is the task's check).
  std::vector<CheckSubtask> subtasksBefore, subtasksAfter;
  // The description identification the module carries for a linked task
  // (by name; none: zeros).
  std::vector<std::pair<std::string, std::array<int32_t, 2>>> linkedDescriptions;
  // The module names the task itself as its first linked task, as of its
  // own period (or of none when the task has none); module.identItems give
  // its items.
  bool linksItself = false;
  // Further programs of the library: name, member.
  std::vector<std::pair<std::string, std::vector<uint8_t>>> extraPrograms;
  // The data complex is a TK2 one (no IN flags), made on the first Activate.
  bool tk2 = false;
  // The definition's data item F (empty: the task's name), which may name a
  // folder below the task's ("data\\k").
  std::string dataItem;
  // The task's folder below the base (empty: the task's name); the program
  // finds the task by its definition there whatever the folder is called.
  std::string folder;
  std::string Folder() const { return folder.empty() ? name : folder; }
  // The library that the definition's items D and P name, relative to the
  // task's folder (empty: name.tlb there), which may be shared by several
  // tasks in a folder beside theirs ("..\\spol\\spol.tlb"): it holds the
  // members of every task written naming it. The task's own name.tlb is
  // written too, where the program looks for its module and programs.
  std::string library;
  // The definition's caption (empty: "Kontrolovaná úloha <name>") and its
  // item A (empty: none), written quoted whatever they hold.
  std::string caption, mail;
  // Further definitions beside the task's own, each named <copy>.tsk ("vyk.old"):
  // a task of that name with a caption of its own and nothing else.
  std::vector<std::string> copies;

  // Writes <folder>/name.tsk, .tka and .tlb below Base (ends in '/').
  void Write(const std::string& base);
  // Starts the engine with the record layer's ports, makes Base the task
  // base and user folder and installs "name.period" (a second task with
  // Also). False with the failure texts on stderr.
  bool Activate(const std::string& base, const CheckTask* also = nullptr);
  // The same with further tasks, installed in this order after this one.
  bool Activate(const std::string& base, const std::vector<const CheckTask*>& also);
  // The task's library path.
  std::string Library(const std::string& base) const { return base + Folder() + "/" + name + ".tlb"; }

  // Appends one record to the current task's complex: values by field name,
  // texts padded with blanks, numbers as decimal text, 'D' fields as
  // "dd.mm.yyyy" (empty: no date). False on failure.
  static bool Add(TDataComplex* c, const std::vector<std::pair<std::string, std::string>>& values);
  // Commits the added records.
  static bool Commit(TDataComplex* c);
  // Uninstalls every task and stops the engine.
  static void Deactivate();

  // Field N (1-based, records without cycles): its offset in the record
  // buffer (values from 4).
  int32_t Offset(int n) const;
  // The offset of the record field Name in the record buffer (-1: none);
  // relation items and composite values take no room, a cycle's fields
  // repeat.
  int32_t OffsetOf(const std::string& name) const;
  // The record length of a TK2 complex.
  int32_t Tk2RecordLength() const;
};

}  // namespace qvo::testkit
