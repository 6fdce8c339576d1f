// Store files from disk: the bytes are read as the engine's page-1 header
// (translated, its page size and count taken), then opened as a store file
// through the store VFS (header over the compressing layer) and checked by
// SQLite. Whatever the bytes, the file is a store, a container or refused.
#include <sqlite3.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "map_data/vfs/store_header.h"
#include "map_data/vfs/store_vfs.h"

namespace {

constexpr size_t kFuzzStoreMaxBytes = 256 * 1024;

// Held in a plain array: the exit handler that removes it runs after static
// objects are gone.
char g_store_dir[64] = "";

void RemoveStoreDir() {
  std::string dir = g_store_dir;
  unlink((dir + "/in.kpz").c_str());
  unlink((dir + "/in.kpz-journal").c_str());
  rmdir(g_store_dir);
}

std::string StorePath() {
  if (g_store_dir[0] == '\0') {
    snprintf(g_store_dir, sizeof(g_store_dir), "/tmp/store-header-fuzz-XXXXXX");
    if (mkdtemp(g_store_dir) == nullptr) abort();
    atexit(RemoveStoreDir);
  }
  return std::string(g_store_dir) + "/in.kpz";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kFuzzStoreMaxBytes) return 0;
  uint8_t stored[fsdata::kStoreHeaderSize] = {};
  for (size_t i = 0; i < size && i < sizeof(stored); ++i) stored[i] = data[i];
  uint8_t standard[fsdata::kStoreHeaderSize];
  fsdata::StoreHeaderKind kind = fsdata::storeHeaderToStandard(stored, standard);
  uint32_t pageSize = fsdata::storeHeaderPageSize(stored);
  if (pageSize != 0 && (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0)) abort();
  if (kind == fsdata::StoreHeaderKind::kStore && standard[21] == 64 && standard[22] == 32 && standard[23] == 32) {
    // Written back, a header SQLite can accept reads the same.
    uint8_t again[fsdata::kStoreHeaderSize];
    uint8_t back[fsdata::kStoreHeaderSize];
    fsdata::standardHeaderToStore(standard, again);
    if (fsdata::storeHeaderToStandard(again, back) != fsdata::StoreHeaderKind::kStore) abort();
    for (size_t i = 0; i < 96; ++i) {
      if (back[i] != standard[i]) abort();
    }
  }

  if (fsdata::registerStoreVfs() != SQLITE_OK) abort();
  const std::string path = StorePath();
  unlink((path + "-journal").c_str());
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) abort();
  if (size > 0 && fwrite(data, 1, size, f) != size) abort();
  fclose(f);
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, fsdata::kStoreVfsName) == SQLITE_OK) {
    sqlite3_exec(db, "PRAGMA cell_size_check=ON; PRAGMA quick_check; SELECT count(*) FROM sqlite_master", nullptr,
                 nullptr, nullptr);
  }
  sqlite3_close(db);
  return 0;
}
