// The application layer's keyed blob stores on SQLite: one store file per
// (store type, file name) in the type's directory, each holding one table of
// 64-bit keys and blobs.
//
// Placeholder: only store types 98 (the POI layouts) and 78 (the smart map's
// tile caches) are kept, each in the directory given at construction; every
// other store type answers failure (no directory, no reads, no writes).
//
// File names must be plain names of [A-Za-z0-9_.-] (not "." or ".."): a
// name that could leave the directory is refused.
//
// Threads: every operation runs under the storage's own mutex.
#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "app/app_storage.h"

class SqliteDatabase;

namespace data_engine {

class SqliteBlobStorage : public orvo_app::IAppStorage {
 public:
  // `directory` holds the store files of type 98, `smartTileDirectory`
  // those of type 78 (empty: the type is not kept); neither is created here.
  explicit SqliteBlobStorage(std::string directory, std::string smartTileDirectory = std::string());
  ~SqliteBlobStorage() override;
  SqliteBlobStorage(const SqliteBlobStorage&) = delete;
  SqliteBlobStorage& operator=(const SqliteBlobStorage&) = delete;

  bool ReadBlob(int32_t storeType, const std::string& fileName, uint64_t key, void** bytes, uint32_t* size) override;
  bool WriteBatch(int32_t storeType, const std::string& fileName,
                  const std::map<uint64_t, orvo_app::StoreBytes>& entries) override;
  bool CommitFile(int32_t storeType, const std::string& fileName) override;
  bool DeleteFile(int32_t storeType, const std::string& fileName) override;
  std::string GetStoreDirectory(int32_t storeType) override;

  // True for a plain file name of [A-Za-z0-9_.-], not "." or "..".
  static bool IsPlainFileName(const std::string& name);

 private:
  // The open store file of `fileName` (opened and given its table on first
  // use); null for another store type, a refused name or a failed open.
  SqliteDatabase* Open(int32_t storeType, const std::string& fileName);
  // The directory of a kept store type; empty for any other.
  const std::string& DirectoryOf(int32_t storeType) const;

  std::mutex mutex_;
  std::string directory_;
  std::string smartTileDirectory_;
  const std::string none_;
  // By store type and file name.
  std::map<std::pair<int32_t, std::string>, std::unique_ptr<SqliteDatabase>> files_;
};

}  // namespace data_engine
