// A seeded generator of whole task packages: each seed gives a package of
// the task variants' kind (testkit/task_variants.h) put together from
// steps, each step one thing a package may have: a field of any type at
// its length limits, a cycle, an identifier component, a relation item of
// any fetch mode, a code list's validity field, a set's further task, a
// statement... A package is one the task packages allow; a failing one
// shrinks by dropping its steps one at a time (testkit/sequence.h).
//
//   GeneratedPackage p = GeneratePackage(seed, GeneratedDims());
//   WriteTaskVariant(p.Variant(), folder);
#pragma once
#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

#include "testkit/task_variants.h"

namespace qvo::testkit {

// What the generator may put into a package, in the order of their value.
enum class GenDim : uint8_t {
  TypedFields,        // fields C D I O P R S X at their length limits, kinds D I M, aliases
  BFields,            // fields of type B among them
  Tk2,                // data without IN flags
  Cycles,             // cycles over fields of their own
  IdentParts,         // identifier components after ICO and OBDOBI (up to five)
  SetTasks,           // further statement tasks of the set, each its own identifier shape
  SetPeriodSix,       // a set's further task keeping OBDOBI in 6 characters
  SetPartWidths,      // a set's further task whose identifier parts are wider
  EntryPeriodSix,     // the statement task's own OBDOBI in 6 characters
  CodeRelations,      // relation items E N Q R over a code-list complex, the code missing too
  RelationsSharingKey, // two relation items on one validity key
  ThirdRelationOnKey, // three relation items or more on one validity key
  ValidityShapes,     // the code list's NEPLATIPO as D, C 7, C 8, or none
  DbaseRelations,     // a code field and its relation item over a dBASE-style table
  Composites,         // composite values V
  DuplicateKeys,      // a second index with duplicate keys
  CaseSheets,         // insert sheets chosen by a CASE field
  TkdOnly,            // data described by their .tkd alone beside the tasks
  DataFolder,         // item F naming a folder below the task's for its data
  ReadOnlyData,       // new statements asked for over data the user may only read
  Masks,              // fields' mask texts (pictures and defaults) shorter and longer than their values,
                      // two-digit years
  MaskPlaces,         // a number's mask text with more decimal places than its field keeps
  DottedFolders,      // task folders (and item F's data folder) named with dots: "vyk.24", "data.2024"
  LibraryOnly,        // the code list known only by its library's reduced module, with or without
                      // the identification of its description
  Subtasks,           // several subtasks in the statement task's definition, its check among them
  OnlineChecks,       // an on-line program of field checks alone, reaching each field through the
                      // check's parameter
  IcoWidths,          // the identifier part holding the IČO wider than the IČO, in the statement task or a
                      // set's further task: a further task's narrower or wider than the first's
  CycleRelations,     // relation items E N Q R inside cycles, each row a code of its own, found or missing
  TableValidity,      // the dBASE-style table's PLATIOD and NEPLATIPO as D, C 7, C 8, or none
  DottedTables,       // the dBASE-style table's task and the .tkd-only task in folders named with dots
  SharedLibrary,      // the tasks' library in a folder beside theirs, items D and P naming "..\spol\spol.tlb"
  TableFetch,         // the dBASE-style table's relation item by fetch mode 1, its index on KOD+NEPLATIPO,
                      // its codes valid over periods of their own (expired, later, one after another)
  SubtaskItems,       // the items of the subtasks of kinds E, I, S and P: caption, library and module, data,
                      // selection and its reselection, O, R and T; their programs mark any run of theirs
  QuotedItems,        // the statement task's caption and item A holding ';', '=', braces and quotes, and
                      // definitions named with dots beside its own ("vyk.old.tsk")
  KeyItemKinds,       // a relation's key item and its key prefix's of every data kind (D I M), at the top and in
                      // cycles, the prefix a field of the cycle's rows too
  PartialRefresh,     // a module asking for no full refresh after an edit, its key items' flags asking for the
                      // partial one or the full
  NestedCycles,       // cycles nested up to seven deep, counters up to three digits, the innermost holding a
                      // data item or none
  OwnForms,           // a set's tasks each with a form of its own: its own archive, form file and layout
  FileCase,           // the package's files named in another letter case than the definitions name them:
                      // form archives and the forms in them, libraries, data and their indexes
  KeyComposites,      // a relation's key or key prefix a composite value of its fields, or a relation item
                      // fetching the code's own KOD or KRAJ
  TaskVersions,       // a newer version of the statement task adding fields with defaults, IN2 marks and Z
                      // items, its data written by the older version and restructured when it is opened
  OwnDataRelations,   // relation items over the statement task's own data, fetched on a blank new statement
  DatedTables,        // the dBASE-style table's codes with several rows each, valid one period after another,
                      // the validity date before them, inside one, between two or after them all
  SetComments,        // the statement's comment written from each page of a set, printed from any of them
  DottedDataNames,    // a task whose data name holds a dot ("d.vo"), its statements written in several periods
  SetDynamicForms,    // a set whose statement task takes its forms from the statement's respondent (the task
                      // header's flag): the respondent's parts, their maps beside, or none to be found
  ArrayStores,        // a task program storing into whole arrays of task fields and into their elements, some
                      // elements of one array the program may only read
  ProgramFiles,       // a task program writing a line into a file it names from READ or from a field: in another
                      // case than the file there, with trailing blanks, backslashes between parts, climbing out,
                      // unopenable
  Count
};
using GenDims = std::bitset<size_t(GenDim::Count)>;
const char* GenDimName(GenDim d);

// The dimensions that hit faults being mended on other branches: the
// generator leaves them out until their mends are in (set one here, with
// the fault it meets named, to keep the packages off it meanwhile).
// QVO_GEN_KNOWN_FAULTS=1 takes them in. None is set now.
GenDims KnownFaults();
// Every dimension the generator makes, less the known faults.
GenDims GeneratedDims();
// Every dimension.
GenDims AllDims();

// One step of a package.
struct PackageStep {
  enum Kind : uint8_t {
    Field,        // type, length, decimals, itemKind, alias; values per statement
    Cycle,        // reps, with two fields of its own (C and I); values per statement
    IdentPart,    // a C field of Length in the identifier; values per statement
    SetTask,      // a further statement task with the same identifier: its OBDOBI length (0: the
                  // first's), its parts reps characters wider, a field of its own of type (0:
                  // none), length and decimals
    Relation,     // relKind over the code list by KRAJ + KOD, fetchMode
    Validity,     // the code list's NEPLATIPO: 'D', '7', '8' or '-' (none)
    DbaseRelation,
    Composite,
    DuplicateKey, // values per statement (few distinct)
    CaseSheets,   // values per statement
    TkdOnly,
    Tk2,
    PeriodSix,    // the statement task's OBDOBI in 6 characters
    DataFolder,   // the statement task's item F names the folder "data"
    ReadOnlyData, // the new statement is asked for over data files the user may only read
    DottedFolders, // the tasks lie in folders named with dots ("vyk.24"), item F's folder too
    LibraryOnly,  // the code list's reduced module identifies it: its description's stamp
                  // (reps 1) or none (reps 0)
    Subtasks,     // further subtasks of the statement task's definition: values, each "<kind><O>"
                  // (O: 'Y', 'N' or '-' none); reps of them stand before the check subtask
    OnlineChecks, // the check program is field checks alone: FI's and every integer field step's
    IcoWidth,     // the ICO field of task reps (0: the statement task, n: the set's further task n) is
                  // Length characters wide
    CycleRelation, // a cycle of reps rows, each a code KOD of its own and relKind over the code list
                   // by KRAJ + that code, fetchMode; values per statement: the rows' codes, 4
                   // characters each
    TableValidity, // the dBASE-style table's validity fields: 'D', '7', '8' or '-' (none)
    DottedTables, // the dBASE-style table's task and the .tkd-only task in folders named with dots
    SharedLibrary, // every task's library is "spol.tlb" in the folder "spol" beside theirs
    TableFetch,   // the table's relation item by fetchMode, its index "cd.ndx" on KOD+NEPLATIPO (reps 1)
                  // or KOD (reps 0); values: the period of each code of the table in turn, "now" (valid
                  // from 2000 until 2030), "old" (until 2005), "new" (from 2020) or "old+now" (both)
    SubtaskItems, // the items of the Subtasks step's subtasks, by their order there: values, each empty
                  // (a K subtask's, or none drawn) or "L=value" items joined by ';' as the definition
                  // has them (C a caption, D, F, O, R, S, T)
    QuotedItems,  // values: the statement task's caption, its item A (empty: none), then the names of
                  // the definitions beside its own ("vyk.old"), each a task of a caption alone
    KeyItems,     // the items of a relation's key: reps 0 the top relation items' KRAJ and KOD, n the cycle of
                  // the n-th CycleRelation step; itemKind the key item's kind and prefixKind its prefix's (D, I
                  // or M), rowPrefix: the prefix a field J of the cycle's rows holding the statement's KRAJ;
                  // flags and prefixFlags their items' flags words
    PartialRefresh, // the statement task's module asks for no full refresh after an edit
    NestedCycles, // cycles nested in one another, levels their repetitions (outermost first); the innermost
                  // holds a field N of type C 2 unless noData
    OwnForms,     // each statement task of the set has a form file of its own name in its own archive,
                  // and a further task lays its fields out in its own order
    FileCase,     // the files named in another case: values, each "<what>:<case>", what one of "archive",
                  // "form" (the form file in its archive), "library", "data", "index" and case 'U' (upper),
                  // 'L' (lower) or 'M' (mixed)
    KeyShapes,    // the keys of the top relation items, by their order: values, each empty (KRAJ and KOD),
                  // "V" (the key a composite of KRAJ and KOD), "VP" (the prefix a composite of KRAJ), "VK"
                  // (the key a composite of KOD), "R" (the key a relation item fetching the code's KOD) or
                  // "RP" (the prefix a relation item fetching the code's KRAJ)
    TaskVersion,  // a newer version of the statement task: values, each an added field "<type><length>.<decimals>:
                  // <what>", what holding 'D' (a default, its mask text), '2' (an IN2 mark), 'Z' (a Z item
                  // from the module's base table) or nothing
    OwnRelation,  // relKind over the statement task's own data: a name JMENO of each statement, a field
                  // DRUHE naming another statement by its ICO, and the item showing that one's JMENO by the
                  // identifier key (DRUHE + OBDOBI), and an index on JMENO; values per statement: DRUHE's ICO,
                  // one no statement has among them
    DatedTable,   // the table's codes each valid over several periods one after another: values, each code's
                  // in turn, where the validity date falls: "before" them all, "inside" one, "between" two,
                  // "after" them all, on the "last day" of one, or in the month one begins ("same month")
    Comments,     // the statement's comment written from each page of a set in turn: values, the pages (one of
                  // each task of the set) in the order written; reps the page it is printed from
    DottedData,   // the task "d.vo" beside the others: values, the periods it has a statement written in (two
                  // or three), each of which must then hold its own statement alone
    DynamicForms, // the statement task's forms follow the statement's respondent: in an individual
                  // distribution each statement's IČO a respondent whose statements are the parts Values, each
                  // "<name>:<pages>", from the archive "<IČO>.z01", their maps "<name>.wpo" beside; noData: the
                  // maps are missing, so no statement has a form to be shown; reps the product's setting of the
                  // individual distribution (1 or 2). The statements' IKV holds their
                  // code, which the change of form needs; the road gives the task its header's flag and the
                  // product its respondents (a folder written for the program has neither)
    ArrayStore,   // two arrays of task fields of one type and length, PA1..PAreps and PB1..PBn (levels: each
                  // PB element's mark, 1 the program may only read it), and a program whose entry function
                  // stores: values [0] into the whole of PA, [2] into PA[values[1]], [4] into PB[values[3]]
                  // ("0": none), then [5] into the whole of PB
    ProgramFile,  // a program whose entry function opens a file (TFOPEN), writes the line "zapsano" into it
                  // and closes it, then stores "zapsano" into the field ZPRAVA, or where the file is refused,
                  // the file's error text: values, the name's source ("READ" the answer to its question, or
                  // "FIELD" the field SOUBOR), the mode ("W" or "A"), the name as the program takes it, and
                  // the file it names below the task's data folder, as that folder holds it ("": refused);
                  // the road puts "vystup/Zapis.txt" into the data folder first
    Statement,    // ico, fi, code: the code chosen (-1 none) and whether it exists
  } kind = Field;
  char type = 'C', itemKind = 'D', relKind = 'R', validity = 'D';
  int length = 0, decimals = 0, reps = 0, periodLength = 4;
  bool alias = false;
  std::string ico;
  int fi = 0, code = -1;
  int fetchMode = 0;  // Relation: 0 or 1
  std::string mask;   // Field: its mask text (empty: none)
  char prefixKind = 'D';  // KeyItems
  bool rowPrefix = false;
  uint16_t flags = 0, prefixFlags = 0;
  std::vector<int> levels;  // NestedCycles
  bool noData = false;
  // Values of the statements, by their order among the Statement steps
  // (empty: none).
  std::vector<std::string> values;
  std::string Text() const;
};

struct GeneratedPackage {
  int seed = 0;
  std::vector<PackageStep> steps;
  // The steps, one a line.
  std::string Text() const;
  // The package as a task variant: statement task "vyk" (ICO, OBDOBI, IKV,
  // KONTROLYOK, its identifier parts, FI, then the steps' fields), a set's
  // further tasks "vyk2", "vyk3", the code list "cis" or table "cd"; each
  // task in a folder of its name ("vyk.24" and the like with DottedFolders).
  TaskVariant Variant() const;
  // The relation items of the statement task and the text each shows in
  // each statement (a code's name, or "?" where its code is none).
  struct RelationShown {
    std::string item;
    std::vector<std::string> shown;  // per statement, padded to the item's length
    int row = 0;                     // the row of its cycle (0: outside cycles)
    // The DB fields of its key and of its key's prefix in that row, for a
    // relation item over the code list (empty: another).
    std::string key, prefix;
  };
  std::vector<RelationShown> Relations() const;
  // The package's newer version (as Variant without a TaskVersion step):
  // the statement task's added fields "NV1", "NV2"... after all of its
  // own, in a record of DbFields fields before them; its IN2 marks and Z
  // items by those numbers.
  TaskVariant NewerVariant(int dbFields) const;
};

// Renames the package's files below Folder (ends in '/') into the letter
// case its FileCase step gives each kind of them (none without the step):
// the form archives (.zip), libraries (.tlb), data (.tk3, .tk2, .dbf) and
// indexes (.tkx, .ndx), name and extension alike.
void ApplyFileCase(const GeneratedPackage& p, const std::string& folder);
// Name in the case the FileCase step gives files of the kind What
// ("archive", "form", "library", "data" or "index"); as it is without one.
std::string FileNameInCase(const GeneratedPackage& p, const std::string& what, std::string name);

// The name JMENO of the statement of IČO Ico in a package with an own-data
// relation item, which that item shows where it finds the statement.
std::string OwnStatementName(const std::string& ico);

// The package of Seed over the dimensions Dims.
GeneratedPackage GeneratePackage(int seed, const GenDims& dims);

// QVO_GEN_COUNT when set (at least 1), else the fixed number CI runs;
// QVO_GEN_SEED (default 1) the first seed.
int GeneratedPackageCount(int ciCount);
int FirstGeneratedSeed();

}  // namespace qvo::testkit
