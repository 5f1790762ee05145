/*
 * Writes two small tasks to disk, each in its own folder, from builders held in memory.
 * WriteRoadPackage fills a module builder with fields and keys and a rights builder with field
 * names, then hands both to WriteTask. WriteTask makes the folder and writes the definition,
 * rights and library files; it sets name and period on the module before asking for its bytes, so
 * the builder passed in comes back changed.
 */
#include "testkit/road_package.h"

#include "testkit/module_builder.h"
#include "testkit/tlb_builder.h"
#include "testkit/tsk_builder.h"
#include "testkit/process.h"

#include <sys/stat.h>

namespace qvo::testkit {

namespace {

void WriteTask(const std::string& base, const std::string& name, const std::string& caption,
               TaskModuleBuilder& m, const TkaBuilder& rights, const std::string& period) {
  // Base is joined without a separator, so it must end in '/' and exist already: mkdir makes one
  // level only.
  const std::string folder = base + name;
  ::mkdir(folder.c_str(), 0755);
  const TskWriter tsk = TskWriter()
                            .Caption(caption)
                            .Item('D', name + ".ssd," + name)
                            .Item('F', name);
  WriteWholeFile(folder + "/" + name + ".tsk", tsk.Bytes());
  WriteWholeFile(folder + "/" + name + ".tka", rights.Bytes());
  m.moduleName = name;
  m.translationPeriod = period;
  TlbBuilder lib;
  lib.Add(4, 9, m.MemberName(period), m.Member(9));
  lib.Add(4, 8, m.MemberName(period), m.Member(8));
  lib.Write(folder + "/" + name + ".tlb");
}

}  // namespace

void WriteRoadPackage(const std::string& base, const std::string& period) {
  {
    TaskModuleBuilder a;
    a.description.Field("OBDOBI", 'C', 4).Field("ICO", 'C', 8).Field("NAZEV", 'C', 30);
    a.description.Cycle("01", 2).Field("RADEK", 'I').Field("POPIS", 'C', 10).End();
    a.description.Field("POZN", 'C', 20);
    // 12 is the sum of the two field widths, 4 for OBDOBI and 8 for ICO.
    a.keys.push_back({"OBDOBI+ICO", 12, 0});
    a.identDef = "OBDOBI+ICO";
    TkaBuilder rights;
    rights.Field("OBDOBI").Field("ICO").Field("NAZEV");
    WriteTask(base, "a", "Výkaz A", a, rights, period);
  }
  {
    TaskModuleBuilder b;
    b.description.Field("ICO", 'C', 8).Field("NAZEV", 'C', 40).Field("POCET", 'I');
    b.keys.push_back({"ICO", 8, 0});
    TkaBuilder rights;
    rights.Field("ICO");
    WriteTask(base, "b", "Číselník B", b, rights, period);
  }
}

}  // namespace qvo::testkit
