// Generated task packages (testkit/package_gen.h) taken along the program's
// roads: activation, the form panel's visits and typing, the relation items'
// fetches, the check run, the definition's subtasks, the on-line field
// checks, backup and restore, export and import, new statements, and task
// programs storing into arrays of fields and writing files they name. Each package runs in a
// child process, so that a halt is a finding like any other; a failing
// package is shrunk to the fewest steps that still fail the same road and
// written out as a folder the program starts in.
//
// CI runs a fixed number of seeds; QVO_GEN_COUNT=N (and QVO_GEN_SEED, the
// first seed) runs more, QVO_GEN_KNOWN_FAULTS=1 over the dimensions of the
// faults being mended too (testkit::KnownFaults): scripts/gen_packages.sh.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <numeric>
#include <optional>
#include <set>
#include <tuple>

#include "common/chars.h"
#include "common/config.h"
#include "common/dates.h"
#include "common/failure.h"
#include "common/filewrap.h"
#include "common/scramble.h"
#include "common/settings_keys.h"
#include "db/engine.h"
#include "db/fieldtext.h"
#include "db/recordlayer.h"
#include "db/restruct.h"
#include "editor/formlibport.h"
#include "editor/panelvalue.h"
#include "editor/statmanager.h"
#include "exchange/backup.h"
#include "exchange/export.h"
#include "exchange/formmaps.h"
#include "exchange/identindex.h"
#include "exchange/importarchive.h"
#include "exchange/newstatements.h"
#include "exchange/restore.h"
#include "formlib/formtable.h"
#include "formlib/kzor32.h"
#include "formlib/statement.h"
#include "formlib/ziparch.h"
#include "lang/checkrun.h"
#include "lang/programs.h"
#include "platform/cp1250.h"
#include "platform/files.h"
#include "platform/lebytes.h"
#include "platform/realcodec.h"
#include "platform/scripted_ui.h"
#include "shell/qvoparam.h"
#include "tasks/activate.h"
#include "tasks/fieldaccess.h"
#include "tasks/langport.h"
#include "tasks/editordef.h"
#include "tasks/formplaces.h"
#include "tasks/attach.h"
#include "tasks/links.h"
#include "tasks/module.h"
#include "tasks/record.h"
#include "tasks/statrecords.h"
#include "tasks/taskdef.h"
#include "tasks/taskdescr.h"
#include "tasks/taskrec.h"
#include "tasks/taskreg.h"
#include "editor/editorcommands.h"
#include "testkit/editor/statement_fixture.h"
#include "testkit/package_gen.h"
#include "testkit/process.h"
#include "testkit/rights.h"
#include "testkit/sequence.h"

namespace qvo {
namespace {

using testkit::GeneratedPackage;
using testkit::TaskVariant;

std::string Texts() { return Cp1250ToUtf8(ErrorText + (DataErrorText.empty() ? "" : " / " + DataErrorText)); }

// Every record of every active task in key order, whole.
// With AtFieldPlaces, every floating value as the export carries it: at its
// field's decimal places (a mask may let a value take more), read back as
// the nearest value of its type.
std::vector<std::string> Records(bool atFieldPlaces = false) {
  std::vector<std::string> out;
  TTaskRec* const saved = CurrentTask;
  for (uint16_t n = 1; n <= ActiveTaskCount(); ++n) {
    SetCurrentTask(ActiveTask(n));
    TDataComplex* c = CurrentTask->Complex.get();
    if (!c) continue;
    for (GoTop(c); !c->AtEnd; GoNext(c)) {
      std::string r(reinterpret_cast<const char*>(c->Buffer), size_t(c->RecordLength()));
      for (const TFieldDescr& f : atFieldPlaces && c->Fields ? c->Fields->Fields : std::vector<TFieldDescr>{}) {
        auto* v = reinterpret_cast<uint8_t*>(r.data()) + f.Offset;
        if (size_t(f.Offset) + size_t(FieldSizeByType(f.Type, f.Length)) > r.size()) continue;
        long double x = 0;
        if (f.Type == 'O') x = platform::DoubleFromBytes(v);
        else if (f.Type == 'S') x = platform::SingleFromBytes(v);
        else if (f.Type == 'R') x = platform::Real48ToDouble(v);
        else if (f.Type == 'X') x = platform::ExtendedToLongDouble(v);
        else continue;
        char text[128];
        std::snprintf(text, sizeof text, "%.*Lf", int(f.Decimals), x);
        if (f.Type == 'O') platform::DoubleToBytes(std::strtod(text, nullptr), v);
        else if (f.Type == 'S') platform::SingleToBytes(std::strtof(text, nullptr), v);
        else if (f.Type == 'R') (void)platform::DoubleToReal48(double(std::strtold(text, nullptr)), v);
        else platform::LongDoubleToExtended(std::strtold(text, nullptr), v);
      }
      out.push_back(ActiveTask(n)->Name + ":" + r);
    }
  }
  SetCurrentTask(saved);
  return out;
}

// The statement task's statements all take another FI, stored.
bool ChangeStatements() {
  TDataComplex* c = CurrentTask->Complex.get();
  const int32_t fi = FindComplexField(c, "FI");
  const int32_t value = 999;  // no generated FI
  for (GoTop(c); !c->AtEnd; GoNext(c)) {
    if (!PutComplexFieldValue(c, fi, reinterpret_cast<const uint8_t*>(&value))) return false;
    PostRecord(c);
  }
  return testkit::CheckTask::Commit(c);
}

// Where two lists of records first differ: the record and its bytes.
std::string Difference(const std::vector<std::string>& before, const std::vector<std::string>& after) {
  if (before.size() != after.size())
    return " (" + std::to_string(after.size()) + " records, were " + std::to_string(before.size()) + ")";
  auto hex = [](const std::string& r, size_t from, size_t to) {
    std::string out;
    for (size_t i = from; i < to && i < r.size(); ++i) {
      char b[4];
      std::snprintf(b, sizeof b, "%02x", uint8_t(r[i]));
      out += b;
    }
    return out;
  };
  for (size_t n = 0; n < before.size(); ++n) {
    if (before[n] == after[n]) continue;
    size_t at = 0;
    while (at < before[n].size() && at < after[n].size() && before[n][at] == after[n][at]) ++at;
    return " (record " + std::to_string(n + 1) + " from byte " + std::to_string(at) + ": " +
           hex(after[n], at, at + 16) + ", was " + hex(before[n], at, at + 16) + ")";
  }
  return "";
}

std::string Joined(const std::vector<std::string>& texts) {
  std::string out;
  for (const std::string& t : texts) out += "\n    " + t;
  return out;
}

// One road over the package built in Built: a fresh copy activated in a
// folder of its own, the road run, the tasks deactivated. A mismatch as
// "<road>: <what>".
class Roads {
 public:
  // Built: the package's folder; Work: where the roads' copies go.
  Roads(const GeneratedPackage& p, const std::string& built, const std::string& work)
      : p_(p), v_(p.Variant()), built_(built), work_(work) {}

  std::optional<std::string> Run() {
    int k = 0;
    for (auto road : {&Roads::Activation, &Roads::FieldVisits, &Roads::TypedValues, &Roads::RelationItems, &Roads::RelationEdits,
                      &Roads::CheckRun, &Roads::Subtasks, &Roads::SubtaskKinds, &Roads::OnlineChecks, &Roads::BackupRestore,
                      &Roads::ExportImport, &Roads::NewStatement, &Roads::DeleteAll, &Roads::Forms, &Roads::TaskVersion,
                      &Roads::OwnRelations, &Roads::DynamicForms,
                      &Roads::ArrayStores, &Roads::ProgramFiles}) {
      std::optional<std::string> failure;
      dir_ = work_ + "r" + std::to_string(++k) + "/";
      // A road the package has nothing for costs no copy.
      if ((road == &Roads::Subtasks && v_.Entry().subtasksBefore.empty() && v_.Entry().subtasksAfter.empty()) ||
          (road == &Roads::SubtaskKinds && OtherKinds().empty()) ||
          (road == &Roads::OnlineChecks && !v_.fieldChecksAlone) ||
          (road == &Roads::RelationEdits && !HasKeyedRelations()) || (road == &Roads::Forms && !v_.ownForms) ||
          (road == &Roads::TaskVersion && !Has(testkit::PackageStep::TaskVersion)) ||
          (road == &Roads::OwnRelations && OwnRelationItem().empty()) ||
          (road == &Roads::DynamicForms && !Has(testkit::PackageStep::DynamicForms)) ||
          (road == &Roads::ArrayStores && !Step(testkit::PackageStep::ArrayStore)) ||
          (road == &Roads::ProgramFiles && !Step(testkit::PackageStep::ProgramFile)))
        continue;
      {
        ui::ScriptedUi ui;
        ui_ = &ui;
        std::filesystem::copy(built_, dir_, std::filesystem::copy_options::recursive);
        // New statements asked for over data the user may only read.
        std::optional<testkit::WithoutRightsOverride> user;
        readOnly_ = road == &Roads::NewStatement && Has(testkit::PackageStep::ReadOnlyData);
        if (readOnly_) {
          for (const auto& e : std::filesystem::recursive_directory_iterator(dir_)) {
            std::string ext = e.path().extension().string();
            for (char& c : ext) c = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
            if (ext == ".tk3" || ext == ".tk2" || ext == ".tkx" || ext == ".dbf" || ext == ".ndx")
              std::filesystem::permissions(e.path(), std::filesystem::perms(0444));
          }
          user.emplace();
        }
        if (!testkit::ActivateCopiedVariant(v_, dir_))
          failure = "activation: the package's tasks were not made ready: " + Texts() + Joined(ui.MessageTexts());
        else
          failure = (this->*road)();
        testkit::CheckTask::Deactivate();
        FreeProgramParams();
        ResetKeySettings();
        ResetFailureState();
        ui_ = nullptr;
      }
      std::error_code e;
      std::filesystem::remove_all(dir_, e);
      if (failure) return failure;
    }
    return std::nullopt;
  }

 private:
  bool Has(testkit::PackageStep::Kind k) const {
    return std::any_of(p_.steps.begin(), p_.steps.end(), [k](const testkit::PackageStep& s) { return s.kind == k; });
  }

  // The package's step of Kind (nullptr: none).
  const testkit::PackageStep* Step(testkit::PackageStep::Kind k) const {
    for (const testkit::PackageStep& s : p_.steps)
      if (s.kind == k) return &s;
    return nullptr;
  }

  // Whether the statement task has relation items over the code list.
  bool HasKeyedRelations() const {
    const std::vector<GeneratedPackage::RelationShown> r = p_.Relations();
    return std::any_of(r.begin(), r.end(), [](const GeneratedPackage::RelationShown& s) { return !s.key.empty(); });
  }

  std::vector<std::string> Told() {
    std::vector<std::string> out = ui_->MessageTexts();
    ui_->Clear();
    return out;
  }

  // The statement task is current and ready; no text was shown.
  std::optional<std::string> Activation() {
    if (!CurrentTask || CurrentTask->Name != v_.Entry().name) return "activation: the statement task is not current";
    if (!ErrorText.empty() || !DataErrorText.empty()) return "activation: " + Texts();
    const std::vector<std::string> told = Told();
    if (!told.empty()) return "activation showed" + Joined(told);
    // Data that item F puts in a folder lie there.
    for (const testkit::CheckTask& t : v_.tasks) {
      if (t.dataItem.empty()) continue;
      std::string item = t.dataItem;
      std::replace(item.begin(), item.end(), '\\', '/');
      // In whatever case the package named it.
      const std::string data = dir_ + t.Folder() + "/" + item + t.period + (t.tk2 ? ".tk2" : ".tk3");
      if (!std::filesystem::exists(platform::ResolvePath(data))) return "activation: no data " + data;
    }
    return std::nullopt;
  }

  // The form panel's editor type of a field type, and whether the task's
  // data carry IN flags.
  static int EditorType(char type) {
    const std::string order = "CRI?DPXSOB";
    const size_t at = order.find(type);
    return at == std::string::npos ? 0 : int(at) + 1;
  }
  static bool Flags() { return CurrentTask->DataKind == kDataTk3; }
  // What the panel's editor shows for DB field M of the current record.
  // The picture the panel's editor of DB field M takes: its item's mask
  // text, a date's widened to a four-place year where the stored date would
  // read back in another century.
  static std::string Picture(int m) {
    TTaskRec* t = CurrentTask;
    const TFieldDescr& f = t->Complex->Fields->Fields[size_t(m - 1)];
    const TTaskDescription& d = t->Descr;
    std::string mask;
    for (uint16_t n = 1; n <= d.Count(); ++n) {
      const char k = d.Item(n).Kind;
      if ((k == 'D' || k == 'I' || k == 'M') && d.Item(n).Parent == 0 &&
          Cp1250UpperStr(d.RecStr(n, itemoff::kName, 30)) == Cp1250UpperStr(f.Name)) {
        mask = TaskTextItem(*t, d.RecWord(n, itemoff::kMaskText));
        break;
      }
    }
    const int type = EditorType(f.Type);
    std::string picture = editor::EditorPicture(type, mask);
    if (type != 5) return picture;
    if (picture.find_first_of("dD") == std::string::npos) picture = "dd.mm.yyyy";
    return editor::DateEditorPicture(picture, t->Complex->Buffer + f.Offset, Flags() ? GetValIN(m) : '0');
  }
  static std::string Load(int m) {
    const TFieldDescr& f = CurrentTask->Complex->Fields->Fields[size_t(m - 1)];
    const int type = EditorType(f.Type);
    std::string text = editor::LoadFieldText(type, Picture(m), editor::EditorValueSize(type, f.Length),
                                             CurrentTask->Complex->Buffer + f.Offset, Flags() ? GetValIN(m) : '0',
                                             f.Decimals);
    if (type == 1)
      while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }
  // The panel leaving DB field M with Text in its editor, loaded with Loaded.
  static bool Store(int m, const std::string& text, const std::string& loaded) {
    const TFieldDescr& f = CurrentTask->Complex->Fields->Fields[size_t(m - 1)];
    const int type = EditorType(f.Type);
    char in = Flags() ? GetValIN(m) : '0';
    const editor::StoreResult r = editor::StoreFieldText(type, Picture(m), editor::EditorValueSize(type, f.Length),
                                                         text, loaded, CurrentTask->Complex->Buffer + f.Offset, &in);
    if (r == editor::StoreResult::Invalid) return false;
    if (r == editor::StoreResult::Changed) {
      if (Flags()) SetValIN(m, in);
      MarkRecordModified(CurrentTask->Complex.get());
    }
    return true;
  }

  // Every field of every statement visited as the form panel visits it (its
  // editor loaded with the value, left untouched) changes no byte.
  std::optional<std::string> FieldVisits() {
    TDataComplex* c = CurrentTask->Complex.get();
    const std::vector<std::string> before = Records();
    std::string refused;
    for (int32_t rec = 1; rec <= RecCount(c); ++rec) {
      GotoRec(c, rec);
      for (int m = 1; m <= c->Fields->Count(); ++m) {
        const std::string loaded = Load(m);
        if (!Store(m, loaded, loaded)) refused += " " + c->Fields->Fields[size_t(m - 1)].Name;
      }
      PostRecord(c);
    }
    if (!testkit::CheckTask::Commit(c)) return "field visits: not stored " + Texts();
    if (!refused.empty()) return "field visits: the editor refused its own text in" + refused;
    const std::vector<std::string> after = Records();
    if (after != before) return "field visits: a visit changed the record" + Difference(before, after);
    return std::nullopt;
  }

