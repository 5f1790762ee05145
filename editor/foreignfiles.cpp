#include "editor/foreignfiles.h"

#include <cerrno>
#include <cstring>

#include "common/ask.h"
#include "common/buftext.h"
#include "common/failure.h"
#include "common/fileutil.h"
#include "common/mru.h"
#include "common/paths.h"
#include "common/strutil.h"
#include "db/descr.h"
#include "db/recordlayer.h"
#include "editor/fieldtext.h"
#include "editor/formlibport.h"
#include "exchange/exchfields.h"
#include "exchange/identindex.h"
#include "platform/cp1250.h"
#include "platform/files.h"
#include "shell/qvoparam.h"
#include "tasks/fieldaccess.h"
#include "tasks/formplaces.h"
#include "tasks/module.h"
#include "tasks/record.h"
#include "tasks/statrecords.h"
#include "tasks/taskrec.h"

namespace qvo {

namespace {

constexpr char kQuote = '"';

std::string Quoted(std::string_view text) {
  std::string q(1, kQuote);
  for (char c : text) {
    q += c;
    if (c == kQuote) q += c;
  }
  return q + kQuote;
}

std::vector<std::string> KeyValues(const TDataINavigSupp& s, std::string_view key) {
  const auto split = s.SplitKey(key);
  return std::vector<std::string>(split.begin(), split.begin() + s.Count);
}

std::string JoinedKey(const std::vector<std::string>& values, std::string_view separator) {
  std::string j;
  for (size_t i = 0; i < values.size(); ++i) j += (i ? std::string(separator) : std::string()) + values[i];
  return j;
}

// The request's name from the foreign-system folder of the product state: a
// value without '.' is a folder for the task's own file name; a relative
// value lies in the task's data folder. Empty: the user chooses.
bool RequestFileName(const TTaskRec& task, std::string& name) {
  std::string setting;
  if (QvoParam) setting = QvoParam->FrgManual ? QvoParam->FrgManDir : QvoParam->FrgAutDir;
  if (!setting.empty()) {
    // Only the last component decides: folders above it may hold dots.
    const size_t slash = setting.find_last_of("/\\");
    const std::string last = slash == std::string::npos ? setting : setting.substr(slash + 1);
    if (last.find('.') == std::string::npos) setting = AddTrailBackslash(setting) + task.Name + ".req";
    name = MergePath(task.DataDir, setting);
    return true;
  }
  static TMruList history;
  history.SetCurrent(task.DataDir + "*.req");
  bool cancelled = false;
  SelectUsedFile(Cz("Zadejte jméno souboru pro předání dat :"), history, false, cancelled);
  if (cancelled || history.current().empty()) return false;
  name = history.current();
  return true;
}

// The form handle and the page within its part of a place's page.
void PartPage(const TFormTaskEntry& e, int page, int32_t& handle, int32_t& pageInPart) {
  handle = int32_t(e.FormHandle);
  pageInPart = page;
  if (e.PartCount == 0) return;
  uint32_t part = 0;
  while (part + 1 < e.PartCount && pageInPart > e.Parts[part].Pages) pageInPart -= e.Parts[part++].Pages;
  handle = e.Parts[part].Handle;
}

const TFieldDescr* DbField(const TTaskRec* task, int m) {
  if (!task || !task->Complex || !task->Complex->Fields) return nullptr;
  const auto& fields = task->Complex->Fields->Fields;
  return m >= 1 && size_t(m) <= fields.size() ? &fields[size_t(m - 1)] : nullptr;
}

// The definition of one part's places; false with ErrorText.
bool WritePartDefinition(const TFormTaskEntry& e, std::string& out) {
  TTaskRec* task = CurrentTask;
  const int n = GetFieldPlaceCount(task);
  out += "  jm_vyk=" + Quoted(task->Name) + "\r\n";
  out += "  pole_def=" + std::to_string(n) + "\r\n";
  for (int k = 1; k <= n; ++k) {
    const TFormFieldPlace p = PlaceAt(task, k);
    const std::string name = PlaceNameAt(task, k);
    out += "    db_jmeno=" + Quoted(name) + "\r\n";
    if (const TFieldDescr* f = DbField(task, p.DbField)) {
      out += std::string("    typ=") + f->Type + "\r\n";
      if (f->Type == 'C') out += "    delka=" + std::to_string(f->Length) + "\r\n";
      out += "    maska=" + Quoted(TaskTextItem(*task, f->MaskText)) + "\r\n";
    }
    std::string kind, section, row, column, rowLegend, columnLegend;
    int32_t handle = 0, page = 0;
    PartPage(e, p.Page, handle, page);
    const int32_t r = FormLib().FieldInfo ? FormLib().FieldInfo(handle, page, p.Object, p.Row, p.Column, kind, section,
                                                                row, column, rowLegend, columnLegend)
                                          : 0;
    if (r != 0) {
      SetErrorText(Cz("Chyba získání infa o poli ") + name + Cz(" č.") + std::to_string(r) + " !");
      return false;
    }
    const char letter = kind.empty() ? 0 : kind[0];
    if (letter == 'G' || letter == 'O') {
      out += "    oddil=" + Quoted(section) + "\r\n";
      out += "    radek=" + row + "\r\n";
      if (letter == 'O') out += "    sloupec=" + column + "\r\n";
      out += "    leg_rad=" + Quoted(rowLegend) + "\r\n";
      if (letter == 'O') out += "    leg_slp=" + Quoted(columnLegend) + "\r\n";
    }
    out += "    *\r\n";
  }
  out += "  *\r\n";
  return true;
}

// The values of one statement in the current part; false with ErrorText.
bool WritePartData(const TDataINavigSupp& s, const std::string& key, std::string& out) {
  TTaskRec* task = CurrentTask;
  const std::vector<std::string> values = KeyValues(s, key);
  DataErrorText.clear();
  const int32_t rec = FindListedStatementRecord(task, values);
  if (!DataErrorText.empty()) {
    SetErrorText(DataErrorText);
    DataErrorText.clear();
    return false;
  }
  // Values of another statement must never go out under this identifier.
  if (rec < 0 || !IdentMatchesRecord(task, values)) {
    SetErrorText(Cz("Věta s klíčem ") + key + Cz(" nebyla nalezena !"));
    return false;
  }
  std::string ident;
  for (size_t i = 0; i < values.size(); ++i) ident += (i ? "," : "") + Quoted(values[i]);
  std::string lines;
  int filled = 0;
  const int n = GetFieldPlaceCount(task);
  for (int k = 1; k <= n; ++k) {
    const TFormFieldPlace p = PlaceAt(task, k);
    // A task kept without IN flags has every value it holds, as its form shows.
    if (!DbField(task, p.DbField) || ShownInFlag(p.DbField) != kInFilled) continue;
    const std::string name = PlaceNameAt(task, k);
    std::string text;
    int kind = 0;
    ++filled;
    if (FieldValueText(name, TValueTextMode::Trimmed, text, kind))
      lines += "    " + name + "=" + Quoted(text) + "\r\n";
    else
      lines += "    " + name + "=?\r\n";
  }
  out += "  jm_vyk=" + Quoted(task->Name) + "\r\n";
  out += "  ident=" + ident + "\r\n";
  out += "  pole_data=" + std::to_string(filled) + "\r\n" + lines;
  out += "  *\r\n";
  return true;
}

bool BuildRequest(TDataINavigSupp& s, const std::vector<std::string>& keys, std::vector<TFormTaskEntry>& parts,
                  std::string& out) {
  out = "vykaz_def=" + std::to_string(parts.size()) + "\r\n";
  for (size_t w = 1; w <= parts.size(); ++w) {
    if (!ActivateListedTask(parts, int(w)) || !WritePartDefinition(parts[w - 1], out)) return false;
  }
  out += "\r\n\r\n";
  out += "vykaz_data=" + std::to_string(keys.size()) + "," + std::to_string(parts.size()) + "\r\n";
  for (const std::string& key : keys) {
    for (size_t w = 1; w <= parts.size(); ++w) {
      if (!ActivateListedTask(parts, int(w)) || !WritePartData(s, key, out)) return false;
    }
  }
  return true;
}

// --- The answer reader -------------------------------------------------------

class AnswerReader {
 public:
  AnswerReader(TDataINavigSupp& s, const std::vector<TFormTaskEntry>& parts, TBufTextFile& f, bool store)
      : s_(s), parts_(parts), f_(f), store_(store) {}

