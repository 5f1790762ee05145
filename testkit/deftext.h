// A writer of form-definition text fragments (style lists, CharP and
// page-format blocks, the content of KONTR blocks, block texts), written
// from the format tables alone so that the form library's readers and
// writers can be checked against it. Texts are code page 1250; lines end
// in CR LF. Also a zip builder on Python's zipfile.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qvo::testkit::deftext {

// "%.4f" with '.', whatever the locale.
std::string Fixed4(double v);
// A text in the block form: "\x", escapes, a line break after each \n and
// before a blank once 75 columns are written, "\z", CR LF.
std::string BlockText(const std::string& text);
// A text in double quotes, inner quotes doubled.
std::string Quoted(const std::string& text);

struct Style {
  std::string name, font;
  unsigned size = 10;
  bool bold = false, italic = false, underline = false, vertical = false;
  bool centred = false, right = false, justified = false, vcentred = false;
  double indent = 0, indentFirst = 0, indentOther = 0;
};
std::string StyleText(const Style& s);                   // four lines
std::string StyleList(const std::vector<Style>& styles);  // the styles and "  *"

struct CharP {
  std::string jmeno, typ, inMsk, jmCis;
  unsigned delka = 0, fontH = 0, plSlp = 0, plOdd = 0;
  bool person = false, multLn = false, rdOnly = false;
};
std::string CharPText(const CharP& c);

struct PageFormat {
  double width = 210, height = 297, up = 25, left = 25, right = 25, low = 25;
};
std::string PageFormatText(const PageFormat& p);

struct KontrItem {
  bool i = false, d = false, z = false, e = false, m = true, p = false;
  char trida = ' ', stupen = ' ';
  std::string podm, form, vyps, vyps2, ukec, parKon1, parKon2;
  int uniCis = 0;
};
struct KontrVersion {
  std::string datum;  // "dd/mm/yyyy" or ""
  std::vector<KontrItem> items;
};
// The content of a KONTR block in the versioned form.
std::string KontrText(int maxUniCis, const std::vector<KontrVersion>& versions);
std::string KontrItemText(const KontrItem& item);

// Reporting-duty lists and rules, and the print page ordering, in their text
// forms (the inside of their blocks).
struct DutySub {
  bool zakl = false;
  std::vector<std::pair<std::string, std::string>> rows;  // code, text
};
struct DutyList {
  std::string fname;
  std::vector<DutySub> subs;
};
std::string DutyListText(const DutyList& list);  // the keys and "*"
struct SpecIco {
  std::string ico, kmen;
  std::vector<std::string> prvl;
};
struct Stratum {
  int jeProc = 0, jePocet = 0, proc = 0, pocet = 0;
  DutyList krit;
};
// The content of VYKAZUJINOVE: Plosne (when it has keys), the special
// respondents, the strata.
std::string DutyRulesText(const DutyList& plosne, const std::vector<SpecIco>& specIcos,
                          const std::vector<Stratum>& strata);
struct PrintGroup {
  int skPocFo = 0;
  std::vector<std::pair<int, std::vector<int>>> sheets;  // format, pages
};
std::string PrintOrderText(const std::string& barva, int stdPocFo, const std::string& podm,
                           const std::vector<PrintGroup>& groups);  // ends with "*"

// Object blocks: the keyword line, the common keys, "  *", the class's
// keys, "  *" and ")".
struct Common {
  double x = 0, y = 0, w = 0, h = 0;
  int frame = 1, edFlg = 0, linWi = 25;
  std::string linTy, styl;
  bool stylEx = false;  // the style as a definition (Style below) instead of "Styl="
  Style style;
  int extNum = 0;
  unsigned red = 255, green = 255, blue = 255;
  bool barvaA = false;
};
std::string CommonText(const std::string& keyword, const Common& c);
// The keys of an object at X, Y of size W x H, the rest as they default.
Common Box(double x, double y, double w, double h);
struct TextKeys {
  int hasText = 1;
  char fill = 0;
  bool pdfPers = false;
  std::string pdfId;
  int pdfRad = 0, pdfLen = 0;
  int link = 0;
  std::string text;
  int txTabFlag = 0, lockedLin = 0;
};
std::string TextBlock(const Common& c, const TextKeys& t);
// A TEXT block of Text at (X, Y), W by H mm, the other keys as they default.
std::string TextAt(double x, double y, const std::string& text, double w = 30, double h = 8);
std::string CaraBlock(const Common& c, int sipka, const std::vector<std::pair<double, double>>& points);
std::string BitmapBlock(const Common& c, int cislo, const std::string& soubor);

// A BMP file: Width x Height pixels of Bits (1, 4, 8 or 24) bits, with the
// 12-byte core header or the 40-byte information header, rows bottom-up or
// top-down. Pixel(x, y) gives a palette index (Bits <= 8) or 0xRRGGBB.
std::string BmpFile(int width, int height, int bits, bool coreHeader, bool topDown,
                    const std::vector<uint32_t>& palette, uint32_t (*pixel)(int x, int y));

// Writes a zip archive with Python's zipfile: members {name bytes, data}, in
// order; Deflate chooses the compression.
void WriteZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& members,
              bool deflate = true);

}  // namespace qvo::testkit::deftext
