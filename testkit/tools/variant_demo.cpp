// Writes a folder the program starts in on one task variant of the test
// kit, to try it by hand: the variant's tasks and statements, the statement
// task's form (its placed fields one below the other on page 1) with the
// form places in its module, the product configuration and state and the
// alphabet tables. Copy qvo32 into the folder and start it there; with
// CODES the code list gets that many more codes of region 01, enough to
// page through in the code-list picker.
//   variant_demo VARIANT FOLDER [CODES]
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

#include "platform/cp1250.h"
#include "tasks/fieldaccess.h"
#include "tasks/taskrec.h"
#include "testkit/deftext.h"
#include "testkit/entryform.h"
#include "testkit/process.h"
#include "testkit/task_variants.h"

using namespace qvo;
using namespace qvo::testkit;

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: variant_demo VARIANT FOLDER [CODES]\n");
    return 2;
  }
  const std::string id = argv[1];
  std::string folder = std::filesystem::absolute(argv[2]).lexically_normal().string();
  if (folder.back() != '/') folder += '/';
  const int moreCodes = argc == 4 ? std::atoi(argv[3]) : 0;
  std::filesystem::create_directories(folder);
  std::vector<entryform::FieldBox> boxes;
  std::string entryName, title;
  try {
    WriteTaskVariant(
        id, folder,
        [&](TaskVariant& v) {
          // The program installs its tasks without a period.
          for (CheckTask& t : v.tasks) t.period.clear();
          CheckTask& e = v.tasks[v.entry];
          entryName = e.name;
          title = v.what;
          e.formArchive = e.name + "/" + e.name + ".zip";
          e.formFile = "FORM.V01";
          for (size_t i = 0; i < v.placed.size(); ++i)
            boxes.push_back({v.placed[i], v.placed[i], 70, 30 + 10.0 * double(i), 40, 7});
          for (int n = 0; n < moreCodes && !v.codes.empty(); ++n) {
            char kod[12];
            std::snprintf(kod, sizeof kod, "%04d", 3 + n);
            v.codes.push_back({"01", kod, "Kód " + std::string(kod)});
          }
        },
        [&](CheckTask& e) {
          entryform::AddModulePlaces(e.module, boxes, [&](size_t i) {
            return uint16_t(FindDbFieldByName(CurrentTask, boxes[i].name));
          });
        });
  } catch (const std::exception& e) {
    std::fprintf(stderr, "variant_demo: %s\n", e.what());
    return 1;
  }
  deftext::WriteZip(folder + entryName + "/" + entryName + ".zip",
                    {{entryName + "/FORM.V01", entryform::StatementFile("FORM", title, boxes)}});
  WriteWholeFile(folder + "QVO.CFG", "JeIndDist=0\r\nRocnik='2012'\r\nUloha='" + entryName + "','vy',''\r\n");
  WriteWholeFile(folder + "QVO.PCF", "IcoProd='25596641'\r\nPorCisEx='" + entryName + "',0\r\n");
  WriteWholeFile(folder + "win31sgr.cri", "");
  WriteWholeFile(folder + "win31sgr.cro", "");
  return 0;
}