  // A value typed into each field of the first statement is stored and
  // shown after the tasks are made ready again.
  std::optional<std::string> TypedValues() {
    TDataComplex* c = CurrentTask->Complex.get();
    if (RecCount(c) == 0) return std::nullopt;
    GotoRec(c, 1);
    std::vector<std::pair<int, std::string>> typed;
    for (int m = 1; m <= c->Fields->Count(); ++m) {
      const TFieldDescr& f = c->Fields->Fields[size_t(m - 1)];
      // The identifier stays: the statement is found by it.
      if (f.Name == "ICO" || f.Name == "OBDOBI" || f.Name.rfind("ID", 0) == 0) continue;
      std::string text, shown;
      // Typed as the field's picture lets it be.
      const std::string picture = Picture(m);
      switch (f.Name == "TYP" ? '*' : f.Type) {
        case '*': text = shown = "S2"; break;  // the CASE field takes a sheet's value
        case 'C':
          text = shown = std::string("typ\x9A" "a").substr(0, picture.empty() ? size_t(f.Length)
                                                                           : std::min(size_t(f.Length), picture.size()));
          break;
        case 'B': text = shown = "x"; break;
        case 'D': text = shown = DayNumToStr(picture, DateToDayNum(15, 3, 2011)); break;
        case 'I': text = shown = f.Length >= 2 ? "42" : "4"; break;
        default: {
          text = "3";
          const int places = picture.empty() ? f.Decimals : editor::PictureDecimals(picture);
          shown = places > 0 ? "3." + std::string(size_t(places), '0') : "3";
        }
      }
      if (!Store(m, text, Load(m))) return "typed values: " + f.Name + " refused [" + Cp1250ToUtf8(text) + "]";
      typed.emplace_back(m, shown);
    }
    PostRecord(c);
    if (!testkit::CheckTask::Commit(c)) return "typed values: not stored " + Texts();
    testkit::CheckTask::Deactivate();
    if (!testkit::ActivateCopiedVariant(v_, dir_))
      return "typed values: not made ready again " + Texts() + Joined(ui_->MessageTexts());
    c = CurrentTask->Complex.get();
    GotoRec(c, 1);
    for (const auto& [m, shown] : typed) {
      const std::string now = Load(m);
      if (now != shown)
        return "typed values: " + c->Fields->Fields[size_t(m - 1)].Name + " shows [" + Cp1250ToUtf8(now) +
               "], typed [" + Cp1250ToUtf8(shown) + "]";
    }
    return std::nullopt;
  }

  // Every relation item shows the field of the record its key names, or
  // the not-found mark; one inside a cycle does so in each of its rows.
  // The relation item of the current task named Name (0: none).
  static uint16_t RelationItem(const std::string& name) {
    TTaskRec* t = CurrentTask;
    uint16_t item = 0;
    for (uint16_t n = 1; n <= t->Descr.Count(); ++n) {
      const char k = t->Descr.Item(n).Kind;
      if ((k == 'E' || k == 'N' || k == 'Q' || k == 'R') &&
          (t->Descr.RecStr(n, itemoff::kAlias) == name || t->Descr.RecStr(n, itemoff::kName) == name))
        item = n;
    }
    return item;
  }
  // The Size bytes relation item Item shows in row Row of its cycle (0:
  // outside cycles).
  static std::string RelationShownIn(uint16_t item, int row, size_t size) {
    TTaskRec* t = CurrentTask;
    const uint8_t* value = t->Descr.Binding(item).Value;
    if (row > 0) {
      // The row's value lies a repetition's stride of the relation buffer
      // further for each row before it.
      const uint16_t cycle = t->Descr.Item(item).Parent;
      const int64_t at =
          t->Descr.RecLong(item, itemoff::kValueOffset) + int64_t(row - 1) * t->Descr.RecLong(cycle, itemoff::kCRelStride);
      value = at >= 0 && size_t(at) + size <= t->RelBuffer.size() ? t->RelBuffer.data() + at : nullptr;
    }
    return value ? std::string(reinterpret_cast<const char*>(value), size) : "";
  }

  std::optional<std::string> RelationItems() {
    TTaskRec* t = CurrentTask;
    TDataComplex* c = t->Complex.get();
    for (const GeneratedPackage::RelationShown& r : p_.Relations()) {
      const uint16_t item = RelationItem(r.item);
      if (item == 0) return "relation items: no item " + r.item;
      const std::string where = r.row ? " in row " + std::to_string(r.row) : "";
      for (size_t s = 0; s < r.shown.size(); ++s) {
        GotoRec(c, int32_t(s + 1));
        RefreshLinkedData(true);
        const std::string shown = RelationShownIn(item, r.row, r.shown[s].size());
        if (shown != r.shown[s])
          return "relation items: " + r.item + where + " of statement " + std::to_string(s + 1) + " shows [" +
                 Cp1250ToUtf8(shown) + "], expected [" + r.shown[s] + "] " + Texts();
      }
    }
    return std::nullopt;
  }

  // The keys and prefixes of the code list's relation items edited in each
  // statement, each refreshed as the form panel refreshes a changed field
  // while the task's on-line checks run (when the module and the item's
  // flags allow, only the items keyed by it): after every edit each
  // relation item in each row shows what a lookup of that row's own key in
  // the code list gives, the code's name or the not-found mark. The panel
  // refreshes after an edit of a field marked as a key or link field alone,
  // so a key or prefix without either mark is left as it is.
  std::optional<std::string> RelationEdits() {
    std::vector<GeneratedPackage::RelationShown> relations;
    std::vector<std::string> edited;
    for (const GeneratedPackage::RelationShown& r : p_.Relations()) {
      if (r.key.empty()) continue;  // the dBASE-style table's
      relations.push_back(r);
      for (const std::string& f : {r.prefix, r.key})
        if (std::find(edited.begin(), edited.end(), f) == edited.end()) edited.push_back(f);
    }
    if (relations.empty()) return std::nullopt;
    // An edit of a field no key holds, last.
    edited.push_back("FI");
    TLangPort& port = LangPort();
    const TLangPort saved = port;
    port.OnlineChecksRunning = [] { return true; };
    port.OnlineCheckTaskNo = [] { return uint16_t(CurrentTaskNo); };
    const std::optional<std::string> failure = EditRelationKeys(relations, edited);
    LangPort() = saved;
    return failure;
  }
  std::optional<std::string> EditRelationKeys(const std::vector<GeneratedPackage::RelationShown>& relations,
                                              const std::vector<std::string>& edited) {
    TTaskRec* t = CurrentTask;
    TDataComplex* c = t->Complex.get();
    auto text = [c](const std::string& name) {
      const int32_t m = FindComplexField(c, name);
      if (m < 1) return std::string("(no field " + name + ")");
      const TFieldDescr& f = c->Fields->Fields[size_t(m - 1)];
      return std::string(reinterpret_cast<const char*>(c->Buffer + f.Offset), size_t(f.Length));
    };
    const std::vector<std::string> prefixes = {"02", "01", "03"}, keys = {"0001", "0009", "0002"};
    for (int32_t rec = 1; rec <= RecCount(c); ++rec) {
      GotoRec(c, rec);
      RefreshLinkedData(true);
      // Each field twice, a value of its own each time.
      for (int round = 0; round < 2; ++round)
        for (size_t e = 0; e < edited.size(); ++e) {
          const int32_t m = FindComplexField(c, edited[e]);
          if (m < 1) return "relation edits: no field " + edited[e];
          const TFieldDescr& f = t->FieldTable->Fields[size_t(m - 1)];
          const bool refreshed = (f.Flags & 3) != 0;
          if (!refreshed && edited[e] != "FI") continue;
          const size_t pick = (size_t(rec) + e + size_t(round)) % 3;
          std::string value;
          if (f.Type == 'I') {
            value.resize(4);
            platform::LePutI32(reinterpret_cast<uint8_t*>(value.data()), int32_t(50 + rec + round));
          } else {
            value = f.Length == 2 ? prefixes[pick] : keys[pick];
          }
          std::copy(value.begin(), value.end(), c->Buffer + f.Offset);
          // Typed, as the panel stores it: a search of the task's own data
          // stores the record before it leaves it.
          MarkRecordModified(c);
          if (refreshed) RefreshLinkedDataAfterEdit(true, uint16_t(m), 3);
          if (!ErrorText.empty() || !DataErrorText.empty())
            return "relation edits: " + edited[e] + " [" + value + "] of statement " + std::to_string(rec) + ": " + Texts();
          for (const GeneratedPackage::RelationShown& r : relations) {
            const std::string prefix = text(r.prefix), key = text(r.key);
            std::string expected = "?";
            for (const std::vector<std::string>& code : v_.codes)
              if (code[0] == prefix && code[1] == key) expected = code[2];
            expected.resize(20, ' ');
            const uint16_t item = RelationItem(r.item);
            if (item == 0) return "relation edits: no item " + r.item;
            const std::string shown = RelationShownIn(item, r.row, expected.size());
            if (shown != expected)
              return "relation edits: after " + edited[e] + " := [" + (f.Type == 'I' ? "int" : value) + "] in statement " +
                     std::to_string(rec) + ", " + r.item + (r.row ? " in row " + std::to_string(r.row) : "") +
                     " keyed [" + prefix + "+" + key + "] shows [" + Cp1250ToUtf8(shown) + "], a lookup gives [" +
                     expected + "]";
          }
        }
    }
    return std::nullopt;
  }

  // "Kontrola dat" reports the statements whose FI is over 100 and lists
  // their record numbers, nothing else.
  std::optional<std::string> CheckRun() { return CheckRunOf(CurrentTask->CheckProgram); }

  // The check run of the program Name.
  std::optional<std::string> CheckRunOf(const std::string& name) {
    // A protocol file of its own: one already there would be asked about.
    const std::string prot = dir_ + "prot-" + name + ".txt";
    ui::ProtOutputChoice choice;
    choice.display = choice.pageWise = false;
    choice.disk = true;
    choice.fileName = "prot-" + name + ".txt";
    ui_->Queue(choice);
    int32_t count = 0;
    RunCheckProgram(name.substr(0, 17), v_.Entry().Library(platform::PathFromOs(dir_)), 2, count, false,
                    name.substr(0, 8));
    const std::string protocol = Cp1250ToUtf8(testkit::ReadWholeFile(prot));
    // The check runs its own program alone, never a subtask's of another kind.
    for (const testkit::CheckSubtask* s : OtherKinds())
      if (!s->mark.empty() && protocol.find(s->mark) != std::string::npos)
        return "check run: subtask " + std::string(1, s->kind) + " " + s->name + "'s program ran\n" + protocol;
    // The run goes in key order (by ICO, the statements' periods being one);
    // record n is statement n.
    std::vector<size_t> order = v_.reported;
    std::sort(order.begin(), order.end(),
              [this](size_t a, size_t b) { return v_.statements[a][0].value < v_.statements[b][0].value; });
    std::vector<int32_t> expected;
    for (size_t s : order) expected.push_back(int32_t(s + 1));
    if (count != int32_t(expected.size()))
      return "check run: counted " + std::to_string(count) + " of " + std::to_string(expected.size()) + "\n" +
             protocol + Texts();
    const std::string raw = testkit::ReadWholeFile(dir_ + v_.Entry().name + v_.Entry().period + ".erk");
    std::vector<int32_t> listed(raw.size() / 4);
    if (!listed.empty()) std::memcpy(listed.data(), raw.data(), listed.size() * 4);
    if (listed != expected) return "check run: the error file lists other records\n" + protocol;
    for (size_t s = 0; s < v_.statements.size(); ++s) {
      const bool reported = protocol.find("Velké FI " + v_.statements[s][0].value) != std::string::npos;
      const bool expect = std::find(v_.reported.begin(), v_.reported.end(), s) != v_.reported.end();
      if (reported != expect) return "check run: statement " + v_.statements[s][0].value + " wrongly reported\n" + protocol;
    }
    if (!ErrorText.empty() || !DataErrorText.empty()) return "check run: " + Texts();
    return std::nullopt;
  }

  // The definition's subtasks are the task's as they stand: its check
  // program is its first check subtask with O=Y, and every check subtask's
  // program runs by its name as the check program does.
  std::optional<std::string> Subtasks() {
    const testkit::CheckTask& e = v_.Entry();
    if (e.subtasksBefore.empty() && e.subtasksAfter.empty()) return std::nullopt;
    std::array<int32_t, 5> counts{};
    counts[0] = 1;
    const std::string kinds = "KEISP";
    std::vector<std::string> checks;
    for (const auto* list : {&e.subtasksBefore, &e.subtasksAfter})
      for (const testkit::CheckSubtask& s : *list) {
        ++counts[kinds.find(s.kind)];
        if (s.kind == 'K') checks.push_back(s.name);
      }
    if (CurrentTask->CheckProgram != e.programName)
      return "subtasks: the check program is [" + CurrentTask->CheckProgram + "], not " + e.programName;
    if (CurrentTask->SubtaskCounts != counts) {
      std::string text;
      for (int32_t n : CurrentTask->SubtaskCounts) text += " " + std::to_string(n);
      return "subtasks: counted" + text;
    }
    checks.insert(checks.begin(), e.programName);
    for (const std::string& name : checks)
      if (std::optional<std::string> failure = CheckRunOf(name)) return "subtasks: " + name + " " + *failure;
    return std::nullopt;
  }

  // The definition's subtasks of the kinds E, I, S and P, in their order.
  std::vector<const testkit::CheckSubtask*> OtherKinds() const {
    std::vector<const testkit::CheckSubtask*> out;
    for (const auto* list : {&v_.Entry().subtasksBefore, &v_.Entry().subtasksAfter})
      for (const testkit::CheckSubtask& s : *list)
        if (s.kind != 'K') out.push_back(&s);
    return out;
  }

