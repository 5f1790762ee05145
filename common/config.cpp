/*
 * Reads NAME = value items from a configuration text and turns them into process-wide settings,
 * code tables and conditional symbols. ReadConfigFile takes a name, finds it in the table that
 * ConfigVariables builds on first use, lets ReadConfigValue read the value by the variable's kind,
 * and hands the result to ApplyConfigItem, which stores it. The steps share ErrorText as their
 * failure signal, so it has to be empty when an item starts, and a text set there ends the
 * reading. Items take effect one by one in file order, so those applied before an error stay
 * applied.
 */
#include "common/config.h"

#include <algorithm>

#include "common/buftext.h"
#include "common/codetable.h"
#include "common/condsym.h"
#include "common/dirpath.h"
#include "common/failure.h"
#include "common/paths.h"
#include "platform/cp1250.h"
#include "platform/files.h"

namespace qvo {

TPlatformSettings PlatformSettings;
CharTable ImportCodeTable{};
CharTable ExportCodeTable{};
CharTable PrintCodeTable{};

namespace {

// These names are known only so that files containing them are still accepted: BuildTable gives
// them the colour-pair kind, and ApplyConfigItem has no branch for them.
constexpr const char* kColourPairs[] = {
    "PickWindow", "PickFrame",  "PickHeader", "PickSelect",  "MenuFrame",  "MenuHeader", "MenuBody",
    "MenuSelect", "MenuHilite", "MenuHelp",   "MenuDisabled", "MenuShadow", "HelpFrame",  "HelpText",
    "HelpHeader", "HelpXrefSel", "HelpXref",  "HelpSpec1",   "HelpSpec2",  "HelpSpec3",  "Info1",
    "Info24",     "Help25",     "Empty",      "Full",        "Back",       "Shadow",     "Error",
    "Status",     "EMtext",     "EMblock",    "EMctrl",      "EMhdr",      "EMstatus",   "ESprompt",
    "ESfield",    "ESstring",   "ESctrl",     "ESwin",       "ESfra",      "EShdr",      "DEDprompt",
    "DEDfield",   "DEDstring",  "DEDctrl",    "DEDfill",     "GLXupa1",    "GLXupa2",    "GLXupa3",
    "GLXupa4",    "MAPramce",   "MAPpozadi",  "MAPtextu",    "MAPnevyPo",  "MAPvybrPo",  "MAPkurzOn",
    "MAPkurzOf",  "SWstroj",    "SWclovek",   "SWvolba",     "SWmaska",    "SWselect",   "SWinitF",
    "SWvsechny",  "SWchybne",   "SWindex",    "SWdelInd",    "ASKYNhdr",   "CTISattr",   "UlPrip"};
static_assert(std::size(kColourPairs) == 70);

// Builds the table in its fixed order through add, which advances n. The parts are 27 single
// items, the 70 colour pairs, 16 more single items and 9 parameters, together 122. A new variable
// needs kConfigVariableCount raised as well.
std::array<TConfigVariable, kConfigVariableCount> BuildTable() {
  std::array<TConfigVariable, kConfigVariableCount> t{};
  size_t n = 0;
  auto add = [&](const char* name, uint8_t kind) { t[n++] = {name, kind}; };
  add("VideoSegment", kCfgHexWord);
  add("CheckSnow", kCfgYesNo);
  add("ColorDisplay", kCfgYesNo);
  add("CzechCharSet", kCfgTableName);
  add("ImportAlphabet", kCfgTableName);
  add("ExportAlphabet", kCfgTableName);
  add("PrtOutTab", kCfgTableName);
  add("GraphDriver", kCfgByte);
  add("GraphMode", kCfgByte);
  add("Location", kCfgString);
  add("WorkFilePath", kCfgString);
  add("NetPath", kCfgString);
  add("UsrPath", kCfgString);
  add("TmpPath", kCfgString);
  add("SavPath", kCfgString);
  add("OriPath", kCfgString);
  add("NetUserGroup", kCfgString);
  add("UninstTskTmo", kCfgLong);
  add("ProtToDataDir", kCfgYesNo);
  add("DefineCondSymb", kCfgSymbol);
  add("UndefCondSymb", kCfgSymbol);
  add("NestedComments", kCfgYesNo);
  add("PSwitch", kCfgYesNo);
  add("QvoCompEnable", kCfgYesNo);
  add("KSwitch", kCfgYesNo);
  add("DbgCompEnable", kCfgYesNo);
  add("DbgRunEnable", kCfgYesNo);
  for (const char* c : kColourPairs) add(c, kCfgColourPair);
  add("MouseCurAndCol", kCfgColourPair);
  add("MouseCurXorCol", kCfgColourPair);
  add("ListEmptyRows", kCfgYesNo);
  add("ListDoubleRows", kCfgYesNo);
  add("ListRflds", kCfgYesNo);
  add("ListNflds", kCfgYesNo);
  add("ListToCheckProt", kCfgYesNo);
  add("ListToProtAtEnd", kCfgYesNo);
  add("ListFldsWidth", kCfgByte);
  add("ListMatxWidth", kCfgLong);
  add("MouseCurAndChr", kCfgColourPair);
  add("MouseCurXorChr", kCfgColourPair);
  add("BackFill", kCfgColourPair);
  add("ErrMsgRoll", kCfgLong);
  add("ErrMsgRoDel", kCfgLong);
  add("InnoSetupPgm", kCfgString);
  static const char* kParams[] = {"Param1", "Param2", "Param3", "Param4", "Param5",
                                  "Param6", "Param7", "Param8", "Param9"};
  for (const char* p : kParams) add(p, kCfgString);
  // With too few items the array would end in entries whose name is null, and the search in
  // ReadConfigFile would pass that null to Upper.
  if (n != kConfigVariableCount) std::abort();
  return t;
}

// The value just read.
struct TConfigValue {
  // Which member is filled depends on the kind: number for the hexadecimal and byte kinds and for
  // colour pairs, signedNumber for kCfgLong, flag for yes/no, text for names, strings and symbols.
  // The others keep their defaults.
  uint32_t number = 0;
  int32_t signedNumber = 0;
  bool flag = false;
  std::string text;
};

std::string Upper(std::string_view s) { return Cp1250UpperStr(s); }

// The result is simply whether ErrorText is empty, so a text left over from before the call would
// make a good value look like a failure.
bool ReadConfigValue(TBufTextFile& f, uint8_t kind, TConfigValue& v) {
  switch (kind) {
    case kCfgHexWord: v.number = f.ReadHexWord(); break;
    case kCfgHexByte: v.number = f.ReadHexByte(); break;
    case kCfgYesNo: v.flag = f.ReadYesNo(); break;
    case kCfgTableName:
      f.ReadLetterName(v.text);
      // The length is tested only after a successful read, so that this message does not replace
      // the one the reader has set.
      if (ErrorText.empty() && v.text.size() > 8) SetErrorTextCz("Jméno tabulky může mít max. 8 znaků.");
      break;
    case kCfgByte: v.number = f.ReadDecimalByte(); break;
    case kCfgString: f.ReadApostrophStr(v.text); break;
    case kCfgColourPair: {
      uint8_t a = f.ReadHexByte();
      // Without this test a bad first byte would be followed by a second complaint about the
      // comma.
      if (!ErrorText.empty()) break;
      f.SkipWhiteSpace();
      if (f.ReportTextError(f.Look() != ',')) break;
      f.SkipChar();
      f.SkipWhiteSpace();
      uint8_t b = f.ReadHexByte();
      // The first byte goes to the high half: 1F,70 gives 0x1F70. If the second byte was bad, the
      // final test of ErrorText rejects the pair.
      v.number = static_cast<uint32_t>(a) << 8 | b;
      break;
    }
    case kCfgLong: v.signedNumber = f.ReadSignedLong(); break;
    case kCfgSymbol:
      f.ReadIdentifier(v.text);
      if (ErrorText.empty() && v.text.size() > 32) SetErrorTextCz("Jméno může mít max. 32 znaků.");
      break;
  }
  return ErrorText.empty();
}

std::string FolderValue(std::string value) {
  // Folders written in Windows form still name the same place.
  std::replace(value.begin(), value.end(), '\\', '/');
  if (!value.empty() && value.back() == '/') value.pop_back();
  return value + '/';
}

// Loads ProgramFolder + name (lower-cased) + ext; the opener finds the file
// whatever case it has on disk.
void LoadAlphabet(const std::string& name, const char* ext, CharTable& table) {
  std::string lower;
  for (unsigned char c : name) lower += static_cast<char>(Cp1250Lower(c));
  LoadCodeTable(ProgramFolder + lower + ext, table);
}

// Stores one value that ReadConfigValue has already checked for its form. Limits on the number
// itself are tested here: a number out of range is ignored without an error, and the setting keeps
// what it had.
void ApplyConfigItem(std::string_view name, const TConfigValue& v) {
  TPlatformSettings& s = PlatformSettings;
  std::string n = Upper(name);
  // Both sides are upper-cased, so the names below can be written as in BuildTable. A name spelled
  // differently from its table entry would match no branch and be dropped silently.
  auto is = [&](const char* varName) { return n == Upper(varName); };
  if (is("CzechCharSet")) {
    LoadAlphabet(v.text, ".cri", OutputCharTable);
    if (ErrorText.empty()) LoadAlphabet(v.text, ".cro", InputCharTable);
  } else if (is("ImportAlphabet")) {
    LoadAlphabet(v.text, ".imp", ImportCodeTable);
    s.ImportAlphabetName = v.text.substr(0, 8);
  } else if (is("ExportAlphabet")) {
    LoadAlphabet(v.text, ".exp", ExportCodeTable);
    s.ExportAlphabetName = v.text.substr(0, 8);
  } else if (is("PrtOutTab")) {
    LoadAlphabet(v.text, ".pro", PrintCodeTable);
  } else if (is("ColorDisplay")) {
    s.ColorDisplay = v.flag;
  } else if (is("GraphDriver")) {
    s.GraphDriver = static_cast<int32_t>(v.number);
  } else if (is("GraphMode")) {
    s.GraphMode = static_cast<int32_t>(v.number);
  } else if (is("Location")) {
    // A longer text is cut to 80 bytes without an error, unlike table names and symbols, whose
    // excess length ReadConfigValue rejects.
    s.Location = v.text.substr(0, 80);
  } else if (is("WorkFilePath")) {
    std::string path(v.text);
    while (!path.empty() && path.front() == ' ') path.erase(path.begin());
    while (!path.empty() && path.back() == ' ') path.pop_back();
    // Resolved against the user folder (the program folder while that is
    // unknown); the case is kept, since it names a real folder.
    std::string base = !UserFolder.empty() ? UserFolder : ProgramFolder;
    path = MergePath(base, path);
    bool cancelled = false;
    CreateDirPath(path, false, cancelled);
    // The folder is tested again after the attempt to create it, since success is judged by its
    // being there. Whatever text CreateDirPath left is replaced by the one message about the work
    // folder, and WorkFilePath keeps its former value.
    if (!ErrorText.empty() || !platform::DirectoryExists(path)) {
      ErrorText.clear();
      SetErrorTextCz("Pracovní adresář musí být založen !");
    } else {
      // Kept as the folder lies on the disk: later names are joined to it.
      s.WorkFilePath = platform::ResolvePath(path);
    }
  } else if (is("NetPath")) {
    s.NetPath = FolderValue(v.text);
  } else if (is("UsrPath")) {
    s.UsrPath = FolderValue(v.text);
  } else if (is("TmpPath")) {
    s.TmpPath = FolderValue(v.text);
  } else if (is("SavPath")) {
    s.SavPath = FolderValue(v.text);
  } else if (is("OriPath")) {
    s.OriPath = FolderValue(v.text);
  } else if (is("NetUserGroup")) {
    s.NetUserGroup = v.text.substr(0, 32);
  } else if (is("UninstTskTmo")) {
    // Turns the number into milliseconds by a factor of 1000. The upper limit keeps the product
    // within 32 bits: 999999 gives 999999000, below 2147483647. Zero, negative and larger numbers
    // leave the default of 600000 or the earlier value.
    if (v.signedNumber > 0 && v.signedNumber < 1000000) s.UninstTskTmoMs = v.signedNumber * 1000;
  } else if (is("ProtToDataDir")) {
    s.ProtToDataDir = v.flag;
  } else if (is("DefineCondSymb") || is("UndefCondSymb")) {
    TCondSymbolTable& t = ConfigCondSymbols();
    // The table is set up by whichever of the two items comes first. Later items must find it as
    // it is, because the symbols accumulate over the whole file.
    if (!t.allocated) InitCondSymbols(t);
    if (is("DefineCondSymb"))
      DefineCondSymbol(t, v.text);
    else
      UndefCondSymbol(t, v.text);
  } else if (is("NestedComments")) {
    s.NestedComments = v.flag;
  } else if (is("PSwitch")) {
    s.PSwitch = v.flag;
  } else if (is("QvoCompEnable")) {
    s.QvoCompEnable = v.flag;
  } else if (is("KSwitch")) {
    s.KSwitch = v.flag;
  } else if (is("DbgCompEnable")) {
    s.DbgCompEnable = v.flag;
  } else if (is("DbgRunEnable")) {
    s.DbgRunEnable = v.flag;
  } else if (is("ListEmptyRows")) {
    s.ListEmptyRows = v.flag;
  } else if (is("ListDoubleRows")) {
    s.ListDoubleRows = v.flag;
  } else if (is("ListRflds")) {
    s.ListRflds = v.flag;
  } else if (is("ListNflds")) {
    s.ListNflds = v.flag;
  } else if (is("ListToCheckProt")) {
    s.ListToCheckProt = v.flag;
  } else if (is("ListToProtAtEnd")) {
    s.ListToProtAtEnd = v.flag;
  } else if (is("ListFldsWidth")) {
    s.ListFldsWidth = static_cast<uint16_t>(v.number);
  } else if (is("ListMatxWidth")) {
    // Only the low 16 bits are kept, so 65536 is stored as 0 and -1 as 65535. The step through an
    // unsigned type makes the result for negative numbers well defined.
    s.ListMatxWidth = static_cast<uint16_t>(static_cast<uint32_t>(v.signedNumber) & 0xFFFF);
  } else if (is("ErrMsgRoll")) {
    // Only 0, 1 and 2 are accepted; any other number leaves the setting unchanged.
    if (v.signedNumber >= 0 && v.signedNumber <= 2) s.ErrMsgRoll = v.signedNumber;
  } else if (is("ErrMsgRoDel")) {
    if (v.signedNumber >= 1 && v.signedNumber <= 1000) s.ErrMsgRoDel = v.signedNumber;
  } else if (is("InnoSetupPgm")) {
    s.InnoSetupPgm = v.text;
  } else if (n.size() == 6 && n.compare(0, 5, "PARAM") == 0 && n[5] >= '1' && n[5] <= '9') {
    // The digit is 1 to 9 and the array starts at 0, so Param3 goes to Param[2]. The range test in
    // the condition keeps the index within the nine elements.
    s.Param[n[5] - '1'] = v.text;
  }
  // The text-mode variables (VideoSegment, CheckSnow, colour pairs, mouse
  // and fill settings) are read and checked, and have nothing to set.
}

}  // namespace

// The table is built on the first call and lives until the process ends, so references and
// pointers to its entries stay valid, as ReadConfigFile needs for var.
const std::array<TConfigVariable, kConfigVariableCount>& ConfigVariables() {
  static const auto table = BuildTable();
  return table;
}

void ResetPlatformSettings() {
  PlatformSettings = TPlatformSettings{};
  ImportCodeTable.fill(0);
  ExportCodeTable.fill(0);
  PrintCodeTable.fill(0);
  FreeCondSymbols(ConfigCondSymbols());
}

void ClearErrorText() { ErrorText.clear(); }

void ReadConfigFile(std::string_view fileName) {
  std::string name(fileName);
  // A missing file returns before ErrorText is cleared, so a text that was already there stays for
  // the caller.
  if (!platform::FileExists(platform::ResolvePath(name))) return;
  ErrorText.clear();
  const auto& vars = ConfigVariables();
  TBufTextFile f(name);
  f.OpenBufFile(kBufModeReadOnly);
  // A file gone meanwhile is read as missing; any other failure to open it
  // ends the start-up like an error in its text.
  const bool opened = ErrorText.empty();
  if (!opened &&
      (f.IoResult() == platform::kDosFileNotFound || f.IoResult() == platform::kDosPathNotFound))
    ErrorText.clear();
  while (opened && ErrorText.empty()) {
    f.SkipWhiteSpace();
    if (!f.More()) break;
    // Comments in braces do not nest: the first closing brace ends one. An unclosed comment runs
    // to the end of the file, where the next pass finds nothing more and stops without an error.
    if (f.Look() == '{') {
      while (f.More() && f.Look() != '}') f.SkipChar();
      if (f.More()) f.SkipChar();
      continue;
    }
    std::string item;
    f.ReadLetterName(item);
    if (!ErrorText.empty()) break;
    item = item.substr(0, 32);
    f.SkipWhiteSpace();
    if (f.ReportTextError(!f.More() || f.Look() != '=')) break;
    f.SkipChar();
    f.SkipWhiteSpace();
    if (f.CheckPrematureEnd()) break;
    const TConfigVariable* var = nullptr;
    // Only the table's name is upper-cased, so item has to be in upper case already to match.
    for (const auto& v : vars)
      if (Upper(v.name) == item) {
        var = &v;
        break;
      }
    if (!var) {
      // An unknown name is an error and not skipped, because without its kind there is no telling
      // how to read the value and where the next item begins.
      SetErrorText(name + ": " + Cz("Neznámá konfig. proměnná ") + item + ".");
      break;
    }
    TConfigValue value;
    if (!ReadConfigValue(f, var->kind, value)) break;
    ApplyConfigItem(var->name, value);
    if (!ErrorText.empty()) break;
  }
  // Every way out of the loop, and a failed opening too, comes through here, so the file is closed
  // before the message gets its ending.
  f.CloseBufFile();
  if (!ErrorText.empty() && !IsShownText(ErrorText))
    SetErrorText(ErrorText + " " + Cz(" Toskar bude ukončen !"));
}

void ReadStartupConfig() {
  ErrorText.clear();
  PlatformSettings.NetworkMode = false;
  PlatformSettings.NetPath.clear();
  // The folder as it lies on the disk: every later name is joined to it.
  if (!UserFolder.empty()) UserFolder = AddTrailBackslash(platform::ResolvePath(UserFolder));
  std::string remembered = UserFolder;
  if (UserFolder.empty() || !platform::DirectoryExists(UserFolder)) UserFolder = ProgramFolder;
  if (UserFolder != remembered) ReadConfigFile(UserFolder + "QVO.CFG");
}

}  // namespace qvo
