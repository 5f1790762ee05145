// The painter the form-library targets read with: the one "STANDARD" style
// that their texts name.
#pragma once
#include "formlib/painter.h"
#include "formlib/styles.h"

namespace qvo::fuzz {

inline void AddStandardStyle(formlib::TVykKresli& painter) {
  formlib::TextStyle s;
  s.NAME = "STANDARD";
  s.FONT = "Arial CE";
  s.size = 10;
  painter.styles.push_back(s);
}

}  // namespace qvo::fuzz