  // The subtasks of the kinds E, I, S and P, which the program stores and
  // runs nothing of: the definition read as the activation reads it holds
  // each of them, kind by kind, with its items as written (parts trimmed,
  // each cut to its length); none is the task's check, whatever its item
  // O, none is loaded as the task's subtask program, none made a file where
  // its items point, and no record changed. A reselection other than YES or
  // NO refuses the definition with a text naming it.
  std::optional<std::string> SubtaskKinds() {
    const std::vector<std::string> before = Records();
    const testkit::CheckTask& e = v_.Entry();
    const std::string named = e.library.empty() ? e.name + ".tlb" : e.library;
    TTaskRec* const t = CurrentTask;
    ReadTaskInfo(t->RegNo, true);
    if (!ErrorText.empty()) return "subtask kinds: the definition read again: " + Texts();
    std::optional<std::string> failure;
    const std::string kinds = "KEISP";
    for (const char kind : std::string("EISP")) {
      const auto& read = TaskInfo.Subtasks[kinds.find(kind)];
      size_t n = 0;
      for (const testkit::CheckSubtask* s : OtherKinds()) {
        if (s->kind != kind) continue;
        const std::string at = "subtask kinds: " + std::string(1, kind) + " " + s->name + " ";
        if (n >= read.size()) return at + "not read";
        const TSubtaskDef& d = *read[n++];
        // What each item should give: its parts trimmed, each cut.
        std::map<char, std::vector<std::string>> parts;
        for (const auto& [letter, value] : s->items) {
          std::vector<std::string>& p = parts[letter];
          p.clear();
          for (size_t from = 0;;) {
            const size_t comma = value.find(',', from);
            std::string part = value.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
            TrimBlanks(part);
            p.push_back(part);
            if (comma == std::string::npos) break;
            from = comma + 1;
          }
        }
        auto part = [&parts](char letter, size_t i, size_t most) {
          const auto p = parts.find(letter);
          return p == parts.end() || i >= p->second.size() ? std::string() : p->second[i].substr(0, most);
        };
        const std::string caption = Utf8ToCp1250(s->caption.empty() ? "Podúloha " + s->name : s->caption).substr(0, 60);
        const std::string reselect = part('S', 1, 3) == "YES" ? "ANO" : part('S', 1, 3) == "NO" ? "NE" : "";
        const std::vector<std::pair<std::string, std::pair<std::string, std::string>>> fields = {
            {"name", {d.Name, s->name.substr(0, 16)}},
            {"caption", {d.Caption, caption}},
            {"check", {std::to_string(d.IsCheck), "0"}},
            {"T", {d.TItem, part('T', 0, 1)}},
            {"R", {d.RItem, part('R', 0, 3)}},
            {"S", {d.SelectPath, part('S', 0, 255)}},
            {"S reselection", {d.Reselect, reselect}},
            {"F", {d.DataSpec, part('F', 0, 255)}},
            {"F name", {d.DataName, part('F', 1, 8)}},
            {"D", {d.LibPath, part('D', 0, 255)}},
            {"D module", {d.ModuleName, part('D', 1, 8)}},
            {"P", {d.ProgPath, named}},
            {"P module", {d.ProgModule, s->name.substr(0, 8)}},
            {"G", {d.Groups, ""}}};
        for (const auto& [what, got] : fields)
          if (got.first != got.second)
            return at + what + " [" + Cp1250ToUtf8(got.first) + "], not [" + Cp1250ToUtf8(got.second) + "]";
        // Nothing at the places its items name.
        const std::string folder = dir_ + e.Folder() + "/";
        for (const char letter : std::string("DFS")) {
          std::string path = part(letter, 0, 255);
          if (path.empty()) continue;
          std::replace(path.begin(), path.end(), '\\', '/');
          const std::filesystem::path p(folder + path);
          std::error_code error;
          for (const auto& f : std::filesystem::directory_iterator(p.parent_path(), error))
            if (f.path().filename().string().rfind(p.filename().string(), 0) == 0)
              return at + "made " + f.path().string();
        }
      }
      if (n != read.size()) return "subtask kinds: " + std::to_string(read.size()) + " of kind " + kind + " read";
    }
    FreeTaskInfoLists(TaskInfo);
    if (t->CheckProgram != e.programName) return "subtask kinds: the check program is [" + t->CheckProgram + "]";
    if (t->SubtaskProgram || !t->SelProgPath.empty() || !t->SelProgModule.empty())
      return "subtask kinds: a subtask program [" + t->SelProgPath + ">" + t->SelProgModule + "] loaded";
    const std::vector<std::string> shown = Told();
    if (!shown.empty()) return "subtask kinds: showed" + Joined(shown);
    // The definition with a reselection neither YES nor NO.
    const std::string tsk = platform::PathToOs(TaskDefFileName(t->RegNo));
    const std::string bytes = testkit::ReadWholeFile(tsk);
    for (const testkit::CheckSubtask* s : OtherKinds()) {
      const auto item = std::find_if(s->items.begin(), s->items.end(), [](const auto& i) { return i.first == 'S'; });
      if (item == s->items.end()) continue;
      const std::string written = "S=" + item->second + ";";
      const size_t at = bytes.find(written);
      if (at == std::string::npos) return "subtask kinds: no " + written + " in the definition";
      std::string wrong = item->second;
      wrong.replace(wrong.rfind(item->second.back() == 'S' ? "YES" : "NO"), std::string::npos, "ANO");
      testkit::WriteWholeFile(tsk, bytes.substr(0, at) + "S=" + wrong + ";" + bytes.substr(at + written.size()));
      ReadTaskInfo(t->RegNo, true);
      const std::string expected = Cz("Chyba v ~") + TaskDefFileName(t->RegNo) + Cz("~ : dovýběr může být YES nebo NO.");
      if (ErrorText != expected) failure = "subtask kinds: reselection ANO gave [" + Texts() + "]";
      FreeTaskInfoLists(TaskInfo);
      ErrorText.clear();
      testkit::WriteWholeFile(tsk, bytes);
      break;
    }
    if (failure) return failure;
    const std::vector<std::string> after = Records();
    if (after != before) return "subtask kinds: a record changed" + Difference(before, after);
    return std::nullopt;
  }

  // The on-line checks of every statement's checked fields, run as the
  // form panel runs them on leaving a field: each sees its field's value,
  // passes it when the program does (an integer at most 100), reports only
  // the program's text, and changes no byte.
  std::optional<std::string> OnlineChecks() {
    if (!v_.fieldChecksAlone) return std::nullopt;
    TTaskRec* t = CurrentTask;
    TDataComplex* c = t->Complex.get();
    const std::vector<std::string> before = Records();
    const std::string report = dir_ + "hlaseni.txt";
    int16_t result = 0;
    InstallOnlineProgram(t->TaskDir + t->Name + ".tlb", 2, t->CheckProgram.substr(0, 8), result,
                         platform::PathFromOs(report), nullptr);
    if (!OnlineProgramOf(t)) return "online checks: not installed " + Texts() + Joined(Told());
    std::optional<std::string> failure;
    std::vector<std::string> fields = v_.checkedFields;
    fields.insert(fields.begin(), "FI");
    for (int32_t rec = 1; rec <= RecCount(c) && !failure; ++rec) {
      GotoRec(c, rec);
      for (const std::string& name : fields) {
        const int32_t m = FindComplexField(c, name);
        if (m < 1) {
          failure = "online checks: no field " + name;
          break;
        }
        const TFieldDescr& f = c->Fields->Fields[size_t(m - 1)];
        const TTaskItemNo item = DbFieldToTaskItem(t, TDbFieldNo(uint16_t(m)));
        std::string message;
        bool ran = false;
        TTaskItemNo target;
        std::error_code e;
        std::filesystem::remove(report, e);
        const bool passed = RunFieldChecks(c->Buffer + f.Offset, uint16_t(FieldSizeByTypeChecked(f.Type, f.Length)),
                                           int8_t(f.Decimals), message, ran, target, true, uint8_t(CurrentTaskNo), item);
        const std::string told = Cp1250ToUtf8(testkit::ReadWholeFile(report));
        const std::string at = " (statement " + std::to_string(rec) + ", " + name + " " + f.Type + " " +
                               std::to_string(f.Length) + ")";
        if (!ran) failure = "online checks: the check did not run" + at;
        else if (!message.empty()) failure = "online checks: told [" + Cp1250ToUtf8(message) + "]" + at;
        else if (!ErrorText.empty() || !DataErrorText.empty()) failure = "online checks: " + Texts() + at;
        else if (f.Type == 'I' && passed != (platform::LeGetI32(c->Buffer + f.Offset) <= 100))
          failure = "online checks: value " + std::to_string(platform::LeGetI32(c->Buffer + f.Offset)) +
                    (passed ? " passed" : " refused") + at;
        else if (!told.empty() && told.find("Hodnota nad 100") == std::string::npos)
          failure = "online checks: reported [" + told + "]" + at;
        else if (passed != told.empty())
          failure = "online checks: " + std::string(passed ? "passed" : "refused") + " and reported [" + told + "]" + at;
        if (failure) break;
      }
    }
    FreeOnlineProgram();
    if (failure) return failure;
    const std::vector<std::string> after = Records();
    if (after != before) return "online checks: a check changed the record" + Difference(before, after);
    const std::vector<std::string> shown = Told();
    if (!shown.empty()) return "online checks: showed" + Joined(shown);
    return std::nullopt;
  }

  // A backup restored after the statements changed gives back every byte
  // of every task.
  std::optional<std::string> BackupRestore() {
    UserFolder = platform::PathFromOs(dir_);
    const std::vector<std::string> before = Records();
    BackupTaskData();
    const std::string name = CurrentTask->DataDir + "ZALOHADAT_0001.000";
    const std::vector<std::string> told = Told();
    if (!std::filesystem::exists(platform::PathToOs(name))) return "backup: no backup" + Joined(told);
    if (!ChangeStatements() || (!v_.statements.empty() && Records() == before))
      return "backup: the statements did not change " + Texts();
    ui_->Queue(std::optional<std::string>(name));
    RestoreTaskData();
    const std::vector<std::string> restored = Told();
    if (restored.empty() || restored.back().find("H o t o v o") == std::string::npos)
      return "restore: not done" + Joined(restored);
    const std::vector<std::string> after = Records();
    if (after != before) return "restore: the records differ from those backed up" + Difference(before, after);
    return std::nullopt;
  }

  // The export file's data section, imported as an archive after the
  // statements changed, gives back every byte of every task.
  std::optional<std::string> ExportImport() {
    UserFolder = platform::PathFromOs(dir_);
    ImportCodeTable = ExportCodeTable = IdentityCharTable();
    SetScrambleSentence("Pet slov tajne vety staci Opravdu");
    CreateProgramParams().IcoProd = "99999999";
    for (uint16_t n = 1; n <= ActiveTaskCount(); ++n) ActiveTask(n)->InTaskSet = 0;
    // Without statements there is nothing to export.
    if (v_.statements.empty()) return std::nullopt;
    // The export carries each number at its field's places.
    const std::vector<std::string> before = Records(true);
    std::vector<std::string> keys;
    {
      TDataINavigSupp s;
      const uint8_t* k = nullptr;
      uint8_t* data = nullptr;
      int32_t len = 0;
      for (bool ok = s.Index()->First(1, k, data, len); ok; ok = s.Index()->Next(1, k, data, len))
        keys.push_back(TIdentKeyRecord::Decode(data, len).Key);
      if (keys.size() != v_.statements.size())
        return "export: the index lists " + std::to_string(keys.size()) + " of " +
               std::to_string(v_.statements.size()) + " statements";
      if (!WriteExportFiles(s, keys, platform::PathFromOs(dir_ + "d$.txt"), platform::PathFromOs(dir_ + "d&.txt")))
        return "export: " + Texts();
    }
    const std::string exported = testkit::ReadWholeFile(dir_ + "d$.txt");
    const std::string head = "@SECTION 1 ALL.DATA." + v_.Entry().name + "." + v_.Entry().period + "\r\n";
    const size_t from = exported.find(head), to = exported.find("@ENDSECTION\r\n", from);
    if (from == std::string::npos || to == std::string::npos) return "export: no data section\n" + exported;
    const std::string lines = exported.substr(from + head.size(), to - from - head.size());
    if (!ChangeStatements()) return "export: the statements did not change " + Texts();
    std::filesystem::create_directories(dir_ + "src");
    testkit::WriteWholeFile(dir_ + "src/a.txt",
                            "@SECTION 1 ALL.DATA." + v_.Entry().name + ".0\r\n" + lines + "@ENDSECTION\r\n");
    if (testkit::RunProcess(
            {"env", "-C", dir_ + "src", "zip", "-q", "-P", BuildScrambleKey(), dir_ + "in.zip", "a.txt"}) != 0)
      return "export: zip failed";
    ui_->Queue(std::optional<std::string>(platform::PathFromOs(dir_ + "in.zip")));
    ImportArchiveData();
    const std::vector<std::string> told = Told();
    if (told.empty() || told.back() != "Import dokončen !") return "import: not done" + Joined(told);
    const std::vector<std::string> after = Records();
    if (after != before) return "import: the records differ from those exported" + Difference(before, after) + Joined(told);
    return std::nullopt;
  }

  // "Zakládání nových výkazů" makes the statement in every statement task
  // of the set, and the count it reports is what it made.
  std::optional<std::string> NewStatement() {
    std::vector<int32_t> before;
    for (uint16_t n = 1; n <= ActiveTaskCount(); ++n) before.push_back(LiveRecCount(ActiveTask(n)->Complex.get()));
    TDataINavigSupp s;
    const TNewStatementEntry entry = BuildStatementEntry(s, "2012");
    std::vector<std::string> texts;
    for (const TStatementEntryControl& c : entry.controls) {
      if (c.kind == TStatementEntryControl::MonthList) {
        texts.push_back(c.items.size() > 2 ? c.items[2] : c.items.empty() ? "" : c.items[0]);
      } else if (c.component == 1) {
        texts.push_back("12345679");
      } else {
        // A further identifier part: a character its mask takes, as wide
        // as the mask.
        std::string t;
        for (char m : c.mask) t += m == '9' || m == '#' ? '1' : 'A';
        if (int(t.size()) < c.maxLength) t.resize(size_t(c.maxLength), 'A');
        texts.push_back(t);
      }
    }
    ui_->Queue(ui::YesNoAnswer::Yes);
    const bool made = RunStatementEntry(s, entry, texts);
    const std::vector<std::string> told = Told();
    // A statement record takes at most four identifier components; a task
    // with five is refused with its reason and nothing is made.
    const int components = int(entry.controls.size());
    // Over read-only data nothing is made: refused, naming the data file of
    // the set's first task, with no count of statements added.
    if (readOnly_) {
      for (uint16_t n = 1; n <= ActiveTaskCount(); ++n)
        if (LiveRecCount(ActiveTask(n)->Complex.get()) != before[n - 1])
          return "new statement: made in task " + ActiveTask(n)->Name + " over read-only data" + Joined(told);
      std::string data;
      for (uint16_t n = 1; n <= ActiveTaskCount() && data.empty(); ++n)
        if (ActiveTask(n)->InTaskSet && ActiveTask(n)->Complex)
          data = Cp1250ToUtf8(BTDataFileName(ActiveTask(n)->Complex->FileBlock));
      const std::string refusal = "Výkazy nebyly založeny: datový komplex " + data + " je jen pro čtení.";
      if (made || told != std::vector<std::string>{refusal})
        return "new statement: over read-only data not refused naming the data file" + Joined(told);
      return std::nullopt;
    }
    // The IČO is typed in its 8 digits: a statement task keeping it in a
    // wider field takes none, the window telling the width it asks for.
    if (const int ico = v_.Entry().fields[0].length; ico != 8) {
      for (uint16_t n = 1; n <= ActiveTaskCount(); ++n)
        if (LiveRecCount(ActiveTask(n)->Complex.get()) != before[n - 1])
          return "new statement: made in task " + ActiveTask(n)->Name + " with an IČO of 8 digits" + Joined(told);
      if (made || told != std::vector<std::string>{"Hodnota ICO musí mít " + std::to_string(ico) + " znaků !"})
        return "new statement: an IČO of 8 digits not refused" + Joined(told);
      return std::nullopt;
    }
    const std::vector<std::string> expected =
        components > 4 ? std::vector<std::string>{"Úloha v QVO této verze smí mít max. 4-složkový identifikátor (zde " +
                                                      std::to_string(components) + " sl.)",
                                                  "Bylo přidáno 0 výkazů !"}
                       : std::vector<std::string>{"Bylo přidáno 1 výkazů !"};
    if (told != expected || (components <= 4 && !made)) return "new statement: not made as told" + Joined(told);
    // Every statement, the new one too, is found in every statement task
    // of the set by the identifier the statement task gives it.
    TTaskRec* const entryTask = CurrentTask;
    TDataComplex* const ec = entryTask->Complex.get();
    std::vector<std::vector<std::string>> idents;
    for (GoTop(ec); !ec->AtEnd; GoNext(ec)) {
      std::vector<std::string> parts;
      std::string name;
      int32_t offset = 0;
      uint8_t decimals = 0, length = 0;
      char type = 0;
      int32_t index = 0;
      for (int i = 1; i <= 5 && GetIdentPart(entryTask, i, name, offset, decimals, length, type, index); ++i)
        parts.emplace_back(reinterpret_cast<const char*>(entryTask->RecordBuffer.data() + offset), length);
      idents.push_back(parts);
    }
    for (uint16_t n = 1; n <= ActiveTaskCount(); ++n) {
      TTaskRec* t = ActiveTask(n);
      if (t->Name.rfind("vyk", 0) != 0 || components > 4) continue;
      for (const std::vector<std::string>& parts : idents) {
        SetCurrentTask(t);
        const int32_t found = FindStatementRecord(t, parts);
        SetCurrentTask(entryTask);
        if (found < 1) return "new statement: " + parts[0] + " not found in task " + t->Name + " " + Texts();
      }
    }
    for (uint16_t n = 1; n <= ActiveTaskCount(); ++n) {
      const std::string& name = ActiveTask(n)->Name;
      const bool statements = name.rfind("vyk", 0) == 0;
      const int32_t now = LiveRecCount(ActiveTask(n)->Complex.get());
      if (now != before[n - 1] + (statements && components <= 4 ? 1 : 0))
        return "new statement: task " + name + " holds " + std::to_string(now) + " records, had " +
               std::to_string(before[n - 1]);
    }
    // The same statement asked for again: what the count tells is what was
    // made, in every task.
    std::vector<int32_t> again;
    for (uint16_t n = 1; n <= ActiveTaskCount(); ++n) again.push_back(LiveRecCount(ActiveTask(n)->Complex.get()));
    ui_->Queue(ui::YesNoAnswer::Yes);
    RunStatementEntry(s, entry, texts);
    const std::vector<std::string> second = Told();
    for (uint16_t n = 1; n <= ActiveTaskCount(); ++n) {
      const int32_t now = LiveRecCount(ActiveTask(n)->Complex.get());
      if (now != again[n - 1])
        return "new statement: asked for again, task " + ActiveTask(n)->Name + " holds " + std::to_string(now) +
               " records, had " + std::to_string(again[n - 1]) + Joined(second);
    }
    for (const std::string& t : second)
      if (t.rfind("Bylo přidáno ", 0) == 0 && t != "Bylo přidáno 0 výkazů !")
        return "new statement: asked for again, told \"" + t + "\" with none made" + Joined(second);
    return std::nullopt;
  }

