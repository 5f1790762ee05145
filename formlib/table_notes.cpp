// Note texts of a table's fields chosen once for a mutation, so that the
// table can go on as a table without mutations.
#include <vector>

#include "formlib/table.h"

namespace qvo::formlib {

void TVykTable::EvalNotes(const std::string& context, bool fallback) {
  if (context.empty() || !Pole || Matx.empty()) return;
  TVykPole& pole = *Pole;
  std::vector<char> fieldSeen(size_t(pole.FieldCount()) + 1, 0);
  // A note shared by several fields is resolved once: its resolved text has
  // no variants left, so a second pass without fallback would empty it.
  std::vector<char> noteSeen(size_t(pole.NoteCount()) + 1, 0);
  for (uint32_t f : Matx) {
    if (f == 0 || int64_t(f) > pole.FieldCount() || fieldSeen[f]) continue;
    fieldSeen[f] = 1;
    for (int k = 1; k <= 5; ++k) {
      const uint32_t n = pole.Field(int32_t(f)).Pozn[k - 1];
      if (n == 0) break;
      if (int64_t(n) > pole.NoteCount() || noteSeen[n]) continue;
      noteSeen[n] = 1;
      std::string text;
      pole.GetFieldNoteVariant(text, 5010, int32_t(f), k, context, fallback);
      if (text.find_first_not_of(' ') == std::string::npos) text.clear();
      pole.SetNoteText(int32_t(f), k - 1, text);
    }
  }
}

}  // namespace qvo::formlib
