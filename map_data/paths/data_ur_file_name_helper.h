// Names and directories of the store files of map data. Offline data lives
// per update region ("ur") in a directory named after the region; online
// (cached) data per data type in a subdirectory of the online root.
// Resolved paths are cached with an existence flag, refreshed after
// downloads and updates.
//
// Layouts (joins insert "/" where the left part does not end in one):
//  - offline: {offlineRoot}/a{ur}/{name}; file type 4 under the second
//    offline root, file type 12 directly in the fourth offline root; file
//    types 11-13 only for region 0;
//  - offline grouped: {offlineRoot}/a{NNNNNNNNN}/{name}, the region rounded
//    down to 10,000, then 100, then 1,000,000: the first directory that
//    exists;
//  - online: {onlineRoot}/{type dir}/{name}; data types of storage kind 1
//    under {sourceOnlineRoot};
//  - registered data source: {onlineRoot}/{type dir}/{source dir}/{file}.
// An empty root resolves nothing: paths never fall back to the current
// directory. Texts from data that are joined into paths (template fill-ins,
// a source's directory and file name) may not hold "/" or "..".
#pragma once

#include <stdint.h>

#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "map_data/paths/data_file_naming.h"
#include "qtk/lock.h"

namespace data_engine {
class RenderStorageConfigManager;
}  // namespace data_engine

namespace veld {

class DataSourceRegistry;
class IDataProvider;

class DataURFileNameHelper {
 public:
  // `config` gives the storage kinds and directory names of the data types;
  // `internationalMap` selects the names of online file types 1 and 2.
  DataURFileNameHelper(const data_engine::RenderStorageConfigManager& config, bool internationalMap);
  // The process's storage configuration and international-map switch.
  DataURFileNameHelper();
  ~DataURFileNameHelper();
  DataURFileNameHelper(const DataURFileNameHelper&) = delete;
  DataURFileNameHelper& operator=(const DataURFileNameHelper&) = delete;

  // Offline file type (`offline`, 19 for types of file type 1 when `mt`) or
  // online file type of a data type; 0 for none.
  static uint8_t fileTypeForDataType(int32_t dataType, bool offline, bool mt);

  // The entry point of the data managers; always 0. `name` and `exists`
  // report the file.
  int32_t getURFileName(std::string& name, int32_t ur, int32_t dataType, bool& exists, bool offline, bool grouped,
                        int32_t sourceId, const char* fillIn, bool mt);
  // Offline path of a file type of a region: empty unless the file exists.
  void getOfflineURFileNameForFileType(std::string& name, int32_t ur, uint8_t fileType, bool& exists);
  void getGroupedOfflineURFileName(std::string& name, int32_t ur, uint8_t fileType, bool& exists);
  // Online path of a data type (the region is not used), of a template file
  // for a fill-in text, or of a registered data source; the full path also
  // when the file does not exist.
  void getOnlineURFileNameForDataType(std::string& name, int32_t ur, int32_t dataType, bool& exists, int32_t sourceId,
                                      const char* fillIn);
  // The type's online directory with a trailing "/", created when missing.
  bool checkOnlinePath(int32_t dataType, std::string& path);
  // The type's online directory without a trailing "/", created when
  // missing.
  bool getFilePathForDataType(std::string& path, int32_t dataType);
  // "{type dir}/{fileName}" after making sure the directory exists; empty on
  // failure.
  std::string getOnlineRelativeFilePath(const std::string& fileName, int32_t dataType);
  // Existing files of a template type's directory: full paths, or with
  // `valuesOnly` their fill-in texts. Returns their number.
  int32_t listTemplatedOnlineFiles(int32_t dataType, std::vector<std::string>& out, bool valuesOnly);
  void refeshOnlineURFileStatus(int32_t dataType, int32_t sourceId);
  // Update kind 4 installs `path` as the new offline root; any other kind
  // refreshes the region's entries.
  void refreshOfflineURFileStatus(int32_t ur, int32_t updateKind, const char* path);
  void refreshOfflineURFiles(int32_t ur);
  // Splits ".../a{ur}/{offline file name}"; false when the file name is not
  // an offline name (fileType untouched) or the directory is not "a{number}"
  // (fileType written).
  bool parseOfflineFilePath(const std::string& path, uint8_t& fileType, uint16_t& ur) const;
  void clearOnlineFileCache();
  // The online directories that a whole-cache clearing deletes.
  void collectOnlineDirsForRemoval(std::set<std::string>& dirs) const;
  // Which data types a cache file of a storage kind holds.
  bool getDataTypesForCacheFile(int32_t storageKind, const std::string& filePath, std::vector<int32_t>& types,
                                bool& isSourceFile) const;
  bool matchDataTypesForCacheFile(int32_t storageKind, const std::string& filePath, std::vector<int32_t>& types,
                                  bool& isSourceFile) const;

