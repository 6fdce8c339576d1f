// What the data profiler asks of the data engine. The profiler lies below
// the data engine's library, so the engine hands it this interface (its
// factory implements it over the data providers, the render storage
// configuration and the online data managers). Every call names the
// provider it is about; calls come from the profiler's thread and, for the
// configuration answers, from the threads of the profiler's direct callers.
#pragma once

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

namespace veld {
class IDataProvider;
}  // namespace veld

namespace data_profiler {

// The render storage configuration's record of a data type's folder.
struct ProfilerFolderRecord {
  int32_t folderType = 0;  // the data type's storage kind
  std::string name;        // the folder's directory name
  int32_t storeMode = 0;
  bool gcEnabled = false;
};

// Row counts of one store file as the online data manager reports them.
struct UselessCount {
  int32_t dataType = 0;
  int32_t uselessCount = 0;
  int32_t totalCount = 0;
};
using UselessResults = std::map<uint32_t, std::vector<UselessCount>>;

class IProfilerHost {
 public:
  virtual ~IProfilerHost() {}

  // The profile data file of the provider's runtime cache loader; false
  // when the provider has no loader or the key cannot be read or written.
  virtual bool readConfigData(veld::IDataProvider* provider, const std::string& key, std::string& out) = 0;
  virtual bool writeConfigData(veld::IDataProvider* provider, const std::string& key, const std::string& value) = 0;

  // The render cache root (the online path of the provider's paths); empty
  // when there is none.
  virtual std::string renderCacheRoot(veld::IDataProvider* provider) = 0;
  // The store file of `dataType` (by the provider's file names); empty when
  // there is none.
  virtual std::string storeFilePath(veld::IDataProvider* provider, int32_t dataType) = 0;
  // Whether the provider's tile service reports a network; false without a
  // tile service.
  virtual bool isNetworkAvailable(veld::IDataProvider* provider) = 0;
  // Has the provider's online data manager recycle one store file.
  virtual void recycleStoreFile(veld::IDataProvider* provider, int32_t folderType, const std::string& path) = 0;
  // Adds the row counts of one store file to `results`.
  virtual void collectUselessRows(veld::IDataProvider* provider, int32_t folderType, const std::string& path,
                                  const std::string& name, UselessResults& results) = 0;

  // The render storage configuration: the folder record of a data type
  // (false for storage kind 0 or a kind without a record), the owner data
  // type, the storage limit in bytes, the cloud weights, and the clean
  // ratio it hands to every record.
  virtual bool folderOfDataType(int32_t dataType, ProfilerFolderRecord& out) = 0;
  virtual int32_t ownerDataType(int32_t dataType) = 0;
  virtual int64_t storageMaxSize() = 0;
  virtual void cloudWeights(float& alpha, float& beta, float& gamma) = 0;
  virtual void setRatioSizeGC(int32_t ratio) = 0;

  // Sends one profile document (the day's merged statistics or a recycle
  // measurement) to the profile collector; true only once it was sent.
  virtual bool uploadProfileDocument(const std::string& document) = 0;
};

}  // namespace data_profiler
