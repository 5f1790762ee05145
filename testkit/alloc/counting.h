// An allocator that counts: a program built with counting.cpp replaces
// malloc (and with it operator new, and Qt's containers and images) by one
// that counts the bytes taken while a measure is open. Only programs that
// measure allocation link it (it is no part of the test kit's library, which
// every test program links).
//
// A read may take at most a fixed multiple of what it charged to its bound,
// beyond a fixed slack for the reader's own state and four times its input;
// Ratios keeps the worst ratio per reader and checks each input.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace qvo::testkit::alloc {

struct Measure {
  int64_t peak = 0;     // the most bytes alive above those alive at the start
  int64_t total = 0;    // every byte taken
  int64_t charged = 0;  // what the reader charged to its bound (the caller's)
};

// Runs Body and counts what it takes; Charged is left 0.
Measure Counted(const std::function<void()>& body);

class Ratios {
 public:
  static constexpr int64_t kRatio = 8;
  static constexpr int64_t kSlackBytes = 4 << 20;

  // Checks one input (a test failure where the peak passes the multiple, or
  // where more than Bound was charged) and keeps the reader's worst.
  void Check(const std::string& reader, const std::string& input, size_t inputBytes, const Measure& m, int64_t bound);
  // One line per reader: ALLOC <reader> inputs= worst_peak_ratio= (input) worst_total_ratio= largest_peak_mb=
  void Report() const;

 private:
  struct Worst {
    double peakRatio = 0, totalRatio = 0, peakMb = 0;
    std::string peakInput;
    int inputs = 0;
  };
  std::map<std::string, Worst> worst_;
};

// A fuzz target built into the measuring program under names of its own.
struct FuzzTarget {
  const char* name;
  int (*run)(const uint8_t*, size_t);
  int (*seed)(int*, char***);
};

// Each of a fuzz target's inputs (the seeds its Seed entry writes into
// SeedDir, then its corpus folder fuzz/corpus/<name>), sorted, by name and
// bytes; before them one unmeasured run of the first meets the one-time
// state of the code under it.
void ForEachFuzzInput(const FuzzTarget& t, const std::string& seedDir,
                      const std::function<void(const std::string& name, const std::string& bytes)>& each);

}  // namespace qvo::testkit::alloc