  bool Run(int& records) {
    records = 0;
    while (Ok()) {
      f_.SkipWhiteSpace();
      if (!Ok() || !f_.More()) break;
      std::string key;
      KeyName(key);
      if (!Ok()) break;
      if (key == "vykaz_def") {
        const int n = Number();
        for (int i = 0; i < n && Ok(); ++i) DefinitionPart();
      } else if (key == "vykaz_data") {
        const int n = Number();
        f_.SkipWhiteSpace();
        Literal(",");
        f_.SkipWhiteSpace();
        const int m = Number();
        for (long i = 0; i < long(n) * m && Ok(); ++i) DataBlock();
      } else {
        UnknownKey(key);
      }
    }
    // Texts of the lexer without a line (a premature end) get one; those
    // that name the line alone get what was expected there as the reason.
    const size_t at = ErrorText.find(Cz(" na řádce "));
    if (!Ok() && at == std::string::npos) {
      const std::string message = ErrorText;
      ErrorText.clear();
      Fail(message);
    } else if (!Ok() && ErrorText.find(" : ", at) == std::string::npos) {
      ErrorText.clear();
      Fail(expected_);
    }
    records = records_;
    return ErrorText.empty();
  }

 private:
  bool Ok() const { return ErrorText.empty(); }

  void Fail(const std::string& message) {
    if (!Ok()) return;
    std::string text;
    f_.FormatTextError(message, text);
    SetErrorText(text);
  }
  void UnknownKey(const std::string& key) { Fail(Cz("Neznámá proměnná ") + key + " !"); }

