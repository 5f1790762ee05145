// The field exports of the form library on one open form (a classic
// section, a table, a free section and a text): every input is a series of
// calls with addresses, points and extra texts of its own; whatever they
// name, the exports answer with a code and read nothing outside a grid.
#include <QGuiApplication>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "formlib/deklar.h"
#include "formlib/fonts.h"
#include "formlib/kzor32.h"
#include "fuzz/fuzz_support.h"
#include "platform/scripted_ui.h"
#include "testkit/kzortree.h"

using namespace qvo;
using namespace qvo::formlib;

namespace {

// One call: an operation byte, page, object code, row and column (16 bits
// each, little-endian), then the extra texts of a write.
void MakeSeeds(fuzz::Seeds& seeds) {
  auto call = [](uint8_t op, int16_t page, int16_t code, int16_t row, int16_t col) {
    std::string r(1, char(op));
    for (int16_t v : {page, code, row, col}) r += std::string{char(v & 0xFF), char((v >> 8) & 0xFF)};
    return r;
  };
  seeds.Add("write", call(0, 1, 64, 1, 2) + std::string("\x02\x01\x03" "abc" "\x04\x01" "d", 9));
  seeds.Add("free", call(0, 1, 3 * 64 + 1, 1, 0) + call(0, 1, 3 * 64 + 2, 0, 2));
  seeds.Add("info", call(1, 1, 64, 2, 2) + call(1, 1, 3 * 64, 1, 0));
}

QVO_FUZZ_SEEDS(MakeSeeds)

int16_t Take16(const uint8_t*& p, const uint8_t* end) {
  uint16_t v = 0;
  for (int i = 0; i < 2 && p < end; ++i) v |= uint16_t(*p++) << (8 * i);
  return int16_t(v);
}

}  // namespace

// The font configuration library keeps its caches until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ui::ScriptedUi* boxes = nullptr;
  static int32_t handle = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    SetFontMetricsProvider(std::make_shared<FixedFontMetrics>(900, 2000));
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
    boxes = new ui::ScriptedUi();
    const std::string dir = fuzz::WorkFolder() + "form/";
    std::filesystem::create_directories(dir);
    testkit::kzortree::WriteFieldsForm(dir);
    int32_t h = 0, pages = 0, r1 = 0, r2 = 0;
    if (OtevriPozadiKzor(&h, nullptr, "", dir.c_str(), "POLE.V01", &pages, &r1, &r2, 0, "/x/qvo32") != 0) std::abort();
    return h;
  }();
  const uint8_t* p = data;
  const uint8_t* end = data + size;
  while (p < end) {
    const uint8_t op = *p++ % 2;
    const int16_t page = Take16(p, end), code = Take16(p, end), row = Take16(p, end), col = Take16(p, end);
    int32_t r;
    if (op == 0) {
      // The extra texts as a caller builds them: each length within the list.
      std::vector<uint8_t> extra(1, 0);
      while (p + 2 <= end && extra[0] < 255 && *p != 0xFF) {
        const uint8_t column = p[0];
        const uint8_t length = uint8_t(std::min<size_t>(p[1], size_t(end - p - 2)));
        extra.push_back(column);
        extra.push_back(length);
        extra.insert(extra.end(), p + 2, p + 2 + length);
        p += 2 + length;
        ++extra[0];
      }
      if (p < end) ++p;  // the 0xFF that ends the list
      void* token = nullptr;
      int32_t field = 0;
      r = ZapisTextPoleKzor(handle, page, code, row, col, "x", extra.data(), &token, &field);
      if (r > 9 && r != 337 && r != 338) std::abort();
    } else {
      char kind[KZOR_KIND_SIZE], section[KZOR_INFO_SIZE], rowText[KZOR_INFO_SIZE], colText[KZOR_INFO_SIZE],
          rowLegend[KZOR_INFO_SIZE], colLegend[KZOR_INFO_SIZE];
      r = ZiskejInfoPoleKzor(handle, page, code, row, col, kind, section, rowText, colText, rowLegend, colLegend);
      if (r > 4 && r != 339) std::abort();
      if (std::strlen(rowLegend) >= KZOR_INFO_SIZE) std::abort();
    }
  }
  boxes->Clear();
  return 0;
}
