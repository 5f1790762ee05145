/*
 * Finds and unpacks members of a zip archive and serves them as files held in memory. OpenArchive
 * builds a map from folded names to members; Find looks a name up there, and OpenMember unpacks
 * the whole member into a slot of open_. The handle is the slot's index plus one, and reading,
 * seeking and closing work on that slot alone, without going back to the archive. Opening another
 * archive drops the map and all slots, so earlier handles end with it.
 */
#include "formlib/ziparch.h"

#include <memory>

#include "formlib/deklar.h"
#include "platform/cp1250.h"
#include "platform/textname.h"
#include "platform/unzip.h"

namespace qvo::formlib {

namespace {
// Not owned; the destructor of the current archive clears it, so it does not point to a destroyed
// object.
TZipArch* g_current = nullptr;
}

TZipArch* CurrentArchive() { return g_current; }
void SetCurrentArchive(TZipArch* archive) { g_current = archive; }

struct TZipArchReader {
  platform::ZipArchive reader;
};

TZipArch::TZipArch() = default;

TZipArch::~TZipArch() {
  if (g_current == this) g_current = nullptr;
  // The member is a void pointer, so the cast is needed for the reader's destructor to run.
  delete static_cast<TZipArchReader*>(zip_);
}

// Lookups fold case through code page 1250 and read '\' as '/'.
std::string TZipArch::Key(std::string_view name) const { return platform::FoldMemberName(name); }

// The old archive is closed before the new one is tried, so a failure leaves the object closed.
// The base folder is kept.
int TZipArch::OpenArchive(std::string_view path) {
  delete static_cast<TZipArchReader*>(zip_);
  zip_ = nullptr;
  map_.clear();
  open_.clear();
  entryCount_ = 0;
  path_.clear();
  if (path.empty()) return 0;
  auto r = std::make_unique<TZipArchReader>();
  int code = r->reader.Open(std::string(path));
  if (code != 0) {
    SetLibError(Cz("Chyba otevření archívního souboru !"));
    return code;
  }
  const auto& members = r->reader.Entries();
  for (size_t i = 0; i < members.size(); ++i) {
    if (members[i].isDirectory) continue;
    Entry& e = map_[Key(members[i].name)];
    // Names differing only in case, such as A.v01 and a.V01, share one entry: the first is stored
    // and the count becomes 2, which Find refuses as ambiguous.
    if (e.count++ == 0) {
      e.name = members[i].name;
      e.number = i;
      e.size = static_cast<int64_t>(members[i].size);
    }
  }
  // Counts directories too, unlike MemberNames.
  entryCount_ = static_cast<int32_t>(members.size());
  path_ = std::string(path);
  zip_ = r.release();
  return 0;
}

void TZipArch::SetBaseFolder(std::string_view folder) {
  base_.assign(folder);
  for (char& c : base_)
    if (c == '\\') c = '/';
}

// With the base C:/forms/ the name C:\FORMS\vyk.v01 leaves the folded vyk.v01 to look up. The
// pointer returned leads into map_ and holds until the next OpenArchive.
const TZipArch::Entry* TZipArch::Find(std::string_view fileName, int& result) {
  std::string name(fileName);
  for (char& c : name)
    if (c == '\\') c = '/';
  // The longest leading part shared with the base folder is cut off.
  std::string fold = Key(name), baseFold = Key(base_);
  size_t n = 0;
  while (n < fold.size() && n < baseFold.size() && fold[n] == baseFold[n]) ++n;
  std::string rest = fold.substr(n);
  auto it = map_.find(rest);
  if (!zip_ || it == map_.end() || it->second.count != 1) {
    result = 2;
    return nullptr;
  }
  result = 0;
  return &it->second;
}

int TZipArch::LocateMember(std::string_view fileName) {
  int result = 0;
  Find(fileName, result);
  return result;
}

int TZipArch::OpenMember(std::string_view fileName, int& handle) {
  handle = 0;
  int result = 0;
  const Entry* e = Find(fileName, result);
  if (!e) return result;
  if (e->size > kMaxMemberSize) {
    SetLibError(NamedText(Cz("Soubor "), e->name,
                          Cz(" v archívu je po rozbalení příliš velký (") + std::to_string(e->size) + Cz(" bajtů) !")));
    return kMemberTooLarge;
  }
  // The slot stays local until the member is read completely, so a damaged one leaves no handle
  // behind.
  Open slot;
  platform::ZipArchive& reader = static_cast<TZipArchReader*>(zip_)->reader;
  // Unpacked straight into the slot: the declared size, which the reader
  // never lets the data pass, is its capacity, unless the packed bytes
  // cannot give it (the reader then refuses the member as damaged).
  const auto& entries = reader.Entries();
  if (size_t(e->number) < entries.size() && !platform::ClaimsMoreThanItPacks(entries[size_t(e->number)]))
    slot.data.reserve(size_t(e->size));
  int code = reader.ReadTo(size_t(e->number), [&](const char* p, size_t n) {
    slot.data.insert(slot.data.end(), p, p + n);
    return true;
  });
  if (code != 0) return code;
  slot.used = true;
  // Handles stay valid until their own close: a freed slot is reused.
  for (size_t i = 0; i < open_.size(); ++i) {
    if (!open_[i].used) {
      // With handles 1, 2 and 3 open, closing 2 makes the next opening return 2, while 1 and 3
      // keep their meaning.
      open_[i] = std::move(slot);
      handle = static_cast<int>(i + 1);
      return 0;
    }
  }
  open_.push_back(std::move(slot));
  handle = static_cast<int>(open_.size());
  return 0;
}

int TZipArch::ReadFromMember(int handle, char* buffer, int32_t wanted, int32_t& got) {
  got = 0;
  // A handle that is not open is a program error and ends in FatalError, not in a return code.
  if (handle < 1 || size_t(handle) > open_.size() || !open_[size_t(handle - 1)].used) FatalError(683);
  Open& m = open_[size_t(handle - 1)];
  int64_t left = static_cast<int64_t>(m.data.size()) - m.pos;
  if (left <= 0 || wanted <= 0) return 0;
  // At position 8 of 10 bytes a request for 4 gives 2, and the next one gives 0.
  got = static_cast<int32_t>(std::min<int64_t>(wanted, left));
  std::copy(m.data.begin() + m.pos, m.data.begin() + m.pos + got, buffer);
  m.pos += got;
  return 0;
}

int TZipArch::SeekMember(int handle, int64_t position) {
  if (handle < 1 || size_t(handle) > open_.size() || !open_[size_t(handle - 1)].used) FatalError(683);
  Open& m = open_[size_t(handle - 1)];
  // The position just past the last byte is allowed; reading there gives 0 bytes.
  if (position < 0 || position > static_cast<int64_t>(m.data.size())) return 1;
  m.pos = position;
  return 0;
}

int TZipArch::CloseMember(int handle) {
  if (handle < 1 || size_t(handle) > open_.size() || !open_[size_t(handle - 1)].used) FatalError(682);
  // Assigning an empty slot releases the data. Only free slots at the end are removed, since
  // removing one in the middle would shift the later handles.
  open_[size_t(handle - 1)] = Open{};
  while (!open_.empty() && !open_.back().used) open_.pop_back();
  return 0;
}

int64_t TZipArch::MemberSize(int handle) const {
  // A handle out of range gives 0 here instead of a fatal error, and so does a closed slot, whose
  // data is empty.
  if (handle < 1 || size_t(handle) > open_.size()) return 0;
  return static_cast<int64_t>(open_[size_t(handle - 1)].data.size());
}

std::vector<std::string> TZipArch::MemberNames() const {
  std::vector<std::string> names;
  if (!zip_) return names;
  for (const auto& m : static_cast<TZipArchReader*>(zip_)->reader.Entries())
    if (!m.isDirectory) names.push_back(m.name);
  return names;
}

}  // namespace qvo::formlib
