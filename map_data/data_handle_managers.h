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

namespace veld {

class DataTableNameHelper;
class DataURFileNameHelper;

// Handle modes of the store operations.
constexpr int32_t kHandleModeDefault = 1;
constexpr int32_t kHandleModeCloseNow = 2;
// The large pool's capacity range.
constexpr uint32_t kHandlePoolMinCapacity = 6;
constexpr uint32_t kHandlePoolMaxCapacity = 250;

// The operations of the blob store's handle pools that the manager uses.
class IDataHandleStore {
 public:
  virtual ~IDataHandleStore() = default;
  virtual bool setMaxHandlerCount(int32_t count) = 0;
  virtual int32_t getMaxHandlerCount() = 0;
  // Opens (or finds) the handle of a store file for the table and key
  // column and gives it straight back to its pool.
  virtual bool preloadHandler(const std::string& path, const std::string& table, const std::string& keyColumn,
                              int32_t mode) = 0;
  virtual bool closeHandlerByPath(const std::string& path, int32_t mode) = 0;
  virtual bool closeAllHandler() = 0;
};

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

  // `laneSource`: the provider serves lane-level data (data source 2).
  DataFdHandlerManagerImp(DataURFileNameHelper& names, const DataTableNameHelper& tables,
                          std::unique_ptr<IDataHandleStore> store, UpdatingFn offlineUpdating, bool laneSource);
  virtual ~DataFdHandlerManagerImp();
  DataFdHandlerManagerImp(const DataFdHandlerManagerImp&) = delete;
  DataFdHandlerManagerImp& operator=(const DataFdHandlerManagerImp&) = delete;

  virtual IDataHandleStore* getHandleStore() { return store_.get(); }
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

 private:
  class BusyScope;
  std::string offlineFile(int32_t ur, int32_t dataType, bool mt);
  void closeIfPresent(const std::string& path, int32_t mode);

  DataURFileNameHelper& names_;
  const DataTableNameHelper& tables_;
  std::unique_ptr<IDataHandleStore> store_;
  UpdatingFn offlineUpdating_;
  bool laneSource_;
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
