// The readers of the program's own files that declare their keys
// (platform/keytable.h): the definition texts' directives, the product
// state "QVO.PCF", the product configuration "QVO.CFG" and the task
// definition ".tsk" with its subtasks, the status file "tosk.pcw" and the
// record description ".tkd" of a data complex. Each is run on
// one text in a folder of its own: what it gave back and its text when it
// refused. Header only: the test kit's library links neither the language
// nor the shell, its users do.
#pragma once
#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <filesystem>
#include <string>
#include <vector>

#include "common/config.h"
#include "common/failure.h"
#include "common/findrepl.h"
#include "common/paths.h"
#include "common/statusfile.h"
#include "db/descr.h"
#include "db/opencomplex.h"
#include "lang/preproc.h"
#include "lang/taskdef_reader.h"
#include "platform/keytable.h"
#include "platform/lebytes.h"
#include "platform/scripted_ui.h"
#include "shell/qvoparam.h"
#include "shell/secretstore.h"
#include "tasks/taskdef.h"
#include "tasks/taskreg.h"
#include "testkit/process.h"

namespace qvo::testkit::keylimits {

// The readers and their tables, by the names ReadCoreKeyText takes.
inline const std::vector<ReaderKeys>& CoreReaderKeys() {
  static const std::vector<ReaderKeys> readers = {
      {"definition-text", DefinitionTextKeys(), ""},
      {"state-file", StateFileKeys(), ""},
      {"program-config", ProgramConfigKeys(), ""},
      {"task-info", TaskInfoKeys(), "", "*V=2;*T;\r\n"},
      {"status-file", StatusFileKeys(), ""},
      {"record-description", ComplexDescriptionKeys(), ""},
  };
  return readers;
}

// What "k.inc" beside a definition text holds: as much text as lets a
// reading include it as often as one may include files and still take no
// more than a reading may take from its includes (32 MB of characters over
// 10,000 inclusions), so that a text at the one limit comes near the other.
inline const std::string& IncludedText() {
  static const std::string text = [] {
    std::string t;
    while (t.size() + 40 <= 3300) t += "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\r\n";
    return t;
  }();
  return text;
}

// The record description laid out from a text of its keys
// (ComplexDescriptionKeys): the key slots, at least the file's twenty and
// as many more as the text gives, then the field count and as many fields
// as it counts or the text gives, each slot and field with the values the
// text gives it and sound ones otherwise (fields of one character one after
// the other behind the record's mark), and both word sums right, so that
// the reader checks what follows them. A count stands once more: the list
// starts again.
inline std::string DescriptionFromKeyText(const std::string& text) {
  struct Slot {
    std::string description;
    int64_t length = 0, duplicates = 0;
  };
  struct Field {
    std::string name, type = "C", picture = " ";
    int64_t offset = -1, length = 1, decimals = 0, flags = 0, link = 0, mask = 0;
  };
  bool older = false;
  int64_t keyCount = -1, fieldCount = -1;
  std::vector<Slot> keySlots;
  std::vector<Field> fields;
  enum class List { Nothing, Keys, Fields } list = List::Nothing;
  size_t entry = 0;
  const auto unquoted = [](const std::string& v) {
    return v.size() >= 2 && v.front() == '"' && v.back() == '"' ? v.substr(1, v.size() - 2) : v;
  };
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find("\r\n", at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 2;
    if (line == "*") {
      ++entry;
      continue;
    }
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    const int64_t number = std::strtoll(value.c_str(), nullptr, 10);
    if (key == "older") {
      older = number != 0;
    } else if (key == "keys" || key == "fields") {
      (key == "keys" ? keyCount : fieldCount) = number;
      (key == "keys" ? keySlots.clear() : fields.clear());
      list = key == "keys" ? List::Keys : List::Fields;
      entry = 0;
    } else if (list == List::Keys) {
      if (keySlots.size() <= entry) keySlots.resize(entry + 1);
      Slot& s = keySlots[entry];
      if (key == "description") s.description = unquoted(value);
      if (key == "length") s.length = number;
      if (key == "duplicates") s.duplicates = number;
    } else if (list == List::Fields) {
      if (fields.size() <= entry) fields.resize(entry + 1);
      Field& f = fields[entry];
      if (key == "name") f.name = unquoted(value);
      if (key == "type") f.type = value;
      if (key == "picture") f.picture = value;
      if (key == "offset") f.offset = number;
      if (key == "length") f.length = number;
      if (key == "decimals") f.decimals = number;
      if (key == "flags") f.flags = number;
      if (key == "link") f.link = number;
      if (key == "mask") f.mask = number;
    }
  }
  keySlots.resize(std::max<size_t>({size_t(kKeyTableSize), keySlots.size(), size_t(std::max<int64_t>(keyCount, 0))}));
  const int64_t n = fieldCount >= 0 ? fieldCount : std::max<int64_t>(2, int64_t(fields.size()));
  fields.resize(std::max<size_t>(size_t(n), fields.size()));
  for (size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].name.empty()) fields[i].name = "F" + std::to_string(i + 1);
    if (fields[i].offset < 0) fields[i].offset = 4 + int64_t(i);
  }
  const auto sum = [](const std::string& b, size_t words) {
    uint32_t s = 0;
    for (size_t i = 0; i < words; ++i) s += platform::LeGetU16(reinterpret_cast<const uint8_t*>(b.data()) + 2 * i);
    return s;
  };
  std::string out;
  if (!older) platform::LeAppendU32(out, kTkdMagic);
  std::string keyBlock;
  for (const Slot& s : keySlots) {
    std::string part(kStoredKeySize, '\0');
    part[0] = char(s.description.size());
    part.replace(1, std::min(s.description.size(), kKeyDescriptionMax), s.description.substr(0, kKeyDescriptionMax));
    part[60] = char(s.length);
    part[61] = char(s.duplicates);
    keyBlock += part;
  }
  platform::LeAppendU32(keyBlock, sum(keyBlock, keyBlock.size() / 2));
  out += keyBlock;
  out += char(n & 0xFF);
  out += char((n >> 8) & 0xFF);
  std::string fieldBlock;
  for (const Field& f : fields) {
    std::string d(older ? 25 : kFieldDescrSize, '\0');
    auto* p = reinterpret_cast<uint8_t*>(d.data());
    if (older) {
      d.replace(0, std::min<size_t>(f.name.size(), 11), f.name.substr(0, 11));
      p[11] = uint8_t(f.type.empty() ? 0 : f.type[0]);
      platform::LePutU16(p + 12, uint16_t(f.offset));
      p[14] = uint8_t(f.length);
      p[15] = uint8_t(f.decimals);
      p[17] = uint8_t(f.picture.empty() ? 0 : f.picture[0]);
    } else {
      d.replace(0, std::min(f.name.size(), kFieldNameMax + 1), f.name.substr(0, kFieldNameMax + 1));
      p[31] = uint8_t(f.type.empty() ? 0 : f.type[0]);
      platform::LePutU32(p + 32, uint32_t(f.offset));
      p[36] = uint8_t(f.length);
      p[37] = uint8_t(f.decimals);
      p[38] = uint8_t(f.picture.empty() ? 0 : f.picture[0]);
      p[39] = uint8_t(f.flags);
      platform::LePutU16(p + 40, uint16_t(f.link));
      platform::LePutU16(p + 42, uint16_t(f.mask));
    }
    fieldBlock += d;
  }
  if (fieldBlock.size() % 2) fieldBlock += '\0';
  platform::LeAppendU32(fieldBlock, sum(fieldBlock, fieldBlock.size() / 2));
  return out + fieldBlock;
}

