// Imported archives: extraction under base names with a password, into a
// folder of its own. Whatever the archive holds, nothing may appear outside
// that folder, nothing but regular files inside it, and a refused archive
// leaves it empty.
#include <filesystem>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/unzip.h"

using namespace qvo;

namespace {

const char kPassword[] = "heslo";

void MakeSeeds(fuzz::Seeds& seeds) {
  const std::string& w = fuzz::WorkFolder();
  std::filesystem::create_directories(w + "seed/in");
  fuzz::WriteFile(w + "seed/in/A_mbi$.txt", "ALL.DATA.P104.0\r\nICO='27082440', R1S1=12\r\n");
  fuzz::WriteFile(w + "seed/in/A_mbi&.txt", "IcoProd='27082440'\r\nPocetVet=1\r\n");
  std::vector<std::string> files = {w + "seed/in/A_mbi$.txt", w + "seed/in/A_mbi&.txt"};
  if (platform::PackArchive(w + "seed/enc.zip", files, kPassword) == platform::kZipOk)
    seeds.Add("encrypted", fuzz::ReadFile(w + "seed/enc.zip"));
  if (platform::PackArchive(w + "seed/plain.zip", files, "") == platform::kZipOk)
    seeds.Add("plain", fuzz::ReadFile(w + "seed/plain.zip"));
  std::error_code ec;
  std::filesystem::remove_all(w + "seed", ec);
}

}  // namespace

QVO_FUZZ_SEEDS(MakeSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& w = fuzz::WorkFolder();
  std::error_code ec;
  std::filesystem::remove_all(w + "box", ec);
  std::filesystem::create_directories(w + "box/__IMPORT");
  std::string archive = fuzz::Put("box/in.zip", std::string_view(reinterpret_cast<const char*>(data), size));
  platform::ExtractOptions opt;
  opt.password = kPassword;
  opt.baseNames = true;
  opt.maxTotal = 1 << 20;
  platform::ExtractResult r = platform::ExtractArchive(archive, w + "box/__IMPORT", opt);
  // Only the archive and the import folder in the box; only files in that folder.
  for (auto& e : std::filesystem::directory_iterator(w + "box")) {
    std::string name = e.path().filename().string();
    if (name != "in.zip" && name != "__IMPORT") __builtin_trap();
  }
  size_t files = 0;
  for (auto& e : std::filesystem::directory_iterator(w + "box/__IMPORT")) {
    if (!e.is_regular_file(ec) || e.is_symlink(ec)) __builtin_trap();
    ++files;
  }
  if (r.code != platform::kUnzipOk && files != 0) __builtin_trap();
  if (r.code == platform::kUnzipOk && files != r.written.size()) __builtin_trap();
  return 0;
}
