// A text typed through a picture mask: every character checked at its
// position by the mask table; the field is complete when it fills the mask.
#pragma once
#include <QValidator>
#include <string>

#include "common/picmask.h"
#include "gui/qtext.h"

namespace qvo::qt {

class PictureValidator : public QValidator {
 public:
  PictureValidator(std::string mask, QObject* parent) : QValidator(parent), mask_(std::move(mask)) {}
  State validate(QString& input, int&) const override {
    std::string fixed;
    if (!PictureTextAccepted(mask_, FromQ(input), fixed)) return Invalid;
    input = ToQ(fixed);
    return fixed.size() == mask_.size() ? Acceptable : Intermediate;
  }

 private:
  std::string mask_;
};

}  // namespace qvo::qt
