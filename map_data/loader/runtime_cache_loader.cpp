/*
 * Routes each request for a data type's files to the one loader made for that type. Construction
 * fills a table indexed by data type: the effective storage kind is worked out first, then a
 * factory turns it into a loader or into nothing. Most operations look the type up in that table
 * and pass their arguments on unchanged, answering false when the entry is empty. File sizes and
 * directories are answered here through the data manager instead, so they also work for a type
 * that has no loader.
 */
#include "map_data/loader/runtime_cache_loader.h"

#include <stdio.h>
#include <sys/stat.h>

#include <limits>

#include "map_data/base/data_log.h"
#include "map_data/engine/data_registers.h"
#include "map_data/loader/lmkv_blob_loader.h"
#include "map_data/loader/map_data_bin_manager.h"
#include "map_data/loader/map_data_config_manager.h"
#include "map_data/loader/map_data_sfc_manager.h"
#include "map_data/paths/data_ur_file_name_helper.h"
#include "map_data/provider/data_manager_services.h"
#include "map_data/provider/render_storage_config.h"

namespace fsdata {
namespace {

constexpr const char* kLogTag = "dbfile";

// Data types whose loader storage kind is fixed, whatever the configuration says.
constexpr veld::DataType kFixedSfcDataTypes[] = {101, 106, 109};
constexpr veld::DataType kFixedKeyValueDataType = 105;

// The loader storage kind of a data type from the render storage
// configuration.
int32_t getDataTypeStorageKind(veld::DataType type) {
  // The configuration singleton is asked on every call. The loader constructor calls this while it
  // fills its table, so a kind configured after that does not reach loaders that already exist.
  return data_engine::RenderStorageConfigManager::getInstance().getLoaderStorageKind(type);
}

}  // namespace

// Ownership of the new loader passes to the caller. The data manager pointer is only handed
// through, and a null one is not checked here.
std::unique_ptr<MapDataLoader> createMapDataLoader(int32_t storageKind, veld::DataType type,
                                                   veld::DataManagerServices* dataManager) {
  switch (storageKind) {
    case kLoaderStorageKindSfc:
      return std::make_unique<MapDataSFCManager>(type, dataManager);
    case kLoaderStorageKindLmkv:
    case kLoaderStorageKindIndexLmkv:
      // One class serves both lmkv kinds, so it is told which of the two it has to be. The other
      // loaders stand for a single kind and get only the type and the manager.
      return std::make_unique<LmkvBlobLoader>(storageKind, type, dataManager);
    case kLoaderStorageKindKeyValue:
      return std::make_unique<MapDataConfigManager>(type, dataManager);
    case kLoaderStorageKindBinary:
      return std::make_unique<MapDataBINManager>(type, dataManager);
    default:
      // An unknown kind is no error at this point. The null ends up in the loader table, and every
      // forwarded operation on that type then returns false.
      return nullptr;
  }
}

// The fixed types are tested before the configured source is called, so configuration cannot move
// them: type 106 gives the sfc kind even if the source would answer lmkv, while type 98 gets
// whatever the source says. An empty source is allowed and leaves only the four fixed types with a
// kind.
int32_t effectiveStorageKind(veld::DataType type, const StorageKindSource& configured) {
  for (veld::DataType fixed : kFixedSfcDataTypes) {
    if (type == fixed) return kLoaderStorageKindSfc;
  }
  if (type == kFixedKeyValueDataType) return kLoaderStorageKindKeyValue;
  return configured ? configured(type) : kLoaderStorageKindNone;
}

// The ordinary wiring: delegates to the constructor below with the real factory and the render
// storage configuration. Passing other functions there replaces the loaders or the kinds without
// touching the forwarding code.
RuntimeCacheLoaderImp::RuntimeCacheLoaderImp(veld::DataManagerServices* dataManager)
    : RuntimeCacheLoaderImp(dataManager, createMapDataLoader, getDataTypeStorageKind) {}

// The table gets its full size before the loop, so a data type can be used directly as an index
// and entries nobody fills stay null. An empty factory leaves all of them null, and the object
// then answers false to every forwarded call.
RuntimeCacheLoaderImp::RuntimeCacheLoaderImp(veld::DataManagerServices* dataManager,
                                             const MapDataLoaderFactory& factory, const StorageKindSource& storageKinds)
    : dataManager_(dataManager), loaders_(veld::kDataTypeTableSize) {
  if (!factory) return;
  for (veld::DataType type = veld::kDataTypeMin; type <= veld::kDataTypeMax; ++type) {
    // The factory sees the effective kind, not the configured one: for type 105 it is always asked
    // for key-value files. A null result is stored as it is.
    loaders_[type] = factory(effectiveStorageKind(type, storageKinds), type, dataManager_);
  }
}

// Destroys the loaders held in the table but leaves the data manager alone. Pointers obtained from
// loaderFor are dangling after this.
RuntimeCacheLoaderImp::~RuntimeCacheLoaderImp() = default;

// The range check has to come before the indexing, since the vector does no bounds check of its
// own. The result stays owned by the table. Nothing changes the table after construction, so the
// lookup itself takes no lock.
MapDataLoader* RuntimeCacheLoaderImp::loaderFor(veld::DataType type) const {
  if (!veld::isValidDataType(type)) return nullptr;
  return loaders_[type].get();
}

bool RuntimeCacheLoaderImp::getConfigData(veld::DataType type, const std::string& fileName, const std::string& key,
                                          std::string& value) {
  DBL_LOG(data_engine::kDataLogDebug, kLogTag, "getConfigData dataType:%d,fileName:%s,key:%s", type, fileName.c_str(),
          key.c_str());
  MapDataLoader* loader = loaderFor(type);
  // The null test must stay on the left, because && then skips the call for a type without a
  // loader. False therefore means either no loader or a failure reported by the loader, and the
  // caller cannot tell which. The other forwarding methods follow the same pattern.
  return loader != nullptr && loader->getConfigData(type, fileName, key, value);
}

bool RuntimeCacheLoaderImp::addConfigData(veld::DataType type, const std::string& fileName, const std::string& key,
                                          const std::string& value) {
  DBL_LOG(data_engine::kDataLogDebug, kLogTag, "addConfigData dataType:%d,fileName:%s,key:%s", type, fileName.c_str(),
          key.c_str());
  MapDataLoader* loader = loaderFor(type);
  return loader != nullptr && loader->addConfigData(type, fileName, key, value);
}

// The table name is one more level inside the file and is passed on unexamined. Whether a type's
// loader supports tables is for that loader to answer.
bool RuntimeCacheLoaderImp::getConfigDataWithTable(veld::DataType type, const std::string& fileName,
                                                   const std::string& tableName, const std::string& key,
                                                   std::string& value) {
  DBL_LOG(data_engine::kDataLogDebug, kLogTag, "getConfigDataWithTable dataType:%d,fileName:%s,tableName:%s,key:%s",
          type, fileName.c_str(), tableName.c_str(), key.c_str());
  MapDataLoader* loader = loaderFor(type);
  return loader != nullptr && loader->getConfigDataWithTable(type, fileName, tableName, key, value);
}

bool RuntimeCacheLoaderImp::getAllConfigKeyWithTable(veld::DataType type, const std::string& fileName,
                                                     const std::string& tableName, std::vector<std::string>& keys) {
  DBL_LOG(data_engine::kDataLogDebug, kLogTag, "getAllConfigKeyWithTable dataType:%d,fileName:%s,tableName:%s", type,
          fileName.c_str(), tableName.c_str());
  MapDataLoader* loader = loaderFor(type);
  return loader != nullptr && loader->getAllConfigKeyWithTable(type, fileName, tableName, keys);
}

bool RuntimeCacheLoaderImp::addConfigDataWithTable(veld::DataType type, const std::string& fileName,
                                                   const std::string& tableName, const std::string& key,
                                                   const std::string& value) {
  DBL_LOG(data_engine::kDataLogDebug, kLogTag, "addConfigDataWithTable dataType:%d,fileName:%s,tableName:%s,key:%s",
          type, fileName.c_str(), tableName.c_str(), key.c_str());
  MapDataLoader* loader = loaderFor(type);
  return loader != nullptr && loader->addConfigDataWithTable(type, fileName, tableName, key, value);
}

bool RuntimeCacheLoaderImp::removeConfigDataWithTable(veld::DataType type, const std::string& fileName,
                                                      const std::string& tableName, const std::string& key) {
  DBL_LOG(data_engine::kDataLogDebug, kLogTag, "removeConfigDataWithTable dataType:%d,fileName:%s,tableName:%s,key:%s",
          type, fileName.c_str(), tableName.c_str(), key.c_str());
  MapDataLoader* loader = loaderFor(type);
  return loader != nullptr && loader->removeConfigDataWithTable(type, fileName, tableName, key);
}

bool RuntimeCacheLoaderImp::removeAllConfigDataWithTable(veld::DataType type, const std::string& fileName,
                                                         const std::string& tableName) {
  DBL_LOG(data_engine::kDataLogDebug, kLogTag, "removeAllConfigDataWithTable dataType:%d,fileName:%s,tableName:%s",
          type, fileName.c_str(), tableName.c_str());
  MapDataLoader* loader = loaderFor(type);
  return loader != nullptr && loader->removeAllConfigDataWithTable(type, fileName, tableName);
}

// Unlike the configuration calls, the single-blob calls from here on write no debug log line.
bool RuntimeCacheLoaderImp::getBlobDataAbsPath(veld::DataType type, const std::string& fileName, uint64_t key,
                                               std::string& path) {
  MapDataLoader* loader = loaderFor(type);
  return loader != nullptr && loader->getBlobDataAbsPath(type, fileName, key, path);
}

// The loader fills the buffer, and nothing here frees or copies it. With the lmkv loader, the
// caller owns the returned bytes and releases them with free().
bool RuntimeCacheLoaderImp::getBlobData(veld::DataType type, const std::string& fileName, uint64_t key,
                                        veld::TileDataBuffer& out) {
  MapDataLoader* loader = loaderFor(type);
  return loader != nullptr && loader->getBlobData(type, fileName, key, out);
}

bool RuntimeCacheLoaderImp::hasBlobData(veld::DataType type, const std::string& fileName, uint64_t key) {
  MapDataLoader* loader = loaderFor(type);
  return loader != nullptr && loader->hasBlobData(type, fileName, key);
}

// The buffer is forwarded even when it is empty, which is not a no-op for every loader: the lmkv
// loader takes an empty buffer as a request to remove the key.
bool RuntimeCacheLoaderImp::addBlobData(veld::DataType type, const std::string& fileName, uint64_t key,
                                        const veld::TileDataBuffer& in) {
  MapDataLoader* loader = loaderFor(type);
  return loader != nullptr && loader->addBlobData(type, fileName, key, in);
}

bool RuntimeCacheLoaderImp::getBlobDataWithSubDirectory(veld::DataType type, const std::string& subDirectory,
                                                        const std::string& fileName, uint64_t key,
                                                        veld::TileDataBuffer& out) {
  // The gate comes before the lookup, so another type gets false even if it has a working loader.
  // Type 82 passes, type 81 does not.
  if (type != kSubDirectoryDataType) return false;
  MapDataLoader* loader = loaderFor(type);
  return loader != nullptr && loader->getBlobDataWithSubDirectory(type, subDirectory, fileName, key, out);
}

bool RuntimeCacheLoaderImp::addBlobDataWithSubDirectory(veld::DataType type, const std::string& subDirectory,
                                                        const std::string& fileName, uint64_t key,
                                                        const veld::TileDataBuffer& in) {
  if (type != kSubDirectoryDataType) return false;
  MapDataLoader* loader = loaderFor(type);
  return loader != nullptr && loader->addBlobDataWithSubDirectory(type, subDirectory, fileName, key, in);
}

// Hands the whole map over in one call instead of looping over addBlobData, which leaves the
// loader free to treat it as one batch.
bool RuntimeCacheLoaderImp::addBlobDatas(veld::DataType type, const std::string& fileName,
                                         const TileDataBufferMap& buffers) {
  MapDataLoader* loader = loaderFor(type);
  return loader != nullptr && loader->addBlobDatas(type, fileName, buffers);
}

// Matters for the index lmkv kind, whose flushed values can be read by a loader made later on the
// same directory.
bool RuntimeCacheLoaderImp::flushBlobData(veld::DataType type, const std::string& fileName) {
  DBL_LOG(data_engine::kDataLogDebug, kLogTag, "flushBlobData dataType:%d,fileName:%s", type, fileName.c_str());
  MapDataLoader* loader = loaderFor(type);
  return loader != nullptr && loader->flushBlobData(type, fileName);
}

bool RuntimeCacheLoaderImp::readBinFile(veld::DataType type, const std::string& fileName, uint8_t* buffer,
                                        int32_t& size) {
  DBL_LOG(data_engine::kDataLogDebug, kLogTag, "readBinFile dataType:%d,fileName:%s", type, fileName.c_str());
  // A size of -1 asks for the whole file: for a file of 512 bytes the loader is called with 512.
  // The parameter is a reference, so the caller sees the new value too, even when the read then
  // fails. This has to happen before the call, as the loader gets the size as given.
  if (size == -1) size = getFileSize(type, fileName);
  MapDataLoader* loader = loaderFor(type);
  return loader != nullptr && loader->readBinFile(type, fileName, buffer, size);
}

bool RuntimeCacheLoaderImp::writeBinFile(veld::DataType type, const std::string& fileName, const uint8_t* data,
                                         int32_t size) {
  DBL_LOG(data_engine::kDataLogDebug, kLogTag, "writeBinFile dataType:%d,fileName:%s,size:%d", type, fileName.c_str(),
          size);
  MapDataLoader* loader = loaderFor(type);
  return loader != nullptr && loader->writeBinFile(type, fileName, data, size);
}

bool RuntimeCacheLoaderImp::deleteMapDataFile(veld::DataType type, const std::string& fileName) {
  DBL_LOG(data_engine::kDataLogDebug, kLogTag, "deleteMapDataFile dataType:%d,fileName:%s", type, fileName.c_str());
  MapDataLoader* loader = loaderFor(type);
  return loader != nullptr && loader->deleteMapDataFile(type, fileName);
}

bool RuntimeCacheLoaderImp::deleteMapDataFileWithSubDirectory(veld::DataType type, const std::string& subDirectory,
                                                              const std::string& fileName) {
  // The same restriction as for sub-directory reads and writes, so no other type's files can be
  // removed by this route.
  if (type != kSubDirectoryDataType) return false;
  MapDataLoader* loader = loaderFor(type);
  return loader != nullptr && loader->deleteMapDataFileWithSubDirectory(type, subDirectory, fileName);
}

bool RuntimeCacheLoaderImp::deleteMapDataFileAll(veld::DataType type) {
  DBL_LOG(data_engine::kDataLogDebug, kLogTag, "deleteMapDataFileAll dataType:%d", type);
  MapDataLoader* loader = loaderFor(type);
  return loader != nullptr && loader->deleteMapDataFileAll(type);
}

bool RuntimeCacheLoaderImp::deleteSubDirectory(veld::DataType type, const std::string& subDirectory) {
  if (type != kSubDirectoryDataType) return false;
  MapDataLoader* loader = loaderFor(type);
  return loader != nullptr && loader->deleteSubDirectory(type, subDirectory);
}

// Returns the size in bytes, with 0 for an empty file and -1 for no usable answer: no directory,
// no name, a failed stat, something other than a regular file, or too large a size. Test for -1
// and not for zero to detect failure.
int32_t RuntimeCacheLoaderImp::getFileSize(veld::DataType type, const std::string& fileName) {
  const std::string directory = getDataTypePath(type);
  // An empty directory must stop here, otherwise "a.db" would become "/a.db" and name a file in
  // the root directory.
  if (directory.empty() || fileName.empty()) return -1;
  const std::string path = directory + "/" + fileName;
  struct stat info;
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
  // A size that the 32-bit answer cannot carry is no size a caller could use.
  if (info.st_size > std::numeric_limits<int32_t>::max()) return -1;
  return static_cast<int32_t>(info.st_size);
}

// An empty string stands for every failure: type out of range, no data manager, no helper, or a
// helper that declines.
std::string RuntimeCacheLoaderImp::getDataTypePath(veld::DataType type) {
  if (!veld::isValidDataType(type) || dataManager_ == nullptr) return std::string();
  veld::DataURFileNameHelper* helper = dataManager_->getURFileNameHelper();
  std::string path;
  // The narrowing to uint8_t comes after the range check above, so valid types, 1 to 123, keep
  // their value. On failure an empty string is returned instead of path, in case the helper had
  // already written to it.
  if (helper == nullptr || !helper->getFilePathForDataType(path, static_cast<uint8_t>(type))) return std::string();
  return path;
}

std::string RuntimeCacheLoaderImp::makeVersionedFileName(const std::string& name, uint32_t version) {
  if (name.empty()) return std::string();
  // Name "roads" with version 7 gives "roads_v7.kpz". The version is plain decimal without
  // padding, so sorting by name puts v10 before v9.
  return name + "_v" + std::to_string(version) + ".kpz";
}

// The data module's registers: one slot each for the whole data layer.
void setNetworkService(orvo_app::INetworkService* service) { data_engine::setDataNetworkService(service); }
// Nothing is stored in this namespace: getter and setter both go to the data module's register, so
// a service set there directly is seen here as well.
orvo_app::INetworkService* getNetworkService() { return data_engine::getDataNetworkService(); }
void setCloudConfigService(orvo_app::ICloudConfigService* service) { data_engine::setDataCloudConfigService(service); }
orvo_app::ICloudConfigService* getCloudConfigService() { return data_engine::getDataCloudConfigService(); }

}  // namespace fsdata
