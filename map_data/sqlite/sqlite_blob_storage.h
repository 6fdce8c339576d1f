// The application layer's keyed blob stores on SQLite: one store file per
// (store type, file name) in the type's directory, each holding one table of
// 64-bit keys and blobs.
//
// Placeholder: only store type 98 (the POI layouts) is kept, in the one
// directory given at construction; every other store type answers failure
// (no directory, no reads, no writes).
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
  // `directory` holds the store files of type 98; it is not created here.
  explicit SqliteBlobStorage(std::string directory);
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

  std::mutex mutex_;
  std::string directory_;
  std::map<std::string, std::unique_ptr<SqliteDatabase>> files_;
};

}  // namespace data_engine
