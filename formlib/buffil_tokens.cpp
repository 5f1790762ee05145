// The tokenizer of TBufFil: names, keys, numbers, strings and escaped texts.
#include <charconv>
#include <cstdio>
#include <cstring>

#include "formlib/buffil.h"
#include "formlib/deklar.h"

namespace qvo::formlib {

namespace {
bool IsNameChar(unsigned char c, bool first) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '_') return true;
  return !first && c >= '0' && c <= '9';
}
// strchr also finds the string's terminating zero, so a zero byte is ruled out first. F and H are
// absent because GetTextEsc handles those payload-carrying kinds itself.
bool IsMarkKind(char c) { return c != 0 && std::strchr("BCIKSUbcfhiksu", c) != nullptr; }
std::string Hex(unsigned v) {
  char b[8];
  std::snprintf(b, sizeof b, "%x", v);
  return b;
}
}  // namespace

// Returns 2 without a message and without consuming input when no name starts here. Size counts a
// terminator: with 4, a name has at most three characters, and a fourth is reported while still
// unread.
int TBufFil::GetName(std::string& dest, int32_t size) {
  dest.clear();
  if (!HasData() || !IsNameChar(static_cast<unsigned char>(Peek()), true)) return 2;
  while (HasData() && IsNameChar(static_cast<unsigned char>(Peek()), dest.empty())) {
    if (static_cast<int32_t>(dest.size()) >= size - 1) return ReportError(Cz("příliš dlouhé jméno"));
    dest.push_back(GetChar());
  }
  return 0;
}

int TBufFil::GetKey(std::string& dest, int32_t size) {
  if (int r = GetName(dest, size)) return r;
  SkipBlanks();
  if (int r = Expect("=")) return r;
  SkipBlanks();
  return 0;
}

// Consumes the literal character by character; a differing one is already consumed when it is
// reported. Data ending inside the literal also returns 0, so success does not prove that the
// whole literal stood there.
int TBufFil::Expect(std::string_view literal) {
  ClearLibError();
  for (char want : literal) {
    if (!HasData()) return 0;
    if (GetChar() != want)
      return ReportError(Cz("očekáván řetězec '") + std::string(literal.substr(0, 100)) + "'");
  }
  return 0;
}

// Decimal digits into Value; 1 "příliš velké číslo" above Limit, 2 without a digit.
int TBufFil::GetDigits(uint32_t limit, uint32_t& value) {
  value = 0;
  if (!HasData() || Peek() < '0' || Peek() > '9') return 2;
  // The sum is held in 64 bits and tested after each digit, so it cannot overflow before the limit
  // stops it. With limit 255, "256" runs 2, 25, 256 and is refused at the last digit.
  uint64_t v = 0;
  while (HasData() && Peek() >= '0' && Peek() <= '9') {
    v = v * 10 + uint64_t(GetChar() - '0');
    if (v > limit) return ReportError(Cz("příliš velké číslo"));
  }
  value = static_cast<uint32_t>(v);
  return 0;
}

// GetDigits returns 2 silently, so the message is added here. Dest is written only on success.
int TBufFil::GetWord(uint16_t& dest) {
  uint32_t v;
  int r = GetDigits(65535, v);
  if (r == 2) {
    ReportError(Cz("očekávána číslice"));
    return 2;
  }
  if (r) return r;
  dest = static_cast<uint16_t>(v);
  return 0;
}

int TBufFil::GetByte(uint8_t& dest) {
  uint32_t v;
  int r = GetDigits(255, v);
  if (r == 2) {
    ReportError(Cz("očekávána číslice"));
    return 2;
  }
  if (r) return r;
  dest = static_cast<uint8_t>(v);
  return 0;
}

