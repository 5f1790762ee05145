// A print device that keeps what it is asked to do, for tests of plain-text
// printing: 1000 × 1000 pixels at 254 dpi, every character 10 wide and 100
// high.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "common/protokol_print.h"

namespace qvo::testkit {

struct RecordingPrintDevice : TTextPrintDevice {
  struct Op {
    char kind;  // T text, W pen width, L line, P new page, E end
    int x, y;
    std::string text;
  };
  std::vector<Op>* ops;
  explicit RecordingPrintDevice(std::vector<Op>* o) : ops(o) {}
  bool Begin() override { return true; }
  int PageWidth() const override { return 1000; }
  int PageHeight() const override { return 1000; }
  int DpiX() const override { return 254; }
  int TextWidth(std::string_view s) const override { return 10 * static_cast<int>(s.size()); }
  int TextHeight(std::string_view) const override { return 100; }
  void TextOut(int x, int y, std::string_view s) override { ops->push_back({'T', x, y, std::string(s)}); }
  void SetPenWidth(int w) override { ops->push_back({'W', w, 0, ""}); }
  void Line(int x1, int y1, int, int) override { ops->push_back({'L', x1, y1, ""}); }
  void NewPage() override { ops->push_back({'P', 0, 0, ""}); }
  void End() override { ops->push_back({'E', 0, 0, ""}); }
};

}  // namespace qvo::testkit
