// Random sequences of statements added, changed and deleted in two tasks
// (the statement task with a field of every type, and its companion task in
// a TK2 complex, which the export carries with it), exported whole through
// the export, the store emptied, and the export's archive brought back by
// the archive import, against a model: per task, the records by identifier,
// as they were stored. After every step the store must hold the model's
// records as a user sees them; an import gives back what the export it
// reads held, over whatever the store holds then (the import replaces a
// task's data), a companion statement whose statement the export did not
// name is not carried, and an empty section leaves its task as it is.
// QVO_SEQ_COUNT sets the number of sequences; a mismatch is shrunk to the
// shortest sequence that shows it.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <random>

#include "common/armour.h"
#include "common/chars.h"
#include "common/config.h"
#include "common/registry.h"
#include "common/scramble.h"
#include "common/settings_keys.h"
#include "db/recordlayer.h"
#include "exchange/exchfields.h"
#include "exchange/export.h"
#include "exchange/identindex.h"
#include "exchange/importarchive.h"
#include "exchange/tests/export_fixture.h"
#include "platform/cp1250.h"
#include "shell/qvoparam.h"
#include "tasks/fieldaccess.h"
#include "tasks/record.h"
#include "tasks/taskrec.h"
#include "testkit/sequence.h"

namespace qvo {
namespace {

using Ident = std::pair<std::string, std::string>;  // ICO, OBDOBI
using Store = std::map<Ident, std::string>;         // the records of a task by identifier

const std::vector<std::string> kIcos = {"11111111", "25596641", "30000000"};
const std::vector<std::string> kPeriods = {"1203", "1204", "1206"};
Ident PoolIdent(int k) { return {kIcos[size_t(k / 3 % 3)], kPeriods[size_t(k % 3)]}; }

// Values a user can type into each field of the statement task (UTF-8); an
// empty text leaves the field unfilled.
const std::vector<std::pair<std::string, std::vector<std::string>>> kValues = {
    {"FB", {"A", "x", "Ž"}},
    {"FC", {"Žluťoučký", "a|b^c", "  mezera", "O'Neil", "x"}},
    {"FD", {"01.01.2000", "29.02.2024", "31.12.1999"}},
    {"FI", {"0", "-999", "9999", "42"}},
    {"FO", {"0.01", "-12345.67", "0"}},
    {"FP", {"0", "-9999999", "12345678"}},
    {"FR", {"-1.5", "99.99", "0.10"}},
    {"FS", {"12.3", "-0.5"}},
    {"FX", {"1.125", "-123456.789", "0.001"}},
    {"IKV", {"0001", "Š 2"}},
    {"CISOBD", {"číslo obdobi", "x|y"}},
};

enum class Op { Add, Edit, Delete, Export, Empty, Import };

struct Step {
  Op op;
  int task = 1;   // 1 the statement task, 2 the companion
  int k = 0;      // a statement of the pool; which stored statement
  int field = 0;  // an entry of kValues
  int value = 0;  // its value, one past the last: unfilled
  std::vector<int> values;  // Add: the value of every field (-1: unfilled)
};

std::string Describe(const Step& s) {
  const std::string t = " in task " + std::to_string(s.task);
  switch (s.op) {
    case Op::Add: {
      std::string d = "add " + PoolIdent(s.k).first + "/" + PoolIdent(s.k).second + t + ":";
      for (size_t f = 0; f < s.values.size(); ++f)
        if (s.values[f] >= 0) d += " " + kValues[f].first + "=" + kValues[f].second[size_t(s.values[f])];
      return d;
    }
    case Op::Edit: {
      const auto& [name, list] = kValues[size_t(s.field)];
      return "change the stored statement no. " + std::to_string(s.k) + t + ": " + name + " " +
             (size_t(s.value) < list.size() ? "= " + list[size_t(s.value)] : "unfilled");
    }
    case Op::Delete: return "delete the stored statement no. " + std::to_string(s.k) + t;
    case Op::Export: return "export every statement";
    case Op::Empty: return "empty the store";
    case Op::Import: return "import the last export";
  }
  return "";
}

struct Case {
  std::vector<Step> steps;
  std::string Text() const {
    std::string t;
    for (const Step& s : steps) t += "  " + Describe(s) + "\n";
    return t;
  }
};

class ExportImportSequences : public testfix::ExportFixture {
 protected:
  void SetUp() override {
    ExportFixture::SetUp();
    // The companion keeps its data in a TK2 complex (no IN flags); its
    // caption's marker makes the export carry it.
    companion = testkit::StatementTask("dvo", Opts().Plain().NoCisobd());
    companion.tk2 = true;
    ASSERT_NO_FATAL_FAILURE(Install(testkit::StatementTask("vyk"), &companion));
    ActiveTask(2)->Caption = Cz("Pomocná úloha <qvoexp>");
    UserFolder = dir.path();
    ImportCodeTable = ExportCodeTable = IdentityCharTable();
    for (uint16_t n = 1; n <= ActiveTaskCount(); ++n) {
      ActiveTask(n)->InTaskSet = 0;
      // Tasks without a period: their exported sections are the ones the
      // archive import takes.
      ActiveTask(n)->Period.clear();
    }
    Use(1);
  }
  static void Use(int n) { SetCurrentTask(ActiveTask(uint16_t(n))); }

