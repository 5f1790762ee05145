#include "shell/install.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <tuple>

#include "common/ask.h"
#include "common/dialogs.h"
#include "common/failure.h"
#include "common/workbudget.h"
#include "common/fileutil.h"
#include "common/paths.h"
#include "common/strutil.h"
#include "platform/textname.h"
#include "platform/cp1250.h"
#include "platform/files.h"
#include "platform/uiport.h"
#include "platform/unzip.h"
#include "shell/boxes.h"
#include "shell/download.h"
#include "shell/ports.h"
#include "shell/qvoparam.h"
#include "shell/secretstore.h"
#include "shell/startup.h"

namespace qvo {
namespace {

std::string UserDir() {
  std::string f = UserFolder;
  if (!f.empty() && f.back() != '/') f += '/';
  return f;
}

// The regular files of the user folder whose names match Mask, sorted.
std::vector<std::string> UserFiles(const std::string& mask) {
  std::vector<std::string> names;
  std::string folder = UserDir();
  DIR* d = ::opendir(platform::PathToOs(folder.empty() ? "." : folder).c_str());
  if (!d) return names;
  while (dirent* e = ::readdir(d)) {
    std::string n = platform::PathFromOs(e->d_name);
    struct stat st;
    if (!MatchDosWildcard(mask, n)) continue;
    if (::lstat(platform::PathToOs(folder + n).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    names.push_back(n);
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

std::string WithExtension(const std::string& name, const std::string& ext) {
  size_t dot = name.rfind('.');
  return (dot == std::string::npos ? name : name.substr(0, dot)) + "." + ext;
}

// Changes a file's name; an existing file of the new name (in any case) is
// deleted first. False when the change cannot be made.
bool ReplaceRename(const std::string& from, const std::string& to) {
  std::string existing = platform::ResolvePath(to);
  if (platform::FileExists(existing)) ::unlink(platform::PathToOs(existing).c_str());
  return platform::RenameNoReplace(from, to);
}

std::string RenameErrorText(const std::string& from, const std::string& to) {
  return NamedText(NamedText(Cz("Chyba přejmenování souboru "), from, Cz(" na ")), to, " !");
}

// Splits at every Sep.
std::vector<std::string> Split(const std::string& text, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i)
    if (i == text.size() || text[i] == sep) {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  return parts;
}

std::string Quoted(const std::string& value) {
  std::string out = "'";
  for (char c : value) {
    out += c;
    if (c == '\'') out += '\'';  // doubled: a value cannot end itself and add keys
  }
  return out + "'";
}

// Repeats a question that the user closed without answering.
bool AskUntilAnswered(const std::string& question) {
  bool cancelled = true;
  bool yes = false;
  while (cancelled) yes = AskYesNo(0, 0, question, "", "", true, cancelled);
  return yes;
}

bool ExtractPackage(const std::string& path, int& code) {
  platform::ExtractResult r = platform::ExtractArchive(path, UserDir());
  code = r.code;
  if (r.code == platform::kUnzipOk) return true;
  // A member refused (a name leaving the folder, two names that would be one
  // file) or damaged is named as the archive reader names it.
  if (r.code == platform::kUnzipDamaged && !r.member.empty()) {
    ShowErrorBox(platform::MemberFailureText(path, r.member, platform::UnzipErrorText(r.code)));
    return false;
  }
  // The archive's own Czech words for what failed ("Chyba CRC-kódu !"),
  // before the caller's box with the number.
  constexpr unsigned kErrorBoxStyle = 0x10;  // OK, error icon
  int result = 0;
  std::string text;
  platform::UnzipMessageCallback(11, kErrorBoxStyle, result, text, 0, r.code);
  return false;
}

}  // namespace

bool AskProducerIco() {
  if (!QvoParam) CreateProgramParams();
  TQvoParam& p = *QvoParam;
  while (true) {
    p.IcoProd.clear();
    std::string answer;
    bool cancelled = false;
    AskInput(Cz("Zadejte IČO pořizovatele výkazů :"), 8, answer, cancelled, 8);
    if (cancelled) {
      ShowErrorBox(Cz("Odmítnutím zadat IČO program končí !"));
      return false;
    }
    answer = TrimCtl(answer);
    if (answer.size() != 8) {
      ShowErrorBox(Cz("IČO musí mít právě 8 míst !"));
      continue;
    }
    if (!CheckIco(answer)) {
      ShowErrorBox(Cz("Zadané IČO neprošlo kontrolou na modulo11 !"));
      continue;
    }
    p.IcoProd = answer;
    std::string again;
    AskInput(Cz("Opakujte zadání IČO pro kontrolu :"), 8, again, cancelled, 8);
    if (cancelled) {
      p.IcoProd.clear();
      ShowErrorBox(Cz("Odmítnutím zadat IČO program končí !"));
      return false;
    }
    if (TrimCtl(again) != p.IcoProd) {
      ShowErrorBox(Cz("Kontrolní zadání nesouhlasí, proces zjišťování IČO bude zopakován !"));
      continue;
    }
    PumpMessages();
    return true;
  }
}

std::string AskRespondentIco(const std::string& text) {
  static std::string previous;
  std::string answer = previous;
  while (true) {
    std::string prompt = Cz("Zadejte IČO ") + text + "\r" + Cz("(zadejte jediné IČO nebo proces ") +
                         Cz("zadávání ukončete stiskem tlačítka Storno)");
    if (!AskLongInput(Cz("Odpovězte, prosím :"), prompt, 8, 8, answer)) return "";
    previous = answer;
    std::string ico = TrimCtl(answer);
    if (ico.empty()) return "";
    if (ico.size() < 8) ico.insert(0, 8 - ico.size(), '0');
    if (CheckIco(ico)) return ico;
    ShowErrorBox(Cz("Zadané IČO neprošlo kontrolou na modulo11 !"));
  }
}

namespace {

// A file's bytes, or that it is not there, to be put back as they were; one
// that is there but could not be read is left alone.
struct TKeptFile {
  enum { Absent, Kept, Unread } state = Unread;
  std::string path;
  std::string bytes;
};

TKeptFile KeepFile(const std::string& path) {
  TKeptFile k;
  k.path = platform::ResolvePath(path);
  const std::string os = platform::PathToOs(k.path);
  struct stat st {};
  // Absent only when no name stands there; a link is read through to its
  // file, and one that leads nowhere is left alone.
  if (::lstat(os.c_str(), &st) != 0)
    k.state = errno == ENOENT ? TKeptFile::Absent : TKeptFile::Unread;
  else if (::stat(os.c_str(), &st) == 0 && S_ISREG(st.st_mode) && platform::ReadWholeFile(k.path, k.bytes))
    k.state = TKeptFile::Kept;
  return k;
}

void PutBack(const TKeptFile& k) {
  if (k.state == TKeptFile::Kept)
    platform::ReplaceFileContents(k.path, k.bytes, 0600);
  else if (k.state == TKeptFile::Absent)
    ::unlink(platform::PathToOs(k.path).c_str());
}

}  // namespace

bool InstallTaskPackages() {
  if (!QvoParam) CreateProgramParams();
  // An unpacking stopped by a crash left its private staging folder.
  platform::RemoveStaleStaging(UserDir());
  bool first = true;
  // The state and its old copy before the state starts afresh: a first
  // package that cannot be unpacked keeps its name and is tried at every
  // start, and each try would otherwise leave an almost empty state and
  // then make it the old copy too, the respondents and export numbers in
  // neither file.
  std::vector<TKeptFile> kept;
  for (const std::string& name : UserFiles("ULOHY*.ZIP")) {
    const bool firstPackage = first;
    if (first) {
      if (!AskProducerIco()) return false;
      const std::string state = platform::ResolvePath(UserDir() + "QVO.PCF");
      kept = {KeepFile(state), KeepFile(SetFileExt(state, "~pc"))};
      WriteStateFile();
      first = false;
    }
    std::string path = UserDir() + name;
    int code = 0;
    if (!ExtractPackage(path, code)) {
      if (firstPackage)
        for (const TKeptFile& k : kept) PutBack(k);
      char text[64];
      std::snprintf(text, sizeof text, "%d", code);
      SetErrorText(Cz("Chyba extrakce úloh č. ") + text + " !");
      return false;
    }
    std::string done = UserDir() + WithExtension(name, "~ZI");
    if (!ReplaceRename(path, done)) {
      // Left under its name it would be unpacked again at every start.
      SetErrorText(RenameErrorText(path, done));
      return false;
    }
  }
  return true;
}

bool InstallRespondents() {
  if (!QvoParam) CreateProgramParams();
  while (true) {
    int added = 0;
    // Respondent files.
    for (const std::string& name : UserFiles("*.zic")) {
      std::string from = UserDir() + name;
      std::string to = UserDir() + WithExtension(name, "cfg");
      if (!platform::RenameNoReplace(from, to) && !ReplaceRename(from, to)) {
        ShowBox(Cz("Chyba :"), RenameErrorText(from, to), ui::Icon::Error);
        continue;
      }
      if (ReadProgramConfig(to)) {
        ++added;
      } else {
        std::string ico = name.substr(0, name.rfind('.'));
        ShowBox(Cz("Chyba :"),
                Cz("Vzhledem k chybě ") + ErrorText + Cz(" při přidávání nového IČO= ") + ico +
                    Cz(" doporučujeme pokusit se přidat toto ") + Cz("IČO později znovu."),
                ui::Icon::Error);
        ErrorText.clear();
      }
    }
    // Respondent packages.
    for (const std::string& name : UserFiles("*.ZIP")) {
      std::string ico = name.substr(0, 8);
      if (ico.size() < 8 || !std::all_of(ico.begin(), ico.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
          !CheckIco(ico))
        continue;
      std::string path = UserDir() + name;
      int code = 0;
      if (!ExtractPackage(path, code)) {
        char text[300];
        std::snprintf(text, sizeof text, "%d", code);
        // Shown now: the next package's configuration read would empty it.
        ShowErrorBox(Cz("Chyba rozbalení č. ") + text + Cz(" balíčku pro IČO=") + ico +
                     Cz(" ! Balíček bude zrušen a bude nutné jej získat znova !"));
        ErrorText.clear();
        ::unlink(platform::PathToOs(path).c_str());
        continue;
      }
      std::string done = UserDir() + WithExtension(name, "~ZI");
      if (!ReplaceRename(path, done)) {
        ShowBox(Cz("Chyba :"), RenameErrorText(path, done), ui::Icon::Error);
        continue;
      }
      if (ReadProgramConfig(platform::ResolvePath(UserDir() + ico + ".cfg"))) {
        ++added;
        continue;
      }
      ErrorText.clear();
      // The folder gives way in a deep user folder: the question stays whole.
      std::string question = NamedText(Cz("Vzhledem k chybě při přidávání nového IČO= ") + ico +
                                           Cz(" nedoporučujeme pokračovat v práci, ale znovu stáhnout inkrementální "
                                              "balíček pro toto IČO a umístit jej do adresáře "),
                                       UserDir(), Cz(". Ukončit program ?"));
      if (AskUntilAnswered(question)) return false;
    }
    if (added > 0) WriteStateFile();
    if (QvoParam->RespondentCount() > 0) return true;

    const std::string intro = Cz("Nyní máte instalován obecný software k pořizování výkazů s individuální distribucí. ");
    if (QvoParam->InkrBalUrl.empty()) {
      ShowInformation(intro + Cz("Abyste mohli pořizovat data za konkrétní respondenty, je třeba (pomocí tohoto "
                                 "software) z webu ÚRV stáhnout balíček/čky pro příslušná IČO. Program však nezná "
                                 "příslušné URL - reklamujte u ÚRV."));
      return false;
    }
    if (QvoParam->SampleMode) {
      ShowInformation(intro + Cz("Abyste mohli pořizovat data za konkrétní respondenty, je třeba zadat postupně IČO "
                                 "všech respondentů, za něž budete data pořizovat."),
                      Cz("Dotaz :"));
      if (AddRespondentsFromSample() == 0) return false;
      continue;
    }
    if (!AskYesNoBox(intro + Cz("Abyste mohli pořizovat data za konkrétní respondenty, je třeba získat dodatkový "
                                "balíček pro každé IČO, za něž budete data pořizovat. Jste-li připojeni k internetu, "
                                "může tento software balíčky za ") +
                     Cz("jednotlivá IČO sám stahovat (z webu ÚRV) a pak instalovat. Přejete si to ?"))) {
      ShowInformation(Cz("Abyste mohli pořizovat data za konkrétní respondenty, je třeba z webu ÚRV (pomocí tohoto "
                         "software) stáhnout dodatkový balíček pro každé IČO, za něž byste chtěli data pořizovat. "
                         "To jste však odmítli ..."));
      return false;
    }
    if (AskYesNoBox(Cz("Používáte-li pro přístup k internetu proxy-server, nyní je čas si zkonfigurovat příslušné "
                       "parametry. Přejete si nastavit přístup přes proxy-server ?")))
      EditProxySettings();
    if (DownloadRespondentPackage() == 0) {
      ShowInformation(Cz("Nestáhli jste dodatkový balíček pro žádného respondenta. Abyste mohli pořizovat data za "
                         "konkrétní respondenty, je třeba z webu ÚRV (pomocí tohoto software) stáhnout dodatkový "
                         "balíček pro každé IČO, za něž byste chtěli data pořizovat."));
      return false;
    }
  }
}

bool FindIcoInSampleFile(const std::string& ico, int n, std::string& header, std::string& values,
                         std::string& statements) {
  header.clear();
  std::string data;
  if (QvoParam) {
    // A sample the settings name outside the user folder is not read.
    const std::string path = platform::ResolvePath(QvoParam->SampleFileName, UserDir());
    if (!path.empty() && !platform::ReadWholeFile(path, data)) data.clear();
  }
  int seen = 0;
  size_t pos = 0;
  while (pos < data.size()) {
    // A subject's records are looked up again for each one found before:
    // the records read are charged to the lookup under way.
    if (!TakeWorkSteps(1, ErrorText)) return false;
    size_t end = data.find(';', pos);
    if (end == std::string::npos) end = data.size();
    std::string record = TrimCtl(std::string_view(data).substr(pos, end - pos));
    pos = end + 1;
    if (record.empty()) continue;
    std::vector<std::string> parts = Split(record, '|');
    std::string id = TrimCtl(parts[0]);
    if (id == "00000000") {
      if (parts.size() > 1) header = parts[1];
      continue;
    }
    if (id != ico) continue;
    if (seen++ == n) {
      statements = parts.size() > 1 ? parts[1] : "";
      values = parts.size() > 2 ? parts[2] : "";
      return true;
    }
  }
  if (n == 0) ShowInformation(Cz("IČO ") + ico + Cz(" není respondentem tohoto šetření !"));
  return false;
}

bool WriteRespondentFile(int mode, const std::string& ico, const std::string& statements,
                         const std::string& idPlus, const std::string& values, const std::string& names) {
  std::string path = UserDir() + ico + ".zic";
  // A value the configuration reader would refuse or read otherwise: the
  // file stays as it was.
  for (const auto& [key, value, limit] : {std::tuple{"Ico", &ico, size_t(8)}, {"Vykazy", &statements, kMaxShortString},
                                          {"JmPoli", &names, size_t(0)}, {"HoPoli", &values, kMaxShortString},
                                          {"IdPlus", &idPlus, kMaxShortString}}) {
    const std::string refusal = QuotedValueRefusal(key, *value, limit);
    if (refusal.empty()) continue;
    SetErrorText(NamedText(refusal + Cz(" Soubor respondenta "), path, Cz(" nebyl zapsán !")));
    return false;
  }
  std::string text;
  if (mode == 3 && !platform::ReadWholeFile(path, text)) text.clear();
  text += "Ico=" + Quoted(ico) + "\r\n";
  text += "Vykazy=" + Quoted(statements) + "\r\n";
  text += "JmPoli=" + Quoted(names) + "\r\n";
  text += "HoPoli=" + Quoted(values) + "\r\n";
  if (!idPlus.empty()) text += "IdPlus=" + Quoted(idPlus) + "\r\n";
  if (platform::ReplaceFileContents(path, text)) return true;
  platform::UnlinkOs(platform::PathToOs(path));
  return false;
}

bool ParseIdentComposition(const std::string& text, std::vector<TIdentCompositionItem>& components) {
  components.clear();
  size_t i = 0;
  while (i < text.size()) {
    size_t open = text.find('(', i), close = text.find(')', i);
    if (open == std::string::npos || close == std::string::npos || close < open) {
      SetErrorText(Cz("Nekonzistentní složení identifikátoru (1) !"));
      return false;
    }
    TIdentCompositionItem c;
    c.name = TrimCtl(text.substr(i, open - i)).substr(0, 32);
    c.label = TrimCtl(text.substr(open + 1, close - open - 1)).substr(0, 32);
    i = close + 1;
    while (i < text.size() && text[i] == ' ') ++i;
    if (i < text.size()) {
      if (text[i] != ',') {
        SetErrorText(Cz("Nekonzistentní složení identifikátoru (2) !"));
        return false;
      }
      ++i;
    }
    if (components.empty() && Cp1250UpperStr(c.name) != "ICO") {
      SetErrorText(Cz("Nekonzistentní složení identifikátoru (IČO) !"));
      return false;
    }
    // The window has five rows; further components cannot be entered.
    if (components.size() < 5) components.push_back(c);
  }
  return true;
}

std::string JoinIdentPairs(const std::vector<TIdentCompositionItem>& components, size_t first) {
  std::string out;
  for (size_t i = first; i < components.size(); ++i) {
    if (i > first) out += ",";
    out += components[i].name + "=" + components[i].value;
  }
  return out;
}

bool EnterKeyComponents(const std::string& caption, std::vector<TIdentCompositionItem>& components,
                        const std::string& explanation) {
  ui::KeyComponentsRequest r;
  r.caption = caption;
  r.explanation = explanation;
  // Components are texts of up to 40 characters.
  for (const TIdentCompositionItem& c : components) r.rows.push_back({'C', c.label, std::string(40, 'X'), c.value});
  auto values = ui::Ui().EnterKeyComponents(r);
  if (!values) return false;
  for (size_t i = 0; i < components.size() && i < values->size(); ++i)
    components[i].value = TrimCtl((*values)[i]).substr(0, 40);
  return true;
}

namespace {

int AskRespondentsInSampleFile() {
  if (!QvoParam) return 0;
  TQvoParam& p = *QvoParam;
  std::string composition = p.Tasks.empty() ? "" : p.Tasks[0].Fourth;
  std::vector<TIdentCompositionItem> comps;
  int written = 0;
  std::string header, values, statements;
  if (!composition.empty()) {
    if (!ParseIdentComposition(composition, comps)) return 0;
  }
  if (comps.size() <= 1) {
    while (true) {
      std::string ico = AskRespondentIco(Cz("respondenta :"));
      if (ico.empty()) break;
      FileWorkScope lookup(p.SampleFileName);
      if (!FindIcoInSampleFile(ico, 0, header, values, statements)) {
        if (!ErrorText.empty()) break;
        continue;
      }
      if (!WriteRespondentFile(2, ico, statements, "", values, header)) break;
      ++written;
    }
    return written;
  }
  DeleteFileGroup(UserDir() + "*.zic");
  ErrorText.clear();
  while (EnterKeyComponents(Cz("Zadejte parametry respondenta :"), comps, p.SlozkyIdVysv)) {
    std::string ico = comps[0].value;
    bool matched = false;
    FileWorkScope lookup(p.SampleFileName);
    for (int n = 0; FindIcoInSampleFile(ico, n, header, values, statements); ++n) {
      std::vector<std::string> names = Split(header, ','), vals = Split(values, ',');
      bool all = true;
      for (size_t k = 1; k < comps.size(); ++k) {
        auto it = std::find(names.begin(), names.end(), comps[k].name);
        if (it == names.end()) {
          SetErrorText(Cz("Pole ") + comps[k].name + Cz(" není součástí výběrového souboru !"));
          return written;
        }
        size_t at = size_t(it - names.begin());
        if (at >= vals.size() || vals[at] != comps[k].value) {
          all = false;
          break;
        }
      }
      if (!all) continue;
      if (!WriteRespondentFile(3, ico, statements, JoinIdentPairs(comps, 1), values, header)) return written;
      ++written;
      matched = true;
      break;
    }
    if (!ErrorText.empty()) return written;
    if (!matched)
      ShowInformation(Cz("Subjekt s parametry ") + JoinIdentPairs(comps, 0) + Cz(" není respondentem tohoto šetření !"));
  }
  return written;
}

}  // namespace

int AddRespondentsFromSample() {
  const int written = AskRespondentsInSampleFile();
  // Callers take a count above zero for success and go on: a refusal that
  // ended the asking after some subjects were written is shown now, or the
  // next step would drop it unseen.
  if (written > 0 && !ErrorText.empty()) {
    ShowErrorBox(ErrorText);
    ErrorText.clear();
  }
  return written;
}

void EditProxySettings() {
  if (!QvoParam) return;
  TQvoParam& p = *QvoParam;
  std::string password = p.ProxyPass;
  if (password.empty() && !p.ProxyUser.empty())
    password = Secrets().Lookup("proxy " + p.ProxyServer + " " + p.ProxyUser).value_or("");
  ui::FormRequest r;
  r.caption = Cz("Parametry přístupu k webu přes proxy-server :");
  r.fields = {
      {ui::FormField::Check, Cz("K webu přistupovat přes proxy-server"), p.ProxyBrat ? "1" : "0", 1, 0, 0},
      {ui::FormField::Text, Cz("Adresa :"), p.ProxyServer, 254, 0, 0},
      {ui::FormField::Number, Cz("Port :"), std::to_string(p.ProxyPort), 5, 0, 65535},
      {ui::FormField::Text, Cz("Jméno :"), p.ProxyUser, 254, 0, 0},
      {ui::FormField::Password, Cz("Heslo :"), password, 254, 0, 0},
  };
  auto take = [](TQvoParam& to, const std::vector<std::string>& v) {
    to.ProxyBrat = v[0] == "1";
    to.ProxyServer = TrimCtl(v[1]).substr(0, 254);
    long port = std::strtol(v[2].c_str(), nullptr, 10);
    to.ProxyPort = int32_t(std::clamp(port, 0L, 65535L));
    to.ProxyUser = TrimCtl(v[3]).substr(0, 254);
  };
  // Values the state file could not carry are refused while the window is
  // open: taken into the settings, they would make every later write of the
  // state (an export's number among them) fail until the program ends.
  auto v = ui::Ui().AskCheckedForm(r, [&](const std::vector<std::string>& values) {
    if (values.size() < 5) return true;
    TQvoParam tried = p;
    take(tried, values);
    const std::string refusal = UnwritableStateText(tried);
    if (refusal.empty()) return true;
    ShowErrorBox(refusal);
    return false;
  });
  if (!v || v->size() < 5) return;
  take(p, *v);
  SetProxyPassword(TrimCtl((*v)[4]).substr(0, 254));
  WriteStateFile();
}

bool AddAnotherRespondent(const std::function<bool()>& installAgain) {
  if (!QvoParam) return false;
  // The menu command empties the error text when it ends: a reason left
  // pending here (a bad identifier composition, a field missing from the
  // sample file, a failed installation) is shown now or never.
  auto showPending = [] {
    if (!ErrorText.empty()) ShowErrorBox(ErrorText);
    ErrorText.clear();
    return false;
  };
  int added = QvoParam->SampleMode ? AddRespondentsFromSample() : DownloadRespondentPackage();
  if (added == 0) return showPending();
  WriteStateFile();
  FreeProgramParams();
  if (!installAgain) return showPending();
  if (installAgain()) return true;
  // The installation ran again and stopped: the product's settings are gone
  // with it, or the user chose to end, or an update waits for the program to
  // end. As at the start, the program ends.
  showPending();
  if (MainWindowPort().EndProgram) MainWindowPort().EndProgram();
  return false;
}

void ConnectInstallCommands() {
  InstallPort().AddAnotherRespondent = [] {
    // The menu is rebuilt once the installation ran again.
    if (AddAnotherRespondent(InstallAndConfigure)) PostMainMessage(WM_MAIN_EDITOR_CLOSED);
  };
  InstallPort().EditProxySettings = [] { EditProxySettings(); };
}

}  // namespace qvo
