/*
 * Checks a list of nine records in which record 0 is the current one and records 1 to 8 hold
 * earlier names, newest first. Updating with a name moves its record to place 1 or puts a new one
 * there, and the records before the old place slide down by one. The byte form is checked too, by
 * an independent reader and by parsing it back.
 */
#include "common/mru.h"

#include <gtest/gtest.h>

#include "testkit/process.h"

using namespace qvo;

namespace {

// Fills record k with the name "Nk" and sets all its extra bytes to k, so a test can see whether
// the bytes travelled with their name.
TMruList Numbered() {
  TMruList l;
  l.items[0].name = "CURRENT";
  for (size_t k = 1; k < TMruList::kCount; ++k) {
    l.items[k].name = "N" + std::to_string(k);
    l.items[k].extra.fill(static_cast<uint8_t>(k));
  }
  return l;
}

}  // namespace

TEST(Mru, NameEqualToRecord8MovesToFrontWithItsBytes) {
  TMruList l = Numbered();
  MruUpdate(l, "N8");
  EXPECT_EQ(l.items[0].name, "CURRENT");
  EXPECT_EQ(l.items[1].name, "N8");
  // Index 116 is the last of the 117 extra bytes, so the whole block must have moved.
  EXPECT_EQ(l.items[1].extra[116], 8);
  for (size_t k = 2; k < TMruList::kCount; ++k) {
    EXPECT_EQ(l.items[k].name, "N" + std::to_string(k - 1));
    EXPECT_EQ(l.items[k].extra[0], k - 1);
  }
}

TEST(Mru, MiddleRecordMovesOnlyThoseBeforeIt) {
  TMruList l = Numbered();
  MruUpdate(l, "N4");
  // N4 leaves place 4, so N1 to N3 move down by one, while N5 to N8 stay where they were.
  const char* want[] = {"CURRENT", "N4", "N1", "N2", "N3", "N5", "N6", "N7", "N8"};
  for (size_t k = 0; k < TMruList::kCount; ++k) EXPECT_EQ(l.items[k].name, want[k]);
}

TEST(Mru, NewNameDropsRecord8AndHasZeroBytes) {
  TMruList l = Numbered();
  MruUpdate(l, "NEW");
  EXPECT_EQ(l.items[1].name, "NEW");
  for (uint8_t b : l.items[1].extra) EXPECT_EQ(b, 0);
  EXPECT_EQ(l.items[8].name, "N7");
  // Byte-exact comparison: another case is another name.
  MruUpdate(l, "new");
  EXPECT_EQ(l.items[1].name, "new");
  EXPECT_EQ(l.items[2].name, "NEW");
  // The current record is never touched; record 0 is not searched.
  MruUpdate(l, "CURRENT");
  EXPECT_EQ(l.items[0].name, "CURRENT");
  EXPECT_EQ(l.items[1].name, "CURRENT");
}

TEST(Mru, SerialisedLayoutIsCheckedByPythonStruct) {
  TMruList l = Numbered();
  l.items[3].name = std::string(300, 'x');  // longer than a record holds: left out, not cut
  l.items[5].name.clear();
  std::string bytes = l.Serialize();
  // Nine records of 373 bytes: 1 length byte, 255 bytes for the name and 117 extra bytes.
  ASSERT_EQ(bytes.size(), 3357u);
  testkit::TempDir dir;
  testkit::WriteWholeFile(dir / "mru.bin", bytes);
  std::string out;
  // Python cuts the records by fixed offsets, so a mistake shared by Serialize and Parse cannot
  // hide. It also asserts that the space behind each name is zero.
  ASSERT_EQ(testkit::RunPython(R"(
import struct, sys
data = open(sys.argv[1], 'rb').read()
rows = []
for i in range(9):
    rec = data[i*373:(i+1)*373]
    n = rec[0]
    name = rec[1:1+n].decode('cp1250')
    pad = rec[1+n:256]
    assert pad == bytes(len(pad)), i
    extra = rec[256:373]
    rows.append('%s:%d:%d' % (name[:4], len(name), extra[0]))
print(' '.join(rows))
)", {dir / "mru.bin"}, &out), 0);
  // Each item is the first four characters of the name, its length and the first extra byte.
  // Records 3 and 5 lose only their names; their extra bytes 3 and 5 are still written.
  EXPECT_EQ(out, "CURR:7:0 N1:2:1 N2:2:2 :0:3 N4:2:4 :0:5 N6:2:6 N7:2:7 N8:2:8\n");

  TMruList back;
  ASSERT_TRUE(back.Parse(bytes));
  EXPECT_EQ(back.items[3].name, "");
  EXPECT_EQ(back.items[8].name, "N8");
  EXPECT_EQ(back.items[8].extra[50], 8);
  EXPECT_EQ(back.Serialize(), bytes);
}

TEST(Mru, ParseRefusesWrongSizeAndIgnoresBytesAfterTheName) {
  TMruList l = Numbered();
  // One byte short of the full size. A refused Parse must leave the list as it was, hence the
  // check on N1.
  EXPECT_FALSE(l.Parse(std::string(3356, '\0')));
  EXPECT_EQ(l.items[1].name, "N1");
  std::string bytes(3357, 'z');  // every length byte 'z' (122) with filler behind it
  ASSERT_TRUE(l.Parse(bytes));
  EXPECT_EQ(l.items[0].name, std::string(122, 'z'));
  // The name of record 0 ends at offset 1 + 122 = 123, and the 133 bytes from there to 256 come
  // out as zeros: the filler that was read is not kept.
  EXPECT_EQ(l.Serialize().substr(123, 133), std::string(133, '\0'));
}
