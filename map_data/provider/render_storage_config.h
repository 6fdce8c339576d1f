// The render storage configuration: how the data layer stores and collects
// the online data of each data type. Two different numbers live here and
// must not be confused:
//   - the render folder kind (getRenderFolderKind, 0 to 33): names a data
//     type's store directory, keys the configuration records and is the
//     folder type of the render cache records;
//   - the loader storage kind (getLoaderStorageKind): how a data type's
//     store keeps its rows and use frequencies (the record's store mode,
//     overridden for a few data types).
// It also holds the render cache's size limit and the weights of the
// weighted clean-up that the cloud configuration may override, a few fixed
// data-type tables, and the removal of temporary store directories at start.
#pragma once

#include <stdint.h>

#include <map>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

namespace veld {
class MapDataCloudConfigParam;
}  // namespace veld

namespace data_engine {

// The configuration record of a render folder kind.
struct RenderStorageKindConfig {
  std::string name;  // directory under the online data directory; prefix of its store files
  int32_t cacheClass = 0;
  bool gcEnabled = false;     // the garbage collection collects the kind's files
  bool cleanEnabled = false;  // the whole-cache clearing deletes the kind's files
  int32_t ratioSizeGC = 0;    // recycle percentage (25 or -1)
  int32_t maxFileSizeMB = 0;  // -1: no limit
  int32_t expireHours = 0;    // -1: no limit
  int32_t extraValue1 = 0;
  int32_t fileVersion = 0;  // store files end in "_v<N>.kpz"; -1 or 0: no version check
  int32_t extraValue2 = 0;
  int32_t fileLayout = 0;  // 3: one file per data type
  int32_t storeMode = 0;   // the loader storage kind; 2: temporary directory
  int64_t keepTimeMs = 0;
  int32_t reserveMinutes = 0;
};

class RenderStorageConfigManager {
 public:
  // The process's manager, built on first use.
  static RenderStorageConfigManager& getInstance();
  // A manager of its own with the built-in tables (tests).
  RenderStorageConfigManager();
  ~RenderStorageConfigManager();
  RenderStorageConfigManager(const RenderStorageConfigManager&) = delete;
  RenderStorageConfigManager& operator=(const RenderStorageConfigManager&) = delete;

  // The render folder kind of a data type; 0 outside 1 to 123.
  static int32_t getRenderFolderKind(int32_t dataType);
  // Same as getRenderFolderKind.
  static int32_t getStorageKind(int32_t dataType) { return getRenderFolderKind(dataType); }

  // A copy of the record of a folder kind: the default record for kinds 0,
  // 1 and 33 and for every kind without a record (a read never adds one).
  RenderStorageKindConfig getConfigByKind(uint32_t kind) const;
  RenderStorageKindConfig getConfigForType(int32_t dataType) const;
  // Copies of every record of the table (not the default record), in kind
  // order.
  std::vector<std::pair<uint32_t, RenderStorageKindConfig>> getAllConfigs() const;

  // The loader storage kind of a data type: 1 for 101, 106 and 109, 4 for
  // 105, the record's store mode for all others.
  int32_t getLoaderStorageKind(int32_t dataType) const;
  // Same as getLoaderStorageKind.
  int32_t getFrequencyMode(int32_t dataType) const { return getLoaderStorageKind(dataType); }

  static bool isSourceDataType(int32_t dataType);
  bool isExemptFromCacheClear(int32_t dataType) const;
  int64_t getReserveTimeMs(int32_t dataType) const;
  // The record's recycle percentage.
  int32_t getRatioSizeGC(int32_t dataType) const;
  // Sets the recycle percentage of every record of the table (not of the
  // default record).
  void setRatioSizeGC(int32_t ratio);
  // The data type whose store the data type shares (itself for most).
  static int32_t getOwnerDataType(int32_t dataType);
  bool isStoreMode3(int32_t dataType) const;
  static bool isTextKeyDataType(int32_t dataType);
  static bool isBinSourceDataType(int32_t dataType);
  static int32_t getBinSourceCapacity(int32_t dataType);
  // The data types cleared together (1, 72, 76, 73, and 8 unless
  // `exceptType8`); 0 for a null list pointer.
  static int32_t getClearDataTypes(const int32_t** list, bool exceptType8);
  // The layered data types 57, 58, 108 and their layer names; 0 for a null
  // list pointer; `names` may be null.
  static int32_t getLayeredDataTypes(const int32_t** list, const std::string** names);

  // Moves the store directory of every temporary kind (store mode 2) of
  // `onlinePath` aside to "<name>_temp" and has the data cache thread delete
  // it. A "_temp" directory left by an earlier run is deleted first; a kind
  // whose old "_temp" cannot be deleted keeps its directory.
  void removeTempFolders(const std::string& onlinePath);
  // Removes a directory tree (a file or link in its place is unlinked, a link
  // is never followed); false when nothing is there or it could not be
  // removed completely.
  static bool removeDir(const std::string& path);
  // Copies what the loaded cloud configuration sets; null is ignored.
  void applyCloudConfig(const veld::MapDataCloudConfigParam* cloud);

  int64_t getStorageMaxSize() const;
  float getUserAlpha() const;
  float getFileBeta() const;
  float getPriorityGamma() const;

 private:
  const RenderStorageKindConfig* findLocked(uint32_t kind) const;

  mutable std::shared_mutex lock_;
  std::map<uint32_t, RenderStorageKindConfig> table_;
  RenderStorageKindConfig defaultRecord_;
  int64_t storageMaxSize_;
  float userAlpha_ = 0;
  float fileBeta_ = 0;
  float priorityGamma_ = 0;
};

}  // namespace data_engine
