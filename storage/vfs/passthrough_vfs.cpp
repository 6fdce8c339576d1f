#include "storage/vfs/passthrough_vfs.h"

#include <string.h>

namespace fsdata {

namespace {

int vFullPathname(sqlite3_vfs* v, const char* name, int n, char* out) {
  return passthroughBelow(v)->xFullPathname(passthroughBelow(v), name, n, out);
}
void* vDlOpen(sqlite3_vfs* v, const char* name) { return passthroughBelow(v)->xDlOpen(passthroughBelow(v), name); }
void vDlError(sqlite3_vfs* v, int n, char* out) { passthroughBelow(v)->xDlError(passthroughBelow(v), n, out); }
void (*vDlSym(sqlite3_vfs* v, void* h, const char* sym))(void) {
  return passthroughBelow(v)->xDlSym(passthroughBelow(v), h, sym);
}
void vDlClose(sqlite3_vfs* v, void* h) { passthroughBelow(v)->xDlClose(passthroughBelow(v), h); }
int vRandomness(sqlite3_vfs* v, int n, char* out) {
  return passthroughBelow(v)->xRandomness(passthroughBelow(v), n, out);
}
int vSleep(sqlite3_vfs* v, int us) { return passthroughBelow(v)->xSleep(passthroughBelow(v), us); }
int vCurrentTime(sqlite3_vfs* v, double* out) { return passthroughBelow(v)->xCurrentTime(passthroughBelow(v), out); }
int vGetLastError(sqlite3_vfs* v, int n, char* out) {
  sqlite3_vfs* b = passthroughBelow(v);
  return b->xGetLastError ? b->xGetLastError(b, n, out) : 0;
}
int vCurrentTimeInt64(sqlite3_vfs* v, sqlite3_int64* out) {
  sqlite3_vfs* b = passthroughBelow(v);
  if (b->iVersion >= 2 && b->xCurrentTimeInt64) return b->xCurrentTimeInt64(b, out);
  double now = 0;
  int rc = b->xCurrentTime(b, &now);
  *out = static_cast<sqlite3_int64>(now * 86400000.0);
  return rc;
}

}  // namespace

int passthroughDelete(sqlite3_vfs* v, const char* name, int syncDir) {
  return passthroughBelow(v)->xDelete(passthroughBelow(v), name, syncDir);
}

int passthroughAccess(sqlite3_vfs* v, const char* name, int flags, int* out) {
  return passthroughBelow(v)->xAccess(passthroughBelow(v), name, flags, out);
}

void makePassthroughVfs(sqlite3_vfs* out, const char* name, sqlite3_vfs* below, size_t shimFileBytes,
                        int (*xOpen)(sqlite3_vfs*, const char*, sqlite3_file*, int, int*),
                        int (*xDelete)(sqlite3_vfs*, const char*, int),
                        int (*xAccess)(sqlite3_vfs*, const char*, int, int*)) {
  memset(out, 0, sizeof(*out));
  out->iVersion = 2;
  out->szOsFile = static_cast<int>((shimFileBytes + 7) & ~size_t(7)) + below->szOsFile;
  out->mxPathname = below->mxPathname;
  out->zName = name;
  out->pAppData = below;
  out->xOpen = xOpen;
  out->xDelete = xDelete;
  out->xAccess = xAccess;
  out->xFullPathname = vFullPathname;
  out->xDlOpen = vDlOpen;
  out->xDlError = vDlError;
  out->xDlSym = vDlSym;
  out->xDlClose = vDlClose;
  out->xRandomness = vRandomness;
  out->xSleep = vSleep;
  out->xCurrentTime = vCurrentTime;
  out->xGetLastError = vGetLastError;
  out->xCurrentTimeInt64 = vCurrentTimeInt64;
}

}  // namespace fsdata