  // "Správa výkazů", every statement selected and deleted: gone from every
  // statement task of the set, the count told is theirs, other data stay.
  std::optional<std::string> DeleteAll() {
    CreateProgramParams();
    std::vector<int32_t> before;
    for (uint16_t n = 1; n <= ActiveTaskCount(); ++n) before.push_back(LiveRecCount(ActiveTask(n)->Complex.get()));
    TStatementManager m;
    if (!m.Index()) return "delete: no statement index" + Joined(Told());
    m.SelectAll();
    const size_t selected = m.SelectedKeys.size();
    if (selected != v_.statements.size())
      return "delete: " + std::to_string(selected) + " of " + std::to_string(v_.statements.size()) + " selected";
    ui_->Queue(ui::YesNoAnswer::Yes);
    m.DeleteSelected();
    const std::vector<std::string> told = Told();
    const std::string count = "Bylo zrušeno " + std::to_string(selected) + " výkazů !";
    if (selected > 0 && std::find(told.begin(), told.end(), count) == told.end())
      return "delete: not told \"" + count + "\"" + Joined(told);
    for (uint16_t n = 1; n <= ActiveTaskCount(); ++n) {
      const std::string& name = ActiveTask(n)->Name;
      const int32_t now = LiveRecCount(ActiveTask(n)->Complex.get());
      const int32_t expected = name.rfind("vyk", 0) == 0 ? 0 : before[n - 1];
      if (now != expected)
        return "delete: task " + name + " holds " + std::to_string(now) + " records, expected " +
               std::to_string(expected) + Joined(told);
    }
    return std::nullopt;
  }

  // The statement forms of a set whose tasks each have a form of their own,
  // opened by the form library as the editor opens them: each task's page
  // is drawn from its own form (its title, its archive's file), and each
  // box of it stores into the field the task's layout shows there.
  std::optional<std::string> Forms() {
    UserFolder = platform::PathFromOs(dir_);
    testkit::PlaceVariantForms(v_, dir_, [this](const std::string& file) {
      return testkit::FileNameInCase(p_, "form", file);
    });
    testkit::ApplyFileCase(p_, dir_);
    BindFormLibrary();
    FormPartOpener() = nullptr;
    struct Closed {
      ~Closed() {
        UzavriPozadiKzor();
        FormLib() = {};
      }
    } closed;
    std::vector<TFormTaskEntry> list;
    ListEditorTasks(kEditorModeStatements, list);
    int32_t pages = 0;
    if (!OpenStatementForms(kEditorModeStatements, nullptr, pages, false, list))
      return "forms: not opened " + Texts() + Joined(Told());
    size_t statementTasks = 0;
    for (const testkit::CheckTask& t : v_.tasks) statementTasks += t.name != "cis";
    if (list.size() != statementTasks)
      return "forms: " + std::to_string(list.size()) + " of " + std::to_string(statementTasks) + " tasks' forms";
    for (const TFormTaskEntry& e : list) {
      TTaskRec* task = ActiveTask(e.TaskNo);
      const auto t = std::find_if(v_.tasks.begin(), v_.tasks.end(),
                                  [task](const testkit::CheckTask& x) { return x.name == task->Name; });
      if (t == v_.tasks.end()) return "forms: task " + task->Name + " is none of the package's";
      const std::string at = "forms: task " + t->name + " ";
      formlib::FormSlot* slot = nullptr;
      if (formlib::FindForm(int32_t(e.FormHandle), slot) != 0 || !slot->statement) return at + "has no form open";
      const std::string title = Cp1250ToUtf8(slot->statement->task.DtNazev);
      if (title != testkit::VariantFormTitle(v_, *t)) return at + "shows the form [" + title + "]";
      std::string file = Cp1250ToUtf8(slot->statement->fileName);
      for (char& c : file) c = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
      if (file.size() < t->formFile.size() || file.compare(file.size() - t->formFile.size(), std::string::npos, t->formFile) != 0)
        return at + "drew its page from " + file + ", not " + t->formFile;
      // A box of the form stores into the field its layout shows there (a
      // task of insert sheets keeps its places in each sheet's map).
      if (!t->module.caseFieldName.empty()) continue;
      const std::vector<uint8_t>* places = GetFieldPlaces(task);
      const int count = GetFieldPlaceCount(task);
      for (const testkit::VariantPlace& box : testkit::VariantTaskPlaces(
               v_, *t, [task](const std::string& field) { return FindDbFieldByName(task, field) > 0; })) {
        if (box.row != 0) continue;
        int32_t field = -1;
        for (int i = 0; places && i < count; ++i) {
          const TFormFieldPlace p = TFormFieldPlace::Decode(places->data() + size_t(i) * kPlaceSize);
          if (p.Page == box.page && std::abs(p.Rect[0] - box.left) < 0.01f && std::abs(p.Rect[1] - box.top) < 0.01f)
            field = p.DbField;
        }
        const int32_t expected = FindDbFieldByName(task, box.field);
        if (expected <= 0) continue;
        if (field != expected)
          return at + "box at " + std::to_string(int(box.top)) + " mm stores field " + std::to_string(field) +
                 ", its layout shows " + box.field;
        if (int(box.page) > int(e.PageCount)) return at + "box of " + box.field + " on a page its form lacks";
      }
    }
    if (!ErrorText.empty() || !DataErrorText.empty()) return "forms: " + Texts();
    return std::nullopt;
  }

  // Fields From..Count of the current record: each one's bytes and IN flag.
  static std::vector<std::string> FieldsOfRecord(int from) {
    TDataComplex* c = CurrentTask->Complex.get();
    std::vector<std::string> out;
    for (int m = from; m <= c->Fields->Count(); ++m) {
      const TFieldDescr& f = c->Fields->Fields[size_t(m - 1)];
      out.push_back(f.Name + "=" +
                    std::string(reinterpret_cast<const char*>(c->Buffer + f.Offset), size_t(FieldSizeByType(f.Type, f.Length))) +
                    "/" + (Flags() ? GetValIN(m) : '0'));
    }
    return out;
  }
  static std::string FieldsText(const std::vector<std::string>& fields) {
    std::string out;
    for (const std::string& f : fields) {
      out += " " + f.substr(0, f.find('=') + 1);
      for (size_t i = f.find('=') + 1; i < f.size(); ++i) {
        char b[4];
        std::snprintf(b, sizeof b, "%02x", uint8_t(f[i]));
        out += f[i] >= ' ' && f[i] < 0x7f ? std::string(1, f[i]) : b;
      }
    }
    return out;
  }

  // Fields From..Count of a blank statement of task T (the newer version,
  // current) as its definition gives them, not as the program makes them:
  // the default's text in the field's form, else the Z item's part of the
  // base table, else blank; the IN flag '0' for a value, '2' for an IN2
  // mark, '1' otherwise. The record's IN2 mask and Z items hold in data with
  // IN flags and no insert sheets (a blank record is of no sheet, and a
  // sheet brings its own).
  static std::vector<std::string> FieldsAsDefined(const testkit::CheckTask& t, int from) {
    TDataComplex* c = CurrentTask->Complex.get();
    const bool marks = c->IsTk3() && !CurrentTask->HasCase;
    std::vector<std::string> out;
    for (int m = from; m <= c->Fields->Count(); ++m) {
      const TFieldDescr& f = c->Fields->Fields[size_t(m - 1)];
      const int size = FieldSizeByType(f.Type, f.Length);
      std::string value(size_t(size), f.Type == 'C' ? ' ' : '\0');
      char flag = '1';
      const size_t bit = size_t(m - 1);
      if (marks && bit / 8 < t.module.in2Mask.size() && (uint8_t(t.module.in2Mask[bit / 8]) >> (bit % 8) & 1))
        flag = '2';
      for (const std::string& z : marks ? t.module.zItems : std::vector<std::string>()) {
        if ((uint8_t(z[2]) | uint8_t(z[3]) << 8) != m) continue;
        const std::string& base = t.module.baseTables.at(size_t(uint8_t(z[5]) | uint8_t(z[6]) << 8) - 1);
        value = base.substr(size_t(uint8_t(z[7])), size_t(size));
        flag = '0';
      }
      for (const testkit::CheckField& d : t.fields)
        if (d.name == f.Name && !d.mask.empty()) {
          TextToValue(f.Type, d.mask, reinterpret_cast<uint8_t*>(value.data()), size);
          flag = '0';
        }
      out.push_back(f.Name + "=" + value + "/" + (!Flags() ? '0' : !c->IsTk3() ? '?' : flag));
    }
    return out;
  }

  // The statement task's newer version opened over the data its older
  // version wrote, restructured as the user has it done when the structure
  // mismatch is offered: every added field of every statement holds what a
  // new blank statement of the newer task holds (value and IN flag), and
  // that is what the definition gives them; every old field keeps its value
  // and flag.
  std::optional<std::string> TaskVersion() {
    TDataComplex* c = CurrentTask->Complex.get();
    const int fields = c->Fields->Count();
    std::vector<std::vector<std::string>> before;
    for (GoTop(c); !c->AtEnd; GoNext(c)) before.push_back(FieldsOfRecord(1));
    TaskVariant newer = p_.NewerVariant(fields);
    testkit::GiveVariantPrograms(newer);
    testkit::CheckTask::Deactivate();
    newer.tasks[0].Write(dir_);
    testkit::ApplyFileCase(p_, dir_);
    ui_->Clear();
    ui_->Queue(4);                     // the mismatch menu: restructuring
    ui_->Queue(ui::YesNoAnswer::Yes);  // really
    ui_->Queue(0);                     // globally
    if (!testkit::ActivateCopiedVariant(newer, dir_))
      return "task version: the newer version not made ready " + Texts() + Joined(Told());
    if (!ErrorText.empty() || !DataErrorText.empty()) return "task version: " + Texts() + Joined(Told());
    c = CurrentTask->Complex.get();
    if (c->Fields->Count() <= fields)
      return "task version: the data have " + std::to_string(c->Fields->Count()) + " fields, were " + std::to_string(fields) +
             Joined(Told());
    if (!before.empty() && LastRestructCounts().Transferred != int32_t(before.size()))
      return "task version: " + std::to_string(LastRestructCounts().Transferred) + " of " + std::to_string(before.size()) +
             " statements restructured" + Joined(Told());
    if (!NewRecord(c)) return "task version: no new statement " + Texts();
    const std::vector<std::string> blank = FieldsOfRecord(fields + 1), defined = FieldsAsDefined(newer.tasks[0], fields + 1);
    if (blank != defined)
      return "task version: a new blank statement holds in its added fields" + FieldsText(blank) +
             "\n    its definition gives:" + FieldsText(defined);
    size_t n = 0;
    for (GoTop(c); !c->AtEnd; GoNext(c), ++n) {
      if (n >= before.size()) return "task version: more statements than the older version had";
      const std::string at = "task version: statement " + std::to_string(n + 1);
      const std::vector<std::string> old = FieldsOfRecord(1), added = FieldsOfRecord(fields + 1);
      if (!std::equal(before[n].begin(), before[n].end(), old.begin()))
        return at + " changed its fields:" + FieldsText(old) + "\n    were:" + FieldsText(before[n]);
      if (added != blank) return at + " holds in its added fields" + FieldsText(added) + "\n    a new blank one:" + FieldsText(blank);
    }
    if (n != before.size()) return "task version: " + std::to_string(n) + " of " + std::to_string(before.size()) + " statements";
    return std::nullopt;
  }

  // The relation item over the statement task's own data ("": none).
  std::string OwnRelationItem() const {
    for (const GeneratedPackage::RelationShown& r : p_.Relations())
      if (r.item.rfind("OW", 0) == 0) return r.item;
    return "";
  }

