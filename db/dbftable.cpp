/*
 * Reads and writes the fixed-length records of a dBASE-style table and builds index keys from
 * their fields. Open loads the header and field list and checks them against the file, and the
 * later calls rely on those checks for their offsets. Record n lies at HeaderLength + (n - 1) *
 * RecordLength, and its first byte is the deletion mark. Writes change the count in memory only;
 * FlushHeader or Close brings it to the file. Errors travel in DataErrorText, so a text left from
 * earlier work makes the next call here look failed.
 */
#include "db/dbftable.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ctime>

#include "common/chars.h"
#include "common/failure.h"
#include "common/strutil.h"
#include "db/keybytes.h"
#include "platform/cp1250.h"
#include "platform/lebytes.h"
#include "platform/realcodec.h"
#include "platform/textname.h"

namespace qvo {

// Points, without owning it, at the table that was last opened, read, written or moved; the field
// getters and the deleted-record counts do not set it.
TDbfTable* CurrentDbfTable = nullptr;

namespace {

constexpr int kCodeBadFormat = 11;
constexpr int kCodeNoSuchRecord = 500;

// Tests the shared text, not the last call, so an error pending from before counts as well.
bool Failed() { return !DataErrorText.empty(); }

}  // namespace

// Touches no table data: AtEnd stays true until Open, so Next and Prev do nothing before it.
void TDbfTable::Init(std::string_view fileName) {
  CurrentDbfTable = this;
  File.Init();
  File.Assign(fileName);
  Fields.clear();
  RecordCount = 0;
  RecordLength = 0;
  HeaderLength = 0;
  FieldCount = 0;
  CurrentRecord = 0;
  AtEnd = true;
  Deleted = false;
  Changed = false;
  headerDirty_ = false;
  deletedKnown_ = false;
  deleted_.clear();
}

void TDbfTable::Open(int mode) {
  CurrentDbfTable = this;
  File.Open(mode);
  if (Failed()) return;
  uint8_t h[32];
  File.Seek(0);
  File.ReadBlock(h, 32);
  if (Failed()) {
    File.Close();
    return;
  }
  RecordCount = platform::LeGetI32(h + 4);
  HeaderLength = platform::LeGetU16(h + 8);
  RecordLength = platform::LeGetU16(h + 10);
  CurrentRecord = 0;
  AtEnd = RecordCount == 0;
  Deleted = Changed = false;
  headerDirty_ = false;
  deletedKnown_ = false;
  deleted_.clear();
  FieldCount = 0;
  Fields.clear();
  // Offset 0 is the deletion byte, so the first field starts at 1.
  uint16_t offset = 1;
  uint8_t d[32];
  File.ReadBlock(d, 32);
  bool bad = false;
  while (!Failed() && d[0] != 0x0D) {
    // A descriptor must lie inside the header, ahead of its closing byte.
    if (32 + 32 * (int64_t(FieldCount) + 1) >= HeaderLength) {
      // With HeaderLength 97 two descriptors fit: the second gives 32 + 64 = 96, below 97. A third
      // would give 128 and is refused.
      bad = true;
      break;
    }
    TDbfField f;
    size_t n = 0;
    while (n < 10 && d[n] != 0) ++n;
    f.Name.assign(reinterpret_cast<const char*>(d), n);
    f.Type = char(d[11]);
    f.Offset = offset;
    f.Length = d[16];
    f.Decimals = d[17];
    Fields.push_back(f);
    ++FieldCount;
    offset = uint16_t(offset + f.Width());
    // The next read may be short, since a table without records can end just after its header;
    // zeros keep bytes of the previous descriptor from passing as new ones. Two bytes, such as
    // 0x0D and the end mark, are enough.
    std::memset(d, 0, sizeof d);
    File.ReadBlock(d, 32, true);
  }
  // Widths must fit the record, so that no field reads past it.
  if (!Failed() && (bad || RecordCount < 0 || RecordLength < 1 || HeaderLength < 32 * (FieldCount + 1) + 1)) bad = true;
  for (const auto& f : Fields)
    if (int(f.Offset) + f.Width() > RecordLength) bad = true;
  // The records the header counts must lie in the file; a longer file (or
  // the trailing end mark) is normal.
  if (!Failed() && !bad) {
    // The sum is done in 64 bits because count times record length can exceed 32.
    const int64_t size = File.Size();
    if (!Failed() && int64_t(HeaderLength) + int64_t(RecordCount) * RecordLength > size) bad = true;
  }
  if (!Failed() && bad) DbErrorHandler.SetError(kCodeBadFormat, File.NameOf());
  if (Failed()) {
    // Closing may report an error of its own; the first one is put back because it tells why the
    // open failed.
    const std::string pending = DataErrorText;
    File.Close();
    DataErrorText = pending;
    Fields.clear();
    FieldCount = 0;
  }
}

void TDbfTable::Close() {
  CurrentDbfTable = this;
  if (!File.IsOpen()) return;
  // FlushHeader does not reset Changed, so a table that was written gets its header, with the
  // date, once more here.
  if (Changed) {
    WriteHeader();
    Changed = false;
  }
  const std::string pending = DataErrorText;
  File.Close();
  if (!pending.empty()) DataErrorText = pending;
  Fields.clear();
  FieldCount = 0;
  deletedKnown_ = false;
  deleted_.clear();
}

// A failed WriteHeader leaves headerDirty_ set, so the next call tries again; with nothing written
// since, the call costs no file access.
void TDbfTable::FlushHeader() {
  CurrentDbfTable = this;
  if (headerDirty_ && File.IsOpen()) WriteHeader();
}

void TDbfTable::FindDeletedRecords() {
  if (deletedKnown_) return;
  // Set before the scan, so a failed scan is not repeated until the table is opened again; the
  // list then stays empty, as if nothing were deleted.
  deletedKnown_ = true;
  deleted_.clear();
  if (!File.IsOpen() || RecordLength < 1 || RecordCount < 1) return;
  // Read in blocks of whole records, leaving the caller's state and texts
  // as they were.
  const std::string pending = DataErrorText;
  // For 100-byte records this gives 655 per block, or 65,500 bytes.
  const size_t perBlock = std::max<size_t>(1, size_t(64 * 1024) / RecordLength);
  std::vector<uint8_t> block(perBlock * RecordLength);
  for (int32_t first = 1; first <= RecordCount; first += int32_t(perBlock)) {
    const size_t n = std::min<size_t>(perBlock, size_t(RecordCount - first + 1));
    // Without this, an error the caller already had would be taken for a failed read and end the
    // scan.
    DataErrorText.clear();
    File.Seek(int64_t(HeaderLength) + int64_t(first - 1) * RecordLength);
    if (DataErrorText.empty()) File.ReadBlock(block.data(), n * RecordLength);
    if (!DataErrorText.empty()) {
      deleted_.clear();
      break;
    }
    for (size_t i = 0; i < n; ++i)
      if (block[i * RecordLength] == '*') deleted_.push_back(first + int32_t(i));
  }
  // Drops an error of the scan itself too, so callers see only their own text.
  DataErrorText = pending;
}

int32_t TDbfTable::DeletedRecordCount() {
  FindDeletedRecords();
  return int32_t(deleted_.size());
}

// Counts numbers strictly below n, relying on the ascending order in which the scan fills the
// list: with 3, 7 and 9 deleted, n = 7 gives 1 and n = 8 gives 2.
int32_t TDbfTable::DeletedRecordsBefore(int32_t n) {
  FindDeletedRecords();
  return int32_t(std::lower_bound(deleted_.begin(), deleted_.end(), n) - deleted_.begin());
}

void TDbfTable::WriteHeader() {
  uint8_t c[4];
  platform::LePutI32(c, RecordCount);
  File.Seek(4);
  File.WriteBlock(c, 4);
  if (Failed()) return;
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  // The year byte counts years since 1900, as every reader of these files takes it.
  const uint8_t date[3] = {uint8_t(tm.tm_year), uint8_t(tm.tm_mon + 1), uint8_t(tm.tm_mday)};
  File.Seek(1);
  File.WriteBlock(date, 3);
  // Cleared only when both count and date were written.
  if (!Failed()) headerDirty_ = false;
}

// Expects n already checked and CurrentRecord already set by the caller, and a buffer of at least
// RecordLength bytes. On failure AtEnd and Deleted keep their old values.
void TDbfTable::ReadAt(int32_t n, uint8_t* buffer) {
  File.Seek(int64_t(HeaderLength) + int64_t(n - 1) * RecordLength);
  if (Failed()) return;
  File.ReadBlock(buffer, RecordLength);
  if (Failed()) return;
  AtEnd = false;
  Deleted = buffer[0] == '*';
}

void TDbfTable::WriteAt(int32_t n, uint8_t* buffer, bool append) {
  // Changes the caller's buffer: writing a record always makes it undeleted, which is why its
  // number also leaves deleted_ below.
  buffer[0] = ' ';
  File.Seek(int64_t(HeaderLength) + int64_t(n - 1) * RecordLength);
  if (Failed()) return;
  File.WriteBlock(buffer, RecordLength);
  if (Failed()) return;
  if (append) {
    const uint8_t eof = 0x1A;
    // The position is now right behind the record, where the next append will start and overwrite
    // this mark. With HeaderLength 97 and 20-byte records, record 1 fills 97 to 116, and both the
    // mark and record 2 start at 117.
    File.WriteBlock(&eof, 1);
    if (Failed()) return;
  }
  // Reached only after the writes succeeded, so a failed one leaves the table's state as it was.
  CurrentRecord = n;
  Changed = true;
  headerDirty_ = true;
  AtEnd = false;
  Deleted = false;
  if (const auto it = std::lower_bound(deleted_.begin(), deleted_.end(), n); it != deleted_.end() && *it == n)
    deleted_.erase(it);
}

void TDbfTable::ReadRec(int32_t n, uint8_t* buffer) {
  CurrentDbfTable = this;
  if (n < 1 || n > RecordCount) {
    DbErrorHandler.SetError(kCodeNoSuchRecord, File.NameOf());
    return;
  }
  CurrentRecord = n;
  ReadAt(n, buffer);
}

void TDbfTable::RewriteRec(int32_t n, uint8_t* buffer) {
  CurrentDbfTable = this;
  if (n < 1 || n > RecordCount) {
    DbErrorHandler.SetError(kCodeNoSuchRecord, File.NameOf());
    return;
  }
  WriteAt(n, buffer, false);
}

void TDbfTable::AppendRec(uint8_t* buffer) {
  CurrentDbfTable = this;
  if (RecordCount >= INT32_MAX) {
    DbErrorHandler.SetError(kCodeNoSuchRecord, File.NameOf());
    return;
  }
  const int32_t n = RecordCount + 1;
  WriteAt(n, buffer, true);
  if (Failed()) return;
  // Raised last, so a failed append leaves its bytes beyond the counted records.
  RecordCount = n;
}

// Clears only the flag in memory; the byte in the file turns blank when WriteAt writes the record.
void TDbfTable::ClearDeletedFlag(int32_t) {
  CurrentDbfTable = this;
  Deleted = false;
}

// Goes by physical position and stops on deleted records too. An empty table sets AtEnd and leaves
// the buffer untouched.
void TDbfTable::First(uint8_t* buffer) {
  CurrentDbfTable = this;
  AtEnd = RecordCount == 0;
  if (AtEnd) return;
  CurrentRecord = 1;
  ReadAt(1, buffer);
}

void TDbfTable::Last(uint8_t* buffer) {
  CurrentDbfTable = this;
  AtEnd = RecordCount == 0;
  if (AtEnd) return;
  CurrentRecord = RecordCount;
  ReadAt(RecordCount, buffer);
}

void TDbfTable::Next(uint8_t* buffer) {
  CurrentDbfTable = this;
  if (AtEnd) return;
  if (CurrentRecord < RecordCount) {
    ++CurrentRecord;
    ReadAt(CurrentRecord, buffer);
  } else {
    // CurrentRecord and the buffer stay on the last record. From here Next and Prev do nothing
    // until a successful read, such as by First, Last or ReadRec, clears AtEnd.
    AtEnd = true;
  }
}

void TDbfTable::Prev(uint8_t* buffer) {
  CurrentDbfTable = this;
  if (AtEnd) return;
  if (CurrentRecord > 1) {
    --CurrentRecord;
    ReadAt(CurrentRecord, buffer);
  } else {
    // AtEnd marks running off the front as well.
    AtEnd = true;
  }
}

// Numbers start at 1, and the first of two equal names wins. The name is cut to 10 bytes because
// Open keeps no more of a field's name.
int TDbfTable::FieldNumber(std::string_view name) const {
  // Other programs write lower-case names too: both sides compare upper-cased.
  const std::string upper = Cp1250UpperStr(name.substr(0, 10));
  for (size_t i = 0; i < Fields.size(); ++i)
    if (Cp1250UpperStr(Fields[i].Name) == upper) return int(i + 1);
  return -1;
}

// A number below 1 yields the first field, so getters that give 0 another meaning test for it
// beforehand. The pointer holds only until Fields is rebuilt or cleared.
const TDbfField* TDbfTable::FieldByNumber(int n) const {
  if (Fields.empty()) return nullptr;
  if (n < 1) return &Fields[0];
  if (size_t(n) > Fields.size()) return nullptr;
  return &Fields[size_t(n - 1)];
}

std::string TDbfTable::FieldText(int n, const uint8_t* buffer) const {
  if (buffer && n == 0) return std::string(1, char(buffer[0]));
  const TDbfField* f = FieldByNumber(n);
  if (!f) return "";
  if (!buffer) return std::string(f->Length, ' ');
  // Never more than the field's own bytes (an I field of length 10 is 4).
  const size_t len = f->Length < f->Width() ? f->Length : f->Width();
  return std::string(reinterpret_cast<const char*>(buffer) + f->Offset, len);
}

uint8_t TDbfTable::FieldByte(int n, const uint8_t* buffer) const {
  if (!buffer || n == 0) return 0;
  const TDbfField* f = FieldByNumber(n);
  if (!f || f->Width() == 0) return 0;
  return buffer[f->Offset];
}

long double TDbfTable::FieldReal(int n, const uint8_t* buffer) const {
  if (!buffer || n == 0) return 0.0L;
  const TDbfField* f = FieldByNumber(n);
  if (!f || f->Type != 'R') return 0.0L;
  return platform::Real48ToDouble(buffer + f->Offset);  // exact: every 6-byte real is a double
}

void PadField(std::string_view text, uint8_t* buffer, size_t width) {
  const size_t n = text.size() < width ? text.size() : width;
  std::memcpy(buffer, text.data(), n);
  std::memset(buffer + n, ' ', width - n);
}

// Complementing turns byte order around: 0x41 sorts before 0x42, but 0xBE after 0xBD.
std::string InvertBytes(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = char(~static_cast<unsigned char>(c));
  return out;
}

std::string DbByteToHex(uint8_t b) { return ByteToHex(b); }

namespace {

bool ParseWhole(std::string_view s, int& out) {
  // Five digits give at most 99999, so v cannot overflow. Signs and blanks are refused, and out is
  // set only on success.
  if (s.empty() || s.size() > 5) return false;
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  out = v;
  return true;
}

}  // namespace

// Joins the pieces of an expression split at '+'. An error sets DataErrorText and returns before
// key is assigned, so the caller's old key remains and the text has to be tested.
void BuildIndexKey(TDbfTable& table, std::string_view expression, const uint8_t* record, std::string& key) {
  std::string out;
  size_t i = 0;
  while (i <= expression.size()) {
    size_t j = expression.find('+', i);
    if (j == std::string_view::npos) j = expression.size();
    std::string_view part = expression.substr(i, j - i);
    // The last part ends at size(), which moves i one past it and ends the loop.
    i = j + 1;
    if (part.empty()) continue;
    bool descending = false;
    if (!part.empty() && part.back() == '/') part.remove_suffix(1);
    if (!part.empty() && part.back() == '\\') {
      part.remove_suffix(1);
      descending = true;
    }
    if (part.empty()) continue;
    if (part[0] == '\'') {
      // A literal goes in byte for byte, without its quotes and without sort conversion or
      // inversion.
      if (part.size() >= 2) out += part.substr(1, part.size() - 2);
      continue;
    }
    std::string_view name = part;
    std::string_view suffix;
    const size_t lt = part.find('<');
    if (lt != std::string_view::npos) {
      name = part.substr(0, lt);
      suffix = part.substr(lt + 1);
    }
    const int n = table.FieldNumber(name);
    if (n < 1) {
      // A key built from another field would order and find the wrong records.
      SetDataErrorText(NamedText(Cz("V tabulce "), table.File.NameOf(),
                                 Cz(" chybí pole ") + PlainText(name) + Cz(" klíče indexu.")));
      return;
    }
    const TDbfField* f = table.FieldByNumber(n);
    if (!f) continue;
    std::string piece;
    if (f->Type == 'C') {
      std::string text = table.FieldText(n, record);
      if (lt != std::string_view::npos) {
        const size_t comma = suffix.find(',');
        int start = 0, count = 0;
        if (comma == std::string_view::npos || !ParseWhole(suffix.substr(0, comma), start) ||
            !ParseWhole(suffix.substr(comma + 1), count) || count < start || count > f->Length) {
          SetDataErrorTextCz("Chybné zadání podřetězce jako složky klíče indexu");
          return;
        }
        // Start counts from 1, so 3 becomes offset 2; 0 is taken like 1.
        const size_t from = start < 1 ? 0 : size_t(start - 1);
        text = from < text.size() ? text.substr(from, size_t(count)) : std::string();
      }
      piece = MakeSortKey(text, true);
    } else if (f->Type == 'I') {
      const int32_t v = table.FieldByte(n, record);
      piece = ValueKeyBytes(&v, kKeyInt32);
    } else if (f->Type == 'R') {
      // The value stored back as a 6-byte real: a zero exponent is the
      // number 0, whose bytes are all zero.
      uint8_t r[6] = {};
      if (record && n != 0 && record[f->Offset] != 0) std::memcpy(r, record + f->Offset, 6);
      piece = ValueKeyBytes(r, kKeyReal48);
    } else {
      // A field of another type adds nothing, and the remaining parts still count.
      continue;
    }
    // Inverting each piece by itself lets one key mix descending and ascending parts.
    out += descending ? InvertBytes(piece) : piece;
  }
  key = CutToShortString(out);
}

}  // namespace qvo
