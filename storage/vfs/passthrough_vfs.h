// The common part of the stores' shim file systems: a VFS object whose
// file-system level operations (other than open, delete and access) go
// straight to the VFS below it, which it keeps in pAppData.
#pragma once

#include <sqlite3.h>
#include <stddef.h>

namespace fsdata {

// The VFS below a shim made by makePassthroughVfs.
inline sqlite3_vfs* passthroughBelow(sqlite3_vfs* vfs) { return static_cast<sqlite3_vfs*>(vfs->pAppData); }

// Forwarding forms of delete and access, for shims that do not change them.
int passthroughDelete(sqlite3_vfs* vfs, const char* name, int syncDir);
int passthroughAccess(sqlite3_vfs* vfs, const char* name, int flags, int* out);

// Fills `out` as a version-2 VFS named `name` over `below`: each open file
// holds `shimFileBytes` of the shim's own (rounded up to 8) followed by the
// file object of the VFS below; open, delete and access are the shim's, the
// rest forward to `below`.
void makePassthroughVfs(sqlite3_vfs* out, const char* name, sqlite3_vfs* below, size_t shimFileBytes,
                        int (*xOpen)(sqlite3_vfs*, const char*, sqlite3_file*, int, int*),
                        int (*xDelete)(sqlite3_vfs*, const char*, int),
                        int (*xAccess)(sqlite3_vfs*, const char*, int, int*));

// The file-level operations a shim does not change, forwarded to the file of
// the VFS below it; `Below` maps the shim's file to that file. Shared memory
// calls answer as SQLite's own unix files do when the file below is too old
// to have them.
template <sqlite3_file* (*Below)(sqlite3_file*)>
struct PassthroughFileOps {
  static int Truncate(sqlite3_file* f, sqlite3_int64 size) { return Below(f)->pMethods->xTruncate(Below(f), size); }
  static int Sync(sqlite3_file* f, int flags) { return Below(f)->pMethods->xSync(Below(f), flags); }
  static int FileSize(sqlite3_file* f, sqlite3_int64* size) { return Below(f)->pMethods->xFileSize(Below(f), size); }
  static int Lock(sqlite3_file* f, int lock) { return Below(f)->pMethods->xLock(Below(f), lock); }
  static int Unlock(sqlite3_file* f, int lock) { return Below(f)->pMethods->xUnlock(Below(f), lock); }
  static int CheckReservedLock(sqlite3_file* f, int* out) {
    return Below(f)->pMethods->xCheckReservedLock(Below(f), out);
  }
  static int SectorSize(sqlite3_file* f) { return Below(f)->pMethods->xSectorSize(Below(f)); }
  static int DeviceCharacteristics(sqlite3_file* f) { return Below(f)->pMethods->xDeviceCharacteristics(Below(f)); }
  static int ShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
    sqlite3_file* b = Below(f);
    if (b->pMethods->iVersion < 2 || !b->pMethods->xShmMap) return SQLITE_IOERR_SHMMAP;
    return b->pMethods->xShmMap(b, region, size, extend, out);
  }
  static int ShmLock(sqlite3_file* f, int offset, int n, int flags) {
    sqlite3_file* b = Below(f);
    if (b->pMethods->iVersion < 2 || !b->pMethods->xShmLock) return SQLITE_IOERR_SHMLOCK;
    return b->pMethods->xShmLock(b, offset, n, flags);
  }
  static void ShmBarrier(sqlite3_file* f) {
    sqlite3_file* b = Below(f);
    if (b->pMethods->iVersion >= 2 && b->pMethods->xShmBarrier) b->pMethods->xShmBarrier(b);
  }
  static int ShmUnmap(sqlite3_file* f, int deleteFlag) {
    sqlite3_file* b = Below(f);
    if (b->pMethods->iVersion < 2 || !b->pMethods->xShmUnmap) return SQLITE_OK;
    return b->pMethods->xShmUnmap(b, deleteFlag);
  }

  // The methods of a version-2 shim file: the shim's own close, read, write
  // and file control, the rest forwarded. Version 2 has no memory-mapped
  // pages, which would bypass the shim.
  static constexpr sqlite3_io_methods Methods(int (*close)(sqlite3_file*),
                                              int (*read)(sqlite3_file*, void*, int, sqlite3_int64),
                                              int (*write)(sqlite3_file*, const void*, int, sqlite3_int64),
                                              int (*fileControl)(sqlite3_file*, int, void*)) {
    return {2,
            close,
            read,
            write,
            Truncate,
            Sync,
            FileSize,
            Lock,
            Unlock,
            CheckReservedLock,
            fileControl,
            SectorSize,
            DeviceCharacteristics,
            ShmMap,
            ShmLock,
            ShmBarrier,
            ShmUnmap,
            nullptr,
            nullptr};
  }
};

}  // namespace fsdata
