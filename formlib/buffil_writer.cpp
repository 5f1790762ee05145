// The formatted writer of TBufFil. Every writer takes the caller's sticky
// error: nothing is written while it is set.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "formlib/buffil.h"
#include "formlib/deklar.h"

namespace qvo::formlib {

namespace {

// Value with Decimals digits after the point, halves rounded away from zero,
// '.' as the point whatever the locale.
std::string FixedText(double value, int decimals) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  if (decimals < 0) decimals = 0;
  if (decimals > 20) decimals = 20;
  bool neg = std::signbit(value);
  double mag = neg ? -value : value;
  char buf[400];
  auto res = std::to_chars(buf, buf + sizeof buf, mag, std::chars_format::fixed, 40);
  std::string s(buf, res.ptr);
  size_t dot = s.find('.');
  std::string intPart = s.substr(0, dot);
  std::string frac = s.substr(dot + 1);
  bool up = frac[size_t(decimals)] >= '5';
  std::string digits = intPart + frac.substr(0, size_t(decimals));
  if (up) {
    int i = static_cast<int>(digits.size()) - 1;
    for (; i >= 0; --i) {
      if (digits[size_t(i)] == '9') {
        digits[size_t(i)] = '0';
      } else {
        ++digits[size_t(i)];
        break;
      }
    }
    if (i < 0) digits.insert(digits.begin(), '1');
  }
  size_t intLen = digits.size() - size_t(decimals);
  std::string out = digits.substr(0, intLen);
  if (decimals > 0) out += "." + digits.substr(intLen);
  bool zero = out.find_first_not_of("0.") == std::string::npos;
  return (neg && !zero ? "-" : "") + out;
}

bool IsMarkKind(char c) { return c != 0 && std::strchr("BCIKSUbcfhiksu", c) != nullptr; }

// Where Text holds what the escaped form cannot carry so that GetTextEsc
// gives it back: a CR without its LF or an LF without its CR, a control
// character other than the tab and the markers 3 and 4, or an embedded mark
// the reader would not make again (an unknown kind, no end, a payload on a
// kind without one, a face with ';' or a control character, a size that is
// no number below 1000). npos when it can be written.
size_t FirstUnescapable(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const auto u = static_cast<unsigned char>(text[i]);
    if (u == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n') {
        ++i;
        continue;
      }
      return i;
    }
    if (u == static_cast<unsigned char>(kMarkStart)) {
      const char kind = i + 2 < text.size() ? text[i + 2] : 0;
      const size_t end = text.find(kMarkEnd, i + 2);
      if (end == std::string_view::npos || !(IsMarkKind(kind) || kind == 'F' || kind == 'H')) return i;
      const std::string_view payload = text.substr(i + 3, end - (i + 3));
      if (kind != 'F' && kind != 'H' && !payload.empty()) return i;
      if (payload.size() >= 50) return i;
      for (char p : payload)
        if (static_cast<unsigned char>(p) < 32 || p == ';' || (kind == 'H' && (p < '0' || p > '9'))) return i;
      if (kind == 'H') {
        int value = 0;
        for (char d : payload) value = std::min(value * 10 + (d - '0'), 1000);
        if (value >= 1000) return i;
      }
      i = end;
      continue;
    }
    if (u < 32 && u != '\t' && u != 3 && u != 4) return i;
  }
  return std::string_view::npos;
}

// A number the reader would not give back: error 1 with its text.
int RefuseValue(const std::string& text) {
  SetLibError(Cz("Nepřípustná hodnota ") + text + Cz(" nebyla zapsána: soubor by ji nepřečetl !"));
  return 1;
}

}  // namespace

int TBufFil::PutCharE(char c, int& err) {
  if (err) return err;
  err = PutChar(c);
  return err;
}

int TBufFil::PutText(std::string_view text, int& err) {
  if (err) return err;
  err = PutRaw(text);
  return err;
}

int TBufFil::PutLine(std::string_view text, int& err) {
  PutText(text, err);
  return PutText("\r\n", err);
}

int TBufFil::PutWord(uint16_t v, int& err) { return PutText(std::to_string(v), err); }

int TBufFil::PutLong(int32_t v, int& err) {
  if (err) return err;
  if (v == std::numeric_limits<int32_t>::min()) return err = RefuseValue(std::to_string(v));
  return PutText(std::to_string(v), err);
}

int TBufFil::PutIntLine(std::string_view key, int32_t v, int& err) {
  PutText(key, err);
  PutLong(v, err);
  return PutLine("", err);
}

int TBufFil::PutByte(uint8_t v, int& err) { return PutText(std::to_string(v), err); }

int TBufFil::PutFloat(double v, int precision, int& err) {
  if (err) return err;
  std::string text = FixedText(v, precision);
  // GetFloat reads digits, a point and a leading minus, at most 21 of them:
  // a whole number too long with its decimals is written without them (it
  // loses nothing), any other value too long is refused.
  if (std::isfinite(v) && text.size() > 21 && std::trunc(v) == v) text = FixedText(v, 0);
  if (!std::isfinite(v) || text.size() > 21) return err = RefuseValue(text);
  return PutText(text, err);
}

