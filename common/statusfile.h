// The status file "tosk.pcw" in the user folder: tagged little-endian blocks
// (u32 id, u32 length 0..65535, data) that carry state from one run to the
// next.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "common/mru.h"
#include "platform/keytable.h"

namespace qvo {

// The text editor's settings, kept only to be stored and restored (66 bytes).
struct TEditorSettings {
  static constexpr size_t kDiskSize = 66;
  uint8_t flags[3] = {1, 1, 1};
  std::string backupExt = "BAK";  // at most 3
  int32_t value7 = 0;
  int32_t value11 = -1;
  uint8_t flag15 = 1;
  int32_t value16 = 0;
  std::string fontName = "Courier New";  // at most 40
  int32_t fontSize = 10;
  uint8_t flag65 = 0;

  std::string Serialize() const;
  // Exactly 66 bytes; false (unchanged) otherwise.
  bool Parse(std::string_view data);
};

// Window of the small text browser.
struct TBrowserWindow {
  int32_t left = 0, top = 0, width = 0, height = 0;
};

// The blocks' owners keep their data here.
struct TStatusData {
  // The six file-choice history lists, in the order the shell creates them;
  // a null list does not exist and its block is neither written nor read.
  std::array<TMruList*, 6> mruLists{};
  TEditorSettings editor;
  uint8_t showAuthorityMessage = 0;
  TBrowserWindow browser;
  // The file was there at the start but could not be opened: what it holds
  // is unknown, so the state of this run does not replace it at the end.
  bool unreadableAtStart = false;
};
extern TStatusData StatusData;
// The status file's blocks at the lengths its reader takes.
std::span<const KeySpec> StatusFileKeys();

// Back to the defaults (tests).
void ResetStatusData();

// The path of the status file: an existing "tosk.pcw" in the user folder in
// whatever case, else UserFolder + "tosk.pcw".
std::string StatusFilePath();

// Writes (true) or reads (false) the status file. Failures leave a text in
// ErrorText that ends with " (" + path + ").". Writing replaces the old file
// only once the new one is complete. Reading a missing file, or one that
// cannot be opened, is no error; a file that could not be opened is then
// not overwritten ("Stavový soubor nemohl být založen.").
void SaveLoadStatusFile(bool write);

}  // namespace qvo
