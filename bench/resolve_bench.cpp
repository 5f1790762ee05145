// The cost of looking up a name that is not there in a folder of many
// files (a file about to be made, a probe for an optional file):
//   stat     one stat of the name, the least any lookup pays
//   scan     the folder's every entry read and compared with the name,
//            case ignored, at each lookup (the resolver before it kept
//            listings)
//   resolve  ResolvePath of the name in another case
// The sides take turns within each run; each line gives the best of R runs:
//   resolve files=5000 lookups=2000 us_per_lookup=1.2
//
// Usage: resolve_bench [--files N] [--lookups L] [--repeat R]
// (defaults: 5000 files, 2000 lookups, 5 runs, in a private temporary folder)
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_clock.h"
#include "platform/cp1250.h"
#include "platform/files.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace qvo::platform;

// The lookup as the resolver made it at each call: every entry converted and
// compared.
std::string ScanFolder(const std::string& folder, const std::string& part) {
  DIR* d = ::opendir(PathToOs(folder).c_str());
  if (!d) return {};
  std::vector<std::string> matches;
  while (dirent* e = ::readdir(d)) {
    std::string name = PathFromOs(e->d_name);
    if (name == "." || name == "..") continue;
    if (qvo::Cp1250SameText(name, part)) matches.push_back(name);
  }
  ::closedir(d);
  if (matches.empty()) return part;
  std::sort(matches.begin(), matches.end());
  return matches.front();
}

}  // namespace

int main(int argc, char** argv) {
  int files = 5000, lookups = 2000, repeat = 5;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--files")) files = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--lookups")) lookups = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--repeat")) repeat = std::atoi(argv[i + 1]);
  }
  const std::string folder = PrivateTempDir() + "Many/";
  std::filesystem::create_directories(folder);
  for (int i = 0; i < files; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "Soubor%05d.dat", i);
    const int fd = ::open((folder + name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) ::close(fd);
  }
  // A folder changed a moment ago is read afresh until its time has settled;
  // this one is made to look as a data folder does between its changes.
  const struct timespec old[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 3600, 0}};
  ::utimensat(AT_FDCWD, folder.c_str(), old, 0);

  std::vector<std::string> names;
  for (int i = 0; i < lookups; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "NOVY%05d.DAT", i);
    names.push_back(name);
  }
  struct Side {
    const char* name;
    std::function<size_t(const std::string&)> run;
    double best = 1e30;
  } sides[] = {
      {"stat", [&](const std::string& n) {
         struct stat st;
         return size_t(::stat((folder + n).c_str(), &st) == 0);
       }},
      {"scan", [&](const std::string& n) { return ScanFolder(folder, n).size(); }},
      {"resolve", [&](const std::string& n) { return ResolvePath(folder + n).size(); }},
  };
  size_t sink = 0;
  for (int r = 0; r < repeat; ++r) {
    for (Side& s : sides) {
      // The scan pays per lookup what the others pay per thousand.
      const size_t count = std::strcmp(s.name, "scan") == 0 ? std::min<size_t>(names.size(), 200) : names.size();
      const auto start = Clock::now();
      for (size_t k = 0; k < count; ++k) sink += s.run(names[k]);
      s.best = std::min(s.best, qvo::bench::Seconds(start) / double(count));
    }
  }
  for (const Side& s : sides)
    std::printf("%s files=%d lookups=%d us_per_lookup=%.2f\n", s.name, files, lookups, s.best * 1e6);
  std::fprintf(stderr, "(%zu)\n", sink);
  return 0;
}
