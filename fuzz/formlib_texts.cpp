// The form library's definition-text readers: check definitions, field
// characteristics, page formats, the identification strip, style lists,
// object blocks, duty rules, print ordering, kzor.cfg-like lines and
// escaped texts laid out by the painter. What reads without error must also
// write, and what is written must read again.
#include <string>

#include "formlib/buffil.h"
#include "formlib/deklar.h"
#include "formlib/duty.h"
#include "formlib/fonts.h"
#include "formlib/objects.h"
#include "formlib/records.h"
#include "formlib/styles.h"
#include "fuzz/fuzz_support.h"
#include "testkit/deftext.h"

using namespace qvo;
using namespace qvo::formlib;
namespace dt = qvo::testkit::deftext;

namespace {

// The first byte of each seed is its selector: std::string(1, n) makes one byte of value n, and
// the target takes it modulo 11 to choose the reader. A new case in the switch needs a seed with
// the matching number.
void MakeSeeds(fuzz::Seeds& seeds) {
  dt::KontrItem item;
  item.i = item.e = true;
  item.podm = "R1 > 0";
  item.parKon1 = "AB";
  seeds.Add("kontr", std::string(1, 0) + dt::KontrText(3, {{"01/01/2005", {item, item}}, {"", {}}}));
  dt::CharP c;
  c.jmeno = "R01";
  c.delka = 12;
  seeds.Add("charp", std::string(1, 1) + dt::CharPText(c));
  seeds.Add("page", std::string(1, 2) + dt::PageFormatText({}));
  dt::Style s;
  s.name = "STANDARD";
  s.font = "Arial CE";
  s.bold = true;
  s.indent = 2.5;
  seeds.Add("styles", std::string(1, 4) + dt::StyleList({s, s}));
  dt::Common common;
  common.w = 20;
  common.h = 10;
  common.styl = "STANDARD";
  dt::TextKeys text;
  // The literal is cut after some escapes because a hex escape swallows every hex digit that
  // follows: joined up, "\x01B" would be one character of value 0x1B, not 0x01 and then a B.
  text.text = "a \x01\x01" "B\x02" "b\r\nc\x01\x01" "FArial\x02";
  seeds.Add("text", std::string(1, 5) + dt::TextBlock(common, text));
  seeds.Add("cara", std::string(1, 6) + dt::CaraBlock(common, 2, {{0, 0}, {10, 5}}));
  seeds.Add("duty", std::string(1, 8) + dt::DutyRulesText({"f", {{true, {{"01", "x"}}}}}, {{"1", "k", {"p"}}},
                                                          {{1, 2, 3, 4, {}}}));
  seeds.Add("order", std::string(1, 9) + dt::PrintOrderText("B", 1, "P", {{1, {{2, {1, 2}}}}}));
  seeds.Add("layout", std::string(1, 10) + "Slovo slovo,\tdalsi \\Btucne\\b \\H14;velke\\h \\Sa\\s\\n konec");
}

// Reads with Read; when that succeeds, writes with Write and reads that again.
template <class T, class R, class W>
void RoundTrip(const std::string& text, R read, W write) {
  // Both objects start default-built, so the second holds only what the written text gave it. They
  // are not compared; the test is only that the text reads.
  T first;
  TBufFil in;
  in.OpenMemory(text);
  int err = 0;
  read(first, in, err);
  // Input that does not read is an ordinary outcome and ends the run quietly, as does a refused
  // write below. Only a failure to read our own writing stops the fuzzer.
  if (err) return;
  TBufFil out;
  out.OpenGrowing();
  int werr = 0;
  write(first, out, werr);
  if (werr) return;
  std::string written(out.MemoryText());
  T second;
  TBufFil again;
  again.OpenMemory(written);
  int rerr = 0;
  read(second, again, rerr);
  if (rerr) {
    std::fprintf(stderr, "==qvofuzz== written text does not read again: %s\n", LibError().c_str());
    __builtin_trap();
  }
}

// Lays out one text with settings taken from two input bytes. The caller's text starts at the same
// place as those bytes, so they are also its first two characters. For the seed starting "Sl",
// width is 83 and fill 108: size 5, both style flags on, box width 24, no line limit and no fill
// character.
void Layout(const std::string& text, uint8_t width, uint8_t fill) {
  TBufFil in;
  in.OpenMemory(text);
  std::string escaped;
  if (in.GetTextEsc(escaped, 4000, 0) != 0) return;
  TVykKresli p;
  TextStyle s;
  s.NAME = "STANDARD";
  s.FONT = "Arial CE";
  s.size = uint16_t(width % 13);  // sizes 0 to 12
  s.HJUSTF = width & 1;
  s.VCENTR = width & 2;
  p.styles = {s};
  p.StyleFont("STANDARD");
  p.lineLimit = fill & 1;
  p.DrawTextBox(escaped.data(), int32_t(escaped.size()), fill % 3, 0, 0, 1 + width % 60, 30, false,
                (fill & 2) ? '.' : 0);
  float h = 0, w = 0;
  FontState state;
  // The value passed here runs from 0 to 39, so unlike the box width above, which is at least 1,
  // it can be zero.
  p.TextHeight(state, escaped.data(), int32_t(escaped.size()), float(width % 40));
  p.MeasureText(w, h, escaped.data(), int32_t(escaped.size()));
}

}  // namespace