  // The relation item over the task's own data fetched while the task holds
  // a blank new statement whose key a default put there (nothing typed): by
  // a full refresh, by the refresh after an edit of its key, and after a
  // task program's PUTREC by a GET that finds nothing. The task stays on
  // its new record, blank new and holding what it held, and the item shows
  // the statement the key names; no stored record changes until the save,
  // which adds the new statement and nothing else. A new statement typed
  // into (an IČO of its own) is stored by the fetch, which leaves it, and
  // the task comes back to it, stored as typed.
  std::optional<std::string> OwnRelations() {
    TTaskRec* t = CurrentTask;
    TDataComplex* c = t->Complex.get();
    const uint16_t item = RelationItem(OwnRelationItem());
    const int32_t druhe = FindComplexField(c, "DRUHE"), obdobi = FindComplexField(c, "OBDOBI"),
                  ico = FindComplexField(c, "ICO");
    if (item == 0 || druhe < 1 || obdobi < 1 || ico < 1) return "own relations: no item or key fields";
    const std::vector<std::string> before = Records();
    const int32_t count = LiveRecCount(c);
    // The name the item shows for Key, or what it shows instead.
    auto Shown = [&](const std::string& key) -> std::optional<std::string> {
      std::string expected = "?";
      for (const std::vector<testkit::VariantValue>& s : v_.statements)
        if (s[0].value == key) expected = testkit::OwnStatementName(key);
      expected.resize(20, ' ');
      const std::string shown = RelationShownIn(item, 0, expected.size());
      if (shown == expected) return std::nullopt;
      return "shows [" + Cp1250ToUtf8(shown) + "], expected [" + expected + "]";
    };
    auto put = [c](int32_t m, const std::string& text) {
      const TFieldDescr& f = c->Fields->Fields[size_t(m - 1)];
      std::string value = text;
      value.resize(size_t(f.Length), ' ');
      std::copy(value.begin(), value.end(), c->Buffer + f.Offset);
    };
    // The period as the statements hold it ("201203" in six characters).
    if (RecCount(c) < 1) return std::nullopt;
    GotoRec(c, 1);
    const TFieldDescr& period = c->Fields->Fields[size_t(obdobi - 1)];
    const std::string stored(reinterpret_cast<const char*>(c->Buffer + period.Offset), size_t(period.Length));
    std::vector<std::string> keys;
    for (const std::vector<testkit::VariantValue>& s : v_.statements) keys.push_back(s[0].value);
    keys.push_back("99999999");
    enum Way { Full, AfterEdit, GetFindingNothing };
    for (const Way way : {Full, AfterEdit, GetFindingNothing})
      for (const std::string& key : keys) {
        const std::string at = std::string("own relations: ") +
                               (way == Full ? "full refresh" : way == AfterEdit ? "refresh after an edit" : "GET after PUTREC") +
                               " keyed [" + key + "]: ";
        if (!NewRecord(c) || c->State != kRecBlankNew) return at + "no blank new statement " + Texts();
        put(druhe, key);
        put(obdobi, stored);
        const std::vector<uint8_t> held(t->RecordBuffer);
        int byName = 0;
        if (way == Full) RefreshLinkedData(true);
        if (way == AfterEdit) RefreshLinkedDataAfterEdit(true, uint16_t(druhe), 3);
        if (way == GetFindingNothing) {
          // In the order by name, within a range no statement's name is in.
          for (int k = 1; k <= c->Keys->Count; ++k)
            if (c->Keys->Keys[size_t(k - 1)].Description == "JMENO") byName = k;
          if (byName == 0) return at + "no order by JMENO";
          SelectKeyAfterWrite(c, byName);
          const std::string none = MakeSortKey("zzzz", true);
          SetKeyRange(c, none, none);
          SeekKey(c, none);
          if (!c->AtEnd || c->State != kRecBlankNew)
            return at + "the GET found a record (state " + std::to_string(c->State) + (c->AtEnd ? ", at the end)" : ")");
          RefreshLinkedData(true);
        }
        if (!ErrorText.empty() || !DataErrorText.empty()) return at + Texts();
        if (std::optional<std::string> wrong = Shown(key)) return at + *wrong;
        if (c->State != kRecBlankNew) return at + "the new statement left its state " + std::to_string(c->State);
        if (t->RecordBuffer != held) return at + "the new statement's record changed";
        if (LiveRecCount(c) != count)
          return at + std::to_string(LiveRecCount(c)) + " statements stored before the save, were " + std::to_string(count);
        if (way == GetFindingNothing) {
          if (c->KeyNo != byName) return at + "the fetch left the program's order";
          SetKeyRange(c, std::string(40, '\1'), std::string(40, '\xff'));
          SelectKeyAfterWrite(c, 1);
        }
      }
    // Saved: an IČO of its own, and the statement is added.
    put(ico, "12345679");
    MarkRecordModified(c);
    if (!PostRecord(c) || !testkit::CheckTask::Commit(c)) return "own relations: the new statement not saved " + Texts();
    const std::vector<std::string> after = Records();
    if (LiveRecCount(c) != count + 1 || after.size() != before.size() + 1)
      return "own relations: the save left " + std::to_string(LiveRecCount(c)) + " statements, were " + std::to_string(count);
    for (const std::string& r : before)
      if (std::find(after.begin(), after.end(), r) == after.end())
        return "own relations: a stored record changed before the save" + Difference(before, after);
    // Typed into, as the panel marks an edit: the fetch stores the new
    // statement before it leaves it, and the task comes back to it.
    std::vector<std::string> typed;
    for (const std::string& key : keys) {
      const std::string at = "own relations: typed statement keyed [" + key + "]: ";
      if (!NewRecord(c)) return at + "no new statement " + Texts();
      put(ico, "1234560" + std::to_string(typed.size() + 1));
      put(druhe, key);
      put(obdobi, stored);
      MarkRecordModified(c);
      const std::vector<uint8_t> held(t->RecordBuffer);
      const int32_t was = LiveRecCount(c);
      RefreshLinkedData(true);
      if (!ErrorText.empty() || !DataErrorText.empty()) return at + Texts();
      if (std::optional<std::string> wrong = Shown(key)) return at + *wrong;
      if (LiveRecCount(c) != was + 1)
        return at + std::to_string(LiveRecCount(c)) + " statements stored, were " + std::to_string(was);
      if (c->State != kRecClean || c->AtEnd)
        return at + "the task did not come back to it (state " + std::to_string(c->State) + ")";
      if (t->RecordBuffer != held) return at + "the task holds another record";
      typed.push_back(t->Name + ":" + std::string(held.begin(), held.begin() + c->RecordLength()));
    }
    const std::vector<std::string> all = Records();
    for (const std::string& r : typed)
      if (std::find(all.begin(), all.end(), r) == all.end()) return "own relations: a typed statement not stored as typed";
    return std::nullopt;
  }

  // The statement task's forms follow the statement's respondent: in an
  // individual distribution each statement's IČO is a respondent whose
  // statements are the package's parts, opened from "<IČO>.z01" with their
  // maps beside (the last part's last page places FI). The editor opens on
  // every task of the set, each entry's pages drawn from its own form (the
  // statement task's from its respondent's parts once the statement is
  // entered, each further task's from its own archive), and a value typed
  // on each task's page is written to that task's record of the statement
  // shown. Without the parts' maps the change of form is refused with its
  // text and the editor ends, the program going on.
  static std::string IcoShown() {
    const TFieldDescr& f = CurrentTask->Complex->Fields->Fields[size_t(FindDbFieldByName(CurrentTask, "ICO") - 1)];
    return std::string(reinterpret_cast<const char*>(CurrentTask->Complex->Buffer + f.Offset), 8);
  }
  std::optional<std::string> DynamicForms() {
    if (v_.statements.empty()) return std::nullopt;  // a shrunk package: no statement to enter
    const auto step = std::find_if(p_.steps.begin(), p_.steps.end(),
                                   [](const testkit::PackageStep& s) { return s.kind == testkit::PackageStep::DynamicForms; });
    UserFolder = platform::PathFromOs(dir_);
    // The flag of the task's header that has its forms follow the statement.
    CurrentTask->IdentFlag = 1;
    TQvoParam& q = CreateProgramParams();
    q.JeIndDist = step->reps;
    std::vector<std::pair<std::string, int>> parts;
    std::string list;
    for (const std::string& value : step->values) {
      parts.push_back({value.substr(0, value.find(':')), std::stoi(value.substr(value.find(':') + 1))});
      list += (list.empty() ? "" : ",") + parts.back().first;
    }
    std::set<std::string> icos;
    for (const std::vector<testkit::VariantValue>& st : v_.statements)
      for (const testkit::VariantValue& value : st)
        if (value.field == "ICO") icos.insert((value.value + std::string(8, ' ')).substr(0, 8));
    for (const std::string& ico : icos) q.Respondents.push_back({ico, v_.Entry().name, "", list, "", "", ""});
    // Choosing the task clears the IČO where there are respondents.
    q.CurrentIco.clear();
    int before = 0;
    for (size_t n = 0; n < parts.size(); ++n) {
      std::string map = "mapa\r\n";
      if (n + 1 == parts.size()) map += "FI " + std::to_string(parts[n].second) + " 64 0 0 20 20 40 5;\r\n";
      else before += parts[n].second;
      if (!step->noData) testkit::WriteWholeFile(dir_ + parts[n].first + ".wpo", testkit::ScrambledModuleText(map));
    }
    testkit::PlaceVariantForms(v_, dir_);
    // What each handle was opened from.
    std::map<int32_t, std::pair<std::string, std::string>> opened;
    FormPartOpener() = [&](int32_t& handle, void*, const std::string& archive, const std::string& part, int32_t& pages) {
      handle = int32_t(opened.size()) + 1;
      opened[handle] = {archive, part};
      pages = 1;
      for (const auto& [name, count] : parts)
        if (name == part) pages = count;
      return 0;
    };
    FormLib().WriteFieldText = [](int32_t, int32_t, int32_t, int32_t, int32_t, const std::string&, const std::string*,
                                  void**, int32_t*) { return 0; };
    FormLib().PageSize = [](int32_t, int32_t, float& w, float& h) {
      w = 210;
      h = 297;
      return 0;
    };
    // Handles up to this one were closed.
    int32_t closedThrough = 0;
    FormLib().CloseAll = [&] { closedThrough = int32_t(opened.size()); };
    std::vector<std::string> windowLog;
    EditorWindowFactory() = [&windowLog](void*, const TDataEditCallbacks&) {
      return std::make_unique<editortest::RecordingWindow>(&windowLog);
    };
    struct Reset {
      ~Reset() {
        CloseDataEditor();
        FormPartOpener() = nullptr;
        EditorWindowFactory() = nullptr;
        FormLib() = {};
      }
    } reset;
    OpenDataEditor(nullptr, false);
    TDataEditor* ed = DataEditor();
    if (!ed) return "dynamic forms: the editor did not open " + Texts() + Joined(Told());
    // The statement entered as the form panel enters it.
    TRecordAction entered;
    ed->RecordAction(entered);
    // Respondents make the statements: the opening asks for none.
    for (const ui::Shown& shown : ui_->shown())
      if (shown.kind == ui::Shown::YesNo)
        return "dynamic forms: the opening asked [" + Cp1250ToUtf8(shown.text) + "]";
    const std::vector<std::string> told = Told();
    if (step->noData) {
      const std::string refusal = "Výměna pozadí: Soubor ";
      if (told.size() != 1 || told[0].rfind(refusal, 0) != 0)
        return "dynamic forms: without maps the change of form told" + Joined(told);
      if (std::find(windowLog.begin(), windowLog.end(), "post " + std::to_string(kCmdEnd)) == windowLog.end())
        return "dynamic forms: without maps the editor was not ended";
      return std::nullopt;
    }
    if (!told.empty()) return "dynamic forms: the editor told" + Joined(told);
    if (ed->Entry(1).PartCount == 0)
      return "dynamic forms: no change of form on the statement [" + BuildIdentText(*CurrentTask) + "] in state " +
             std::to_string(CurrentTask->Complex->State) + " at record " + std::to_string(CurrentTask->Complex->RecNo);
    size_t statementTasks = 0;
    for (const testkit::CheckTask& t : v_.tasks) statementTasks += t.name != "cis";
    if (size_t(ed->EntryCount()) != statementTasks)
      return "dynamic forms: the editor has " + std::to_string(ed->EntryCount()) + " of " +
             std::to_string(statementTasks) + " tasks";
    const std::string ico = IcoShown();
    // Each entry's pages from its own form.
    for (int i = 1; i <= ed->EntryCount(); ++i) {
      const TFormTaskEntry& e = ed->Entry(i);
      TTaskRec* task = ActiveTask(e.TaskNo);
      const std::string at = "dynamic forms: task " + task->Name + " ";
      std::vector<std::pair<std::string, std::string>> expected;
      if (i == 1)
        for (const auto& [name, count] : parts)
          for (int k = 0; k < count; ++k) expected.push_back({platform::ResolvePath(ico + ".Z01", UserFolder), name});
      else
        expected.push_back({platform::ResolvePath(task->FormArchive, UserFolder), task->FormFile});
      std::vector<std::pair<std::string, std::string>> drawn;
      for (int page = e.FirstPage; page < e.FirstPage + e.PageCount; ++page) {
        if (page < 1 || page > ed->PageCount() || ed->Page(page).Entry != i) return at + "lacks its page " + std::to_string(page);
        if (ed->Page(page).FormHandle <= closedThrough)
          return at + "shows its page " + std::to_string(page) + " from a closed form";
        drawn.push_back(opened[ed->Page(page).FormHandle]);
      }
      if (i > 1) drawn.resize(std::min(drawn.size(), size_t(1)));
      if (drawn != expected) {
        std::string text;
        for (const auto& [archive, part] : drawn) text += " " + archive + ":" + part;
        return at + "drew its pages from" + text;
      }
    }
    // A value typed on each task's page into FI, then saved.
    std::vector<int32_t> records;
    for (int i = 1; i <= ed->EntryCount(); ++i) {
      if (!ed->SelectEditorTask(i)) return "dynamic forms: entry " + std::to_string(i) + " not selected " + Texts();
      TTaskRec* task = CurrentTask;
      const std::string at = "dynamic forms: task " + task->Name + " ";
      const int32_t fi = FindDbFieldByName(task, "FI");
      int32_t place = 0;
      for (int32_t k = 1; k <= GetFieldPlaceCount(task) && !place; ++k)
        if (PlaceAt(task, k).DbField == fi) place = k;
      if (fi <= 0 || place == 0) return at + "shows no FI";
      if (i == 1 && PlaceAt(task, place).Page != before + parts.back().second)
        return at + "shows FI on page " + std::to_string(PlaceAt(task, place).Page);
      TPageSwitch turn;
      turn.Page = ed->Entry(i).FirstPage + PlaceAt(task, place).Page - 1;
      ed->SwitchPage(turn);
      if (CurrentTask != task) return at + "its page shows another task";
      const std::string typed = std::to_string(70 + i);
      if (!Store(fi, typed, Load(fi))) return at + "refused " + typed;
      TFieldExit left;
      left.Command = kCmdNextField;
      left.Field = place;
      left.Changed = true;
      ed->FieldExit(left);
      records.push_back(CurrentTask->Complex->RecNo);
    }
    bool modified = true;
    ed->RunEditorCommand(kCmdSave, modified);
    if (!Told().empty() || !ErrorText.empty() || !DataErrorText.empty()) return "dynamic forms: not saved " + Texts();
    const int entries = ed->EntryCount();
    std::vector<int> taskNos;
    for (int i = 1; i <= entries; ++i) taskNos.push_back(ed->Entry(i).TaskNo);
    CloseDataEditor();
    for (int i = 1; i <= entries; ++i) {
      SwitchToActiveTask(taskNos[size_t(i - 1)]);
      TDataComplex* c = CurrentTask->Complex.get();
      GotoRec(c, records[size_t(i - 1)]);
      const std::string at = "dynamic forms: task " + CurrentTask->Name + " ";
      if (IcoShown() != ico) return at + "stored the value in another statement";
      if (Load(FindDbFieldByName(CurrentTask, "FI")) != std::to_string(70 + i))
        return at + "holds FI " + Load(FindDbFieldByName(CurrentTask, "FI")) + ", typed " + std::to_string(70 + i);
    }
    SwitchToActiveTask(1);
    return std::nullopt;
  }

