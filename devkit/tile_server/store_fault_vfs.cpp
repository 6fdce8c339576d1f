/*
 * Registers a VFS as SQLite's default that passes calls on to the previous default, except where
 * the configured fault has to refuse them. InstallStoreFaults fills the one shared state and
 * registers the VFS. From then on vOpen wraps each file and decides by its path whether it is
 * under the faulted folder. For a full disk, xWrite charges file growth against a byte budget
 * shared by those files; for a read-only file system, the refusals come from vOpen, vDelete and
 * vAccess. refuse() counts each refusal and leaves its errno for the vGetLastError call that
 * follows on the same thread.
 */
#include "devkit/tile_server/store_fault_vfs.h"

#include <errno.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

namespace host_network {

namespace {

// SQLite keeps this pointer for as long as the VFS is registered, so the name needs static
// storage.
constexpr char kFaultVfsName[] = "host-store-faults";
constexpr char kFullPrefix[] = "full:";
constexpr char kReadOnlyText[] = "read-only";
constexpr size_t kPathBytes = 4096;

struct FaultState {
  // Filled before the VFS is registered; afterwards only roomBytes changes, so the callbacks read
  // fault and folder without the lock.
  StoreFaultOptions options;
  // The default VFS at the time of installing, borrowed from SQLite and not freed here.
  sqlite3_vfs* below = nullptr;
  sqlite3_vfs vfs{};
  std::mutex mutex;  // guards options.roomBytes
  std::atomic<uint64_t> refusals{0};
  bool installed = false;
};

FaultState& state() {
  static FaultState* s = new FaultState;  // lives with the process, as SQLite's registration does
  return *s;
}

// SQLite allocates szOsFile bytes per file and sees only the first member, so base has to stay
// first for the casts in self() to hold.
struct FaultFile {
  sqlite3_file base;
  sqlite3_file* below;  // in the same allocation, after this
  // Decided once in vOpen from the name, so a write needs no path comparison.
  bool faulted;
};

FaultFile* self(sqlite3_file* f) { return reinterpret_cast<FaultFile*>(f); }
sqlite3_file* belowOf(sqlite3_file* f) { return self(f)->below; }
// Rounds the wrapper's size up to a multiple of 8, so that the lower VFS's file object starts
// aligned. A size of 12 gives 16; a size of 24 stays 24.
size_t belowOffset() { return (sizeof(FaultFile) + 7) & ~size_t(7); }

// Matches the folder itself and whatever is below it, on a whole path component: with
// "/data/store", "/data/store/a.db" matches and "/data/store2/a.db" does not. SQLite passes a null
// name for temporary files, which never match. Reading name[folder.size()] stays in bounds because
// the prefix comparison has already succeeded.
bool underFolder(const char* name) {
  const std::string& folder = state().options.folder;
  return name != nullptr && !folder.empty() && strncmp(name, folder.c_str(), folder.size()) == 0 &&
         (name[folder.size()] == '/' || name[folder.size()] == '\0');
}

// The error of the last refusal on this thread, which the connection asks
// for (xGetLastError) right after the failing call.
thread_local int lastRefusal = 0;

int refuse(int code, int err) {
  state().refusals.fetch_add(1);
  lastRefusal = err;
  errno = err;
  return code;
}

// Closes only the lower file; the memory of both belongs to SQLite. Clearing pMethods marks the
// wrapper as closed.
int xClose(sqlite3_file* f) {
  sqlite3_file* b = belowOf(f);
  const int rc = b->pMethods != nullptr ? b->pMethods->xClose(b) : SQLITE_OK;
  f->pMethods = nullptr;
  return rc;
}
int xRead(sqlite3_file* f, void* buf, int amount, sqlite3_int64 offset) {
  return belowOf(f)->pMethods->xRead(belowOf(f), buf, amount, offset);
}
int xWrite(sqlite3_file* f, const void* buf, int amount, sqlite3_int64 offset) {
  sqlite3_file* b = belowOf(f);
  FaultState& s = state();
  // Only growth past the present end of the file costs room. With 6000 bytes left, writing 4096
  // bytes at offset 4096 of a 4096-byte file grows it by 4096 and leaves 1904; the next such
  // append is refused. Overwriting existing pages has growth 0 and succeeds even with no room
  // left, as on a real full disk.
  if (self(f)->faulted && s.options.fault == StoreFault::kFull) {
    sqlite3_int64 size = 0;
    // When the size can't be read the file counts as empty, so the whole range up to the end of
    // the write is charged.
    if (b->pMethods->xFileSize(b, &size) != SQLITE_OK) size = 0;
    const sqlite3_int64 end = offset + amount;
    const uint64_t growth = end > size ? static_cast<uint64_t>(end - size) : 0;
    // Check and subtraction share one lock, so two files growing at once cannot both spend the
    // same last bytes. A refused write takes nothing from the budget.
    std::lock_guard<std::mutex> lock(s.mutex);
    if (growth > s.options.roomBytes) return refuse(SQLITE_FULL, ENOSPC);
    s.options.roomBytes -= growth;
  }
  return b->pMethods->xWrite(b, buf, amount, offset);
}
int xTruncate(sqlite3_file* f, sqlite3_int64 size) { return belowOf(f)->pMethods->xTruncate(belowOf(f), size); }
int xSync(sqlite3_file* f, int flags) { return belowOf(f)->pMethods->xSync(belowOf(f), flags); }
int xFileSize(sqlite3_file* f, sqlite3_int64* size) { return belowOf(f)->pMethods->xFileSize(belowOf(f), size); }
int xLock(sqlite3_file* f, int lock) { return belowOf(f)->pMethods->xLock(belowOf(f), lock); }
int xUnlock(sqlite3_file* f, int lock) { return belowOf(f)->pMethods->xUnlock(belowOf(f), lock); }
int xCheckReservedLock(sqlite3_file* f, int* out) { return belowOf(f)->pMethods->xCheckReservedLock(belowOf(f), out); }
int xFileControl(sqlite3_file* f, int op, void* arg) { return belowOf(f)->pMethods->xFileControl(belowOf(f), op, arg); }
int xSectorSize(sqlite3_file* f) { return belowOf(f)->pMethods->xSectorSize(belowOf(f)); }
int xDeviceCharacteristics(sqlite3_file* f) { return belowOf(f)->pMethods->xDeviceCharacteristics(belowOf(f)); }

// Version 1: no shared memory and no mapped pages, which the stores' own
// shims do not use either.
constexpr sqlite3_io_methods kFaultMethods = {1,
                                              xClose,
                                              xRead,
                                              xWrite,
                                              xTruncate,
                                              xSync,
                                              xFileSize,
                                              xLock,
                                              xUnlock,
                                              xCheckReservedLock,
                                              xFileControl,
                                              xSectorSize,
                                              xDeviceCharacteristics,
                                              nullptr,
                                              nullptr,
                                              nullptr,
                                              nullptr,
                                              nullptr,
                                              nullptr};

// Lays the two file objects out in SQLite's buffer, applies the read-only fault to the flags, then
// opens the lower file. The wrapper gets its method table only when that open succeeds.
int vOpen(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags) {
  FaultState& s = *static_cast<FaultState*>(vfs->pAppData);
  FaultFile* h = self(file);
  h->below = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + belowOffset());
  h->faulted = underFolder(name);
  // SQLite calls xClose after a failed open if pMethods is set. Leaving it null until the end
  // means a failed open is never closed through the wrapper.
  h->base.pMethods = nullptr;
  // Zeroed so that the pMethods check after a failed open sees null when the lower VFS did not set
  // it.
  memset(h->below, 0, static_cast<size_t>(s.below->szOsFile));
  // An open that asks only for reading is no fault and goes through unchanged.
  if (h->faulted && s.options.fault == StoreFault::kReadOnly && (flags & SQLITE_OPEN_READWRITE) != 0) {
    int exists = 0;
    if (s.below->xAccess(s.below, name, SQLITE_ACCESS_EXISTS, &exists) != SQLITE_OK || exists == 0) {
      return refuse(SQLITE_CANTOPEN, EROFS);
    }
    // As the system's VFS does on a read-only file system: the file opens
    // read-only, and the connection says so.
    flags = (flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) | SQLITE_OPEN_READONLY;
  }
  const int rc = s.below->xOpen(s.below, name, h->below, flags, outFlags);
  if (rc != SQLITE_OK) {
    // SQLite will not close this file, as the wrapper's own pMethods is still null, so a lower
    // file left with methods by the failed open is closed here.
    if (h->below->pMethods != nullptr) h->below->pMethods->xClose(h->below);
    return rc;
  }
  h->base.pMethods = &kFaultMethods;
  return SQLITE_OK;
}

// A read-only file system does not let files be removed either; with a full disk deleting still
// works, but gives no room back to the budget.
int vDelete(sqlite3_vfs* vfs, const char* name, int syncDir) {
  FaultState& s = *static_cast<FaultState*>(vfs->pAppData);
  if (underFolder(name) && s.options.fault == StoreFault::kReadOnly) return refuse(SQLITE_IOERR_DELETE, EROFS);
  return s.below->xDelete(s.below, name, syncDir);
}
// Only the question whether a file is writable gets a changed answer. Existence checks stay
// truthful, and the changed answer is not counted as a refusal.
int vAccess(sqlite3_vfs* vfs, const char* name, int flags, int* out) {
  FaultState& s = *static_cast<FaultState*>(vfs->pAppData);
  const int rc = s.below->xAccess(s.below, name, flags, out);
  if (rc == SQLITE_OK && flags == SQLITE_ACCESS_READWRITE && underFolder(name) &&
      s.options.fault == StoreFault::kReadOnly) {
    *out = 0;
  }
  return rc;
}
int vFullPathname(sqlite3_vfs* vfs, const char* name, int n, char* out) {
  sqlite3_vfs* b = static_cast<FaultState*>(vfs->pAppData)->below;
  return b->xFullPathname(b, name, n, out);
}
void* vDlOpen(sqlite3_vfs* vfs, const char* name) {
  sqlite3_vfs* b = static_cast<FaultState*>(vfs->pAppData)->below;
  return b->xDlOpen(b, name);
}
void vDlError(sqlite3_vfs* vfs, int n, char* out) {
  sqlite3_vfs* b = static_cast<FaultState*>(vfs->pAppData)->below;
  b->xDlError(b, n, out);
}
void (*vDlSym(sqlite3_vfs* vfs, void* handle, const char* symbol))(void) {
  sqlite3_vfs* b = static_cast<FaultState*>(vfs->pAppData)->below;
  return b->xDlSym(b, handle, symbol);
}
void vDlClose(sqlite3_vfs* vfs, void* handle) {
  sqlite3_vfs* b = static_cast<FaultState*>(vfs->pAppData)->below;
  b->xDlClose(b, handle);
}
int vRandomness(sqlite3_vfs* vfs, int n, char* out) {
  sqlite3_vfs* b = static_cast<FaultState*>(vfs->pAppData)->below;
  return b->xRandomness(b, n, out);
}
int vSleep(sqlite3_vfs* vfs, int micros) {
  sqlite3_vfs* b = static_cast<FaultState*>(vfs->pAppData)->below;
  return b->xSleep(b, micros);
}
int vCurrentTime(sqlite3_vfs* vfs, double* out) {
  sqlite3_vfs* b = static_cast<FaultState*>(vfs->pAppData)->below;
  return b->xCurrentTime(b, out);
}
int vGetLastError(sqlite3_vfs* vfs, int n, char* out) {
  // A refusal's errno is handed out once and then cleared, so that later errors of the lower VFS
  // are reported as its own.
  if (lastRefusal != 0) {
    const int err = lastRefusal;
    lastRefusal = 0;
    return err;
  }
  sqlite3_vfs* b = static_cast<FaultState*>(vfs->pAppData)->below;
  return b->xGetLastError(b, n, out);
}
int vCurrentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* out) {
  sqlite3_vfs* b = static_cast<FaultState*>(vfs->pAppData)->below;
  return b->xCurrentTimeInt64 != nullptr ? b->xCurrentTimeInt64(b, out) : SQLITE_ERROR;
}

