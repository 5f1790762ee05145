// Writes the demo content: a user folder with one task (definition, library
// with its module), the product configuration and state, the authority's
// message and a text of the Texty menu; in the program folder empty alphabet
// tables and, unless one exists, an ini file naming the user folder.
//   demo_builder USER_FOLDER PROGRAM_FOLDER
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/failure.h"
#include "db/engine.h"
#include "db/recordlayer.h"
#include "platform/cp1250.h"
#include "platform/files.h"
#include "shell/ports.h"
#include "shell/taskwiring.h"
#include "tasks/fieldaccess.h"
#include "tasks/record_port.h"
#include "tasks/taskrec.h"
#include "tasks/formplaces.h"
#include "testkit/deftext.h"
#include "testkit/entryform.h"
#include "testkit/module_builder.h"
#include "testkit/statement_task.h"
#include "testkit/process.h"
#include "testkit/sectionfile.h"
#include "testkit/tlb_builder.h"
#include "testkit/tsk_builder.h"

using namespace qvo;
using namespace qvo::testkit;

// The check program's library member and a run of its record section over
// the statements (demo_program.cpp).
std::string CheckProgramMember();
bool RunCheckProgramOnce(const std::string& library, const std::string& program, TDataComplex* c,
                         std::string& protocol);

namespace {

std::string Crlf(const std::string& utf8) {
  std::string out;
  for (char c : utf8) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return Cz(out);
}

// The classic section A001 on the second page: activities by rows, the
// turnover in thousands and the staff in columns. Each data cell is a record
// field named by its section, row and column.
constexpr int kSectionRows = 3, kSectionColumns = 2;
std::string SectionField(int row, int column) {
  return "OA001R0" + std::to_string(row) + "S" + std::to_string(column);
}
// The record's fields in order: the statement's page, the respondent code
// new statements take, the section's cells.
constexpr uint16_t kFirstSectionField = 5;

// Three statements of the task, the third with a negative turnover that the
// check program reports; the first two with their activities. Written
// through the task layer, as the program itself would write them.
bool WriteStatements(const std::string& user, const std::string& program) {
  // The folders are internal text; the arguments are the system's names.
  UserFolder = platform::PathFromOs(user);
  ProgramFolder = platform::PathFromOs(program);
  if (BTInitEngine(false, 50) <= 0) return false;
  BTSetFlushOnMark(true);
  InstallRecordTaskPort();
  ConnectTaskLayer();
  auto& t = TaskServices();
  t.ResetTaskLayer();
  t.BuildTaskRegister();
  int index = -1;
  auto entries = t.RegisterEntries();
  for (size_t i = 0; i < entries.size(); ++i)
    if (entries[i].name == "demo") index = int(i);
  if (index < 0) std::fprintf(stderr, "demo_builder: the task register of %s holds no task demo\n", user.c_str());
  bool ok = index >= 0 && t.ActivatePrimaryTask(index) && CurrentTask && CurrentTask->Complex;
  if (ok) {
    TDataComplex* c = CurrentTask->Complex.get();
    struct Row {
      const char* ico;
      const char* name;
      int32_t obrat;
      std::vector<int32_t> section;  // row by row
    } rows[] = {{"25596641", "Pekárna U Mlýna", 1250000, {900, 8, 350, 3, 0, 0}},
                {"00064581", "Městská knihovna", 480000, {0, 0, 120, 2, 360, 6}},
                {"27082440", "Stavby Novák", -35000, {}}};
    for (const auto& r : rows) {
      ok = ok && NewRecord(c);
      std::string ico = r.ico, name = Cz(r.name);
      ico.resize(8, ' ');
      name.resize(30, ' ');
      ok = ok && PutComplexFieldValue(c, 1, reinterpret_cast<const uint8_t*>(ico.data())) &&
           PutComplexFieldValue(c, 2, reinterpret_cast<const uint8_t*>(name.data())) &&
           PutComplexFieldValue(c, 3, reinterpret_cast<const uint8_t*>(&r.obrat));
      for (size_t i = 0; i < r.section.size(); ++i)
        ok = ok && PutComplexFieldValue(c, uint16_t(kFirstSectionField + i),
                                        reinterpret_cast<const uint8_t*>(&r.section[i]));
    }
    ok = ok && PostRecord(c) && CommitComplex(c);
    ok = ok && DataErrorText.empty() && ErrorText.empty() && LiveRecCount(c) == 3;
    // The check program finds the third statement and only that one.
    std::string protocol;
    // The library and program name the menu's check command hands over.
    std::string name = t.CheckProgramName();
    if (!name.empty() && name[0] == '_') name.erase(0, 1);
    if (name != "kontrola" || t.TaskLibraryPath() != UserFolder + "demo/demo.tlb") {
      std::fprintf(stderr, "demo_builder: the task names its check program '%s' in %s\n", name.c_str(),
                   Cp1250ToUtf8(t.TaskLibraryPath()).c_str());
      ok = false;
    }
    if (ok && !(RunCheckProgramOnce(t.TaskLibraryPath(), name.substr(0, 8), c, protocol) &&
                protocol == "Záporný obrat ve výkazu IČO 27082440\n")) {
      std::fprintf(stderr, "demo_builder: the check program wrote \"%s\" %s\n", protocol.c_str(),
                   Cp1250ToUtf8(ErrorText).c_str());
      ok = false;
    }
  }
  if (!ok)
    std::fprintf(stderr, "demo_builder: the statements were not written: %s%s\n",
                 Cp1250ToUtf8(ErrorText).c_str(), Cp1250ToUtf8(DataErrorText).c_str());
  t.ShutdownTaskLayer();
  BTExitEngine();
  return ok;
}

// The statement's first page: the identification, the name and the turnover.
const std::vector<entryform::FieldBox>& FormFields() {
  static const std::vector<entryform::FieldBox> fields = {
      {"ICO", "IČO", 70, 40, 30, 7}, {"NAZEV", "Název", 70, 50, 100, 7}, {"OBRAT", "Obrat (Kč)", 70, 60, 40, 7}};
  return fields;
}

// The second page: its heading above the section, and the section.
constexpr double kSectionX = 20, kSectionY = 30, kSectionW = 170, kSectionH = 40;
std::string SectionPage() {
  return deftext::TextAt(20, 15, Cz("Činnosti respondenta"), 170, 10) +
         section::OddilBlock(deftext::Box(kSectionX, kSectionY, kSectionW, kSectionH), [] {
           section::OddilKeys k;
           k.ident = "A001";
           k.verOdd = 1;
           return k;
         }());
}
std::string SectionFile() {
  section::Shape shape;
  shape.ident = "A001";
  shape.nazev = "Činnosti";
  shape.radku = kSectionRows;
  shape.slpcu = kSectionColumns;
  shape.rowTexts = {"Výroba", "Obchod", "Služby"};
  shape.colTexts = {"Tržby (tis. Kč)", "Zaměstnanci"};
  return section::SectionText(shape);
}
// The section's places in the form map: the page's second object (the
// heading is the first), its rows by number, its data columns after the
// row-code column; the boxes are the cells as the section is laid out.
std::string SectionMapText() {
  std::string out;
  for (int r = 1; r <= kSectionRows; ++r)
    for (int c = 1; c <= kSectionColumns; ++c) {
      const double x = 138.8 + 25.2 * (c - 1), y = 46.3 + 6 * (r - 1);
      out += SectionField(r, c) + " 2 128 " + std::to_string(r) + " " + std::to_string(1 + c) + " " +
             deftext::Fixed4(x) + " " + deftext::Fixed4(y) + " 25.2 6;\r\n";
    }
  return out;
}

// The task's own form map as the module carries it: the delivered map read
// back through the module-text key, each place bound to its field.
bool CompileFormMap(const std::string& scrambled, TaskModuleBuilder& m) {
  bool known = true;
  size_t places = 0;
  ReadFormMapBlock(scrambled, [&](TFormPlaceEntry& e) {
    uint16_t field = 0;
    for (size_t i = 0; i < FormFields().size(); ++i)
      if (FormFields()[i].name == e.Name) field = uint16_t(i + 1);
    for (int r = 1; r <= kSectionRows; ++r)
      for (int c = 1; c <= kSectionColumns; ++c)
        if (SectionField(r, c) == e.Name) field = uint16_t(kFirstSectionField + (r - 1) * kSectionColumns + c - 1);
    if (field == 0) return known = false;
    ++places;
    e.Place.DbField = field;
    std::string place(28, '\0');
    e.Place.Encode(reinterpret_cast<uint8_t*>(place.data()));
    m.formNames.push_back(std::string(1, char(e.Name.size())) + e.Name);
    m.formPlaces.push_back(place);
    return true;
  });
  return known && ErrorText.empty() && places == FormFields().size() + kSectionRows * kSectionColumns;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: demo_builder USER_FOLDER PROGRAM_FOLDER\n");
    return 2;
  }
  std::string user = std::filesystem::absolute(argv[1]).lexically_normal().string();
  std::string program = std::filesystem::absolute(argv[2]).lexically_normal().string();
  if (user.back() != '/') user += '/';
  if (program.back() != '/') program += '/';
  std::filesystem::create_directories(user + "demo");

