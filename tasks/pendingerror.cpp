/*
 * Clears the message after the box, so a second call shows nothing.
 */
#include "tasks/pendingerror.h"

#include "common/failure.h"
#include "tasks/progflags.h"

namespace qvo {

void ShowPendingDataError() {
  if (DataErrorText.empty()) return;
  ShowErrorBox(DataErrorText);
  DataErrorText.clear();
  StopFlag = true;
}

}  // namespace qvo
