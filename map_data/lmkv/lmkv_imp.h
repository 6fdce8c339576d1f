// The lmkv store (see lmkv.h for the two modes).
#pragma once

#include <stdint.h>
#include <stdlib.h>

#include <list>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "map_data/lmkv/lmkv.h"
#include "map_data/lmkv/lmkv_index.h"
#include "map_data/lmkv/sqlite_wrapper.h"
#include "map_data/tile/mem_tile_cache.h"
#include "qtk/lock.h"

namespace lmkv {

class LMKVImp : public ILMKV, private veld::IDataMemCacheListener {
 public:
  LMKVImp();
  // Writes a pending index (index mode), then forgets everything; a
  // plain-mode store's files are deleted, an index-mode store's stay.
  ~LMKVImp() override;
  LMKVImp(const LMKVImp&) = delete;
  LMKVImp& operator=(const LMKVImp&) = delete;

  // Creates `dir` with its parents when missing and keeps dir/name.
  void setPath(const std::string& dir, const std::string& name);
  void setOptions(const Options& options);
  // Turns index mode on with its parameters (capacity 1 .. kMaxIndexCapacity,
  // flush interval at least 1). False for parameters out of range. The file
  // is read when the store is first used.
  bool setIndexMemCache(uint64_t version, int32_t flushInterval, int32_t capacity, int64_t maxFileSize);

  uint64_t nextSequence() override;
  bool set(int64_t key, const Buffer& value) override;
  bool add(const std::map<int64_t, Buffer*>& values) override;
  bool get(int64_t key, Buffer& value) override;
  bool read(int64_t key, const Reader& reader) override;
  bool find(int64_t key) override;
  bool clear(bool removeFile) override;
  void reset(bool force) override;
  bool flush() override;
  uint64_t getUsedSize(bool memoryCache) override;

  const std::string& path() const { return path_; }

 private:
  struct Entry {
    int32_t row = 0;
    uint32_t size = 0;
    uint32_t capacity = 0;
    int32_t slot = -1;  // ring position naming this value (index mode)
    std::list<int64_t>::iterator recency;
    bool inRecency = false;
  };
  struct FreeRow {
    int32_t row;
    uint32_t size;
    uint32_t capacity;
  };
  // What a failed read-back of the index means for the file.
  enum class OpenFailure { kNone, kBadContent, kEnvironment };

  // The memory cache dropped a block: its bytes are this store's copy.
  void onDiscard(const veld::MemCacheKey& key, const veld::DataMemBlock& block) override;

  bool checkAndOpen(bool checkSize);
  // The stored value of `key` (not the memory cache's), read into the block
  // `allocate(size)` returns (null: the read fails); the key counts as used.
  template <typename Allocate>
  bool readStored(int64_t key, const Allocate& allocate);
  bool openIndexed();
  OpenFailure readIndex();
  OpenFailure readIndexRows();
  bool prepareFile();
  void closeAll();
  void closeBlobHandle();
  void removeDbFile(bool force);
  void resetLocked(bool force);
  // After a failed write: `rc` names a bad file or (index mode) the
  // in-memory index no longer matches the file.
  void dropAfterFailedWrite(int rc);

  int writePlain(int64_t key, const Buffer& value);
  int appendToRing(int64_t key, const Buffer& value);
  int writeIndex();
  void forgetKey(int64_t key);
  void touch(int64_t key, Entry& entry);
  void trim();

  veld::DataMemCache* memCache();
  bool memCachePut(int64_t key, const Buffer& value);
  bool memCacheGet(int64_t key, Buffer& value);
  bool memCacheRead(int64_t key, const Reader& reader);
  void memCacheRemove(int64_t key);
  bool addToMemCache(const std::map<int64_t, Buffer*>& values);

  std::unique_ptr<SQLiteWrapper> db_;
  qtk::Mutex lock_;
  std::string path_;
  std::string dir_;
  std::string name_;
  int32_t nextRow_ = kFirstValueRowPlain;
  uint64_t usedBytes_ = 0;
  std::unordered_map<int64_t, Entry> keys_;
  std::multimap<uint32_t, FreeRow> freeRows_;  // by capacity, ascending
  std::list<int64_t> recency_;                 // most recently used first
  sqlite3_blob* blob_ = nullptr;
  struct FreeBlock {
    void operator()(uint8_t* block) const { free(block); }
  };
  // The block `read` hands out, kept for the next read.
  std::unique_ptr<uint8_t, FreeBlock> readBlock_;
  uint32_t readCapacity_ = 0;
  Options options_;
  std::unique_ptr<veld::DataMemCache> memCache_;  // created on first use
  bool indexMode_ = false;
  std::vector<IndexSlot> ring_;
  int32_t usedSlots_ = 0;
  int32_t ringPosition_ = 0;
  int32_t pending_ = 0;
  int32_t capacity_ = kDefaultIndexCapacity;
  int32_t flushInterval_ = kDefaultFlushInterval;
  int64_t maxFileSize_ = kDefaultMaxFileSize;
  uint64_t version_ = kDefaultIndexVersion;
};

}  // namespace lmkv
