/*
 * Generates labelled test values at the edges of their types. The templates and TextCases return
 * plain values, and StoredCases runs those same lists through the byte codecs to get the form each
 * field type has in a record. A new value added to one of the lists it draws on therefore reaches
 * the stored cases too. The functions keep no state, so they can be called in any order.
 */
#include "testkit/roundtrip_cases.h"

#include <cstdio>
#include <cstring>
#include <limits>

#include "common/dates.h"
#include "platform/lebytes.h"
#include "platform/realcodec.h"

namespace qvo::testkit {

std::string ByteLabel(unsigned char b) {
  // "0x0d" and its closing zero take 5 of the 8 bytes.
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02x", b);
  return buf;
}

std::vector<Case<std::string>> TextCases(size_t maxLength, std::string_view meaningful) {
  std::vector<Case<std::string>> out;
  out.push_back({"empty", ""});
  if (maxLength == 0) return out;
  for (int v = 0; v < 256; ++v) {
    const char b = char(v);
    // The braces list characters, while the parentheses mean a count and a character. Both forms
    // carry their length, so the text for byte 0 keeps its zero bytes. With maxLength 3 or 4 the
    // single byte is used, as the five-byte pattern would not fit.
    std::string t = maxLength >= 5 ? std::string{b, 'a', b, 'z', b} : std::string(1, b);
    out.push_back({"byte " + ByteLabel(uint8_t(v)), t});
  }
  for (char b : meaningful) {
    const std::string label = "meaningful " + ByteLabel(uint8_t(b));
    if (maxLength >= 2) out.push_back({label + " doubled", std::string(2, b)});
    if (maxLength >= 3) out.push_back({label + " at both ends", std::string{b, 'x', b}});
  }
  std::string full;
  // The letters start again after z: length 28 gives a to z, then "ab".
  for (size_t i = 0; i < maxLength; ++i) full.push_back(char('a' + i % 26));
  out.push_back({"full length", full});
  for (char b : meaningful) {
    std::string t = full;
    // back() needs a text that is not empty; the early return for maxLength 0 sees to that.
    t.back() = b;
    out.push_back({"full length ending " + ByteLabel(uint8_t(b)), t});
  }
  return out;
}

template <typename T>
std::vector<Case<T>> FloatCases(bool withSpecials) {
  using L = std::numeric_limits<T>;
  // For floating types min() is the smallest positive normal value, so the most negative one comes
  // from lowest(). "every digit" is 1234567890.123456789 rounded to T; the narrower the type, the
  // fewer of its digits survive.
  std::vector<Case<T>> out = {
      {"zero", T(0)},
      {"negative zero", -T(0)},
      {"largest", L::max()},
      {"lowest", L::lowest()},
      {"smallest normal", L::min()},
      {"smallest normal, negative", -L::min()},
      {"smallest subnormal", L::denorm_min()},
      {"smallest subnormal, negative", -L::denorm_min()},
      {"one third", T(1) / T(3)},
      {"minus two thirds", T(-2) / T(3)},
      {"one and epsilon", T(1) + L::epsilon()},
      {"100000", T(100000)},
      {"0.0001", T(0.0001L)},
      {"0.1", T(0.1L)},
      {"every digit", T(1234567890123456789.0L) / T(1000000000)},
  };
  if (withSpecials) {
    out.push_back({"NaN", L::quiet_NaN()});
    out.push_back({"infinity", L::infinity()});
    out.push_back({"negative infinity", -L::infinity()});
  }
  return out;
}

// The template bodies are in this source file, so a test can link only with the types instantiated
// here. Another type needs its own line.
template std::vector<Case<float>> FloatCases<float>(bool);
template std::vector<Case<double>> FloatCases<double>(bool);
template std::vector<Case<long double>> FloatCases<long double>(bool);

// The loop tests before it multiplies, so nines * 10 + 9 cannot overflow. For int32_t the bound is
// 214748363: 99999999 passes and becomes 999999999, which stops the loop. For int64_t it ends at
// 18 nines.
template <typename T>
std::vector<Case<T>> IntegerCases() {
  using L = std::numeric_limits<T>;
  // The largest power of ten below max, minus one: all nines, every digit.
  T nines = 9;
  while (nines <= (L::max() - 9) / 10) nines = T(nines * 10 + 9);
  return {{"zero", T(0)},         {"one", T(1)},         {"minus one", T(-1)},   {"largest", L::max()},
          {"smallest", L::min()}, {"smallest + 1", T(L::min() + 1)}, {"every digit", nines},
          {"every digit, negative", T(-nines)}};
}

template std::vector<Case<int32_t>> IntegerCases<int32_t>();
template std::vector<Case<int64_t>> IntegerCases<int64_t>();

std::vector<Case<int32_t>> DateCases() {
  return {{"empty date", kNoDate},
          {"first date", 0},
          {"last date", MaxDayNum()},
          {"leap day 2000", DateToDayNum(29, 2, 2000)},
          {"day before the last", MaxDayNum() - 1}};
}

std::vector<StoredCase> StoredCases(size_t textLength) {
  std::vector<StoredCase> out;
  // The bytes are copied into the case at once, which lets the blocks below reuse one buffer.
  auto add = [&](char type, const std::string& label, const void* p, size_t n) {
    out.push_back({type, label, std::string(static_cast<const char*>(p), n)});
  };
  for (const auto& c : TextCases(textLength)) {
    std::string v = c.value;
    // No text is longer than textLength, so this only pads and cuts nothing. The empty text
    // becomes all blanks.
    v.resize(textLength, ' ');
    add('C', c.label, v.data(), textLength);
  }
  for (int b = 0; b < 256; ++b) {
    const uint8_t v = uint8_t(b);
    add('B', ByteLabel(v), &v, 1);
  }
  // Ten bytes hold the longest form written here, the extended real.
  uint8_t buf[10];
  for (const auto& c : FloatCases<double>(true)) {
    platform::DoubleToBytes(c.value, buf);
    add('O', c.label, buf, 8);
    // A value the 6-byte real cannot hold makes the conversion return false and gets no R case.
    // This must follow the O case, because it overwrites buf.
    if (platform::DoubleToReal48(c.value, buf)) add('R', c.label, buf, 6);
  }
  for (const auto& c : FloatCases<float>(true)) {
    platform::SingleToBytes(c.value, buf);
    add('S', c.label, buf, 4);
  }
  for (const auto& c : FloatCases<long double>(true)) {
    // Clears what the previous case left, so that a byte the conversion does not write cannot
    // carry an old value.
    std::memset(buf, 0, sizeof buf);
    platform::LongDoubleToExtended(c.value, buf);
    add('X', c.label, buf, 10);
  }
  for (const auto& c : IntegerCases<int64_t>()) {
    platform::Int64ToComp(c.value, buf);
    add('P', c.label, buf, 8);
  }
  for (const auto& c : IntegerCases<int32_t>()) {
    platform::LePutI32(buf, c.value);
    add('I', c.label, buf, 4);
  }
  for (const auto& c : DateCases()) {
    platform::LePutI32(buf, c.value);
    add('D', c.label, buf, 4);
  }
  return out;
}

}  // namespace qvo::testkit
