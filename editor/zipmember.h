// Reading one member of a form archive into memory: the statement-code
// table and the form maps of a statement whose forms follow its identifier.
#pragma once
#include <string>
#include <string_view>

namespace qvo {

// Reads Member of Archive whole into Out. The archive must exist ("Soubor "
// + archive + " nebyl nalezen !"); a member name that leaves the archive's
// root, a missing member and a damaged one give "Archiv " + archive + ",
// soubor " + member + " : chyba (" + reason + ") !". Both texts go to
// ErrorText. Members are found ignoring case, '\' read as '/'.
bool ReadZipMember(const std::string& archive, std::string_view member, std::string& out);

}  // namespace qvo
