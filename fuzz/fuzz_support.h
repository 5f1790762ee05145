// What every fuzz target shares: seeds written by the project's own writers,
// a private folder for readers that open files by name, several files in one
// input, and a step bound that turns an endless reading loop into a report.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qvo::fuzz {

// Seeds: named inputs that a target makes with the writers of its format.
struct Seeds {
  std::vector<std::pair<std::string, std::string>> items;
  void Add(std::string name, std::string bytes) { items.emplace_back(std::move(name), std::move(bytes)); }
};

// A private folder (mode 0700, removed at exit) ending in '/'.
inline const std::string& WorkFolder() {
  static const std::string folder = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qvofuzz.XXXXXX";
    if (!::mkdtemp(pattern.data())) {
      std::perror("mkdtemp");
      std::abort();
    }
    static const std::string keep = pattern;
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(keep, ec);
    });
    return pattern + "/";
  }();
  return folder;
}

inline void WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes Bytes as Name in the work folder and gives the path.
inline std::string Put(std::string_view name, std::string_view bytes) {
  std::string path = WorkFolder() + std::string(name);
  WriteFile(path, bytes);
  return path;
}

inline void Remove(std::string_view name) {
  std::error_code ec;
  std::filesystem::remove(WorkFolder() + std::string(name), ec);
}

// Several files in one input: each part is a 4-byte little-endian length and
// its bytes; a short or missing part takes what is left. Always Count parts.
inline std::vector<std::string> SplitParts(const uint8_t* data, size_t size, size_t count) {
  std::vector<std::string> parts;
  size_t pos = 0;
  for (size_t i = 0; i < count; ++i) {
    if (i + 1 == count || size - pos < 4) {
      parts.emplace_back(reinterpret_cast<const char*>(data + pos), size - pos);
      pos = size;
      continue;
    }
    const size_t n = size_t(data[pos]) | size_t(data[pos + 1]) << 8 | size_t(data[pos + 2]) << 16 |
                     size_t(data[pos + 3]) << 24;
    pos += 4;
    const size_t take = n < size - pos ? n : size - pos;
    parts.emplace_back(reinterpret_cast<const char*>(data + pos), take);
    pos += take;
  }
  return parts;
}

inline std::string JoinParts(std::initializer_list<std::string_view> parts) {
  std::string out;
  size_t i = 0;
  for (std::string_view p : parts) {
    if (++i < parts.size()) {
      const uint32_t n = uint32_t(p.size());
      for (int b = 0; b < 4; ++b) out.push_back(char(n >> (8 * b)));
    }
    out.append(p);
  }
  return out;
}

// Counts the steps of a reading loop; past the limit the loop is taken to
// be endless and the run stops with a report.
class StepBound {
 public:
  StepBound(long limit, const char* what) : limit_(limit), what_(what) {}
  void Step() {
#ifdef QVO_MEGABYTE_RUN
    // The megabyte benchmark times whole large inputs: the clock is its bound.
    ++steps_;
    return;
#endif
    if (++steps_ > limit_) {
      std::fprintf(stderr, "==qvofuzz== hang: %s took more than %ld steps\n", what_, limit_);
      std::abort();
    }
  }
  long steps() const { return steps_; }

 private:
  long steps_ = 0;
  long limit_;
  const char* what_;
};

// Writes the target's seeds into $QVO_FUZZ_SEED_DIR when it is set (the run
// script reads them as a corpus folder right after).
inline void WriteSeeds(void (*make)(Seeds&)) {
  const char* dir = std::getenv("QVO_FUZZ_SEED_DIR");
  if (!dir || !*dir || !make) return;
  Seeds seeds;
  make(seeds);
  std::filesystem::create_directories(dir);
  for (const auto& [name, bytes] : seeds.items) WriteFile(std::string(dir) + "/" + name, bytes);
}

}  // namespace qvo::fuzz

// One per target: names the function that makes the target's seeds.
#define QVO_FUZZ_SEEDS(fn)                                      \
  extern "C" int LLVMFuzzerInitialize(int*, char***) {          \
    ::qvo::fuzz::WriteSeeds(fn);                                \
    return 0;                                                   \
  }
