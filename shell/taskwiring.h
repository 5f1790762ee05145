// Connects the menu's task services to the task layer as far as it offers
// them; what it does not offer yet stays empty (the menu disables it).
#pragma once

namespace qvo {

void ConnectTaskLayer();

}  // namespace qvo
