/*
 * Keeps blobs by number in SQLite files that are opened on demand. An operation takes the mutex,
 * turns the store type into a folder and the file name into a connection, and then runs its
 * statements there. Connections stay in files_ until their file is deleted or the storage is
 * destroyed. The private helpers do not lock, so they have to be called with the mutex held.
 */
#include "map_data/sqlite/sqlite_blob_storage.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <utility>

#include "map_data/base/data_log.h"
#include "map_data/sqlite/sqlite_database.h"
#include "qtk/file.h"

namespace data_engine {

namespace {

// An INTEGER PRIMARY KEY is SQLite's rowid itself, so a look-up by id needs no separate index.
constexpr const char* kCreateTable = "CREATE TABLE IF NOT EXISTS blobs(id INTEGER PRIMARY KEY, data BLOB)";
constexpr const char* kSelectBlob = "SELECT data FROM blobs WHERE id = ?";
constexpr const char* kReplaceBlob = "INSERT OR REPLACE INTO blobs(id, data) VALUES(?, ?)";

// The slash is not among the accepted characters, which keeps a name inside its folder.
bool IsPlainNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '-';
}

}  // namespace

SqliteBlobStorage::SqliteBlobStorage(std::string directory, std::string smartTileDirectory, FolderNames folderNames)
    : directory_(std::move(directory)),
      smartTileDirectory_(std::move(smartTileDirectory)),
      folderNames_(std::move(folderNames)) {}

// Changes refusedTypes_ and therefore needs mutex_ held by the caller.
std::string SqliteBlobStorage::DirectoryOf(int32_t storeType) {
  if (storeType == orvo_app::kStoreTypePoiLayout) return directory_;
  if (storeType == orvo_app::kStoreTypeSmartTile) return smartTileDirectory_;
  const std::string folder = folderNames_ && !directory_.empty() ? folderNames_(storeType) : std::string();
  // The look-up's names are the engine's own; a name that is not plain is
  // refused all the same.
  if (!folder.empty() && IsPlainFileName(folder)) {
    // back() is allowed because folder can be non-empty only when directory_ is. "/d" and "/d/"
    // both lead to "/d/tiles" for a folder named tiles.
    return directory_.back() == '/' ? directory_ + folder : directory_ + "/" + folder;
  }
  if (refusedTypes_.insert(storeType).second) {
    DBL_LOG(kDataLogError, "blob-store", "store type %d has no store folder: not kept", storeType);
  }
  return std::string();
}

SqliteBlobStorage::~SqliteBlobStorage() = default;

bool SqliteBlobStorage::IsPlainFileName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    if (!IsPlainNameChar(c)) return false;
  }
  return true;
}

// The returned pointer is borrowed from files_ and ends with the entry that DeleteFile erases. A
// failed open stores nothing, so the next call tries again.
SqliteDatabase* SqliteBlobStorage::Open(int32_t storeType, const std::string& fileName) {
  if (!IsPlainFileName(fileName)) return nullptr;
  auto it = files_.find({storeType, fileName});
  if (it != files_.end()) return it->second.get();
  const std::string directory = DirectoryOf(storeType);
  if (directory.empty()) return nullptr;
  // The folders of the other types are made on first use.
  if (!qtk::IsDirectory(directory.c_str()) && qtk::CreateDirectory(directory.c_str(), true, false) != 0) {
    DBL_LOG(kDataLogError, "blob-store", "store folder of type %d could not be made", storeType);
    return nullptr;
  }
  auto db = std::make_unique<SqliteDatabase>();
  const std::string path = directory + "/" + fileName;
  if (!db->openPath(path.c_str(), false)) return nullptr;
  int rc = 0;
  if (!db->execUpdate(kCreateTable, &rc)) return nullptr;
  // Taken before db is moved into the map, after which db is null.
  SqliteDatabase* open = db.get();
  files_.emplace(std::make_pair(storeType, fileName), std::move(db));
  return open;
}

