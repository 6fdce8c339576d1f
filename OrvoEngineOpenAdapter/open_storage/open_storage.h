// The open storage record cache: a process-wide disk cache of opaque binary
// records, each addressed by a signed 64-bit key and kept as a file of its
// own ("<write time µs>_<key>.dat") in one directory. Writes copy the bytes
// and run on the store's own thread "OPEN_STORAGE_THREAD" (executor id
// 20211101); reads, look-ups and removals run on the caller's thread. The
// oldest file goes when a write takes the count over the limit. The terrain
// tile overlay keeps its disk cache of terrain tiles here.
//
// Record file: version (u16), CRC-8 of the plain payload (u8), 5 reserved
// bytes, payload length (u64), then the payload scrambled with the record
// key. The scrambling only keeps the bytes from being read as they are: it
// is an obfuscation, not a protection.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <list>
#include <memory>
#include <shared_mutex>
#include <string>

namespace qtk {
class ExecutorThread;
}

constexpr uint32_t kOpenStorageExecutorId = 20211101;
constexpr char kOpenStorageThreadName[] = "OPEN_STORAGE_THREAD";
constexpr size_t kOpenStorageHeaderSize = 16;
constexpr size_t kOpenStorageKeySize = 16;
// The text the record key is made from unless the configuration gives one.
constexpr char kOpenStorageDefaultKeyText[] = "OrvoTerrainCache";

struct OpenStorageConfig {
  uint16_t version = 0;
  // Number of record files above which a write drops the oldest.
  uint16_t maxCount = 0;
  // Longest record accepted, bytes.
  uint64_t maxRecordSize = 0;
  std::string directory;
  // The 16 characters the record key is made from (shorter texts are padded
  // with zeros, longer ones cut). Writer and reader must agree.
  std::string keyText = kOpenStorageDefaultKeyText;
};

struct OpenStorageEntry {
  int64_t key = 0;
  int64_t writeTime = 0;  // µs since the epoch
  int64_t size = 0;
  std::string fileName;
};

// CRC-8, polynomial 0x31, MSB first, initial value 0, no final XOR.
uint8_t OpenStorageCrc8(const uint8_t* data, size_t length);
// The 16-byte record key made from `keyText`.
void OpenStorageMakeKey(const std::string& keyText, uint8_t key[kOpenStorageKeySize]);
// Scrambles `length` bytes in place with `key`; Unscramble is its inverse.
void OpenStorageScramble(uint8_t* data, size_t length, const uint8_t key[kOpenStorageKeySize]);
void OpenStorageUnscramble(uint8_t* data, size_t length, const uint8_t key[kOpenStorageKeySize]);

class OpenStorage {
 public:
  // The process-wide store (never destroyed).
  static OpenStorage& instance();

  // A store whose thread is registered under `executorId` (tests use ids of
  // their own; the process-wide store uses kOpenStorageExecutorId).
  explicit OpenStorage(uint32_t executorId);
  // Stops and joins the thread (queued writes are dropped) and detaches it.
  ~OpenStorage();
  OpenStorage(const OpenStorage&) = delete;
  OpenStorage& operator=(const OpenStorage&) = delete;

  // Configures, starts the thread and scans the directory; false (and
  // nothing done) when started already.
  bool start(const OpenStorageConfig& config);
  // Rebuilds the entry list from the directory; the started flag.
  bool rescan();
  bool contains(int64_t key);
  // Copies the bytes and posts the write; false for null data, a record
  // over the size limit or a store not started.
  bool write(int64_t key, const uint8_t* data, uint64_t length);
  // The plain payload (malloc'd; the caller frees it) or null. `length`
  // receives the header's payload length once a header of the right version
  // was read.
  uint8_t* read(int64_t key, uint64_t* length);
  // Deletes the file of the key's entry; true whenever started.
  bool remove(int64_t key);

  // The entries, oldest first (tests).
  std::list<OpenStorageEntry> entries() const;
  uint32_t executorId() const { return executorId_; }

 private:
  struct Record;
  void scanLocked();
  void writeRecord(const Record& record);
  bool removeLocked(int64_t key);

  const uint32_t executorId_;
  // Set once by start before other threads use the store.
  bool started_ = false;
  uint16_t version_ = 0;
  uint16_t maxCount_ = 0;
  uint64_t maxRecordSize_ = 0;
  std::string directory_;
  uint8_t recordKey_[kOpenStorageKeySize] = {};
  mutable std::shared_mutex lock_;
  std::list<OpenStorageEntry> entries_;
  std::unique_ptr<qtk::ExecutorThread> thread_;
};
