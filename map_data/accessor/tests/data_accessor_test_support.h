// A data provider for tests of the data accessors: real file names, table
// names, file-handle, version and memory-cache managers over a scratch
// directory, and recorded stand-ins for the offline data manager and the
// administrative codes. Also fixture writers for offline store files.
#pragma once

#include <sqlite3.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "map_data/engine/data_dir.h"
#include "map_data/online_data/data_provider_interface.h"
#include "map_data/paths/data_source_registry.h"
#include "map_data/paths/data_table_name_helper.h"
#include "map_data/paths/data_ur_file_name_helper.h"
#include "map_data/provider/data_handle_managers.h"
#include "map_data/provider/render_storage_config.h"
#include "map_data/tile/mem_cache_manager.h"
#include "map_data/vfs/store_vfs.h"
#include "qtk/checksum.h"
#include "qtk/file.h"

namespace veld {
namespace accessor_test {

// One call of setDataParserError.
struct ParserReport {
  // The four values are kept as the caller passed them; the final bool argument of
  // setDataParserError has no field here.
  int32_t tileId;
  int32_t parserType;
  uint16_t urId;
  uint32_t error;
};

class TestProvider : public IDataProvider {
 public:
  // Offline files under root/offline/, online files under root/online/.
  explicit TestProvider(const std::string& root) : offlineRoot_(root + "/offline/"), onlineRoot_(root + "/online/") {
    // The roots and the registry are set before handles_ and versions_ are built on top of them.
    // Online and source-online data share one directory.
    names_.setOfflineRoot(offlineRoot_.c_str());
    names_.setOnlineRoot(onlineRoot_.c_str());
    names_.setSourceOnlineRoot(onlineRoot_.c_str());
    names_.setDataSourceRegistry(&registry_);
    tables_.setDataSourceRegistry(&registry_);
    // The callback reads the flag at each call, so a test can switch updating after construction.
    // It captures this, so the provider has to stay at one address for as long as the manager
    // lives.
    handles_ = std::make_unique<DataFdHandlerManagerImp>(
        names_, tables_, [this] { return updating.load(); }, false);
    // Both callbacks are default-constructed: unlike the handle manager, this one is not wired to
    // the updating flag.
    versions_ = std::make_unique<DataVersionManagerImp>(names_, DataVersionManagerImp::VersionReader(),
                                                        DataVersionManagerImp::UpdatingFn());
  }

  // IDataProvider
  PathManagerImp* getPathManager() override { return nullptr; }
  void clearLndsDBObservers() override {}
  DataSource getDataSource() override { return DATA_SOURCE_SD; }
  DataOnlineManagerImp* getDataOnlineManager() override { return nullptr; }
  DataSourceInfo* createDataSourceInfo() override { return nullptr; }
  void releaseDataSourceInfo(DataSourceInfo*) override {}
  bool setDebugSwitch(bool) override { return true; }
  bool getDebugSwitch() override { return false; }
  ILndsTileService* getLndsTileService() override { return nullptr; }
  void setLndsDataProvider(IDataProvider*) override {}
  IDataProvider* getLndsDataProvider() override { return nullptr; }
  sd::SDTileServiceImpl* getSDTileService() override { return nullptr; }
  void setGlobalDataPriority(int32_t) override {}
  int32_t getGlobalDataPriority() override { return kDefaultGlobalDataPriority; }
  DataURFileNameHelper* getURFileNameHelper() override { return &names_; }
  fsdata::RuntimeCacheLoaderImp* getRuntimeCacheLoader() override { return nullptr; }
  bool refreshPath() override { return true; }
  bool checkAndRemoveLargeOnlineData() override { return true; }
  DataFdHandlerManagerImp* getFdHandlerManager() override { return handles_.get(); }
  MemCacheManager* getMemCacheManager() override { return &caches_; }
  DataVersionManagerImp* getDataVersionManager() override { return versions_.get(); }
  DataTableNameHelper* getTableNameHelper() override { return &tables_; }
  DataSourceRegistry* getDataSourceRegistry() override { return &registry_; }
  bool isOfflineUpdating() override { return updating.load(); }
  // Reports pile up in call order and are not cleared between reads, so a test that looks at them
  // after several steps sees the earlier ones too.
  void setDataParserError(int32_t tileId, int32_t parserType, uint16_t urId, uint32_t error, bool) override {
    std::lock_guard<std::mutex> guard(lock_);
    reports_.push_back(ParserReport{tileId, parserType, urId, error});
  }
  // A hit writes *adcode and returns 0. On a miss *adcode keeps its old value, so a caller has to
  // look at the return code first.
  int32_t getAdcodeByUrID(uint32_t urId, int32_t* adcode) override {
    std::lock_guard<std::mutex> guard(lock_);
    auto found = adcodes_.find(urId);
    if (found == adcodes_.end()) return kAdcodeLookupUnknown;
    *adcode = found->second;
    return 0;
  }
  // Returns the number of regions and hands over a malloc'ed array that the caller must free with
  // free(); the provider keeps no pointer to it. With regions {7, 8} the array is 8 bytes and the
  // result is 2.
  int32_t getURsByTile(uint32_t column, uint32_t row, uint32_t level, int32_t** list) override {
    std::lock_guard<std::mutex> guard(lock_);
    *list = nullptr;
    auto found = tileRegions_.find(tileText(column, row, level));
    // An unknown tile and a tile with an empty list look the same to the caller: a null list and a
    // count of 0.
    if (found == tileRegions_.end() || found->second.empty()) return 0;
    *list = static_cast<int32_t*>(malloc(found->second.size() * sizeof(int32_t)));
    memcpy(*list, found->second.data(), found->second.size() * sizeof(int32_t));
    return static_cast<int32_t>(found->second.size());
  }

