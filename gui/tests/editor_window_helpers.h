// The statement editor opened on a host window for the offscreen tests of
// its window: the host shown and active, the controller opened on it.
#pragma once
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include "gui/dataedit.h"
#include "platform/scripted_ui.h"

namespace qvo::qt::testing {

// The form panel, or null (a failure of the test) when the editor did not open.
inline TDataEditPanel* OpenEditorPanel(QWidget& host, ui::ScriptedUi& ui) {
  host.show();
  host.activateWindow();
  EXPECT_TRUE(QTest::qWaitForWindowActive(&host));
  OpenDataEditor(&host, false);
  EXPECT_NE(DataEditor(), nullptr) << ::testing::PrintToString(ui.Texts());
  auto* edit = host.findChild<TDataEdit*>();
  EXPECT_NE(edit, nullptr);
  QCoreApplication::processEvents();
  return edit ? edit->Panel() : nullptr;
}

}  // namespace qvo::qt::testing