  // The statement task's program storing into arrays of its fields, its
  // entry function run on each statement as the editor runs it on entering
  // one: a store into a whole array is a store into each element, each
  // element taking the value as its field's type holds it and the IN flag of
  // a value; a store into one element changes that element alone; a store
  // into a whole array one of whose elements the program may only read is
  // refused with the text a store into that element alone gives, and writes
  // none of them. Nothing else of the record changes, and what was stored is
  // what the statements hold once saved.
  std::optional<std::string> ArrayStores() {
    const testkit::PackageStep& s = *Step(testkit::PackageStep::ArrayStore);
    TTaskRec* t = CurrentTask;
    TDataComplex* c = t->Complex.get();
    // The bytes a value takes in a field of the arrays' type: a LONG, or a
    // text cut or padded with blanks to the field's length.
    auto bytes = [&s](const std::string& value) {
      if (s.type == 'I') {
        std::string out(4, '\0');
        platform::LePutI32(reinterpret_cast<uint8_t*>(out.data()), std::stoi(value));
        return out;
      }
      std::string out = value.substr(0, size_t(std::min<size_t>(value.size(), size_t(s.length))));
      out.resize(size_t(s.length), ' ');
      return out;
    };
    std::map<std::string, std::string> stored;
    for (int e = 1; e <= s.reps; ++e)
      stored["PA" + std::to_string(e)] = bytes(e == std::stoi(s.values[1]) ? s.values[2] : s.values[0]);
    if (s.values[3] != "0") stored["PB" + s.values[3]] = bytes(s.values[4]);
    // The task's rights withhold the write right from the marked elements.
    std::string refused;
    for (size_t e = 0; e < s.levels.size(); ++e) {
      if (!s.levels[e]) continue;
      const std::string name = "PB" + std::to_string(e + 1);
      const uint16_t item = DbFieldToTaskItem(t, uint16_t(FindComplexField(c, name)));
      if (item == 0 || item > t->ItemRights.size()) return "array stores: no item " + name;
      t->ItemRights[item - 1] &= uint8_t(~4);  // reading, export and import stay
      if (refused.empty()) refused = "Nemáte přístup k poli " + t->Name + "." + name + " pro zápis !";
    }
    // TK2 data keep no IN flags.
    const bool flagged = !v_.Tk2();
    const std::string report = dir_ + "hlaseni.txt";
    std::vector<std::string> saved;
    for (int32_t rec = 1; rec <= RecCount(c); ++rec) {
      GotoRec(c, rec);
      const std::string before(reinterpret_cast<const char*>(c->Buffer), size_t(c->RecordLength()));
      std::vector<char> flags;
      for (int m = 1; m <= c->Fields->Count(); ++m) flags.push_back(flagged ? GetValIN(m) : '0');
      int16_t result = 0;
      InstallOnlineProgram(t->TaskDir + t->Name + ".tlb", 2, "pole", result, platform::PathFromOs(report), nullptr);
      const bool installed = OnlineProgramOf(t) != nullptr;
      FreeOnlineProgram();
      const std::string at = " (statement " + std::to_string(rec) + ")";
      if (!installed) return "array stores: the program was not installed " + Texts() + Joined(Told()) + at;
      const std::vector<std::string> told = Told();
      if (told != std::vector<std::string>{refused})
        return "array stores: told" + Joined(told) + ", not [" + refused + "]" + at;
      if (!ErrorText.empty() || !DataErrorText.empty()) return "array stores: " + Texts() + at;
      for (int m = 1; m <= c->Fields->Count(); ++m) {
        const TFieldDescr& f = c->Fields->Fields[size_t(m - 1)];
        const size_t size = size_t(FieldSizeByType(f.Type, f.Length));
        const std::string now(reinterpret_cast<const char*>(c->Buffer) + f.Offset, size);
        const auto it = stored.find(f.Name);
        const std::string want = it != stored.end() ? it->second : before.substr(size_t(f.Offset), size);
        const char flag = it != stored.end() ? '0' : flags[size_t(m - 1)];
        if (now != want)
          return "array stores: " + f.Name + " holds [" + Cp1250ToUtf8(now) + "], not [" + Cp1250ToUtf8(want) + "]" + at;
        if (flagged && GetValIN(m) != flag)
          return "array stores: " + f.Name + "'s IN flag is " + GetValIN(m) + ", not " + flag + at;
      }
      PostRecord(c);
      saved.emplace_back(reinterpret_cast<const char*>(c->Buffer), size_t(c->RecordLength()));
    }
    if (!testkit::CheckTask::Commit(c)) return "array stores: not stored " + Texts();
    for (int32_t rec = 1; rec <= RecCount(c); ++rec) {
      GotoRec(c, rec);
      const std::string now(reinterpret_cast<const char*>(c->Buffer), size_t(c->RecordLength()));
      if (now != saved[size_t(rec - 1)])
        return "array stores: statement " + std::to_string(rec) + " was saved otherwise" +
               Difference({saved[size_t(rec - 1)]}, {now});
    }
    return std::nullopt;
  }

  // Every file below the copy's folder and what it holds, by its name
  // there; the protocol's report file left out.
  std::map<std::string, std::string> Files() const {
    std::map<std::string, std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir_))
      if (e.is_regular_file() && e.path().filename() != "hlaseni.txt")
        out[e.path().string().substr(dir_.size())] = testkit::ReadWholeFile(e.path().string());
    return out;
  }

  // The statement task's program naming a file, from the answer to its
  // question or from a field of the statement, and writing a line into it,
  // its entry function run on the first statement as the editor runs it:
  // the file the name gives below the task's data folder, found whatever
  // the letter case of the name, its blanks after it and its '\' separators,
  // is the one written, and no other file changes. A name that climbs out
  // of the folder, or one that cannot be opened, is refused: the program
  // goes on and stores the file's error text, which names it, and no file
  // changes.
  std::optional<std::string> ProgramFiles() {
    const testkit::PackageStep& s = *Step(testkit::PackageStep::ProgramFile);
    TTaskRec* t = CurrentTask;
    TDataComplex* c = t->Complex.get();
    const std::string data = platform::PathToOs(t->DataDir);
    std::filesystem::create_directories(data + "vystup");
    testkit::WriteWholeFile(data + "vystup/Zapis.txt", "puvodni\r\n");
    const std::map<std::string, std::string> was = Files();
    if (RecCount(c) == 0) return std::nullopt;
    GotoRec(c, 1);
    if (s.values[0] == "READ") ui_->Queue(std::optional<std::string>(s.values[2]));
    int16_t result = 0;
    InstallOnlineProgram(t->TaskDir + t->Name + ".tlb", 2, "soubor", result,
                         platform::PathFromOs(dir_ + "hlaseni.txt"), nullptr);
    const bool installed = OnlineProgramOf(t) != nullptr;
    FreeOnlineProgram();
    const std::string name = "[" + s.values[2] + "]";
    if (!installed) return "program files: the program was not installed " + Texts() + Joined(Told());
    if (!ErrorText.empty() || !DataErrorText.empty()) return "program files: " + Texts() + " " + name;
    if (const std::vector<std::string> told = Told(); !told.empty())
      return "program files: told" + Joined(told) + " " + name;
    const int32_t m = FindComplexField(c, "ZPRAVA");
    std::string message(reinterpret_cast<const char*>(c->Buffer) + c->Fields->Fields[size_t(m - 1)].Offset, 80);
    while (!message.empty() && message.back() == ' ') message.pop_back();
    message = Cp1250ToUtf8(message);
    std::map<std::string, std::string> now = Files();
    const std::string& file = s.values[3];
    if (file.empty()) {
      // Refused with a text of its own, which names the file (as given or
      // as the folder's name resolves it).
      std::string last = s.values[2].substr(s.values[2].find_last_of("\\/") + 1);
      while (!last.empty() && last.back() == ' ') last.pop_back();
      if (message == "zapsano" || message.find(last) == std::string::npos)
        return "program files: " + name + " not refused by a text naming it: [" + message + "]";
    } else {
      if (message != "zapsano") return "program files: " + name + " refused: [" + message + "]";
      const std::string key = std::filesystem::relative(data + file, dir_).string();
      const std::string want = (s.values[1] == "A" && was.count(key) ? was.at(key) : "") + "zapsano\r\n";
      if (now[key] != want) return "program files: " + file + " holds [" + now[key] + "], not [" + want + "] " + name;
      // The rest as it was.
      if (was.count(key)) now[key] = was.at(key);
      else now.erase(key);
    }
    if (now != was) {
      std::string changed;
      for (const auto& [f, bytes] : now)
        if (!was.count(f) || was.at(f) != bytes) changed += " " + f;
      for (const auto& [f, bytes] : was)
        if (!now.count(f)) changed += " -" + f;
      return "program files: " + name + " changed other files:" + changed;
    }
    return std::nullopt;
  }

  const GeneratedPackage& p_;
  const TaskVariant v_;
  const std::string built_, work_;
  std::string dir_;
  bool readOnly_ = false;
  ui::ScriptedUi* ui_ = nullptr;
};

