/*
 * Fills a 256-entry byte table from a text of hexadecimal bytes, with the shared ErrorText as the
 * error signal between the steps.
 */
#include "common/codetable.h"

#include "common/buftext.h"
#include "common/failure.h"

namespace qvo {

void InitIdentityTable(CharTable& table) { table = IdentityCharTable(); }

void LoadCodeTable(std::string_view fileName, CharTable& table) {
  ErrorText.clear();
  TBufTextFile f(fileName);
  f.OpenBufFile(kBufModeReadOnly);
  if (!ErrorText.empty()) {
    f.CloseBufFile();
    return;
  }
  InitIdentityTable(table);
  for (int i = 0; i < 256; ++i) {
    f.SkipWhiteSpace();
    if (!f.More()) {
      // An empty file keeps the identity; a short one is damaged.
      if (i > 0) f.ReportTextError(true);
      break;
    }
    uint8_t b = f.ReadHexByte();
    // A bad third byte leaves two loaded entries and the identity in the rest.
    if (!ErrorText.empty()) break;
    table[i] = b;
  }
  f.CloseBufFile();
}

}  // namespace qvo
