// Bounds of a print job that tests lower to reach them cheaply.
#pragma once

#include <cstdint>

namespace qvo::formlib {

// The sheets tiling may add to one job: ten pages of the most a page may
// take; a few kilobytes of wide pages would otherwise fill tens of
// thousands of sheets. Held here so that a test may lower it: each sheet
// is a page of the file, and thousands of them take minutes to write
// under the sanitizers.
constexpr int64_t kMaxTiledSheetsPerJob = 2500;
int64_t& TiledSheetsPerJobBound();

}  // namespace qvo::formlib
