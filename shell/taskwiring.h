// Connects the menu's task services to the task layer as far as it offers
// them; what it does not offer yet stays empty (the menu disables it).
#pragma once
#include <string>
#include <string_view>

namespace qvo {

void ConnectTaskLayer();

// The respondent row of an IČO in the product configuration, for statement
// records by identifier: false when the configuration does not list it.
// The row's codes are always empty here, so Code4 and CodeText come back empty.
bool LookUpRespondent(std::string_view ico, std::string& code4, std::string& codeText);

}  // namespace qvo
