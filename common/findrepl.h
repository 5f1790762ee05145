// The find and replace parameters of the text editor and their block in the
// status file.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qvo {

struct TFindReplDlgParam {
  uint8_t options = 0;      // option bits of the find dialog
  bool findOnly = false;    // last run for finding only
  std::string findText;     // at most 255
  std::string replaceText;  // at most 255
  std::vector<std::string> findHistory;     // most recent first, entries of at most 255
  std::vector<std::string> replaceHistory;

  void Reset() { *this = TFindReplDlgParam{}; }
};

// The largest block the status file's reader accepts.
constexpr size_t kFindReplBlockMax = 65535;

// Builds the block: options, find-only flag, the two texts and the two
// histories (a 32-bit count, then each entry as a short string). The oldest
// history entries that would make the block longer than the reader accepts
// are left out, so that the block always reads back.
std::string WriteFindReplBlock(const TFindReplDlgParam& param);

// Resets Param, then fills it from Data; false (and Param reset) when a field
// does not fit or the fields do not use up exactly the block.
bool ReadFindReplBlock(TFindReplDlgParam& param, std::string_view data);

// The text editor's parameters (the one instance the status file keeps).
TFindReplDlgParam& EditorFindReplParams();

}  // namespace qvo
