// The wall-clock time the benchmarks measure.
#pragma once
#include <chrono>

namespace qvo::bench {

// Seconds from A until now.
inline double Seconds(std::chrono::steady_clock::time_point a) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
}

}  // namespace qvo::bench
