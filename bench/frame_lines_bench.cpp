// The frame lines of a table grid merged one cell edge at a time: through the
// merge index (what a table's lines are built with) against the scan of every
// line for each new one, on the same edges. Two grids: every cell its own
// field (the lines run whole), and pairs of rows joined in every other column
// (lines broken at every cell, so the list is long). Best of three runs each:
//   FRAMELINES grid=<rows>x<cols>/<kind> lines=<n> scan=<s> merge=<s> equal=<0|1>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_clock.h"
#include "formlib/objects.h"

using namespace qvo::formlib;

namespace {

struct Edge {
  char kind;
  float x, y;
};

std::vector<Edge> GridEdges(int rows, int cols, bool broken) {
  auto field = [&](int r, int c) -> long {
    if (broken && c % 2 == 0) return long(rows) * cols + (r / 2) * cols + c;
    return long(r) * cols + c;
  };
  std::vector<Edge> edges;
  for (int r = 1; r < rows; ++r)
    for (int c = 0; c < cols; ++c)
      if (field(r - 1, c) != field(r, c)) edges.push_back({'H', c * 5.0f, r * 5.0f});
  for (int c = 1; c < cols; ++c)
    for (int r = 0; r < rows; ++r)
      if (field(r, c - 1) != field(r, c)) edges.push_back({'V', c * 5.0f, r * 5.0f});
  return edges;
}

double Build(const std::vector<Edge>& edges, bool merge, TVykCary& out) {
  double best = 1e9;
  for (int run = 0; run < 3; ++run) {
    TVykCary c;
    auto t0 = std::chrono::steady_clock::now();
    if (merge) c.BeginMerge();
    for (const Edge& e : edges) c.Add(0, e.kind, e.x, e.y, 5.0f, 25, "");
    if (merge) c.EndMerge();
    best = std::min(best, qvo::bench::Seconds(t0));
    out = c;
  }
  return best;
}

}  // namespace

// --once builds the smallest grid only.
int main(int argc, char** argv) {
  const bool once = argc > 1 && std::string(argv[1]) == "--once";
  struct Grid {
    int rows, cols;
    bool broken;
  } grids[] = {{400, 40, false}, {400, 40, true}, {1000, 100, true}};
  for (const Grid& g : grids) {
    std::vector<Edge> edges = GridEdges(g.rows, g.cols, g.broken);
    TVykCary scanned, merged;
    double scan = Build(edges, false, scanned), merge = Build(edges, true, merged);
    bool equal = scanned.entries.size() == merged.entries.size();
    for (size_t i = 0; equal && i < scanned.entries.size(); ++i) {
      const auto &a = scanned.entries[i], &b = merged.entries[i];
      equal = a.kind == b.kind && a.x == b.x && a.y == b.y && a.length == b.length;
    }
    std::printf("FRAMELINES grid=%dx%d/%s lines=%zu scan=%.4f merge=%.4f equal=%d\n", g.rows, g.cols,
                g.broken ? "broken" : "whole", merged.entries.size(), scan, merge, equal ? 1 : 0);
    if (!equal) return 1;
    if (once) break;
  }
  return 0;
}
