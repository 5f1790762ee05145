// A code list's codes as a dBASE-style table, as a task whose data are a
// table has them: the fields of the code-list task (testkit::CodeListTask),
// PLATIOD first and NEPLATIPO as text in the validity date's form
// (31.12.2010 is "1101231"), POCET an I field, and the task's two orders in
// the index files cis1.ndx (KRAJ+KOD+NEPLATIPO) and cis2.ndx
// (KRAJ+NAZEV+NEPLATIPO), open in a handle as index slots 1 and 2.
#pragma once
#include <string>
#include <vector>

#include "common/failure.h"
#include "db/dbfcursor.h"
#include "platform/lebytes.h"
#include "tasks/attach.h"
#include "testkit/dbf_headers.h"
#include "testkit/process.h"

namespace qvo::testkit {

struct Code {
  std::string kraj, kod, nazev;
  int pocet = 0;
  std::string until;  // dd.mm.yyyy, empty: for ever
};

struct CodeTable {
  bool Write(const std::string& folder, const std::vector<Code>& codes) {
    WriteWholeFile(folder + "cis.dbf", DbfHeader({{"PLATIOD", 'C', 7},
                                                  {"KRAJ", 'C', 2},
                                                  {"KOD", 'C', 4},
                                                  {"NAZEV", 'C', 20},
                                                  {"POCET", 'I', 4},
                                                  {"NEPLATIPO", 'C', 7}}));
    WriteWholeFile(folder + "cis1.ndx", NdxHeader(13, 20, "KRAJ+KOD+NEPLATIPO"));
    WriteWholeFile(folder + "cis2.ndx", NdxHeader(29, 10, "KRAJ+NAZEV+NEPLATIPO"));
    h.Path = folder + "cis.dbf";
    h.Cursor.OpenTable(h.Path);
    h.Cursor.AddIndex(folder + "cis1.ndx");
    h.Cursor.AddIndex(folder + "cis2.ndx");
    h.CursorIndex[0] = 1;
    h.CursorIndex[1] = 2;
    h.ValidityTest = true;
    auto date = [](const std::string& d) {
      if (d.empty()) return std::string(7, ' ');
      return (d.substr(6, 2) == "19" ? "0" : "1") + d.substr(8, 2) + d.substr(3, 2) + d.substr(0, 2);
    };
    for (const Code& k : codes) {
      h.Cursor.NewRecord();
      uint8_t* b = h.Cursor.RecordBuffer();
      PadField(date("01.01.2000"), b + 1, 7);
      PadField(k.kraj, b + 8, 2);
      PadField(k.kod, b + 10, 4);
      PadField(k.nazev, b + 14, 20);
      platform::LePutI32(b + 34, k.pocet);
      PadField(date(k.until), b + 38, 7);
      h.Cursor.MarkModified();
    }
    h.Cursor.Reread();
    return DataErrorText.empty();
  }
  TDbfHandle h;
};

}  // namespace qvo::testkit
