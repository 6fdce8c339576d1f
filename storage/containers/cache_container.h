// The cache-container contract: the records that cross it (scanned file
// nodes, cache items), the two report interfaces and the interface that every
// cache container implements. The cache-container manager hands each
// container its cache items and drives its passes; the storage core asks the
// containers for the folders they manage.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

namespace gc_dir_config {
struct ExcelCol;
}  // namespace gc_dir_config

namespace orvo_app {

// Container type codes.
constexpr int32_t kContainerRender = 0;
constexpr int32_t kContainerFile = 1;
constexpr int32_t kContainerDatabase = 2;
constexpr int32_t kContainerThirdParty = 3;
constexpr int32_t kContainerCustom = 4;
constexpr int32_t kContainerReserved = 5;  // accepted in configuration; no container reports it
constexpr int32_t kContainerTypeCount = 6;

// Cache item flag bits.
constexpr uint64_t kCacheItemForceThin = 0x2;  // a configuration flag no container reads yet
constexpr uint64_t kCacheItemCleanable = 0x4;  // a clean may delete the folder's files

// Collect strategy flag bits.
constexpr uint64_t kStrategyLimit = 0x2;    // collect while size or count exceed the maximum
constexpr uint64_t kStrategyExpire = 0x10;  // collect files older than the expiry age
constexpr uint64_t kStrategyClean = 0x20;   // over the maximum at start: collect all that is allowed

// One node of a scanned file tree. A tree owns its nodes; containers get
// non-owning pointers that they never keep beyond the call they serve.
struct FileNode {
  std::string name;                                 // last path component; empty for a root
  int32_t isDir = 0;                                // 1 directory, 0 regular file
  int64_t modifyTime = 0;                           // ms since the epoch
  int64_t accessTime = 0;                           // ms since the epoch
  uint64_t size = 0;                                // bytes on disk; a directory: the total of its subtree
  FileNode* parent = nullptr;                       // null for a root
  std::vector<std::unique_ptr<FileNode>> children;  // in scan order
  int32_t scanState = 0;
  std::string fullPath;

  // Appends `child` (not null) and makes this node its parent; returns it.
  FileNode* addChild(std::unique_ptr<FileNode> child);
};

// The node below `root` named by `relativePath` ("a/b/c"; empty, leading,
// trailing and repeated separators are ignored; names compare byte for
// byte). Null when `root` is null, a component is missing, or the path has no
// component at all.
FileNode* findFileNode(FileNode* root, const std::string& relativePath);

// When and how much a container may collect from one cache item. Every
// limit of -1 does not apply.
struct CollectStrategy {
  uint64_t flags = 0;           // kStrategy* bits
  int64_t maxSize = 0;          // bytes kept at most
  int64_t maxCount = 0;         // files kept at most
  int64_t expiredTime = 0;      // ms; the maximum age
  int64_t minSize = 0;          // bytes kept in any case (the reserved size)
  int64_t minCount = 0;         // files kept in any case (the reserved count)
  int64_t recentTime = 0;       // ms; files younger than this are kept (the reserved age)
  bool topLevelFolder = false;  // only the folder's top-level entries are managed
  int32_t topLevelMode = 0;     // the item kind: 1 the folder, 2 each entry in it
};

// One managed cache folder, as a container receives it.
struct CacheItem {
  int64_t module = 0;         // module token
  std::string path;           // relative to its storage root
  int32_t containerType = 0;  // kContainer* code
  bool external = false;      // below the external storage root
  // The configuration's "encrypted record" column; for a database item it
  // selects the first SQLite build.
  bool useNdsBuild = false;
  bool encrypted = false;  // a database item with an enciphered database
  uint64_t flags = 0;      // kCacheItem* bits
  CollectStrategy strategy;
};

// Converts one configuration row. Sizes are mebibytes, ages days; a value
// within 2^-23 of -1 stays -1.
CacheItem cacheItemFromRow(const gc_dir_config::ExcelCol& row);

// Result of a clean report.
enum class CleanResult : int32_t {
  kFinished = 1,  // the clean (or its estimate) ran to its end
  kFailed = 3,    // a deletion failed; the resident size is then 0
};

// Every report carries back the pair the pass was started with: the storage
// task's sequence id (the business start time of the request) and its task
// type (the business source code).
class ICleanCallback {
 public:
  virtual ~ICleanCallback() {}
  // The pass ended; `residentSize` is what the container still holds (for an
  // estimate: would hold), in bytes.
  virtual void onClean(int64_t sequenceId, int32_t taskType, CleanResult result, int64_t residentSize) = 0;
  virtual void onCancelled(int64_t sequenceId, int32_t taskType) = 0;
};

class IGarbageCollectCallback {
 public:
  virtual ~IGarbageCollectCallback() {}
  virtual void onGarbageCollected(int64_t sequenceId, int32_t taskType, int64_t residentSize) = 0;
  virtual void onCancelled(int64_t sequenceId, int32_t taskType) = 0;
};

// A cache container. Rules binding on every implementation:
// - setCacheItemInfo comes before any pass;
// - each started pass is answered exactly once, by its end report or by
//   onCancelled, on any thread, inside the start call or later; a pass that
//   cannot start (one of its kind is running) is answered at once with
//   onCancelled;
// - a container never calls back into the manager from the operations the
//   manager calls under its lock (getContainerType, setCacheItemInfo,
//   getCacheFolders);
// - the callback belongs to the caller and lives until it was answered.
// `root` and `externalRoot` are the two scanned storage roots; either may be
// null.
class ICacheContainer {
 public:
  virtual ~ICacheContainer() {}
  // kContainer* code, constant for an object.
  virtual int32_t getContainerType() = 0;
  virtual std::vector<CacheItem> getManagedCacheItems() = 0;
  // Replaces the managed items.
  virtual void setCacheItemInfo(const std::vector<CacheItem>& items) = 0;

  virtual void clean(int64_t sequenceId, int32_t taskType, FileNode* root, FileNode* externalRoot,
                     ICleanCallback* callback) = 0;
  // True when a clean was running and its cancellation is now requested.
  virtual bool cancelClean(int64_t sequenceId, int32_t taskType) = 0;
  // As clean, deleting nothing: reports what would remain.
  virtual void calculateClean(int64_t sequenceId, int32_t taskType, FileNode* root, FileNode* externalRoot,
                              ICleanCallback* callback) = 0;
  virtual bool cancelCalculateClean(int64_t sequenceId, int32_t taskType) = 0;
  virtual void gc(int64_t sequenceId, int32_t taskType, FileNode* root, FileNode* externalRoot,
                  IGarbageCollectCallback* callback) = 0;
  virtual bool cancelGc(int64_t sequenceId, int32_t taskType) = 0;
  virtual void calculateGC(int64_t sequenceId, int32_t taskType, FileNode* root, FileNode* externalRoot,
                           IGarbageCollectCallback* callback) = 0;
  virtual bool cancelCalculateGC(int64_t sequenceId, int32_t taskType) = 0;
  // The managed folders, relative to their storage root, one per item.
  virtual std::vector<std::string> getCacheFolders() = 0;
};

}  // namespace orvo_app
