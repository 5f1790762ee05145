/*
 * Connects TSourceReader to the task layer through two callbacks: one makes a reader for a path,
 * the other finds a module in a reader already made.
 */
#include "lang/taskdef_reader.h"

#include <memory>

#include "lang/preproc.h"
#include "tasks/taskreg.h"

namespace qvo {

void InstallDefinitionReader() {
  SetDefinitionReaderMaker([](std::string_view path, uint8_t mode, bool braceFlag, bool substitute) {
    auto reader = std::make_unique<TSourceReader>();
    reader->InitSourceReader(path, braceFlag, mode);
    if (substitute) reader->EnableParamSubstitution();
    return std::unique_ptr<TBufTextFile>(std::move(reader));
  });
  SetDefinitionModuleFinder([](TBufTextFile& file, std::string_view name) {
    // A file of another reader type gives false.
    auto* reader = dynamic_cast<TSourceReader*>(&file);
    return reader && reader->FindSourceModule(name);
  });
}

}  // namespace qvo
