// Writes the demo content: a user folder with one task (definition, library
// with its module), the product configuration and state, the authority's
// message and a text of the Texty menu; in the program folder empty alphabet
// tables and, unless one exists, an ini file naming the user folder.
//   demo_builder USER_FOLDER PROGRAM_FOLDER
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/cp1250.h"
#include "testkit/module_builder.h"
#include "testkit/process.h"
#include "testkit/tlb_builder.h"
#include "testkit/tsk_builder.h"

using namespace qvo;
using namespace qvo::testkit;

namespace {

std::string Crlf(const std::string& utf8) {
  std::string out;
  for (char c : utf8) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return Cz(out);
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

  // The task "demo": a statement of a respondent (IČO, name, turnover) with
  // its check program "kontrola".
  TskWriter tsk;
  tsk.Caption("Demonstrační výkaz")
      .Item('D', "demo.tlb,m")
      .Item('F', "demo")
      .Version("1.0", "", "", "1")
      .Subtask('K', "kontrola")
      .Caption("Kontrola výkazu")
      .Item('P', "demo.tlb,KONTROLA");
  WriteWholeFile(user + "demo/demo.tsk", tsk.Bytes());

  TaskModuleBuilder m;
  m.moduleName = "m";
  m.description.Field("ICO", 'C', 8).Field("NAZEV", 'C', 30).Field("OBRAT", 'I');
  m.keys.push_back({"ICO", 8, 0});
  TlbBuilder lib;
  lib.Add(4, 9, ".m", m.Member(9));
  lib.Add(4, 8, ".m", m.Member(8));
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
  WriteWholeFile(user + ".built", "");
  return 0;
}
