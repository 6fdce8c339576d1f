// The common part of the stores' shim file systems: a VFS object whose
// file-system level operations (other than open, delete and access) go
// straight to the VFS below it, which it keeps in pAppData.
#pragma once

#include <stddef.h>

#include <sqlite3.h>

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

}  // namespace fsdata
