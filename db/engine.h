// The engine's public operations: start and stop, file-blocks (a data file
// with up to 20 B-tree keys in one index file and an optional journal),
// records, keys and walks. Every operation resets the engine status
// (BTStatus) on entry and leaves its result there.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "db/btree.h"
#include "db/engine_files.h"

namespace qvo {

// Stands for "no file-block" in operations that act on the engine as a whole.
TFileBlock* NoFileBlock();

int BTInitEngine(bool network, int framesWanted);
void BTExitEngine();
void BTSetFlushOnMark(bool flag);

// Keys: the first KeyCount entries of a 20-entry array.
void BTCreateFileBlock(std::string_view nameList, int32_t lenRec, int keyCount, const TBTKeyDescr* keys);
void BTDeleteFileBlock(std::string_view nameList);
void BTOpenFileBlock(TFileBlock*& handle, std::string_view nameList, bool readOnly, bool forcedReadOnly,
                     bool journalMode, bool network);
void BTCloseFileBlock(TFileBlock*& handle);
void BTFlushFileBlock(TFileBlock* handle);

void BTGetRec(TFileBlock* handle, int32_t rec, void* buf, bool lock = false);
void BTPutRec(TFileBlock* handle, int32_t rec, const void* buf, bool lock = false);
void BTAddRec(TFileBlock* handle, int32_t& rec, const void* buf);
void BTDeleteRec(TFileBlock* handle, int32_t rec);
int32_t BTLiveRecCount(TFileBlock* handle);
int32_t BTFreeRecCount(TFileBlock* handle);
int32_t BTNextFreeRecNr(TFileBlock* handle);

// Key strings are the key's bytes; longer than 40 bytes they are cut to 40.
void BTAddKey(TFileBlock* handle, int key, int32_t rec, const std::string& s);
// The same for an index being built anew, whose update mark stays set until
// the whole build is done (a failure means building it again): no images of
// the touched pages are kept to put a failed entry back, as one entry per
// record would copy a page per record. A refused duplicate changes nothing.
// The entries are taken as coming in key order, which fills the pages whole;
// one out of order is still placed right.
void BTAddKeyToRebuilt(TFileBlock* handle, int key, int32_t rec, const std::string& s);
// Ends the load of a key of an index built anew: the last pages the
// ascending load left part-filled are evened out with their neighbours.
void BTFinishRebuiltKey(TFileBlock* handle, int key);
void BTDeleteKey(TFileBlock* handle, int key, int32_t rec, const std::string& s);
// The caller could not put back a change spanning several calls (a record
// and its entries): the update mark stays set, so that the next opening
// rebuilds the index.
void BTMarkForRebuild(TFileBlock* handle);
void BTFindKey(TFileBlock* handle, int key, int32_t& rec, const std::string& s);
void BTSearchKey(TFileBlock* handle, int key, int32_t& rec, std::string& s);
void BTSearchKeyOrLast(TFileBlock* handle, int key, int32_t& rec, std::string& s);
void BTFindKeyAndRef(TFileBlock* handle, int key, int32_t& rec, std::string& s, int direction);
void BTNextKey(TFileBlock* handle, int key, int32_t& rec, std::string& s);
void BTPrevKey(TFileBlock* handle, int key, int32_t& rec, std::string& s);
bool BTKeyExists(TFileBlock* handle, int key, int32_t rec, const std::string& s);

std::string BTDataFileName(TFileBlock* handle);
std::string BTDataFileNameKeepError(TFileBlock* handle);
std::string BTIndexFileName(TFileBlock* handle);

// Locks: one user, nothing is locked; only the handle is checked.
void BTLockFileBlock(TFileBlock* handle);
void BTLockFileBlockForFlush(TFileBlock* handle);
void BTUnlockFileBlock(TFileBlock* handle);
void BTLockRec(TFileBlock* handle, int32_t rec);
void BTUnlockRec(TFileBlock* handle, int32_t rec);
bool BTFileBlockLocked(TFileBlock* handle);
bool BTRecLocked(TFileBlock* handle, int32_t rec);
// The forms that keep the status that was there before the call.
bool BTFileBlockLockedKeepError(TFileBlock* handle);
bool BTRecLockedKeepError(TFileBlock* handle, int32_t rec);

// 0 no error, 1 not found, 2 locked or no access, 3 serious I/O error in
// journal mode, 4 anything else.
int BTErrorClass();

// Whether the engine runs.
bool BTEngineStarted();

// For tests: drops a file-block as a crashed process would (nothing written,
// files closed), and puts the engine back to "not started" without writing.
void BTAbandonFileBlock(TFileBlock*& handle);
void BTResetEngineState();

}  // namespace qvo
