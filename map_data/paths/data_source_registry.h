// The registry of a provider's data sources: named kinds of online data that
// other modules add at run time, each with its own store file, table and
// columns. Ids 1 to 255 are handed out round-robin; 0 means none.
#pragma once

#include <stdint.h>

#include <bitset>
#include <map>
#include <shared_mutex>
#include <string>

namespace veld {

class DataSourceInfo;

class DataSourceRegistry {
 public:
  static constexpr int32_t kFirstId = 1;
  static constexpr int32_t kLastId = 255;
  static constexpr int32_t kNoId = 0;
  static constexpr int32_t kNoDataType = -1;

  DataSourceRegistry();
  ~DataSourceRegistry();
  DataSourceRegistry(const DataSourceRegistry&) = delete;
  DataSourceRegistry& operator=(const DataSourceRegistry&) = delete;

  // Copies the description under the next free id and writes the id to
  // `id`. False, with nothing registered, for a missing argument, a
  // description without name or file name, a negative data type, a directory
  // or file name that is not a single path component, or when all 255 ids
  // are taken.
  bool registerSource(const DataSourceInfo* info, int32_t* id);
  // False when the id was not registered.
  bool unregisterSource(int32_t id);

  // The highest id ever handed out (never decreases).
  int32_t getHighestId() const;
  bool isRegistered(int32_t id) const;
  // The smallest registered id with this name; 0 when none or for null.
  int32_t findIdByName(const char* name) const;
  // Copies of the stored texts (a registration on another thread may replace
  // them); an empty text for an id that is not registered.
  std::string getDirectory(int32_t id) const;
  std::string getFileName(int32_t id) const;
  std::string getTableName(int32_t id) const;
  std::string getKeyColumn(int32_t id) const;
  std::string getValueColumn(int32_t id) const;
  // The data type; -1 for an id that is not registered.
  int32_t getDataType(int32_t id) const;

 private:
  bool registeredLocked(int32_t id) const;
  const std::string& textLocked(const std::map<int32_t, std::string>& texts, int32_t id) const;

  mutable std::shared_mutex lock_;
  int32_t nextId_ = kFirstId;
  int32_t highestId_ = 0;
  std::bitset<kLastId + 1> usedIds_;
  std::map<int32_t, std::string> names_;
  std::map<int32_t, std::string> directories_;
  std::map<int32_t, std::string> fileNames_;
  std::map<int32_t, std::string> tables_;
  std::map<int32_t, std::string> valueColumns_;
  std::map<int32_t, std::string> keyColumns_;
  std::map<int32_t, int32_t> dataTypes_;
  const std::string emptyText_;
};

}  // namespace veld