int TBufFil::GetLong(int32_t& dest) {
  bool neg = false, any = false;
  // A lone sign reads as 0, as the authority's writer may leave one.
  if (HasData() && (Peek() == '+' || Peek() == '-')) {
    neg = GetChar() == '-';
    any = true;
  }
  uint64_t v = 0;
  while (HasData() && Peek() >= '0' && Peek() <= '9') {
    any = true;
    v = v * 10 + uint64_t(GetChar() - '0');
    // The bound is the same for both signs, so -2147483648 is refused; PutLong likewise refuses to
    // write that value.
    if (v > 2147483647u) return ReportError(Cz("příliš velké číslo"));
  }
  if (!any) {
    ReportError(Cz("očekávána číslice"));
    return 2;
  }
  dest = static_cast<int32_t>(neg ? -int64_t(v) : int64_t(v));
  return 0;
}

int TBufFil::GetBool(uint8_t& dest) {
  int32_t v = 0;
  int r = GetLong(v);
  if (r == 0) dest = v != 0 ? 1 : 0;
  return r;
}

// Collects digits, points and a leading minus, at most 21 characters. A text with no number in it,
// such as a lone minus, still returns 0 and leaves dest as it was, so the caller's preset value
// stands.
int TBufFil::GetFloat(float& dest) {
  std::string t;
  while (HasData()) {
    char c = Peek();
    if (!((c >= '0' && c <= '9') || c == '.' || (c == '-' && t.empty()))) break;
    if (t.size() >= 21) return ReportError(Cz("příliš dlouhé desetinné číslo"));
    t.push_back(GetChar());
  }
  // The longest leading part that forms a number ("1.2.3" gives 1.2).
  float v = 0;
  auto res = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::fixed);
  if (res.ec == std::errc()) dest = v;
  return 0;
}

int TBufFil::GetHexByte(uint8_t& dest) {
  int v = 0;
  for (int i = 0; i < 2; ++i) {
    char c = HasData() ? GetChar() : 0;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    int d;
    if (c >= '0' && c <= '9') {
      d = c - '0';
    } else if (c >= 'A' && c <= 'F') {
      d = c - 'A' + 10;
    } else {
      return ReportError(Cz("očekávána hexadecimální číslice"));
    }
    v = v * 16 + d;
  }
  dest = static_cast<uint8_t>(v);
  return 0;
}

// Red goes to the lowest byte, as PutColor takes it apart: "255,128,0" gives 255 + 256 * 128 =
// 33023.
int TBufFil::GetColor(uint32_t& dest) {
  uint8_t r = 0, g = 0, b = 0;
  if (int e = GetByte(r)) return e;
  if (int e = Expect(",")) return e;
  if (int e = GetByte(g)) return e;
  if (int e = Expect(",")) return e;
  if (int e = GetByte(b)) return e;
  dest = uint32_t(r) + 256u * g + 65536u * b;
  return 0;
}

// Reads a text between quotes, in which a doubled quote stands for one. Truncate drops what does
// not fit but reads on to the closing quote, so the next token starts in the right place; without
// it the surplus is an error.
int TBufFil::GetStringGeneral(std::string& dest, int32_t size, bool truncate, bool newlines, char quote) {
  ClearLibError();
  dest.clear();
  if (!HasData() || GetChar() != quote) return ReportError(Cz("Očekáván delimiter řetězce."));
  auto store = [&](char c) {
    if (static_cast<int32_t>(dest.size()) >= size - 1) {
      if (truncate) return 0;
      return ReportError(Cz("příliš dlouhý řetězec"));
    }
    dest.push_back(c);
    return 0;
  };
  bool closed = false;
  while (HasData()) {
    char c = GetChar();
    if (c == quote) {
      if (HasData() && Peek() == quote) {
        GetChar();
        if (store(quote)) return 1;
        continue;
      }
      closed = true;
      break;
    }
    // A line end or Ctrl-Z stops the text. Marking it closed keeps the end-of-file message below
    // from following this one.
    if (c == '\n' || c == '\r' || c == 26) {
      ReportError(Cz("Řetězec přesahuje řádku."));
      closed = true;
      break;
    }
    // Backslash n becomes CR LF. Before another character the backslash is dropped and that
    // character passes through the loop as usual.
    if (newlines && c == '\\') {
      if (!HasData()) break;
      if (Peek() == 'n') {
        GetChar();
        if (store('\r') || store('\n')) return 1;
      }
      continue;
    }
    if (store(c)) return 1;
  }
  if (!closed) ReportError(Cz("Řetězec přesahuje konec souboru."));
  // The library's texts end at a zero byte: what follows one inside the
  // quotes is read over but never becomes part of the text.
  const size_t zero = dest.find('\0');
  if (zero != std::string::npos) dest.resize(zero);
  // The error was cleared on entry, so a message here comes from this call. Dest then still holds
  // what was gathered.
  return LibError().empty() ? 0 : 1;
}

