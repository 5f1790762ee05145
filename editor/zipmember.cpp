/*
 * Opens the archive, confines the member name, finds its entry and checks the size before
 * unpacking; the first step that fails sets the error text and ends the read.
 */
#include "editor/zipmember.h"

#include "common/failure.h"
#include "platform/textname.h"
#include "platform/cp1250.h"
#include "platform/files.h"
#include "platform/unzip.h"

namespace qvo {

bool ReadZipMember(const std::string& archive, std::string_view member, std::string& out) {
  // Cleared before the checks, so a refusal ahead of the unpacking leaves no old content with the
  // caller.
  out.clear();
  const std::string path = platform::ResolvePath(archive);
  platform::ZipArchive zip;
  const int opened = zip.Open(path);
  if (opened == platform::kUnzipNotFound) {
    SetErrorText(NamedText(Cz("Soubor "), archive, Cz(" nebyl nalezen !")));
    return false;
  }
  auto fail = [&](const std::string& reason) {
    SetErrorText(platform::MemberFailureText(archive, member, reason));
    return false;
  };
  if (opened != platform::kUnzipOk) return fail(platform::UnzipErrorText(opened));
  const std::string clean = platform::ConfinedMemberPath(member);
  if (clean.empty() || clean.back() == '/') return fail(Cz("nepřípustné jméno"));
  // The search takes the confined name, while the failure texts quote the member as the caller
  // gave it.
  const int index = zip.Find(clean);
  if (index < 0) return fail(platform::UnzipErrorText(platform::kUnzipNotFound));
  // The limit itself still passes: an entry of 16777216 bytes is read, one of 16777217 is refused.
  if (zip.Entries()[size_t(index)].size > kFormArchiveMemberMax)
    return fail(Cz("soubor je větší než ") + std::to_string(kFormArchiveMemberMax) + Cz(" bajtů"));
  const int r = zip.Read(size_t(index), out);
  if (r != platform::kUnzipOk) return fail(platform::UnzipErrorText(r));
  return true;
}

}  // namespace qvo
