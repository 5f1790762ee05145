#include "shell/qvoparam.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <map>

#include "common/buftext.h"
#include "common/failure.h"
#include "common/fileutil.h"
#include "common/filewrap.h"
#include "common/paths.h"
#include "common/scramble.h"
#include "platform/textname.h"
#include "platform/cp1250.h"
#include "platform/files.h"
#include "platform/uiport.h"
#include "shell/secretstore.h"

namespace qvo {

std::unique_ptr<TQvoParam> QvoParam;

namespace {
// The run's state writes have told that the copy "QVO.~pc" could not be
// refreshed; told again once a refresh has succeeded in between.
bool copyFailureShown = false;
// A state file read only in part that could not be set aside: no write may
// replace it, as it may hold the only copy of what was not read.
std::string unreadStateFile;
}  // namespace

TQvoParam& CreateProgramParams() {
  QvoParam = std::make_unique<TQvoParam>();
  copyFailureShown = false;
  unreadStateFile.clear();
  return *QvoParam;
}

void FreeProgramParams() { QvoParam.reset(); }

namespace {

std::string Cut(std::string_view text, size_t n) { return std::string(text.substr(0, n)); }

// The text's menu table: its size was a 16-bit byte count of 50-byte rows.
constexpr unsigned kMaxMenuTexts = 1310;

// The keys of the two files' formats, at the limits their readers take:
// a short text in apostrophes keeps at most 255 characters, a long one any.
constexpr int64_t kShort = int64_t(kMaxShortString);
constexpr KeySpec kStateKeys[] = {
    {"", "IcoProd", KeyKind::Apostrophe, kShort},
    {"", "SpecIco", KeyKind::Count, 65535, "*"},
    {"SpecIco", "Ico", KeyKind::Apostrophe, kShort},
    {"SpecIco", "JmPrimUl", KeyKind::Apostrophe, kShort},
    {"SpecIco", "PripExp", KeyKind::Apostrophe, kShort},
    {"SpecIco", "Vykazy", KeyKind::Apostrophe, kShort},
    {"SpecIco", "JmPoli", KeyKind::Apostrophe, 0},
    {"SpecIco", "HoPoli", KeyKind::Apostrophe, kShort},
    {"SpecIco", "IdPlus", KeyKind::Apostrophe, kShort},
    {"", "PorCisEx", KeyKind::Other, 0, nullptr, 0, "'T',2147483647"},
    {"", "FrgManual", KeyKind::Word, 0},
    {"", "FrgManDir", KeyKind::Apostrophe, kShort},
    {"", "FrgAutDir", KeyKind::Apostrophe, kShort},
    {"", "FrgDdeAppl", KeyKind::Apostrophe, kShort},
    {"", "FrgDdeService", KeyKind::Apostrophe, kShort},
    {"", "FrgDdeTopic", KeyKind::Apostrophe, kShort},
    {"", "FrgDdeItem", KeyKind::Apostrophe, kShort},
    {"", "ProxyBrat", KeyKind::Word, 0},
    {"", "ProxyServer", KeyKind::Apostrophe, kShort},
    {"", "ProxyPort", KeyKind::Long, 0},
    {"", "ProxyUser", KeyKind::Apostrophe, kShort},
    {"", "ProxyPass", KeyKind::Apostrophe, kShort},
};
constexpr int64_t kMaxIkvLines = 5;
constexpr KeySpec kConfigKeys[] = {
    {"", "Ico", KeyKind::Apostrophe, kShort},
    {"", "JeIndDist", KeyKind::Word, 0},
    {"", "Rocnik", KeyKind::Apostrophe, kShort},
    {"", "BatchId", KeyKind::Apostrophe, kShort},
    {"", "InkrBalUrl", KeyKind::Apostrophe, kShort},
    {"", "AktualUrl", KeyKind::Apostrophe, kShort},
    {"", "Uloh", KeyKind::Word, 0},
    {"", "Uloha", KeyKind::Other, 0, nullptr, 0, "'T','e','sep','x'"},
    {"", "SekUloha", KeyKind::Apostrophe, kShort},
    {"", "MenuTextu", KeyKind::Count, kMaxMenuTexts},
    {"", "MenuText", KeyKind::Other, 0, nullptr, 0, "'f','c'"},
    {"", "MSber", KeyKind::Apostrophe, kShort},
    {"", "Ikkd", KeyKind::Apostrophe, kShort},
    {"", "Ikv", KeyKind::Apostrophe, kShort, nullptr, kMaxIkvLines},
    {"", "Vykazy", KeyKind::Apostrophe, kShort},
    {"", "HoPoli", KeyKind::Apostrophe, kShort},
    {"", "IdPlus", KeyKind::Apostrophe, kShort},
    {"", "JmPoli", KeyKind::Apostrophe, 0},
    {"", "SlozkyIdVysv", KeyKind::Apostrophe, 0},
};

void SetErrorFormat(std::string_view utf8Before, std::string_view value, std::string_view utf8After) {
  SetErrorText(Cz(utf8Before) + std::string(value) + Cz(utf8After));
}

// Reads "," between two values of one item (blanks around it allowed).
bool ReadComma(TBufTextFile& f) {
  f.SkipWhiteSpace();
  if (f.Look() != ',') return false;
  f.Take();
  f.SkipWhiteSpace();
  return true;
}

std::string ProxySecretKey(const TQvoParam& p) { return "proxy " + p.ProxyServer + " " + p.ProxyUser; }

}  // namespace

std::span<const KeySpec> StateFileKeys() { return kStateKeys; }
std::span<const KeySpec> ProgramConfigKeys() { return kConfigKeys; }

namespace {

// Rows keep the IČO cut to 8, so the comparison uses the same cut: an
// over-long IČO then meets its own row instead of doubling it.
void FillRespondent(TQvoRespondent& row, std::string key, std::string_view taskName, std::string_view exportCode,
                    std::string_view vykazy, std::string_view jmPoli, std::string_view hoPoli,
                    std::string_view idPlus) {
  row.Ico = std::move(key);
  row.TaskName = Cut(taskName, 17);
  row.ExportCode = Cut(exportCode, 2);
  row.Vykazy = std::string(vykazy);
  row.JmPoli = std::string(jmPoli);
  row.HoPoli = std::string(hoPoli);
  row.IdPlus = std::string(idPlus);
}

// The respondent rows by IČO and IdPlus, for a reader that adds a row for
// each block of its file: the first row of each pair is the one
// AddRespondent's search would meet, found without walking the rows.
class RespondentRows {
 public:
  explicit RespondentRows(TQvoParam& p) : p_(p) {
    for (size_t i = 0; i < p.Respondents.size(); ++i)
      rows_.emplace(std::make_pair(p.Respondents[i].Ico, p.Respondents[i].IdPlus), i);
  }
  void Add(std::string_view ico, std::string_view taskName, std::string_view exportCode, std::string_view vykazy,
           std::string_view jmPoli, std::string_view hoPoli, std::string_view idPlus) {
    std::string key = Cut(ico, 8);
    auto [it, added] = rows_.emplace(std::make_pair(key, std::string(idPlus)), p_.Respondents.size());
    if (added) p_.Respondents.emplace_back();
    FillRespondent(p_.Respondents[it->second], std::move(key), taskName, exportCode, vykazy, jmPoli, hoPoli, idPlus);
  }

