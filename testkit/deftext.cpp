/*
 * Builds text fragments in memory by appending to strings, from plain structs whose default values
 * often mean that a key is left out. Small formatters for numbers, quoted strings and block texts
 * feed the writers of styles, items and rules, and CommonText opens the object blocks that
 * TextBlock, CaraBlock and BitmapBlock finish. Nested parts close with their own "*" line before
 * the outer part closes with its own, so the order of the appends is the format. The last part
 * makes binary files: a BMP put together byte by byte and a zip made by a Python script. No state
 * is kept between calls.
 */
#include "testkit/deftext.h"

#include <cstdio>
#include <stdexcept>

#include "testkit/process.h"

namespace qvo::testkit::deftext {

std::string Fixed4(double v) {
  // Integer arithmetic keeps the decimal point out of the locale's hands.
  bool neg = v < 0;
  // Rounds the magnitude, so halves go away from zero on both sides: -12.34567 becomes 123457 and
  // prints as "-12.3457". The scaled value must fit a long long.
  long long scaled = static_cast<long long>((neg ? -v : v) * 10000.0 + 0.5);
  char buf[64];
  // The sign depends on the rounded value too: -0.00001 scales to 0 and prints "0.0000", not
  // "-0.0000". The padding to four digits turns 500 into "0.0500".
  std::snprintf(buf, sizeof buf, "%s%lld.%04lld", neg && scaled ? "-" : "", scaled / 10000, scaled % 10000);
  return buf;
}

// Only the quote is treated, so a"b gives "a""b"; line ends and control bytes pass through
// unchanged.
std::string Quoted(const std::string& text) {
  std::string r = "\"";
  for (char c : text) {
    if (c == '"') r += '"';
    r += c;
  }
  return r + "\"";
}

std::string BlockText(const std::string& text) {
  std::string r = "\\x";
  // Starts at 2 because "\x" already stands on the first line.
  int col = 2;
  // Adds text and counts its columns. Line breaks go to r directly, since they set the column back
  // to 0.
  auto put = [&](const std::string& s) {
    r += s;
    col += static_cast<int>(s.size());
  };
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // A CR alone makes the break and the LF branch below writes nothing, so CR LF gives one "\n"
    // escape and a lone LF disappears.
    if (c == '\r') {
      put("\\n");
      r += "\r\n";
      col = 0;
    } else if (c == '\n') {
    } else if (c == '\t') {
      put("\\t");
    } else if (c == '\\') {
      put("\\\\");
    } else if (c == 3 || c == 4) {
      put(c == 3 ? "\\w03" : "\\w04");
    } else if (c == 1) {
      // A run from byte 1 to byte 2 becomes one escape: the byte after the 1 is skipped, the next
      // is the kind, the rest up to the 2 is the argument. Kind F with argument 12 gives "\F12;",
      // while kinds other than F and H get no semicolon. Setting i to the closing byte lets the
      // loop step past it.
      size_t end = text.find('\x02', i);
      char kind = text[i + 2];
      std::string e = std::string("\\") + kind + text.substr(i + 3, end - i - 3);
      if (kind == 'F' || kind == 'H') e += ';';
      put(e);
      i = end;
    } else {
      // The blank itself is kept and opens the new line. Only a blank can break, so a long word
      // runs past column 75.
      if (c == ' ' && col >= 75) {
        r += "\r\n";
        col = 0;
      }
      put(std::string(1, c));
    }
  }
  return r + "\\z\r\n";
}

std::string StyleText(const Style& s) {
  std::string r = "  NAME=" + Quoted(s.name) + "\r\n";
  r += "  FONT=" + Quoted(s.font) + "," + std::to_string(s.size);
  if (s.bold) r += ",BOLD";
  if (s.italic) r += ",ITALIC";
  if (s.underline) r += ",UNDRLN";
  if (s.vertical) r += ",SVISLE";
  // Each option brings its own leading comma, so the list begins with one: centred with an indent
  // of 5 gives "TEXT=,HCENTR,HODSAZ=5.0000".
  r += "\r\n  TEXT=";
  if (s.centred) r += ",HCENTR";
  if (s.right) r += ",HRIGHT";
  if (s.justified) r += ",HJUSTF";
  if (s.vcentred) r += ",VCENTR";
  if (s.indent != 0) r += ",HODSAZ=" + Fixed4(s.indent);
  if (s.indentFirst != 0) r += ",HODSZ1=" + Fixed4(s.indentFirst);
  if (s.indentOther != 0) r += ",HODSZD=" + Fixed4(s.indentOther);
  return r + "\r\n  *\r\n";
}

