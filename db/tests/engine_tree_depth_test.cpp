// A key's tree never grows past eight levels: the entry that would split the
// root of a full-height tree is refused with its own code, and the tree and
// the files stay as they were and searchable.
#include "db/tests/engine_fixture.h"

namespace qvo::enginetest {
namespace {

void PutI32At(std::string& s, size_t off, int32_t v) {
  for (int i = 0; i < 4; ++i) s[off + size_t(i)] = char((uint32_t(v) >> (8 * i)) & 255);
}

class TreeDepthTest : public EngineTest {
 protected:
  // One unique 4-byte key with two items per page, so that eight levels
  // fill after a few hundred entries.
  void MakeNarrowKey() {
    TFileBlock* h = Make({{4, false}});
    Close(h);
    std::string index = testkit::ReadWholeFile(index_);
    const int32_t pageLen = (4 + 9) * 2 + 6;
    PutI32At(index, 12, pageLen);
    index[26] = 2;
    index[27] = 0;
    testkit::WriteWholeFile(index_, index.substr(0, size_t(pageLen)));
  }
  // Adds ascending entries until one is refused; returns how many went in.
  int FillToTheTop(TFileBlock* h) {
    for (int v = 1; v <= 100000; ++v) {
      BTAddKey(h, 1, v, IntKey(v));
      if (!BTStatus.ok) return v - 1;
    }
    return -1;
  }
  static int Height(TFileBlock* h) {
    TFileBlockKey& K = h->keys[1];
    K.depth = 0;
    K.positionValid = true;
    int32_t rec = 0;
    std::string s;
    BTNextKey(h, 1, rec, s);  // the walk descends the left edge to a leaf
    return K.depth;
  }
};

TEST_F(TreeDepthTest, EntryThatWouldAddANinthLevelIsRefusedAndChangesNothing) {
  MakeNarrowKey();
  TFileBlock* h = Open();
  ASSERT_NE(h, nullptr);
  const int added = FillToTheTop(h);
  ASSERT_GT(added, 0) << "no entry was refused";
  EXPECT_EQ(BTStatus.code, kCodeTreeTooDeep);
  EXPECT_EQ(BTErrorClass(), 4);
  EXPECT_FALSE(h->damaged);
  EXPECT_EQ(Height(h), kMaxHeight);
  EXPECT_EQ(h->keys[1].NumKeys, added);
  BTFlushFileBlock(h);
  ASSERT_TRUE(BTStatus.ok) << BTStatus.code;
  const std::string dataBefore = testkit::ReadWholeFile(data_);
  const std::string indexBefore = testkit::ReadWholeFile(index_);

  // Refused again, in both modes, and the files do not change.
  for (bool journal : {false, true}) {
    SCOPED_TRACE(journal ? "journal mode" : "plain mode");
    Close(h);
    h = Open(false, journal);
    ASSERT_NE(h, nullptr);
    BTAddKey(h, 1, added + 1, IntKey(added + 1));
    EXPECT_EQ(BTStatus.code, kCodeTreeTooDeep);
    BTAddKey(h, 1, added + 2, IntKey(added + 2));
    EXPECT_EQ(BTStatus.code, kCodeTreeTooDeep);
    BTFlushFileBlock(h);
    Close(h);
    EXPECT_EQ(testkit::ReadWholeFile(data_), dataBefore);
    EXPECT_EQ(testkit::ReadWholeFile(index_), indexBefore);
    h = Open();
    ASSERT_NE(h, nullptr);
  }

  // Every entry is still found, and the walk sees them all in order.
  for (int v = 1; v <= added; ++v) {
    int32_t rec = 0;
    BTFindKey(h, 1, rec, IntKey(v));
    ASSERT_TRUE(BTStatus.ok) << v << ": " << BTStatus.code;
    ASSERT_EQ(rec, v);
  }
  EXPECT_EQ(Walk(h, 1).size(), size_t(added));
  // An entry that finds room on the way is still taken.
  int32_t rec = 0;
  BTDeleteKey(h, 1, 1, IntKey(1));
  ASSERT_TRUE(BTStatus.ok) << BTStatus.code;
  BTAddKey(h, 1, 1, IntKey(1));
  EXPECT_TRUE(BTStatus.ok) << BTStatus.code;
  BTFindKey(h, 1, rec, IntKey(1));
  EXPECT_EQ(rec, 1);
  // (The independent checker knows only the 62-item pages the engine
  // creates, so the walk and the searches above stand in for it here.)
  Close(h);
}

}  // namespace
}  // namespace qvo::enginetest