  // The task "demo": a statement of a respondent (IČO, name, turnover, the
  // activities on a second page) with its check program "kontrola".
  TskWriter tsk;
  tsk.Caption("Demonstrační výkaz")
      .Item('D', "demo.tlb,m")
      .Item('F', "demo")
      .Version("1.0", "demo/demo.zip", "DEMO.V01", "1")
      .Subtask('K', "kontrola")
      .Caption("Kontrola výkazu")
      .Item('O', "Y")
      .Item('P', "demo.tlb,kontrola");
  WriteWholeFile(user + "demo/demo.tsk", tsk.Bytes());

  TaskModuleBuilder m;
  m.moduleName = "m";
  // IKKD is the respondent code that new statements are made with.
  m.description.Field("ICO", 'C', 8).Field("NAZEV", 'C', 30).Field("OBRAT", 'I', 10).Field("IKKD", 'C', 4);
  for (int r = 1; r <= kSectionRows; ++r)
    for (int c = 1; c <= kSectionColumns; ++c) m.description.Field(SectionField(r, c), 'I', c == 1 ? 8 : 5);
  m.keys.push_back({"ICO", 8, 0});
  // A statement is identified by its IČO: the editor's navigator and index.
  m.identDef = "ICO";
  // The form: its definition in the task's form archive, its map beside the
  // task as delivered (scrambled) and compiled into the module.
  deftext::WriteZip(user + "demo/demo.zip",
                    {{"vyk/DEMO.V01", entryform::StatementFile("DEMO", "Demonstrační výkaz", FormFields(),
                                                               {SectionPage()})},
                     {"odd/A001.o01", SectionFile()}});
  const std::string map = ScrambledModuleText(entryform::MapText("demo", FormFields()) + SectionMapText());
  WriteWholeFile(user + "demo/demo.wpo", map);
  if (!CompileFormMap(map, m)) {
    std::fprintf(stderr, "demo_builder: the form map does not read back: %s\n", Cp1250ToUtf8(ErrorText).c_str());
    return 1;
  }
  TlbBuilder lib;
  lib.Add(4, 9, ".m", m.Member(9));
  lib.Add(4, 8, ".m", m.Member(8));
  lib.Add(2, 1, ".kontrola", CheckProgramMember());
  lib.Write(user + "demo/demo.tlb");