// Each style already ends in its own "*", and one more ends the list; an empty list is just that
// last line.
std::string StyleList(const std::vector<Style>& styles) {
  std::string r;
  for (const auto& s : styles) r += StyleText(s);
  return r + "  *\r\n";
}

std::string CharPText(const CharP& c) {
  std::string r = "   CharP=\r\n";
  auto str = [&](const char* key, const std::string& v) {
    if (!v.empty()) r += std::string("     ") + key + "=" + Quoted(v) + "\r\n";
  };
  // Zero means no line. The bool members come through here as well and print as 1 when set.
  auto num = [&](const char* key, unsigned v) {
    if (v) r += std::string("     ") + key + "=" + std::to_string(v) + "\r\n";
  };
  str("Jmeno", c.jmeno);
  str("Typ", c.typ);
  num("Delka", c.delka);
  str("InMsk", c.inMsk);
  num("FontH", c.fontH);
  num("PlSlp", c.plSlp);
  num("PlOdd", c.plOdd);
  num("Person", c.person);
  num("MultLn", c.multLn);
  num("RdOnly", c.rdOnly);
  str("JmCis", c.jmCis);
  return r + "     *\r\n";
}

std::string PageFormatText(const PageFormat& p) {
  return "    PgWidth=" + Fixed4(p.width) + "\r\n    PgHeight=" + Fixed4(p.height) + "\r\n    PgUpMrg=" +
         Fixed4(p.up) + "\r\n    PgLfMrg=" + Fixed4(p.left) + "\r\n    PgRgMrg=" + Fixed4(p.right) +
         "\r\n    PgLoMrg=" + Fixed4(p.low) + "\r\n    *\r\n";
}

std::string KontrItemText(const KontrItem& it) {
  // I, D and Z appear only when set, but E, M and P always appear, in lower case when off. A
  // default item gives "eMp".
  std::string typ;
  if (it.i) typ += 'I';
  if (it.d) typ += 'D';
  if (it.z) typ += 'Z';
  typ += it.e ? 'E' : 'e';
  typ += it.m ? 'M' : 'm';
  typ += it.p ? 'P' : 'p';
  std::string r = "    Typ=" + typ + "\r\n";
  // The cast keeps code page 1250 letters from 0x80 up above the blank where char is signed;
  // without it they would be dropped like a blank.
  if (static_cast<unsigned char>(it.trida) > ' ') r += std::string("    Trida=") + it.trida + "\r\n";
  if (static_cast<unsigned char>(it.stupen) > ' ') r += std::string("    Stupen=") + it.stupen + "\r\n";
  const std::pair<const char*, const std::string*> texts[] = {
      {"Podm", &it.podm}, {"Form", &it.form}, {"Vyps", &it.vyps}, {"Vyps2", &it.vyps2}, {"Ukec", &it.ukec}};
  // BlockText ends with its own CR LF, so none is added here.
  for (const auto& [key, text] : texts)
    if (!text->empty()) r += std::string("    ") + key + "=\r\n" + BlockText(*text);
  if (!it.parKon1.empty()) r += "    ParKon1=" + Quoted(it.parKon1) + "\r\n";
  if (!it.parKon2.empty()) r += "    ParKon2=" + Quoted(it.parKon2) + "\r\n";
  if (it.uniCis) r += "    UniCis=" + std::to_string(it.uniCis) + "\r\n";
  return r + "    *\r\n";
}

// Counts come before what they count, and the date has a "*" of its own before the items. With no
// versions the result is the two header keys and two "*" lines.
std::string KontrText(int maxUniCis, const std::vector<KontrVersion>& versions) {
  std::string r = "  KonVC=" + std::to_string(versions.size()) + "\r\n  MaxUniCis=" + std::to_string(maxUniCis) +
                  "\r\n  *\r\n";
  for (const auto& v : versions) {
    r += "  KonC=" + std::to_string(v.items.size()) + "\r\n  Datum=" + Quoted(v.datum) + "\r\n  *\r\n";
    for (const auto& it : v.items) r += KontrItemText(it);
    r += "  *\r\n";
  }
  return r + "  *\r\n";
}