// Builds the package and runs its roads in a child process: the first
// mismatch, a halt or a failed build as a text. The folders go with the
// parent's, also after a halt.
std::optional<std::string> RunPackage(const GeneratedPackage& p) {
  testkit::TempDir root;
  const std::string built = root.path() + "b/";
  std::filesystem::create_directories(built);
  int fds[2];
  if (::pipe(fds) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child < 0) return "no child";
  if (child == 0) {
    ::close(fds[0]);
    std::string result;
    {
      std::vector<std::string> told;
      try {
        {
          // What the tasks' first activation shows, for a failure's text.
          ui::ScriptedUi ui;
          try {
            testkit::WriteTaskVariant(p.Variant(), built);
            testkit::ApplyFileCase(p, built);
          } catch (...) {
            told = ui.MessageTexts();
            throw;
          }
        }
        result = Roads(p, built, root.path()).Run().value_or("");
      } catch (const std::exception& e) {
        result = std::string("build: ") + e.what() + " " + Texts() + Joined(told);
      }
    }
    for (size_t at = 0; at < result.size();) {
      const ssize_t n = ::write(fds[1], result.data() + at, result.size() - at);
      if (n <= 0) break;
      at += size_t(n);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string out;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, size_t(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFSIGNALED(status)) return "halt: signal " + std::to_string(WTERMSIG(status)) + (out.empty() ? "" : " " + out);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return "halt: exit code " + std::to_string(WEXITSTATUS(status)) + (out.empty() ? "" : " " + out);
  if (out.empty()) return std::nullopt;
  return out;
}

// The road a failure names, so that a shrunk package fails the same way.
std::string Road(const std::string& failure) { return failure.substr(0, failure.find(':')); }

// Writes the package as a folder the program starts in, in a child so that
// the test's own process keeps no engine state.
std::string WriteFolder(const GeneratedPackage& p) {
  const char* out = std::getenv("QVO_GEN_OUT");
  const std::string folder = std::filesystem::absolute(out ? out : "generated_packages").string() + "/seed-" +
                             std::to_string(p.seed) + "/";
  std::error_code e;
  std::filesystem::remove_all(folder, e);
  const pid_t child = ::fork();
  if (child == 0) {
    try {
      testkit::WriteVariantFolder(p.Variant(), folder);
      testkit::ApplyFileCase(p, folder);
    } catch (...) {
      ::_exit(1);
    }
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? folder : "(not written)";
}

std::optional<std::string> Check(int seed, const testkit::GenDims& dims) {
  const GeneratedPackage p = testkit::GeneratePackage(seed, dims);
  const std::optional<std::string> first = RunPackage(p);
  if (!first) return std::nullopt;
  const std::string road = Road(*first);
  // Steps dropped one at a time while the package still fails on the same road.
  std::optional<std::string> last = first;
  const std::vector<testkit::PackageStep> steps =
      testkit::ShrinkSequence(p.steps, [&](const std::vector<testkit::PackageStep>& shorter) {
        std::optional<std::string> f = RunPackage({seed, shorter});
        if (!f || Road(*f) != road) return false;
        last = f;
        return true;
      });
  const GeneratedPackage small{seed, steps};
  return "seed " + std::to_string(seed) + ": " + *first + "\nshrunk " + small.Text() + "fails with: " + *last +
         "\nfolder: " + WriteFolder(small);
}

// The test kit stores a number of every type as its type holds it, whatever
// the digit count the description gives the field.
TEST(CheckTaskRecords, StoreNumbersOfEveryTypeAsTheirTypesHoldThem) {
  testkit::TempDir dir;
  testkit::CheckTask t;
  t.name = "cis";
  t.fields = {{"KOD", 'C', 4}, {"I1", 'I', 1},       {"I3", 'I', 3},      {"O", 'O', 16, 2}, {"P", 'P', 19},
              {"R", 'R', 12, 2}, {"S", 'S', 8, 1}, {"X", 'X', 20, 3}, {"C1", 'C', 1}};
  t.module.keys.push_back({"KOD", 4, 0});
  t.Write(dir.path());
  ASSERT_TRUE(t.Activate(dir.path()));
  const std::vector<std::pair<std::string, std::string>> values = {
      {"KOD", "0001"}, {"I1", "7"},      {"I3", "-42"},   {"O", "1234.50"}, {"P", "-123"},
      {"R", "-12.25"}, {"S", "1.5"},     {"X", "3.125"},  {"C1", "z"}};
  TDataComplex* c = CurrentTask->Complex.get();
  ASSERT_TRUE(testkit::CheckTask::Add(c, values));
  ASSERT_TRUE(testkit::CheckTask::Commit(c));
  GotoRec(c, 1);
  for (const auto& [name, text] : values) {
    const int32_t m = FindComplexField(c, name);
    ASSERT_GT(m, 0) << name;
    const TFieldDescr& f = c->Fields->Fields[size_t(m - 1)];
    const int type = int(std::string("CRI?DPXSOB").find(f.Type)) + 1;
    std::string shown = editor::LoadFieldText(type, "", editor::EditorValueSize(type, f.Length), c->Buffer + f.Offset,
                                              '0', f.Decimals);
    EXPECT_EQ(shown, text) << name;
  }
  testkit::CheckTask::Deactivate();
  ResetFailureState();
}

// Each statement task of a set has a form showing every field it has: a
// further task whose record repeats the statement task's section shows the
// section's cells on its own form as the statement task does.
TEST(TaskVariantFolders, GiveEachTaskOfASetTheSectionItsRecordHolds) {
  testkit::TempDir dir;
  testkit::WriteVariantFolder("StatementSet", dir.path());
  auto tables = [&](const std::string& task) {
    formlib::TZipArch zip;
    EXPECT_EQ(zip.OpenArchive(dir / (task + "/" + task + ".zip")), 0) << task;
    int handle = 0;
    EXPECT_EQ(zip.OpenMember("vyk/FORM.V01", handle), 0) << task;
    std::string text(size_t(std::max<int64_t>(zip.MemberSize(handle), 0)), '\0');
    int32_t got = 0;
    zip.ReadFromMember(handle, text.data(), int32_t(text.size()), got);
    zip.CloseMember(handle);
    int count = 0;
    for (size_t at = text.find("TABLE("); at != std::string::npos; at = text.find("TABLE(", at + 1)) ++count;
    return count;
  };
  ASSERT_GT(tables("vyk"), 0);
  EXPECT_EQ(tables("vyk2"), tables("vyk"));
}

// A generated package is written as a folder the program starts in: its
// configuration, each statement task's definition, library and form.
TEST(GeneratedPackages, AreWrittenAsFoldersTheProgramStartsIn) {
  testkit::TempDir out;
  ::setenv("QVO_GEN_OUT", out.path().c_str(), 1);
  for (int seed = 1; seed <= 6; ++seed) {
    const GeneratedPackage p = testkit::GeneratePackage(seed, testkit::GeneratedDims());
    const std::string folder = WriteFolder(p);
    ASSERT_NE(folder, "(not written)") << p.Text();
    EXPECT_TRUE(std::filesystem::exists(folder + "QVO.CFG")) << p.Text();
    const TaskVariant v = p.Variant();
    for (const testkit::CheckTask& t : v.tasks) {
      if (t.name == "cis") continue;
      // In whatever case the package names its files; a form of the task's
      // own in the archive its definition names.
      for (const std::string& file : {t.name + ".tsk", t.name + ".tlb", v.ownForms ? t.formArchive : t.name + ".zip"})
        EXPECT_TRUE(std::filesystem::exists(platform::ResolvePath(folder + t.Folder() + "/" + file)))
            << t.name << " " << file << p.Text();
    }
  }
  ::unsetenv("QVO_GEN_OUT");
}

// A package whose tasks lie in folders named with dots is written so: each
// task's files in its folder, item F's data in a dotted folder below it,
// nothing in a folder of the task's bare name.
TEST(GeneratedPackages, PutTheirTasksInFoldersNamedWithDots) {
  testkit::TempDir out;
  ::setenv("QVO_GEN_OUT", out.path().c_str(), 1);
  int written = 0;
  for (int seed = 1; seed <= 200 && written < 3; ++seed) {
    const GeneratedPackage p = testkit::GeneratePackage(seed, testkit::GeneratedDims());
    const auto has = [&](testkit::PackageStep::Kind k) {
      return std::any_of(p.steps.begin(), p.steps.end(), [k](const testkit::PackageStep& s) { return s.kind == k; });
    };
    if (!has(testkit::PackageStep::DottedFolders) || !has(testkit::PackageStep::DataFolder)) continue;
    ++written;
    const std::string folder = WriteFolder(p);
    ASSERT_NE(folder, "(not written)") << p.Text();
    for (const testkit::CheckTask& t : p.Variant().tasks) {
      EXPECT_NE(t.Folder().find('.'), std::string::npos) << t.name << p.Text();
      EXPECT_TRUE(std::filesystem::exists(folder + t.Folder() + "/" + t.name + ".tsk")) << t.name << p.Text();
      EXPECT_FALSE(std::filesystem::exists(folder + t.name)) << t.name << p.Text();
    }
    EXPECT_TRUE(std::filesystem::is_directory(folder + "vyk.24/data.2024")) << p.Text();
  }
  EXPECT_EQ(written, 3);
  ::unsetenv("QVO_GEN_OUT");
}

// A package may hold a task whose data name holds a dot, written in several
// periods: each period keeps a complex of its own, named by the whole name.
TEST(GeneratedPackages, WriteATaskOfADottedDataNameInPeriodsOfItsOwn) {
  testkit::TempDir out;
  ::setenv("QVO_GEN_OUT", out.path().c_str(), 1);
  int written = 0;
  for (int seed = 1; seed <= 200 && written < 2; ++seed) {
    const GeneratedPackage p = testkit::GeneratePackage(seed, testkit::GeneratedDims());
    const auto step = std::find_if(p.steps.begin(), p.steps.end(), [](const testkit::PackageStep& s) {
      return s.kind == testkit::PackageStep::DottedData;
    });
    if (step == p.steps.end()) continue;
    ++written;
    ASSERT_GE(step->values.size(), 2u) << p.Text();
    const std::string folder = WriteFolder(p);
    ASSERT_NE(folder, "(not written)") << p.Text();
    for (const std::string& period : step->values)
      EXPECT_TRUE(std::filesystem::exists(folder + "d.vo/d.vo" + period + ".tk3")) << period << p.Text();
    EXPECT_FALSE(std::filesystem::exists(folder + "d.vo/d.tk3")) << p.Text();
  }
  EXPECT_EQ(written, 2);
  ::unsetenv("QVO_GEN_OUT");
}

// A package may put its dBASE-style table's task and its .tkd-only task in
// folders named with dots, and its tasks' library in a folder beside
// theirs, which each task's definition names.
TEST(GeneratedPackages, PutTheirTablesAndSharedLibraryWhereTheirDefinitionsSay) {
  testkit::TempDir out;
  ::setenv("QVO_GEN_OUT", out.path().c_str(), 1);
  int tables = 0, tkd = 0, shared = 0;
  for (int seed = 1; seed <= 400 && (tables < 2 || tkd < 1 || shared < 2); ++seed) {
    const GeneratedPackage p = testkit::GeneratePackage(seed, testkit::GeneratedDims());
    const auto has = [&](testkit::PackageStep::Kind k) {
      return std::any_of(p.steps.begin(), p.steps.end(), [k](const testkit::PackageStep& s) { return s.kind == k; });
    };
    const bool dotted = has(testkit::PackageStep::DottedTables), library = has(testkit::PackageStep::SharedLibrary);
    if (!dotted && !library) continue;
    const std::string folder = WriteFolder(p);
    ASSERT_NE(folder, "(not written)") << p.Text();
    if (dotted && has(testkit::PackageStep::DbaseRelation)) {
      ++tables;
      EXPECT_TRUE(std::filesystem::exists(platform::ResolvePath(folder + "cd.v.1/cd.dbf"))) << p.Text();
      EXPECT_FALSE(std::filesystem::exists(folder + "cd")) << p.Text();
    }
    if (dotted && has(testkit::PackageStep::TkdOnly)) {
      ++tkd;
      EXPECT_TRUE(std::filesystem::exists(folder + "p.v.1/p.tsk")) << p.Text();
      EXPECT_FALSE(std::filesystem::exists(folder + "p")) << p.Text();
    }
    if (library) {
      ++shared;
      EXPECT_TRUE(std::filesystem::exists(platform::ResolvePath(folder + "spol/spol.tlb"))) << p.Text();
      for (const testkit::CheckTask& t : p.Variant().tasks) {
        const std::string tsk = testkit::ReadWholeFile(folder + t.Folder() + "/" + t.name + ".tsk");
        EXPECT_NE(tsk.find("D=..\\spol\\spol.tlb," + t.name), std::string::npos) << t.name << p.Text();
      }
    }
  }
  EXPECT_GE(tables, 2);
  EXPECT_GE(tkd, 1);
  EXPECT_GE(shared, 2);
  ::unsetenv("QVO_GEN_OUT");
}

// Every task of a generated package keys its statements in an index key of
// 40 bytes at most, however wide a set's further task makes its identifier
// parts (seed 2171 made one of 41).
TEST(GeneratedPackages, KeepEveryIdentifierWithinAnIndexKey) {
  for (int seed = 1; seed <= 3000; ++seed)
    for (const testkit::CheckTask& t : testkit::GeneratePackage(seed, testkit::AllDims()).Variant().tasks)
      for (const testkit::ModuleKey& k : t.module.keys)
        ASSERT_LE(int(k.length), 40) << t.name << " " << testkit::GeneratePackage(seed, testkit::AllDims()).Text();
}

// The seeds of the packages, from the first for their count, are cut into
// ranges that run side by side: forty packages take minutes under the
// sanitizers on a busy machine, a range of them well under one.
constexpr int kSeedRanges = 8;

// Range Part of Parts of the Count seeds from First, as [begin, end): the
// ranges follow one another and together hold each seed once.
std::pair<int, int> SeedRange(int first, int count, int part, int parts) {
  return {first + int(int64_t(count) * part / parts), first + int(int64_t(count) * (part + 1) / parts)};
}

class GeneratedPackageSeeds : public ::testing::TestWithParam<int> {};

// Each generated package takes every road without a mismatch.
TEST_P(GeneratedPackageSeeds, TakeEveryRoadAsTheirTasksAllow) {
  const int count = testkit::GeneratedPackageCount(40);
  const auto [begin, end] = SeedRange(testkit::FirstGeneratedSeed(), count, GetParam(), kSeedRanges);
  int failures = 0;
  for (int seed = begin; seed < end; ++seed) {
    const std::optional<std::string> failure =
        Check(seed, std::getenv("QVO_GEN_KNOWN_FAULTS") ? testkit::AllDims() : testkit::GeneratedDims());
    if (failure) {
      ADD_FAILURE() << *failure;
      ++failures;
    }
  }
  EXPECT_EQ(failures, 0) << "of " << end - begin << " packages, seeds " << begin << " to " << end - 1;
}

INSTANTIATE_TEST_SUITE_P(GeneratedPackages, GeneratedPackageSeeds, ::testing::Range(0, kSeedRanges),
                         [](const auto& info) {
                           return "range" + std::to_string(info.param + 1) + "of" + std::to_string(kSeedRanges);
                         });

// The ranges take every seed of the run once, in order, whatever the count
// and first seed the environment sets: fewer seeds than ranges leave some
// ranges empty.
TEST(GeneratedPackages, TheSeedRangesTakeEachSeedOnce) {
  const std::vector<std::pair<int, int>> runs = {{1, 40}, {1, 1}, {1, 7}, {17, 8}, {1000, 500}, {-3, 13}};
  for (const auto& [first, count] : runs) {
    std::vector<int> taken;
    for (int part = 0; part < kSeedRanges; ++part) {
      const auto [begin, end] = SeedRange(first, count, part, kSeedRanges);
      EXPECT_LE(begin, end) << first << " " << count << " " << part;
      EXPECT_LE(end - begin, (count + kSeedRanges - 1) / kSeedRanges) << first << " " << count << " " << part;
      for (int seed = begin; seed < end; ++seed) taken.push_back(seed);
    }
    std::vector<int> whole(static_cast<size_t>(count));
    std::iota(whole.begin(), whole.end(), first);
    EXPECT_EQ(taken, whole) << first << " " << count;
  }
}

// The first packages that have a later dimension's step take every road,
// so that the few seeds CI runs meet each of them: relation items over the
// task's own data, the table's codes dated over several periods, a set's forms
// following the statement's respondent, and those forms refused for want of
// their maps (a quarter of such sets, none among the first few), stores
// into arrays of task fields, files a task program names.
TEST(GeneratedPackages, TakeEveryRoadWithEachLaterDimension) {
  using Step = testkit::PackageStep;
  const std::vector<std::tuple<const char*, bool (*)(const Step&), int>> wanted = {
      {"OwnRelation", [](const Step& s) { return s.kind == Step::OwnRelation; }, 4},
      {"DatedTable", [](const Step& s) { return s.kind == Step::DatedTable; }, 4},
      {"DynamicForms", [](const Step& s) { return s.kind == Step::DynamicForms; }, 4},
      {"DynamicForms without maps", [](const Step& s) { return s.kind == Step::DynamicForms && s.noData; }, 2},
      {"ArrayStore", [](const Step& s) { return s.kind == Step::ArrayStore; }, 4},
      {"ProgramFile", [](const Step& s) { return s.kind == Step::ProgramFile; }, 4}};
  for (const auto& [what, has, count] : wanted) {
    int found = 0;
    for (int seed = 1; seed <= 3000 && found < count; ++seed) {
      const GeneratedPackage p = testkit::GeneratePackage(seed, testkit::GeneratedDims());
      if (std::none_of(p.steps.begin(), p.steps.end(), has)) continue;
      ++found;
      if (const std::optional<std::string> failure = Check(seed, testkit::GeneratedDims())) ADD_FAILURE() << *failure;
    }
    EXPECT_EQ(found, count) << "packages with step " << what;
  }
}

// The table's relation item shows the row of a code valid on the validity
// date, as a scan of the table gives it, wherever the date falls among the
// code's periods, by either fetch mode: a package for each place and mode
// not met before takes every road.
TEST(GeneratedPackages, ShowTheDatedRowWhereverTheValidityDateFalls) {
  std::set<std::pair<std::string, int>> met;
  for (int seed = 1; seed <= 5000 && met.size() < 12; ++seed) {
    const GeneratedPackage p = testkit::GeneratePackage(seed, testkit::GeneratedDims());
    int mode = -1;
    std::vector<std::string> places;
    for (const testkit::PackageStep& s : p.steps) {
      if (s.kind == testkit::PackageStep::TableFetch) mode = s.fetchMode;
      if (s.kind == testkit::PackageStep::DatedTable) places = s.values;
    }
    bool fresh = false;
    for (const std::string& place : places) fresh |= met.insert({place, mode}).second;
    if (!fresh) continue;
    if (const std::optional<std::string> failure = Check(seed, testkit::GeneratedDims())) ADD_FAILURE() << *failure;
  }
  EXPECT_EQ(met.size(), 12u);
}

// The generator gives the same package for the same seed, and over many
// seeds reaches every dimension it is allowed, and none that it is not.
TEST(GeneratedPackages, CoverTheirDimensionsAndRepeatBySeed) {
  EXPECT_EQ(testkit::GeneratePackage(7, testkit::GeneratedDims()).Text(),
            testkit::GeneratePackage(7, testkit::GeneratedDims()).Text());
  // Over the generated dimensions every kind of step comes, the known
  // faults' shapes do not; with every dimension they come too.
  for (const bool all : {false, true}) {
    SCOPED_TRACE(all ? "every dimension" : "the generated dimensions");
    std::set<int> kinds;
    std::set<char> types;
    bool sixInSet = false, widerInSet = false;
    // Masks: a text's picture shorter and longer than its field, a two-digit
    // year, a number's with more places than its field.
    bool shorterPicture = false, longerPicture = false, shortYear = false, morePlaces = false;
    int mostRelations = 0;
    // The code list's identification both ways; a check subtask after
    // others, and a second one after it.
    bool identified[2] = {false, false}, checkNotFirst = false, checkTwice = false;
    // A further task's ICO narrower and wider than the statement task's;
    // relation items in cycles by either fetch mode, over codes found and
    // missing; the table's validity fields of every shape.
    bool narrowerIco = false, widerIco = false, cycleFound = false, cycleMissing = false;
    std::set<int> cycleModes;
    std::set<char> tableShapes;
    // The table's relation item by either fetch mode, over an index on KOD
    // and one ending with NEPLATIPO, its codes valid over periods of every
    // kind.
    std::set<std::pair<int, int>> tableFetches;
    std::set<std::string> tablePeriods;
    // Subtasks of each kind E, I, S and P with items of their own: every item
    // letter, both reselections, an O=Y, a caption and a module longer than
    // kept.
    std::set<char> kindsWithItems, itemLetters;
    std::set<std::string> reselections;
    bool otherO = false, longCaption = false, longModule = false;
    // Relations' key items and prefixes of every data kind, at the top and
    // in cycles, a prefix in the cycle's rows; the partial refresh with
    // flags asking for it and for the full one.
    std::set<std::string> keyKinds;
    // A key the form panel refreshes nothing after (no key or link mark).
    bool rowPrefix = false, partialFlags = false, fullFlags = false, unmarked = false;
    // Cycles nested two to seven deep, the innermost empty and not.
    std::set<std::pair<size_t, bool>> nestings;
    // Files of every kind named in every other case; sets with forms of
    // their own.
    std::set<std::string> fileCases;
    int ownForms = 0;
    // Newer versions adding fields of every type, with defaults, IN2 marks
    // and Z items.
    std::set<char> versionTypes, versionWhats;
    // Relation keys and prefixes of every shape.
    std::set<std::string> keyShapes;
    // Table codes over several periods with the date before, inside, between
    // and after them, on a period's last day and in its first month, fetched
    // by either mode.
    std::set<std::string> datedPlaces;
    std::set<int> datedModes;
    // Relation items of every kind over the task's own data, naming a
    // statement it has and one it lacks.
    // Comments of sets of two tasks and of three, printed from each page.
    std::set<std::pair<size_t, int>> comments;
    // Respondents of one form part to three, with their maps and without.
    std::set<std::pair<size_t, bool>> dynamicForms;
    std::set<char> ownKinds;
    bool ownFound = false, ownMissing = false;
    // Array stores of both types, texts shorter and longer than their
    // fields; an array the program may only read in part and in whole, with
    // an element it may write and without one.
    std::set<char> arrayTypes;
    bool shorterText = false, longerText = false, partlyReadOnly = false, whollyReadOnly = false;
    // Files named by READ and by a field, written and appended to, by every
    // name of the generator's.
    std::set<std::string> fileSources, fileModes, fileNames;
    for (int seed = 1; seed <= 400; ++seed) {
      const GeneratedPackage p =
          testkit::GeneratePackage(seed, all ? testkit::AllDims() : testkit::GeneratedDims());
      const TaskVariant v = p.Variant();
      for (size_t t = 1; t < v.tasks.size(); ++t) {
        if (v.tasks[t].name.rfind("vyk", 0) != 0) continue;
        narrowerIco |= v.tasks[t].fields[0].length < v.tasks[0].fields[0].length;
        widerIco |= v.tasks[t].fields[0].length > v.tasks[0].fields[0].length;
      }
      int relations = 0;
      for (const testkit::PackageStep& s : p.steps) {
        if (s.kind == testkit::PackageStep::CycleRelation) {
          cycleModes.insert(s.fetchMode);
          for (const std::string& codes : s.values) {
            cycleFound |= codes.find("0001") != std::string::npos;
            cycleMissing |= codes.find("0009") != std::string::npos;
          }
        }
        if (s.kind == testkit::PackageStep::TableValidity) tableShapes.insert(s.validity);
        if (s.kind == testkit::PackageStep::NestedCycles) nestings.insert({s.levels.size(), s.noData});
        if (s.kind == testkit::PackageStep::KeyItems) {
          const std::string where = s.reps ? "cycle " : "top ";
          keyKinds.insert(where + "key " + s.itemKind);
          if (!s.reps || s.rowPrefix) keyKinds.insert(where + "prefix " + s.prefixKind);
          rowPrefix |= s.rowPrefix;
          for (const uint16_t f : {s.flags, s.prefixFlags}) {
            ((f & 0x90) == 0x90 ? fullFlags : partialFlags) |= f != 0;
            unmarked |= (f & 0x90) == 0;
          }
        }
        if (s.kind == testkit::PackageStep::FileCase) fileCases.insert(s.values.begin(), s.values.end());
        if (s.kind == testkit::PackageStep::KeyShapes) keyShapes.insert(s.values.begin(), s.values.end());
        if (s.kind == testkit::PackageStep::TaskVersion)
          for (const std::string& f : s.values) {
            versionTypes.insert(f[0]);
            versionWhats.insert(f.begin() + long(f.find(':')) + 1, f.end());
          }
        if (s.kind == testkit::PackageStep::Comments) comments.insert({s.values.size(), s.reps});
        if (s.kind == testkit::PackageStep::DynamicForms) dynamicForms.insert({s.values.size(), s.noData});
        if (s.kind == testkit::PackageStep::ProgramFile) {
          fileSources.insert(s.values[0]);
          fileModes.insert(s.values[1]);
          fileNames.insert(s.values[2]);
        }
        if (s.kind == testkit::PackageStep::ArrayStore) {
          arrayTypes.insert(s.type);
          for (size_t n : {0u, 2u, 4u, 5u}) {
            shorterText |= s.type == 'C' && int(s.values[n].size()) < s.length;
            longerText |= s.type == 'C' && int(s.values[n].size()) > s.length;
          }
          const bool all = std::find(s.levels.begin(), s.levels.end(), 0) == s.levels.end();
          (all ? whollyReadOnly : partlyReadOnly) = true;
        }
        if (s.kind == testkit::PackageStep::OwnRelation) {
          ownKinds.insert(s.relKind);
          for (const std::string& ico : s.values) (ico == "99999999" ? ownMissing : ownFound) = true;
        }
        if (s.kind == testkit::PackageStep::DatedTable) {
          datedPlaces.insert(s.values.begin(), s.values.end());
          for (const testkit::PackageStep& q : p.steps)
            if (q.kind == testkit::PackageStep::TableFetch) datedModes.insert(q.fetchMode);
        }
        ownForms += s.kind == testkit::PackageStep::OwnForms && testkit::IsSet(v) && v.ownForms;
        if (s.kind == testkit::PackageStep::TableFetch) {
          tableFetches.insert({s.fetchMode, s.reps});
          tablePeriods.insert(s.values.begin(), s.values.end());
        }
        if (s.kind == testkit::PackageStep::Subtasks)
          for (const auto* list : {&v.Entry().subtasksBefore, &v.Entry().subtasksAfter})
            for (const testkit::CheckSubtask& t : *list) {
              if (t.mark.empty()) continue;
              kindsWithItems.insert(t.kind);
              if (!t.caption.empty()) itemLetters.insert('C');
              longCaption |= Utf8ToCp1250(t.caption).size() > 60;
              for (const auto& [letter, value] : t.items) {
                itemLetters.insert(letter);
                otherO |= letter == 'O' && value == "Y";
                if (letter == 'S') reselections.insert(value.substr(value.find_last_of(", ") + 1));
                longModule |= letter == 'D' && value.size() - value.find_last_of(", ") - 1 > 8;
              }
            }
        kinds.insert(int(s.kind));
        if (s.kind == testkit::PackageStep::Field) types.insert(s.type);
        if (s.kind == testkit::PackageStep::Field && !s.mask.empty()) {
          shorterPicture |= s.type == 'C' && int(s.mask.size()) < s.length;
          longerPicture |= s.type == 'C' && int(s.mask.size()) > s.length;
          shortYear |= s.type == 'D' && s.mask.find("yyyy") == std::string::npos;
          const size_t point = s.mask.find('.');
          morePlaces |= s.type != 'D' && point != std::string::npos && int(s.mask.size() - point - 1) > s.decimals;
        }
        relations += s.kind == testkit::PackageStep::Relation;
        identified[size_t(s.reps != 0)] |= s.kind == testkit::PackageStep::LibraryOnly;
        checkNotFirst |= s.kind == testkit::PackageStep::Subtasks && s.reps > 0;
        checkTwice |= s.kind == testkit::PackageStep::Subtasks &&
                      std::find(s.values.begin(), s.values.end(), "KY") != s.values.end();
        sixInSet |= s.kind == testkit::PackageStep::SetTask && s.periodLength != 0;
        widerInSet |= s.kind == testkit::PackageStep::SetTask && s.reps != 0;
      }
      mostRelations = std::max(mostRelations, relations);
    }
    // A dimension behind the known faults' switch comes only with every
    // dimension.
    const auto on = [&](testkit::GenDim d) { return all || !testkit::KnownFaults().test(size_t(d)); };
    const bool folder = on(testkit::GenDim::DataFolder), readOnly = on(testkit::GenDim::ReadOnlyData),
               dotted = on(testkit::GenDim::DottedFolders);
    const bool versions = on(testkit::GenDim::TaskVersions), keyShaped = on(testkit::GenDim::KeyComposites);
    EXPECT_EQ(kinds.size(),
              size_t(testkit::PackageStep::Statement) + 1 - !folder - !readOnly - !dotted - !versions - !keyShaped);
    EXPECT_EQ(kinds.count(testkit::PackageStep::DottedFolders), dotted ? 1u : 0u);
    EXPECT_EQ(kinds.count(testkit::PackageStep::DataFolder), folder ? 1u : 0u);
    EXPECT_EQ(kinds.count(testkit::PackageStep::ReadOnlyData), readOnly ? 1u : 0u);
    const std::string expected = on(testkit::GenDim::BFields) ? "BCDIOPRSX" : "CDIOPRSX";
    EXPECT_EQ(std::string(types.begin(), types.end()), expected);
    EXPECT_EQ(sixInSet, on(testkit::GenDim::SetPeriodSix));
    EXPECT_EQ(widerInSet, on(testkit::GenDim::SetPartWidths));
    EXPECT_EQ(mostRelations >= 3, on(testkit::GenDim::ThirdRelationOnKey));
    EXPECT_TRUE(shorterPicture && longerPicture && shortYear);
    EXPECT_EQ(morePlaces, on(testkit::GenDim::MaskPlaces));
    EXPECT_GE(mostRelations, 1);
    EXPECT_TRUE(identified[0] && identified[1]);
    EXPECT_TRUE(checkNotFirst && checkTwice);
    EXPECT_EQ(narrowerIco && widerIco, on(testkit::GenDim::IcoWidths));
    EXPECT_EQ(cycleFound && cycleMissing && cycleModes.size() == 2, on(testkit::GenDim::CycleRelations));
    EXPECT_EQ(tableShapes.size(), on(testkit::GenDim::TableValidity) ? 4u : 0u);
    EXPECT_EQ(tableFetches.size(), on(testkit::GenDim::TableFetch) ? 4u : 0u);
    EXPECT_EQ(tablePeriods.size(), on(testkit::GenDim::TableFetch) ? 4u : 0u);
    EXPECT_EQ(std::string(kindsWithItems.begin(), kindsWithItems.end()), "EIPS");
    EXPECT_EQ(std::string(itemLetters.begin(), itemLetters.end()), "CDFORST");
    EXPECT_EQ(reselections, (std::set<std::string>{"NO", "YES"}));
    EXPECT_TRUE(otherO && longCaption && longModule);
    EXPECT_EQ(keyKinds.size(), on(testkit::GenDim::KeyItemKinds) ? 12u : 0u);
    EXPECT_EQ(rowPrefix, on(testkit::GenDim::KeyItemKinds));
    EXPECT_EQ(nestings.size(), on(testkit::GenDim::NestedCycles) ? 12u : 0u);
    EXPECT_EQ(partialFlags && fullFlags, on(testkit::GenDim::PartialRefresh) && on(testkit::GenDim::KeyItemKinds));
    EXPECT_EQ(unmarked, on(testkit::GenDim::PartialRefresh) && on(testkit::GenDim::KeyItemKinds));
    EXPECT_EQ(fileCases.size(), on(testkit::GenDim::FileCase) ? 15u : 0u);
    EXPECT_EQ(ownForms > 0, on(testkit::GenDim::OwnForms));
    const std::set<std::string> everyShape = {"", "R", "RP", "V", "VK", "VP"};
    EXPECT_EQ(keyShapes, on(testkit::GenDim::KeyComposites) ? everyShape : std::set<std::string>());
    EXPECT_EQ(std::string(versionTypes.begin(), versionTypes.end()), on(testkit::GenDim::TaskVersions) ? "BCDIOPRSX" : "");
    EXPECT_EQ(std::string(versionWhats.begin(), versionWhats.end()), on(testkit::GenDim::TaskVersions) ? "2DZ" : "");
    EXPECT_EQ(comments.size(), on(testkit::GenDim::SetComments) ? 5u : 0u);
    EXPECT_EQ(dynamicForms.size(), on(testkit::GenDim::SetDynamicForms) ? 6u : 0u);
    EXPECT_EQ(ownKinds.size(), on(testkit::GenDim::OwnDataRelations) ? 4u : 0u);
    EXPECT_EQ(ownFound && ownMissing, on(testkit::GenDim::OwnDataRelations));
    EXPECT_EQ(datedPlaces.size(), on(testkit::GenDim::DatedTables) ? 6u : 0u);
    EXPECT_EQ(datedModes.size(), on(testkit::GenDim::DatedTables) ? 2u : 0u);
    EXPECT_EQ(std::string(arrayTypes.begin(), arrayTypes.end()), on(testkit::GenDim::ArrayStores) ? "CI" : "");
    EXPECT_EQ(shorterText && longerText && partlyReadOnly && whollyReadOnly, on(testkit::GenDim::ArrayStores));
    EXPECT_EQ(fileSources.size() + fileModes.size(), on(testkit::GenDim::ProgramFiles) ? 4u : 0u);
    EXPECT_EQ(fileNames.size(), on(testkit::GenDim::ProgramFiles) ? 9u : 0u);
  }
}

// A dimension added later draws from a stream of its own after every
// earlier step: with it, a seed's package holds the steps it held without
// it, in their order, as they were.
TEST(GeneratedPackages, KeepTheirEarlierStepsWhenLaterDimensionsComeIn) {
  const std::vector<std::pair<testkit::GenDim, std::vector<testkit::PackageStep::Kind>>> later = {
      {testkit::GenDim::KeyItemKinds, {testkit::PackageStep::KeyItems}},
      {testkit::GenDim::PartialRefresh, {testkit::PackageStep::PartialRefresh}},
      {testkit::GenDim::NestedCycles, {testkit::PackageStep::NestedCycles}},
      {testkit::GenDim::OwnForms, {testkit::PackageStep::OwnForms}},
      {testkit::GenDim::FileCase, {testkit::PackageStep::FileCase}},
      {testkit::GenDim::KeyComposites, {testkit::PackageStep::KeyShapes}},
      {testkit::GenDim::TaskVersions, {testkit::PackageStep::TaskVersion}},
      {testkit::GenDim::OwnDataRelations, {testkit::PackageStep::OwnRelation}},
      {testkit::GenDim::DatedTables, {testkit::PackageStep::DatedTable}},
      {testkit::GenDim::SetComments, {testkit::PackageStep::Comments}},
      {testkit::GenDim::DottedDataNames, {testkit::PackageStep::DottedData}},
      {testkit::GenDim::SetDynamicForms, {testkit::PackageStep::DynamicForms}},

      {testkit::GenDim::ArrayStores, {testkit::PackageStep::ArrayStore}},
      {testkit::GenDim::ProgramFiles, {testkit::PackageStep::ProgramFile}}};
  testkit::GenDims before = testkit::AllDims();
  for (const auto& [dim, kinds] : later) before.reset(size_t(dim));
  for (int seed = 1; seed <= 200; ++seed) {
    testkit::GeneratedPackage p = testkit::GeneratePackage(seed, testkit::AllDims());
    std::erase_if(p.steps, [&](const testkit::PackageStep& s) {
      for (const auto& [dim, k] : later)
        if (std::find(k.begin(), k.end(), s.kind) != k.end()) return true;
      return false;
    });
    ASSERT_EQ(p.Text(), testkit::GeneratePackage(seed, before).Text()) << "seed " << seed;
  }
}

}  // namespace
}  // namespace qvo