  // The record as a user sees it: whole, but an unfilled B field that a new
  // statement leaves as a zero byte reads as the blank an import gives it
  // (both show nothing, and its IN flag says it is unfilled).
  static std::string Shown(TDataComplex* c) {
    std::string r(reinterpret_cast<const char*>(c->Buffer), size_t(c->RecordLength()));
    for (const TFieldDescr& f : c->Fields->Fields)
      if (f.Type == 'B' && size_t(f.Offset) < r.size() && r[size_t(f.Offset)] == '\0') r[size_t(f.Offset)] = ' ';
    return r;
  }
  // The records of task N by identifier, as shown.
  Store Records(int n) {
    Store out;
    Use(n);
    TDataComplex* c = Complex();
    for (GoTop(c); !c->AtEnd; GoNext(c)) {
      const std::string r = Shown(c);
      out[{r.substr(4, 8), r.substr(12, 4)}] = r;
    }
    Use(1);
    return out;
  }
  static void EmptyTask(int n) {
    Use(n);
    TDataComplex* c = CurrentTask->Complex.get();
    for (GoTop(c); !c->AtEnd; GoTop(c)) DeleteCurrentRecord(c);
    EXPECT_TRUE(testkit::CheckTask::Commit(c)) << Cp1250ToUtf8(DataErrorText);
    Use(1);
  }
  // Puts the text of kValues[F] into the current record of the current task
  // (empty: the field unfilled, IN1 where the record has flags).
  static void Put(size_t f, const std::string& utf8) {
    TDataComplex* c = CurrentTask->Complex.get();
    const int32_t m = FindComplexField(c, kValues[f].first);
    ASSERT_GT(m, 0) << kValues[f].first;
    const TFieldDescr& d = c->Fields->Fields[size_t(m - 1)];
    const bool flags = GetAdrIN(m) != nullptr;
    if (utf8.empty() && flags) {
      SetDbIN1AndClear(m);
      return;
    }
    std::vector<uint8_t> b(size_t(d.Length) + 16, 0);
    ASSERT_EQ(ConvertFieldText(Cz(utf8), b.data(), d.Type, d.Length, true, false), "") << utf8;
    ASSERT_TRUE(PutComplexFieldValue(c, m, b.data())) << Cp1250ToUtf8(DataErrorText);
    if (flags) SetValIN(m, '0');
  }
  // Goes to the statement of the identifier in task N.
  static bool Find(const Ident& id) {
    TDataComplex* c = CurrentTask->Complex.get();
    for (GoTop(c); !c->AtEnd; GoNext(c))
      if (std::string(reinterpret_cast<const char*>(c->Buffer) + 4, 12) == id.first + id.second) return true;
    return false;
  }
  std::vector<std::string> Messages() {
    std::vector<std::string> out = ui.MessageTexts();
    ui.Clear();
    return out;
  }