std::string DutyListText(const DutyList& list) {
  std::string r;
  if (!list.fname.empty()) r += "    FName=" + Quoted(list.fname) + "\r\n";
  for (const auto& s : list.subs) {
    r += "    SubKrit=\r\n";
    if (s.zakl) r += "      Zakl=1\r\n";
    for (const auto& [code, text] : s.rows) r += "      Radek=" + Quoted(code) + "," + Quoted(text) + "\r\n";
    r += "      *\r\n";
  }
  return r + "    *\r\n";
}

std::string DutyRulesText(const DutyList& plosne, const std::vector<SpecIco>& specIcos,
                          const std::vector<Stratum>& strata) {
  std::string r;
  if (!plosne.fname.empty() || !plosne.subs.empty()) r += "  Plosne=\r\n" + DutyListText(plosne);
  if (!specIcos.empty()) {
    r += "  SpecIco=" + std::to_string(specIcos.size()) + "\r\n";
    for (const auto& e : specIcos) {
      r += "    Ico=" + Quoted(e.ico) + "\r\n";
      if (!e.kmen.empty()) r += "    Kmen=" + Quoted(e.kmen) + "\r\n";
      for (const auto& p : e.prvl) r += "    Prvl=" + Quoted(p) + "\r\n";
      r += "    *\r\n";
    }
  }
  // Unlike SpecIco, this count is written even when it is 0.
  r += "  StratC=" + std::to_string(strata.size()) + "\r\n  *\r\n";
  for (const auto& s : strata) {
    r += "  StJeProc=" + std::to_string(s.jeProc) + "\r\n  StJePocet=" + std::to_string(s.jePocet) +
         "\r\n  StProc=" + std::to_string(s.proc) + "\r\n  StPocet=" + std::to_string(s.pocet) + "\r\n";
    if (!s.krit.fname.empty() || !s.krit.subs.empty()) r += "  StKrit=\r\n" + DutyListText(s.krit);
    r += "  *\r\n";
  }
  return r + "  *\r\n";
}

std::string PrintOrderText(const std::string& barva, int stdPocFo, const std::string& podm,
                           const std::vector<PrintGroup>& groups) {
  std::string r;
  if (!barva.empty()) r += "  Barva=" + Quoted(barva) + "\r\n";
  if (stdPocFo) r += "  StdPocFo=" + std::to_string(stdPocFo) + "\r\n";
  if (!podm.empty()) r += "  PodmVybT=" + Quoted(podm) + "\r\n";
  if (!groups.empty()) r += "  SkupC=" + std::to_string(groups.size()) + "\r\n";
  for (const auto& g : groups) {
    r += "  SkupB=\r\n    SkPocFo=" + std::to_string(g.skPocFo) + "\r\n";
    if (!g.sheets.empty()) r += "    ListC=" + std::to_string(g.sheets.size()) + "\r\n";
    for (const auto& [format, pages] : g.sheets) {
      r += "    ListB=\r\n      Format=" + std::to_string(format) + "\r\n";
      if (!pages.empty()) {
        r += "      Strany=";
        // The comma goes before every page but the first: pages 1, 3, 4 give "Strany=1,3,4".
        for (size_t i = 0; i < pages.size(); ++i) r += (i ? "," : "") + std::to_string(pages[i]);
        r += "\r\n";
      }
      r += "      *\r\n";
    }
    r += "    *\r\n";
  }
  return r + "  *\r\n";
}