 private:
  TQvoParam& p_;
  std::map<std::pair<std::string, std::string>, size_t> rows_;
};

}  // namespace

void AddRespondent(std::string_view ico, std::string_view taskName, std::string_view exportCode,
                   std::string_view vykazy, std::string_view jmPoli, std::string_view hoPoli,
                   std::string_view idPlus) {
  if (!QvoParam) return;
  std::string key = Cut(ico, 8);
  TQvoRespondent* row = nullptr;
  for (auto& r : QvoParam->Respondents)
    if (r.Ico == key && r.IdPlus == idPlus) {
      row = &r;
      break;
    }
  if (!row) row = &QvoParam->Respondents.emplace_back();
  FillRespondent(*row, std::move(key), taskName, exportCode, vykazy, jmPoli, hoPoli, idPlus);
}

bool ReadProgramConfig(std::string_view path) {
  ErrorText.clear();
  if (!QvoParam) CreateProgramParams();
  TQvoParam& p = *QvoParam;
  std::string resolved = platform::ResolvePath(path);
  if (!platform::FileExists(resolved)) {
    SetErrorFormat("Konfigurační soubor '", path, "' nebyl nalezen !");
    return false;
  }
  TBufTextFile f(resolved, nullptr);
  f.displayName = std::string(path);
  f.OpenBufFile(kBufModeReadOnly);

  // The current respondent block; everything but the IČO carries over.
  std::string ico, task, ext, vykazy, jmPoli, hoPoli, idPlus;
  bool ulohaSeen = false;
  int menuTextLines = 0;
  int ikvLines = 0;
  bool menuOverrun = false;
  RespondentRows rows(p);
  auto completeBlock = [&] {
    if (ico.empty()) return;
    if (!ulohaSeen && p.Tasks.size() == 1) {
      task = p.Tasks[0].Name;
      ext = p.Tasks[0].ExportExt;
    }
    rows.Add(ico, task, ext, vykazy, jmPoli, hoPoli, idPlus);
    ico.clear();
  };

  while (ErrorText.empty() && f.IsOpen()) {
    f.SkipWhiteSpace();
    if (!ErrorText.empty() || !f.More()) break;
    std::string key;
    f.ReadKeyName(key);
    key = Cut(key, 32);
    if (!ErrorText.empty()) break;
    std::string text;
    if (key == "Ico") {
      f.ReadApostrophStr(text);
      if (!ErrorText.empty()) break;
      completeBlock();
      ico = Cut(text, 8);
    } else if (key == "JeIndDist") {
      uint16_t n = f.ReadDecimalWord();
      if (ErrorText.empty()) p.JeIndDist = n;
    } else if (key == "Rocnik") {
      f.ReadApostrophStr(text);
      p.Rocnik = Cut(text, 4);
    } else if (key == "BatchId") {
      f.ReadApostrophStr(text);
      p.BatchId = Cut(text, 32);
    } else if (key == "InkrBalUrl") {
      f.ReadApostrophStr(text);
      if (!ErrorText.empty()) break;
      p.InkrBalUrl = text;
      if (text.rfind("file://", 0) == 0) {
        std::string rest = text.substr(7);
        size_t comma = rest.find(',');
        if (comma == std::string::npos) {
          SetErrorFormat("Chybný tvar URL='", text, "' !");
          break;
        }
        // Both names stay whole: cut to an old length they would name no file.
        // Blanks around the comma are the writer's layout: a file's name
        // never ends in one.
        p.SampleFileName = rest.substr(0, comma);
        p.SampleArchiveName = rest.substr(comma + 1);
        TrimBlanks(p.SampleFileName);
        TrimBlanks(p.SampleArchiveName);
        p.SampleMode = true;
      }
    } else if (key == "AktualUrl") {
      f.ReadApostrophStr(text);
      if (text.empty() || text.back() != '/') text += '/';
      // Kept whole: cut, the address would lose the '/' its folders follow.
      p.AktualUrl = text;
    } else if (key == "Uloh") {
      f.ReadDecimalWord();
    } else if (key == "Uloha") {
      std::string name, e, third, fourth;
      f.ReadApostrophStr(name);
      if (!ReadComma(f) && ErrorText.empty()) f.ReportTextError(true);
      f.ReadApostrophStr(e);
      if (!ReadComma(f) && ErrorText.empty()) f.ReportTextError(true);
      f.ReadApostrophStr(third);
      if (ErrorText.empty() && ReadComma(f)) f.ReadApostrophStr(fourth);
      if (!ErrorText.empty()) break;
      name = Cut(name, 17);
      TQvoTaskRow* row = nullptr;
      for (auto& r : p.Tasks)
        if (r.Name == name) {
          row = &r;
          break;
        }
      if (!row) {
        row = &p.Tasks.emplace_back();
        row->Name = name;
      }
      row->Primary = 1;
      row->ExportExt = Cut(e, 2);
      row->SepExport = third == "sep";
      row->Fourth = fourth;
      task = name;
      ext = row->ExportExt;
      ulohaSeen = true;
    } else if (key == "SekUloha") {
      f.ReadApostrophStr(text);
      if (!ErrorText.empty()) break;
      std::string name = Cut(text, 17);
      bool known = false;
      for (auto& r : p.Tasks) known = known || r.Name == name;
      if (!known) {
        auto& row = p.Tasks.emplace_back();
        row.Name = name;
        row.Primary = 0;
      }
    } else if (key == "MenuTextu") {
      uint16_t n = f.ReadDecimalWord();
      if (!ErrorText.empty()) break;
      if (n > kMaxMenuTexts) {
        menuOverrun = true;
        break;
      }
      p.MenuTexts.assign(n, TQvoMenuText{});
      p.MenuTextCount = n;
    } else if (key == "MenuText") {
      std::string name, caption;
      f.ReadApostrophStr(name);
      if (!ReadComma(f) && ErrorText.empty()) f.ReportTextError(true);
      f.ReadApostrophStr(caption);
      if (!ErrorText.empty()) break;
      ++menuTextLines;
      if (menuTextLines > p.MenuTextCount) {
        menuOverrun = true;
        break;
      }
      // The file name stays whole: cut to an old length it would name no file.
      p.MenuTexts[menuTextLines - 1] = {name, Cut(caption, 36)};
    } else if (key == "MSber" || key == "Ikkd") {
      f.ReadApostrophStr(text);
    } else if (key == "Ikv") {
      f.ReadApostrophStr(text);
      if (ErrorText.empty() && ++ikvLines > kMaxIkvLines) {
        SetErrorText(NamedText(Cz("Konfigurační soubor "), path, Cz(" obsahuje příliš mnoho kódů IKV !")));
        break;
      }
    } else if (key == "Vykazy") {
      f.ReadApostrophStr(vykazy);
    } else if (key == "HoPoli") {
      f.ReadApostrophStr(hoPoli);
    } else if (key == "IdPlus") {
      f.ReadApostrophStr(idPlus);
    } else if (key == "JmPoli") {
      f.ReadApostrophLongStr(jmPoli);
    } else if (key == "SlozkyIdVysv") {
      f.ReadApostrophHexStr(text);
      if (ErrorText.empty()) p.SlozkyIdVysv = text;
    } else {
      SetErrorFormat("Neznámá proměnná '", key, "' v konfiguračním souboru !");
      break;
    }
  }
  // The block read before an overrun is handed over; the overrun's message follows.
  if (ErrorText.empty()) completeBlock();
  f.CloseBufFile();
  if (menuOverrun && ErrorText.empty()) SetErrorTextCz("Vnitřní nekonzistence konfiguračního souboru !");
  if (!ErrorText.empty()) {
    ShowErrorBox(ErrorText);
    return false;
  }
  return true;
}

namespace {

// The box of a state file read only in part (ErrorText the reader's
// failure). The next writes of the state would replace the file and then
// its copy with what was read, losing what stood after the damage: the
// file is set aside first, under a name the box gives.
std::string StateReadFailure(const std::string& path, bool named) {
  std::string reason = ErrorText;
  if (!named) reason = NamedText(reason + Cz(" Soubor "), path, ".");
  const std::string aside = platform::RenameAsideAsBad(path);
  std::string after;
  if (!aside.empty()) {
    after = NamedText(Cz(" Stavový soubor byl uschován jako "), ExtractNamePart(aside), Cz(" ve stejné složce."));
  } else {
    unreadStateFile = path;
    after = Cz(" Soubor nelze uschovat stranou, proto nebude přepsán.");
  }
  // The names give way, not the reason or what became of the file.
  return FitShortText(reason + after);
}

}  // namespace

bool ReadStateFile() {
  ErrorText.clear();
  if (!QvoParam) CreateProgramParams();
  TQvoParam& p = *QvoParam;
  std::string path = platform::ResolvePath(UserFolder + "QVO.PCF");
  if (!platform::FileExists(path)) {
    if (!p.Respondents.empty()) WriteStateFile();
    return true;
  }
  TBufTextFile f(path, nullptr);
  f.OpenBufFile(kBufModeReadOnly);
  bool passwordInFile = false;
  // The reader's own texts name the file; those of unknown keys do not.
  bool named = true;
  // Entry texts start empty and carry over from one entry to the next.
  std::string eIco, eTask, eExp, eVykazy, eJmPoli, eHoPoli, eIdPlus;
  RespondentRows rows(p);
  // A key of the file read where an entry was to start: the entries ended
  // before their count.
  std::string nextKey;
  unsigned announced = 0, found = 0;
  while (ErrorText.empty() && f.IsOpen()) {
    std::string key, text;
    if (!nextKey.empty()) {
      key = std::move(nextKey);
      nextKey.clear();
    } else {
      f.SkipWhiteSpace();
      if (!ErrorText.empty() || !f.More()) break;
      f.ReadKeyName(key);
      key = Cut(key, 32);
      if (!ErrorText.empty()) break;
    }
    if (key == "IcoProd") {
      f.ReadApostrophStr(text);
      p.IcoProd = Cut(text, 8);
    } else if (key == "SpecIco") {
      uint16_t n = f.ReadDecimalWord();
      for (unsigned i = 0; i < n && ErrorText.empty(); ++i) {
        // IdPlus identifies the row with the IČO, and files written before it
        // was always written omit it when empty: it never carries over.
        eIdPlus.clear();
        bool keyed = false, ended = false;
        for (;;) {
          f.SkipWhiteSpace();
          if (!ErrorText.empty()) break;
          if (!f.More()) break;
          if (f.Look() == '*') {
            f.Take();
            ended = true;
            break;
          }
          std::string k;
          f.ReadKeyName(k);
          if (!ErrorText.empty()) break;
          static const char* const kEntryKeys[] = {"Ico", "JmPrimUl", "PripExp", "Vykazy", "JmPoli", "HoPoli", "IdPlus"};
          if (!keyed && std::find(std::begin(kEntryKeys), std::end(kEntryKeys), k) == std::end(kEntryKeys)) {
            nextKey = Cut(k, 32);
            break;
          }
          keyed = true;
          if (k == "Ico") {
            f.ReadApostrophStr(text);
            eIco = Cut(text, 16);
          } else if (k == "JmPrimUl") {
            f.ReadApostrophStr(text);
            eTask = Cut(text, 17);  // as long as the row keeps it
          } else if (k == "PripExp") {
            f.ReadApostrophStr(text);
            eExp = Cut(text, 16);
          } else if (k == "Vykazy") {
            f.ReadApostrophStr(eVykazy);
          } else if (k == "JmPoli") {
            f.ReadApostrophLongStr(eJmPoli);
          } else if (k == "HoPoli") {
            f.ReadApostrophStr(eHoPoli);
          } else if (k == "IdPlus") {
            f.ReadApostrophStr(eIdPlus);
          } else {
            SetErrorText(Cz("Neznámá proměnná ") + Cut(k, 32) + Cz(" v PCF-souboru !"));
            named = false;
          }
        }
        if (!ErrorText.empty()) break;
        // An entry that is not there (the file or the entries end before the
        // count) would repeat the one before it or make a respondent without
        // an IČO, and one the file ends inside (cut short, or zeros where its
        // end was) may lack the IdPlus that tells it from another: the count
        // is not believed.
        if (!ended) {
          announced = n;
          found = i;
          break;
        }
        rows.Add(eIco, eTask, eExp, eVykazy, eJmPoli, eHoPoli, eIdPlus);
      }
    } else if (key == "PorCisEx") {
      if (f.Look() == '\'') {
        f.ReadApostrophStr(text);
        if (!ReadComma(f) && ErrorText.empty()) f.ReportTextError(true);
        int32_t n = f.ReadSignedLong();
        if (!ErrorText.empty()) break;
        for (auto& r : p.Tasks)
          if (r.Name == text) {
            r.PorCisEx = n;
            break;
          }
      } else {
        int32_t n = f.ReadSignedLong();
        if (!ErrorText.empty()) break;
        for (auto& r : p.Tasks) r.PorCisEx = n;
      }
    } else if (key == "FrgManual") {
      uint16_t n = f.ReadDecimalWord();
      if (ErrorText.empty()) p.FrgManual = n > 0;
    } else if (key == "FrgManDir") {
      f.ReadApostrophStr(p.FrgManDir);
    } else if (key == "FrgAutDir") {
      f.ReadApostrophStr(p.FrgAutDir);
    } else if (key == "FrgDdeAppl") {
      f.ReadApostrophStr(p.FrgDdeAppl);
    } else if (key == "FrgDdeService") {
      f.ReadApostrophStr(text);
      p.FrgDdeService = Cut(text, 64);
    } else if (key == "FrgDdeTopic") {
      f.ReadApostrophStr(text);
      p.FrgDdeTopic = Cut(text, 64);
    } else if (key == "FrgDdeItem") {
      f.ReadApostrophStr(text);
      p.FrgDdeItem = Cut(text, 64);
    } else if (key == "ProxyBrat") {
      uint16_t n = f.ReadDecimalWord();
      if (ErrorText.empty()) p.ProxyBrat = n > 0;
    } else if (key == "ProxyServer") {
      f.ReadApostrophStr(p.ProxyServer);
    } else if (key == "ProxyUser") {
      f.ReadApostrophStr(p.ProxyUser);
    } else if (key == "ProxyPort") {
      int32_t n = f.ReadSignedLong();
      if (ErrorText.empty()) p.ProxyPort = n;
    } else if (key == "ProxyPass") {
      f.ReadApostrophStr(text);
      if (ErrorText.empty()) {
        p.ProxyPass = UnscrambleFromHex(text);
        p.ProxyPassInFile = text;
        passwordInFile = true;
      }
    } else {
      SetErrorFormat("Neznámá proměnná '", key, "' ve stavovém souboru !");
      named = false;
    }
  }
  f.CloseBufFile();
  if (!ErrorText.empty()) {
    ShowErrorBox(StateReadFailure(path, named));
    ErrorText.clear();
    return false;
  }
  if (announced > found)
    ShowErrorBox(NamedText(Cz("Stavový soubor "), path,
                           Cz(" ohlašuje ") + std::to_string(announced) + Cz(" respondentů, obsahuje však jen ") +
                               std::to_string(found) + Cz(". Chybějící respondenti nebyli převzati.")));
  if (passwordInFile) {
    // The file kept the password in a reversible scramble: it moves to the
    // secret store and the file is written again without it. Only a store
    // that outlives the program may take it: otherwise the file keeps it as
    // it stands, rather than it being lost at the end of the run.
    const bool moved = p.ProxyPass.empty() || (Secrets().Lasting() && Secrets().Store(ProxySecretKey(p), p.ProxyPass));
    if (moved) {
      p.ProxyPassInFile.clear();
      WriteStateFile();
    }
  }
  return true;
}

std::string FormatStateFile(const TQvoParam& p) {
  std::string out;
  auto quoted = [](std::string_view v) {
    std::string s = "'";
    for (char c : v) {
      s += c;
      if (c == '\'') s += '\'';
    }
    return s + "'";
  };
  auto line = [&](std::string_view key, const std::string& value) {
    out += key;
    out += value;
    out += "\r\n";
  };
  line("IcoProd=", quoted(p.IcoProd));
  if (!p.Respondents.empty()) {
    line("SpecIco=", std::to_string(p.Respondents.size()));
    for (const auto& r : p.Respondents) {
      line("  Ico=", quoted(r.Ico));
      line("  JmPrimUl=", quoted(r.TaskName));
      line("  PripExp=", quoted(r.ExportCode));
      line("  Vykazy=", quoted(r.Vykazy));
      line("  JmPoli=", quoted(r.JmPoli));
      line("  HoPoli=", quoted(r.HoPoli));
      // Always, also when empty: the reader carries an omitted key over
      // from the entry before.
      line("  IdPlus=", quoted(r.IdPlus));
      line("  *", "");
    }
  }
  for (const auto& t : p.Tasks) line("PorCisEx=", quoted(t.Name) + "," + std::to_string(t.PorCisEx));
  line("FrgManual=", p.FrgManual ? "1" : "0");
  line("FrgManDir=", quoted(p.FrgManDir));
  line("FrgAutDir=", quoted(p.FrgAutDir));
  line("FrgDdeAppl=", quoted(p.FrgDdeAppl));
  line("FrgDdeService=", quoted(p.FrgDdeService));
  line("FrgDdeTopic=", quoted(p.FrgDdeTopic));
  line("FrgDdeItem=", quoted(p.FrgDdeItem));
  line("ProxyBrat=", p.ProxyBrat ? "1" : "0");
  line("ProxyServer=", quoted(p.ProxyServer));
  line("ProxyPort=", std::to_string(p.ProxyPort));
  line("ProxyUser=", quoted(p.ProxyUser));
  // The password lives in the secret store; only one that no lasting store
  // took stays in the file, as it was read.
  if (!p.ProxyPassInFile.empty()) line("ProxyPass=", quoted(p.ProxyPassInFile));
  return out;
}

namespace {

using platform::ReadWholeFile;

// The old state file without its "ProxyPass" item, so that the kept copy
// holds no password either.
std::string WithoutPassword(const std::string& text) {
  std::string out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    end = end == std::string::npos ? text.size() : end + 1;
    std::string_view line(text.data() + pos, end - pos);
    size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (line.substr(i).rfind("ProxyPass", 0) != 0) out += line;
    pos = end;
  }
  return out;
}

// Complete or not at all, readable by the user alone from its first byte.
bool WritePrivate(const std::string& path, std::string_view data) {
  return platform::ReplaceFileContents(path, data, 0600);
}

void SetWriteError(const std::string& path) {
  int code = platform::DosErrorFromErrno(errno, path);
  SetFileErrorText(Cz("zápisu"), path, code ? code : platform::kDosDiskWrite);
}

}  // namespace

