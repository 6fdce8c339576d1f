/*
 * Keeps data as whole files in a type's directory, in one of two modes fixed at construction.
 * Types without a blob capacity go through transfer or deleteMapDataFile, which claim the file
 * name, work on the file and release the claim. Types with a capacity scan their directory into an
 * LRU cache on first use; blob calls then get a record from loadedRecord and open its path, and
 * records the cache drops come back through valueDepreted, which unlinks their files. mutex_
 * covers loading and the cache, lock_ the in-use set and blob file contents; no method holds both
 * at once.
 */
#include "map_data/loader/map_data_bin_manager.h"

#include <dirent.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "map_data/base/data_log.h"
#include "map_data/engine/data_dir.h"
#include "map_data/paths/data_ur_file_name_helper.h"
#include "map_data/provider/data_manager_services.h"
#include "qtk/host_hooks.h"
#include "qtk/path.h"
#include "storage/storage_manager.h"

namespace fsdata {

namespace {

constexpr const char* kTagSandbox = "sanbox";
constexpr const char* kTagBinDb = "bindb";
constexpr const char* kTagBin = "bin";

// The storage manager's requests of this loader.
constexpr int32_t kCacheFileModule = 7;
constexpr int32_t kTimeQueryModule = 64;

// Multi-data-type sources and their capacities (files).
struct BlobCapacity {
  veld::DataType type;
  int32_t capacity;
};
// Being listed here is also what switches a type to the cached mode. A capacity of 1, as for type
// 94, means that adding a second key evicts the first and deletes its file.
constexpr BlobCapacity kBlobCapacities[] = {{93, 30}, {94, 1}, {119, 80}, {122, 30}};
// The source whose blob files keep the caller's file name.
constexpr veld::DataType kNamedBlobType = 122;

int32_t NowSeconds() { return static_cast<int32_t>(time(nullptr)); }

// A name that stays inside the type's directory.
bool IsPlainName(const std::string& name) {
  // An empty name or "." would address the directory itself; "../x" fails on its slash, while ".."
  // needs its own test.
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

FILE* OpenRetrying(const std::string& path, const char* mode) {
  FILE* file;
  do {
    // A signal can interrupt the open, which is worth repeating; any other error ends the loop
    // with null.
    file = fopen(path.c_str(), mode);
  } while (file == nullptr && errno == EINTR);
  return file;
}

orvo_app::StorageManager* HostStorage() {
  // The cast is unchecked, so an installed file hook has to be a StorageManager. Null means none
  // is installed and selects the plain file calls.
  return static_cast<orvo_app::StorageManager*>(qtk::HostHooks::GetFileHook());
}

void RecreateDirectory(const std::string& directory) {
  struct stat st;
  // A directory that does not exist is left that way; only an existing one is emptied by removing
  // and recreating it.
  if (directory.empty() || stat(directory.c_str(), &st) != 0) return;
  qtk::Path(directory).RemoveAll();
  path_createDir(directory);
}

}  // namespace

int32_t binBlobCapacity(veld::DataType type) {
  for (const BlobCapacity& entry : kBlobCapacities) {
    if (entry.type == type) return entry.capacity;
  }
  return 0;
}

// notLoaded_ is initialised from multi_, which works because the class declares multi_ first;
// members are initialised in declaration order. Plain types thus start as loaded.
MapDataBINManager::MapDataBINManager(veld::DataType type, veld::DataManagerServices* dataManager)
    : MapDataLoader(kMapDataLoaderKindBinary, type, dataManager),
      multi_(binBlobCapacity(type) > 0),
      notLoaded_(multi_) {}

MapDataBINManager::~MapDataBINManager() {
  std::lock_guard<std::mutex> guard(mutex_);
  // Dropping the cache may report its records to valueDepreted; with the flag off, their files
  // survive for the next run's scan.
  deleteOnEvict_ = false;
  cache_.reset();
  deleteOnEvict_ = true;
}

std::string MapDataBINManager::typeDirectory(veld::DataType type) const {
  if (dataManager() == nullptr || !veld::isValidDataType(type)) return std::string();
  veld::DataURFileNameHelper* helper = dataManager()->getURFileNameHelper();
  std::string path;
  if (helper == nullptr || !helper->getFilePathForDataType(path, static_cast<uint8_t>(type))) return std::string();
  return path;
}

bool MapDataBINManager::claim(veld::DataType type, const std::string& fileName, std::string* claimKey) {
  *claimKey = makeFileKey(type, fileName);
  {
    std::shared_lock<std::shared_mutex> read(lock_);
    // Contenders for a busy file fail here under the shared lock, without waiting for exclusive
    // access.
    if (inUse_.count(*claimKey) != 0) return false;
  }
  std::unique_lock<std::shared_mutex> write(lock_);
  // The insert decides: if two threads both passed the check above, only one gets true.
  return inUse_.insert(*claimKey).second;
}

void MapDataBINManager::release(const std::string& claimKey) {
  std::unique_lock<std::shared_mutex> write(lock_);
  // Each successful claim needs exactly one release; a claim left behind would make later
  // operations on that file fail.
  inUse_.erase(claimKey);
}

bool MapDataBINManager::transfer(veld::DataType type, const std::string& fileName, uint8_t* buffer, int32_t size,
                                 bool write) {
  // `size` is the exact number of bytes to move. Reading 100 bytes from a 60-byte file returns
  // false, though the buffer's first 60 bytes may already be overwritten.
  if (multi_ || buffer == nullptr || size < 1 || !IsPlainName(fileName)) return false;
  std::string claimKey;
  // The claim belongs to another operation here, so this return must not release it.
  if (!claim(type, fileName, &claimKey)) return false;
  const char* mode = write ? "wb" : "rb";
  const std::string directory = typeDirectory(type);
  bool done = false;
  if (orvo_app::StorageManager* storage = HostStorage()) {
    const std::string path = directory.empty() ? std::string() : directory + "/" + fileName;
    if (path.empty()) {
      DBL_LOG(data_engine::kDataLogInfo, kTagSandbox, "tempFilePath is empty!");
    } else {
      DBL_LOG(data_engine::kDataLogInfo, kTagSandbox, "tempFilePath=%s", path.c_str());
    }
    orvo_app::PathParam param;
    param.module = kCacheFileModule;
    param.path = path;
    param.external = true;
    if (orvo_app::IFile* file = storage->createCacheFile(param)) {
      int error = 0;
      if (orvo_app::IStream* stream = storage->createFileStream(file, mode, &error)) {
        const size_t count = write ? fwrite(buffer, 1, static_cast<size_t>(size), stream->handle())
                                   : fread(buffer, 1, static_cast<size_t>(size), stream->handle());
        done = count == static_cast<size_t>(size);
        // Released in reverse order of creation: the stream first, then the file it was opened on.
        storage->releaseStream(stream);
      } else {
        DBL_LOG(data_engine::kDataLogInfo, kTagSandbox, "createFileStream failed!errorCode=%d", error);
      }
      storage->releaseFile(file);
    } else {
      DBL_LOG(data_engine::kDataLogInfo, kTagSandbox, "createCacheFile failed!");
    }
  } else {
    if (!directory.empty()) {
      if (FILE* file = OpenRetrying(directory + "/" + fileName, mode)) {
        const size_t count = write ? fwrite(buffer, 1, static_cast<size_t>(size), file)
                                   : fread(buffer, 1, static_cast<size_t>(size), file);
        // fclose stands first in the condition so that it runs even after a short count. Buffered
        // bytes may reach the disk only then, so its result counts as part of the write.
        done = fclose(file) == 0 && count == static_cast<size_t>(size);
      }
    }
    DBL_LOG(data_engine::kDataLogInfo, kTagSandbox, "fileFactory is null,exist:%d", directory.empty() ? 0 : 1);
  }
  // All paths after the claim lead here; an early return added above would leave the file name
  // claimed.
  release(claimKey);
  return done;
}

bool MapDataBINManager::readBinFile(veld::DataType type, const std::string& fileName, uint8_t* buffer, int32_t& size) {
  // The size is passed on by value, so the caller's variable keeps the requested count.
  return transfer(type, fileName, buffer, size, false);
}

bool MapDataBINManager::writeBinFile(veld::DataType type, const std::string& fileName, const uint8_t* data,
                                     int32_t size) {
  // Only read from: the write direction never stores into `data`.
  return transfer(type, fileName, const_cast<uint8_t*>(data), size, true);
}

bool MapDataBINManager::deleteMapDataFile(veld::DataType type, const std::string& fileName) {
  // Files of a cached type are refused, because their lifetime belongs to the cache.
  if (multi_ || !IsPlainName(fileName)) return false;
  std::string claimKey;
  if (!claim(type, fileName, &claimKey)) return false;
  const std::string directory = typeDirectory(type);
  // The result of unlink is ignored: true means the claim was obtained, even when there was no
  // such file.
  if (!directory.empty()) unlink((directory + "/" + fileName).c_str());
  release(claimKey);
  return true;
}

bool MapDataBINManager::deleteMapDataFileAll(veld::DataType type) {
  if (multi_) {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      // Records go before their files. notLoaded_ is left as it is, so a loaded source carries on
      // with the emptied cache and is not scanned again.
      if (cache_) cache_->clear();
    }
    std::unique_lock<std::shared_mutex> write(lock_);
    RecreateDirectory(typeDirectory(type));
    return true;
  }
  {
    std::shared_lock<std::shared_mutex> read(lock_);
    // One file in use is enough to refuse the whole delete.
    if (!inUse_.empty()) return false;
  }
  std::unique_lock<std::shared_mutex> write(lock_);
  // Checked again because a claim may have slipped in between the two locks. Holding lock_
  // exclusively from here on keeps new claims out until the directory is recreated.
  if (!inUse_.empty()) return false;
  RecreateDirectory(typeDirectory(type));
  return true;
}

bool MapDataBINManager::ensureLoaded(veld::DataType type) {
  std::lock_guard<std::mutex> guard(mutex_);
  if (!notLoaded_) return true;
  const std::string directory = typeDirectory(type);
  // notLoaded_ stays true, so the next call tries again.
  if (directory.empty()) return false;
  directory_ = directory;
  cache_ = std::make_unique<BinBlobCache>(binBlobCapacity(type), this);
  std::vector<std::string> names;
  if (DIR* dir = opendir(directory.c_str())) {
    while (dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      struct stat st;
      if (IsPlainName(name) && stat((directory + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        names.push_back(name);
      }
    }
    closedir(dir);
  }
  const int32_t now = NowSeconds();
  orvo_app::StorageManager* storage = HostStorage();
  std::vector<std::shared_ptr<BinBlobRecord>> records;
  for (const std::string& name : names) {
    auto record = std::make_shared<BinBlobRecord>();
    record->path = directory + "/" + name;
    // The current time is the default, so a file whose times cannot be read ranks among the most
    // recently used.
    record->lastUse = now;
    if (storage != nullptr) {
      orvo_app::PathParam param;
      param.module = kTimeQueryModule;
      param.path = record->path;
      orvo_app::BizFileInfo info;
      if (storage->getPathSize(param, &info)) {
        // The storage manager's times are divided down to the seconds of lastUse: 1700000000000
        // becomes 1700000000.
        record->lastUse = static_cast<int32_t>(std::max(info.modifyTime, info.accessTime) / 1000);
      }
    } else {
      DBL_LOG(data_engine::kDataLogInfo, kTagSandbox, "fileFactory is null");
      struct stat st;
      // Without the storage manager the file's own times order the files.
      if (stat(record->path.c_str(), &st) == 0) {
        record->lastUse = static_cast<int32_t>(std::max(st.st_mtime, st.st_atime));
      }
    }
    // "123.bin" gives "123"; a name without a dot is taken whole.
    const std::string stem = name.substr(0, name.find('.'));
    char* end = nullptr;
    // strtoull reports overflow only through errno, so an earlier error must not linger here.
    errno = 0;
    const unsigned long long key = strtoull(stem.c_str(), &end, 10);
    // strtoull accepts a sign and would read "-1" as the largest 64-bit value, hence the separate
    // sign tests.
    if (stem.empty() || end == nullptr || *end != '\0' || errno != 0 || stem[0] == '-' || stem[0] == '+') {
      DBL_LOG(data_engine::kDataLogInfo, kTagBin, "Failed to convert filename to number: %s", name.c_str());
    }
    record->key = static_cast<uint64_t>(key);
    records.push_back(std::move(record));
  }
  // Oldest first, so the most recently used files enter the cache last. With more files than
  // capacity, the oldest are evicted: for capacity 1 and last uses 100 and 200, the file of 100 is
  // deleted during the load.
  std::stable_sort(records.begin(), records.end(),
                   [](const std::shared_ptr<BinBlobRecord>& a, const std::shared_ptr<BinBlobRecord>& b) {
                     return a->lastUse < b->lastUse;
                   });
  // A weight of 1 per record makes the capacity a count of files.
  for (const auto& record : records) cache_->put(record->key, record, 1);
  notLoaded_ = false;
  return true;
}

std::shared_ptr<BinBlobRecord> MapDataBINManager::find(veld::DataType type, const std::string& fileName, uint64_t key,
                                                       bool create) {
  std::lock_guard<std::mutex> guard(mutex_);
  std::shared_ptr<BinBlobRecord> record;
  if (cache_ && cache_->get(key, &record)) {
    record->lastUse = NowSeconds();
    // Callers get a copy, because they read the path after mutex_ is released, while another
    // thread may be updating the shared record.
    return std::make_shared<BinBlobRecord>(*record);
  }
  // A miss is not looked up on disk: a file that appeared after the load, without passing through
  // this cache, stays unknown.
  if (!create || !cache_) return nullptr;
  record = std::make_shared<BinBlobRecord>();
  record->key = key;
  // Except for the named type, the file name is the key in decimal: key 42 lies in "42", which the
  // next scan turns back into 42.
  record->path = directory_ + "/" + (type == kNamedBlobType ? fileName : std::to_string(key));
  record->lastUse = NowSeconds();
  // Registers the record before its file exists; addBlobData writes it afterwards. In a full cache
  // this put evicts the least recently used record together with its file.
  cache_->put(key, record, 1);
  return std::make_shared<BinBlobRecord>(*record);
}

std::shared_ptr<BinBlobRecord> MapDataBINManager::loadedRecord(veld::DataType type, const std::string& fileName,
                                                               uint64_t key, bool create) {
  if (!multi_) return nullptr;
  if (!ensureLoaded(type)) {
    DBL_LOG(data_engine::kDataLogInfo, kTagBinDb, "load init failed, type:%d", static_cast<int>(type));
    return nullptr;
  }
  return find(type, fileName, key, create);
}

bool MapDataBINManager::getBlobData(veld::DataType type, const std::string&, uint64_t key, veld::TileDataBuffer& out) {
  std::shared_ptr<BinBlobRecord> record = loadedRecord(type, std::string(), key, false);
  if (!record) return false;
  // Taken after the lookup has released mutex_. Readers share the lock, but a writer, whose open
  // truncates the file, is kept out until the read ends.
  std::shared_lock<std::shared_mutex> read(lock_);
  FILE* file = OpenRetrying(record->path, "rb");
  if (file == nullptr) return false;  // removed behind the cache's back
  bool done = false;
  long length = -1;
  if (fseek(file, 0, SEEK_END) == 0) length = ftell(file);
  // ftell gives -1 on failure, and a length beyond 32 signed bits would not fit out.size; both
  // leave `out` untouched.
  if (length >= 0 && length <= INT32_MAX && fseek(file, 0, SEEK_SET) == 0) {
    // A zero-length blob still gets a valid block.
    auto* block = static_cast<uint8_t*>(malloc(length > 0 ? static_cast<size_t>(length) : 1));
    if (block != nullptr) {
      if (fread(block, 1, static_cast<size_t>(length), file) == static_cast<size_t>(length)) {
        out.data = block;  // the caller frees it with free()
        out.size = static_cast<int32_t>(length);
        out.dataType = type;
        done = true;
      } else {
        free(block);
      }
    }
  }
  fclose(file);
  return done;
}

bool MapDataBINManager::addBlobData(veld::DataType type, const std::string& fileName, uint64_t key,
                                    const veld::TileDataBuffer& in) {
  // Only this type turns the caller's name into a path. Testing it before the lookup keeps a
  // refused name from creating a record and evicting another.
  if (type == kNamedBlobType && !IsPlainName(fileName)) return false;
  // Size 0 is allowed even without data and writes an empty file.
  if (in.size < 0 || (in.size > 0 && in.data == nullptr)) return false;
  std::shared_ptr<BinBlobRecord> record = loadedRecord(type, fileName, key, true);
  if (!record) return false;
  // Exclusive, since opening with "wb" empties the file at once and a reader would otherwise see a
  // partial blob.
  std::unique_lock<std::shared_mutex> write(lock_);
  FILE* file = OpenRetrying(record->path, "wb");
  if (file == nullptr) return false;
  const size_t count = in.size > 0 ? fwrite(in.data, 1, static_cast<size_t>(in.size), file) : 0;
  const bool closed = fclose(file) == 0;
  return closed && count == static_cast<size_t>(in.size);
}

bool MapDataBINManager::getBlobDataAbsPath(veld::DataType type, const std::string&, uint64_t key, std::string& path) {
  // The path comes from the record alone, without checking that the file exists. The lookup counts
  // as a use, but a later eviction can still delete the file behind the returned path.
  std::shared_ptr<BinBlobRecord> record = loadedRecord(type, std::string(), key, false);
  if (!record) return false;
  path = record->path;
  return true;
}

// Runs inside cache calls made with mutex_ held, so it must not lock mutex_ itself: a std::mutex
// is not recursive and the thread would block on itself.
void MapDataBINManager::valueDepreted(const uint64_t&, const std::shared_ptr<BinBlobRecord>& record) {
  if (deleteOnEvict_ && record) unlink(record->path.c_str());
}

}  // namespace fsdata
