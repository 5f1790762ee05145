#include "formlib/keytable.h"

namespace qvo::formlib {

const KeySpec* FindKeySpec(std::span<const KeySpec> table, std::string_view scope, std::string_view key) {
  for (const KeySpec& k : table)
    if (scope == k.scope && key == k.key) return &k;
  return nullptr;
}

const std::vector<ReaderKeys>& FormReaderKeys() {
  static const std::vector<ReaderKeys> readers = {
      {"sheet-template", TemplateKeys()},
      {"task-definition", TaskDefinitionKeys()},
      {"print-table", GenTiskKeys()},
      {"display-settings", DisplaySettingsKeys()},
  };
  return readers;
}

}  // namespace qvo::formlib
