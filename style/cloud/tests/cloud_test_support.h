// Test support of the cloud resources: a runtime cache store that keeps the
// blobs written to it in memory, a map data manager that records downloads
// and answers scripted ids, and data service links over them.
#pragma once

#include <stdint.h>

#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "map_base/core/data_access/data_service_links.h"
#include "map_data/loader/runtime_cache_loader.h"

namespace cloud_test {

// Keeps added blobs by (data type, file name, key); everything else answers
// false.
class MemoryBlobStore : public fsdata::IRuntimeCacheLoader {
 public:
  using Key = std::tuple<veld::DataType, std::string, uint64_t>;

  bool Get(veld::DataType type, const std::string& file, uint64_t key, std::string* out) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = blobs_.find(Key(type, file, key));
    if (it == blobs_.end()) return false;
    *out = it->second;
    return true;
  }
  // Counts distinct keys, not writes: storing the same type, file and key twice still counts one.
  size_t Count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return blobs_.size();
  }

  // This is the store's one working write. A refused or malformed blob leaves the map as it was,
  // and a non-null buffer of size 0 is accepted and stored as an empty blob.
  bool addBlobData(veld::DataType type, const std::string& file, uint64_t key,
                   const veld::TileDataBuffer& in) override {
    // The sign check has to come before the cast to size_t below, where a size of -1 would turn
    // into a huge length.
    if (refuse || in.data == nullptr || in.size < 0) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    // The bytes are copied, so the caller may reuse or free its buffer once this returns. Taking
    // the length from size keeps zero bytes inside the blob, and a second write to the same key
    // replaces the first.
    blobs_[Key(type, file, key)] = std::string(reinterpret_cast<const char*>(in.data), static_cast<size_t>(in.size));
    return true;
  }

  bool getConfigData(veld::DataType, const std::string&, const std::string&, std::string&) override { return false; }
  bool addConfigData(veld::DataType, const std::string&, const std::string&, const std::string&) override {
    return false;
  }
  bool getConfigDataWithTable(veld::DataType, const std::string&, const std::string&, const std::string&,
                              std::string&) override {
    return false;
  }
  bool getAllConfigKeyWithTable(veld::DataType, const std::string&, const std::string&,
                                std::vector<std::string>&) override {
    return false;
  }
  bool addConfigDataWithTable(veld::DataType, const std::string&, const std::string&, const std::string&,
                              const std::string&) override {
    return false;
  }
  bool removeConfigDataWithTable(veld::DataType, const std::string&, const std::string&, const std::string&) override {
    return false;
  }
  bool removeAllConfigDataWithTable(veld::DataType, const std::string&, const std::string&) override { return false; }
  bool getBlobDataAbsPath(veld::DataType, const std::string&, uint64_t, std::string&) override { return false; }
  // Answers false even for a blob that addBlobData has kept, so code under test sees a miss on
  // each read; tests look at stored bytes through Get instead.
  bool getBlobData(veld::DataType, const std::string&, uint64_t, veld::TileDataBuffer&) override { return false; }
  bool hasBlobData(veld::DataType, const std::string&, uint64_t) override { return false; }
  bool getBlobDataWithSubDirectory(veld::DataType, const std::string&, const std::string&, uint64_t,
                                   veld::TileDataBuffer&) override {
    return false;
  }
  bool addBlobDataWithSubDirectory(veld::DataType, const std::string&, const std::string&, uint64_t,
                                   const veld::TileDataBuffer&) override {
    return false;
  }
  bool addBlobDatas(veld::DataType, const std::string&, const fsdata::TileDataBufferMap&) override { return false; }
  bool flushBlobData(veld::DataType, const std::string&) override { return false; }
  bool readBinFile(veld::DataType, const std::string&, uint8_t*, int32_t&) override { return false; }
  bool writeBinFile(veld::DataType, const std::string&, const uint8_t*, int32_t) override { return false; }
  bool deleteMapDataFile(veld::DataType, const std::string&) override { return false; }
  bool deleteMapDataFileWithSubDirectory(veld::DataType, const std::string&, const std::string&) override {
    return false;
  }
  bool deleteMapDataFileAll(veld::DataType) override { return false; }
  bool deleteSubDirectory(veld::DataType, const std::string&) override { return false; }
  int32_t getFileSize(veld::DataType, const std::string&) override { return 0; }
  std::string getDataTypePath(veld::DataType) override { return std::string(); }
  // The version number is dropped, so all versions of a name share one file name, and blobs can be
  // looked up under the plain name.
  std::string makeVersionedFileName(const std::string& name, uint32_t) override { return name; }

  // Read without the mutex, so set it before another thread starts writing.
  bool refuse = false;

 private:
  std::mutex mutex_;
  std::map<Key, std::string> blobs_;
};

// Records downloads and cancellations; answers ids 1, 2, ... (0 while
// `refuse` is set). Responses are delivered by the test through the
// recorded listener.
class RecordingDownloads : public maco::MapDataManagerLink {
 public:
  // One call of downloadMapData, with its id as answered. The listener is borrowed: it must still
  // be alive when a test delivers a response through it.
  struct Download {
    int32_t networkType = -1;
    std::string url;
    veld::mapdata::MapDataRequestListener* listener = nullptr;
    uint64_t id = 0;
  };