  // The lexer's reads, each noting what it expects for a refusal of the
  // lexer, which names the line alone.
  // The first refusal keeps what was expected where it came.
  void Expect(const std::string& what) {
    if (Ok()) expected_ = what;
  }
  void KeyName(std::string& key) {
    Expect(Cz("Očekáváno jméno proměnné a znak '=' !"));
    keyLine_ = f_.Line();
    f_.ReadKeyName(key);
  }
  int Number() {
    Expect(Cz("Očekáváno celé číslo !"));
    return f_.ReadDecimalWord();
  }
  void Literal(const char* literal) {
    Expect(Cz("Očekáván znak '") + literal + "' !");
    f_.ExpectLiteral(literal);
  }

  // Items up to "*"; Item reads the value of one key and is false for a key
  // the block does not know.
  template <class F>
  void Block(F item) {
    while (Ok()) {
      f_.SkipWhiteSpace();
      if (f_.Look() == '*') {
        f_.Take();
        return;
      }
      if (!f_.More()) {
        f_.CheckPrematureEnd();
        return;
      }
      std::string key;
      KeyName(key);
      if (!Ok()) return;
      if (!item(key)) UnknownKey(key);
    }
  }

  std::string Text() {
    Expect(Cz("Očekáván text v uvozovkách !"));
    std::string t;
    f_.ReadDoubleQuotedStr(t);
    return t;
  }

  // The rest of the key's line: the request writes row and column codes as
  // the form has them, and the answer only echoes them. An empty code left
  // the line behind with the blanks after "=".
  void Word() {
    if (f_.Line() != keyLine_) return;
    std::string t;
    f_.ReadTextLine(t);
  }

  void DefinitionPart() {
    Block([&](const std::string& key) {
      if (key == "jm_vyk") {
        Text();
      } else if (key == "pole_def") {
        const int m = Number();
        for (int i = 0; i < m && Ok(); ++i) DefinitionField();
      } else {
        return false;
      }
      return true;
    });
  }

  void DefinitionField() {
    Block([&](const std::string& key) {
      if (key == "db_jmeno" || key == "maska" || key == "oddil" || key == "leg_rad" || key == "leg_slp") {
        Text();
      } else if (key == "typ") {
        f_.Take();
      } else if (key == "delka") {
        Number();
      } else if (key == "radek" || key == "sloupec") {
        Word();
      } else {
        return false;
      }
      return true;
    });
  }