bool SqliteBlobStorage::ReadBlob(int32_t storeType, const std::string& fileName, uint64_t key, void** bytes,
                                 uint32_t* size) {
  if (bytes == nullptr || size == nullptr) return false;
  *bytes = nullptr;
  *size = 0;
  std::lock_guard<std::mutex> lock(mutex_);
  SqliteDatabase* db = Open(storeType, fileName);
  if (db == nullptr) return false;
  SqliteValue id;
  // The key keeps its bits but changes sign above INT64_MAX: 0xFFFFFFFFFFFFFFFF is stored as -1.
  // WriteBatch casts the same way, so both find the same row.
  id.setInt64(static_cast<int64_t>(key));
  std::unique_ptr<SqliteResultSet> rows = db->execQuery(kSelectBlob, {&id});
  if (!rows) return false;
  int rc = 0;
  // A key without a row and a failed step give the same answer, false with *bytes null and *size
  // 0.
  if (!rows->next(&rc)) return false;
  int length = 0;
  const void* data = rows->getBlob(0, &length);
  if (data == nullptr || length <= 0) return false;
  // SQLite's bytes end with the result set at the return, so the caller gets a malloc copy and has
  // to release it with free().
  void* copy = malloc(static_cast<size_t>(length));
  if (copy == nullptr) return false;
  memcpy(copy, data, static_cast<size_t>(length));
  *bytes = copy;
  *size = static_cast<uint32_t>(length);
  return true;
}

bool SqliteBlobStorage::WriteBatch(int32_t storeType, const std::string& fileName,
                                   const std::map<uint64_t, orvo_app::StoreBytes>& entries) {
  std::lock_guard<std::mutex> lock(mutex_);
  SqliteDatabase* db = Open(storeType, fileName);
  if (db == nullptr) return false;
  // The whole batch is checked before the transaction begins, so an unusable entry costs no
  // rollback. The upper limit exists because setBlob takes the size as an int.
  for (const auto& entry : entries) {
    if (entry.second.data == nullptr || entry.second.size == 0 || entry.second.size > INT32_MAX) return false;
  }
  int rc = 0;
  if (!db->beginTransaction(&rc)) return false;
  for (const auto& entry : entries) {
    SqliteValue id;
    id.setInt64(static_cast<int64_t>(entry.first));
    SqliteValue data;
    // The bytes are borrowed, not copied: execUpdate finishes its statement before it returns,
    // while the entries are still alive.
    data.setBlob(entry.second.data, static_cast<int>(entry.second.size), false, false);
    if (!db->execUpdate(kReplaceBlob, &rc, {&id, &data})) {
      // One failed row undoes the batch, so readers see either the whole batch or none of it.
      db->rollback();
      return false;
    }
  }
  if (db->endTransaction(&rc)) return true;
  // A commit that failed leaves no transaction open.
  db->rollback();
  return false;
}

bool SqliteBlobStorage::CommitFile(int32_t storeType, const std::string& fileName) {
  // Batches commit as they are written; the file only has to be there.
  std::lock_guard<std::mutex> lock(mutex_);
  // Open creates a file that does not exist yet, so success also means that the table is there.
  return Open(storeType, fileName) != nullptr;
}

// Works on the path without calling Open, so nothing is created for a name never used. A file that
// does not exist gives false, because remove() fails.
bool SqliteBlobStorage::DeleteFile(int32_t storeType, const std::string& fileName) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!IsPlainFileName(fileName)) return false;
  const std::string directory = DirectoryOf(storeType);
  if (directory.empty()) return false;
  files_.erase({storeType, fileName});  // closes the connection first
  const std::string path = directory + "/" + fileName;
  return remove(path.c_str()) == 0;
}

std::string SqliteBlobStorage::GetStoreDirectory(int32_t storeType) {
  std::lock_guard<std::mutex> lock(mutex_);
  return DirectoryOf(storeType);
}

}  // namespace data_engine
