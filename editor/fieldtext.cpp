/*
 * Turns the raw bytes of a record value into display text by the field's type letter, and maps the
 * same letters to editor codes. The flag lookup stands apart: it takes no value bytes and depends
 * on CurrentTask.
 */
#include "editor/fieldtext.h"

#include "common/filewrap.h"
#include "lang/numtext.h"
#include "platform/lebytes.h"
#include "platform/realcodec.h"
#include "tasks/record.h"
#include "tasks/taskrec.h"

namespace qvo {

std::string FormValueText(const uint8_t* value, char type, int length, int decimals, std::string_view datePicture) {
  std::string s;
  // A negative length counts as 0; cast to size_t below, -1 would become a huge byte count.
  const int width = length > 0 ? length : 0;
  switch (type) {
    case 'B':
      // A cleared field (byte 0, as a new blank record has it) is not ticked.
      if (value[0] != ' ' && value[0] != 0) s = "x";
      break;
    case 'C':
      // Copies by count, so trailing blanks and zero bytes stay in the text.
      s.assign(reinterpret_cast<const char*>(value), size_t(width));
      break;
    case 'D':
      s = DayNumToStr(datePicture.empty() ? std::string_view("dd.mm.yyyy") : datePicture,
                      platform::LeGetI32(value));
      break;
    case 'I':
      s = std::to_string(platform::LeGetI32(value));
      break;
    case 'O': s = FixedForm(platform::DoubleFromBytes(value), decimals, width); break;
    case 'P': {
      const int64_t v = platform::CompToInt64(value);
      // The kCompNaN marker goes through the double conversion, otherwise it would print as an
      // ordinary integer.
      s = FixedForm(v == platform::kCompNaN ? (long double)platform::CompToDouble(value) : (long double)v, decimals, width);
      break;
    }
    case 'R': s = FixedForm(platform::Real48ToDouble(value), decimals, width); break;
    case 'S': s = FixedForm(platform::SingleFromBytes(value), decimals, width); break;
    case 'X': s = FixedForm(platform::ExtendedToLongDouble(value), decimals, width); break;
    default: break;
  }
  return s;
}

int EditorTypeCode(char type) {
  switch (type) {
    case 'C': return 1;
    case 'R': return 2;
    case 'I': return 3;
    case 'D': return 5;
    case 'P': return 6;
    case 'X': return 7;
    case 'S': return 8;
    case 'O': return 9;
    case 'B': return 10;
    default: return 0;
  }
}

char ShownInFlag(int m) {
  // Without a current task there is no record buffer to ask, so the flag comes from GetValIN.
  if (CurrentTask && !TRecordBuffer::Of(*CurrentTask).Tk3()) return kInFilled;
  return GetValIN(m);
}

}  // namespace qvo