  // Test controls.
  void setAdcode(uint32_t urId, int32_t adcode) {
    std::lock_guard<std::mutex> guard(lock_);
    adcodes_[urId] = adcode;
  }
  // Replaces any earlier list of the tile. The order is kept and handed out unchanged by
  // getURsByTile, which matters to reads that take the first region holding the tile.
  void setTileRegions(uint32_t column, uint32_t row, uint32_t level, std::vector<int32_t> regions) {
    std::lock_guard<std::mutex> guard(lock_);
    tileRegions_[tileText(column, row, level)] = std::move(regions);
  }
  // Returns a copy made under the lock, so the caller can walk it while other threads go on
  // reporting.
  std::vector<ParserReport> reports() {
    std::lock_guard<std::mutex> guard(lock_);
    return reports_;
  }
  DataURFileNameHelper& names() { return names_; }
  const std::string& offlineRoot() const { return offlineRoot_; }
  const std::string& onlineRoot() const { return onlineRoot_; }
  // The offline file of a data type in a region (whether it exists or not).
  std::string offlinePath(int32_t region, const char* fileName) const {
    // Region 7 with "m1.kpz" gives <root>/offline/a7/m1.kpz; offlineRoot_ already ends in a slash.
    return offlineRoot_ + "a" + std::to_string(region) + "/" + fileName;
  }

  // Atomic because it is read without lock_, both by isOfflineUpdating and by the callback of the
  // handle manager.
  std::atomic<bool> updating{false};

 private:
  // The map key of a tile: level 12, column 300, row 400 gives "12/300/400". The slashes keep
  // number runs such as 1, 23 and 12, 3 apart.
  static std::string tileText(uint32_t column, uint32_t row, uint32_t level) {
    return std::to_string(level) + "/" + std::to_string(column) + "/" + std::to_string(row);
  }

