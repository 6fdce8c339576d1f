/*
 * Serves blob reads and writes from key-value stores looked up by data type and file name. Blob
 * operations first go through getStore, which opens a store on demand, and then work on their own
 * shared pointer, so a concurrent delete can unregister the store without freeing it under them.
 * Gets and adds end by handing their timing to the profiler. The delete and cleanup methods
 * consult the same store set to tell open files from leftovers.
 */
#include "map_data/loader/lmkv_blob_loader.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>

#include <limits>
#include <map>
#include <vector>

#include "map_data/base/data_log.h"
#include "map_data/paths/data_ur_file_name_helper.h"
#include "map_data/profile/data_profiler.h"
#include "map_data/provider/data_manager_services.h"
#include "qtk/clock.h"
#include "qtk/file.h"
#include "qtk/path.h"

namespace fsdata {
namespace {

constexpr const char* kLmkvLoaderLogTag = "lmkv";
// Files SQLite keeps beside an open store's file.
constexpr const char* kStoreCompanionSuffixes[] = {"-journal", "-wal", "-shm"};

// Hands the record to the installed data profiler (posted to its thread).
void recordFileIO(const FileIORecord& record) {
  data_profiler::DataProfiler* profiler = data_profiler::getDataProfiler();
  // Without an installed profiler the record is simply dropped.
  if (profiler == nullptr) return;
  data_profiler::FileIOEvent event;
  event.isRead = record.isRead != 0;
  event.isHit = record.found != 0;
  event.dataType = static_cast<uint32_t>(record.dataType);
  event.tileKey = record.key;
  event.cost = record.durationMicros;
  event.size = record.size;
  // A negative start would turn into a huge unsigned time, so it becomes 0.
  event.startTime = static_cast<uint64_t>(record.startMicros < 0 ? 0 : record.startMicros);
  event.operation =
      record.operation == kFileIORead ? data_profiler::kFileIOOperationRead : data_profiler::kFileIOOperationWrite;
  profiler->recordFileIO(event);
}

void report(bool isRead, bool found, veld::DataType type, uint64_t key, int64_t startMicros, uint64_t size) {
  FileIORecord record;
  record.isRead = isRead ? 1 : 0;
  record.found = found ? 1 : 0;
  record.dataType = type;
  record.key = key;
  const int64_t elapsed = qtk::MonotonicMicros() - startMicros;
  // Saturates instead of wrapping: 32 bits of microseconds hold about 71 minutes, and anything
  // longer is recorded as the maximum. The size below is capped the same way.
  record.durationMicros =
      static_cast<uint32_t>(elapsed < 0 ? 0 : std::min<int64_t>(elapsed, std::numeric_limits<uint32_t>::max()));
  record.size = static_cast<uint32_t>(std::min<uint64_t>(size, std::numeric_limits<uint32_t>::max()));
  record.startMicros = startMicros;
  record.operation = isRead ? kFileIORead : kFileIOWrite;
  recordFileIO(record);
}

std::string joinPath(const std::string& dir, const std::string& name) {
  qtk::Path path(dir);
  if (!path.append(name)) return std::string();
  return path.ToString();
}

void removeFile(const std::string& path) {
  // A missing file is the wanted end state, and companion files often do not exist, so ENOENT is
  // not logged.
  if (remove(path.c_str()) != 0 && errno != ENOENT) {
    DBL_LOG(data_engine::kDataLogWarning, kLmkvLoaderLogTag, "remove file failed path:%s, errno:%d", path.c_str(),
            errno);
  }
}

// The store file that `name` is a SQLite companion of, or empty.
std::string companionOf(const std::string& name) {
  for (const char* suffix : kStoreCompanionSuffixes) {
    const std::string tail(suffix);
    // The strict size test demands a non-empty store name: "a.db-wal" yields "a.db", while a file
    // called just "-wal" is nobody's companion.
    if (name.size() > tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0) {
      return name.substr(0, name.size() - tail.size());
    }
  }
  return std::string();
}

}  // namespace

LmkvBlobLoader::LmkvBlobLoader(int32_t storageKind, veld::DataType type, veld::DataManagerServices* dataManager)
    : MapDataLoader(kMapDataLoaderKindLmkv, type, dataManager), storageKind_(storageKind) {}

LmkvBlobLoader::~LmkvBlobLoader() = default;

std::string LmkvBlobLoader::directory(veld::DataType type) const {
  // An invalid type, a missing manager or helper and a type without a directory all give the same
  // empty text, so callers need a single empty() test.
  if (!veld::isValidDataType(type) || dataManager() == nullptr) return std::string();
  veld::DataURFileNameHelper* helper = dataManager()->getURFileNameHelper();
  std::string dir;
  if (helper == nullptr || !helper->getFilePathForDataType(dir, static_cast<uint8_t>(type))) return std::string();
  return dir;
}

std::shared_ptr<lmkv::ILMKV> LmkvBlobLoader::getStore(veld::DataType type, const std::string& fileName, bool create) {
  if (fileName.empty()) return nullptr;
  const std::string key = makeFileKey(type, fileName);
  if (std::shared_ptr<lmkv::ILMKV> found = stores_.find(key)) return found;
  if (!create) return nullptr;
  lmkv::StoreParams params;
  if (!lmkv::storeParamsFor(storageKind_, type, &params)) return nullptr;
  const std::string dir = directory(type);
  if (dir.empty()) return nullptr;
  // Another thread may have registered the key since the find above, hence a second find-or-create
  // under the same key instead of a plain insert.
  return stores_.findOrCreate(key, [&]() { return lmkv::createStore(params, dir, fileName); });
}

// Both callers take the store out of stores_ before closing it, so a later getStore cannot pick up
// the closed one.
void LmkvBlobLoader::closeStore(lmkv::ILMKV& store) {
  if (storageKind_ == kLoaderStorageKindIndexLmkv) {
    store.reset(true);
  } else {
    store.clear(true);
  }
}

bool LmkvBlobLoader::getBlobData(veld::DataType type, const std::string& fileName, uint64_t key,
                                 veld::TileDataBuffer& out) {
  std::shared_ptr<lmkv::ILMKV> store = getStore(type, fileName, true);
  if (store == nullptr) return false;
  const int64_t start = qtk::MonotonicMicros();
  lmkv::Buffer value;
  // The cast keeps the key's 64 bits: keys from 2^63 up become negative but stay distinct, e.g.
  // the largest key becomes -1. All operations must cast alike to meet the same entry.
  bool ok = store->get(static_cast<int64_t>(key), value);
  uint64_t size = 0;
  if (ok) {
    // detach passes ownership of the block to this method, which must either hand it to `out` or
    // free it.
    void* block = value.detach(&size);
    // TileDataBuffer counts its size in 32 signed bits, so a larger value is refused, not
    // truncated.
    ok = block != nullptr && size <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
    if (ok) {
      out.data = static_cast<uint8_t*>(block);
      out.size = static_cast<int32_t>(size);
      out.dataType = type;
    } else {
      free(block);
      size = 0;
    }
  }
  // A refused value had its size zeroed above, so it is recorded as a miss of size 0, like a key
  // that was not found.
  report(true, size > 0, type, key, start, size);
  return ok;
}

bool LmkvBlobLoader::hasBlobData(veld::DataType type, const std::string& fileName, uint64_t key) {
  std::shared_ptr<lmkv::ILMKV> store = getStore(type, fileName, true);
  return store != nullptr && store->find(static_cast<int64_t>(key));
}

bool LmkvBlobLoader::addBlobData(veld::DataType type, const std::string& fileName, uint64_t key,
                                 const veld::TileDataBuffer& in) {
  std::shared_ptr<lmkv::ILMKV> store = getStore(type, fileName, true);
  if (store == nullptr) return false;
  const int64_t start = qtk::MonotonicMicros();
  lmkv::Buffer value;
  // The buffer borrows the caller's bytes, which must stay unchanged until set returns. For empty
  // input it stays unassigned, and that is what deletes the key.
  if (in.data != nullptr && in.size > 0) value.assign(in.data, static_cast<uint64_t>(in.size), true);
  const bool ok = store->set(static_cast<int64_t>(key), value);
  report(false, false, type, key, start, in.size > 0 ? static_cast<uint64_t>(in.size) : 0);
  return ok;
}

bool LmkvBlobLoader::addBlobDatas(veld::DataType type, const std::string& fileName, const TileDataBufferMap& buffers) {
  std::shared_ptr<lmkv::ILMKV> store = getStore(type, fileName, true);
  if (store == nullptr) return false;
  const int64_t start = qtk::MonotonicMicros();
  // One buffer per entry, borrowing the entry's bytes.
  std::vector<lmkv::Buffer> values(buffers.size());
  // The batch points into `values`, which is sized up front and never grows; a reallocation would
  // leave these pointers dangling. Entries without data still join the batch, as empty buffers.
  std::map<int64_t, lmkv::Buffer*> batch;
  size_t i = 0;
  for (const auto& entry : buffers) {
    lmkv::Buffer& value = values[i++];
    if (entry.second.data != nullptr && entry.second.size > 0) {
      value.assign(entry.second.data, static_cast<uint64_t>(entry.second.size), true);
    }
    batch.emplace(static_cast<int64_t>(entry.first), &value);
  }
  const bool ok = store->add(batch);
  // The whole batch makes one record whose time covers all entries. Its size is 0, so byte totals
  // built from these records leave batches out.
  report(false, false, type, 0, start, 0);
  return ok;
}

bool LmkvBlobLoader::flushBlobData(veld::DataType type, const std::string& fileName) {
  std::shared_ptr<lmkv::ILMKV> store = getStore(type, fileName, true);
  return store != nullptr && store->flush();
}

bool LmkvBlobLoader::deleteMapDataFile(veld::DataType type, const std::string& fileName) {
  // Unregistering comes first, so calls that start from now on no longer find this store. Threads
  // already holding it keep the object alive.
  if (std::shared_ptr<lmkv::ILMKV> store = stores_.remove(makeFileKey(type, fileName))) {
    closeStore(*store);
    return true;
  }
  const std::string dir = directory(type);
  // With nothing to address, the delete counts as done. An empty name must stop here, since the
  // joined path could be the directory itself, and remove() also deletes empty directories.
  if (dir.empty() || fileName.empty()) return true;
  const std::string path = joinPath(dir, fileName);
  if (path.empty()) return true;
  removeFile(path);
  for (const char* suffix : kStoreCompanionSuffixes) removeFile(path + suffix);
  return true;
}

bool LmkvBlobLoader::deleteMapDataFileAll(veld::DataType type) {
  // Closes all stores of the set, not just those of `type`, and does so before the directory goes,
  // so that no registered store loses its file while open.
  for (const std::shared_ptr<lmkv::ILMKV>& store : stores_.removeAll()) closeStore(*store);
  const std::string dir = directory(type);
  if (!dir.empty() && qtk::IsDirectory(dir.c_str())) {
    qtk::Path(dir).RemoveAll();
    qtk::CreateDirectory(dir.c_str(), true, false);
  }
  return true;
}

bool LmkvBlobLoader::removeUnusedFiles(veld::DataType type) {
  const std::string dir = directory(type);
  if (dir.empty()) return false;
  for (const std::string& name : qtk::Path(dir).List()) {
    if (stores_.contains(makeFileKey(type, name))) continue;
    // The journal of an open store belongs to it.
    const std::string owner = companionOf(name);
    // With "a" open, "a-wal" is kept; with "a" closed, both go. A write-ahead log can hold commits
    // that have not reached the main file, so deleting it under an open store would lose data.
    if (!owner.empty() && stores_.contains(makeFileKey(type, owner))) continue;
    const std::string path = joinPath(dir, name);
    // Only files are removed; subdirectories stay.
    if (!path.empty() && !qtk::IsDirectory(path.c_str()) && qtk::PathExists(path.c_str())) removeFile(path);
  }
  return true;
}

}  // namespace fsdata
