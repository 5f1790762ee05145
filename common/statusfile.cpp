/*
 * Saves the program's state as a sequence of tagged blocks and restores it, with one function for
 * both directions. Saving builds the whole image in memory and hands it over in one call. Loading
 * walks the file through a window and puts each block straight into its owner: StatusData, the
 * code tables, the platform settings or the find and replace parameters. Blocks applied before
 * damage is met therefore stay in effect. The load has to come before the save, because it sets
 * the flag that keeps an unopenable file from being replaced.
 */
#include "common/statusfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/config.h"
#include "common/failure.h"
#include "common/findrepl.h"
#include "platform/cp1250.h"
#include "platform/files.h"
#include "platform/lebytes.h"
#include "platform/textname.h"

namespace qvo {

TStatusData StatusData;

namespace {

// The array also holds a terminating zero, so its users give the length 7 to leave that out.
constexpr char kMagic[] = "TOSKPCK";
constexpr uint32_t kMaxBlock = 65535;

// The blocks the reader takes, each at the length it takes: its id (a
// little-endian 32-bit number) and its data after their length.
using namespace std::string_view_literals;
// The escapes are octal: "\10" is id 8 and "\21" is id 17. The sv suffix keeps the zero bytes, at
// which a plain C string would end. Ids and limits must stay in step with both halves of
// SaveLoadStatusFile.
constexpr KeySpec kKeys[] = {
    {.scope = "", .key = "magic", .kind = KeyKind::Sized, .limit = 7, .form = "\0\0\0\0%v"sv},
    {.scope = "", .key = "print-codes", .kind = KeyKind::Sized, .limit = 256, .form = "\3\0\0\0%v"sv},
    {.scope = "", .key = "import-codes", .kind = KeyKind::Sized, .limit = 256, .form = "\4\0\0\0%v"sv},
    {.scope = "", .key = "export-codes", .kind = KeyKind::Sized, .limit = 256, .form = "\5\0\0\0%v"sv},
    {.scope = "", .key = "import-alphabet", .kind = KeyKind::Sized, .limit = 9, .form = "\6\0\0\0%v"sv},
    {.scope = "", .key = "export-alphabet", .kind = KeyKind::Sized, .limit = 9, .form = "\7\0\0\0%v"sv},
    {.scope = "", .key = "history-1", .kind = KeyKind::Sized, .limit = TMruList::kDiskSize, .form = "\10\0\0\0%v"sv},
    {.scope = "", .key = "history-2", .kind = KeyKind::Sized, .limit = TMruList::kDiskSize, .form = "\11\0\0\0%v"sv},
    {.scope = "", .key = "history-3", .kind = KeyKind::Sized, .limit = TMruList::kDiskSize, .form = "\12\0\0\0%v"sv},
    {.scope = "", .key = "history-4", .kind = KeyKind::Sized, .limit = TMruList::kDiskSize, .form = "\13\0\0\0%v"sv},
    {.scope = "", .key = "history-5", .kind = KeyKind::Sized, .limit = TMruList::kDiskSize, .form = "\14\0\0\0%v"sv},
    {.scope = "", .key = "history-6", .kind = KeyKind::Sized, .limit = TMruList::kDiskSize, .form = "\15\0\0\0%v"sv},
    {.scope = "", .key = "find-replace", .kind = KeyKind::Sized, .limit = kMaxBlock, .form = "\16\0\0\0%v"sv},
    {.scope = "", .key = "editor", .kind = KeyKind::Sized, .limit = TEditorSettings::kDiskSize, .form = "\17\0\0\0%v"sv},
    {.scope = "", .key = "authority-message", .kind = KeyKind::Sized, .limit = 1, .form = "\20\0\0\0%v"sv},
    {.scope = "", .key = "browser", .kind = KeyKind::Sized, .limit = 16, .form = "\21\0\0\0%v"sv},
};

using platform::LeAppendU32;
using platform::LeGetU32;

// Appends capacity + 1 bytes whatever the text: a length byte, the text cut to capacity, then
// zeros. "AB" at capacity 3 becomes 2, 'A', 'B', 0. The capacity must fit in the length byte.
void PutShortFixed(std::string& out, std::string_view s, size_t capacity) {
  s = s.substr(0, capacity);
  out += static_cast<char>(s.size());
  out.append(s);
  out.append(capacity - s.size(), '\0');
}

// Needs at least the length byte in d. A stored length above capacity is clamped, so a 200 in a
// field of 3 yields three characters.
std::string GetShortFixed(std::string_view d, size_t capacity) {
  size_t n = std::min<size_t>(static_cast<uint8_t>(d[0]), capacity);
  return std::string(d.substr(1, n));
}

// The limit is the one the load loop puts on len, so a block of exactly 65535 bytes still reads
// back.
void AddBlock(std::string& out, uint32_t id, std::string_view data) {
  if (data.size() > kMaxBlock) InternalErrorHalt(506);
  LeAppendU32(out, id);
  LeAppendU32(out, static_cast<uint32_t>(data.size()));
  out.append(data);
}

std::string TableBytes(const CharTable& t) { return std::string(t.begin(), t.end()); }

void AppendPath(const std::string& path) {
  if (!ErrorText.empty() && !IsShownText(ErrorText)) SetErrorText(NamedText(ErrorText + " (", path, ")."));
}

// The data of a fixed-size block: exactly Size bytes (padded with zeros
// when the block was shorter), and whether the length was right.
std::string Fixed(std::string_view data, size_t size, bool& ok) {
  // Assigns ok outright instead of combining it with an earlier result. The returned text has
  // exactly size bytes even when ok is false, so callers can index it without further checks.
  ok = data.size() == size;
  std::string out(data.substr(0, size));
  out.resize(size, '\0');
  return out;
}

}  // namespace

// The offsets are part of the format: flags 0, backupExt 3, value7 7, value11 11, flag15 15,
// value16 16, fontName 20, fontSize 61, flag65 65. A short text takes one byte more than its
// capacity, so the sum is 3+4+4+4+1+4+41+4+1 = 66.
std::string TEditorSettings::Serialize() const {
  std::string out;
  out.append(reinterpret_cast<const char*>(flags), 3);
  PutShortFixed(out, backupExt, 3);
  LeAppendU32(out, static_cast<uint32_t>(value7));
  LeAppendU32(out, static_cast<uint32_t>(value11));
  out += static_cast<char>(flag15);
  LeAppendU32(out, static_cast<uint32_t>(value16));
  PutShortFixed(out, fontName, 40);
  LeAppendU32(out, static_cast<uint32_t>(fontSize));
  out += static_cast<char>(flag65);
  return out;
}

bool TEditorSettings::Parse(std::string_view d) {
  // The load loop passes data already brought to 66 bytes by Fixed, so there a wrong block length
  // shows up in ok, not in this result.
  if (d.size() != kDiskSize) return false;
  for (int i = 0; i < 3; ++i) flags[i] = static_cast<uint8_t>(d[i]);
  backupExt = GetShortFixed(d.substr(3, 4), 3);
  value7 = static_cast<int32_t>(LeGetU32(d.data() + 7));
  value11 = static_cast<int32_t>(LeGetU32(d.data() + 11));
  flag15 = static_cast<uint8_t>(d[15]);
  value16 = static_cast<int32_t>(LeGetU32(d.data() + 16));
  fontName = GetShortFixed(d.substr(20, 41), 40);
  fontSize = static_cast<int32_t>(LeGetU32(d.data() + 61));
  flag65 = static_cast<uint8_t>(d[65]);
  return true;
}

std::span<const KeySpec> StatusFileKeys() { return kKeys; }

void ResetStatusData() { StatusData = TStatusData{}; }

std::string StatusFilePath() {
  // Joined without a separator, so UserFolder must already end with one.
  std::string plain = UserFolder + "tosk.pcw";
  std::string resolved = platform::ResolvePath(plain);
  return platform::FileExists(resolved) ? resolved : plain;
}

namespace {

// The status file read in pieces through a window that holds at least the
// block under way: a file grown large (its blocks written again and again)
// costs its length in time, not in memory.
class BlockWindow {
 public:
  explicit BlockWindow(const std::string& path) : path_(path) {}
  ~BlockWindow() {
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would close the same descriptor a second time.
  BlockWindow(const BlockWindow&) = delete;
  BlockWindow& operator=(const BlockWindow&) = delete;
  bool Open() {
    fd_ = platform::OpenOs(platform::PathToOs(path_), O_RDONLY | O_CLOEXEC);
    return fd_ >= 0;
  }
  // True when N bytes from the current place are in the window (read in as
  // needed); false at the end of the file or when a read failed.
  bool Has(size_t n) {
    // Drops the consumed bytes, then reads up to 65536 more. The largest block needs 8 + 65535 =
    // 65543 bytes, so one read may not be enough and the loop goes round again.
    while (window_.size() - at_ < n && !end_) {
      window_.erase(0, at_);
      at_ = 0;
      char buf[1 << 16];
      int err = 0;
      const size_t got = platform::PReadFully(fd_, buf, sizeof buf, pos_, err);
      window_.append(buf, got);
      pos_ += int64_t(got);
      if (err) failed_ = true;
      // A short read counts as the end of the file. Bytes that arrived before an error are still
      // appended and can be used.
      if (err || got < sizeof buf) end_ = true;
    }
    return window_.size() - at_ >= n;
  }
  // The pointer holds only until the next Has, which may move or reallocate the window.
  const char* At() const { return window_.data() + at_; }
  // Has must have confirmed n bytes first; otherwise the unsigned size() - at_ would wrap round.
  void Skip(size_t n) { at_ += n; }
  bool Failed() const { return failed_; }

 private:
  std::string path_;
  int fd_ = -1;
  std::string window_;
  size_t at_ = 0;
  int64_t pos_ = 0;
  bool end_ = false, failed_ = false;
};

}  // namespace

void SaveLoadStatusFile(bool write) {
  const std::string path = StatusFilePath();
  TStatusData& s = StatusData;
  TFindReplDlgParam& findRepl = EditorFindReplParams();
  if (write) {
    // A file that could not be read at the start may hold what this run
    // never saw: the user is told, and the file is left as it is.
    if (s.unreadableAtStart && platform::FileExists(path)) {
      SetErrorTextCz("Stavový soubor nemohl být založen.");
      AppendPath(path);
      return;
    }
    std::string out;
    AddBlock(out, 0, std::string_view(kMagic, 7));
    AddBlock(out, 3, TableBytes(PrintCodeTable));
    AddBlock(out, 4, TableBytes(ImportCodeTable));
    AddBlock(out, 5, TableBytes(ExportCodeTable));
    std::string name;
    PutShortFixed(name, PlatformSettings.ImportAlphabetName, 8);
    AddBlock(out, 6, name);
    name.clear();
    PutShortFixed(name, PlatformSettings.ExportAlphabetName, 8);
    AddBlock(out, 7, name);
    // Slot 0 goes out as id 8 and slot 5 as id 13; the reader goes back with id - 8.
    for (size_t i = 0; i < s.mruLists.size(); ++i)
      if (s.mruLists[i]) AddBlock(out, static_cast<uint32_t>(8 + i), s.mruLists[i]->Serialize());
    AddBlock(out, 14, WriteFindReplBlock(findRepl));
    AddBlock(out, 15, s.editor.Serialize());
    AddBlock(out, 16, std::string(1, static_cast<char>(s.showAuthorityMessage)));
    std::string browser;
    // This order fixes the reader's offsets 0, 4, 8 and 12.
    for (int32_t v : {s.browser.left, s.browser.top, s.browser.width, s.browser.height})
      LeAppendU32(browser, static_cast<uint32_t>(v));
    AddBlock(out, 17, browser);
    if (!platform::ReplaceFileContents(path, out)) {
      // Copied before any other call can change errno. A full disk, an I/O error, a quota or a
      // size limit gives the write error text; other causes give the one for a file that could not
      // be created.
      int err = errno;
      if (err == ENOSPC || err == EIO || err == EDQUOT || err == EFBIG)
        SetErrorTextCz("Chyba zápisu do stavového souboru.");
      else
        SetErrorTextCz("Stavový soubor nemohl být založen.");
      AppendPath(path);
    }
    return;
  }

  // No status file yet, or something of its name that is no file (a folder)
  // and cannot be opened as one: nothing to read.
  s.unreadableAtStart = false;
  if (!platform::FileExists(path)) return;
  BlockWindow file(path);
  if (!file.Open()) {
    // Not opened is not damaged: nothing is read, and the start goes on
    // (the file is neither deleted nor overwritten later).
    s.unreadableAtStart = true;
    return;
  }
  bool damaged = false;
  // Asking for one byte tells a proper end from a cut header: no bytes left ends the loop, 1 to 7
  // left are damage.
  while (file.Has(1) && !damaged) {
    if (!file.Has(8)) {
      damaged = true;
      break;
    }
    uint32_t id = LeGetU32(file.At());
    uint32_t len = LeGetU32(file.At() + 4);
    // The length limit is tested before Has, so a corrupt length such as 4000000000 never makes
    // the window grow to that size.
    if (id > kMaxBlock || len > kMaxBlock || !file.Has(8 + size_t(len))) {
      damaged = true;
      break;
    }
    std::string_view data(file.At() + 8, len);
    // Skip only moves the position, so data stays valid through the switch, as long as Has is not
    // called there.
    file.Skip(8 + size_t(len));
    bool ok = true;
    switch (id) {
      case 0: ok = data == std::string_view(kMagic, 7); break;
      case 3:
      case 4:
      case 5: {
        std::string t = Fixed(data, 256, ok);
        CharTable& table = id == 3 ? PrintCodeTable : id == 4 ? ImportCodeTable : ExportCodeTable;
        std::copy(t.begin(), t.end(), table.begin());
        break;
      }
      case 6:
      case 7: {
        std::string t = Fixed(data, 9, ok);
        (id == 6 ? PlatformSettings.ImportAlphabetName : PlatformSettings.ExportAlphabetName) =
            GetShortFixed(t, 8);
        break;
      }
      case 8: case 9: case 10: case 11: case 12: case 13:
        // For a null list the block is passed over without a length check and is not damage.
        if (TMruList* list = s.mruLists[id - 8]) list->Parse(Fixed(data, TMruList::kDiskSize, ok));
        break;
      case 14:
        // The text set here survives the end of the function, where the general one is used only
        // if ErrorText is empty.
        if (!ReadFindReplBlock(findRepl, data)) {
          SetErrorTextCz("Špatná struktura parametrů textového editoru !");
          ok = false;
        }
        break;
      case 15: s.editor.Parse(Fixed(data, TEditorSettings::kDiskSize, ok)); break;
      case 16: s.showAuthorityMessage = static_cast<uint8_t>(Fixed(data, 1, ok)[0]); break;
      case 17: {
        std::string b = Fixed(data, 16, ok);
        s.browser.left = static_cast<int32_t>(LeGetU32(b.data()));
        s.browser.top = static_cast<int32_t>(LeGetU32(b.data() + 4));
        s.browser.width = static_cast<int32_t>(LeGetU32(b.data() + 8));
        s.browser.height = static_cast<int32_t>(LeGetU32(b.data() + 12));
        break;
      }
      // An unknown id is damage and ends the reading, so a new block needs its case here as well
      // as its AddBlock.
      default: ok = false; break;
    }
    if (!ok) damaged = true;
  }
  // After a failed read Has returns false just as at the end of the file, so the two are told
  // apart only here.
  if (file.Failed()) damaged = true;
  if (damaged) {
    if (ErrorText.empty()) SetErrorTextCz("Chybný obsah stavového souboru.");
    AppendPath(path);
  }
}

}  // namespace qvo
