// The keys a reader of form files takes, as data: each reader declares the
// keys of its blocks in a table it reads by, so that what a key may hold
// (a count, a length, a word) is stated once and can be walked by anyone
// who has to write every key at its largest value.
#pragma once
#include <span>
#include <vector>

#include "platform/keytable.h"

namespace qvo::formlib {

// The table type is the platform's (platform/keytable.h): the readers of
// the program's own files declare their keys in it too.
using qvo::FindKeySpec;
using qvo::KeyKind;
using qvo::KeyLimit;
using qvo::KeySpec;
using qvo::ReaderKeys;

// The tables of the readers that declare their keys so: the sheet file,
// the sheet template, the statement file, the section file, the free section's
// contents, the task definition, the generated print
// table, the display settings, the reporting-duty lists and rules and the
// print order of a statement, and the library's kzor.cfg.
const std::vector<ReaderKeys>& FormReaderKeys();

// Each reader's own table (in the reader's file).
std::span<const KeySpec> TemplateKeys();
std::span<const KeySpec> SheetKeys();
std::span<const KeySpec> StatementKeys();
std::span<const KeySpec> SectionKeys();
std::span<const KeySpec> FreeSectionKeys();
std::span<const KeySpec> TaskDefinitionKeys();
std::span<const KeySpec> GenTiskKeys();
std::span<const KeySpec> DisplaySettingsKeys();
std::span<const KeySpec> DutyListKeys();
std::span<const KeySpec> DutyRulesKeys();
std::span<const KeySpec> PrintOrderKeys();
std::span<const KeySpec> KzorConfigKeys();

// The page objects' blocks: the keys every object starts with, then each
// kind's own; the field table's POLE block, a section's mutations and the
// style table.
std::span<const KeySpec> ObjectKeys();
std::span<const KeySpec> TextObjectKeys();
std::span<const KeySpec> LineObjectKeys();
std::span<const KeySpec> BitmapObjectKeys();
std::span<const KeySpec> TableObjectKeys();
std::span<const KeySpec> FreeSectionObjectKeys();
std::span<const KeySpec> SectionObjectKeys();
std::span<const KeySpec> VFieldKeys();
std::span<const KeySpec> FieldKeys();
std::span<const KeySpec> MutationKeys();
std::span<const KeySpec> StyleKeys();

// A style with every attribute at its largest, as it follows "StylEx=".
const char* StyleAtLimit();

}  // namespace qvo::formlib