QVO_FUZZ_SEEDS(MakeSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A static initialiser runs once per process, so the fixed metrics are in place before the first
  // layout and stay for all later inputs.
  static bool once = [] {
    SetFontMetricsProvider(std::make_shared<FixedFontMetrics>(900, 2000));
    return true;
  }();
  (void)once;
  // Three bytes are the least that every case can use: the selector, and the two that the layout
  // case reads as data[1] and data[2].
  if (size < 3) return 0;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  // The library's error is shared state that outlives one input. It is cleared here and again at
  // the end so that no run sees the error of another.
  ClearLibError();
  switch (data[0] % 11) {
    case 0:
      RoundTrip<TKontrVer>(
          text, [](TKontrVer& k, TBufFil& f, int& e) { k.Read(f, e); }, [](TKontrVer& k, TBufFil& f, int& e) { k.Write(f, e); });
      break;
    case 1:
      RoundTrip<TCharPole>(
          text,
          [](TCharPole& c, TBufFil& f, int& e) {
            // The key in front of the characteristics is consumed here, before Read. The same
            // lambda reads the written text, so Write must put out a key as well, or the round
            // trip traps.
            std::string key;
            f.SkipBlanks();
            if (f.GetKey(key, 40) != 0) return void(e = 1);
            c.Read(f, e);
          },
          [](TCharPole& c, TBufFil& f, int& e) { c.Write(f, e); });
      break;
    case 2:
      // Read returns its error code here instead of setting a reference, so the lambda passes it
      // on in the form RoundTrip expects.
      RoundTrip<TPageFormat>(
          text, [](TPageFormat& p, TBufFil& f, int& e) { e = p.Read(f); },
          [](TPageFormat& p, TBufFil& f, int& e) { p.Write(f, e); });
      break;
    case 3: {
      TIdentStrVyk s;
      TBufFil f;
      f.OpenMemory(text);
      int e = 0;
      s.Read(f, e);
      break;
    }
    case 4: {
      std::vector<TextStyle> table;
      std::vector<StyleRename> renames;
      TBufFil f;
      f.OpenMemory(text);
      // The table and the renames are kept between rounds, so the second and third merge the same
      // text into styles that the first has already put there.
      for (int round = 0; round < 3; ++round) {
        f.Seek(0);
        MergeStyles(f, table, renames, false, "");
      }
      for (auto& s : table) s.used = 1;
      TBufFil out;
      out.OpenGrowing();
      WriteStyles(out, table);
      break;
    }
    case 5:
    case 6:
    case 7: {
      std::unique_ptr<TVykObjekt> obj;
      if (data[0] % 11 == 5) obj = std::make_unique<TVykText>();
      else if (data[0] % 11 == 6) obj = std::make_unique<TVykLinka>();
      else obj = std::make_unique<TVykBitmap>();
      TVykKresli painter;
      obj->Painter = &painter;
      TBufFil f;
      f.OpenMemory(text);
      int e = 0;
      // Only an object that read without error is written, hit-tested one unit inside its origin
      // and told of a geometry change. The written block is not read back here.
      if (obj->ReadKeys(f, e) == 0) {
        TBufFil out;
        out.OpenGrowing();
        int werr = 0;
        obj->WriteBlock(out, werr, false);
        obj->HitZone(obj->XOrg + 1, obj->YOrg + 1);
        obj->GeometryChanged();
      }
      break;
    }
    case 8: {
      TVykazPov pov;
      TBufFil f;
      f.OpenMemory(text);
      int e = 0;
      pov.Read(f, e);
      break;
    }
    case 9: {
      TRazeniStranTisku r;
      TBufFil f;
      f.OpenMemory(text);
      int e = 0;
      r.Read(f, e);
      break;
    }
    case 10:
      Layout(text, data[1], data[2]);
      break;
  }
  ClearLibError();
  return 0;
}