std::string QuotedValueRefusal(std::string_view key, std::string_view value, size_t limit) {
  if (value.find_first_of(std::string_view("\r\n\0\x1a", 4)) != std::string_view::npos)
    return Cz("Hodnota ") + std::string(key) + Cz(" obsahuje konec řádku nebo řídicí znak, který soubor nepřenese.");
  if (limit && value.size() > limit)
    return Cz("Hodnota ") + std::string(key) + Cz(" je delší než ") + std::to_string(limit) +
           Cz(" znaků, které soubor přenese.");
  return {};
}

std::string UnwritableStateText(const TQvoParam& p) {
  std::string refusal;
  auto check = [&](std::string_view key, std::string_view value, size_t limit) {
    if (refusal.empty()) refusal = QuotedValueRefusal(key, value, limit);
  };
  check("IcoProd", p.IcoProd, 8);
  for (const auto& r : p.Respondents) {
    check("Ico", r.Ico, 8);
    check("JmPrimUl", r.TaskName, 17);
    check("PripExp", r.ExportCode, 2);
    check("Vykazy", r.Vykazy, kMaxShortString);
    check("JmPoli", r.JmPoli, 0);
    check("HoPoli", r.HoPoli, kMaxShortString);
    check("IdPlus", r.IdPlus, kMaxShortString);
  }
  for (const auto& t : p.Tasks) check("PorCisEx", t.Name, kMaxShortString);
  check("FrgManDir", p.FrgManDir, kMaxShortString);
  check("FrgAutDir", p.FrgAutDir, kMaxShortString);
  check("FrgDdeAppl", p.FrgDdeAppl, kMaxShortString);
  check("FrgDdeService", p.FrgDdeService, 64);
  check("FrgDdeTopic", p.FrgDdeTopic, 64);
  check("FrgDdeItem", p.FrgDdeItem, 64);
  check("ProxyServer", p.ProxyServer, kMaxShortString);
  check("ProxyUser", p.ProxyUser, kMaxShortString);
  check("ProxyPass", p.ProxyPassInFile, kMaxShortString);
  if (!refusal.empty()) refusal += Cz(" Stavový soubor nebyl zapsán !");
  return refusal;
}

