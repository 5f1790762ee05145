/*
 * Builds task definitions in memory and appends records that fit them. A definition's fields and
 * index keys must agree, since the key lengths are worked out here from the field widths. The add
 * helpers turn their arguments into pairs of field name and text, and return what CheckTask::Add
 * returns.
 */
#include "testkit/statement_task.h"

#include "common/buftext.h"
#include "common/settings_keys.h"
#include "platform/cp1250.h"

namespace qvo::testkit {

CheckTask StatementTask(const std::string& name, const StatementTaskOptions& o) {
  CheckTask t;
  t.name = name;
  t.fields = {{"ICO", 'C', o.icoLength}, {"OBDOBI", 'C', o.periodLength}, {"IKV", 'C', 4}, {"KONTROLYOK", 'C', 1}};
  if (o.cisobd) t.fields.push_back({"CISOBD", 'C', 32});
  if (o.allTypes) {
    // The '(' entry opens the repeated group and the ')' entry closes it, so RA and RB must stay
    // between them.
    const std::vector<CheckField> typed = {{"FB", 'B', 1},   {"FC", 'C', 10},    {"FD", 'D', 4},
                                           {"FI", 'I', 4},   {"FO", 'O', 8, 2},  {"FP", 'P', 8},
                                           {"FR", 'R', 6, 2}, {"FS", 'S', 4, 1}, {"FX", 'X', 10, 3},
                                           {"01", '(', 3},   {"RA", 'C', 3},     {"RB", 'I', 4},
                                           {"", ')', 0}};
    t.fields.insert(t.fields.end(), typed.begin(), typed.end());
  }
  t.module.identDef = "ICO+OBDOBI";
  // The key length is the sum of both fields, 8 + 4 = 12 by default, and must fit in 8 bits.
  t.module.keys.push_back({"ICO+OBDOBI", uint8_t(o.icoLength + o.periodLength), 0});
  t.periodsPerYear = o.periodsPerYear;
  t.formArchive = o.formArchive;
  t.formFile = o.formFile;
  return t;
}

bool AddStatement(TDataComplex* c, const std::string& ico, const std::string& period) {
  return CheckTask::Add(c, {{"ICO", ico}, {"OBDOBI", period}});
}

CheckTask CodeListTask(const std::string& name) {
  CheckTask t;
  t.name = name;
  t.fields = {{"PLATIOD", 'D', 4}, {"KRAJ", 'C', 2},  {"KOD", 'C', 4},
              {"NAZEV", 'C', 20},  {"POCET", 'I', 4}, {"NEPLATIPO", 'D', 4}};
  // 10 is KRAJ 2 + KOD 4 + NEPLATIPO 4; the next key is 2 + 20 + 4 = 26. Change them together with
  // the field widths.
  t.module.keys.push_back({"KRAJ+KOD+NEPLATIPO", 10, 1});
  t.module.keys.push_back({"KRAJ+NAZEV+NEPLATIPO", 26, 1});
  return t;
}

bool AddCode(TDataComplex* c, const std::string& kraj, const std::string& kod, const std::string& nazev, int pocet,
             const std::string& validUntil) {
  return CheckTask::Add(c, {{"PLATIOD", "01.01.2000"},
                            {"KRAJ", kraj},
                            {"KOD", kod},
                            {"NAZEV", nazev},
                            {"POCET", std::to_string(pocet)},
                            {"NEPLATIPO", validUntil}});
}

// Converted first, because the scrambling has to run over code page 1250 bytes, not UTF-8.
std::string ScrambledModuleText(const std::string& utf8Text) { return ScrambleText(Cz(utf8Text), ModuleTextKey()); }

}  // namespace qvo::testkit
