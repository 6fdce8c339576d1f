// The provider's file-handle manager and version manager.
//
// DataFdHandlerManagerImp owns the provider's store of open database handles
// and offers bulk operations on it: warm the handles of a list of tiles,
// close the handles of files, of a region, or all of them. It counts the
// bulk operations in progress so that other threads can see handle work
// running.
//
// DataVersionManagerImp reads the data version stored in a region's offline
// file and keeps per key the expected data version stamp.
#pragma once

#include <stdint.h>

#include <atomic>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <string>
#include <unordered_map>

#include "map_data/store/binary_data_disk_storage.h"

namespace veld {

class DataTableNameHelper;
class DataURFileNameHelper;

// Handle modes of the store operations.
constexpr int32_t kHandleModeDefault = ::kFDHandlerModeDefault;
constexpr int32_t kHandleModeCloseNow = ::kFDHandlerModeCloseNow;
// The large pool's capacity range.
constexpr uint32_t kHandlePoolMinCapacity = fsdata::kFDHandlerMode2MinCapacity;
constexpr uint32_t kHandlePoolMaxCapacity = fsdata::kFDHandlerMode2MaxCapacity;

// One tile of the bulk operations.
struct DataTileRecord {
  int32_t key;
  uint16_t ur;
  uint8_t dataType;
};

class DataFdHandlerManagerImp {
 public:
  // Whether an offline update is running (bulk operations then refuse).
  using UpdatingFn = std::function<bool()>;

  // Makes the handle store (pools of 30 and 250 handles) and sets the
  // stores' soft heap limit. `laneSource`: the provider serves lane-level
  // data (data source 2).
  DataFdHandlerManagerImp(DataURFileNameHelper& names, const DataTableNameHelper& tables, UpdatingFn offlineUpdating,
                          bool laneSource);
  virtual ~DataFdHandlerManagerImp();
  DataFdHandlerManagerImp(const DataFdHandlerManagerImp&) = delete;
  DataFdHandlerManagerImp& operator=(const DataFdHandlerManagerImp&) = delete;

  virtual fsdata::BinaryDataDiskStorage* getHandleStore() { return store_.get(); }
  // 6 to 250: sets the large pool's capacity.
  virtual bool setHandlePoolCapacity(uint32_t n);
  // Opens and gives back the handles of the records' offline files, at most
  // as many records as the large pool holds. False during an offline update
  // or for null records.
  virtual bool preloadHandlers(const DataTileRecord* records, uint32_t count, int32_t mode);
  virtual bool closeHandlers(const DataTileRecord* records, uint32_t count, int32_t mode);
  // Closes the handles of a region's offline files; always true.
  virtual bool closeRegionHandlers(uint16_t ur);
  virtual bool closeAllHandler();
  virtual bool closeHandlerByPath(const char* path);
  virtual bool hasOfflineFile(int32_t ur, uint8_t dataType);
  virtual int32_t getBusyCount() const { return busyCount_.load(std::memory_order_acquire); }
  // Whether the provider serves lane-level data; the provider learns its
  // data source after it made the manager.
  void setLaneSource(bool laneSource) { laneSource_.store(laneSource); }

 private:
  class BusyScope;
  std::string offlineFile(int32_t ur, int32_t dataType, bool mt);
  void closeIfPresent(const std::string& path, int32_t mode);

  DataURFileNameHelper& names_;
  const DataTableNameHelper& tables_;
  std::unique_ptr<fsdata::BinaryDataDiskStorage> store_;
  UpdatingFn offlineUpdating_;
  std::atomic<bool> laneSource_;
  std::atomic<int32_t> busyCount_{0};
};

// The version text of an offline file and the file type it was read for.
struct OfflineDataVersion {
  char version[32];
  int32_t fileType;
};

class DataVersionManagerImp {
 public:
  // Reads the version text stored in a store file.
  using VersionReader = std::function<bool(const std::string& path, std::string& version)>;
  // Whether an offline update touching files of the file type is running.
  using UpdatingFn = std::function<bool(int32_t fileType)>;

  DataVersionManagerImp(DataURFileNameHelper& names, VersionReader reader, UpdatingFn updating);
  virtual ~DataVersionManagerImp() = default;

  // Stores value / 1000 when value is a multiple of 1000, else value.
  virtual void setVersionStamp(int32_t key, uint32_t value);
  // 0 for an unknown key.
  virtual uint32_t getVersionStamp(int32_t key);
  virtual const char* getEngineDataVersion() const;
  // The version text (at most 31 characters) of the offline file of
  // `v.fileType` in region `ur`.
  virtual bool getOfflineDataVersion(uint32_t ur, OfflineDataVersion& v);

 private:
  DataURFileNameHelper& names_;
  VersionReader reader_;
  UpdatingFn updating_;
  std::shared_mutex lock_;
  std::unordered_map<int32_t, uint32_t> versionStamps_;
};

}  // namespace veld
