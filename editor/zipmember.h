// Reading one member of a form archive into memory: the statement-code
// table and the form maps of a statement whose forms follow its identifier.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace qvo {

// The most bytes a member of a form archive may unpack to: deflate packs a
// thousand to one, so a small archive could otherwise ask for gigabytes.
constexpr size_t kFormArchiveMemberMax = size_t(16) << 20;

// Reads Member of Archive whole into Out. The archive must exist ("Soubor "
// + archive + " nebyl nalezen !"); a member name that leaves the archive's
// root, a missing member and a damaged one give "Archiv " + archive + ",
// soubor " + member + " : chyba (" + reason + ") !", a member of more than
// kFormArchiveMemberMax bytes likewise, before it is unpacked. Both texts go to
// ErrorText. Members are found ignoring case, '\' read as '/'.
bool ReadZipMember(const std::string& archive, std::string_view member, std::string& out);

}  // namespace qvo