bool WriteStateFile() {
  ErrorText.clear();
  if (!QvoParam) return false;
  std::string path = platform::ResolvePath(UserFolder + "QVO.PCF");
  std::string name = platform::FileExists(path) ? path : UserFolder + "QVO.PCF";
  // A text the next start would refuse or read otherwise: nothing is
  // written, the file stays as it was.
  ErrorText = UnwritableStateText(*QvoParam);
  // A file read only in part is replaced only once it is kept aside.
  if (ErrorText.empty() && !unreadStateFile.empty() && platform::FileExists(unreadStateFile)) {
    if (platform::RenameAsideAsBad(unreadStateFile).empty())
      SetErrorText(NamedText(Cz("Stavový soubor "), unreadStateFile,
                             Cz(" nebyl přečten celý a nelze jej uschovat stranou. Nový stav nebyl zapsán !")));
    else
      unreadStateFile.clear();
  }
  // The new file is made whole beside the old one first: a file that cannot
  // be written leaves the copy of the earlier state as it was too.
  platform::TWholeFile file;
  if (ErrorText.empty() && !(file.Create(name, 0600) && file.Write(FormatStateFile(*QvoParam)))) {
    const int e = errno;
    file.Abandon();
    errno = e;
    SetWriteError(name);
  }
  // The copy of the state before is a convenience: one that cannot be
  // refreshed (marked read-only, say) does not stop the new state, since
  // the file it would copy stays whole until the new one replaces it.
  std::string copyError;
  if (ErrorText.empty() && platform::FileExists(path)) {
    std::string old;
    std::string oldCopy = platform::ResolvePath(SetFileExt(path, "~pc"));
    if (!ReadWholeFile(path, old) || !WritePrivate(oldCopy, WithoutPassword(old))) {
      SetWriteError(oldCopy);
      copyError = ErrorText;
      ErrorText.clear();
    }
  }
  if (ErrorText.empty() && !file.Commit()) SetWriteError(name);
  if (!ErrorText.empty()) {
    ShowErrorBox(ErrorText);
    ErrorText.clear();
    return false;
  }
  // Told once a run, not at every write of the state an export makes.
  if (!copyError.empty() && !copyFailureShown) {
    copyFailureShown = true;
    ShowErrorBox(copyError + Cz(" Nový stav byl přesto zapsán, kopie zůstává ze staršího stavu."));
  }
  if (copyError.empty()) copyFailureShown = false;
  return true;
}

