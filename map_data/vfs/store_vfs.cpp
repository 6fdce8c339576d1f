#include "map_data/vfs/store_vfs.h"

#include <sqlite3.h>

#include <mutex>

#include "map_data/network/data_log.h"
#include "map_data/vfs/header_vfs.h"

namespace fsdata {

namespace {

struct Registry {
  sqlite3_vfs headerOnly;
  sqlite3_vfs store;
  int rc = SQLITE_OK;
};

Registry& registry() {
  static Registry r;
  return r;
}

int registerAll() {
  Registry& r = registry();
  int rc = sqlite3_initialize();
  if (rc != SQLITE_OK) return rc;
  sqlite3_vfs* os = sqlite3_vfs_find(nullptr);
  if (!os) return SQLITE_ERROR;
  makeHeaderVfs(&r.headerOnly, kStoreHeaderVfsName, os);
  rc = sqlite3_vfs_register(&r.headerOnly, 0);
  if (rc != SQLITE_OK) return rc;
  // Placeholder: the store VFS is the header over the default VFS; the
  // compressing page layer goes beneath it once it is registered.
  makeHeaderVfs(&r.store, kStoreVfsName, os);
  return sqlite3_vfs_register(&r.store, 0);
}

}  // namespace

int registerStoreVfs() {
  static std::once_flag once;
  std::call_once(once, [] {
    registry().rc = registerAll();
    if (registry().rc != SQLITE_OK) {
      DBL_LOG(data_engine::kDataLogError, "sqlite3", "store VFS registration failed: %d", registry().rc);
    }
  });
  return registry().rc;
}

}  // namespace fsdata
