// The files of one export: the data file, the index file, their names and
// the user code in those names.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <utility>

#include "common/chars.h"
#include "common/failure.h"
#include "common/filewrap.h"
#include "common/helpline.h"
#include "common/paths.h"
#include "common/registry.h"
#include "common/sectfile.h"
#include "platform/textname.h"
#include "db/complex.h"
#include "db/recordlayer.h"
#include "exchange/comments.h"
#include "exchange/exchfields.h"
#include "exchange/export.h"
#include "exchange/identindex.h"
#include "exchange/mail.h"
#include "platform/cp1250.h"
#include "platform/files.h"
#include "shell/qvoparam.h"
#include "tasks/activate.h"
#include "tasks/batchmode.h"
#include "tasks/links.h"
#include "tasks/record.h"
#include "tasks/statrecords.h"
#include "tasks/taskrec.h"

namespace qvo {

namespace {

constexpr std::string_view kUserIdName = "UzivId";

std::string Hex(const uint8_t* p, size_t n) {
  static const char digits[] = "0123456789ABCDEF";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

// A new identification in the text form of a GUID: the first 32-bit part,
// the two 16-bit parts (each read little-endian, as the structure holds
// them), then the eight bytes, all as upper-case hex digits. "" (ErrorText
// set) when the system gives no random bytes.
std::string NewUserId() {
  uint8_t b[16] = {};
  if (!platform::RandomBytes(b, sizeof b)) {
    const int err = errno;
    SetErrorText(Cz("Identifikaci uživatele nelze vytvořit: chybí zdroj náhodných čísel (chyba ") +
                 std::to_string(err) + ") !");
    return "";
  }
  const uint8_t data1[4] = {b[3], b[2], b[1], b[0]};
  const uint8_t data2[2] = {b[5], b[4]};
  const uint8_t data3[2] = {b[7], b[6]};
  return Hex(data1, 4) + Hex(data2, 2) + Hex(data3, 2) + Hex(b + 8, 8);
}

std::string Lower(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = char(Cp1250Lower(static_cast<unsigned char>(c)));
  return r;
}

// A part of an export name that would reach into another folder.
bool CarriesFolder(std::string_view part) {
  return part.find('/') != std::string_view::npos || part.find('\\') != std::string_view::npos ||
         part.find("..") != std::string_view::npos;
}

std::string PadRight(std::string s, size_t width) {
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s;
}

// A task whose sections travel with the main task's.
bool IsCompanionTask(const TTaskRec& t) {
  return Lower(t.Caption).find("<qvoexp>") != std::string::npos ||
         Cp1250UpperStr(t.Name.substr(0, 5)) == "STAVK";
}

// Whether the export's text of a value is one its reader takes for the
// value the format carries (texts without their line breaks and end
// padding, numbers at the field's decimals): not cut, not asterisks, no zero
// byte (which ends the reader's text), a number or date the reader takes.
// Numbers keep the field's decimals, as the form shows them: the record
// section declares each number as FORMAT=length.decimals and the
// authority's reader takes the value by that declaration. The backup, read
// only by our own restore, writes every digit instead.
bool ExportCarries(const TExchangeField& e, const std::string& text) {
  if (text.find('\0') != std::string::npos) return false;
  if (e.typeLetter == 'B' || e.typeLetter == 'C') return true;
  int kind = 0;
  // Neither cut to the reader's 255 characters nor written as asterisks.
  if (text != FieldValueToText(e.valueAddress, e.typeLetter, e.length, e.decimals, TValueTextMode::Whole, kind,
                               std::string::npos))
    return false;
  uint8_t back[16] = {};
  return ConvertFieldText(text, back, e.typeLetter, e.length, true, false).empty();
}

// One statement's record; a value the export cannot carry, or a TK3 IN flag
// the authority's reader does not know, refuses the export (ErrorText)
// before the record is written.
void WriteDataRecord(TSectionFile& f, TTaskRec& t, const std::string& key) {
  const auto& list = ExchangeFields();
  const bool tk3 = t.Complex->IsTk3();
  auto fieldName = [&](size_t i) {
    char type = 0;
    std::string name;
    int32_t offset = 0;
    uint8_t decimals = 0, length = 0;
    FieldInfoByNumber(t.Complex.get(), int32_t(i + 1), type, name, offset, decimals, length);
    return name;
  };
  std::vector<std::pair<std::string, int>> texts;
  std::string flags;
  for (size_t i = 0; i < list.Entries.size(); ++i) {
    const TExchangeField& e = list.Entries[i];
    if (!e.selected) continue;
    int kind = 0;
    std::string text = EntryValueText(e, TValueTextMode::Trimmed, kind);
    if (!ExportCarries(e, text)) {
      std::string shown = text.substr(0, 40);
      for (char& c : shown)
        if (uint8_t(c) < 32) c = '?';
      SetErrorText(Cz("Pole ") + fieldName(i) + Cz(" výkazu s klíčem ") + key + Cz(" má hodnotu '") + shown +
                   Cz("', kterou export nepřenese beze změny. Export nebyl proveden !"));
      return;
    }
    texts.emplace_back(std::move(text), kind);
    if (tk3) {
      // Read as stored: GetValIN would box a damaged byte and give '?',
      // which the reader does not take either.
      const uint8_t* in = GetAdrIN(int(i) + 1);
      const char flag = in ? char(*in) : '\0';
      if (!ValidInFlag(flag)) {
        char code[8];
        std::snprintf(code, sizeof code, "%02X", unsigned(uint8_t(flag)));
        SetErrorText(Cz("Pole ") + fieldName(i) + Cz(" výkazu s klíčem ") + key + Cz(" má nepřípustný příznak IN (") +
                     code + Cz("h), který export nepřenese. Export nebyl proveden !"));
        return;
      }
      flags += flag;
    }
  }
  f.WriteSectionField(t.Name, kFieldText);
  for (const auto& [text, kind] : texts) f.WriteSectionField(text, kind);
  for (const char flag : flags) f.WriteSectionField(std::string(1, flag), kFieldText);
  f.EndSectionRecord();
}

// One task's pair of sections over the statements Keys. A statement missing
// from the main task stops the export: its index would claim it.
void ExportTaskSections(TSectionFile& f, TDataINavigSupp& s, const std::vector<std::string>& keys, bool main) {
  TTaskRec& t = *CurrentTask;
  BuildExchangeFieldList();
  auto& list = ExchangeFields();
  for (size_t i = 0; i < list.Entries.size(); ++i)
    list.Entries[i].selected = i < list.Rights.size() && (list.Rights[i] & 2) ? 1 : 0;
  BeginBatch(t.Complex.get(), 0, 0, true, nullptr);
  if (!DataErrorText.empty()) {
    SetErrorText(DataErrorText);
    DataErrorText.clear();
    FreeExchangeFieldList();
    return;
  }
  WriteRecordSection(f, t);
  f.PutLine("@SECTION 1 ALL.DATA." + DelLeadUnderscore(t.Name) + "." + (t.Period.empty() ? "0" : t.Period));
  for (const std::string& key : keys) {
    if (!ErrorText.empty()) break;
    const auto values = s.SplitKey(key);
    const int32_t rec = FindListedStatementRecord(&t, std::vector<std::string>(values.begin(), values.end()));
    if (!DataErrorText.empty()) {
      SetErrorText(DataErrorText);
      DataErrorText.clear();
      break;
    }
    if (rec <= 0) {
      if (main) SetErrorText(Cz("Věta s klíčem ") + key + Cz(" nebyla nalezena !"));
      continue;
    }
    RefreshLinkedData(false);
    WriteDataRecord(f, t, key);
  }
  if (ErrorText.empty()) {
    f.PutLine("@ENDSECTION");
    f.PutLine("");
  }
  EndBatch(t.Complex.get(), 0, 0);
  UnlockComplex(t.Complex.get());
  if (!DataErrorText.empty()) {
    ShowErrorBox(DataErrorText);
    DataErrorText.clear();
  }
  FreeExchangeFieldList();
}

// A new file readable by the user only: the export's clear-text files must
// not be readable by others while they wait for packing.
void CreatePrivateFile(const std::string& name) {
  int fd = platform::OpenOs(platform::PathToOs(name), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::fchmod(fd, 0600);
    ::close(fd);
  }
}

std::string IcoProd() { return QvoParam ? QvoParam->IcoProd : std::string(); }

}  // namespace

void WriteRecordSection(TSectionFile& f, TTaskRec& t) {
  f.PutLine("@SECTION 1 ALL.RECORD." + DelLeadUnderscore(t.Name));
  const TDbFieldTable* fields = t.Complex->Fields;
  for (const TFieldDescr& d : fields->Fields) {
    std::string line = "NAME=" + PadRight(d.Name, 31) + " TYPE=" + std::string(1, d.Type) + " ";
    switch (d.Type) {
      case 'B':
        line += "FORMAT=3 ";
        break;
      case 'C':
        line += "LENGTH=" + PadRight(std::to_string(d.Length), 3) + " FORMAT=" + std::string(1, d.Picture) + " ";
        break;
      case 'D':
        line += "FORMAT=dd.mm.yyyy ";
        break;
      case 'I':
      case 'P':
        line += "FORMAT=" + std::to_string(d.Length) + " ";
        break;
      default:
        line += "FORMAT=" + PadRight(std::to_string(d.Length) + "." + std::to_string(d.Decimals), 5) + " ";
        break;
    }
    f.PutLine(line);
  }
  if (t.Complex->IsTk3()) {
    for (const TFieldDescr& d : fields->Fields)
      f.PutLine("NAME=KI" + PadRight(d.Name, 29) + " TYPE=C LENGTH=1 FORMAT=9 ");
  }
  f.PutLine("@ENDSECTION");
  f.PutLine("");
}

std::string UserIdCodeOf(std::string_view value) {
  // zlib's crc32 inverts on entry and exit; starting from all ones and
  // inverting the result gives the register run from 0 without inversion.
  uLong crc = ~crc32(0xFFFFFFFFul, reinterpret_cast<const Bytef*>(value.data()), uInt(value.size()));
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08lx", crc & 0xFFFFFFFFul);
  return buf;
}

std::string GetUserIdCode() {
  // The user's own identification first (kept where the machine's key could
  // not be written; older versions kept it in the user's mail key), then the
  // machine's.
  const std::pair<RegistryRoot, std::string_view> places[] = {{RegistryRoot::CurrentUser, kUserIdRegistryKey},
                                                               {RegistryRoot::CurrentUser, kMailRegistryKey},
                                                               {RegistryRoot::LocalMachine, kMailRegistryKey}};
  std::string value;
  for (const auto& [root, key] : places) {
    const TProfileLookup found = RegistryLookup(root, key, kUserIdName, value);
    if (found == TProfileLookup::Found && !value.empty()) return UserIdCodeOf(value);
    // A key that failed while read may hold the identification: a new one
    // would take its place for good, and the authority would see another user.
    if (found == TProfileLookup::Unreadable) {
      SetErrorText(NamedText(Cz("Identifikaci uživatele nelze přečíst ze souboru "), RegistryFile(root, key), "."));
      return "";
    }
  }
  value = NewUserId();
  if (value.empty()) return "";
  std::string error;
  // Never into the user's mail key: its existence hides the machine's mail
  // settings as a whole.
  if (!RegistryWrite(RegistryRoot::LocalMachine, kMailRegistryKey, kUserIdName, value, error))
    RegistryWrite(RegistryRoot::CurrentUser, kUserIdRegistryKey, kUserIdName, value, error);
  return UserIdCodeOf(value);
}

bool BuildExportFileName(const TDataINavigSupp& s, const std::vector<std::string>& keys, std::string_view folder,
                         std::string& name, std::string_view userCode, int32_t sequence, std::string_view suffix) {
  name.clear();
  TTaskRec* t = CurrentTask;
  const std::string code1 = t ? Lower(DelFileExt(DelTrailBackslash(t->ExportName1))) : "";
  const std::string code2 = t ? Lower(DelFileExt(DelTrailBackslash(t->ExportName2))) : "";
  const std::string form = t ? Lower(DelFileExt(t->FormFile)) : "";

  std::string letter = "0";
  if (int c = s.ComponentByName("OBDOBI"); c > 0) {
    int best = -1;
    for (const std::string& key : keys) {
      const std::string v = s.ComponentValue(key, c);
      const std::string digits = v.size() == 6 ? v.substr(4, 2) : v.size() >= 3 ? v.substr(2, 2) : "";
      if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
        continue;
      best = std::max(best, std::stoi(digits));
    }
    if (best >= 1 && best <= 9) letter = std::string(1, char('0' + best));
    else if (best >= 10 && best <= 12) letter = std::string(1, char('A' + best - 10));
  }

  std::string ico = IcoProd();
  if (int c = s.ComponentByName("ICO"); c > 0 && !keys.empty()) {
    ico = s.ComponentValue(keys[0], c).substr(0, 16);
    for (const std::string& key : keys)
      if (s.ComponentValue(key, c).substr(0, 16) != ico) {
        ico = IcoProd();
        break;
      }
  }

  for (const std::string& part : {code1, code2, form, ico, std::string(suffix)}) {
    if (CarriesFolder(part)) {
      SetErrorText(NamedText(Cz("Část jména exportního souboru '"), part, Cz("' nesmí obsahovat složku !")));
      return false;
    }
  }
  char seq[16];
  std::snprintf(seq, sizeof seq, "%03d", int(sequence));
  name = AddTrailBackslash(folder);
  for (char& c : name)
    if (c == '\\') c = '/';
  name += code1 + "_" + letter + "_" + form + "_" + ico + "_" + code2 + "_" + std::string(userCode) + "_" + seq +
          "_mbi" + std::string(suffix.substr(0, 8)) + ".txt";
  return true;
}

std::string ExportIndexFileName(std::string_view dataFile) {
  std::string name(dataFile);
  size_t dot = name.find_last_of('.');
  size_t sep = name.find_last_of("/\\");
  if (dot != std::string::npos && dot > 0 && (sep == std::string::npos || dot > sep + 1)) name[dot - 1] = '&';
  return name;
}

bool WriteExportIndexFile(const TDataINavigSupp& s, const std::vector<std::string>& keys,
                          const std::string& indexFile) {
  CreatePrivateFile(indexFile);
  TBufTextFile f(indexFile, nullptr);
  f.OpenBufFile(kBufModeRewrite);
  if (!ErrorText.empty()) return false;
  f.PutStr("IcoProd=");
  f.PutQuotedLine(IcoProd());
  f.PutLine("PocetVet=" + std::to_string(keys.size()));
  for (const std::string& key : keys) f.PutLine(s.ListLine(key, false));
  f.CloseBufFile();
  return ErrorText.empty();
}

bool WriteExportFiles(TDataINavigSupp& s, const std::vector<std::string>& keys, const std::string& dataFile,
                      const std::string& indexFile) {
  const std::string help = GetHelpLine();
  SetHelpLine("Exportuji data ....");
  CreatePrivateFile(dataFile);
  TSectionFile f(dataFile, nullptr);
  f.OpenBufFile(kBufModeRewrite);
  if (ErrorText.empty()) f.PutLine("");
  if (ErrorText.empty() && SwitchToActiveTask(1)) ExportTaskSections(f, s, keys, true);
  for (int n = 2; n <= ActiveTaskCount() && ErrorText.empty(); ++n) {
    TTaskRec* t = ActiveTask(n);
    if (!t || !t->Complex || !IsCompanionTask(*t)) continue;
    ChangeCurrentTask(n);
    if (!DataErrorText.empty()) {
      SetErrorText(DataErrorText);
      DataErrorText.clear();
      break;
    }
    ExportTaskSections(f, s, keys, false);
  }
  // The main task is current again on every way out, a refusal in a
  // companion task included; the refusal stays the text the caller shows.
  if (ErrorText.empty()) {
    SwitchToActiveTask(1);
  } else {
    const std::string refusal = ErrorText;
    if (!SwitchToActiveTask(1)) ShowErrorBox(ErrorText);
    ErrorText = refusal;
  }
  if (ErrorText.empty()) {
    const std::string answer = UserFolder + "odpoved.txt";
    if (platform::FileExists(platform::ResolvePath(answer)))
      f.WriteFileSection(1, "URV.MESSAGE", platform::ResolvePath(answer), ("ICO=" + IcoProd()).substr(0, 12) + "\r\n");
  }
  if (ErrorText.empty()) {
    f.PutLine("");
    f.PutLine("@SECTION 1 URV.MESSAGE1");
    f.SetBufCodeTable(OutputCharTable.data());
    const std::string comments = UserFolder + kCommentFileName;
    const std::string task = ActiveTask(1) ? ActiveTask(1)->Name : std::string();
    const bool haveComments = platform::FileExists(platform::ResolvePath(comments));
    // The file is read once, not once per statement.
    TStatementComments all;
    if (haveComments) all.Read(comments);
    for (const std::string& key : keys) {
      if (!haveComments || !ErrorText.empty()) break;
      const std::string text = all.Comment(task + "|" + key);
      if (text.empty()) continue;
      // The header stays one line, as in the comment file.
      f.PutLine(" " + FileKey(task + "|" + key));
      f.WriteEscapedLines(text);
    }
    if (ErrorText.empty()) f.PutLine("@ENDSECTION");
  }
  f.CloseBufFile();
  if (ErrorText.empty()) WriteExportIndexFile(s, keys, indexFile);
  SetHelpLine(help);
  return ErrorText.empty();
}

}  // namespace qvo
