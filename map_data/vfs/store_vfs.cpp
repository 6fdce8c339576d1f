#include "map_data/vfs/store_vfs.h"

#include <sqlite3.h>

#include <mutex>

#include "map_data/base/data_log.h"
#include "map_data/vfs/compressed_vfs.h"
#include "map_data/vfs/header_vfs.h"

namespace fsdata {

namespace {

struct Registry {
  sqlite3_vfs headerOnly;
  sqlite3_vfs compressed;  // not registered: reached only beneath the header
  sqlite3_vfs store;
  int rc = SQLITE_OK;
};

Registry& registry() {
  static Registry r;
  return r;
}

void sourceIdFunction(sqlite3_context* context, int /*argc*/, sqlite3_value** /*argv*/) {
  sqlite3_result_text(context, kStoreSourceId, -1, SQLITE_STATIC);
}

// Runs for every connection opened after the registration.
int addSourceIdFunction(sqlite3* db, const char** /*error*/, const struct sqlite3_api_routines* /*api*/) {
  return sqlite3_create_function_v2(db, kSourceIdFunctionName, 0, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                    sourceIdFunction, nullptr, nullptr, nullptr);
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
  makeCompressedVfs(&r.compressed, kCompressedVfsName, os);
  makeHeaderVfs(&r.store, kStoreVfsName, &r.compressed);
  rc = sqlite3_vfs_register(&r.store, 0);
  if (rc != SQLITE_OK) return rc;
  return sqlite3_auto_extension(reinterpret_cast<void (*)(void)>(addSourceIdFunction));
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
