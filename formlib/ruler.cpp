// The ruler: its block and its drawing.
#include "formlib/ruler.h"

#include <QPainter>
#include <bit>
#include <algorithm>
#include <cstdio>

#include "formlib/deklar.h"
#include "formlib/painter.h"
#include "formlib/readbudget.h"

namespace qvo::formlib {

namespace {

// Rulers of real forms carry a few dozen stops.
constexpr int32_t kMaxStops = 10000;
// No page is longer: the scale of a longer ruler ends here.
constexpr float kMaxScale = 5000.0f;

// Always gives 1, so that a key handler can return the call directly as its failure.
int UnknownWord(const std::string& key) {
  SetLibError(Cz("Neznámé klíčové slovo ") + key + " !");
  return 1;
}

// Reads "kind,before,after": 1,2.5,3 gives kind 1, 2.5 mm before the stop and 3 mm after it. The
// first failure ends the read and leaves the parts already read in e.
int ReadEdge(TBufFil& f, TTabStop::Edge& e) {
  if (int r = f.GetInt(e.kind)) return r;
  if (int r = f.Expect(",")) return r;
  if (int r = f.GetFloat(e.before)) return r;
  if (int r = f.Expect(",")) return r;
  return f.GetFloat(e.after);
}

// Compares the stored bits, not the values: a NaN equals the same NaN, while 0 and -0 differ.
bool SameBits(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }

bool SameStop(const TTabStop& a, const TTabStop& b) {
  auto edge = [](const TTabStop::Edge& x, const TTabStop::Edge& y) {
    return x.kind == y.kind && SameBits(x.before, y.before) && SameBits(x.after, y.after);
  };
  return SameBits(a.Poloha, b.Poloha) && a.ZaklUrObj == b.ZaklUrObj && a.NizsUrObj == b.NizsUrObj &&
         edge(a.LevOk, b.LevOk) && edge(a.PraOk, b.PraOk);
}

}  // namespace

std::string TVykRuler::Describe(int32_t size) const {
  std::string s = Cz("pravítko (") + std::to_string(Pocet) + Cz(" zarážek)");
  // Size counts one more than the longest text returned: 10 leaves at most 9 characters, and 1 or
  // less gives an empty string.
  s.resize(std::min(s.size(), size_t(std::max(size - 1, 0))));
  return s;
}

void TVykRuler::FitToRect(const RectMm& now, const RectMm& old) {
  RectMm r = now;
  // The height of the new rectangle is ignored. The 11 mm hold the longest stop, 8 mm, with the
  // two strips of 1 mm below it.
  r.bottom = r.top + 11.0f;
  Rescale(r, old);
}

int TVykRuler::ReadKeys(TBufFil& f, int& err) {
  if (err) return err;
  TypeLetter = 'U';
  if (TVykObjekt::ReadKeys(f, err)) return err;
  // Set once the base keys are read, so that a block without the Aktivni key gives an active
  // ruler.
  Aktivni = 1;
  FreeStops();
  bool counted = false;
  size_t next = 0;
  return ReadObjectKeysToEnd(
      f, err,
      [&](const std::string& key) -> int {
        if (key == "Pocet") {
          // Pocet fills the list with default stops, and each Zarazka then takes the next slot. A
          // second count would wipe the stops already read while next kept its place, so it is
          // refused.
          if (counted) return f.ReportError(Cz("počet zarážek zadán dvakrát"));
          counted = true;
          int32_t n = 0;
          if (int r = f.GetInt(n)) return r;
          // The range is checked before any room is charged or taken.
          if (n < 0 || n > kMaxStops) return f.ReportError(Cz("chybný počet zarážek ") + std::to_string(n));
          if (!AssignCharged(Zarazka, n)) return f.ReportError(LibError());
          Pocet = n;
          return 0;
        }
        if (key == "Aktivni") return f.GetWord(Aktivni);
        if (key != "Zarazka") return UnknownWord(key);
        // More Zarazka blocks than Pocet announced are an error; with fewer, the slots left over
        // keep their default values.
        if (next >= Zarazka.size()) return f.ReportError(Cz("zarážka mimo počet zarážek"));
        TTabStop& s = Zarazka[next++];
        // Holds unless the block's own ZaklUrObj key says otherwise.
        s.ZaklUrObj = 1;
        int e = 0;
        return ReadObjectKeys(
            f, e,
            [&](const std::string& sub) -> int {
              if (sub == "Poloha") return f.GetFloat(s.Poloha);
              if (sub == "ZaklUrObj") return f.GetBool(s.ZaklUrObj);
              if (sub == "NizsUrObj") return f.GetBool(s.NizsUrObj);
              if (sub == "LevOk") return ReadEdge(f, s.LevOk);
              if (sub == "PraOk") return ReadEdge(f, s.PraOk);
              return UnknownWord(sub);
            },
            80);
      },
      80);
}

int TVykRuler::WriteBlock(TBufFil& f, int& err, bool styleDefs) {
  if (err) return err;
  // Checked before anything is written, because ReadKeys refuses a higher count and the block
  // could not be read back.
  if (Zarazka.size() > size_t(kMaxStops)) {
    SetLibError(Cz("Pravítko má ") + std::to_string(Zarazka.size()) + Cz(" zarážek, soubor jich nese nejvýše ") +
                std::to_string(kMaxStops) + " !");
    return err = 1;
  }
  TVykObjekt::WriteBlock(f, err, styleDefs);
  // The count comes from the Pocet member but the stops from the list, so the two must agree: with
  // a Pocet of 2 and three stops, the reader refuses the third.
  f.PutIntLine("  Pocet=", Pocet, err);
  f.PutIntLine("  Aktivni=", Aktivni, err);
  auto edge = [&](const char* key, const TTabStop::Edge& e) {
    f.PutText(key, err);
    f.PutLong(e.kind, err);
    f.PutText(",", err);
    f.PutFloat(e.before, 4, err);
    f.PutText(",", err);
    f.PutFloat(e.after, 4, err);
    f.PutLine("", err);
  };
  for (const TTabStop& s : Zarazka) {
    f.PutLine("  Zarazka=", err);
    f.PutText("    Poloha=", err);
    f.PutFloat(s.Poloha, 4, err);
    f.PutLine("", err);
    f.PutLine(std::string("    ZaklUrObj=") + (s.ZaklUrObj ? "1" : "0"), err);
    f.PutLine(std::string("    NizsUrObj=") + (s.NizsUrObj ? "1" : "0"), err);
    edge("    LevOk=", s.LevOk);
    edge("    PraOk=", s.PraOk);
    f.PutLine("    *", err);
  }
  f.PutLine("  *", err);
  return f.PutLine(")", err);
}

int TVykRuler::SameAs(const TVykObjekt& other) const {
  const auto* o = dynamic_cast<const TVykRuler*>(&other);
  // The equal sizes checked here let the loop below use one index for both lists.
  if (!o || !TVykObjekt::SameAs(other) || Pocet != o->Pocet || Zarazka.size() != o->Zarazka.size()) return 0;
  for (size_t i = 0; i < Zarazka.size(); ++i)
    if (!SameStop(Zarazka[i], o->Zarazka[i])) return 0;
  return 1;
}

void TVykRuler::Draw() {
  if (!Painter || !Painter->Device()) return;
  TVykKresli& p = *Painter;
  QPainter& dc = *p.Device();
  const float ox = p.offsetX + XOrg, oy = p.offsetY + YOrg;
  // Maps millimetres from the ruler's top left corner to device points; FillRectMm and TextOutMm
  // take page millimetres instead, hence the ox and oy added there.
  auto dev = [&](float x, float y) { return QPointF(p.AddOriginX(p.MmToDevX(ox + x)), p.AddOriginY(p.MmToDevY(oy + y))); };
  dc.save();
  // Marks, numbers and stops have sizes of their own: a ruler lower or
  // narrower than they are shows what its box holds of them.
  dc.setClipRect(QRectF(dev(0, 0), dev(XLen, YLen)).normalized(), Qt::IntersectClip);
  const QColor back = Aktivni ? QColor(192, 192, 192) : QColor(224, 224, 224);
  p.FillRectMm(back, ox, oy, ox + XLen, oy + YLen);
  // The scale: a mark every millimetre, longer at 5 and 10.
  dc.setPen(QPen(QColor(128, 128, 128), 0));
  const float scale = std::min(XLen, kMaxScale);
  for (int i = 1; float(i) < scale; ++i) {
    // The test for 10 must come before the one for 5, which every multiple of 10 also passes: 10
    // gets 3 mm, 15 gets 2 and 16 gets 1.
    const float length = i % 10 == 0 ? 3.0f : i % 5 == 0 ? 2.0f : 1.0f;
    dc.drawLine(dev(float(i), 0.25f), dev(float(i), length));
  }
  // The numbers, each one millimetre left of its centimetre mark, on the
  // background colour.
  const int32_t style = p.currentFont;
  const uint32_t ink = p.textColour;
  FontState font;
  font.valid = true;
  font.size = 8;
  if (p.GetFont(font, "Arial CE") >= 0) {
    p.textColour = 0x808080;
    const float height = p.fonts[size_t(p.currentFont)].lineHeight;
    // Numbers the box cannot hold whole are left out, not cut.
    for (int i = 9; float(i) < scale - 2.0f && YLen >= 3.5f + height; i += 10) {
      // The number i + 1 stands at i millimetres. A 30 mm ruler shows 10 at 9 mm and 20 at 19 mm;
      // 30 would start at 29 mm, past the limit of 28, and is left out.
      const std::string number = std::to_string(i + 1);
      float width = 0;
      for (char c : number) width += p.CharWidthMm(static_cast<unsigned char>(c));
      p.FillRectMm(back, ox + float(i), oy + 3.5f, ox + float(i) + width, oy + 3.5f + height);
      p.TextOutMm(ox + float(i), oy + 3.5f, number);
    }
    p.textColour = ink;
  }
  // A negative index is no place in the font list, so it is stored back directly rather than
  // selected.
  if (style < 0) p.currentFont = -1;
  else p.FontByIndex(style);
  // The stops below the scale, alternately 6 and 8 mm long.
  const QColor blue = Aktivni ? QColor(0, 0, 255) : QColor(128, 128, 255);
  const QColor red = Aktivni ? QColor(255, 0, 0) : QColor(255, 128, 128);
  const QColor paleBlue(128, 128, 255), paleRed(255, 128, 128);
  dc.setPen(QPen(Qt::black, 0));
  for (size_t k = 0; k < Zarazka.size(); ++k) {
    const TTabStop& s = Zarazka[k];
    // Written as a negation so that a NaN position is skipped too, along with stops at or beyond
    // the right end. Skipped stops still count in k, so the lengths of the others do not change.
    if (!(s.Poloha < XLen)) continue;
    const float x = s.Poloha, length = k % 2 == 0 ? 6.0f : 8.0f;
    dc.drawLine(dev(x, 0.25f), dev(x, length));
    // The squares sit on either side of the stop's line near its lower end: on a 6 mm stop
    // ZaklUrObj fills 3.5 to 4.5 mm on the left, NizsUrObj 4.5 to 5.5 mm on the right.
    if (s.ZaklUrObj) p.FillRectMm(Qt::black, ox + x - 1.0f, oy + length - 2.5f, ox + x, oy + length - 1.5f);
    if (s.NizsUrObj) p.FillRectMm(Qt::black, ox + x, oy + length - 1.5f, ox + x + 1.0f, oy + length - 0.5f);
    const bool level = s.ZaklUrObj || s.NizsUrObj;
    // The LevOk strip lies directly below the line and the PraOk strip under it, so overlapping
    // ranges both stay visible. A first stop at 50 mm with before 2 and after 3 is drawn from 48
    // to 53 mm, 6 to 7 mm down. Without either level flag the strip is pale, as it is on an
    // inactive ruler.
    if (s.LevOk.kind)
      p.FillRectMm(level ? blue : paleBlue, ox + x - s.LevOk.before, oy + length, ox + x + s.LevOk.after,
                   oy + length + 1.0f);
    if (s.PraOk.kind)
      p.FillRectMm(level ? red : paleRed, ox + x - s.PraOk.before, oy + length + 1.0f, ox + x + s.PraOk.after,
                   oy + length + 2.0f);
  }
  dc.restore();
}

}  // namespace qvo::formlib
