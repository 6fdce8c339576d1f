// The lmkv store: byte blobs under signed 64-bit keys in one SQLite file
// (table "kv_table": row number, data). The caller's keys are never SQL
// keys; the store chooses each value's row and keeps the map from key to row
// itself. Two modes, fixed at creation:
//
//  - plain: a cache for the life of the process. The file is deleted when
//    the store first opens, the key map lives in memory only, the least
//    recently used values are dropped past a used-bytes limit and their rows
//    reused for later values that fit.
//  - index: a persistent cache. The key map is a ring of fixed capacity,
//    written into rows 0 and 1 every so many additions, at flush and when
//    the store is destroyed, and read back on the next open; the oldest key
//    is forgotten when the ring is full; the file is thrown away and started
//    afresh past its size limit or when its index cannot be read back.
//
// Every operation takes the store's lock; stores are independent.
#pragma once

#include <stdint.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "map_data/lmkv/lmkv_buffer.h"
#include "map_data/lmkv/lmkv_constants.h"

namespace lmkv {

struct Options {
  bool memCacheEnabled = false;
  // Memory cache puts drop old values to make room (else a put without room
  // is refused).
  bool memCacheTrim = false;
  int32_t memCacheCapacity = 0;
  // Plain mode: values are dropped least recently used first while the
  // stored values exceed this many bytes; 0 = no limit.
  int32_t maxUsedBytes = 0;
};

class ILMKV {
 public:
  virtual ~ILMKV() = default;
  // Next value of a counter shared by all stores of the process (1 first).
  virtual uint64_t nextSequence() = 0;
  // Stores `value` under `key`; an empty value deletes the key (true).
  virtual bool set(int64_t key, const Buffer& value) = 0;
  // A batch of writes in ascending key order; keys 0 and empty values are
  // refused (false). Index mode skips keys already stored.
  virtual bool add(const std::map<int64_t, Buffer*>& values) = 0;
  // On success `value` owns a copy of the stored bytes (Buffer::detach hands
  // them on).
  virtual bool get(int64_t key, Buffer& value) = 0;
  // Sees a value's bytes, valid only during the call.
  using Reader = std::function<void(const uint8_t* data, uint64_t size)>;
  // For a caller that only reads a value: calls `reader` once with the bytes
  // of `key`, without an owned copy. The call runs under the store's lock
  // (and the memory cache's on a memory-cache hit), and the bytes live in a
  // block the store reuses for its next read or in the memory cache, so the
  // reader must not keep the pointer nor call into this store. The key
  // counts as used as with `get`. False, with no call, where `get` fails
  // or when `reader` is empty.
  virtual bool read(int64_t key, const Reader& reader) = 0;
  virtual bool find(int64_t key) = 0;
  // Forgets everything and closes; with `removeFile` a plain-mode store's
  // files go too. True.
  virtual bool clear(bool removeFile) = 0;
  // Index mode only: forgets everything, closes and removes the files
  // (`force` removes them in index mode). Plain mode: nothing.
  virtual void reset(bool force) = 0;
  // Index mode: writes the index when additions are pending.
  virtual bool flush() = 0;
  // With `memoryCache` the memory cache's used bytes, else the store's.
  virtual uint64_t getUsedSize(bool memoryCache) = 0;
};

// A plain-mode store of the file dir/name (dir is created when missing). The
// store opens itself on first use.
std::unique_ptr<ILMKV> createLMKV(const std::string& dir, const std::string& name, const Options& options);

// An index-mode store of dir/name with the index `version`, the number of
// additions after which the index is written, the ring's capacity and the
// file size at which the file is thrown away.
std::unique_ptr<ILMKV> createIndexedLMKV(const std::string& dir, const std::string& name, const Options& options,
                                         uint64_t version, int32_t flushInterval, int32_t capacity,
                                         int64_t maxFileSize);

}  // namespace lmkv
