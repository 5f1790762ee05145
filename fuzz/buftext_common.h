// What the delimited-text and DIF targets share: seeds written through the
// project's own writer, and the input read as a text in memory.
#pragma once
#include <cstdint>
#include <string>

#include "common/buftext.h"
#include "common/failure.h"
#include "fuzz/fuzz_support.h"

namespace qvo::fuzz {

// A seed file written by `write` into the work folder under `name`; its bytes.
template <class File, class Write>
std::string WrittenSeed(const std::string& name, Write write) {
  const std::string path = WorkFolder() + name;
  {
    File f;
    f.InitBufFile(path, nullptr);
    f.OpenBufFile(kBufModeRewrite);
    write(f);
    f.CloseBufFile();
  }
  std::string bytes = ReadFile(path);
  ResetFailureState();
  return bytes;
}

// The input opened as a text in memory and handed to `read`.
template <class File, class Read>
void ReadFromMemory(const uint8_t* data, size_t size, Read read) {
  std::string text(reinterpret_cast<const char*>(data), size);
  ResetFailureState();
  File f;
  f.InitBufMemText(int32_t(text.size()), text.data());
  f.OpenBufFile(kBufModeReadOnly);
  read(f);
  f.CloseBufFile();
  ResetFailureState();
}

}  // namespace qvo::fuzz
