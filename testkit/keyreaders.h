// Each form reader that declares its keys (formlib/keytable.h) run on one
// text under the form's read bound: what it gave back, its text when it
// refused, and what it charged to the bound. Header only: the test kit's
// library does not link the form library, its users do.
#pragma once
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "formlib/buffil.h"
#include "formlib/deklar.h"
#include "formlib/document.h"
#include "formlib/duty.h"
#include "formlib/gentisk.h"
#include "formlib/keytable.h"
#include "formlib/kzorcfg.h"
#include "formlib/objects.h"
#include "formlib/oddil.h"
#include "formlib/painter.h"
#include "formlib/readbudget.h"
#include "formlib/statement.h"
#include "formlib/styles.h"
#include "formlib/taskdef.h"
#include "formlib/vlozka.h"
#include "formlib/vodil.h"
#include "formlib/vzorvlozky.h"
#include "platform/scripted_ui.h"

namespace qvo::testkit::keylimits {

struct ReadOutcome {
  int result = 0;        // 0 read, else refused
  std::string text;      // the reason of a refusal (code page 1250)
  int64_t charged = 0;   // what the read charged to its bound
};

// Reader is one of formlib::FormReaderKeys()' names; an unknown one is
// refused with a text. A reader that reads whole files (the sheet template)
// reads the text from a file, and its refusal is the text of its box.
inline ReadOutcome ReadKeyText(const std::string& reader, const std::string& text) {
  using namespace formlib;
  ClearLibError();
  ui::ScriptedUi ui;
  ReadOutcome o;
  ReadBudgetScope budget;
  TBufFil f;
  f.OpenMemory(text);
  int err = 0;
  const std::string path =
      (std::filesystem::temp_directory_path() / ("qvokeys" + std::to_string(getpid()) + ".txt")).string();
  if (reader == "sheet-template") {
    std::ofstream(path, std::ios::binary) << text;
    TVzorVlozky t;
    t.path = path;
    o.result = t.ReadFile();
    std::remove(path.c_str());
  } else if (reader == "sheet") {
    std::ofstream(path, std::ios::binary) << text;
    TVlozka s;
    s.Path = path;
    o.result = s.Load();
    std::remove(path.c_str());
  } else if (reader == "statement") {
    std::ofstream(path, std::ios::binary) << text;
    TVykKresli painter;
    TVykaz v(&painter, 3);
    v.fileName = path;
    o.result = v.ReadDefinition();
    std::remove(path.c_str());
  } else if (reader == "section") {
    std::ofstream(path, std::ios::binary) << text;
    TVykKresli painter;
    TVykOddil s;
    s.Painter = &painter;
    TPageFormat page;
    s.PageFormat = &page;
    o.result = s.LoadFile(path, 0);
    std::remove(path.c_str());
  } else if (reader == "free-section") {
    std::ofstream(path, std::ios::binary) << text;
    TVykKresli painter;
    TPageFormat page{0, 0, 290, 190, 0, 0, 0, 0};
    TVykVodil v(0, 0, 190, 10, &painter, &page, path);
    o.result = v.CtorFailed ? 1 : 0;
    std::remove(path.c_str());
  } else if (reader == "task-definition") {
    TDefiniceUlohy d;
    o.result = ReadTaskDefinition(d, f, err);
  } else if (reader == "print-table") {
    TGenTiskTab g;
    o.result = g.ReadGenTisk(f, err);
  } else if (reader == "kzor-config") {
    // Read from kzor.cfg of a folder of its own; a refusal is its box.
    const std::string folder = path + ".d";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/kzor.cfg", std::ios::binary) << text;
    ReadKzorConfig(folder);
    o.result = ui.shown().empty() ? 0 : 1;
    KzorSettings() = KzorConfig();  // what was read stays out of what runs next
    std::filesystem::remove_all(folder);
  } else if (reader == "duty-list") {
    std::unique_ptr<DutyList> list;
    o.result = ReadDutyList(f, list);
  } else if (reader == "duty-rules") {
    TVykazPov rules;
    o.result = rules.Read(f, err);
  } else if (reader == "print-order") {
    TRazeniStranTisku order;
    o.result = order.Read(f, err);
  } else if (reader == "object" || reader == "text-object" || reader == "line-object" ||
             reader == "bitmap-object" || reader == "table-object" || reader == "section-object" || reader == "free-section-object" ||
             reader == "v-field") {
    TVykKresli painter;
    TPageFormat page;
    TVykPole fields(&painter);
    int32_t groupFlag = 0;
    std::unique_ptr<TVykObjekt> object;
    o.result = CreateObjectByKeyword(f, object, &painter, &page, reader == "v-field" ? &fields : nullptr,
                                     &groupFlag, 0, err);
  } else if (reader == "fields") {
    TVykKresli painter;
    TVykPole fields(&painter);
    o.result = fields.ReadPole(f, err);
    if (!o.result) o.result = fields.CheckNoteSlots(f);
  } else if (reader == "mutations") {
    TOddilMutace mutations;
    o.result = ParseMutations(mutations, f);
  } else if (reader == "styles") {
    std::vector<TextStyle> styles;
    std::vector<StyleRename> renames;
    o.result = MergeStyles(f, styles, renames, false, "");
  } else if (reader == "display-settings") {
    TDisplaySettings s;
    o.result = ReadDisplaySettings(f, s);
  } else {
    SetLibError("no reader " + reader);
    o.result = 1;
  }
  o.text = LibError();
  if (o.text.empty() && !ui.shown().empty()) o.text = ui.shown()[0].text;
  o.charged = ReadBudgetTaken();
  f.Close();
  return o;
}

}  // namespace qvo::testkit::keylimits
