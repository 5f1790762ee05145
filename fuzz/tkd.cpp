// Complex descriptions (".tkd"): reading, parsing the keys, and building
// every key's value from a record of the described length.
#include <memory>
#include <string>
#include <vector>

#include "common/failure.h"
#include "db/descr.h"
#include "fuzz/fuzz_support.h"

using namespace qvo;

namespace {

TFieldDescr Field(const char* name, char type, int length, int offset) {
  TFieldDescr f;
  f.Name = name;
  f.Type = type;
  // The length is kept in one byte, so anything over 255 would wrap; the seeds stay at 30 or
  // below.
  f.Length = uint8_t(length);
  f.Offset = offset;
  return f;
}

void MakeSeeds(fuzz::Seeds& seeds) {
  {
    TDbFieldTable fields;
    // The fields follow each other without gaps from offset 4: KOD takes 6 bytes, so CISLO starts
    // at 10.
    fields.Fields = {Field("KOD", 'C', 6, 4), Field("CISLO", 'I', 4, 10), Field("NAZEV", 'C', 30, 14),
                     Field("CENA", 'R', 6, 44), Field("DATUM", 'D', 4, 50), Field("MNOZ", 'X', 10, 54)};
    TKeyTable keys;
    keys.Keys[0].Description = "KOD";
    keys.Keys[1].Description = "NAZEV<1,20\\+KOD";
    keys.Keys[1].Duplicates = 1;
    keys.Keys[2].Description = "CENA+DATUM/+'X'+MNOZ\\";
    keys.Count = 3;
    ParseKeyDescriptions(keys, fields, "x");
    seeds.Add("keys", EncodeComplexDescription(keys, &fields));
  }
  {
    TDbFieldTable fields;
    fields.Fields = {Field("PRIZNAK", 'B', 1, 4)};
    TKeyTable keys;
    keys.Keys[0].Description = "PRIZNAK";
    keys.Count = 1;
    ParseKeyDescriptions(keys, fields, "x");
    seeds.Add("one", EncodeComplexDescription(keys, &fields));
  }
  ResetFailureState();
}

}  // namespace

QVO_FUZZ_SEEDS(MakeSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::Put("in.tkd", std::string_view(reinterpret_cast<const char*>(data), size));
  // Removed so that a file of this name from an earlier input cannot affect this run.
  fuzz::Remove("in.tkd.bad");
  ResetFailureState();
  std::unique_ptr<TKeyTable> keys;
  std::unique_ptr<TDbFieldTable> fields;
  uint8_t old = 0;
  int32_t crcs[2] = {};
  ReadComplexDescription(path, keys, fields, 0, old, crcs);
  // Both pointers start null and are dereferenced below, so they are checked as well as the error
  // text.
  if (DataErrorText.empty() && fields && keys) {
    ParseKeyDescriptions(*keys, *fields, "in.tk3");
    if (DataErrorText.empty()) {
      // The shortest record a data file of this description holds.
      const TFieldDescr& last = fields->Fields.back();
      // Added in 64 bits, because a large offset from the input could overflow 32. A last field at
      // offset 54 that takes 10 bytes gives a record of 64.
      const int64_t length = int64_t(last.Offset) + FieldSizeByType(last.Type, last.Length);
      // The cap of 1 MiB keeps a damaged offset from asking for a huge buffer, and keeps the cast
      // to int32_t below exact.
      if (length > 0 && length <= 1 << 20) {
        std::vector<uint8_t> record(size_t(length), 0x5A);
        // Keys are asked for by number from 1 to Count, though the seeds fill the table from index
        // 0.
        for (int n = 1; n <= keys->Count; ++n)
          if (KeyValueFromRecord(*keys, record.data(), int32_t(length), n).size() > 40u) __builtin_trap();
      }
    }
  }
  ResetFailureState();
  return 0;
}
