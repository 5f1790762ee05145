/*
 * Writing and testing a marker both take their bytes from MarkerBytes, so what one stores the
 * other recognises. NotFoundMarkerSize first gives the size the type needs; a zero or a different
 * size ends the call before bytes are built. The finished bytes are then copied into the field or
 * compared with it over their whole length.
 */
#include "tasks/notfound.h"

#include <cstring>

#include "db/descr.h"
#include "platform/lebytes.h"
#include "platform/realcodec.h"

namespace qvo {

const uint8_t NotFoundReal[6] = {0x82, 0x21, 0xA2, 0xDA, 0x0F, 0xC9};
const std::string NotFoundText = "?" + std::string(254, ' ');

// A text of 255 bytes gets a marker of 255, one of 256 gives 0 and is refused by both callers.
size_t NotFoundMarkerSize(char type, size_t length) {
  // A text marker fills the field; it cannot be longer than the marker text itself.
  if (type == 'C') return length <= NotFoundText.size() ? length : 0;
  return size_t(FieldSizeByType(type, 0));
}

namespace {

// Stored form of the marker into buf (at least 10 bytes, or 255 for text).
bool MarkerBytes(char type, uint8_t* buf, size_t size) {
  switch (type) {
    case 'B':
    case 'C':
      if (size == 0 || size > NotFoundText.size()) return false;
      std::memcpy(buf, NotFoundText.data(), size);
      return true;
    case 'D': platform::LePutI32(buf, kNotFoundDate); return true;
    case 'I': platform::LePutI32(buf, kNotFoundLong); return true;
    case 'S': platform::SingleToBytes(kNotFoundSingle, buf); return true;
    case 'O': platform::DoubleToBytes(kNotFoundDouble, buf); return true;
    case 'P': platform::Int64ToComp(kNotFoundComp, buf); return true;
    case 'R': std::memcpy(buf, NotFoundReal, 6); return true;
    case 'X': platform::LongDoubleToExtended(kNotFoundExtended, buf); return true;
    default: return false;
  }
}

}  // namespace

bool WriteNotFoundMarker(char type, uint8_t* value, size_t size) {
  size_t need = NotFoundMarkerSize(type, size);
  if (need == 0 || need != size) return false;
  uint8_t buf[256];
  // The marker is built in a local buffer, so a refused type leaves the field untouched.
  if (!MarkerBytes(type, buf, size)) return false;
  std::memcpy(value, buf, size);
  return true;
}

bool IsNotFoundMarker(char type, const uint8_t* value, size_t size) {
  size_t need = NotFoundMarkerSize(type, size);
  if (need == 0 || need != size) return false;
  uint8_t buf[256];
  if (!MarkerBytes(type, buf, size)) return false;
  return std::memcmp(value, buf, size) == 0;
}

}  // namespace qvo
