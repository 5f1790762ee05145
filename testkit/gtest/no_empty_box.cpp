// Linked into every test program: a message box without a text fails the
// test that shows it.
#include <gtest/gtest.h>

#include "platform/cp1250.h"
#include "platform/scripted_ui.h"

namespace {

const bool installed = [] {
  qvo::ui::ScriptedUi::EmptyMessageCheck() = [](const std::string& caption) {
    ADD_FAILURE() << "a message box without a text, caption \"" << qvo::Cp1250ToUtf8(caption) << "\"";
  };
  return true;
}();

}  // namespace
