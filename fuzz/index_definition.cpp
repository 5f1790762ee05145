// Index definitions parsed against a primary file with a field of every
// type.
#include <string>
#include <tuple>
#include <vector>

#include "common/failure.h"
#include "db/complex.h"
#include "db/descr.h"
#include "editor/keysearch.h"
#include "fuzz/fuzz_support.h"
#include "tasks/taskrec.h"

using namespace qvo;

namespace {

// The third seed breaks the pattern of the others: a letter where they have a number, an unclosed
// bracket and empty parts.
void MakeSeeds(fuzz::Seeds& seeds) {
  seeds.Add("plain", "ICO+OBDOBI\\;");
  seeds.Add("sub", "NAZEV<3,5>/+FI\\+FX;rest");
  seeds.Add("bad", "NAZEV<x,5>+<+>;;");
}

}  // namespace

QVO_FUZZ_SEEDS(MakeSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TDbFieldTable fields;
  static TKeyTable keys;
  // The tables are filled on the first input and shared by all later ones, so parsing must leave
  // them unchanged for a run to be repeatable.
  if (fields.Fields.empty()) {
    int32_t offset = 4;
    for (const auto& [name, type, length] : std::vector<std::tuple<const char*, char, int>>{
             {"ICO", 'C', 8}, {"OBDOBI", 'C', 4}, {"NAZEV", 'C', 20}, {"FI", 'I', 4}, {"FX", 'X', 10}, {"FB", 'B', 1}}) {
      TFieldDescr f;
      f.Name = name;
      f.Type = type;
      f.Offset = offset;
      f.Length = uint8_t(length);
      // Each field begins where the one before it ends: ICO at 4, OBDOBI at 4 plus the size of an
      // 8-long C field.
      offset += FieldSizeByType(type, length);
      fields.Fields.push_back(f);
    }
    keys.Count = 1;
    keys.Keys[0].Description = "ICO+OBDOBI";
  }
  TTaskRec task;
  task.Complex = std::make_unique<TDataComplex>();
  // The task is new for each input and owns its complex, while these pointers lead to the static
  // tables, which outlive it.
  task.Complex->Fields = &fields;
  task.Complex->Keys = &keys;
  task.Complex->KeyNo = 1;
  ResetFailureState();
  std::vector<TKeyPart> parts;
  ParseIndexDefinition(&task, std::string_view(reinterpret_cast<const char*>(data), size), parts);
  // Start counts from 1. A part with Start 1 and KeyLength 255 just passes; Start 2 with the same
  // length reaches 256 and traps. A definition that gives no parts passes too.
  for (const TKeyPart& p : parts)
    if (p.Start < 1 || p.Start - 1 + p.KeyLength > 255 || p.SubMask.size() > kSearchKeyMax) __builtin_trap();
  ResetFailureState();
  return 0;
}
