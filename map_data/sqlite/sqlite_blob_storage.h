// The application layer's keyed blob stores on SQLite: one store file per
// (store type, file name) in the type's directory, each holding one table of
// 64-bit keys and blobs.
//
// A store type is a data type. Types 98 (the POI layouts) and 78 (the smart
// map's tile caches) keep the directories given at construction; every other
// type that has a store folder (its render folder kind's directory name, as
// the folder-name look-up answers) keeps its stores in that folder under the
// data directory, made on first use. A type without a folder answers failure
// (no directory, no reads, no writes), with one log line per type.
//
// File names must be plain names of [A-Za-z0-9_.-] (not "." or ".."): a
// name that could leave the directory is refused.
//
// Threads: every operation runs under the storage's own mutex.
#pragma once

#include <stdint.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "app/app_storage.h"

class SqliteDatabase;

namespace data_engine {

class SqliteBlobStorage : public orvo_app::IAppStorage {
 public:
  // The store folder's name of a store type; empty for a type without one.
  using FolderNames = std::function<std::string(int32_t storeType)>;

  // `directory` holds the store files of type 98 and the folders of the
  // other types, `smartTileDirectory` those of type 78 (empty: the type is
  // not kept); neither is created here. Without `folderNames` only types 98
  // and 78 are kept.
  explicit SqliteBlobStorage(std::string directory, std::string smartTileDirectory = std::string(),
                             FolderNames folderNames = FolderNames());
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
  // The directory of a kept store type; empty for any other (logged once
  // per type).
  std::string DirectoryOf(int32_t storeType);

  std::mutex mutex_;
  std::string directory_;
  std::string smartTileDirectory_;
  FolderNames folderNames_;
  std::set<int32_t> refusedTypes_;
  // By store type and file name.
  std::map<std::pair<int32_t, std::string>, std::unique_ptr<SqliteDatabase>> files_;
};

}  // namespace data_engine
