// The state a record-layer test starts from: no complexes, the default ports
// (with a current task), and a fresh engine that flushes on its update mark.
#pragma once

#include <string>

#include "common/failure.h"

#include "db/complex.h"
#include "db/engine.h"
#include "db/opencomplex.h"
#include "db/recordlayer.h"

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

}  // namespace qvo::testfix