  bool setMapRequestConfig(const veld::sd::SDRequestConfig&) override { return false; }
  uint32_t getGlobalGeoVersion(veld::sd::SDDataType, uint32_t, uint32_t) override { return 0; }
  void setMapDBMgrObserver(int32_t, veld::mapdata::IMAPDBMgrObserver*) override {}
  void requestGlobalGeoVersion(const std::string&, const std::string&, int32_t) override {}
  bool getMapDataBlobs(const veld::mapdata::MapDataReadParam&, std::vector<veld::mapdata::MapDataBlob>*) override {
    return false;
  }
  void releaseMapDataBlobs(std::vector<veld::mapdata::MapDataBlob>*) override {}
  uint64_t downloadMapData(int32_t networkType, const std::string& url,
                           veld::mapdata::MapDataRequestListener& listener) override {
    std::lock_guard<std::mutex> lock(mutex_);
    // A refused call gets id 0 and does not use up a number: accepted, refused, accepted yields 1,
    // 0, 2. It is recorded all the same, so tests can count attempts as well as started downloads.
    Download download{networkType, url, &listener, refuse ? 0 : ++lastId_};
    downloads_.push_back(download);
    return download.id;
  }
  // Stream requests get the refusal id 0 and leave no record.
  uint64_t requestMapData(const veld::mapdata::BinStreamRequestParam&,
                          veld::mapdata::MapDataRequestListener&) override {
    return 0;
  }
  // Only notes the id. The download stays in the recorded list, its listener is not told, and
  // unknown or repeated ids are kept as they come.
  void cancelRequestMapData(uint64_t requestId) override {
    std::lock_guard<std::mutex> lock(mutex_);
    cancelled_.push_back(requestId);
  }
  int32_t saveMapData(veld::sd::SDDataType, uint64_t, uint32_t, const uint8_t*, uint32_t) override { return 0; }

  // Returns a copy made under the lock. A test can then call a recorded listener with the mutex
  // free, so a listener that starts another download does not deadlock.
  std::vector<Download> downloads() {
    std::lock_guard<std::mutex> lock(mutex_);
    return downloads_;
  }
  std::vector<uint64_t> cancelled() {
    std::lock_guard<std::mutex> lock(mutex_);
    return cancelled_;
  }

  bool refuse = false;

 private:
  std::mutex mutex_;
  uint64_t lastId_ = 0;
  std::vector<Download> downloads_;
  std::vector<uint64_t> cancelled_;
};

// Links to a map data manager and a store (either may be null).
class CloudLinks : public maco::DataServiceLinks {
 public:
  // Both pointers are borrowed and must outlive this object. The fields are public, so a test can
  // swap either one later and the getters return the new value.
  CloudLinks(maco::MapDataManagerLink* mapData, fsdata::IRuntimeCacheLoader* store) : map(mapData), cache(store) {}
  veld::PathManagerImp* getPathManager() override { return nullptr; }
  veld::DataVersionManagerImp* getVersionTable() override { return nullptr; }
  maco::SDDataManagerLink* getSDDataManager() override { return nullptr; }
  maco::MapDataManagerLink* getMapDataManager() override { return map; }
  fsdata::IRuntimeCacheLoader* getRuntimeCacheLoader() override { return cache; }

  maco::MapDataManagerLink* map;
  fsdata::IRuntimeCacheLoader* cache;
};

// Encodes an on-demand list by hand (field 1 text, field 2 resources of
// key, version, URL), so that the tests also make lists the generated
// encoder would refuse.
inline void AppendField(std::string* out, uint32_t field, const std::string& bytes) {
  // Wire type 2 marks a length-delimited field and sits in the low three bits: field 1 gives 1 * 8
  // + 2 = 0x0A, field 2 gives 0x12.
  uint64_t tag = (static_cast<uint64_t>(field) << 3) | 2u;
  auto varint = [out](uint64_t value) {
    // Base-128 varint, low seven bits first, with the top bit set on each byte but the last. For
    // example 300 is written as 0xAC 0x02, while a value below 128 skips the loop and takes one
    // byte.
    while (value >= 0x80) {
      out->push_back(static_cast<char>((value & 0x7F) | 0x80));
      value >>= 7;
    }
    out->push_back(static_cast<char>(value));
  };
  varint(tag);
  // An empty string still writes its tag and a zero length, so the field is present but empty
  // rather than left out.
  varint(bytes.size());
  out->append(bytes);
}

// The strings go into the encoding unchecked, so empty values, duplicate keys and bytes that are
// not valid text are all possible.
struct ListEntry {
  std::string key;
  std::string version;
  std::string url;
};

inline std::string EncodeOnDemandList(const std::string& text, const std::vector<ListEntry>& entries) {
  std::string out;
  AppendField(&out, 1, text);
  for (const ListEntry& entry : entries) {
    // Each resource is built in its own buffer because its length has to be written before its
    // bytes. Key "k", version "1" and URL "u" take three bytes each, so the resource is 9 bytes
    // and adds 0x12 0x09 plus those 9 bytes to the list.
    std::string resource;
    AppendField(&resource, 1, entry.key);
    AppendField(&resource, 2, entry.version);
    AppendField(&resource, 3, entry.url);
    // Field 2 is repeated once per entry, in the order given; an empty vector leaves just the text
    // field.
    AppendField(&out, 2, resource);
  }
  return out;
}

}  // namespace cloud_test