std::string CommonText(const std::string& keyword, const Common& c) {
  // The bit of value 4 in edFlg drops the keyword line; the EdFlg key below is still written with
  // its full value.
  std::string r = (c.edFlg & 4) ? "" : keyword + "\r\n";
  r += "  XOrg=" + Fixed4(c.x) + "\r\n  YOrg=" + Fixed4(c.y) + "\r\n  XLen=" + Fixed4(c.w) + "\r\n  YLen=" +
       Fixed4(c.h) + "\r\n";
  r += "  Frame=" + std::to_string(c.frame) + "\r\n  EdFlg=" + std::to_string(c.edFlg) + "\r\n  LinWi=" +
       std::to_string(c.linWi) + "\r\n  LinTy=" + Quoted(c.linTy) + "\r\n";
  // A full definition wins over a style name, and with neither there is no style key. StyleText
  // brings the "*" that closes the nested definition.
  if (c.stylEx) r += " StylEx=\r\n" + StyleText(c.style);
  else if (!c.styl.empty()) r += "  Styl=" + Quoted(c.styl) + "\r\n";
  if (c.extNum) r += "  ExtNum=" + std::to_string(c.extNum) + "\r\n";
  r += "  BarvaH=" + std::to_string(c.red) + "," + std::to_string(c.green) + "," + std::to_string(c.blue) +
       "\r\n  BarvaA=" + (c.barvaA ? "1" : "0") + "\r\n  *\r\n";
  return r;
}

Common Box(double x, double y, double w, double h) {
  Common c;
  c.x = x, c.y = y, c.w = w, c.h = h;
  return c;
}

std::string TextAt(double x, double y, const std::string& text, double w, double h) {
  TextKeys t;
  t.text = text;
  return TextBlock(Box(x, y, w, h), t);
}

std::string TextBlock(const Common& c, const TextKeys& t) {
  std::string r = CommonText("TEXT(", c);
  r += "  HasText=" + std::to_string(t.hasText) + "\r\n";
  if (t.fill) r += "  Fill=" + Quoted(std::string(1, t.fill)) + "\r\n";
  r += std::string("  PdfPers=") + (t.pdfPers ? "1" : "0") + "\r\n  PdfId=" + Quoted(t.pdfId) + "\r\n  PdfRad=" +
       std::to_string(t.pdfRad) + "\r\n  PdfLen=" + std::to_string(t.pdfLen) + "\r\n";
  // With hasText at 0 both the link and the text are left out, even if t.text is filled.
  if (t.hasText) r += "  Text=/Link=" + std::to_string(t.link) + "\r\n" + BlockText(t.text);
  if (t.txTabFlag) r += "  TxTabFlag=" + std::to_string(t.txTabFlag) + "\r\n";
  if (t.lockedLin) r += "  LockedLin=" + std::to_string(t.lockedLin) + "\r\n";
  return r + "  *\r\n)\r\n";
}

std::string CaraBlock(const Common& c, int sipka, const std::vector<std::pair<double, double>>& points) {
  std::string r = CommonText("CARA(", c);
  r += "  Sipka=" + std::to_string(sipka) + "\r\n  Bodu=" + std::to_string(points.size()) + "\r\n  Body1=";
  // Every number is followed by a comma, the last one included, so one point (1, 2) gives
  // "1.0000,2.0000,".
  for (const auto& [x, y] : points) r += Fixed4(x) + "," + Fixed4(y) + ",";
  return r + "\r\n  *\r\n)\r\n";
}

std::string BitmapBlock(const Common& c, int cislo, const std::string& soubor) {
  std::string r = CommonText("BITMAP(", c);
  // 0 is a real number here and is written; a negative cislo leaves the key out.
  if (cislo >= 0) r += "  Cislo=" + std::to_string(cislo) + "\r\n";
  if (!soubor.empty()) r += "  Soubor=" + Quoted(soubor) + "\r\n";
  return r + "  *\r\n)\r\n";
}

namespace {
// Low byte first, whatever the machine's byte order: 0x1234 is stored as 34 12.
void Le16(std::string& s, unsigned v) {
  s += char(v & 255);
  s += char((v >> 8) & 255);
}
void Le32(std::string& s, uint32_t v) {
  Le16(s, v & 0xFFFF);
  Le16(s, v >> 16);
}
}  // namespace

