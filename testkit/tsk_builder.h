// Builders of task folders for tests: the text of a task definition
// (".tsk"), the bytes of a rights file (".tka") and a tree of task folders
// under a temporary base folder. Texts are given in UTF-8 and written in
// code page 1250 with CR LF line ends.
//
//   TskWriter w;
//   w.Caption("Daň").Item('D', "dan.tlb,dan").Version("1.0", "arch", "form", 12)
//    .Subtask('K', "kontrola").Item('O', "Y");
//   TaskTree tree;  tree.AddTask("dan", "dan", w);
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "testkit/process.h"

namespace qvo::testkit {

class TskWriter {
 public:
  // Header "*V=<version>;" CR LF "*T;" CR LF.
  explicit TskWriter(int version = 2);
  // Replaces the header (given exactly, UTF-8).
  TskWriter& Header(const std::string& header);
  // Letter '=' Value ';' on a line of its own.
  TskWriter& Item(char letter, const std::string& value);
  // Letter '=' 'Text' ';' (apostrophes doubled).
  TskWriter& Quoted(char letter, const std::string& text);
  TskWriter& Caption(const std::string& text) { return Quoted('C', text); }
  // V='version',archive,form,number[,code];
  TskWriter& Version(const std::string& version, const std::string& archive, const std::string& form,
                     const std::string& number, const std::string& code = "");
  // '*' Kind '=' Name ';' opening a subtask; items after it belong to it.
  TskWriter& Subtask(char kind, const std::string& name);
  // Text added as it stands (UTF-8).
  TskWriter& Raw(const std::string& text);
  // The file's bytes (code page 1250).
  std::string Bytes() const;

 private:
  std::string header_;
  std::string body_;  // UTF-8
};

// A rights file: field names with their numbers and group records.
class TkaBuilder {
 public:
  // Field Number (1-based nibble position); 0 takes the next number.
  TkaBuilder& Field(const std::string& name, uint16_t number = 0);
  // A group record: flags (bit 0 append, bit 1 delete) and the nibble of each
  // field (fields not named get DefaultRights).
  TkaBuilder& Group(const std::string& name, uint8_t flags, const std::map<uint16_t, uint8_t>& rights = {},
                    uint8_t defaultRights = 15);
  // Header values written instead of the computed ones (bad files).
  TkaBuilder& Version(uint16_t v) { version_ = v; return *this; }
  TkaBuilder& RecordLength(uint16_t l) { recLen_ = l; forcedLen_ = true; return *this; }

  uint16_t NameCount() const { return uint16_t(fields_.size()); }
  uint16_t RecordLen() const { return forcedLen_ ? recLen_ : uint16_t(35 + (fields_.size() + 1) / 2); }
  // Names in ascending byte order, as the format requires.
  std::string Bytes() const;

 private:
  struct FieldDef {
    std::string name;  // code page 1250
    uint16_t number;
  };
  struct GroupDef {
    std::string name;
    uint8_t flags;
    std::map<uint16_t, uint8_t> rights;
    uint8_t def;
  };
  std::vector<FieldDef> fields_;
  std::vector<GroupDef> groups_;
  uint16_t version_ = 1;
  uint16_t recLen_ = 0;
  bool forcedLen_ = false;
};

// A base folder of tasks in a temporary folder.
class TaskTree {
 public:
  TaskTree();
  // The base folder (ends in '/').
  const std::string& base() const { return dir_.path(); }
  // Folder (created when missing) + '/' + File := Bytes. Returns the path.
  std::string AddFile(const std::string& folder, const std::string& file, const std::string& bytes);
  // Folder/Name.tsk; with Rights also Folder/Name.tka.
  std::string AddTask(const std::string& folder, const std::string& name, const TskWriter& tsk);
  std::string AddRights(const std::string& folder, const std::string& name, const TkaBuilder& tka);
  // Folder/Name.rgl from UTF-8 text.
  std::string AddRules(const std::string& folder, const std::string& name, const std::string& text);

 private:
  TempDir dir_;
};

}  // namespace qvo::testkit
