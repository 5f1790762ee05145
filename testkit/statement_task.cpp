#include "testkit/statement_task.h"

#include "common/buftext.h"
#include "common/settings_keys.h"
#include "platform/cp1250.h"

namespace qvo::testkit {

CheckTask StatementTask(const std::string& name, const StatementTaskOptions& o) {
  CheckTask t;
  t.name = name;
  t.fields = {{"ICO", 'C', 8}, {"OBDOBI", 'C', o.periodLength}, {"IKV", 'C', 4}, {"KONTROLYOK", 'C', 1}};
  if (o.cisobd) t.fields.push_back({"CISOBD", 'C', 32});
  if (o.allTypes) {
    const std::vector<CheckField> typed = {{"FB", 'B', 1},   {"FC", 'C', 10},    {"FD", 'D', 4},
                                           {"FI", 'I', 4},   {"FO", 'O', 8, 2},  {"FP", 'P', 8},
                                           {"FR", 'R', 6, 2}, {"FS", 'S', 4, 1}, {"FX", 'X', 10, 3},
                                           {"01", '(', 3},   {"RA", 'C', 3},     {"RB", 'I', 4},
                                           {"", ')', 0}};
    t.fields.insert(t.fields.end(), typed.begin(), typed.end());
  }
  t.module.identDef = "ICO+OBDOBI";
  t.module.keys.push_back({"ICO+OBDOBI", uint8_t(8 + o.periodLength), 0});
  t.periodsPerYear = o.periodsPerYear;
  t.formArchive = o.formArchive;
  t.formFile = o.formFile;
  return t;
}

bool AddStatement(TDataComplex* c, const std::string& ico, const std::string& period) {
  return CheckTask::Add(c, {{"ICO", ico}, {"OBDOBI", period}});
}

std::string ScrambledModuleText(const std::string& utf8Text) { return ScrambleText(Cz(utf8Text), ModuleTextKey()); }

}  // namespace qvo::testkit
