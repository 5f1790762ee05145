#include "formlib/keytable.h"

#include <stdexcept>
#include <string>

namespace qvo::formlib {

const KeySpec* FindKeySpec(std::span<const KeySpec> table, std::string_view scope, std::string_view key) {
  for (const KeySpec& k : table)
    if (scope == k.scope && key == k.key) return &k;
  return nullptr;
}

int64_t KeyLimit(std::span<const KeySpec> table, std::string_view scope, std::string_view key) {
  if (const KeySpec* k = FindKeySpec(table, scope, key)) return k->limit;
  throw std::logic_error("no key " + std::string(scope) + "/" + std::string(key) + " in the reader's table");
}

const std::vector<ReaderKeys>& FormReaderKeys() {
  static const std::vector<ReaderKeys> readers = {
      {"sheet", SheetKeys(), "*"},
      {"sheet-template", TemplateKeys(), "*"},
      {"statement", StatementKeys(), ""},
      {"section", SectionKeys(), ""},
      {"free-section", FreeSectionKeys(), "*", "PARAM(\r\nSirkaOdd=10\r\nVyskaOdd=10\r\n)\r\n"},
      {"task-definition", TaskDefinitionKeys(), "*"},
      {"print-table", GenTiskKeys(), "*"},
      {"display-settings", DisplaySettingsKeys(), "*"},
      {"duty-list", DutyListKeys(), "*"},
      // Its keys end with "*", and so does the list of strata after them.
      {"duty-rules", DutyRulesKeys(), "*\r\n*"},
      {"print-order", PrintOrderKeys(), "*"},
      {"kzor-config", KzorConfigKeys(), ""},
  };
  return readers;
}

}  // namespace qvo::formlib
