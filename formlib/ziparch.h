// Read access to the members of the form archive. While an archive is open
// (CurrentArchive), every definition text opened for reading is looked up in
// it: one name map per archive (names folded through code page 1250, '\'
// read as '/'), and each member is inflated whole when it is opened, so that
// any position of it can be reached and a damaged member fails its opening.
// A member larger than kMaxMemberSize unpacked is refused before it is read.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qvo::formlib {

class TZipArch {
 public:
  TZipArch();
  ~TZipArch();
  TZipArch(const TZipArch&) = delete;
  TZipArch& operator=(const TZipArch&) = delete;

  // 0, or non-zero with LibError set ("Chyba otevření archívního souboru !").
  // An empty path closes the archive and gives 0.
  int OpenArchive(std::string_view path);
  void SetBaseFolder(std::string_view folder);
  const std::string& ArchivePath() const { return path_; }
  int32_t EntryCount() const { return entryCount_; }

  // 0 when the name (the base folder's leading part cut off) names exactly
  // one member; 2 when none or several do.
  int LocateMember(std::string_view fileName);
  // Definition texts and pictures are far smaller; a few compressed bytes
  // may claim gigabytes.
  static constexpr int64_t kMaxMemberSize = int64_t(64) << 20;
  static constexpr int kMemberTooLarge = 4;
  // Opens (inflates) the member: 0 and a 1-based handle; 2 not found; 3 a
  // damaged member (bad data, bad CRC, shorter than announced); 4 a member
  // larger than kMaxMemberSize (its Czech text in LibError).
  int OpenMember(std::string_view fileName, int& handle);
  // Bytes from the member's read position; Got 0 at the end.
  int ReadFromMember(int handle, char* buffer, int32_t wanted, int32_t& got);
  // 0 for a position from 0 to the member's size, 1 otherwise.
  int SeekMember(int handle, int64_t position);
  int CloseMember(int handle);
  int64_t MemberSize(int handle) const;
  // Every member name as stored ('\' read as '/').
  std::vector<std::string> MemberNames() const;

 private:
  struct Entry {
    std::string name;  // as stored, '\' as '/'
    int count = 0;     // members that fold to the same key
    uint64_t offset = 0;  // position of its central-directory entry (unz64_file_pos)
    uint64_t number = 0;
    int64_t size = 0;
  };
  struct Open {
    std::vector<char> data;
    int64_t pos = 0;
    bool used = false;
  };
  std::string Key(std::string_view name) const;
  const Entry* Find(std::string_view fileName, int& result);

  std::string path_;
  std::string base_;
  int32_t entryCount_ = 0;
  void* zip_ = nullptr;  // unzFile
  std::map<std::string, Entry> map_;
  std::vector<Open> open_;
};

// The open form archive, or null when definition files come from disk.
TZipArch* CurrentArchive();
void SetCurrentArchive(TZipArch* archive);

}  // namespace qvo::formlib
