// The free section: lifecycle, the VODIL instance block, its help text and
// the smaller operations over its contents.
#include "formlib/vodil.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "formlib/deklar.h"
#include "formlib/extension.h"
#include "formlib/keytable.h"
#include "formlib/styles.h"
#include "formlib/vpole.h"
#include "platform/files.h"
#include "platform/textname.h"

namespace qvo::formlib {

namespace {
// Bounds the reader's allocation and also sets the length of the longest text the key table
// describes.
constexpr int32_t kMaxBreaks = 10000;
constexpr size_t kExplanationLimit = 65510;

// Cuts at the last separator of either kind, since stored paths may use both.
std::string FileStem(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  return StripExtension(slash == std::string::npos ? path : path.substr(slash + 1));
}
// ExtParBreaks with its count at the largest and as many boundaries after it.
std::string BreaksAtLimit() {
  std::string t = "%k=%v";
  for (int32_t i = 0; i < kMaxBreaks; ++i) t += ", 99999999999999999999";
  return t + "\r\n";
}
}  // namespace

// The keys of the VODIL block after the common keys (ObjectKeys): the
// contents named (Ident) or given inline (Value, the smallest contents
// here), and how the instance shows them. A text's limit is its room; the
// reader keeps its own constants, as the table's texts are made once asked.
std::span<const KeySpec> FreeSectionObjectKeys() {
  // Initialised before the key table, which uses it. Both are static, so the returned span stays
  // valid after the call.
  static const std::string breaks = BreaksAtLimit();
  static const KeySpec keys[] = {
      {"", "VerVod", KeyKind::Long, 0},
      {"", "Ident", KeyKind::Text, 256},
      {"", "Value", KeyKind::Other, 0, nullptr, 0, "\r\nPARAM(\r\nSirkaOdd=10\r\nVyskaOdd=10\r\n)\r\n*"},
      // The count of the pairs that follow it on its line.
      {"", "Renum", KeyKind::Long, 0},
      {"", "Listu", KeyKind::Long, 0},
      {"", "MutOdd", KeyKind::Text, 2},
      {"", "VysOdd", KeyKind::Text, 6},
      {"", "ExtParJsouExt", KeyKind::Long, 0},
      {"", "ExtParBreaks", KeyKind::Count, kMaxBreaks, nullptr, 0, nullptr, false, breaks},
  };
  return keys;
}

// Painter is set before Reset, which passes it on to the page set, its page and the field table.
TVykVodil::TVykVodil(TVykKresli* painter) {
  TypeLetter = 'G';
  Painter = painter;
  Reset();
}

// Builds the section straight from a contents file. CtorFailed is 1 when the contents or the
// explanations fail and 'M' when the contents have no natural size; the caller must test it before
// using the object. On success the given w and h are replaced by the natural size times the scale.
TVykVodil::TVykVodil(float x, float y, float w, float h, TVykKresli* painter, TPageFormat* format,
                     const std::string& path)
    : TVykObjekt('G', x, y, w, h, 0, painter, format) {
  Reset();
  CtorFailed = 0;
  FilePath = path;
  if (OpenContentsFile(FilePath, 0)) {
    CtorFailed = 1;
    return;
  }
  NormalizeOrigin();
  if (IsEmbryo()) {
    SetLibError(Cz("Volný oddíl ") + Ident + Cz(" je ve stavu zárodku !"));
    CtorFailed = 'M';
    return;
  }
  // Recompute runs while the box has the natural size, and the scales are applied to that size
  // only afterwards: a natural width of 100 with ScaleX 0.5 ends as 50.
  XLen = SirkaOdd;
  YLen = VyskaOdd;
  Recompute();
  XLen = ScaleX * SirkaOdd;
  YLen = ScaleY * VyskaOdd;
  if (BuildExplanationText()) CtorFailed = 1;
}

TVykVodil::~TVykVodil() { ClearContents(); }

// Leaves an empty but usable section: one page of 297 by 210, no header texts and one instance.
// Both constructors rely on it to set the members up.
void TVykVodil::Reset() {
  Ident.clear(), Nazev.clear(), Rok.clear();
  IdentSuffix.clear();
  ShowIdent = ShowNazev = ShowRok = 0;
  GestUtvar.clear(), GestJmeno.clear(), RvkKod.clear(), PlatiOd.clear();
  PageSet.Clear();
  PageSet.kind = 0;
  PageSet.painter = Painter;
  PageSet.AddPage(0);
  TVykSetPage& page = Page();
  page.format = TPageFormat{0, 1, 297, 210, 0, 0, 0, 0};
  page.display = TDisplaySettings();
  page.painter = Painter;
  // The page points at this object's own table, so the table must stay in place as long as the
  // page uses it.
  page.fieldTable = &FieldTable;
  FieldTable.Painter = Painter;
  FieldTable.Init();
  Explanations.clear();
  SirkaOdd = VyskaOdd = 0;
  Checks = TKontrVer();
  // The page set owned these texts and has been cleared above, so the pointers are dropped without
  // a delete.
  IdentText = NazevText = RokText = nullptr;
  FilePath.clear();
  ScaleX = ScaleY = OriginX = OriginY = 0;
  Inline = false;
  GloVys.clear();
  NoteNameList = nullptr;
  Listu = 1;
  Areas.clear();
  MutOdd.clear(), VysOdd.clear();
  ExtParJsouExt = false;
  PartBreaks.clear();
  PartExtensions.clear();
}

// Unlike Reset it puts no page back, so Reset has to follow if the section is to be filled again.
void TVykVodil::ClearContents() {
  // A section that failed to read is destroyed before its text is shown.
  const std::string pending = LibError();
  FieldTable.Empty();
  if (!pending.empty()) SetLibError(pending);
  Explanations.clear();
  NoteText.clear();
  Checks = TKontrVer();
  // The page set goes with every object on it, the header texts included.
  PageSet.Clear();
  IdentText = NazevText = RokText = nullptr;
  Areas.clear();
  PartBreaks.clear();
  PartExtensions.clear();
}

std::string TVykVodil::Describe(int32_t size) const {
  std::string r = Cz("VOLNÝ ODDÍL ");
  // A mutation that removed areas has put its letter into Ident already.
  std::string tail = Ident + (IdentSuffix.empty() ? StrLower(MutOdd) : std::string());
  // The size counts one place for a terminator. Size 16 gives room for 15, and after the 12
  // characters of the heading three of the name fit. The heading itself is not shortened, and a
  // size of zero or less yields it alone.
  const size_t room = size_t(std::max<int32_t>(size - 1, 0));
  if (r.size() < room) r += tail.substr(0, room - r.size());
  return r;
}

void TVykVodil::RegisterStyle() {
  TVykObjekt::RegisterStyle();
  if (!Painter) return;
  // The parts of a v-field have styles of their own, which the section's style does not cover.
  for (const std::string* s : {&StylVPLeg, &StylVPKod, &StylVPPol, &StylVPCis}) Painter->MarkStyleUsed(*s);
  if (TVykSetPage* page = InnerPage()) page->RegisterStyles();
}

// Adds the section's own file if asked, then those of the objects on its page, then one .xpl file
// for each word of GloVys. The first nonzero result ends the listing and is returned.
int TVykVodil::ListFiles(std::vector<UsedFileEntry>& list, bool ownFile) {
  int r = 0;
  if (ownFile && !FilePath.empty()) r = AddUsedFile(list, kFolderVod, FilePath);
  if (TVykSetPage* page = InnerPage())
    for (TMyListNode* n = page->objects.First(); n && !r; n = TMyList::Next(n))
      r = static_cast<TVykObjekt*>(n)->ListFiles(list);
  if (r || GloVys.empty()) return r;
  size_t start = 0;
  // The bound includes the end of the text, so a trailing comma gives one more, empty word, which
  // is skipped: "a,,b," lists a.xpl and b.xpl.
  while (start <= GloVys.size() && !r) {
    size_t comma = GloVys.find(',', start);
    std::string word = GloVys.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (!word.empty()) r = AddUsedFile(list, kFolderVodObj, word + ".xpl");
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return r;
}

// Searches the objects on the first page only; the explanation texts are not looked at.
bool TVykVodil::ContainsWord(const std::string& word, bool whole, bool caseSensitive) const {
  TVykSetPage* page = PageSet.Page(0);
  if (!page) return false;
  for (TMyListNode* n = page->objects.First(); n; n = TMyList::Next(n))
    if (static_cast<TVykObjekt*>(n)->ContainsWord(word, whole, caseSensitive)) return true;
  return false;
}

// --- The instance block ------------------------------------------------------------------------

int TVykVodil::ReadInstance(TBufFil& f, const std::vector<std::string>* takeOver, int& err) {
  // In memory the contents are kept with a normalized origin, but only after a reading that
  // succeeded. WriteBlock undoes this while it writes.
  if (err) return err;
  int r = ReadInstanceKeys(f, takeOver, err);
  if (!r) NormalizeOrigin();
  return r;
}

// Finds the contents file for a name and reads it. Version 0 asks for the newest one in the
// folder, and any other number for exactly that version.
int TVykVodil::LoadIdent(const std::string& name, int32_t version, const std::vector<std::string>* takeOver) {
  // The name becomes part of a path: a bare name only.
  if (!IsBareName(name)) {
    SetLibError(Cz("Nepřípustné jméno volného oddílu '") + name + "' !");
    return 1;
  }
  const std::string folder = FolderPath(kFolderVod);
  if (version == 0) {
    int newest = 0;
    // When no version is found the call ends here, so with version 0 a name unknown to the folder
    // is not taken over from elsewhere.
    if (FindNewestVersion(&newest, nullptr, folder + name + ".w01") <= 0) {
      SetLibError(NamedText(Cz("Volný oddíl "), name, Cz(" nenalezen !")));
      return 1;
    }
    version = newest;
  }
  std::string ext;
  MakeVersionExtension(ext, 'w', version);
  std::string path = folder + name + "." + ext;
  // Reached with a missing version and a list of source folders. The path changes to .w01: a file
  // of that name already in the folder is used as it is, otherwise it is copied from the source
  // folder if it exists there. If version 3 is asked for and missing, version 1 may therefore be
  // opened.
  if (!DiskFileExists(path) && takeOver && size_t(kFolderVod) < takeOver->size()) {
    path = folder + name + ".w01";
    const std::string source = (*takeOver)[size_t(kFolderVod)] + name + ".w01";
    if (!DiskFileExists(path) && DiskFileExists(source)) {
      std::error_code ec;
      // Both names resolved: a folder named in another case is the folder it
      // finds, and a failure is that of the copy, not of a missing spelling.
      std::filesystem::copy_file(platform::PathToOs(platform::ResolvePath(source)),
                                 platform::PathToOs(platform::ResolvePath(path)),
                                 std::filesystem::copy_options::overwrite_existing, ec);
      if (ec) {
        SetLibError(NamedText(Cz("Chyba převzetí (č.") + std::to_string(ec.value()) + Cz(") souboru "), source, " !"));
        return ec.value();
      }
    }
  }
  return OpenContentsFile(path, 0);
}

// Reads the common keys, then the section's own up to the "*", and settles the result at the end.
// Some keys depend on order: VerVod must precede Ident, which loads at once, and ExtParJsouExt
// must precede ExtParBreaks.
int TVykVodil::ReadInstanceKeys(TBufFil& f, const std::vector<std::string>* takeOver, int& err) {
  if (err) return err;
  TypeLetter = 'G';
  Inline = false;
  Listu = 1;
  if (TVykObjekt::ReadKeys(f, err)) return err;
  int32_t version = 0;
  bool contents = false;
  std::string key;
  f.SkipBlanks();
  while (f.HasData() && f.Peek() != '*') {
    int r = f.GetKey(key, 256);
    if (r == 2) r = f.ReportError(Cz("chybná proměnná ") + std::string(1, f.Peek()));
    if (r) return err = r;
    // A second Ident or Value would pile its contents onto the first.
    if ((key == "Ident" || key == "Value") && contents) {
      SetLibError(Cz("Volný oddíl ") + Ident + Cz(" má obsah zadán vícekrát !"));
      return err = 1;
    }
    if (key == "VerVod") {
      // Has no effect on an Ident already read, as the contents are loaded with the version known
      // at that moment.
      r = f.GetInt(version);
    } else if (key == "Ident") {
      std::string name;
      if (!(r = f.GetString(name, 256))) r = LoadIdent(name, version, takeOver);
      // Set even if loading failed; the error then ends the reading further down.
      contents = true;
    } else if (key == "Value") {
      Inline = true;
      r = ReadContents(f, 0);
      contents = true;
    } else if (key == "Renum") {
      int e = 0;
      if (!(r = FieldTable.ReadRenum(f, e))) RenumberNotes();
    } else if (key == "Listu") {
      r = f.GetInt(Listu);
    } else if (key == "MutOdd") {
      // The header text came with the contents and shows the name without the mutation, so it is
      // rewritten: Ident "A1" with MutOdd "B" is shown as "A1b". Without contents read before
      // there is no such text yet.
      if (!(r = f.GetString(MutOdd, 2)) && IdentText) {
        std::string shown = Ident + StrLower(MutOdd);
        IdentText->SetOwnText(shown.c_str(), int32_t(shown.size()));
      }
    } else if (key == "VysOdd") {
      r = f.GetString(VysOdd, 6);
    } else if (key == "ExtParJsouExt") {
      int32_t v = 0;
      if (!(r = f.GetInt(v))) ExtParJsouExt = v != 0;
    } else if (key == "ExtParBreaks") {
      int32_t n = 0;
      // The boundaries belong to parts shown by extensions only.
      if (!ExtParJsouExt) r = f.ReportError(Cz("ExtParBreaks bez ExtParJsouExt=1"));
      else if (!(r = f.GetInt(n)) && (n < 0 || n > kMaxBreaks))
        r = f.ReportError(Cz("chybný počet ExtParBreaks ") + std::to_string(n));
      // The count has passed its range check here, so the cast cannot turn a negative number into
      // a huge size.
      if (!r) {
        PartBreaks.assign(size_t(n), 0.0f);
        // Kept as long as the list of boundaries, one empty place for each. The line "2, 50, 120"
        // gives two boundaries and two null extensions.
        PartExtensions.assign(size_t(n), nullptr);
        for (float& b : PartBreaks) {
          f.SkipBlanks();
          if ((r = f.Expect(",")) != 0) break;
          f.SkipBlanks();
          if ((r = f.GetFloat(b)) != 0) break;
        }
      }
    } else {
      r = f.ReportError(Cz("chybná proměnná ") + key);
    }
    if (r) return err = r;
    f.SkipBlanks();
  }
  // Mutation, scaling and explanations wait for the end of the block, because MutOdd and VysOdd
  // may stand after the contents they apply to.
  if (int r = f.EndBlock()) return err = r;
  if ((err = f.Expect(")")) != 0) return err;
  f.SkipBlanks();
  // Refused past the bound: the placing file is named by its reader, the
  // contents' own file here.
  if (ApplyMutation()) return err = f.ReportError(FilePath.empty() ? LibError() : FilePath + ": " + LibError());
  // Contents without a natural size give no scale.
  if (IsEmbryo()) {
    SetLibError(Cz("Volný oddíl ") + Ident + Cz(" je ve stavu zárodku !"));
    return err = 1;
  }
  // Needs the natural size, so it comes after the mutation and the check above.
  Recompute();
  // Points into GloVys itself, so a later change of that string makes the pointer stale.
  NoteNameList = GloVys.empty() ? nullptr : GloVys.c_str();
  return err = BuildExplanationText();
}

// The contents are put back to their original position for the writing and normalized again
// afterwards, even when the writing failed, so the object in memory stays as it was.
int TVykVodil::WriteBlock(TBufFil& f, int& err, bool styleDefs) {
  if (err) return err;
  // Inline contents are kept mutated: written, they would be mutated once
  // more when read.
  if (Inline && !MutOdd.empty()) {
    // Refused before the origin is touched, so nothing has to be undone.
    SetLibError(Cz("Volný oddíl ") + Ident + Cz(" s mutací nelze zapsat s vloženým obsahem !"));
    return err = 1;
  }
  RestoreOrigin();
  WriteInstanceKeys(f, err, styleDefs);
  NormalizeOrigin();
  return err;
}

// The order of the keys follows what ReadInstanceKeys needs: the version before the name, the
// contents before Renum and MutOdd, the extension switch before the boundaries.
int TVykVodil::WriteInstanceKeys(TBufFil& f, int& err, bool styleDefs) {
  if (err) return err;
  // The flag governs the opening line only; the closing bracket is written in either case.
  if (EdFlg & 4) f.PutLine("VODIL(", err);
  TVykObjekt::WriteBlock(f, err, styleDefs);
  if (Inline) {
    f.PutLine("  Value=", err);
    WriteContents(f, err, styleDefs);
  } else {
    // The version is taken from the file's extension: a path ending in .w03 gives 3. A path
    // without a readable version ends the writing with code 1 and sets no text.
    size_t dot = FilePath.rfind('.');
    int version = dot == std::string::npos ? -1 : VersionOfExtension(FilePath.substr(dot + 1));
    if (version < 0) return err = 1;
    f.PutLine("  VerVod=" + std::to_string(version), err);
    f.PutStringLine("  Ident=", StrUpper(FileStem(FilePath)), 256, err);
  }
  f.PutText("  Renum=", err);
  FieldTable.WriteRenum(f, err);
  f.PutIntLine("  Listu=", Listu, err);
  if (!MutOdd.empty()) f.PutStringLine("  MutOdd=", MutOdd, 2, err);
  if (!VysOdd.empty()) f.PutStringLine("  VysOdd=", VysOdd, 6, err);
  if (ExtParJsouExt) {
    f.PutLine("  ExtParJsouExt=1", err);
    // The count and its boundaries share one line, since the reader expects a comma after the
    // count and between the values.
    f.PutText("  ExtParBreaks=" + std::to_string(PartBreaks.size()), err);
    for (float b : PartBreaks) {
      f.PutText(", ", err);
      f.PutFloat(b, 4, err);
    }
    f.PutLine("", err);
  }
  f.PutLine("  *", err);
  return f.PutLine(")", err);
}

// Joins the chosen explanation and the explanations of the fields, in field order, into NoteText.
// The inner error numbers are not passed on: the result is 1 for any failure and 0 otherwise.
int TVykVodil::BuildExplanationText() {
  // The return value also tests LibError, so a text left from earlier must not count as a failure
  // of this call.
  ClearLibError();
  int error = 0;
  int32_t chosen = -1;
  if (VysOdd.empty()) {
    // With no name given the first explanation is taken; having none at all is no error. A given
    // name must be found.
    if (!Explanations.empty()) chosen = 0;
  } else {
    for (size_t i = 0; i < Explanations.size() && chosen < 0; ++i)
      if (Explanations[i].Ident == VysOdd) chosen = int32_t(i);
    if (chosen < 0) {
      SetLibError(Cz("Oddíl '") + Ident + Cz("' nelze načíst, neboť chybí vysvětlivka '") + VysOdd + "' !");
      error = 8;
    }
  }
  std::string text;
  if (!error && chosen >= 0) text = Explanations[size_t(chosen)].Text;
  for (int32_t n = 1; !error && n <= FieldTable.FieldCount(); ++n) {
    const std::string vysv = FieldTable.GetVysv(n);
    if (vysv.empty()) continue;
    // Tested before the text is appended, so a text over the limit never replaces NoteText.
    if (vysv.size() + text.size() + 1 > kExplanationLimit) {
      SetLibError(Cz("Chyba v oddílu ") + Ident + Cz(" ! Příliš velký objem vysvětlivek !"));
      error = 3;
      break;
    }
    text += vysv + "\r\n";
  }
  if (!error && !text.empty()) NoteText = text;
  // The text stays pending: the reader's caller shows it once.
  return error || !LibError().empty() ? 1 : 0;
}

// --- Smaller operations ---------------------------------------------------------------------------

std::string TVykVodil::YearText() const {
  // A year of four or more characters stands alone, and a shorter one is followed by the name:
  // "24" with Ident "a1" gives "24A1". With both empty the result is "RRXXX".
  std::string t = Rok.size() >= 4 ? Rok : !Rok.empty() ? Rok + Ident : "rr" + (Ident.empty() ? "xxx" : Ident);
  return StrUpper(t);
}

// Takes the pointer by reference so that the member itself becomes null. The text leaves the page
// before it is deleted, otherwise the page would keep a dangling entry.
void TVykVodil::RemoveHeaderText(TVykText*& text) {
  if (!text) return;
  if (TVykSetPage* page = InnerPage()) page->RemoveObject(text);
  delete text;
  text = nullptr;
}

// Brings the three header texts in line with their show flags: hidden ones are removed, missing
// ones created, and the wording of those shown is set anew.
void TVykVodil::UpdateHeaderTexts() {
  TVykSetPage* page = InnerPage();
  if (!Painter || !page) return;
  const std::string style = Painter->styles.empty() ? std::string() : Painter->styles[0].NAME;
  Painter->SelectStyle(style);
  float y = 10.0f;
  bool changed = false;
  struct Header {
    // A reference to the member, so creating or removing a text in the loop changes IdentText,
    // NazevText or RokText directly.
    TVykText*& text;
    uint16_t show;
    std::string value;
  } headers[] = {{IdentText, ShowIdent, Ident}, {NazevText, ShowNazev, Nazev}, {RokText, ShowRok, YearText()}};
  for (Header& h : headers) {
    if (!h.show) {
      if (h.text) {
        RemoveHeaderText(h.text);
        changed = true;
      }
      continue;
    }
    if (!h.text) {
      float w = 0, height = 0;
      // A copy, because the measuring call is given a writable buffer.
      std::string measured = h.value;
      Painter->MeasureText(w, height, measured.data(), int32_t(measured.size()));
      auto* t = new TVykText(10.0f, y, w + 2.0f, height + 2.0f, Painter, &page->format, style, 1, 1, h.value, 7, 0);
      // The box is the measured text plus 2 each way. Only a new text is placed at y; one already
      // on the page keeps its position.
      if (t->CtorFailed) {
        delete t;
        // Ends the whole loop, so the headers after this one are left as they are.
        break;
      }
      // Headers are changed while editing, which no step bound counts:
      // arranging the contents is not refused here.
      (void)page->InsertObject(t);
      h.text = t;
      changed = true;
    }
    h.text->SetOwnText(h.value.c_str(), int32_t(h.value.size()));
    // Only shown headers take up room: after a first one 5 high, a new second one starts at 10 + 5
    // + 2 = 17.
    y += h.text->YLen + 2.0f;
  }
  if (changed) Painter->changedMark = 1;
}

// Rebuilds the field table from the parts of the v-fields in page order and renumbers the parts to
// match. Fields that no such part shows are dropped.
int TVykVodil::CompactFieldTable() {
  TVykSetPage* page = InnerPage();
  if (!page) return 0;
  // Every part of a v-field shows its own field (a legend's text is its
  // field's): all of them are kept, numbered as the v-field's block numbers
  // them when read.
  std::vector<TPoleItem> kept;
  // Numbers start at 1, so the new size is the number of the field just added. Two parts that both
  // showed field 7 get separate copies, for instance 1 and 2. A number outside the table gets a
  // blank field instead of failing.
  auto keep = [&](int32_t& field) {
    kept.push_back(field >= 1 && field <= FieldTable.FieldCount() ? FieldTable.Field(field) : TPoleItem());
    field = int32_t(kept.size());
  };
  page->ForEach([&](TVykObjekt* o) {
    if (o->TypeLetter != 'V') return;
    auto* v = static_cast<TVykVpole*>(o);
    for (TVykText* t : v->TxtLeg)
      if (t) keep(t->FieldNo);
    if (v->KodLeg) keep(v->KodLeg->FieldNo);
    keep(v->FieldNo);
    // Starts at 1: the v-field's own number was kept just above, and entry 0 gets none here.
    for (size_t i = 1; i < v->OdpLeg.size(); ++i)
      if (v->OdpLeg[i]) keep(v->OdpLeg[i]->FieldNo);
    if (v->CisLeg) keep(v->CisLeg->FieldNo);
  });
  // Replaced only after the walk, because keep still copies from the old table by the old numbers.
  FieldTable.fields = std::move(kept);
  return 0;
}

// Gives each field shown by a text of a v-field the index of that text's style in the painter. If
// several texts show one field, the last one visited decides.
int TVykVodil::LinkVFieldStyles() {
  // Clears every link first, so a field that no v-field shows any longer does not keep an old
  // style; it stays at 65535.
  for (TPoleItem& item : FieldTable.fields) item.StylIndex = 65535;
  TVykSetPage* page = InnerPage();
  if (!page || !Painter) return 0;
  page->ForEach([&](TVykObjekt* o) {
    if (o->TypeLetter != 'V') return;
    auto* v = static_cast<TVykVpole*>(o);
    // Looked up once per v-field, as parts with the same style can share the result.
    const uint32_t own = uint32_t(Painter->FindStyle(v->Styl));
    auto link = [&](TVykText* t) {
      if (!t || t->FieldNo < 1 || t->FieldNo > FieldTable.FieldCount()) return;
      FieldTable.Field(t->FieldNo).StylIndex = t->Styl == v->Styl ? own : uint32_t(Painter->FindStyle(t->Styl));
    };
    for (TVykText* t : v->TxtLeg) link(t);
    link(v->KodLeg);
    for (TVykText* t : v->OdpLeg) link(t);
    link(v->CisLeg);
  });
  return 0;
}

// Without a page there is nothing to number, and the result is 0 in either case.
int TVykVodil::RenumberNotes() {
  if (TVykSetPage* page = InnerPage()) page->NumberFieldNotes(nullptr);
  return 0;
}

}  // namespace qvo::formlib