  WriteWholeFile(user + "QVO.CFG", Crlf("JeIndDist=0\n"
                                         "Rocnik='2026'\n"
                                         "Uloha='demo','dm',''\n"
                                         "MenuTextu=1\n"
                                         "MenuText='info.txt','Informace k demu'\n"));
  WriteWholeFile(user + "QVO.PCF", Crlf("IcoProd='25596641'\nPorCisEx='demo',0\n"));
  WriteWholeFile(user + "vzkaz.txt", Crlf("Vážení respondenti,\n\n"
                                           "toto je ukázková instalace. Vyzkoušejte nabídky Výkazy a Texty.\n"));
  WriteWholeFile(user + "info.txt", Crlf("Ukázkový obsah\n==============\n\n"
                                          "Úloha 'demo' je jednoduchý výkaz s IČO, názvem a obratem.\n"
                                          "Kontrola dat hlásí výkaz, jehož obrat je záporný.\n"));
  ::chmod((user + "QVO.PCF").c_str(), 0600);

  WriteWholeFile(program + "win31sgr.cri", "");
  WriteWholeFile(program + "win31sgr.cro", "");
  if (!std::filesystem::exists(program + "qvo32.ini"))
    WriteWholeFile(program + "qvo32.ini", "[InstallSettings]\r\nUsrPath=" + user + "\r\n");
  // Statements are written afresh with the task's data files.
  for (const char* ext : {".tk3", ".tkd", ".tkx", ".tka"}) std::filesystem::remove(user + "demo/demo" + ext);
  if (!WriteStatements(user, program)) return 1;
  WriteWholeFile(user + ".built", "");
  return 0;
}
