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
    char kind;  // T text, W pen width, L line, P new page, E end, D discarded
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
  void Discard() override { ops->push_back({'D', 0, 0, ""}); }
};

// The lines a job of that device put on paper, sheet after sheet (9 rows a
// sheet), each at its column.
inline std::vector<std::string> PrintedLines(const std::vector<RecordingPrintDevice::Op>& ops) {
  std::vector<std::string> lines;
  int sheet = 0;
  for (const auto& op : ops) {
    if (op.kind == 'P') ++sheet;
    if (op.kind != 'T') continue;
    const size_t at = size_t(sheet * 9 + (op.y - 50) / 100), col = size_t((op.x - 50) / 10);
    if (lines.size() <= at) lines.resize(at + 1);
    if (lines[at].size() < col) lines[at].resize(col, ' ');
    lines[at].replace(col, op.text.size(), op.text);
  }
  return lines;
}

}  // namespace qvo::testkit
