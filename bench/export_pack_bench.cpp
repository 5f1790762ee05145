// Packing export files: PackArchive (deflate 5, the traditional cipher, its
// own test run) against Info-ZIP's `zip -5 -P` followed by `unzip -tqq -P`
// on the same files. Two loads: 1,000 pairs of data and index files, and
// one 50 MB data file with its index. The sides alternate; each load's time
// is the best of five runs per side.
//   export_pack_bench [runs]
//   EXPORT_PACK qvo=<s> zip=<s> ratio=<qvo/zip>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/unzip.h"
#include "testkit/process.h"
#include "bench/bench_clock.h"

using namespace qvo;
using Clock = std::chrono::steady_clock;

namespace {

const std::string kPassword = "Sedm_tajnych_slov_a_jedno_heslo!";

// Lines of an export data file: section keys and values with varying digits.
std::string DataText(std::mt19937& rnd, size_t bytes) {
  std::string s;
  s.reserve(bytes + 200);
  static const char* const names[] = {"OBRAT", "ZAMESTNANCI", "MZDY", "NAKLADY", "ZISK", "INVESTICE", "DAN"};
  int row = 0;
  while (s.size() < bytes) {
    if (row % 40 == 0) s += "ALL.DATA.P104.2412\r\n";
    s += "ICO='" + std::to_string(10000000 + rnd() % 89999999) + "', R" + std::to_string(row % 99 + 1) + "S" +
         std::to_string(rnd() % 9 + 1) + "=" + std::to_string(rnd() % 1000000) + ", " + names[rnd() % 7] + "='" +
         std::to_string(rnd() % 100000) + "," + std::to_string(rnd() % 100) + "'\r\n";
    ++row;
  }
  return s;
}

using qvo::bench::Seconds;

[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "export_pack_bench: %s\n", what.c_str());
  std::exit(1);
}

double RunOurs(const std::string& archive, const std::vector<std::string>& files) {
  std::filesystem::remove(archive);
  auto t = Clock::now();
  if (platform::PackArchive(archive, files, kPassword) != platform::kZipOk) Die("PackArchive failed");
  return Seconds(t);
}

double RunInfoZip(const std::string& archive, const std::vector<std::string>& files) {
  std::filesystem::remove(archive);
  std::vector<std::string> zip = {"zip", "-q", "-j", "-5", "-P", kPassword, archive};
  zip.insert(zip.end(), files.begin(), files.end());
  auto t = Clock::now();
  if (testkit::RunProcess(zip) != 0) Die("zip failed");
  if (testkit::RunProcess({"unzip", "-tqq", "-P", kPassword, archive}) != 0) Die("unzip -t failed");
  return Seconds(t);
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  testkit::TempDir dir;
  std::mt19937 rnd(20241214);
  std::vector<std::string> pairs, big;
  std::filesystem::create_directories(dir / "pairs");
  for (int i = 1; i <= 1000; ++i) {
    char base[64];
    std::snprintf(base, sizeof base, "pairs/27082440_P104_%04d", i);
    std::string data = dir / (std::string(base) + "_mbi$.txt"), index = dir / (std::string(base) + "_mbi&.txt");
    testkit::WriteWholeFile(data, DataText(rnd, 4000 + rnd() % 4000));
    testkit::WriteWholeFile(index, "IcoProd='27082440'\r\nPocetVet=1\r\nICO='27082440', OBDOBI='2412'\r\n");
    pairs.push_back(data);
    pairs.push_back(index);
  }
  testkit::WriteWholeFile(dir / "velky_mbi$.txt", DataText(rnd, 50u << 20));
  testkit::WriteWholeFile(dir / "velky_mbi&.txt", "IcoProd='27082440'\r\nPocetVet=50000\r\n");
  big = {dir / "velky_mbi$.txt", dir / "velky_mbi&.txt"};

  double ours = 0, theirs = 0;
  for (const auto* load : {&pairs, &big}) {
    double bestOurs = 1e9, bestZip = 1e9;
    for (int r = 0; r < runs; ++r) {
      bestOurs = std::min(bestOurs, RunOurs(dir / "ours.blb", *load));
      bestZip = std::min(bestZip, RunInfoZip(dir / "theirs.zip", *load));
    }
    ours += bestOurs;
    theirs += bestZip;
  }
  std::printf("EXPORT_PACK qvo=%.3f zip=%.3f ratio=%.2f\n", ours, theirs, ours / theirs);
  return 0;
}
