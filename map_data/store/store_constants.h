// Numbers of the blob disk storage and its pool of open handlers.
#pragma once

#include <stdint.h>

namespace fsdata {

// Engine result codes that mark a damaged store file.
constexpr int kStoreCodeReadOnly = 8;  // SQLITE_READONLY
constexpr int kStoreCodeCorrupt = 11;  // SQLITE_CORRUPT
constexpr int kStoreCodeNotADb = 26;   // SQLITE_NOTADB
// Codes above this one are errors worth a log line ("other error").
constexpr int kStoreCodeLastHarmless = 1;

// A damaged store for most operations: read-only, corrupt or not a database.
inline bool isDamagedStoreCode(int code) {
  return code == kStoreCodeReadOnly || code == kStoreCodeCorrupt || code == kStoreCodeNotADb;
}
// The integer-key add and update count only corrupt and not-a-database.
inline bool isDamagedStoreCodeForIntKeyWrite(int code) { return code == kStoreCodeCorrupt || code == kStoreCodeNotADb; }

// Soft heap limit that the data layer gives the stores' SQLite connections.
constexpr uint32_t kStoreSoftHeapLimitBytes = 1048576;

// Columns that the six-integer record query needs, checked in this order.
constexpr const char* kSixIntBlobColumns[] = {"updateRegionId", "adcode",     "levelNumber",     "southWestTileId",
                                              "numRows",        "numColumns", "tileContentIndex"};

}  // namespace fsdata
