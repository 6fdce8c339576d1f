// The online data manager of a data provider: stores, reads, clears and
// recycles the provider's online tiles, and registers its data sources.
#pragma once

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

namespace veld {

class DataSourceInfo;
class DataSourceRegistry;

// A store file of the render cache and its render folder kind.
struct RenderFileInfo {
  std::string path;
  int32_t folderType = 0;
};

// Placeholder: registers, finds and removes data sources through the
// provider's registry; stores no tiles yet, so clearing answers true,
// recycling false or -1, clearing by file deletes nothing (0) and frequency
// updates write nothing (0).
class DataOnlineManagerImp {
 public:
  // `registry` (not owned) outlives the manager.
  explicit DataOnlineManagerImp(DataSourceRegistry* registry);
  virtual ~DataOnlineManagerImp();

  // Data sources: the registry copies the description and gives an id from
  // 1 to 255 (0: none).
  virtual bool registerDataSource(const DataSourceInfo* info, int32_t* outId);
  virtual bool unregisterDataSource(int32_t dataSourceId);
  // True when the id is registered.
  virtual bool clearDataSource(int32_t dataSourceId);
  virtual int32_t getDataSourceId(const char* name);

  // Older names of the same operations.
  bool openStore(const DataSourceInfo* info, int32_t* outId) { return registerDataSource(info, outId); }
  int32_t findStore(const char* name) { return getDataSourceId(name); }
  bool closeStore(int32_t dataSourceId) { return unregisterDataSource(dataSourceId); }
  bool deleteStore(int32_t dataSourceId) { return clearDataSource(dataSourceId); }

  virtual bool clearCache();
  virtual bool recycle(int32_t level);
  // Bytes deleted.
  virtual int64_t clearCacheByFilePath(std::vector<RenderFileInfo>& files);
  // File size after recycling, or -1.
  virtual int32_t recycleCacheARC(int32_t folderType, const std::string& path);
  // 0, or -1 while the data type is being updated.
  virtual int32_t updateFrequency(int32_t dataType, const std::map<uint64_t, int32_t>& counts);

 private:
  DataSourceRegistry* registry_;
};

}  // namespace veld