struct CoreOutcome {
  int result = 0;    // 0 read, else refused
  std::string text;  // the reason of a refusal (code page 1250)
};

// Reader is one of CoreReaderKeys()' names; an unknown one is refused with
// a text. The definition text is read through whole with its directives
// ("k.inc" stands beside it to be included); the state file is
// read from the user folder, the configuration from its path, a refusal of
// either is the text of its box; the task definition is registered from a
// task folder of its own and read through the source reader as the program
// reads it, a refusal of its registration the text of its box; the status
// file is read from the user folder into six history lists, and what it
// set is put back afterwards; the record description is laid out from its
// keys' text (DescriptionFromKeyText) and read, its keys parsed against its
// fields, as the opening of a complex does, and the record made that a task
// taking its structure from it makes.
inline CoreOutcome ReadCoreKeyText(const std::string& reader, const std::string& text) {
  ResetFailureState();
  ui::ScriptedUi ui;
  TempDir dir;
  CoreOutcome o;
  if (reader == "definition-text") {
    WriteWholeFile(dir / "k.inc", IncludedText());
    WriteWholeFile(dir / "src.txt", text);
    TSourceReader r;
    r.InitSourceReader(dir / "src.txt", false, kSrcDirectives);
    r.OpenBufFile(kBufModeReadOnly);
    while (r.HasMoreChars()) r.NextChar();
    o.text = ErrorText;
    r.DoneSourceReader();
    o.result = o.text.empty() ? 0 : 1;
  } else if (reader == "state-file" || reader == "program-config") {
    const std::string folder = UserFolder;
    UserFolder = dir.path();
    CreateProgramParams();
    SetSecretStore(MakeMemorySecretStore());
    bool read = false;
    if (reader == "state-file") {
      WriteWholeFile(dir / "QVO.PCF", text);
      read = ReadStateFile();
    } else {
      WriteWholeFile(dir / "QVO.CFG", text);
      read = ReadProgramConfig(dir / "QVO.CFG");
    }
    o.result = read ? 0 : 1;
    o.text = ErrorText;
    if (o.text.empty() && !ui.shown().empty() && !read) o.text = ui.shown()[0].text;
    SetSecretStore(nullptr);
    FreeProgramParams();
    UserFolder = folder;
  } else if (reader == "task-info") {
    const std::string base = TaskBaseDir;
    TaskBaseDir = dir.path();
    std::filesystem::create_directories(dir / "t");
    WriteWholeFile(dir / "t/t.tsk", text);
    InstallDefinitionReader();
    ResetTaskRegister();
    BuildTaskRegister();
    if (!ui.shown().empty()) {
      o.text = ui.shown()[0].text;
    } else {
      ReadTaskInfo(1, false);
      o.text = ErrorText;
    }
    o.result = o.text.empty() ? 0 : 1;
    ResetTaskInfo();
    ResetTaskRegister();
    TaskBaseDir = base;
  } else if (reader == "status-file") {
    const std::string folder = UserFolder;
    const CharTable print = PrintCodeTable, import = ImportCodeTable, export_ = ExportCodeTable;
    const std::string importName = PlatformSettings.ImportAlphabetName,
                      exportName = PlatformSettings.ExportAlphabetName;
    const TFindReplDlgParam findRepl = EditorFindReplParams();
    UserFolder = dir.path();
    WriteWholeFile(dir / "tosk.pcw", text);
    ResetStatusData();
    std::array<TMruList, 6> lists;
    for (size_t i = 0; i < lists.size(); ++i) StatusData.mruLists[i] = &lists[i];
    SaveLoadStatusFile(false);
    o.text = ErrorText;
    o.result = o.text.empty() ? 0 : 1;
    ResetStatusData();
    EditorFindReplParams() = findRepl;
    PlatformSettings.ImportAlphabetName = importName;
    PlatformSettings.ExportAlphabetName = exportName;
    PrintCodeTable = print, ImportCodeTable = import, ExportCodeTable = export_;
    UserFolder = folder;
  } else if (reader == "record-description") {
    const std::string path = dir / "d.tkd";
    WriteWholeFile(path, DescriptionFromKeyText(text));
    std::unique_ptr<TKeyTable> keys;
    std::unique_ptr<TDbFieldTable> fields;
    uint8_t older = 0;
    int32_t crcs[2] = {0, 0};
    ReadComplexDescription(path, keys, fields, 1, older, crcs);
    if (keys && fields && DataErrorText.empty()) {
      ParseKeyDescriptions(*keys, *fields, dir / "d.tk3");
      // The record a task taking its structure from the description makes
      // (held outside, so that making it is not left out).
      static std::vector<uint8_t> record;
      record.assign(size_t(std::clamp<int64_t>(ExpectedRecordLength(*fields, true), 21, INT32_MAX)), 0);
      record.clear();
      record.shrink_to_fit();
    }
    o.text = !DataErrorText.empty() ? DataErrorText : ErrorText;
    if (o.text.empty() && !ui.shown().empty()) o.text = ui.shown()[0].text;
    o.result = o.text.empty() ? 0 : 1;
  } else {
    o.text = "no reader " + reader;
    o.result = 1;
  }
  ResetFailureState();
  return o;
}

}  // namespace qvo::testkit::keylimits