std::string BmpFile(int width, int height, int bits, bool coreHeader, bool topDown,
                    const std::vector<uint32_t>& palette, uint32_t (*pixel)(int x, int y)) {
  std::string header;
  if (coreHeader) {
    Le32(header, 12);
    Le16(header, unsigned(width));
    Le16(header, unsigned(height));
    Le16(header, 1);
    Le16(header, unsigned(bits));
  } else {
    Le32(header, 40);
    Le32(header, uint32_t(width));
    // A negative height is how the information header marks rows stored top-down.
    Le32(header, uint32_t(topDown ? -height : height));
    Le16(header, 1);
    Le16(header, unsigned(bits));
    Le32(header, 0);  // no compression
    Le32(header, 0);
    Le32(header, 2835);
    Le32(header, 2835);
    Le32(header, bits <= 8 ? uint32_t(palette.size()) : 0);
    Le32(header, 0);
  }
  std::string colours;
  if (bits <= 8) {
    // The core header has no field for a colour count, so its table must be full: 4 bits always
    // take 16 entries, with black for those the palette lacks. The information header states the
    // count, so the palette goes in as it is.
    size_t n = coreHeader ? size_t(1) << bits : palette.size();
    for (size_t i = 0; i < n; ++i) {
      uint32_t c = i < palette.size() ? palette[i] : 0;
      // Colours are 0xRRGGBB but stored blue, green, red; the information header's entries have a
      // fourth byte, zero.
      colours += char(c & 255);
      colours += char((c >> 8) & 255);
      colours += char((c >> 16) & 255);
      if (!coreHeader) colours += '\0';
    }
  }
  // Rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits are 120 bits, which gives 16
  // bytes.
  size_t stride = size_t((width * bits + 31) / 32) * 4;
  std::string data;
  for (int r = 0; r < height; ++r) {
    // r counts rows in file order and y in the picture. Bottom-up with height 3, the first stored
    // row is y = 2. The core header ignores topDown, having no way to mark it.
    int y = coreHeader || !topDown ? height - 1 - r : r;
    std::string row(stride, '\0');
    for (int x = 0; x < width; ++x) {
      uint32_t v = pixel(x, y);
      if (bits == 24) {
        row[size_t(x) * 3] = char(v & 255);
        row[size_t(x) * 3 + 1] = char((v >> 8) & 255);
        row[size_t(x) * 3 + 2] = char((v >> 16) & 255);
      } else if (bits == 8) {
        row[size_t(x)] = char(v);
      } else if (bits == 4) {
        // The even pixel takes the high half of the byte: 0xA then 0x3 give 0xA3. The value is not
        // masked, so it must stay below 16. The OR relies on the row starting as zeros.
        row[size_t(x) / 2] = char(row[size_t(x) / 2] | (x % 2 ? v : v << 4));
      } else {
        // The leftmost pixel is the highest bit, and only the lowest bit of the value counts.
        row[size_t(x) / 8] = char(row[size_t(x) / 8] | ((v & 1) << (7 - x % 8)));
      }
    }
    data += row;
  }
  std::string file = "BM";
  // 14 is the size of the file header written below: "BM" and three 32-bit values. A core header
  // with 4 bits gives 14 + 12 + 48 = 74.
  uint32_t offset = uint32_t(14 + header.size() + colours.size());
  Le32(file, uint32_t(offset + data.size()));
  Le32(file, 0);
  Le32(file, offset);
  return file + header + colours + data;
}

namespace {
std::string Hex(const std::string& s) {
  static const char* d = "0123456789abcdef";
  std::string r;
  // Unsigned, so that the shift gives an index from 0 to 15 for bytes above 0x7F too.
  for (unsigned char c : s) {
    r += d[c >> 4];
    r += d[c & 15];
  }
  return r;
}
}  // namespace

void WriteZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& members,
              bool deflate) {
  std::string input;
  // One line per member. Hex holds no blank or line end, so any bytes survive the text pipe, and a
  // member without data still splits into two parts at the blank.
  for (const auto& [name, data] : members) input += Hex(name) + " " + Hex(data) + "\n";
  // Names are decoded from code page 1250. The method is set on each ZipInfo as well, because
  // writestr takes it from there and not from the archive.
  static const char* kScript = R"(
import sys, zipfile
path, method = sys.argv[1], int(sys.argv[2])
with zipfile.ZipFile(path, "w", method) as z:
    for line in sys.stdin.read().splitlines():
        n, d = line.split(" ")
        info = zipfile.ZipInfo(bytes.fromhex(n).decode("cp1250"))
        info.compress_type = method
        z.writestr(info, bytes.fromhex(d))
)";
  // 8 and 0 are zipfile's numbers for deflated and stored.
  int rc = RunPython(kScript, {path, deflate ? "8" : "0"}, nullptr, input);
  if (rc != 0) throw std::runtime_error("zip builder failed");
}

}  // namespace qvo::testkit::deftext
