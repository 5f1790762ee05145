// Scripted windows made inside another's scope: when the inner one ends, the
// outer one answers again, whatever order they end in.
#include <gtest/gtest.h>

#include <memory>

#include "platform/scripted_ui.h"

namespace qvo::ui {
namespace {

Button Ask() {
  MessageRequest r;
  r.text = "?";
  r.buttons = {Button::Yes, Button::No};
  return Ui().Message(r);
}

TEST(ScriptedUiNesting, AnInnerWindowGivesTheOuterOneBack) {
  ScriptedUi outer;
  outer.Queue(Button::No);
  { ScriptedUi inner; }
  EXPECT_EQ(&Ui(), &outer);
  EXPECT_EQ(Ask(), Button::No);
  EXPECT_EQ(outer.shown().size(), 1u);
}

TEST(ScriptedUiNesting, WindowsEndingOutOfOrderNeverLeaveOneThatIsGone) {
  auto first = std::make_unique<ScriptedUi>();
  auto second = std::make_unique<ScriptedUi>();
  auto third = std::make_unique<ScriptedUi>();
  second.reset();  // the third now gives back the first
  EXPECT_EQ(&Ui(), third.get());
  third.reset();
  EXPECT_EQ(&Ui(), first.get());
  first.reset();
  // The silent default answers with the last button and records nothing.
  EXPECT_EQ(Ask(), Button::No);
}

}  // namespace
}  // namespace qvo::ui
