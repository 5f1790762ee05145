// Shared set-up of the engine tests: a started engine, a temporary folder
// and small helpers for records, keys and the independent file checker.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "db/engine.h"
#include "db/fileops.h"
#include "db/keybytes.h"
#include "testkit/process.h"

namespace qvo::enginetest {

inline std::string IntKey(int32_t v) { return ValueKeyBytes(&v, kKeyInt32); }

inline std::string Record(int lenRec, int32_t tagValue) {
  std::string r(size_t(lenRec), '\0');
  std::memcpy(r.data() + 4, &tagValue, 4);
  return r;
}

// Runs the checker on a closed file-block; returns its output ("OK" last).
inline std::string CheckFiles(const std::string& data, const std::string& index, bool dump = false) {
  std::string script = testkit::ReadWholeFile(std::string(QVO_SOURCE_DIR) + "/db/tests/tkcheck.py");
  std::string out;
  std::vector<std::string> args{data, index};
  if (dump) args.push_back("--dump");
  int rc = testkit::RunPython(script, args, &out);
  if (rc != 0) ADD_FAILURE() << "checker: " << out;
  return out;
}

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BTResetEngineState();
    ASSERT_GT(BTInitEngine(false, frames_), 0);
    BTSetFlushOnMark(true);
    data_ = dir_ / "test.tk3";
    index_ = dir_ / "test.tkx";
    names_ = data_ + ";" + index_;
  }
  void TearDown() override {
    SetFileOps(nullptr);
    BTResetEngineState();
  }
  // Creates and opens a file-block with the given keys.
  TFileBlock* Make(std::vector<TBTKeyDescr> keys, int lenRec = 32, bool journal = false) {
    TBTKeyDescr d[20];
    for (size_t i = 0; i < keys.size(); ++i) d[i] = keys[i];
    BTCreateFileBlock(names_, lenRec, int(keys.size()), d);
    EXPECT_TRUE(BTStatus.ok) << BTStatus.code;
    return Open(false, journal);
  }
  TFileBlock* Open(bool readOnly = false, bool journal = false) {
    TFileBlock* h = nullptr;
    BTOpenFileBlock(h, names_, readOnly, false, journal, false);
    EXPECT_TRUE(BTStatus.ok) << BTStatus.code;
    return h;
  }
  void Close(TFileBlock*& h) {
    BTCloseFileBlock(h);
    EXPECT_TRUE(BTStatus.ok) << BTStatus.code;
  }
  int32_t Add(TFileBlock* h, int32_t tag) {
    int32_t rec = 0;
    std::string r = Record(h->keys[0].PageLen, tag);
    BTAddRec(h, rec, r.data());
    EXPECT_TRUE(BTStatus.ok) << BTStatus.code;
    return rec;
  }
  // Entries of a key in walk order.
  std::vector<std::pair<std::string, int32_t>> Walk(TFileBlock* h, int key) {
    std::vector<std::pair<std::string, int32_t>> out;
    h->keys[size_t(key)].depth = 0;
    h->keys[size_t(key)].positionValid = true;
    int32_t rec = 0;
    std::string s;
    for (;;) {
      BTNextKey(h, key, rec, s);
      if (!BTStatus.ok) break;
      out.emplace_back(s, rec);
    }
    EXPECT_EQ(BTStatus.code, 10250);
    return out;
  }

  int frames_ = 50;
  testkit::TempDir dir_;
  std::string data_, index_, names_;
};

}  // namespace qvo::enginetest