  void setOfflineRoot(const char* path);
  void setSecondOfflineRoot(const char* path);
  void setOnlineRoot(const char* path);
  void setSourceOnlineRoot(const char* path);
  void setDataProvider(IDataProvider* provider) { provider_ = provider; }
  // The registry of data sources (not owned).
  void setDataSourceRegistry(const DataSourceRegistry* registry) { registry_ = registry; }

  const std::string& offlineRoot() const { return offlineRoot_; }
  const std::string& onlineRoot() const { return onlineRoot_; }
  const std::string& sourceOnlineRoot() const { return sourceOnlineRoot_; }
  const std::string& dataTypeDir(int32_t dataType) const;

 private:
  struct FileEntry {
    std::string path;
    bool exists = false;
  };
  using RegionFiles = std::unordered_map<uint8_t, FileEntry>;

  bool isSourceType(int32_t dataType) const;
  const std::string* offlineName(uint8_t fileType) const;
  const std::string* onlineName(uint8_t fileType) const;
  static bool isTemplateType(uint8_t fileType);
  static bool resolvesOnlyForRegionZero(uint8_t fileType);
  // Base directory of an offline file type of a region ("" when its root is
  // empty).
  std::string offlineBase(int32_t ur, uint8_t fileType) const;
  bool buildOnlineEntry(int32_t dataType, uint8_t fileType, const char* fillIn, FileEntry& entry);
  bool buildSourceEntry(int32_t sourceId, bool recursive, FileEntry& entry);
  void resetOfflineCaches();
  static void lookUp(const RegionFiles& files, uint8_t fileType, std::string& name, bool& exists);
  bool matchTypes(int32_t storageKind, const std::string& filePath, std::vector<int32_t>& types, bool& isSourceFile,
                  bool fallbackAnswer) const;

  const data_engine::RenderStorageConfigManager& config_;
  qtk::Mutex lock_;
  std::string offlineRoot_;
  std::string secondOfflineRoot_;
  std::string thirdOfflineRoot_;   // no setter: stays empty
  std::string fourthOfflineRoot_;  // no setter: stays empty
  std::string onlineRoot_;
  std::string sourceOnlineRoot_;
  std::unordered_map<uint8_t, std::string> offlineNames_;
  std::unordered_map<uint8_t, std::string> onlineNames_;
  std::unordered_map<int32_t, RegionFiles> offlineByRegion_;
  std::unordered_map<int32_t, RegionFiles> groupedOfflineByRegion_;
  uint8_t regionState_[kRegionStateCount];
  std::unordered_map<uint8_t, FileEntry> onlineByType_;
  std::unordered_map<uint8_t, std::unordered_map<std::string, FileEntry>> onlineByTemplate_;
  std::unordered_map<int32_t, FileEntry> onlineBySource_;
  std::vector<std::string> dataTypeDirs_;
  IDataProvider* provider_ = nullptr;
  const DataSourceRegistry* registry_ = nullptr;
  std::map<int32_t, std::vector<int32_t>> storageKindDataTypes_;
};

}  // namespace veld