int TBufFil::PutLongText(std::string_view text, int& err) {
  if (err) return err;
  if (RefuseLonger(text, kLongTextMax + 1, err)) return err;
  return PutTextEsc(text, 1, err);
}

int TBufFil::PutColor(uint32_t colour, int& err) {
  PutText(std::to_string(colour & 0xFF), err);
  PutCharE(',', err);
  PutText(std::to_string((colour >> 8) & 0xFF), err);
  PutCharE(',', err);
  return PutText(std::to_string((colour >> 16) & 0xFF), err);
}

int TBufFil::RefuseLonger(std::string_view text, int32_t size, int& err) {
  if (err) return err;
  if (int64_t(text.size()) > int64_t(size) - 1) {
    SetLibError(Cz("Text '") + std::string(text.substr(0, 40)) + Cz("' je delší než ") + std::to_string(size - 1) +
                Cz(" znaků, nebyl zapsán !"));
    return err = 1;
  }
  return 0;
}

int TBufFil::PutString(std::string_view text, int32_t size, int& err) {
  if (RefuseLonger(text, size, err)) return err;
  return PutString(text, err);
}

int TBufFil::PutQuotedText(std::string_view text, int32_t size, int& err) {
  if (RefuseLonger(text, size, err)) return err;
  return PutQuotedText(text, err);
}

int TBufFil::PutQuoted(std::string_view text, char quote, int& err) {
  if (err) return err;
  const size_t bad = text.find_first_of(std::string_view("\r\n\x1a\0", 4));
  if (bad != std::string_view::npos) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(text[bad]));
    SetLibError(Cz("Text obsahuje znak ") + hex + Cz("(hex), který řetězec na jedné řádce nenese, nebyl zapsán !"));
    return err = 1;
  }
  PutCharE(quote, err);
  for (char c : text) {
    if (c == quote) PutCharE(quote, err);
    PutCharE(c, err);
  }
  return PutCharE(quote, err);
}

int TBufFil::PutStringLine(std::string_view head, std::string_view text, int& err) {
  PutText(head, err);
  PutString(text, err);
  return PutLine("", err);
}

int TBufFil::PutStringLine(std::string_view head, std::string_view text, int32_t size, int& err) {
  if (RefuseLonger(text, size, err)) return err;
  return PutStringLine(head, text, err);
}

int TBufFil::PutTextEsc(std::string_view text, char quote, int& err) {
  if (err) return err;
  if (const size_t bad = FirstUnescapable(text); bad != std::string_view::npos) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(text[bad]));
    SetLibError(Cz("Text obsahuje na pozici ") + std::to_string(bad + 1) + Cz(" znak ") + hex +
                Cz("(hex), který by se nepřečetl zpět, nebyl zapsán !"));
    return err = 1;
  }
  const bool block = quote == 1, bare = quote == 0;
  int col = 0;
  auto out = [&](std::string_view s) {
    PutText(s, err);
    col += static_cast<int>(s.size());
  };
  auto lineBreak = [&] {
    PutText("\r\n", err);
    col = 0;
  };
  if (block) {
    out("\\x");
  } else if (!bare) {
    out(std::string_view(&quote, 1));
  }
  for (size_t i = 0; i < text.size() && !err; ++i) {
    char c = text[i];
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '\r') {
      out("\\n");
      if (block) lineBreak();
    } else if (c == '\n') {
      // Written by the \n of its CR.
    } else if (c == '\t') {
      out("\\t");
    } else if (c == '\\') {
      out("\\\\");
    } else if (u == 3 || u == 4) {
      out(u == 3 ? "\\w03" : "\\w04");
    } else if (c == kMarkStart) {
      char kind = i + 2 < text.size() ? text[i + 2] : 0;
      size_t end = text.find(kMarkEnd, i + 2);
      if (end == std::string_view::npos) FatalError(649);
      if (!IsMarkKind(kind) && kind != 'F' && kind != 'H') FatalError(650);
      std::string esc = "\\";
      esc.push_back(kind);
      esc += std::string(text.substr(i + 3, end - (i + 3)));
      if (kind == 'F' || kind == 'H') esc.push_back(';');
      out(esc);
      i = end;
    } else if (!bare && !block && c == quote) {
      out(std::string(2, quote));
    } else if (u < 32) {
      FatalError(651);
    } else {
      if (block && c == ' ' && col >= 75) lineBreak();
      out(std::string_view(&c, 1));
    }
  }
  if (block) {
    out("\\z");
    lineBreak();
  } else if (!bare) {
    out(std::string_view(&quote, 1));
  }
  return err;
}

int EscapeText(std::string& dest, int32_t size, std::string_view text) {
  dest.clear();
  std::vector<char> room(size_t(std::max(size - 1, 0)) + 1);
  TBufFil f;
  f.OpenMemory('W', room.data(), std::max(size - 1, 0));
  int err = 0;
  f.PutTextEsc(text, 0, err);
  if (err) {
    SetLibError(Cz("přetečení bufferu"));
    return 1;
  }
  dest.assign(f.MemoryText());
  return 0;
}

}  // namespace qvo::formlib