  void DataBlock() {
    int part = 0;
    bool identified = false;
    Block([&](const std::string& key) {
      if (key == "jm_vyk") {
        part = PartByName(Text());
        identified = false;
      } else if (key == "ident") {
        if (part == 0) {
          Fail(Cz("Položka 'ident' může následovat až za položkou 'jm_vyk' !"));
          return true;
        }
        identified = Identify();
      } else if (key == "pole_data") {
        if (part == 0 || !identified) {
          Fail(Cz("Položka 'pole_data' může následovat až za položkami 'jm_vyk' a 'ident' !"));
          return true;
        }
        FieldData();
      } else {
        return false;
      }
      return true;
    });
  }

  int PartByName(const std::string& name) {
    if (!Ok()) return 0;
    const std::string wanted = Cp1250UpperStr(name);
    for (size_t w = 1; w <= parts_.size(); ++w) {
      TTaskRec* t = ActiveTask(parts_[w - 1].TaskNo);
      if (!t || Cp1250UpperStr(t->Name) != wanted) continue;
      if (!ActivateListedTask(parts_, int(w))) {
        ErrorText.clear();
        Fail(Cz("Chyba přepnutí do úlohy ") + std::to_string(w) + " !");
        return 0;
      }
      return int(w);
    }
    Fail(Cz("Výkaz ") + name + Cz(" není součástí instalovaného komplexu úloh !"));
    return 0;
  }

  bool Identify() {
    std::vector<std::string> values;
    for (int i = 1; i <= s_.Count && Ok(); ++i) {
      if (i > 1) {
        f_.SkipWhiteSpace();
        Literal(",");
        f_.SkipWhiteSpace();
      }
      values.push_back(Text());
    }
    if (!Ok()) return false;
    TTaskRec* task = CurrentTask;
    DataErrorText.clear();
    const int32_t rec = FindListedStatementRecord(task, values);
    const std::string dataError = DataErrorText;
    DataErrorText.clear();
    if (!dataError.empty()) {
      Fail(dataError);
      return false;
    }
    if (rec < 0 || !IdentMatchesRecord(task, values)) {
      Fail(Cz("Věta k identifikátoru ") + JoinedKey(values, "+") + Cz(" nebyla nalezena !"));
      return false;
    }
    ++records_;
    return true;
  }

