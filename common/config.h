// The platform configuration: a free-format text of NAME = value items over a
// fixed table of 122 variables, and the process-wide settings it sets.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/chars.h"

namespace qvo {

// Kinds of values.
enum : uint8_t {
  kCfgHexWord = 0,     // 1 to 4 hexadecimal digits
  kCfgHexByte = 1,     // exactly 2 hexadecimal digits
  kCfgYesNo = 2,       // A/Y or N
  kCfgTableName = 3,   // letter name, at most 8 characters
  kCfgByte = 4,        // decimal 0..255
  kCfgString = 5,      // text in apostrophes
  kCfgColourPair = 6,  // two hex bytes separated by a comma
  kCfgLong = 7,        // signed decimal long integer
  kCfgSymbol = 8,      // identifier, at most 32 characters
};

struct TConfigVariable {
  const char* name;
  uint8_t kind;
};
constexpr size_t kConfigVariableCount = 122;
// The variables in their fixed order.
const std::array<TConfigVariable, kConfigVariableCount>& ConfigVariables();

// The settings the configuration sets. Folder settings end in '/'.
struct TPlatformSettings {
  bool ColorDisplay = false;
  std::string ImportAlphabetName;  // at most 8
  std::string ExportAlphabetName;  // at most 8
  int32_t GraphDriver = 0;
  int32_t GraphMode = -1;
  std::string Location;  // at most 80
  std::string WorkFilePath;
  std::string NetPath;
  std::string UsrPath;
  std::string TmpPath;
  std::string SavPath;
  std::string OriPath;
  std::string NetUserGroup;  // at most 32
  int32_t UninstTskTmoMs = 600000;
  bool ProtToDataDir = false;
  bool NestedComments = false;
  bool PSwitch = false;
  bool QvoCompEnable = false;
  bool KSwitch = false;
  bool DbgCompEnable = false;
  bool DbgRunEnable = false;
  bool ListEmptyRows = true;
  bool ListDoubleRows = false;
  bool ListRflds = true;
  bool ListNflds = true;
  bool ListToCheckProt = false;
  bool ListToProtAtEnd = false;
  uint16_t ListFldsWidth = 80;
  uint16_t ListMatxWidth = 255;
  int32_t ErrMsgRoll = 1;
  int32_t ErrMsgRoDel = 100;
  std::string InnoSetupPgm;
  std::array<std::string, 9> Param;  // Param1..Param9
  bool NetworkMode = false;          // stays off
};
extern TPlatformSettings PlatformSettings;

// The import, export and print code tables (all zero until loaded).
extern CharTable ImportCodeTable;
extern CharTable ExportCodeTable;
extern CharTable PrintCodeTable;

// Settings, code tables and the configuration's conditional symbols back to
// their defaults (tests).
void ResetPlatformSettings();

// Reads and applies one configuration file (the whole path is kept). A
// missing file is no error. The first error ends the reading and leaves its
// text in ErrorText, followed by "  Toskar bude ukončen !".
void ReadConfigFile(std::string_view fileName);

// Settles the user folder (the program folder when the ini gave none or a
// folder that does not exist) and then reads "QVO.CFG" from it.
void ReadStartupConfig();

// Empties ErrorText.
void ClearErrorText();

}  // namespace qvo
