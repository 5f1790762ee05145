#include "testkit/task_variants.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>

#include "common/dates.h"
#include "common/failure.h"
#include "db/dbfcursor.h"
#include "db/recordlayer.h"
#include "db/tests/complex_fixture.h"
#include "lang/evaluator.h"
#include "platform/cp1250.h"
#include "platform/files.h"
#include "tasks/activate.h"
#include "tasks/fieldaccess.h"
#include "tasks/formplaces.h"
#include "tasks/itemnames.h"
#include "tasks/record.h"
#include "tasks/taskrec.h"
#include "tasks/tests/task_data_fixture.h"
#include "testkit/online_program.h"
#include "testkit/dbf_headers.h"
#include "testkit/deftext.h"
#include "testkit/entryform.h"
#include "testkit/process.h"
#include "testkit/program_builder.h"
#include "testkit/sectionfile.h"
#include "testkit/statement_task.h"
#include "testkit/statementtext.h"
#include "testkit/tableblock.h"
#include "testkit/tsk_builder.h"

namespace qvo::testkit {
namespace {

enum : uint8_t { IF = 4, WRITELN = 10, ERROR = 17 };

CheckField Kind(const std::string& name, char type, int length, char kind) {
  CheckField f;
  f.name = name;
  f.type = type;
  f.length = length;
  f.kind = kind;
  return f;
}

// The identifier, the respondent code and the check flag every statement task has.
std::vector<CheckField> Head() { return {{"ICO", 'C', 8}, {"OBDOBI", 'C', 4}, {"IKV", 'C', 4}, {"KONTROLYOK", 'C', 1}}; }
// A cycle of 3 repetitions over a D and an I item.
std::vector<CheckField> Cycle() {
  return {{"01", '(', 3}, {"RA", 'C', 3}, Kind("RB", 'I', 4, 'I'), {"", ')', 0}};
}
std::vector<CheckField> Values() { return {{"FC", 'C', 10}, {"FI", 'I', 6}, {"FD", 'D', 4}, Kind("FK", 'C', 5, 'I')}; }

// A relation item of Kind fetching the code's name, keyed by KRAJ + Key.
CheckField Relation(const std::string& name, char kind, const std::string& key = "KOD") {
  CheckField f = Kind(name, 'C', 20, kind);
  f.codeList = "cis";
  f.linked = "CIS.NAZEV";
  f.relationKey = key;
  f.codeFilter = "KRAJ";
  return f;
}
// A field taking its code from "cis" among those of KRAJ; its selection
// window follows it.
CheckField CodedField(const std::string& name) {
  CheckField f = Kind(name, 'C', 4, 'D');
  f.codeList = "cis";
  f.codeColumns = {"CIS.KOD", "CIS.NAZEV"};
  f.codeFilter = "KRAJ";
  return f;
}
// KRAJ and the coded field KOD.
std::vector<CheckField> Coded() { return {{"KRAJ", 'C', 2}, CodedField("KOD")}; }

std::vector<CheckField> Join(std::initializer_list<std::vector<CheckField>> parts) {
  std::vector<CheckField> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

CheckTask Statements(const std::string& name, std::vector<CheckField> fields) {
  CheckTask t;
  t.name = name;
  t.fields = std::move(fields);
  t.module.identDef = "ICO+OBDOBI";
  t.module.keys.push_back({"ICO+OBDOBI", 12, 0});
  t.formArchive = name + ".zip";
  t.formFile = name + ".v01";
  return t;
}

TaskVariant Variant(const std::string& id, const std::string& what, std::vector<CheckField> fields) {
  TaskVariant v;
  v.id = id;
  v.what = what;
  v.tasks.push_back(Statements("vyk", std::move(fields)));
  v.statements = {{{"ICO", "25596641", "25596641"},
                   {"OBDOBI", "1203", "1203"},
                   {"FC", "alfa", "alfa"},
                   {"FI", "7", "7"},
                   {"FD", "24.12.2012", "24.12.2012"},
                   {"FK", "k1", "k1"},
                   {"01RA", "a1", "a1"},
                   {"01RB", "11", "11"},
                   {"02RA", "a2", "a2"},
                   {"02RB", "21", "21"}},
                  {{"ICO", "27082440", "27082440"},
                   {"OBDOBI", "1203", "1203"},
                   {"FC", "beta", "beta"},
                   {"FI", "150", "150"},
                   {"FD", "01.02.2013", "01.02.2013"},
                   {"FK", "k2", "k2"},
                   {"01RA", "b1", "b1"},
                   {"01RB", "12", "12"}}};
  v.placed = {"ICO", "OBDOBI", "FC", "FI", "FD", "FK"};
  v.sectionRows = {{"01RA", "01RB"}, {"02RA", "02RB"}, {"03RA", "03RB"}};
  v.reported = {1};
  return v;
}

// The statement task takes its codes from "cis", active before it.
TaskVariant WithCodes(TaskVariant v) {
  v.tasks.push_back(CodeListTask("cis"));
  v.codes = {{"01", "0001", "Alfa"}, {"01", "0002", "Beta"}, {"02", "0001", "Omega"}};
  v.statements[0].push_back({"KRAJ", "01", "01"});
  v.statements[0].push_back({"KOD", "0002", "0002"});
  v.statements[1].push_back({"KRAJ", "02", "02"});
  v.statements[1].push_back({"KOD", "0001", "0001"});
  v.placed.push_back("KOD");
  v.codedField = "KOD";
  v.codeNames = {"Beta", "Omega"};
  return v;
}

// A cycle of 3 repetitions whose counter names its fields as the form
// names a repeated section's cells ("L3OA101R01S01" ...): a D and an I item,
// the coded field Code ("S03") and the relation item Name that shows the
// code's name in the section's legend column.
std::vector<CheckField> LegendCycle(CheckField code, CheckField name) {
  name.legendOf = code.name;
  return {{"L3OA101R01", '(', 3}, {"S01", 'C', 3}, Kind("S02", 'I', 4, 'I'), code, name, {"", ')', 0}};
}

// The variant of a LegendCycle: the rows' values under the cells' names,
// the first statement's codes in its rows First, the second's Second, the
// names the first statement's rows show, and a code typed over the first.
TaskVariant WithLegendRows(TaskVariant v, const std::vector<std::string>& first,
                           const std::vector<std::string>& second, std::vector<std::string> names,
                           VariantValue change) {
  auto cell = [](size_t row, int column) {
    char name[16];
    std::snprintf(name, sizeof name, "L3OA101R%02dS%02d", int(row + 1), column);
    return std::string(name);
  };
  v.sectionRows.clear();
  for (size_t r = 0; r < 3; ++r) v.sectionRows.push_back({cell(r, 1), cell(r, 2), cell(r, 3)});
  for (auto& s : v.statements)
    for (VariantValue& x : s)
      if (x.field.size() == 4 && x.field[0] == '0' && x.field[2] == 'R')
        x.field = cell(size_t(x.field[1] - '1'), x.field[3] == 'A' ? 1 : 2);
  for (size_t r = 0; r < first.size(); ++r) v.statements[0].push_back({cell(r, 3), first[r], first[r]});
  for (size_t r = 0; r < second.size(); ++r) v.statements[1].push_back({cell(r, 3), second[r], second[r]});
  v.legendField = cell(0, 3);
  v.legendNames = std::move(names);
  change.field = v.legendField;
  v.legendChange = std::move(change);
  return v;
}

std::vector<TaskVariant> Describe() {
  std::vector<TaskVariant> out;
  out.push_back(Variant("Tk3", "TK3 data with IN flags", Join({Head(), Values(), Cycle()})));
  {
    TaskVariant v = Variant("Tk2", "TK2 data without IN flags", Join({Head(), Values(), Cycle()}));
    v.tasks[0].tk2 = true;
    out.push_back(std::move(v));
  }
  out.push_back(WithCodes(Variant("RelationFirst", "a relation item before every field",
                                  Join({{Relation("NAZ", 'R')}, Head(), Coded(), Values(), Cycle()}))));
  out.push_back(WithCodes(Variant(
      "RelationsBetween", "relation items E and N and the selection item between the fields",
      Join({Head(), Coded(), {Relation("NAZE", 'E')}, {Values()[0]}, {Relation("NAZN", 'N')},
            {Values()[1], Values()[2], Values()[3]}, Cycle()}))));
  out.push_back(WithCodes(Variant("RelationsAfter", "relation items Q and R after the fields",
                                  Join({Head(), Coded(), Values(), Cycle(), {Relation("NAZQ", 'Q')},
                                        {Relation("NAZR", 'R')}}))));
  {
    // The cycle holds a coded field and the relation item of its legend.
    TaskVariant v = WithLegendRows(WithCodes(Variant("CodesInCycle", "a coded field with a legend in a cycle",
                                                     Join({Head(), Coded(), Values(),
                                                           LegendCycle(CodedField("S03"), Relation("RN", 'R', "S03"))}))),
                                   {"0001", "0002"}, {"0001"}, {"Alfa", "Beta"}, {"", "0002", "Beta"});
    v.codedField = v.legendField;
    v.codeNames = {"Alfa", "Omega"};
    out.push_back(std::move(v));
  }
  {
    std::vector<CheckField> f = Join({Head(), Values(), Cycle()});
    f[4].alias = "POPIS";  // FC
    f[5].alias = "CISLO";  // FI
    f[6].kind = 'M';       // FD
    CheckField composite;
    composite.name = "SLOZENA";
    composite.kind = 'V';
    composite.parts = {{6, ""}, {0, " / "}, {7, ""}};
    f.insert(f.begin() + 8, composite);
    out.push_back(Variant("CompositeAndAliases", "a composite value, aliases and an M item", f));
  }
  {
    TaskVariant v = Variant("DuplicateKeys", "a second index with duplicate keys", Join({Head(), Values(), Cycle()}));
    v.tasks[0].module.keys.push_back({"FC", 10, 1});
    v.statements[1][2] = {"FC", "alfa", "alfa"};
    out.push_back(std::move(v));
  }
  {
    TaskVariant v = Variant("TouchingCells", "a table whose cells touch", Join({Head(), Values(), Cycle()}));
    v.cellGap = 0;
    out.push_back(std::move(v));
  }
  {
    TaskVariant v = Variant("CoverPage", "a form whose first page holds no field", Join({Head(), Values(), Cycle()}));
    v.formPage = 2;
    out.push_back(std::move(v));
  }
  {
    // TYP chooses the insert sheet: DB field 9, description item 10.
    TaskVariant v = Variant("CaseSheets", "insert sheets chosen by a CASE field",
                            Join({Head(), Values(), {{"TYP", 'C', 2}}, Cycle()}));
    TaskModuleBuilder& m = v.tasks[0].module;
    m.caseFieldNo = 9;
    m.caseFieldName = "TYP";
    m.caseItemNo = 10;
    m.caseValues = {"S1", "S2"};
    m.sheets.resize(2);
    v.statements[0].push_back({"TYP", "S1", "S1"});
    v.statements[1].push_back({"TYP", "S2", "S2"});
    v.placed.push_back("TYP");
    out.push_back(v);
    // The same with a form map of its own on each sheet.
    v.id = "CaseSheetMaps";
    v.what = "insert sheets each with its own form map";
    v.sheetMaps = true;
    // Each sheet's map names every place; where the places lie is the form's
    // (the folder writer's, or the editor fixture's map).
    for (ModuleSheet& s : m.sheets)
      for (const VariantPlace& p : VariantPlaces(v)) s.formNames.push_back(std::string(1, char(p.name.size())) + p.name);
    out.push_back(std::move(v));
  }
  {
    // KOD2 takes its code's name from a dBASE table through its index; so
    // does each row's code, its name in the legend column.
    auto fromTable = [](const std::string& name, const std::string& key) {
      CheckField f = Kind(name, 'C', 20, 'R');
      f.codeList = "cd";
      f.linked = "CD.NAZ";
      f.relationKey = key;
      f.indexFile = "cd.ndx";
      f.linkedField = 2;
      return f;
    };
    // KOD2 picks its code from the table, by KOD or by NAZ.
    CheckField code{"KOD2", 'C', 4};
    code.codeList = "cd";
    code.codeColumns = {"CD.KOD", "CD.NAZ"};
    code.indexFile = "cd.ndx";
    code.textIndexFile = "cdnaz.ndx";
    TaskVariant v = WithLegendRows(
        Variant("DbaseCodeList", "a code list and relation items over a linked dBASE table",
                Join({Head(), Values(), {code, fromTable("CN", "KOD2")},
                      LegendCycle({"S03", 'C', 4}, fromTable("RN", "S03"))})),
        {"0001", "0002"}, {"0002"}, {"prvni", "druha"}, {"", "0003", "treti"});
    v.dbaseCodes = {{"0001", "prvni"}, {"0002", "druha"}, {"0003", "treti"}};
    v.statements[0].push_back({"KOD2", "0002", "0002"});
    v.statements[1].push_back({"KOD2", "0001", "0001"});
    v.placed.push_back("KOD2");
    v.codedField = "KOD2";
    v.codeNames = {"druha", "prvni"};
    out.push_back(std::move(v));
  }
  {
    TaskVariant v = Variant("TkdOnlyBeside", "data described by its .tkd alone beside the statement task",
                            Join({Head(), Values(), Cycle()}));
    v.tkdOnly = {"p"};
    out.push_back(std::move(v));
  }
  {
    TaskVariant v = Variant("StatementSet", "two statement tasks of one set", Join({Head(), Values(), Cycle()}));
    v.tasks.push_back(Statements("vyk2", Join({Head(), Values(), Cycle()})));
    out.push_back(std::move(v));
  }
  // Only the statement task has a program, its check program.
  for (TaskVariant& v : out) {
    for (CheckTask& t : v.tasks) t.programName.clear();
    v.tasks[v.entry].programName = "kontrola";
  }
  return out;
}

bool Activate(const TaskVariant& v, const std::string& base) {
  std::vector<const CheckTask*> others;
  for (size_t i = 1; i < v.tasks.size(); ++i) others.push_back(&v.tasks[i]);
  std::vector<CheckTask> described(v.tkdOnly.size());
  for (size_t i = 0; i < v.tkdOnly.size(); ++i) {
    described[i].name = v.tkdOnly[i];
    described[i].period = "0";
    others.push_back(&described[i]);
  }
  CheckTask first = v.tasks[0];
  if (!first.Activate(base, others)) return false;
  // A code list that the statement task's module names, and data kept
  // beside the statements, are active beside the statement set, not members
  // of it.
  for (int n = 1; n <= ActiveTaskCount(); ++n)
    if (ActiveTask(n)->Name == "cis" ||
        std::find(v.tkdOnly.begin(), v.tkdOnly.end(), ActiveTask(n)->Name) != v.tkdOnly.end())
      ActiveTask(n)->InTaskSet = 0;
  ChangeCurrentTask(int(v.entry) + 1);
  if (!CurrentTask || CurrentTask->Name != v.Entry().name) {
    std::fprintf(stderr, "variant %s: the statement task is not current\n", v.id.c_str());
    return false;
  }
  return true;
}

}  // namespace

int LargeValueCheck(ProgramBuilder& pb, const CheckTask& t, const std::string& key, const std::string& value) {
  const int ref = pb.TaskRef(t.name, 0, t.period);
  auto field = [&](const std::string& name, uint8_t type) {
    char ty = 0;
    int32_t index = 0, offset = 0;
    uint8_t decimals = 0, length = 0;
    if (!GetDbFieldInfoByName(CurrentTask, name, ty, index, offset, decimals, length))
      throw std::runtime_error("check program field " + name);
    const uint16_t item = DbFieldToTaskItem(CurrentTask, uint16_t(index));
    return pb.TaskField(name, type, uint8_t(ref), item, uint32_t(offset), type == kTypeChar ? length : 0);
  };
  const int keyVar = field(key, kTypeChar);
  const int valueVar = field(value, kTypeLong);
  const int first = pb.Statement(IF, 0, pb.Expr({pb.Var(valueVar), pb.LitLong(100), ProgramBuilder::Op(kOpGt)}));
  pb.Statement(ERROR);
  const int text = pb.Expr({pb.LitText(Cz("Velké ") + value + " ")});
  pb.Expr({pb.Var(keyVar)});
  const int last = pb.Statement(WRITELN, 2, text);
  pb.SetTarget(first, uint16_t(first + 3));
  pb.TextBlock("*", Cz("Kontrola úlohy ") + t.name);
  return last;
}

std::vector<uint8_t> LargeValueCheckProgram(const CheckTask& t, const std::string& key, const std::string& value) {
  ProgramBuilder pb;
  pb.Sections(0, 0, LargeValueCheck(pb, t, key, value));
  return pb.Member();
}

std::vector<uint8_t> MarkingProgram(const CheckTask& t, const std::string& key, const std::string& mark) {
  ProgramBuilder pb;
  const int ref = pb.TaskRef(t.name, 0, t.period);
  char ty = 0;
  int32_t index = 0, offset = 0;
  uint8_t decimals = 0, length = 0;
  if (!GetDbFieldInfoByName(CurrentTask, key, ty, index, offset, decimals, length))
    throw std::runtime_error("marking program field " + key);
  const int keyVar = pb.TaskField(key, kTypeChar, uint8_t(ref), DbFieldToTaskItem(CurrentTask, uint16_t(index)),
                                  uint32_t(offset), length);
  pb.Statement(ERROR);
  const int text = pb.Expr({pb.LitText(Utf8ToCp1250(mark) + " ")});
  pb.Expr({pb.Var(keyVar)});
  const int last = pb.Statement(WRITELN, 2, text);
  pb.TextBlock("*", Utf8ToCp1250(mark));
  pb.Sections(0, 0, last);
  return pb.Member();
}

namespace {

// Appends a code valid from 2000 for ever to a code list whose validity
// fields are dates, texts of 7 ("cyymmdd") or 8 characters, or none.
bool AddCodeOfShape(TDataComplex* c, const std::string& kraj, const std::string& kod, const std::string& nazev,
                    const std::string& until) {
  const int32_t from = FindComplexField(c, "PLATIOD");
  if (from > 0 && c->Fields->Fields[size_t(from - 1)].Type == 'D') return AddCode(c, kraj, kod, nazev, 1, until);
  std::vector<std::pair<std::string, std::string>> values = {{"KRAJ", kraj}, {"KOD", kod}, {"NAZEV", nazev}, {"POCET", "1"}};
  if (from > 0) {
    // Dates as text: "cyymmdd" (c 1 for 20yy) or "yyyymmdd".
    const bool seven = c->Fields->Fields[size_t(from - 1)].Length == 7;
    values.emplace_back("PLATIOD", seven ? "1000101" : "20000101");
    if (until.size() == 10) {
      const std::string ymd = until.substr(6, 4) + until.substr(3, 2) + until.substr(0, 2);
      values.emplace_back("NEPLATIPO", seven ? (ymd[1] == '0' ? "1" : "0") + ymd.substr(2) : ymd);
    }
  }
  return CheckTask::Add(c, values);
}

}  // namespace

void GiveVariantPrograms(TaskVariant& v) {
  CheckTask& entry = v.tasks[v.entry];
  auto item = [](const char* field) {
    return DbFieldToTaskItem(CurrentTask, uint16_t(FindDbFieldByName(CurrentTask, field)));
  };
  // The task names one check program: the editor's on-line checks and
  // "Kontrola dat" both run it.
  OnlineProgramShape shape{item("FI"), false, true, item("OBDOBI")};
  if (v.fieldChecksAlone) {
    shape.checkAlone = true;
    for (const std::string& f : v.checkedFields) shape.alsoChecked.push_back(item(f.c_str()));
  } else {
    shape.recordSection = [&entry](ProgramBuilder& pb) { return LargeValueCheck(pb, entry, "ICO", "FI"); };
  }
  entry.program = OnlineStatementProgram(entry, shape);
  // Each further subtask runs a program of the same checks under its own name.
  for (const auto* list : {&entry.subtasksBefore, &entry.subtasksAfter})
    for (const CheckSubtask& s : *list)
      entry.extraPrograms.emplace_back(s.name, s.mark.empty() ? entry.program : MarkingProgram(entry, "ICO", s.mark));
  for (const auto& [name, build] : v.programs) entry.extraPrograms.emplace_back(name, build(entry));
}

namespace {

// Writes the task "d.vo" in each of Periods, a statement of its own in
// each, then opens each period again: one that holds another's statement
// too (the periods sharing a complex) fails the writing.
void WriteDottedPeriods(const std::vector<std::string>& periods, const std::string& folder) {
  auto task = [&](const std::string& period) {
    CheckTask t;
    t.name = "d.vo";
    t.period = period;
    t.fields = {{"ICO", 'C', 8}, {"NAZEV", 'C', 10}};
    t.module.keys.push_back({"ICO", 8, 0});
    t.Write(folder);  // the library's module of this period
    return t;
  };
  auto fail = [](const std::string& what) {
    const std::string text = Cp1250ToUtf8(DataErrorText);
    CheckTask::Deactivate();
    throw std::runtime_error("variant d.vo." + what + " " + text);
  };
  for (size_t i = 0; i < periods.size(); ++i) {
    if (!task(periods[i]).Activate(folder)) fail(periods[i] + " not activated");
    TDataComplex* c = CurrentTask->Complex.get();
    const std::string ico = "0000000" + std::to_string(i + 1);
    if (!CheckTask::Add(c, {{"ICO", ico}, {"NAZEV", periods[i]}}) || !CheckTask::Commit(c))
      fail(periods[i] + " statement not written");
    CheckTask::Deactivate();
  }
  for (const std::string& period : periods) {
    if (!task(period).Activate(folder)) fail(period + " not activated again");
    const int32_t n = RecCount(CurrentTask->Complex.get());
    if (n != 1) fail(period + " holds " + std::to_string(n) + " statements, not its own alone");
    CheckTask::Deactivate();
  }
}

// Writes the variant's tasks and data into Folder (ends in '/'); Finish
// may change the statement task while the tasks are active, before it is
// written.
void Build(TaskVariant v, const std::string& folder, const std::function<void(CheckTask&)>& finish = {}) {
  std::filesystem::create_directories(folder);
  if (!v.dottedPeriods.empty()) WriteDottedPeriods(v.dottedPeriods, folder);
  for (CheckTask& t : v.tasks) t.Write(folder);
  if (!v.dbaseCodes.empty()) {
    // The table task is reached through the statement task's links alone.
    const std::string cd = folder + "cd" + v.tableSuffix + "/";
    std::filesystem::create_directories(cd);
    WriteWholeFile(cd + "cd.tsk", TskWriter().Caption("Číselník").Item('D', "cd.ssd,cd").Item('F', "cd").Bytes());
    // With validity fields the table is PLATIOD, KOD, NAZ, NEPLATIPO.
    const char shape = v.tableValidity;
    const uint8_t dated = shape == '7' ? 7 : 8;
    if (shape == '-') {
      if (testfix::WriteKodTable(cd + "cd.dbf", cd + "cd.ndx", 20) != 0) throw std::runtime_error("variant dBASE table");
    } else {
      const char type = shape == 'D' ? 'D' : 'C';
      WriteWholeFile(cd + "cd.dbf",
                     DbfHeader({{"PLATIOD", type, dated}, {"KOD", 'C', 4}, {"NAZ", 'C', 20}, {"NEPLATIPO", type, dated}}));
      if (v.tableIndexDated && type == 'C')
        WriteWholeFile(cd + "cd.ndx", NdxHeader(uint16_t(4 + dated), 20, "KOD+NEPLATIPO"));
      else
        WriteWholeFile(cd + "cd.ndx", NdxHeader(4, 40, "KOD"));
    }
    WriteWholeFile(cd + "cdnaz.ndx", NdxHeader(20, 16, "NAZ"));
    // The table cursor writes through the engine's record layer.
    if (!testfix::ResetRecordLayerWorld()) throw std::runtime_error("variant engine");
    TDbfCursor cur;
    cur.OpenTable(platform::PathFromOs(cd + "cd.dbf"));
    cur.AddIndex(platform::PathFromOs(cd + "cd.ndx"));
    cur.AddIndex(platform::PathFromOs(cd + "cdnaz.ndx"));
    if (!DataErrorText.empty() || cur.Record.Buffer.empty())
      throw std::runtime_error("variant dBASE table: " + Cp1250ToUtf8(DataErrorText));
    // A "yyyymmdd" date in the fields' form: "cyymmdd" for C 7.
    auto dated7 = [](const std::string& d) { return std::string(d.compare(0, 2, "19") == 0 ? "0" : "1") + d.substr(2); };
    for (size_t i = 0; i < v.dbaseCodes.size(); ++i) {
      const auto& [kod, naz] = v.dbaseCodes[i];
      std::string row = kod + naz;
      row.resize(24, ' ');
      // Valid from 2000 until 2030 unless the row has a period of its own.
      const auto period = i < v.dbasePeriods.size() ? v.dbasePeriods[i]
                                                    : std::pair<std::string, std::string>{"20000101", "20301231"};
      if (shape == '7') row = dated7(period.first) + row + dated7(period.second);
      if (shape == '8' || shape == 'D') row = period.first + row + period.second;
      cur.NewRecord();
      std::copy_n(row.data(), row.size(), cur.RecordBuffer() + 1);
      cur.MarkModified();
    }
    cur.Reread();
    cur.Done();
    if (!DataErrorText.empty()) throw std::runtime_error("variant dBASE codes: " + Cp1250ToUtf8(DataErrorText));
  }
  // The data a .tkd alone describes is made with the engine running, before
  // its task is first activated.
  TaskVariant first = v;
  first.tkdOnly.clear();
  if (!Activate(first, folder)) throw std::runtime_error("variant " + v.id + " not activated");
  for (const std::string& name : v.tkdOnly) {
    const std::string in = folder + name + v.tableSuffix + "/";
    std::filesystem::create_directories(in);
    WriteWholeFile(in + name + ".tsk", TskWriter().Caption("Popis").Item('F', name).Bytes());
    if (!testfix::WriteTkdOnlyData(platform::PathFromOs(in + name)))
      throw std::runtime_error("variant " + v.id + " .tkd");
  }
  GiveVariantPrograms(v);
  for (size_t n = 0; n < v.tasks.size(); ++n) {
    if (v.tasks[n].name != "cis") continue;
    TDataComplex* c = ActiveTask(int(n) + 1)->Complex.get();
    for (const auto& code : v.codes)
      if (!AddCodeOfShape(c, code[0], code[1], code[2], v.codesUntil)) throw std::runtime_error("variant code");
    CheckTask::Commit(c);
  }
  // Every statement task of the set holds the statements, as far as it has
  // their fields; a period of 6 characters carries its century.
  for (size_t n = 0; n < v.tasks.size(); ++n) {
    if (v.tasks[n].name == "cis") continue;
    TDataComplex* c = ActiveTask(int(n) + 1)->Complex.get();
    const int32_t obdobi = FindComplexField(c, "OBDOBI");
    const bool longPeriod = obdobi > 0 && c->Fields->Fields[size_t(obdobi - 1)].Length == 6;
    for (const auto& s : v.statements) {
      std::vector<std::pair<std::string, std::string>> values;
      for (const VariantValue& x : s) {
        if (FindComplexField(c, x.field) <= 0) continue;
        if (x.field == "OBDOBI" && longPeriod && x.value.size() == 4)
          values.emplace_back(x.field, std::to_string(ExpandTwoDigitYear(std::stoi(x.value.substr(0, 2))) / 100) + x.value);
        else
          values.emplace_back(x.field, x.value);
      }
      if (!CheckTask::Add(c, values))
        throw std::runtime_error("variant " + v.id + " statement: " + Cp1250ToUtf8(DataErrorText));
    }
    if (!CheckTask::Commit(c)) throw std::runtime_error("variant " + v.id + " commit");
  }
  if (!finish) {
    CheckTask::Deactivate();
    ResetFailureState();
    v.tasks[v.entry].Write(folder);
    return;
  }
  for (size_t n = 0; n < v.tasks.size(); ++n) {
    if (v.tasks[n].name == "cis") continue;
    ChangeCurrentTask(int(n) + 1);
    finish(v.tasks[n]);
  }
  CheckTask::Deactivate();
  ResetFailureState();
  for (CheckTask& t : v.tasks)
    if (t.name != "cis") t.Write(folder);
}

// The folder of the running test program and its file name; empty where
// it cannot be told.
std::pair<std::string, std::string> ProgramFolder() {
  std::error_code e;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", e);
  if (e || exe.empty()) return {};
  return {exe.parent_path().string() + "/", exe.filename().string()};
}

void BuildAll(const std::vector<TaskVariant>& variants, const std::string& root) {
  for (const TaskVariant& v : variants) Build(v, root + v.id + "/");
}

// The variants' folders are kept beside the test program, one set per build
// of the program (its size and time stamp name it), so that the test
// processes of one build (the test runner starts one per test) build them
// once between them; a lock lets one process build while the others wait.
struct Family {
  std::vector<TaskVariant> variants = Describe();
  std::unique_ptr<TempDir> temp;
  std::string root;  // ends in '/'
  Family() {
    namespace fs = std::filesystem;
    const auto [folder, program] = ProgramFolder();
    struct stat st {};
    if (folder.empty() || ::stat((folder + program).c_str(), &st) != 0) {
      temp = std::make_unique<TempDir>();
      root = temp->path();
      BuildAll(variants, root);
      return;
    }
    const std::string kept = folder + "task_variants/";
    const std::string stem = program + "-";
    const std::string name = stem + std::to_string(st.st_size) + "-" + std::to_string(st.st_mtim.tv_sec) + "." +
                             std::to_string(st.st_mtim.tv_nsec);
    root = kept + name + "/";
    std::error_code e;
    fs::create_directories(kept, e);
    const int lock = ::open((kept + program + ".lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
    if (lock >= 0) ::flock(lock, LOCK_EX);
    if (!fs::exists(root + ".complete", e)) {
      // The sets of earlier builds of this program go.
      for (const fs::directory_entry& d : fs::directory_iterator(kept, e))
        if (d.path().filename().string().rfind(stem, 0) == 0) fs::remove_all(d.path(), e);
      const std::string part = kept + name + ".part/";
      fs::remove_all(part, e);
      try {
        // Built in a short temporary folder (the task layer cuts file names
        // at 80 characters), then kept.
        TempDir work;
        BuildAll(variants, work.path());
        fs::copy(work.path(), part, fs::copy_options::recursive);
      } catch (...) {
        if (lock >= 0) ::close(lock);
        throw;
      }
      WriteWholeFile(part + ".complete", "");
      fs::rename(kept + name + ".part", kept + name, e);
    }
    if (lock >= 0) ::close(lock);
  }
};

Family& TheFamily() {
  static Family f;
  return f;
}

}  // namespace

std::string TaskVariant::Shown(size_t statement, const std::string& field) const {
  for (const VariantValue& x : statements[statement])
    if (x.field == field) return x.shown;
  if (!Tk2()) return "";
  // A cycle's DB fields carry the repetition before the item's name.
  for (const CheckField& f : Entry().fields)
    if (f.name == field || (field.size() > 2 && f.name == field.substr(2))) return f.type == 'I' ? "0" : "";
  return "";
}

std::vector<std::string> TaskVariant::PickerCodes() const {
  std::vector<std::string> out;
  for (const auto& [kod, naz] : dbaseCodes) out.push_back(kod);
  if (dbaseCodes.empty())
    for (const auto& c : codes)
      if (c[0] == "01") out.push_back(c[1]);
  return out;
}

const std::vector<TaskVariant>& TaskVariants() { return TheFamily().variants; }

const TaskVariant& FindTaskVariant(const std::string& id) {
  for (const TaskVariant& v : TaskVariants())
    if (v.id == id) return v;
  throw std::invalid_argument("no task variant " + id);
}

std::vector<std::string> TaskVariantIds(bool (*with)(const TaskVariant&)) {
  // The ids without building the family: a test program's parameters are
  // made before any test runs.
  std::vector<std::string> ids;
  for (const TaskVariant& v : Describe())
    if (!with || with(v)) ids.push_back(v.id);
  return ids;
}

namespace {
TaskVariant FindDescribed(const std::string& id) {
  for (TaskVariant& v : Describe())
    if (v.id == id) return v;
  throw std::invalid_argument("no task variant " + id);
}
}  // namespace

void WriteTaskVariant(TaskVariant v, const std::string& folder, const std::function<void(CheckTask&)>& finish) {
  Build(std::move(v), folder, finish);
}

void WriteTaskVariant(const std::string& id, const std::string& folder,
                      const std::function<void(TaskVariant&)>& change, const std::function<void(CheckTask&)>& finish) {
  for (TaskVariant& v : Describe())
    if (v.id == id) {
      if (change) change(v);
      Build(std::move(v), folder, finish);
      return;
    }
  throw std::invalid_argument("no task variant " + id);
}

bool ActivateVariant(const TaskVariant& v, const std::string& base) {
  namespace fs = std::filesystem;
  std::error_code e;
  fs::copy(TheFamily().root + v.id, base, fs::copy_options::recursive | fs::copy_options::overwrite_existing, e);
  if (e) {
    std::fprintf(stderr, "variant %s not copied: %s\n", v.id.c_str(), e.message().c_str());
    return false;
  }
  return Activate(v, base);
}

bool ActivateCopiedVariant(const TaskVariant& v, const std::string& base) { return Activate(v, base); }

}  // namespace qvo::testkit

namespace qvo::testkit {

namespace {

// A classic section with a legend column: the legend column, the row
// numbers and the data columns (15 mm each) below one heading row of 10
// mm, rows of 6 mm; the legend takes 40 per cent of the section's width.
constexpr float kClassicColumn = 15, kClassicHeading = 10, kClassicRow = 6;
constexpr int kClassicLegendPercent = 40;
float ClassicWidth(size_t columns) { return kClassicColumn * float(columns + 1) * 100 / (100 - kClassicLegendPercent); }
float ClassicLegendWidth(size_t columns) { return ClassicWidth(columns) * kClassicLegendPercent / 100; }

}  // namespace

std::vector<VariantPlace> VariantPlaces(const TaskVariant& v) {
  std::vector<VariantPlace> out;
  for (size_t i = 0; i < v.placed.size(); ++i)
    out.push_back({v.placed[i], v.formPage, 0, 0, 20, float(10 + 10 * i), 30, 5, v.placed[i]});
  const float top = float(20 + 10 * v.placed.size());
  const std::string rows = std::to_string(v.sectionRows.size());
  for (size_t r = 0; r < v.sectionRows.size(); ++r)
    for (size_t c = 0; c < v.sectionRows[r].size(); ++c) {
      char name[32];
      std::snprintf(name, sizeof name, "L%sOA101R%02dS%02d", rows.c_str(), int(r + 1), int(c + 1));
      if (HasLegends(v)) {
        // The cells of a classic section whose heading begins below Top:
        // after the legend column and the row numbers, below the heading
        // and the designation row.
        out.push_back({name, v.formPage, int(r + 1), int(c + 1),
                       20 + ClassicLegendWidth(v.sectionRows[r].size()) + kClassicColumn * float(c + 1),
                       top + kClassicHeading + kClassicRow * float(r + 1), kClassicColumn, kClassicRow,
                       v.sectionRows[r][c]});
        continue;
      }
      out.push_back({name, v.formPage, int(r + 1), int(c + 1), 20 + (15 + v.cellGap) * float(c),
                     top + float(10 * r), 15, 5, v.sectionRows[r][c]});
    }
  return out;
}

VariantPlace VariantLegendPlace(const TaskVariant& v, int row) {
  // Left of the row's first cell: the row numbers, and before them the
  // legend column from the section's left edge.
  for (const VariantPlace& p : VariantPlaces(v))
    if (p.row == row && p.column == 1) {
      const float width = ClassicLegendWidth(v.sectionRows[size_t(row - 1)].size());
      return {"", p.page, row, 0, p.left - kClassicColumn - width, p.top, width, p.height, ""};
    }
  return {};
}

std::vector<VariantPlace> VariantTaskPlaces(const TaskVariant& v, const CheckTask& task,
                                            const std::function<bool(const std::string&)>& has) {
  const bool entry = task.name == v.Entry().name;
  std::vector<VariantPlace> own;
  // Asked of the task's record: a section's cells are named by their rows,
  // not as the definition names the section's fields.
  for (VariantPlace p : VariantPlaces(v)) {
    if (!has(p.field)) continue;
    if (!entry) p.page = 1;
    own.push_back(p);
  }
  if (entry) return own;
  // Its own layout: the same boxes, the single fields in them the other way
  // round (a section's cells keep their rows and columns).
  if (v.ownForms) {
    const size_t singles = size_t(std::find_if(own.begin(), own.end(), [](const VariantPlace& p) { return p.row != 0; }) -
                                  own.begin());
    for (size_t i = 0; i < singles / 2; ++i) {
      std::swap(own[i].name, own[singles - 1 - i].name);
      std::swap(own[i].field, own[singles - 1 - i].field);
    }
  }
  return own;
}

std::string VariantFormTitle(const TaskVariant& v, const CheckTask& task) {
  return v.ownForms ? v.what + " " + task.name : v.what;
}

namespace {

namespace dt = deftext;

// A statement form of Pages pages holding the places: each single field a
// table of one cell at its box, the section's cells one table of their rows
// and columns (as wide as its cells with the gaps between them), the title
// on the first page. The object code of each place (the form library
// numbers a page's objects top to bottom, then left to right, 64 apart).
struct VariantFormFile {
  std::string text;
  std::vector<int16_t> objects;
};
VariantFormFile VariantForm(const std::string& ident, const std::string& title, int pages,
                            const std::vector<VariantPlace>& places, bool classic) {
  dt::Statement s = entryform::StatementHead(ident, title);
  s.pages.resize(size_t(std::max(pages, 1)));
  VariantFormFile out;
  out.objects.resize(places.size());
  for (int page = 1; page <= int(s.pages.size()); ++page) {
    struct Object {
      float y, x;
      std::string text;
      std::vector<size_t> places;
    };
    std::vector<Object> objects;
    if (page == 1) objects.push_back({2, 60, dt::TextAt(60, 2, Utf8ToCp1250(title), 140, 6), {}});
    Object section{0, 0, "", {}};
    float right = 0, bottom = 0;
    int rows = 0, columns = 0;
    for (size_t i = 0; i < places.size(); ++i) {
      const VariantPlace& p = places[i];
      if (p.page != page) continue;
      if (p.row == 0) {
        table::Table t;
        t.common.x = p.left, t.common.y = p.top, t.common.w = p.width, t.common.h = p.height;
        table::Field one;
        one.number = 1;
        t.fields = {one};
        objects.push_back({p.top, p.left, table::TableBlock(t), {i}});
        continue;
      }
      if (section.places.empty()) section.y = p.top, section.x = p.left;
      section.y = std::min(section.y, p.top);
      section.x = std::min(section.x, p.left);
      right = std::max(right, p.left + p.width);
      bottom = std::max(bottom, p.top + p.height);
      rows = std::max(rows, p.row);
      columns = std::max(columns, p.column);
      section.places.push_back(i);
    }
    if (!section.places.empty() && classic) {
      // The cells' section: its legend column and row numbers before
      // them, its heading row and its designation row above them, at its
      // natural size.
      const float legend = ClassicLegendWidth(size_t(columns));
      section.x -= legend + kClassicColumn;
      section.y -= kClassicHeading + kClassicRow;
      section::Shape shape;
      shape.ident = "A101";
      shape.nazev = "Oddíl s legendou";
      shape.radku = rows;
      shape.slpcu = columns;
      shape.predsl = 0;
      shape.legSlo = kClassicLegendPercent;
      shape.vysRad = kClassicRow;
      shape.sirOdd = ClassicWidth(size_t(columns));
      section::OddilKeys keys;
      keys.inlineValue = section::SectionText(shape);
      section.text = section::OddilBlock(
          dt::Box(section.x, section.y, shape.sirOdd, kClassicHeading + kClassicRow * float(rows + 1) + 5), keys);
      objects.push_back(section);
    } else if (!section.places.empty()) {
      table::Table t;
      t.common.x = section.x, t.common.y = section.y, t.common.w = right - section.x, t.common.h = bottom - section.y;
      t.col = columns;
      t.lin = rows;
      // The columns begin where the cells do.
      const float gap = columns > 1 ? (right - section.x - 15 * float(columns)) / float(columns - 1) : 0;
      const float width = right - section.x;
      t.relS.assign(size_t(columns), (15 + gap) / width);
      t.relS.back() = 15 / width;
      for (int n = 1; n <= rows * columns; ++n) {
        table::Field f;
        f.number = n;
        t.fields.push_back(f);
      }
      section.text = table::TableBlock(t);
      objects.push_back(section);
    }
    std::stable_sort(objects.begin(), objects.end(),
                     [](const Object& a, const Object& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
    for (size_t k = 0; k < objects.size(); ++k) {
      s.pages[size_t(page - 1)].objects += objects[k].text;
      for (size_t i : objects[k].places) out.objects[i] = int16_t((k + 1) * 64);
    }
  }
  out.text = dt::StatementText(s);
  return out;
}

// The level of each place of Module's form map and its legend columns,
// built from the current task's description as the module's translator
// builds them.
void ModuleLegends(TaskModuleBuilder& m) {
  TTaskRec* t = CurrentTask;
  std::vector<uint8_t> names(m.formNames.size() * kPlaceNameSize), places(m.formPlaces.size() * kPlaceSize);
  for (size_t i = 0; i < m.formNames.size(); ++i) {
    std::copy(m.formNames[i].begin(), m.formNames[i].end(), names.begin() + long(i * kPlaceNameSize));
    std::copy(m.formPlaces[i].begin(), m.formPlaces[i].end(), places.begin() + long(i * kPlaceSize));
  }
  SetPlaceNames(t, names);
  SetFieldPlaces(t, places);
  SetPlaceCapacity(t, int16_t(m.formNames.size()));
  SetFieldPlaceCount(t, int16_t(m.formNames.size()));
  BuildLegendTables(t);
  const std::vector<uint8_t>* levels = GetPlaceLevels(t);
  const std::vector<uint8_t>* columns = GetLegendColumns(t);
  if (!DataErrorText.empty() || !levels || !columns || GetLegendColumnCount(t) == 0)
    throw std::runtime_error("variant legends: " + Cp1250ToUtf8(DataErrorText));
  m.formLevels.clear();
  for (size_t i = 0; i < m.formNames.size(); ++i)
    m.formLevels.emplace_back(levels->begin() + long(i * kLevelSize), levels->begin() + long((i + 1) * kLevelSize));
  m.legendColumns.clear();
  for (size_t i = 0; i < GetLegendColumnCount(t); ++i)
    m.legendColumns.emplace_back(columns->begin() + long(i * kLegendColumnSize),
                                 columns->begin() + long((i + 1) * kLegendColumnSize));
}

// The form of the set's statement task T, which is current, and its
// places: the module's place names and places, and the single fields' as
// a map's text.
struct TaskFormMap {
  std::string text;
  std::vector<std::string> names, bytes;
  std::string map = "mapa\r\n";
};
TaskFormMap TaskForm(const TaskVariant& v, const CheckTask& t) {
  const bool entry = t.name == v.Entry().name;
  // The places of the fields this task has, on the form it shows them on.
  const std::vector<VariantPlace> own =
      VariantTaskPlaces(v, t, [](const std::string& field) { return FindDbFieldByName(CurrentTask, field) > 0; });
  std::string ident = "FORM";
  if (v.ownForms) {
    ident = t.formFile.substr(0, t.formFile.find('.'));
    for (char& c : ident) c = c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
  }
  const bool classic = HasLegends(v);
  const VariantFormFile form = VariantForm(ident, VariantFormTitle(v, t), entry ? v.formPage : 1, own, classic);
  TaskFormMap out;
  out.text = form.text;
  for (size_t i = 0; i < own.size(); ++i) {
    TFormFieldPlace p;
    p.Page = int16_t(own[i].page);
    p.Object = form.objects[i];
    // A table's cells are addressed from row and column 0, a classic
    // section's data rows from 1 below its designation row and its data
    // columns from 1 after its row numbers.
    const int shift = classic && own[i].row != 0 ? 0 : 1;
    p.Row = int16_t(std::max(own[i].row - shift, 0));
    p.Column = int16_t(std::max(own[i].column - shift, 0));
    p.Rect[0] = own[i].left;
    p.Rect[1] = own[i].top;
    p.Rect[2] = own[i].width;
    p.Rect[3] = own[i].height;
    p.DbField = uint16_t(FindDbFieldByName(CurrentTask, own[i].field));
    std::string place(kPlaceSize, '\0');
    p.Encode(reinterpret_cast<uint8_t*>(place.data()));
    out.names.push_back(std::string(1, char(own[i].name.size())) + own[i].name);
    out.bytes.push_back(place);
    char line[160];
    std::snprintf(line, sizeof line, "%s %d %d %d %d %g %g %g %g;\r\n", own[i].field.c_str(), p.Page, p.Object,
                  p.Row, p.Column, p.Rect[0], p.Rect[1], p.Rect[2], p.Rect[3]);
    if (own[i].row == 0) out.map += line;
  }
  return out;
}

}  // namespace

void WriteVariantFolder(const std::string& id, const std::string& folder, int moreCodes) {
  WriteVariantFolder(FindDescribed(id), folder, moreCodes);
}

void WriteVariantFolder(TaskVariant variant, const std::string& folder, int moreCodes) {
  TaskVariant written;
  std::vector<std::string> statementTasks;  // the set's, the entry's first
  std::vector<std::pair<std::string, std::string>> forms;  // archive below the folder, member text
  auto change = [&](TaskVariant& v) {
        // The program installs its tasks without a period.
        for (CheckTask& t : v.tasks) t.period.clear();
        statementTasks.push_back(v.Entry().name);
        for (CheckTask& t : v.tasks) {
          if (t.name == "cis") continue;
          if (&t != &v.Entry()) statementTasks.push_back(t.name);
          // Forms of their own keep their archives' and files' names.
          t.formArchive = t.Folder() + "/" + (v.ownForms ? t.formArchive : t.name + ".zip");
          if (!v.ownForms) t.formFile = "FORM.V01";
        }
        // Enough more codes to page through in each code list's picker.
        for (int n = 0; n < moreCodes; ++n) {
          char kod[12];
          std::snprintf(kod, sizeof kod, "%04d", 3 + n);
          if (!v.codes.empty()) v.codes.push_back({"01", kod, "Kód " + std::string(kod)});
          if (!v.dbaseCodes.empty()) v.dbaseCodes.push_back({kod, "kod " + std::string(kod)});
        }
        written = v;
      };
  auto finish = [&](CheckTask& t) {
        const TaskFormMap form = TaskForm(written, t);
        forms.push_back({t.formArchive, form.text});
        t.module.formNames = form.names;
        t.module.formPlaces = form.bytes;
        if (HasLegends(written)) ModuleLegends(t.module);
        for (ModuleSheet& s : t.module.sheets) {
          if (s.formNames.empty()) continue;
          s.formNames = form.names;
          s.formPlaces = form.bytes;
        }
        // A statement opened through its sheet's form part reads the
        // sheet's map beside the user folder.
        if (written.sheetMaps && t.name == statementTasks[0])
          for (const std::string& value : written.Entry().module.caseValues)
            WriteWholeFile(folder + value + ".wpo", ScrambledModuleText(form.map));
      };
  change(variant);
  Build(std::move(variant), folder, finish);
  // Each task's archive holds its own form where the form library looks for
  // a statement.
  for (size_t n = 0; n < forms.size(); ++n) {
    const CheckTask* t = nullptr;
    for (const CheckTask& x : written.tasks)
      if (x.formArchive == forms[n].first) t = &x;
    dt::WriteZip(folder + forms[n].first, {{"vyk/" + (t ? t->formFile : std::string("FORM.V01")), forms[n].second}});
  }
  std::string cfg = "JeIndDist=0\r\nRocnik='2012'\r\nUloha='" + statementTasks[0] + "','vy',''\r\n";
  for (size_t n = 1; n < statementTasks.size(); ++n) cfg += "SekUloha='" + statementTasks[n] + "'\r\n";
  WriteWholeFile(folder + "QVO.CFG", cfg);
  WriteWholeFile(folder + "QVO.PCF", "IcoProd='25596641'\r\nPorCisEx='" + statementTasks[0] + "',0\r\n");
  WriteWholeFile(folder + "win31sgr.cri", "");
  WriteWholeFile(folder + "win31sgr.cro", "");
}

void PlaceVariantForms(const TaskVariant& v, const std::string& folder,
                       const std::function<std::string(const std::string&)>& member) {
  const int current = CurrentTaskNo;
  for (size_t n = 0; n < v.tasks.size(); ++n) {
    const CheckTask& t = v.tasks[n];
    if (t.name == "cis" || t.formArchive.empty()) continue;
    ChangeCurrentTask(int(n) + 1);
    const TaskFormMap form = TaskForm(v, t);
    std::string archive = t.formArchive;
    std::replace(archive.begin(), archive.end(), '\\', '/');
    dt::WriteZip(folder + archive, {{"vyk/" + (member ? member(t.formFile) : t.formFile), form.text}});
    std::vector<uint8_t> names(form.names.size() * kPlaceNameSize), places(form.bytes.size() * kPlaceSize);
    for (size_t i = 0; i < form.names.size(); ++i) {
      std::copy(form.names[i].begin(), form.names[i].end(), names.begin() + long(i * kPlaceNameSize));
      std::copy(form.bytes[i].begin(), form.bytes[i].end(), places.begin() + long(i * kPlaceSize));
    }
    SetPlaceNames(CurrentTask, names);
    SetFieldPlaces(CurrentTask, places);
    SetPlaceCapacity(CurrentTask, int16_t(form.names.size()));
    SetFieldPlaceCount(CurrentTask, int16_t(form.names.size()));
    if (HasLegends(v)) BuildLegendTables(CurrentTask);
  }
  ChangeCurrentTask(current);
}

}  // namespace qvo::testkit