std::string ObtainProxyPassword() {
  if (!QvoParam) return {};
  TQvoParam& p = *QvoParam;
  if (!p.ProxyPass.empty()) return p.ProxyPass;
  if (auto stored = Secrets().Lookup(ProxySecretKey(p))) {
    p.ProxyPass = *stored;
    return p.ProxyPass;
  }
  ui::PasswordRequest request;
  request.caption = Cz("Heslo pro proxy server");
  request.minLength = 0;
  request.maxLength = 255;
  auto typed = ui::Ui().AskPassword(request);
  if (!typed) return {};
  SetProxyPassword(*typed);
  return p.ProxyPass;
}

void SetProxyPassword(std::string_view password) {
  if (!QvoParam) return;
  TQvoParam& p = *QvoParam;
  p.ProxyPass = std::string(password);
  bool lasting = false;
  if (password.empty())
    Secrets().Forget(ProxySecretKey(p));
  else
    lasting = Secrets().Store(ProxySecretKey(p), p.ProxyPass) && Secrets().Lasting();
  // The file's copy goes once a lasting store holds the password, or when
  // another password replaces it; the same one confirmed again stays.
  if (!p.ProxyPassInFile.empty() && (lasting || UnscrambleFromHex(p.ProxyPassInFile) != password))
    p.ProxyPassInFile.clear();
}

}  // namespace qvo
