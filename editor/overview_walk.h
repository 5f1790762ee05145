// The record overview of the current task's current record: the walk over
// the task's record description that feeds the overview writer, the
// overview shown in the text viewer (editor commands 314 and 317) with its
// options window, and the hooks through which the editor and check runs
// reach it.
#pragma once

namespace qvo {
struct TProtokol;
struct TTaskRec;
}  // namespace qvo

namespace qvo::editor {

struct OverviewOptions;

// The task's overview options and back.
OverviewOptions TaskOverviewOptions(const TTaskRec& task);
void SetTaskOverviewOptions(TTaskRec& task, const OverviewOptions& options);

// Writes the overview of the current task's current record with the task's
// options into the protocol. The task layer's abort flag or a stopped
// protocol end it; what was written stays.
void WriteRecordOverview(TProtokol& protocol);

// The options window over the task's options; on "Ok" they are stored in
// the task.
bool EditOverviewOptions(TTaskRec& task);

// The overview of the current record in the text viewer, written to
// "TOSK.$TM" in the user folder, with the default options (and the options
// window first when asked). The task's options come back afterwards.
void ShowRecordOverview(bool withDialog);

// Connects the editor's commands 314/317 and the check runs' listing.
void InstallRecordOverview();

}  // namespace qvo::editor
