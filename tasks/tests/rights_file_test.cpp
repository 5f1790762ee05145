/*
 * Checks how a task's rights file (.tka) is read and how a rules file (.rgl) then takes rights
 * away from its groups. A test writes files into a task tree, reads them through ReadOwn into the
 * global TaskInfo, and looks at the group records, ErrorText and the boxes shown. Damage to the
 * rights file ends in ErrorText and a question about deleting it, while a bad rule brings up a box
 * and keeps the cuts made before it.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "tasks/rights.h"
#include "tasks/tests/taskreg_fixture.h"
#include "testkit/process.h"

namespace qvo {
namespace {

using testkit::TkaBuilder;
using testkit::TskWriter;

class RightsFileTest : public TaskTreeFixture {
 protected:
  // Registers task "ucet" in folder "uc" and reads it as TaskInfo's task.
  void ReadOwn() {
    BuildTaskRegister();
    // A fresh TaskInfo keeps groups and names of an earlier read from passing for results of this
    // one; several tests read repeatedly.
    TaskInfo = TTaskInfo();
    TaskInfo.Name = "ucet";
    TaskInfo.Dir = "uc";
    NactiSouborOchran("", TaskInfo);
  }
  std::string TkaPath() const { return tree.base() + "uc/ucet.tka"; }
  void SetUp() override {
    TaskTreeFixture::SetUp();
    tree.AddTask("uc", "ucet", TskWriter().Caption("Účet"));
  }

  // Field numbers and alphabetical order disagree, which lets a test tell the two apart. The pairs
  // give a field number and its rights, so field 3 of UCTO gets 12; SPRAVA, without pairs, has 15
  // for its fields.
  TkaBuilder Sample() const {
    TkaBuilder b;
    b.Field("ZETA", 1).Field("ALFA", 2).Field("MEZI", 3);
    b.Group("UCTO", 3, {{1, 1}, {2, 2}, {3, 12}}).Group("SPRAVA", 1);
    return b;
  }
};

TEST_F(RightsFileTest, BuilderBytesReadAsAnIndependentReaderReadsThem) {
  const std::string path = tree.AddRights("uc", "ucet", Sample());
  // Layout as the script reads it: a 16-byte header, 33 bytes per name (length, text, number at
  // offset 31) and L bytes per group (length, name, flags at 33, then from 35 on two fields to a
  // byte, odd numbers in the high half). With 3 names and 2 groups, L is 35 + 4 / 2 = 37 and the
  // file has 16 + 99 + 74 = 189 bytes.
  const char* script = R"(
import struct, sys
d = open(sys.argv[1], 'rb').read()
magic, ver, g, l, n = struct.unpack_from('<3sHHHH', d, 0)
assert magic == b'TKA' and ver == 1 and len(d) == 16 + 33 * n + l * g and l == 35 + (n + 1) // 2
out = []
for i in range(n):
    ln = d[16 + 33 * i]
    name = d[17 + 33 * i: 17 + 33 * i + ln].decode('cp1250')
    num, = struct.unpack_from('<H', d, 16 + 33 * i + 31)
    out.append('%s=%d' % (name, num))
for j in range(g):
    r = d[16 + 33 * n + l * j:][:l]
    name = r[1:1 + r[0]].decode('cp1250')
    nib = []
    for f in range(1, n + 1):
        b = r[35 + (f - 1) // 2]
        nib.append(str(b >> 4 if f % 2 else b & 15))
    out.append('%s:%d:%s' % (name, r[33], ','.join(nib)))
print(' '.join(out))
)";
  std::string py;
  ASSERT_EQ(testkit::RunPython(script, {path}, &py), 0);
  ReadOwn();
  ASSERT_TRUE(ErrorText.empty()) << Cp1250ToUtf8(ErrorText);
  // Our reader: names reordered by field number for the task itself.
  std::string ours;
  std::vector<TRightsName> byName = TaskInfo.RightsNames;
  // The file holds its names alphabetically, as the script's output shows, while the reader sorts
  // them by number; a copy is sorted back so that the two texts can be compared.
  std::sort(byName.begin(), byName.end(), [](auto& a, auto& b) { return a.Name < b.Name; });
  for (auto& n : byName) ours += n.Name + "=" + std::to_string(n.Number) + " ";
  for (auto& r : TaskInfo.RightsGroups) {
    ours += RightsGroupName(r) + ":" + std::to_string(r[33]) + ":";
    for (uint16_t f = 1; f <= 3; ++f) ours += std::to_string(FieldNibble(r, f)) + (f < 3 ? "," : " ");
  }
  ours.back() = '\n';
  EXPECT_EQ(ours, py);
  EXPECT_EQ(ours, "ALFA=2 MEZI=3 ZETA=1 UCTO:3:1,2,12 SPRAVA:1:15,15,15\n");
  ASSERT_EQ(TaskInfo.RightsNames.size(), 3u);
  EXPECT_EQ(TaskInfo.RightsNames[0].Name, "ZETA");  // by field number
  EXPECT_EQ(TaskInfo.RightsGroupCount, 2);
  // Field 1 is the high nibble of byte 35, field 3 the high nibble of byte 36.
  EXPECT_EQ(TaskInfo.RightsGroups[0][35], 0x12);
  EXPECT_EQ(TaskInfo.RightsGroups[0][36], 0xC0);
}

TEST_F(RightsFileTest, AMissingFileIsCreatedEmptyAndGrantsAll) {
  ReadOwn();
  EXPECT_TRUE(ErrorText.empty());
  struct stat st {};
  ASSERT_EQ(::stat(TkaPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 0);
  EXPECT_TRUE(TaskInfo.RightsGroups.empty());
  // A linked task's missing file is only read: nothing is created there.
  tree.AddTask("jina", "jina", TskWriter());
  BuildTaskRegister();
  TTaskInfo scratch;
  NactiSouborOchran("jina", scratch);
  EXPECT_TRUE(ErrorText.empty());
  EXPECT_NE(::stat((tree.base() + "jina/jina.tka").c_str(), &st), 0);
}

TEST_F(RightsFileTest, DamagedFilesGiveTheirTextAndTheQuestion) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string text;
  };
  const std::string good = Sample().Bytes();
  std::string noNames = TkaBuilder().Bytes();  // N = 0, G = 0: 16 bytes
  std::string v2 = TkaBuilder(Sample()).Version(2).Bytes();
  std::string wrongL = TkaBuilder(Sample()).RecordLength(38).Bytes();
  std::string badMagic = good;
  badMagic[0] = 'X';
  // A length off by one is refused as wrong content: 190 or 188 bytes where the header calls for
  // 189. The short header has four bytes, too few for the header itself, so it ends in the read
  // error instead.
  const std::vector<Case> cases = {
      {"plus one", good + "x", "Chybný obsah souboru ~P~ <.NactiSouborOchran.5>"},
      {"minus one", good.substr(0, good.size() - 1), "Chybný obsah souboru ~P~ <.NactiSouborOchran.5>"},
      {"no names", noNames, "Chybný obsah souboru ~P~ <.NactiSouborOchran.5>"},
      {"wrong L", wrongL, "Chybný obsah souboru ~P~ <.NactiSouborOchran.5>"},
      {"magic", badMagic, "Chybný obsah souboru ~P~ <.NactiSouborOchran.5>"},
      {"version 2", v2, "Nesouhlasí verze souboru ~P~ <.NactiSouborOchran.5>"},
      {"short header", "TKA\x01", "Chyba čtení souboru ~P~ <.NactiSouborOchran.4>"},
  };
  for (const Case& c : cases) {
    std::string want = c.text;
    // The first capital P is the placeholder, since none of the texts has one before it.
    want.replace(want.find('P'), 1, TkaPath());
    // No: the file stays, the text is shown and left for the activation.
    tree.AddFile("uc", "ucet.tka", c.bytes);
    ui.Clear();
    ui.Queue(ui::YesNoAnswer::No);
    ReadOwn();
    EXPECT_EQ(Cp1250ToUtf8(ErrorText), want) << c.what;
    // After No come two boxes, the question and then the text; after Yes, further down, the
    // question stands alone, yet ErrorText still carries the reason.
    ASSERT_EQ(ui.shown().size(), 2u) << c.what;
    EXPECT_EQ(ui.shown()[0].kind, ui::Shown::YesNo);
    EXPECT_TRUE(ui.shown()[0].yesNo.defaultYes);
    EXPECT_EQ(testkit::ReadWholeFile(TkaPath()), c.bytes);
    EXPECT_TRUE(TaskInfo.RightsGroups.empty());
    // Yes: the file is deleted; this activation still fails, the next one
    // creates an empty file.
    ui.Clear();
    ui.Queue(ui::YesNoAnswer::Yes);
    ReadOwn();
    EXPECT_EQ(Cp1250ToUtf8(ErrorText), want) << c.what;
    EXPECT_EQ(ui.shown().size(), 1u);
    struct stat st {};
    EXPECT_NE(::stat(TkaPath().c_str(), &st), 0);
    ReadOwn();
    EXPECT_TRUE(ErrorText.empty());
  }
}

TEST_F(RightsFileTest, RulesClearTheirBits) {
  TkaBuilder b;
  b.Field("A", 1).Field("B", 2).Field("C", 3);
  b.Group("UCTO", 3).Group("SPRAVA", 3).Group("HOST", 3);
  tree.AddRights("uc", "ucet", b);
  tree.AddRules("uc", "ucet",
                "GROUPS = ucto , host;\r\nGLB=NOAPPEND;\r\nFLD=(NOREAD, NOWRITE)(b,X)\r\n*"
                "GROUPS=SPRAVA;GLB=NODELETE;GLB=NOIMP;\r\n");
  ReadOwn();
  ASSERT_TRUE(ErrorText.empty()) << Cp1250ToUtf8(ErrorText);
  EXPECT_TRUE(ui.Texts().empty());
  auto nibbles = [](const std::vector<uint8_t>& r) {
    return std::to_string(r[33]) + ":" + std::to_string(FieldNibble(r, 1)) + "," +
           std::to_string(FieldNibble(r, 2)) + "," + std::to_string(FieldNibble(r, 3));
  };
  // NOAPPEND takes 1 off the flags, so 3 becomes 2. In the field's rights NOREAD takes 1 and
  // NOWRITE takes 4, so B falls from 15 to 10. Names match regardless of case, and the unknown X
  // is passed over without a box.
  EXPECT_EQ(nibbles(TaskInfo.RightsGroups[0]), "2:15,10,15");
  // The star starts a new rule with its own GROUPS. NODELETE takes 2 off the flags, 3 to 1, and
  // NOIMP under GLB takes 8 off the fields, 15 to 7.
  EXPECT_EQ(nibbles(TaskInfo.RightsGroups[1]), "1:7,7,7");
  EXPECT_EQ(nibbles(TaskInfo.RightsGroups[2]), "2:15,10,15");
}

TEST_F(RightsFileTest, BadRulesAreShownAndLeaveWhatWasApplied) {
  TkaBuilder b;
  b.Field("A", 1);
  b.Group("UCTO", 3);
  tree.AddRights("uc", "ucet", b);
  struct Case {
    std::string text, shown;
    uint8_t flags;
  } cases[] = {
      {"GROUPS=UCTO;GLB=NOAPPEND NODELETE;", "Jméno musí začínat písmenem.", 2},
      {"GROUPS=UCTO;GLB=NOAPPEND,NODELETE;", "Jméno musí začínat písmenem.", 2},
      {"GROUPS=UCTO;GLB=NODELETE;GLB=NOSUCH;", "Neznámý element NOSUCH !", 1},
      {"GROUPS=UCTO;VSE=NIC;", "Neznámý element VSE !", 3},
  };
  // The unchanged rights file is read anew in each pass, so the flags start from 3: a result of 2
  // means NOAPPEND was applied before the rule broke off, 1 means NODELETE was, and 3 means
  // nothing was.
  for (const Case& c : cases) {
    tree.AddRules("uc", "ucet", c.text);
    ui.Clear();
    ReadOwn();
    EXPECT_TRUE(ErrorText.empty());
    EXPECT_EQ(Boxes(), std::vector<std::string>{c.shown}) << c.text;
    EXPECT_EQ(TaskInfo.RightsGroups[0][33], c.flags) << c.text;
  }
  // More than 100 names in one GROUPS list are refused where they stand.
  std::string many = "GROUPS=";
  // G0 to G100 make 101 names, one over the limit. The refusal comes before GLB is reached, so the
  // flags keep their 3.
  for (int i = 0; i < 101; ++i) many += "G" + std::to_string(i) + ",";
  many.back() = ';';
  tree.AddRules("uc", "ucet", many + "GLB=NOAPPEND;");
  ui.Clear();
  ReadOwn();
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0], "Chyba v souboru " + tree.base() + "uc/ucet.rgl na řádce 1 : více než 100 skupin v seznamu GROUPS");
  EXPECT_EQ(TaskInfo.RightsGroups[0][33], 3);
}

// The rules reach the same bits however the names are found: groups of one
// name in several records, a field name given twice in the rights file (the
// first entry counts), unknown names and repeated lists.
// The expected records are those the rules gave when every listed group and
// every field name was searched from the start of its table.
TEST_F(RightsFileTest, RulesGiveTheSameRightsOnATableOfRuleFiles) {
  TkaBuilder b;
  b.Field("A", 1).Field("B", 2).Field("C", 3).Field("B", 5).Field("D", 4).Field("E", 6).Field("F", 7);
  b.Field("G", 8);
  b.Group("UCTO", 3).Group("SPRAVA", 3).Group("UCTO", 3, {{1, 5}, {2, 9}}).Group("HOST", 1).Group("ÚČET", 3);
  tree.AddRights("uc", "ucet", b);
  // In the second rule set A of the first UCTO loses 1, 8 and 4 and goes from 15 to 2, while
  // unlisted fields lose just the 4 of NOWRITE and show b. B means field 2, its first entry, so
  // field 5 shows b as well. The other UCTO starts at 5 and 9 and drops to 0 in both. In the last
  // set the FLD standing before GROUPS changes no group.
  struct Case {
    std::string rules, records;  // each record from its flags on, in hex, '|' between records
  } cases[] = {
      {"GROUPS=UCTO;FLD=(NOREAD)(B);",
       "0300feffffff|0300ffffffff|030058ffffff|0100ffffffff|0300ffffffff"},
      {"GROUPS=UCTO,HOST,UCTO;FLD=(NOREAD,NOIMP)(A,B,C,B,X,G);GLB=NOWRITE;",
       "0300222bbbb2|0300ffffffff|0300002bbbb2|0100222bbbb2|0300ffffffff"},
      {"GROUPS=SPRAVA;GLB=NOAPPEND;FLD=(NOEXP)(F,E,D);*GROUPS=nikdo;FLD=(NOREAD)(A);*GROUPS=host;GLB=NODELETE;",
       "0300ffffffff|0200fffdfddf|030059ffffff|0100ffffffff|0300ffffffff"},
      {"GROUPS=ÚČET,SPRAVA;FLD=(NOREAD)(a);FLD=(NOWRITE)(c);*GROUPS=UCTO;GLB=NOREAD;GLB=NOEXP;",
       "0300cccccccc|0300efbfffff|030048cccccc|0100ffffffff|0300efbfffff"},
      {"GROUPS=UCTO,SPRAVA,HOST,ÚČET;FLD=(NOREAD,NOEXP,NOWRITE,NOIMP)(A,B,C,D,E,F);",
       "03000000f00f|03000000f00f|03000000f00f|01000000f00f|03000000f00f"},
      {"FLD=(NOREAD)(A);GROUPS=HOST;FLD=(NOREAD)(A)*",
       "0300ffffffff|0300ffffffff|030059ffffff|0100efffffff|0300ffffffff"},
  };
  // Bytes 0 to 32 hold the name and are left out. A record for 8 fields has 39 bytes, so six
  // remain, printed as 12 digits.
  auto records = [] {
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (const auto& r : TaskInfo.RightsGroups) {
      if (!out.empty()) out += '|';
      for (size_t i = 33; i < r.size(); ++i) {
        out += hex[r[i] >> 4];
        out += hex[r[i] & 15];
      }
    }
    return out;
  };
  for (const Case& c : cases) {
    tree.AddRules("uc", "ucet", c.rules);
    ui.Clear();
    ReadOwn();
    EXPECT_TRUE(ErrorText.empty()) << c.rules;
    EXPECT_EQ(Boxes(), std::vector<std::string>{}) << c.rules;
    EXPECT_EQ(records(), c.records) << c.rules;
  }
}

}  // namespace
}  // namespace qvo
