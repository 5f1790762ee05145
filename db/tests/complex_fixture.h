// The state a record-layer test starts from: no complexes, the default ports
// (with a current task), and a fresh engine that flushes on its update mark.
#pragma once

#include <string>

#include "common/failure.h"

#include "db/complex.h"
#include "db/descr.h"
#include "db/engine.h"
#include "db/opencomplex.h"
#include "db/recordlayer.h"
#include "db/restruct.h"
#include "db/tests/field_fixture.h"

namespace qvo::testfix {

// False when the engine could not start with Frames cache frames.
inline bool ResetRecordLayerWorld(int frames = 50) {
  ResetComplexState();
  ResetRecordLayerState();
  ResetOpenComplexState();
  RecordTaskPort() = TRecordTaskPort();
  OpenComplexPort() = TOpenComplexPort();
  OpenComplexPort().HasCurrentTask = [] { return true; };
  BTResetEngineState();
  bool started = BTInitEngine(false, frames) > 0;
  BTSetFlushOnMark(true);
  return started;
}

// Opens (creating when missing) the complex Base.tk3/.tkx into a fresh
// handle; true when no failure text was left.
inline bool OpenFreshComplex(TDataComplex& c, const std::string& base) {
  c = TDataComplex();
  InitComplexHandle(&c);
  OpenDataComplex(&c, base + ";", true, "", "", true);
  return DataErrorText.empty();
}

// The task's side of an opening: a current task whose tables (Fields, Keys)
// the complex shares and checks against its stored description.
inline void InstallTaskTables(TDbFieldTable* fields, TKeyTable* keys) {
  TOpenComplexPort& o = OpenComplexPort();
  o.HasCurrentTask = [] { return true; };
  o.CurrentTaskDataKind = [] { return 2; };
  o.ShareTaskTables = [fields, keys](TDataComplex* x) {
    x->Fields = fields;
    x->Keys = keys;
    return true;
  };
  o.CheckAgainstDescription = CheckComplexAgainstDescription;
}

// An empty TK2 complex Base.tk2/.tkx (records without IN flags), which an
// opening then takes as TK2; true when no failure text was left.
inline bool CreateEmptyTk2Complex(const std::string& base, const TKeyTable& keys, const TDbFieldTable& fields) {
  CurrentDataExt = "tk2";
  TDataComplex c;
  c.Kind = "tk2";
  InitComplexHandle(&c);
  CreateComplex(&c, base + ";", &keys, &fields);
  CurrentDataExt = "tk3";
  return DataErrorText.empty();
}

// Data that only their Base.tkd describes (KOD C6 keyed, NAZEV C20), with
// their empty complex made; true when no failure text was left.
inline bool WriteTkdOnlyData(const std::string& base) {
  TDbFieldTable fields;
  fields.Fields = {Field("KOD", 'C', 6, 4), Field("NAZEV", 'C', 20, 10)};
  TKeyTable keys;
  keys.Keys[0].Description = "KOD";
  keys.Count = 1;
  ParseKeyDescriptions(keys, fields, "p");
  WriteComplexDescription(base + ".tkd", &keys, &fields);
  const TOpenComplexPort port = OpenComplexPort();
  OpenComplexPort().HasCurrentTask = [] { return true; };
  TDataComplex c;
  const bool opened = OpenFreshComplex(c, base);
  CloseDataComplex(&c);
  OpenComplexPort() = port;
  return opened;
}

}  // namespace qvo::testfix
