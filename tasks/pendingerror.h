// Shows a pending data-layer message once and asks the program to stop.
#pragma once

namespace qvo {

// When DataErrorText is not empty: shows it in an error box, empties it and
// raises StopFlag.
void ShowPendingDataError();

}  // namespace qvo
