// The task register: the tasks installed in the folders below the base
// folder of tasks, read from their definition files (".tsk") once at
// start-up, with a sorted name index of every definition file read, and the
// path questions of the task layer (where a task's definition, folder, data,
// library and rights file lie).
//
// Names and folder names of the register are lower case (code page 1250);
// paths are built with '/' on the base folder as configured and opened
// through the case-insensitive resolver, so the case of the files on disk
// does not matter.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/buftext.h"

namespace qvo {

struct TTaskRegEntry {
  std::string Name;     // <= 16, lower case, unique in the register
  std::string Dir;      // <= 8, the subfolder of TaskBaseDir, lower case
  int16_t Reserved = -1;
  std::string Caption;  // <= 60, item C
  std::string Version;  // <= 20, item V first part
  uint8_t HasVersion = 0;
};

struct TTaskRegIndexEntry {
  std::string Name;  // <= 16
  std::string Dir;   // <= 8
};

constexpr size_t kMaxRegisteredTasks = 1756;

// The base folder of tasks (the shell sets it from the configuration; ends
// in '/').
extern std::string TaskBaseDir;
// Register number n (1-based) is TaskRegister[n - 1].
extern std::vector<TTaskRegEntry> TaskRegister;
extern std::vector<TTaskRegIndexEntry> TaskRegIndex;

// Definition texts are read through the task language's source reader. The
// language installs the maker; until then a plain text file reads them (no
// comments, no %1..%9). Mode as the source reader's modes (5 for task
// definitions); Substitute switches %1..%9 on.
using TDefinitionReaderMaker =
    std::function<std::unique_ptr<TBufTextFile>(std::string_view path, uint8_t mode, bool braceFlag,
                                                bool substitute)>;
void SetDefinitionReaderMaker(TDefinitionReaderMaker maker);
// Moves a reader the maker made in mode 1 or 2 to the head of module Name
// (upper case); false when there is none. The language installs it with the
// maker.
using TDefinitionModuleFinder = std::function<bool(TBufTextFile& reader, std::string_view name)>;
void SetDefinitionModuleFinder(TDefinitionModuleFinder finder);
const TDefinitionModuleFinder& DefinitionModuleFinder();
// Makes a reader on Path and opens it read-only. Nullptr with ErrorText set
// when it cannot be opened.
std::unique_ptr<TBufTextFile> OpenDefinitionReader(std::string_view path, uint8_t mode, bool braceFlag,
                                                   bool substitute);

// Rebuilds the register and the index from the folders below TaskBaseDir and
// sorts both by name. Failures of single files are shown and the scan goes
// on. Returns 0.
int BuildTaskRegister();

// Opens a definition file (mode 5, %1..%9 on) and checks its header; on
// success the reader stands after "*T;". Otherwise nullptr and ErrorText.
std::unique_ptr<TBufTextFile> OpenTaskDefFile(std::string_view path, bool substitute = true);

// Reads one definition file (Folder ends in '/') into the index and, when
// accepted, the register. Shows its own failure and empties ErrorText.
void ReadTaskDefFile(std::string_view prefix, std::string_view folder, std::string_view file,
                     std::string_view dir);

// Position (1-based) of the first index entry whose name is not less than
// Name; count + 1 when there is none.
uint16_t TaskIndexPos(std::string_view name);
// The task folder path + name (without a leading '_'), or "" when the name is
// not in the index. Position: the index position found.
void TaskFilePathOf(std::string_view name, uint16_t& position, std::string& path);
void TaskDefPathOf(std::string_view name, uint16_t& position, std::string& path);
std::string TaskDefFileName(int regNo);
// Item D of the task's definition: the library path (merged with the task
// folder, confined to it) and the module name. "Úloha X nenalezena." for a
// name not in the index.
bool TaskLibraryOf(std::string_view name, std::string& path, std::string& module);
// Item F of the task's definition merged with the task folder.
bool TaskDataSpecOf(std::string_view name, std::string& dataSpec);
std::string TaskRightsFileOf(std::string_view name);

// The folders of the task held in TaskInfo (all end in '/').
std::string TaskFolderOf();
std::string DataFolderOf();
std::string DataFileFolderOf();
std::string TaskInfoRightsFile();

// Network tasks do not exist in this system.
inline bool IsNetworkTask(std::string_view) { return false; }
inline bool IsNetworkTaskInfo() { return false; }

// The path of Folder + Dir merged with Spec as a folder of data files:
// Spec up to its last '!', '\' or '/' (a final '!' becoming a separator),
// with a trailing '/'.
std::string DataFileFolderFor(std::string_view taskFolder, std::string_view dataDirSpec,
                              std::string_view dataSpec);

// A path read from a task's definition must stay inside the task's folder: a
// relative path without "..", without a drive or a ':' and not absolute.
bool IsConfinedTaskPath(std::string_view path);
// A library a definition names (item D, a subtask's D and P) may be shared
// by tasks in several folders and lie beside them ("..\\spol\\x.tlb"): a
// relative path, its ".." taken, that never climbs out of TaskBaseDir when
// followed from the task's folder Dir (a subfolder of TaskBaseDir).
bool IsConfinedLibraryPath(std::string_view dir, std::string_view path);
// ErrorText := "Nepřípustná cesta " + Value + " v souboru ~" + File + "~.".
void SetUnconfinedPathError(std::string_view value, std::string_view file);

// Lower case of a code page 1250 text.
std::string LowerCp1250(std::string_view text);

// Readers of definition items shared by the register, the definitions and
// the rights rules.
// The text without blanks, tabs, CR and LF at both ends.
std::string TrimBlanks(std::string_view text);
// The value split at ',' (at least one part), each part trimmed.
std::vector<std::string> SplitParts(std::string_view value);
// A value up to ';' (the ';' taken), at most a short string; the end of the
// text before it is an error. An apostrophe-quoted run inside it is taken
// whole, as written (quotes and doubled quotes kept): a ';' inside quotes
// does not end the value.
void ReadValueToSemicolon(TBufTextFile& reader, std::string& value);
// The head of an item: white space, a letter (upper-cased), '='. False at
// the end of the text, at a '*' (not taken) or with ErrorText set.
bool ReadItemHead(TBufTextFile& reader, char& letter);
// An apostrophe-quoted text, then ';'.
void ReadQuotedItem(TBufTextFile& reader, std::string& value);

// One item of a task definition (Subtask false) or of a subtask, read by the
// form its letter has: A and C (a subtask's C) an apostrophe-quoted text and
// ';'; V a quoted version in Value and the rest up to ';' in Rest (beginning
// with its ','); I one character and ';'; any other letter a value up to ';'.
// Every reader of definition items goes through it, so that a file reads
// alike in the register, the activation and the definition. False at the end
// of the items (the end of the text or a '*', not taken) or with ErrorText.
struct TDefItem {
  char Letter = 0;
  std::string Value;
  std::string Rest;
};
bool ReadDefItem(TBufTextFile& reader, bool subtask, TDefItem& item);

// Empty register and index, TaskBaseDir and the reader maker kept (tests).
void ResetTaskRegister();

}  // namespace qvo
