// Why the stores cannot write, said once: every store file and store folder
// that cannot be written (the disk is full, the file system or the file is
// read-only, the file or its folder is gone, an input/output error) is noted
// here with its cause and the system's error number. The first failure of a
// cause for a path is logged as one line naming the path, the cause and the
// error's text; later failures of that cause for that path are only counted,
// so that a store that keeps failing (every tile a write) does not flood the
// log. A write that succeeds again ends the path's fault (said the first time
// only: a store on a nearly full disk takes some writes and refuses others).
//
// Any thread may call; the common case (no fault anywhere) takes no lock.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

namespace veld {

enum class StoreFaultCause : int32_t {
  kNone = 0,
  // No room: the disk is full.
  kFull = 1,
  // The file system, the folder or the file does not take writes.
  kReadOnly = 2,
  // The file or its folder is gone (deleted while open, or cannot be made).
  kGone = 3,
  // Any other input/output error.
  kIo = 4,
};

// "disk full", "read-only", "gone", "input/output error".
const char* StoreFaultCauseName(StoreFaultCause cause);

// The cause of SQLite's result code (primary or extended); kNone for a
// code that says nothing about writing (constraints, busy, damage).
StoreFaultCause StoreFaultCauseOfSqlite(int rc);
// The cause the system's error names (no such file or folder: gone; no
// permission or a read-only file system: read-only; no room: full), or
// `otherwise` for any other error.
StoreFaultCause StoreFaultCauseOfErrno(int sysErrno, StoreFaultCause otherwise);

// The error number that best names the cause when the system gave none:
// `sysErrno` when set, else what a probe of `path` (its folder when the file
// is missing) tells, else the cause's own (ENOSPC, EROFS, ENOENT or ESTALE,
// EIO).
int StoreFaultErrno(StoreFaultCause cause, int sysErrno, const std::string& path);

// `path` could not be written for `cause` (`sysErrno` as StoreFaultErrno
// takes it; `what` names the operation, e.g. "write", "open", "make its
// folder"). Logs the first failure of each cause of a path in the process;
// true when this call logged.
bool NoteStoreFault(const std::string& path, StoreFaultCause cause, int sysErrno, const char* what);
// A write to `path` succeeded: its fault ends (logged the first time a
// fault of the path ends). Cheap when no path has a fault.
void NoteStoreWriteOk(const std::string& path);
// Whether `path` has a fault now, and the failures noted for it since its
// fault began (0 without one).
bool StoreHasFault(const std::string& path);
uint64_t StoreFaultCount(const std::string& path);
// Forgets every fault (tests).
void ResetStoreFaults();

}  // namespace veld