  // The first mismatch, or nothing.
  std::optional<std::string> Run(const Case& c) {
    EmptyTask(1);
    EmptyTask(2);
    Store model[3];
    Store exported[3];  // what the last export carries, per task
    std::string archive;
    testkit::TempDir target;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      const std::string where = "step " + std::to_string(i + 1) + " (" + Describe(s) + ")";
      ui.Clear();
      DataErrorText.clear();
      ErrorText.clear();
      Store& m = model[s.task];
      switch (s.op) {
        case Op::Add: {
          const Ident id = PoolIdent(s.k);
          if (m.count(id)) continue;
          Use(s.task);
          // The statement made, checked, its values typed.
          if (!testkit::CheckTask::Add(Complex(), {{"ICO", id.first}, {"OBDOBI", id.second}, {"KONTROLYOK", "A"}}))
            return where + ": the statement was not added: " + Cp1250ToUtf8(DataErrorText);
          for (size_t f = 0; f < s.values.size(); ++f) {
            if (s.values[f] < 0 || FindComplexField(Complex(), kValues[f].first) <= 0) continue;
            Put(f, kValues[f].second[size_t(s.values[f])]);
          }
          PostRecord(Complex());
          if (!testkit::CheckTask::Commit(Complex()))
            return where + ": the statement was not written: " + Cp1250ToUtf8(DataErrorText);
          m[id] = Shown(Complex());
          Use(1);
          break;
        }
        case Op::Edit: {
          if (m.empty()) continue;
          auto at = std::next(m.begin(), long(size_t(s.k) % m.size()));
          Use(s.task);
          if (FindComplexField(Complex(), kValues[size_t(s.field)].first) <= 0) {
            Use(1);
            continue;
          }
          if (!Find(at->first)) return where + ": the statement is not in the store";
          const auto& list = kValues[size_t(s.field)].second;
          Put(size_t(s.field), size_t(s.value) < list.size() ? list[size_t(s.value)] : "");
          PostRecord(Complex());
          if (!testkit::CheckTask::Commit(Complex()))
            return where + ": the change was not written: " + Cp1250ToUtf8(DataErrorText);
          at->second = Shown(Complex());
          Use(1);
          break;
        }
        case Op::Delete: {
          if (m.empty()) continue;
          auto at = std::next(m.begin(), long(size_t(s.k) % m.size()));
          Use(s.task);
          if (!Find(at->first)) return where + ": the statement is not in the store";
          DeleteCurrentRecord(Complex());
          if (!testkit::CheckTask::Commit(Complex()))
            return where + ": the delete was not written: " + Cp1250ToUtf8(DataErrorText);
          m.erase(at);
          Use(1);
          break;
        }
        case Op::Export: {
          // Every statement, as the statement manager's "all" exports them.
          if (model[1].empty()) continue;
          TDataINavigSupp nav;
          const std::vector<std::string> keys = testfix::StatementKeys(nav);
          const std::filesystem::path folder = std::filesystem::path(target.path()) / std::to_string(i);
          std::filesystem::create_directories(folder);
          ui.Queue(std::optional<std::string>(folder.string() + "/"));
          if (!ExportStatements(nav, keys))
            return where + ": the export failed:" + Joined(Messages()) + " " + Cp1250ToUtf8(ErrorText);
          Use(1);
          std::vector<std::string> files;
          for (const auto& e : std::filesystem::directory_iterator(folder)) files.push_back(e.path().string());
          if (files.size() != 1) return where + ": the export left " + std::to_string(files.size()) + " files";
          std::string zip;
          if (!ReadArmouredStream(testkit::ReadWholeFile(files[0]), zip))
            return where + ": the export file cannot be read: " + Cp1250ToUtf8(ErrorText);
          archive = files[0] + ".zip";
          testkit::WriteWholeFile(archive, zip);
          exported[1] = model[1];
          exported[2].clear();
          for (const auto& [id, r] : model[2])
            if (model[1].count(id)) exported[2][id] = r;
          break;
        }
        case Op::Empty:
          EmptyTask(1);
          EmptyTask(2);
          model[1].clear();
          model[2].clear();
          break;
        case Op::Import: {
          if (archive.empty()) continue;
          ui.Queue(std::optional<std::string>(archive));
          ImportArchiveData();
          Use(1);
          // Each task's section told with its count; the export's index
          // file is named as holding no data, so the import ends "with
          // errors". An empty companion section is refused as
          // empty, and a refused section changes nothing: its task keeps
          // what it holds.
          std::vector<std::string> want = {"... ze sekce VYK importováno " + std::to_string(exported[1].size()) +
                                           " vět !"};
          if (exported[2].empty()) {
            want.push_back("... ze sekce DVO importováno 0 vět !");
            want.push_back("Chyba importu sekce (Datová\u00a0sekce je prázdná\u00a0 !) !");
          } else {
            want.push_back("... ze sekce DVO importováno " + std::to_string(exported[2].size()) + " vět !");
          }
          want.push_back("Import skončil s chybami !");
          std::vector<std::string> got = Messages();
          std::vector<std::string> kept;
          for (const std::string& t : got)
            if (t.find("neobsahuje datovou sekci") == std::string::npos) kept.push_back(t);
          if (kept != want || kept.size() + 1 != got.size())
            return where + ": the import told" + Joined(got) + ", expected" + Joined(want) + " and the index file";
          model[1] = exported[1];
          if (!exported[2].empty()) model[2] = exported[2];
          break;
        }
      }
      for (int n : {1, 2}) {
        const Store got = Records(n);
        if (got == model[n]) continue;
        std::string d = where + ": task " + std::to_string(n) + " holds";
        for (const auto& [id, r] : got) d += " " + id.first + "/" + id.second + (model[n].count(id) && model[n][id] != r ? "(changed)" : "");
        d += ", the model";
        for (const auto& [id, r] : model[n]) d += " " + id.first + "/" + id.second;
        for (const auto& [id, r] : got)
          if (model[n].count(id) && model[n][id] != r) d += "\n  " + id.first + "/" + id.second + " stored " + Hex(r) + "\n  expected " + Hex(model[n][id]);
        return d;
      }
    }
    return std::nullopt;
  }
  static std::string Joined(const std::vector<std::string>& texts) {
    std::string t;
    for (const std::string& s : texts) t += " [" + s + "]";
    return t;
  }
  static std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string t;
    for (unsigned char ch : bytes) {
      t += digits[ch >> 4];
      t += digits[ch & 15];
    }
    return t;
  }
  testkit::CheckTask companion;
};

