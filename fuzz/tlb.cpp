// Library containers (".tlb"): opening, selecting members and reading them
// in portions.
#include <string>
#include <vector>

#include "common/failure.h"
#include "db/libfile.h"
#include "fuzz/fuzz_support.h"
#include "testkit/tlb_builder.h"

using namespace qvo;

namespace {

void MakeSeeds(fuzz::Seeds& seeds) {
  testkit::TlbBuilder b;
  b.Add(4, 8, "DAN", "first member data");
  // Longer than the target's buffer of 300 bytes, so it cannot come in one portion: full reads
  // give 300, 300 and 100.
  b.Add(4, 9, "DAN", std::string(700, 'x'));
  b.Add(1, 1, "MODUL_S_DLOUHYM_JMENEM_NAD_24", "abc");
  b.Add(2, 3, "PRAZDNY", "");
  seeds.Add("members", b.Bytes());
  seeds.Add("empty", testkit::TlbBuilder().Bytes());
}

}  // namespace

QVO_FUZZ_SEEDS(MakeSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::Put("in.tlb", std::string_view(reinterpret_cast<const char*>(data), size));
  ResetFailureState();
  TLibFile lib;
  LibInit(lib, path);
  if (OpenLibraryFile(lib) == kLibOk) {
    struct Want {
      uint8_t type, kind;
      const char* name;
    } wants[] = {{4, 8, "DAN"}, {4, 9, "DAN"}, {1, 1, "MODUL_S_DLOUHYM_JMENEM_NAD_24"}, {2, 3, "PRAZDNY"}, {9, 9, "X"}};
    std::vector<uint8_t> buffer(300);
    for (const Want& w : wants) {
      int32_t memberSize = 0;
      // The wanted names are the seed's members and one, X, that it lacks; a member that cannot be
      // selected is passed over.
      if (LibSelectMember(lib, w.type, w.kind, w.name, memberSize) != kLibOk) continue;
      fuzz::StepBound bound(100000, "reading a library member");
      int64_t total = 0;
      for (;;) {
        bound.Step();
        int32_t count = 0;
        if (LibReadMember(lib, buffer.data(), int32_t(buffer.size()), count) != kLibOk || count == 0) break;
        // Checked before the sum, so that a negative count cannot hide an overrun in the total.
        if (count < 0 || count > int32_t(buffer.size())) __builtin_trap();
        total += count;
      }
      // Damage may cut a member short, but it must not yield more bytes than its selection
      // announced.
      if (total > memberSize && memberSize >= 0) __builtin_trap();
    }
  }
  // The text is asked for even when the library did not open, and before the close.
  LibraryErrorText(lib, kLibMemberCrc);
  LibClose(lib);
  ResetFailureState();
  return 0;
}