// Quote chooses the frame: 0 reads bare text to the end of the data, 1 reads a block closed by \z,
// and another value is the delimiter itself. Escapes turn into the characters and marks that
// PutTextEsc wrote them from. After an error dest may hold a partial text.
int TBufFil::GetTextEsc(std::string& dest, int32_t size, char quote, Escapes escapes) {
  const bool loose = escapes != Escapes::All;
  dest.clear();
  bool quoted = quote != 0 && quote != 1;
  if (quoted && (!HasData() || GetChar() != quote)) return ReportError(Cz("očekáván delimiter řetězce"));
  // Size includes a terminator. Callers pass the full length of an insertion, so a CR LF or a mark
  // goes in whole or not at all.
  auto room = [&](size_t n) { return static_cast<int64_t>(dest.size() + n) <= int64_t(size) - 1; };
  auto tooLong = [&] { return ReportError(Cz("příliš dlouhý řetězec")); };
  while (HasData()) {
    char c = GetChar();
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '\t') {
      if (!room(1)) return tooLong();
      dest.push_back(c);
      continue;
    }
    // Outside the case below, raw line ends are dropped, which rejoins the lines PutTextEsc breaks
    // in a block; a real line end comes as \n.
    if (c == '\n' || c == '\r') {
      // The compact form's strings stand on one line.
      if (loose && quoted) return ReportError(Cz("Řetězec přesahuje řádku."));
      continue;
    }
    if (quoted && c == quote) {
      if (HasData() && Peek() == quote) {
        GetChar();
        if (!room(1)) return tooLong();
        dest.push_back(c);
        continue;
      }
      return error_;
    }
    if (c == '\\' && escapes == Escapes::Compact) {
      // The compact form knows two escapes: \n for a line end and \\ for
      // one backslash. Any other backslash is the text's own (paths stand
      // there).
      if (HasData() && Peek() == 'n') {
        GetChar();
        if (!room(2)) return tooLong();
        dest += "\r\n";
      } else {
        // Two backslashes collapse to one. A single one is stored and the character after it is
        // read normally, so "a\b" stays as it is.
        if (HasData() && Peek() == '\\') GetChar();
        if (!room(1)) return tooLong();
        dest.push_back('\\');
      }
      continue;
    }
    if (c == '\\') {
      char e = HasData() ? GetChar() : 0;
      switch (e) {
        case 'n':
          if (!room(2)) return tooLong();
          dest += "\r\n";
          break;
        case 't':
          if (!room(1)) return tooLong();
          dest.push_back('\t');
          break;
        case '\\':
          if (!room(1)) return tooLong();
          dest.push_back('\\');
          break;
        case 'w': {
          uint8_t v = 0;
          if (GetHexByte(v)) return error_;
          if (v != 3 && v != 4) return ReportError(Cz("nepřípustný řídicí znak \\w") + Hex(v));
          if (!room(1)) return tooLong();
          dest.push_back(static_cast<char>(v));
          break;
        }
        case 'x':
          break;
        // Closes a block; in the other frames it is skipped without effect.
        case 'z':
          if (quote == 1) return error_;
          break;
        case 'F':
        case 'H': {
          std::string payload;
          int consumed = 0;
          bool ended = false;
          while (HasData()) {
            char p = GetChar();
            if (p == ';') {
              ended = true;
              break;
            }
            // Line ends are counted too, though not stored, so a payload with its breaks is at
            // most 49 characters.
            if (++consumed >= 50) return tooLong();
            if (p == '\r' || p == '\n') continue;
            // A control character in a payload would end or open a mark of its own.
            if (static_cast<unsigned char>(p) < 32)
              return ReportError(Cz("výskyt řídicího znaku ") + Hex(static_cast<unsigned char>(p)) + Cz("(hex) v textu"));
            if (e == 'H' && (p < '0' || p > '9')) return tooLong();
            payload.push_back(p);
          }
          if (!ended) return tooLong();
          if (e == 'H') {
            int v = 0;
            for (char d : payload)
              if (v < 1000) v = v * 10 + (d - '0');  // any value from 1000 on is too big
            if (v >= 1000) return tooLong();
          }
          // Four covers two start characters, the kind and the end: \H120; takes 4 + 3 = 7 places.
          if (!room(4 + payload.size())) return tooLong();
          dest += {kMarkStart, kMarkStart, e};
          dest += payload;
          dest.push_back(kMarkEnd);
          break;
        }
        default:
          if (e != 0 && IsMarkKind(e)) {
            if (!room(4)) return tooLong();
            dest += {kMarkStart, kMarkStart, e, kMarkEnd};
          } else if (loose && e != 0 && static_cast<unsigned char>(e) >= 32) {
            // A backslash that starts no escape is the text's own.
            if (!room(2)) return tooLong();
            dest += {'\\', e};
          } else if (loose && e == 0) {
            if (!room(1)) return tooLong();
            dest.push_back('\\');
          } else {
            return ReportError(Cz("nepřípustný řídicí znak ") + (e ? std::string(1, e) : std::string()));
          }
      }
      continue;
    }
    if (u >= 32 || (loose && (u == 3 || u == 4))) {
      if (!room(1)) return tooLong();
      dest.push_back(c);
      continue;
    }
    return ReportError(Cz("výskyt řídicího znaku ") + Hex(u) + Cz("(hex) v textu"));
  }
  if (loose && quoted) return ReportError(Cz("Řetězec přesahuje konec souboru."));
  return error_;
}