  void FieldData() {
    const int k = Number();
    TTaskRec* task = CurrentTask;
    TDataComplex* c = task ? task->Complex.get() : nullptr;
    for (int i = 0; i < k && Ok() && c; ++i) {
      f_.SkipWhiteSpace();
      std::string name, value;
      const char first = f_.Look();
      if (!((first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z'))) {
        Fail(Cz("Jméno musí začínat písmenem."));
        return;
      }
      // Item names may hold '_' as the request writes them.
      f_.ReadIdentifier(name);
      f_.SkipWhiteSpace();
      Literal("=");
      f_.SkipWhiteSpace();
      if (!Ok()) return;
      const bool hasValue = f_.Look() == kQuote;
      if (hasValue) value = Text();
      if (!Ok()) return;
      char type = 0;
      int32_t number = 0;
      uint8_t decimals = 0, length = 0;
      uint8_t* address = FieldInfoByName(c, name, type, number, decimals, length);
      if (!address) {
        Fail(Cz("Pole ") + name + Cz(" nebylo nalezeno !"));
        return;
      }
      const char in = hasValue || type == 'C' || type == 'D' ? '0' : '1';
      if (s_.ComponentByName(name) > 0) {
        std::string current;
        int kind = 0;
        if (!FieldValueText(name, TValueTextMode::Trimmed, current, kind)) {
          Fail(Cz("Chyba ověření složky identifikátoru ") + name + " !");
        } else if (current != value) {
          Fail(Cz("Hodnota '") + value + Cz("' složky '") + name + Cz("' identifikátoru je různá od původní hodnoty '") +
               current + "' !");
        }
        continue;
      }
      // The value as it was: a flag the task refuses takes the answered
      // value back with it, so that no record holds IN2 over a value.
      const std::string before(reinterpret_cast<const char*>(address),
                               size_t(std::max(FieldSizeByType(type, length), 0)));
      // No value, or an empty one (an unticked logical field as the request
      // writes it), is the empty value: for a logical field a blank, as a
      // restore takes it, not a text of the wrong length.
      TextToFieldValue(value.empty() && type == 'B' ? std::string_view(" ") : std::string_view(value), address, type,
                       store_, length);
      if (!ErrorText.empty()) {
        const std::string word = ErrorText;
        ErrorText.clear();
        Fail(Cz("Hodnotu '") + value + "'pole " + name + Cz(" nelze konvertovat na ") + word + " !");
        return;
      }
      if (!store_) continue;
      bool nonZero = false;
      std::string message;
      const bool allowed = CheckImportIN(number, in, nonZero, 255, message);
      if (!DataErrorText.empty()) {
        const std::string dataError = DataErrorText;
        DataErrorText.clear();
        Fail(dataError);
        return;
      }
      if (allowed) {
        SetValIN(number, in);
      } else if (!message.empty() && c->IsTk3() && !TrimCtl(value).empty()) {
        // A refused value goes and the user learns why. A data complex
        // without flags (TK2) takes the value alone, and an empty answer
        // leaves nothing that the flag would contradict.
        std::memcpy(address, before.data(), before.size());
        ShowErrorBox(message);
        continue;
      }
      MarkRecordModified(c);
    }
  }

  TDataINavigSupp& s_;
  const std::vector<TFormTaskEntry>& parts_;
  TBufTextFile& f_;
  bool store_;
  int records_ = 0;
  std::string expected_;  // what the last read of the lexer expected
  int32_t keyLine_ = 0;   // the line of the last key
};

}  // namespace

bool WriteRequestFile(TDataINavigSupp& s, const std::vector<std::string>& keys, KzorWindow* window, std::string& fileName) {
  TTaskRec* task = CurrentTask;
  if (!task) return false;
  const int remembered = CurrentTaskNo;
  if (!RequestFileName(*task, fileName)) return false;
  std::vector<TFormTaskEntry> parts;
  ListEditorTasks(kEditorModeStatements, parts);
  int32_t pages = 0;
  std::string text;
  bool ok = OpenStatementForms(kEditorModeStatements, window, pages, false, parts) && BuildRequest(s, keys, parts, text);
  if (ok) {
    const std::string path = platform::PathToOs(platform::ResolvePath(fileName));
    if (!platform::ReplaceFileContents(path, text)) {
      SetFileErrorText(Cz("zápisu"), fileName, errno == ENOENT ? 3 : 5);
      ok = false;
    }
  }
  if (FormLib().CloseAll) FormLib().CloseAll();
  if (remembered >= 1) SwitchToActiveTask(remembered);
  ShowPendingErrors();
  return ok;
}

bool ReadAnswerText(TDataINavigSupp& s, const std::vector<TFormTaskEntry>& parts, TBufTextFile& f, bool store,
                    int& records) {
  f.SetBufQuoteChar(kQuote);
  AnswerReader reader(s, parts, f, store);
  return reader.Run(records);
}

void ReadAnswerFile(TDataINavigSupp& s, KzorWindow* /*window*/, const std::string& fileNameIn) {
  ErrorText.clear();
  TTaskRec* task = CurrentTask;
  if (!task) return;
  const int remembered = CurrentTaskNo;
  std::vector<TFormTaskEntry> parts;
  ListEditorTasks(kEditorModeStatements, parts);
  std::string fileName = fileNameIn;
  if (fileName.empty()) {
    static TMruList history;
    history.SetCurrent(task->DataDir + "*.ans");
    bool cancelled = false;
    SelectUsedFile(Cz("Zadejte jméno souboru k převzetí :"), history, true, cancelled);
    if (cancelled || history.current().empty()) return;
    fileName = history.current();
  }
  int records = 0;
  bool ok = true;
  for (bool store : {false, true}) {
    TBufTextFile f(fileName);
    f.OpenBufFile(kBufModeReadOnly);
    ok = ErrorText.empty() && ReadAnswerText(s, parts, f, store, records);
    f.CloseBufFile();
    if (!ok) break;
  }
  // The records written stay written whatever comes next.
  for (const TFormTaskEntry& e : parts) {
    TTaskRec* t = ActiveTask(e.TaskNo);
    // A record that could not be written is told, and no count of
    // records imported follows.
    if (t && t->Complex && !CommitComplex(t->Complex.get())) ok = false;
  }
  if (remembered >= 1) SwitchToActiveTask(remembered);
  if (ok) ShowInfoWaitKey(Cz("Bylo importováno do ") + std::to_string(records) + Cz(" vět !"), "\r");
  ShowPendingErrors();
}

}  // namespace qvo