  std::string offlineRoot_;
  std::string onlineRoot_;
  data_engine::RenderStorageConfigManager config_;
  DataSourceRegistry registry_;
  // Initialised from config_, so config_ must stay declared above it.
  DataURFileNameHelper names_{config_, false};
  DataTableNameHelper tables_;
  MemCacheManager caches_;
  // Declared after names_, tables_ and registry_, so both managers are destroyed before the
  // objects they were built with.
  std::unique_ptr<DataFdHandlerManagerImp> handles_;
  std::unique_ptr<DataVersionManagerImp> versions_;
  // Guards reports_, adcodes_ and tileRegions_ only; the managers are handed out without it.
  std::mutex lock_;
  std::vector<ParserReport> reports_;
  std::map<uint32_t, int32_t> adcodes_;
  std::map<std::string, std::vector<int32_t>> tileRegions_;
};

// Bytes of a text.
inline std::string bytesOf(const char* text) { return std::string(text); }

// A blob with its CRC-32 prefix (little-endian).
inline std::string crcBlob(const std::string& payload) {
  // The checksum covers the payload alone, not the four prefix bytes. An empty payload still
  // yields a four-byte blob.
  const uint32_t crc = qtk::Crc32Update(0, payload.data(), static_cast<uint32_t>(payload.size()));
  std::string out(4, '\0');
  // Lowest byte first whatever the host order: 0x11223344 is stored as 44 33 22 11.
  for (int i = 0; i < 4; ++i) out[static_cast<size_t>(i)] = static_cast<char>((crc >> (8 * i)) & 0xff);
  return out + payload;
}

// A four-part blob of the given parts (an empty part is absent).
inline std::string fourPartBlob(const std::vector<std::string>& parts) {
  static const uint8_t kFlags[4] = {0x80, 0x40, 0x20, 0x10};
  uint8_t flags = 0;
  uint32_t present = 0;
  // A first pass counts the present parts, because the size of the offset table decides where the
  // data begins.
  for (size_t i = 0; i < parts.size() && i < 4; ++i) {
    if (!parts[i].empty()) {
      flags |= kFlags[i];
      ++present;
    }
  }
  std::string out(1, static_cast<char>(flags));
  // Offsets count from the start of the blob, past the flag byte and four bytes per present part.
  // Parts {"ab", "", "c"} give flags 0xa0, offsets 9 and 11, and 12 bytes in all.
  uint32_t offset = 1 + 4 * present;
  for (size_t i = 0; i < parts.size() && i < 4; ++i) {
    // An absent part gets no offset slot, so a reader has to pair slots with parts through the
    // flag bits.
    if (parts[i].empty()) continue;
    for (int b = 0; b < 4; ++b) out.push_back(static_cast<char>((offset >> (8 * b)) & 0xff));
    offset += static_cast<uint32_t>(parts[i].size());
  }
  for (const std::string& part : parts) out += part;
  return out;
}

// Seven bits per byte, low group first, with the top bit set while more follow: 300 becomes ac 02,
// and 0 is a single zero byte.
inline void appendVarint(std::string& out, uint64_t value) {
  while (value >= 0x80) {
    out.push_back(static_cast<char>((value & 0x7f) | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<char>(value));
}

// A named-blob list (field 1 repeated {1: name, 2: data}).
inline std::string namedBlobList(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string out;
  for (const auto& entry : entries) {
    // Each entry is built apart first, since its length has to be written before its bytes. The
    // entry {"a", "bc"} is 0a 01 61 12 02 62 63, seven bytes, and goes out behind 0a 07.
    std::string inner;
    inner.push_back(0x0a);
    appendVarint(inner, entry.first.size());
    inner += entry.first;
    inner.push_back(0x12);
    appendVarint(inner, entry.second.size());
    inner += entry.second;
    out.push_back(0x0a);
    appendVarint(out, inner.size());
    out += inner;
  }
  return out;
}

// Raw SQL on a store file (creating it and its directory), through the
// stores' file layer.
class FixtureDb {
 public:
  explicit FixtureDb(const std::string& path) {
    const std::string dir = path.substr(0, path.rfind('/'));
    // SQLite creates a missing database file but not its directory, so this has to come before the
    // open.
    fsdata::path_createDir(dir);
    // Store files are written through the stores' own file layer.
    if (fsdata::registerStoreVfs() != SQLITE_OK ||
        sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, fsdata::kStoreVfsName) !=
            SQLITE_OK) {
      // A failed open can still leave a handle that must be closed. If the registration failed,
      // db_ is still null and closing it does nothing. Either way db_ ends up null, which is what
      // ok() tests.
      sqlite3_close(db_);
      db_ = nullptr;
    }
  }
  ~FixtureDb() { sqlite3_close(db_); }
  // The object owns its connection; a copy would close it a second time.
  FixtureDb(const FixtureDb&) = delete;
  FixtureDb& operator=(const FixtureDb&) = delete;

  bool ok() const { return db_ != nullptr; }
  bool exec(const std::string& sql) {
    return db_ != nullptr && sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  // Stores `blob` in `column` of the row `key` (inserting the row).
  bool putBlob(const std::string& table, const std::string& keyColumn, const std::string& column, int64_t key,
               const std::string& blob) {
    if (db_ == nullptr) return false;
    // Table and column names cannot be bound as parameters, so they are joined into the text. The
    // conflict clause needs keyColumn to be a primary key or unique, and it updates just the named
    // column, so other blobs of an existing row survive.
    const std::string sql = "INSERT INTO " + table + " (" + keyColumn + ", " + column + ") VALUES (?, ?) " +
                            "ON CONFLICT(" + keyColumn + ") DO UPDATE SET " + column + "=excluded." + column;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) return false;
    sqlite3_bind_int64(stmt, 1, key);
    // SQLITE_TRANSIENT makes SQLite take its own copy of the bytes.
    sqlite3_bind_blob(stmt, 2, blob.data(), static_cast<int>(blob.size()), SQLITE_TRANSIENT);
    const bool done = sqlite3_step(stmt) == SQLITE_DONE;
    // Runs after a failed step as well, so no open statement is left to block the close.
    sqlite3_finalize(stmt);
    return done;
  }

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace accessor_test
}  // namespace veld