// Makes the folder comparable with the full paths vOpen receives: "store/" in the working
// directory "/work" becomes "/work/store". Trailing slashes go because underFolder expects the
// separator right after the folder. An empty result means that the working directory could not be
// read.
std::string absoluteFolder(const std::string& folder) {
  std::string out = folder;
  if (out.empty() || out[0] != '/') {
    char cwd[kPathBytes];
    if (getcwd(cwd, sizeof(cwd)) == nullptr) return std::string();
    out = std::string(cwd) + "/" + out;
  }
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

}  // namespace

// "full:65536" gives kFull with 65536 bytes of room, "full:0" refuses the first growth, and
// "full:" or "full:-1" is rejected. On false, `options` is left untouched.
bool ParseStoreFault(const std::string& text, StoreFaultOptions* options) {
  if (text == kReadOnlyText) {
    options->fault = StoreFault::kReadOnly;
    return true;
  }
  if (text.compare(0, strlen(kFullPrefix), kFullPrefix) != 0) return false;
  const std::string digits = text.substr(strlen(kFullPrefix));
  // At most 12 digits, so the value stays far below the 64-bit limit and strtoull cannot overflow.
  if (digits.empty() || digits.size() > 12 || digits.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  options->fault = StoreFault::kFull;
  options->roomBytes = strtoull(digits.c_str(), nullptr, 10);
  return true;
}

bool InstallStoreFaults(const StoreFaultOptions& options) {
  FaultState& s = state();
  if (s.installed || options.fault == StoreFault::kNone) return false;
  // Registers SQLite's built-in VFSes, without which there might be no default to find yet.
  if (sqlite3_initialize() != SQLITE_OK) return false;
  s.below = sqlite3_vfs_find(nullptr);
  if (s.below == nullptr) return false;
  s.options = options;
  s.options.folder = absoluteFolder(options.folder);
  if (s.options.folder.empty()) return false;
  sqlite3_vfs& v = s.vfs;
  v.iVersion = 2;
  // Room for the wrapper, its padding and the lower VFS's file object, matching the layout vOpen
  // sets up.
  v.szOsFile = static_cast<int>(belowOffset() + static_cast<size_t>(s.below->szOsFile));
  v.mxPathname = s.below->mxPathname;
  v.zName = kFaultVfsName;
  v.pAppData = &s;
  v.xOpen = vOpen;
  v.xDelete = vDelete;
  v.xAccess = vAccess;
  v.xFullPathname = vFullPathname;
  v.xDlOpen = vDlOpen;
  v.xDlError = vDlError;
  v.xDlSym = vDlSym;
  v.xDlClose = vDlClose;
  v.xRandomness = vRandomness;
  v.xSleep = vSleep;
  v.xCurrentTime = vCurrentTime;
  v.xGetLastError = vGetLastError;
  v.xCurrentTimeInt64 = vCurrentTimeInt64;
  // The 1 makes this VFS the default. It comes last because SQLite may call in as soon as it is
  // registered, when state and callbacks must be complete.
  if (sqlite3_vfs_register(&v, 1) != SQLITE_OK) return false;
  // Set only on success, so a call that failed earlier can be repeated.
  s.installed = true;
  return true;
}

// Counts refused deletes along with writes and opens; the number only grows.
uint64_t StoreFaultRefusals() { return state().refusals.load(); }

}  // namespace host_network
