#include "map_data/vfs/store_vfs.h"

#include <sqlite3.h>
#include <stdio.h>
#include <string.h>

#include <mutex>

#include "map_data/base/data_log.h"
#include "map_data/vfs/compressed_vfs.h"
#include "map_data/vfs/compression_module.h"
#include "map_data/vfs/header_vfs.h"
#include "map_data/vfs/store_header.h"
#include "storage/vfs/nds_store_layer.h"

namespace fsdata {

namespace {

struct Registry {
  sqlite3_vfs headerOnly;
  sqlite3_vfs compressed;  // beneath the header; registered alone too
  sqlite3_vfs compressedAlone;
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

constexpr char kContainerPrefix[] = "JQ-";  // a compressed container's first bytes
// The open of a container of a module the compressing layer does not know
// goes through a layer name no VFS has: it fails before the file is touched.
constexpr char kRefusedVfs[] = "veld-unknown-module";

// The navigation-data sources' layer: a store file of the engine's header
// and a compressed container (what the data engine writes) open through the
// stores' layer, as does a new container; a file of the standard header and
// a new plain file through the compressing layer alone, so that they stay
// standard SQLite files as before.
const char* chooseNdsVfs(const char* path, const char* compression) {
  const bool zipped = compression != nullptr && compression[0] != 0;
  if (zipped && findCompressionModule(compression) == nullptr) return kRefusedVfs;
  uint8_t head[kStoreMagicSize] = {};
  size_t read = 0;
  if (FILE* file = fopen(path, "rb")) {
    read = fread(head, 1, sizeof(head), file);
    fclose(file);
  }
  const bool storeFile = read == sizeof(head) && memcmp(head, kStoreMagic, sizeof(head)) == 0;
  const bool container =
      read >= sizeof(kContainerPrefix) - 1 && memcmp(head, kContainerPrefix, sizeof(kContainerPrefix) - 1) == 0;
  return storeFile || container || (read == 0 && zipped) ? kStoreVfsName : kCompressedVfsName;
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
  makeCompressedVfs(&r.compressedAlone, kCompressedVfsName, os);
  rc = sqlite3_vfs_register(&r.compressedAlone, 0);
  if (rc != SQLITE_OK) return rc;
  setNdsVfsChooser(&chooseNdsVfs);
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
