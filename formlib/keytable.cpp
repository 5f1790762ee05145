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
      // An object block: its common keys, "*", its kind's keys, "*", ")".
      {"object", ObjectKeys(), "*\r\n*\r\n)", "TEXT(\r\n"},
      {"text-object", TextObjectKeys(), "*\r\n)", "TEXT(\r\n*\r\n"},
      {"line-object", LineObjectKeys(), "*\r\n)", "CARA(\r\n*\r\n"},
      {"bitmap-object", BitmapObjectKeys(), "*\r\n)", "BITMAP(\r\n*\r\n"},
      {"table-object", TableObjectKeys(), "*\r\n)", "TABLE(\r\n*\r\n"},
      {"section-object", SectionObjectKeys(), "*\r\n)", "ODDIL(\r\n*\r\n"},
      {"free-section-object", FreeSectionObjectKeys(), "*\r\n)", "VODIL(\r\n*\r\n"},
      // Read in a free section's contents only, whose field table it numbers.
      {"v-field", VFieldKeys(), "*\r\n)", "VPOLE(\r\n*\r\n"},
      {"fields", FieldKeys(), "*"},
      {"mutations", MutationKeys(), ""},
      {"styles", StyleKeys(), "*"},
  };
  return readers;
}

}  // namespace qvo::formlib
