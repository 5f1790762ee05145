// The export command: check question, target, numbering, files, packing
// with the archive password, armour, and delivery to a folder or by mail.
#include <string.h>

#include <cstdio>
#include <filesystem>
#include <limits>
#include <stdexcept>

#include "common/armour.h"
#include "common/ask.h"
#include "common/failure.h"
#include "common/fileutil.h"
#include "common/filewrap.h"
#include "common/helpline.h"
#include "common/paths.h"
#include "common/scramble.h"
#include "common/strutil.h"
#include "platform/textname.h"
#include "exchange/export.h"
#include "exchange/identindex.h"
#include "exchange/mail.h"
#include "platform/cp1250.h"
#include "platform/files.h"
#include "platform/uiport.h"
#include "platform/unzip.h"
#include "shell/boxes.h"
#include "shell/qvoparam.h"
#include "tasks/fieldaccess.h"
#include "tasks/statrecords.h"
#include "tasks/taskrec.h"

namespace qvo {

namespace {

constexpr size_t kPasswordLength = 32;

// The archive password, wiped however the export ends.
struct TPassword {
  std::string text;
  ~TPassword() { Wipe(); }
  void Wipe() {
    if (!text.empty()) explicit_bzero(text.data(), text.size());
    text.clear();
  }
};

// Moves a pending data-layer text into ErrorText; true when one was there.
bool TakeDataError() {
  if (DataErrorText.empty()) return false;
  SetErrorText(DataErrorText);
  DataErrorText.clear();
  return true;
}

void DeleteIfExists(const std::string& name) {
  if (FileExistsStr(name)) DeleteFileStr(name);
}

// Both names resolved first: a folder named in another case is the folder
// it finds, and a failure is that of the name that fails.
bool SameFolder(const std::string& a, const std::string& b) {
  std::error_code ec;
  return std::filesystem::equivalent(platform::PathToOs(platform::ResolvePath(a)),
                                     platform::PathToOs(platform::ResolvePath(b)), ec);
}

std::string BaseName(const std::string& path) {
  size_t sep = path.find_last_of("/\\");
  return sep == std::string::npos ? path : path.substr(sep + 1);
}

// The check question for every statement whose checks failed; false when
// the export is to end (Yes, Cancel, a missing statement, a data error).
bool ConfirmChecks(TDataINavigSupp& s, const std::vector<std::string>& keys) {
  TTaskRec* t = CurrentTask;
  for (const std::string& key : keys) {
    const auto values = s.SplitKey(key);
    const int32_t rec = FindListedStatementRecord(t, std::vector<std::string>(values.begin(), values.end()));
    if (TakeDataError()) return false;
    if (rec <= 0) {
      SetErrorText(Cz("Věta s klíčem ") + key + Cz(" nebyla nalezena !"));
      return false;
    }
    if (IsCheckOK(t)) continue;
    std::string ident;
    for (int i = 1; i <= s.Count; ++i) ident += s.Component(i).FieldName + "=" + s.ComponentValue(key, i) + " ";
    const std::string question = Cz("Výkaz (věta) č.") + std::to_string(rec) + Cz(" s identifikátorem ") + ident +
                                 Cz(" v úloze ") + t->Name +
                                 Cz(" nevyhovuje kontrolám (nebo neproběhly). Chcete ještě opravit chyby ");
    bool cancelled = false;
    if (AskYesNo(0, 0, question, Cz("Export dat bude ukončen"), Cz("Výkaz bude předán ÚRV s chybami"), true,
                 cancelled) ||
        cancelled)
      return false;
  }
  return true;
}

TQvoTaskRow* FindTaskRow(const std::string& name) {
  if (!QvoParam) return nullptr;
  for (TQvoTaskRow& row : QvoParam->Tasks)
    if (Cp1250SameText(row.Name, name)) return &row;
  return nullptr;
}

// The steps of MakeExportFile; Intermediates gets every file to go.
bool WriteAndPackExportFiles(TDataINavigSupp& s, const std::vector<std::string>& keys, const std::string& folder,
                             const std::string& userCode, int32_t sequence, bool perStatement,
                             const std::string& password, std::string& exportFile,
                             std::vector<std::string>& intermediates) {
  if (!perStatement) {
    std::string data;
    if (!BuildExportFileName(s, keys, folder, data, userCode, sequence, "$")) return false;
    const std::string index = ExportIndexFileName(data);
    if (!BuildExportFileName(s, keys, folder, exportFile, userCode, sequence, "")) return false;
    for (const std::string& f : {data, index, exportFile}) DeleteIfExists(f);
    intermediates = {data, index};
    if (!WriteExportFiles(s, keys, data, index)) return false;
    return PackExportFiles({data, index}, password, exportFile);
  }
  // One archive per statement, then all of them with a summary index in the
  // final file; every intermediate file goes afterwards.
  std::vector<std::string> archives;
  int counter = 1;
  for (const std::string& key : keys) {
    const std::vector<std::string> one{key};
    std::string data, archive;
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%03d", counter++);
    if (!BuildExportFileName(s, one, folder, data, userCode, sequence, "$") ||
        !BuildExportFileName(s, one, folder, archive, userCode, sequence, suffix))
      return false;
    const std::string index = ExportIndexFileName(data);
    for (const std::string& f : {data, index, archive}) DeleteIfExists(f);
    intermediates.push_back(data);
    intermediates.push_back(index);
    if (!WriteExportFiles(s, one, data, index)) return false;
    if (!PackExportFiles({data, index}, password, archive)) return false;
    DeleteIfExists(data);
    DeleteIfExists(index);
    archives.push_back(archive);
    intermediates.push_back(archive);
  }
  std::string summary;
  if (!BuildExportFileName(s, keys, folder, summary, userCode, sequence, "@")) return false;
  DeleteIfExists(summary);
  intermediates.push_back(summary);
  if (!WriteExportIndexFile(s, keys, summary)) return false;
  archives.push_back(summary);
  if (!BuildExportFileName(s, keys, folder, exportFile, userCode, sequence, "")) return false;
  DeleteIfExists(exportFile);
  return PackExportFiles(archives, password, exportFile);
}

// Writes and packs the files of one export; Export gets the final file.
// Its clear-text files go whether it succeeds or fails: a failed export
// must leave nothing a user could send instead of an export file.
bool MakeExportFile(TDataINavigSupp& s, const std::vector<std::string>& keys, const std::string& folder,
                    const std::string& userCode, int32_t sequence, bool perStatement, const std::string& password,
                    std::string& exportFile) {
  std::vector<std::string> intermediates;
  const bool made =
      WriteAndPackExportFiles(s, keys, folder, userCode, sequence, perStatement, password, exportFile, intermediates);
  // One that cannot be removed is named: the user removes it, nobody else
  // learns that it is there.
  for (const std::string& f : intermediates)
    if (FileExistsStr(f) && !DeleteFileStr(f))
      ShowErrorBox(NamedText(Cz("Pomocný soubor exportu "), f,
                             Cz(" s nezašifrovanými daty nelze smazat. Smažte jej, prosím.")));
  return made;
}

bool RunExport(TDataINavigSupp& s, const std::vector<std::string>& keys, TPassword& password) {
  if (!SwitchToActiveTask(1)) return false;
  if (!ConfirmChecks(s, keys)) return false;
  if (!SwitchToActiveTask(1)) return false;
  TTaskRec* t = CurrentTask;
  const std::string folder = ExportFolder();

  ui::ExportTargetRequest request;
  request.mailAllowed = !TrimCtl(t->MailRecipients).empty();
  request.defaultFolder = folder;
  std::optional<std::string> target = ui::Ui().ChooseExportTarget(request);
  if (!target) return false;

  TQvoTaskRow* row = FindTaskRow(t->Name);
  // A task of the statement set without a row of the configuration.
  if (!row) RaiseInternalError(6732);
  // Numbers go from 1 up: after the largest, or after a number below zero
  // (which would give 000 or a negative one), no next number can be made.
  if (row->PorCisEx < 0 || row->PorCisEx == std::numeric_limits<int32_t>::max()) {
    SetErrorText(Cz("Další pořadové číslo exportu úlohy ") + t->Name +
                 Cz(" nelze vytvořit: stavový soubor QVO.PCF uvádí číslo ") + std::to_string(row->PorCisEx) + " !");
    return false;
  }
  password.text = BuildScrambleKey(kPasswordLength);
  const int32_t sequence = ++row->PorCisEx;
  // The number is in the state file before any file carries it: a state
  // that cannot be written would let a later export take the number again
  // and write over this export's file. WriteStateFile has said why.
  if (!WriteStateFile()) {
    --row->PorCisEx;
    return false;
  }
  const std::string userCode = GetUserIdCode();
  if (userCode.empty()) return false;

  std::string exportFile;
  if (!MakeExportFile(s, keys, folder, userCode, sequence, row->SepExport || t->SepFlag, password.text, exportFile))
    return false;
  password.Wipe();

  const int count = int(keys.size());
  if (!target->empty()) {
    std::string dest = AddTrailBackslash(*target);
    for (char& c : dest)
      if (c == '\\') c = '/';
    if (!SameFolder(dest, folder)) {
      dest += BaseName(exportFile);
      if (CopyFileKeepDate(exportFile, dest)) {
        exportFile = dest;
      } else {
        // The file stays in the export folder; the window below says where.
        ShowErrorBox(ErrorText);
        ErrorText.clear();
      }
    }
    ShowExportInfo(Cz("Pořízená data (počet výkazů = ") + std::to_string(count) +
                       Cz(") byla úspěšně exportována do souboru"),
                   exportFile, Cz("Tento soubor zašlete ÚRV !"));
  } else {
    MailExportOrTell(exportFile, t->MailRecipients, t->Version, count, ShowExportInfo);
  }
  ErrorText.clear();
  return true;
}

}  // namespace

std::string ExportFolder() {
  const std::string folder = UserFolder + "exporty/";
  // Made as before when missing in every case: a folder that cannot be made
  // sends the export to the task's folder, which the user is then told. Made
  // where its name resolves: a user folder named in another case gets it
  // inside, not a second tree beside it.
  if (!platform::DirectoryExists(folder)) {
    std::error_code ec;
    std::filesystem::create_directories(platform::PathToOs(platform::ResolvePath(folder)), ec);
  }
  if (platform::DirectoryExists(folder)) return platform::ResolvePath(folder);
  return CurrentTask ? CurrentTask->TaskDir : UserFolder;
}

void ShowExportInfo(const std::string& first, const std::string& second, const std::string& third) {
  ui::Ui().ShowExportInfo(first, second, third);
}

bool PackExportFiles(const std::vector<std::string>& files, const std::string& password, const std::string& target) {
  for (const std::string& f : files) {
    if (!FileExistsStr(f)) {
      ShowErrorBox(NamedText(Cz("Soubor "), f, Cz(" měl být zabalen, ale nebyl nalezen !")));
      return false;
    }
  }
  const std::string archive = SetFileExt(target, "blb");
  // The packer's own box would say the reason without the file: one box says both.
  const int packed = platform::PackArchive(archive, files, password, nullptr);
  if (packed != platform::kZipOk) {
    if (!ErrorText.empty()) {
      ShowErrorBox(ErrorText);
      ErrorText.clear();
    } else {
      ShowErrorBox(NamedText(Cz("Chyba č.") + std::to_string(packed) + Cz(" při vytváření archivního souboru "), archive,
                             ": " + platform::ZipErrorText(packed)));
    }
    return false;
  }
  if (platform::TestArchive(archive, password) != platform::kUnzipOk) {
    if (!ErrorText.empty()) {
      ShowErrorBox(ErrorText);
      ErrorText.clear();
    } else {
      ShowInformation(NamedText(Cz("Pořízený archivní soubor "), archive,
                                Cz(" nemá správný obsah ! ") + Cz("Exportujte znovu na jiný nosič !")));
    }
    return false;
  }
  std::string zip, armoured;
  if (!platform::ReadWholeFile(archive, zip) || !WriteArmouredStream(zip, armoured) ||
      !platform::ReplaceFileContents(platform::ResolvePath(target), armoured)) {
    ErrorText.clear();
    ShowInformation(NamedText(Cz("Chyba při zpracování archivního souboru "), target, " !"));
    return false;
  }
  DeleteFileStr(archive);
  return true;
}

bool ExportStatements(TDataINavigSupp& s, const std::vector<std::string>& keys, void* /*owner*/) {
  ErrorText.clear();
  DataErrorText.clear();
  const std::string help = GetHelpLine().substr(0, 100);
  const int startTask = CurrentTaskNo;
  TPassword password;
  bool result = false;
  try {
    result = RunExport(s, keys, password);
  } catch (const EInternalError&) {
    // Already shown by the one who raised it.
    result = false;
  } catch (const std::exception& e) {
    ShowErrorBox(Cz("Výjimka při exportu: '") + Utf8ToCp1250(e.what()) + "' !");
    result = false;
  }
  if (!result) {
    if (!ErrorText.empty()) ShowErrorBox(ErrorText);
    if (!DataErrorText.empty()) ShowErrorBox(DataErrorText);
    ErrorText.clear();
    DataErrorText.clear();
    ShowErrorBox(Cz("Export dat nebyl proveden !"));
  }
  password.Wipe();
  SetHelpLine(help);
  SwitchToActiveTask(startTask);
  return result;
}

}  // namespace qvo
