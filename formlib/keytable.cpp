#include "formlib/keytable.h"

namespace qvo::formlib {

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