int TBufFil::GetLongText(std::string& dest) {
  dest.clear();
  std::string work;
  // Reading into a work string keeps dest empty on failure. The size allows 65510 characters, and
  // 1 selects the block frame.
  int r = GetTextEsc(work, 65511, 1);
  if (r) return r;
  dest = std::move(work);
  return 0;
}

// A line ends at CR with an optional LF, or at the end of the data; an LF on its own stays in the
// text. An overlong line is left at the character that did not fit.
int TBufFil::GetLine(std::string& dest, int32_t size) {
  dest.clear();
  while (HasData()) {
    char c = Peek();
    if (c == '\r') {
      GetChar();
      if (HasData() && Peek() == '\n') GetChar();
      return error_;
    }
    if (static_cast<int32_t>(dest.size()) >= size - 1) {
      ReportError(Cz("příliš dlouhý řetězec"));
      return error_;
    }
    GetChar();
    if (c != 26) dest.push_back(c);
  }
  return error_;
}

int TBufFil::GetUntil(std::string& dest, int32_t size, char stop) {
  dest.clear();
  while (HasData() && Peek() != stop) {
    if (static_cast<int32_t>(dest.size()) >= size - 1) return ReportError(Cz("příliš dlouhý řetězec"));
    dest.push_back(GetChar());
  }
  return 0;
}

int TBufFil::SkipUntil(std::string_view set, bool also) {
  while (HasData() && set.find(Peek()) == std::string_view::npos) GetChar();
  if (also && HasData()) GetChar();
  return 0;
}

int TBufFil::CheckNotEnd(bool& atEnd) {
  atEnd = AtEnd();
  if (atEnd) return ReportError(Cz("předčasný konec textu"));
  return 0;
}

// Max bounds positions in the source, not the characters kept, so marks use up their share of it.
// A mark without an end swallows the rest of the text.
std::string StripMarks(std::string_view text, int32_t max) {
  std::string r;
  for (size_t i = 0; i < text.size() && static_cast<int32_t>(i) < max; ++i) {
    if (text[i] == kMarkStart) {
      // The mark's second character may have been rewritten to 2 when it
      // was drawn: the end is looked for only after it.
      i += 2;
      while (i < text.size() && text[i] != kMarkEnd) ++i;
      continue;
    }
    r.push_back(text[i]);
  }
  return r;
}

}  // namespace qvo::formlib
