// The writer of the buffered text file: output gathers in the buffer and goes
// to the file in blocks of at most 8191 bytes.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/buftext.h"
#include "platform/textname.h"
#include "platform/cp1250.h"
#include "platform/files.h"

namespace qvo {

namespace {

constexpr int kFloatDigits = 18;  // significant digits of an extended
constexpr size_t kFloatTextMax = 32;

// Value with Decimals digits after the point, from its 18-digit decimal
// expansion with halves rounded away from zero. Values whose integer part has
// more than 18 digits are written in exponent form.
std::string FixedText(long double value, int decimals) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  bool negative = std::signbit(value);
  long double magnitude = negative ? -value : value;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*Le", kFloatDigits - 1, magnitude);
  // buf: d.ddddddddddddddddde[+-]xx
  std::string digits;
  const char* p = buf;
  for (; *p && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') digits.push_back(*p);
  int exponent = *p == 'e' ? std::atoi(p + 1) : 0;  // value = 0.d1d2... * 10^(exponent + 1)
  if (magnitude == 0) exponent = 0;

  if (exponent + 1 > kFloatDigits) {
    // As the general format: significant digits without trailing zeros.
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    std::string out = negative ? "-" : "";
    out += digits[0];
    if (digits.size() > 1) out += "." + digits.substr(1);
    out += "E" + std::to_string(exponent);
    return out;
  }

  // Keep the digits down to the last decimal, rounding on the next one.
  int keep = exponent + 1 + decimals;
  if (keep < static_cast<int>(digits.size())) {
    bool up = keep >= 0 && digits[static_cast<size_t>(keep)] >= '5';
    digits.resize(keep > 0 ? static_cast<size_t>(keep) : 0);
    if (up) {
      int i = static_cast<int>(digits.size()) - 1;
      for (; i >= 0; --i) {
        if (digits[static_cast<size_t>(i)] == '9') {
          digits[static_cast<size_t>(i)] = '0';
        } else {
          ++digits[static_cast<size_t>(i)];
          break;
        }
      }
      if (i < 0) {
        digits.insert(digits.begin(), '1');
        ++exponent;
      }
    }
    // After the cut the digits start at 10^exponent; when nothing was kept
    // and rounding went up, the one digit is the last decimal.
    if (keep <= 0) {
      if (up) {
        digits = "1";
        exponent = -decimals;
      } else {
        digits.clear();
        exponent = 0;
      }
    }
  }
  // digits[i] has the weight 10^(exponent - i).
  auto digitAt = [&](int weight) -> char {
    int i = exponent - weight;
    return i >= 0 && i < static_cast<int>(digits.size()) ? digits[static_cast<size_t>(i)] : '0';
  };
  std::string out;
  for (int w = exponent > 0 ? exponent : 0; w >= 0; --w) out.push_back(digitAt(w));
  if (decimals > 0) {
    out.push_back('.');
    for (int w = -1; w >= -decimals; --w) out.push_back(digitAt(w));
  }
  // A value rounded to zero has no sign.
  bool allZero = out.find_first_of("123456789") == std::string::npos;
  if (negative && !allZero) out.insert(out.begin(), '-');
  return out;
}

// "[-][width][.precision]"; false when the format cannot be used.
bool ParseFloatFormat(std::string_view format, bool& left, int& width, int& precision) {
  size_t i = 0;
  left = false;
  width = 0;
  precision = 2;
  if (i < format.size() && format[i] == '-') {
    left = true;
    ++i;
  }
  size_t start = i;
  while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
    if (i - start >= 4) return false;
    width = width * 10 + (format[i++] - '0');
  }
  if (i < format.size() && format[i] == '.') {
    ++i;
    precision = 0;
    start = i;
    while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
      if (i - start >= 4) return false;
      precision = precision * 10 + (format[i++] - '0');
    }
  }
  if (i != format.size()) return false;
  if (precision > kFloatDigits) precision = kFloatDigits;
  return true;
}

}  // namespace

int32_t TBufTextFile::WriteLimit() const {
  if (isFile_) return kBufWriteLimit;
  // A memory text never writes past its own block.
  return bufferSize_ < kBufWriteLimit ? bufferSize_ : kBufWriteLimit;
}

void TBufTextFile::PutStr(std::string_view text) {
  if (writeError_ || text.empty()) return;
  if (!buffer_) {
    ioResult_ = platform::kDosFileNotOpen;
    writeError_ = true;
    SetTextError(NamedText(Cz("Chyba zápisu do souboru "), GetBufFileName(), "."));
    return;
  }
  if (isFile_ && !isPrinter_ && mode_ <= kBufModeReadOnly && !wroteData_) {
    // Writing in a reading mode starts at the reading position: what was read
    // ahead into the buffer is input, not output.
    if (bytesHeld_ > 0 || readPos_ > 0) {
      if (fd_ >= 0) ::lseek(fd_, static_cast<off_t>(absPos_), SEEK_SET);
      readPos_ = 0;
      bytesHeld_ = 0;
      atEnd_ = false;
    }
    wroteData_ = true;
  }
  const int32_t limit = WriteLimit();
  if (bytesHeld_ + static_cast<int64_t>(text.size()) > limit) {
    if (!isFile_) {
      // There is nowhere to flush a memory text to.
      ioResult_ = kBufOverflowResult;
      SetTextError(Cz("Buffer přeplněn !"));
      return;
    }
    FlushBufFile();
    if (writeError_) return;
  }
  // A text longer than the buffer goes out in full blocks.
  while (!text.empty()) {
    size_t room = static_cast<size_t>(limit - bytesHeld_);
    size_t n = text.size() < room ? text.size() : room;
    std::memcpy(buffer_ + bytesHeld_, text.data(), n);
    bytesHeld_ += static_cast<int32_t>(n);
    text.remove_prefix(n);
    if (!text.empty()) {
      FlushBufFile();
      if (writeError_) return;
    }
  }
}

void TBufTextFile::PutQuotedLongStr(std::string_view text) {
  const char q = static_cast<char>(quoteChar_);
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back(q);
  for (char c : text) {
    out.push_back(c);
    if (c == q) out.push_back(q);
  }
  out.push_back(q);
  PutStr(out);
}

void TBufTextFile::PutQuotedStr(std::string_view text) { PutQuotedLongStr(text); }

void TBufTextFile::PutLong(int32_t value) { PutStr(std::to_string(value)); }

void TBufTextFile::PutFloat(std::string_view format, long double value) {
  bool left;
  int width, precision;
  if (!ParseFloatFormat(format, left, width, precision)) {
    SetTextError(Cz("Špatný formát '") + std::string(format) + Cz("' při PutFloat !"));
    return;
  }
  std::string text = FixedText(value, precision);
  if (static_cast<int>(text.size()) < width) {
    std::string pad(static_cast<size_t>(width) - text.size(), ' ');
    text = left ? text + pad : pad + text;
  }
  // The text is cut to 32 characters; padding goes first so that the digits
  // before the point are never lost.
  if (text.size() > kFloatTextMax) {
    size_t lead = text.find_first_not_of(' ');
    size_t drop = std::min(lead, text.size() - kFloatTextMax);
    text.erase(0, drop);
    text.resize(std::min(text.size(), kFloatTextMax));
  }
  if (size_t comma = text.find(','); comma != std::string::npos) text[comma] = '.';
  PutStr(text);
}

void TBufTextFile::PutLine(std::string_view text) {
  PutStr(text);
  PutStr("\r\n");
}

void TBufTextFile::PutQuotedLine(std::string_view text) {
  PutQuotedStr(text);
  PutStr("\r\n");
}

}  // namespace qvo