TEST_F(ExportImportSequences, AnImportGivesBackWhatItsExportHeld) {
  const int count = testkit::SequenceCount(60);
  for (int seed = 1; seed <= count; ++seed) {
    std::mt19937 rng{uint32_t(seed)};
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    Case c;
    for (int k = 4 + pick(14); k > 0; --k) {
      Step s;
      const int r = pick(20);
      s.op = r < 7 ? Op::Add : r < 11 ? Op::Edit : r < 13 ? Op::Delete : r < 16 ? Op::Export : r < 17 ? Op::Empty : Op::Import;
      s.task = pick(3) == 0 ? 2 : 1;
      s.k = pick(9);
      s.field = pick(int(kValues.size()));
      s.value = pick(int(kValues[size_t(s.field)].second.size()) + 1);
      if (s.op == Op::Add)
        for (const auto& [name, list] : kValues) s.values.push_back(pick(3) == 0 ? -1 : pick(int(list.size())));
      c.steps.push_back(s);
      if (pick(5) == 0) c.steps.push_back(s);  // the same step twice
    }
    if (std::optional<std::string> f = testkit::ShrunkFailure(seed, c, [&](const Case& t) { return Run(t); }))
      FAIL() << *f;
  }
}

}  // namespace
}  // namespace qvo
