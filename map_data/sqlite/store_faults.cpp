#include "map_data/sqlite/store_faults.h"

#include <errno.h>
#include <sqlite3.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <type_traits>

#include "map_data/base/data_log.h"
#include "map_data/sqlite/store_log.h"

namespace veld {

namespace {

constexpr char kTagStore[] = "store";
constexpr int kPrimaryCodeMask = 0xff;
constexpr size_t kErrnoTextBytes = 128;

struct PathFaults {
  // The causes said (each once for the process), and the failures since
  // the last write that succeeded.
  std::set<StoreFaultCause> said;
  uint64_t count = 0;
  bool faulted = false;
  // That a write succeeded again was said (once).
  bool resumeSaid = false;
};

struct Registry {
  std::mutex mutex;
  std::map<std::string, PathFaults> paths;
  // Paths with a fault now: the common case, none, takes no lock.
  std::atomic<size_t> faulted{0};
};

Registry& registry() {
  static Registry* r = new Registry;  // lives with the process
  return *r;
}

// The text of strerror_r in either of its forms (the number 0 and the
// buffer, or the text itself).
template <typename Result>
const char* errnoText(Result result, const char* buffer) {
  if constexpr (std::is_same<Result, int>::value) {
    return result == 0 ? buffer : "?";
  } else {
    return result != nullptr ? result : "?";
  }
}

std::string textOfErrno(int number) {
  char buffer[kErrnoTextBytes] = {0};
  return errnoText(strerror_r(number, buffer, sizeof(buffer)), buffer);
}

std::string folderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The error a write probe of `path` gets, 0 when it would be taken.
int writeProbe(const std::string& path) {
  if (access(path.c_str(), F_OK) == 0) return access(path.c_str(), W_OK) == 0 ? 0 : errno;
  return access(folderOf(path).c_str(), W_OK) == 0 ? 0 : errno;
}

}  // namespace

const char* StoreFaultCauseName(StoreFaultCause cause) {
  switch (cause) {
    case StoreFaultCause::kFull:
      return "disk full";
    case StoreFaultCause::kReadOnly:
      return "read-only";
    case StoreFaultCause::kGone:
      return "gone";
    case StoreFaultCause::kIo:
      return "input/output error";
    case StoreFaultCause::kNone:
      break;
  }
  return "none";
}

StoreFaultCause StoreFaultCauseOfSqlite(int rc) {
  switch (rc & kPrimaryCodeMask) {
    case SQLITE_FULL:
      return StoreFaultCause::kFull;
    case SQLITE_READONLY:
      return StoreFaultCause::kReadOnly;
    case SQLITE_CANTOPEN:
      return StoreFaultCause::kGone;
    case SQLITE_IOERR:
      return StoreFaultCause::kIo;
    default:
      return StoreFaultCause::kNone;
  }
}

StoreFaultCause StoreFaultCauseOfErrno(int sysErrno, StoreFaultCause otherwise) {
  switch (sysErrno) {
    case ENOENT:
    case ENOTDIR:
    case ESTALE:
      return StoreFaultCause::kGone;
    case EACCES:
    case EPERM:
    case EROFS:
      return StoreFaultCause::kReadOnly;
    case ENOSPC:
    case EDQUOT:
      return StoreFaultCause::kFull;
    default:
      return otherwise;
  }
}

int StoreFaultErrno(StoreFaultCause cause, int sysErrno, const std::string& path) {
  if (sysErrno != 0) return sysErrno;
  switch (cause) {
    case StoreFaultCause::kFull:
      // SQLite says full where a write found no room (it keeps no errno).
      return ENOSPC;
    case StoreFaultCause::kReadOnly: {
      const int probe = writeProbe(path);
      return probe != 0 ? probe : EROFS;
    }
    case StoreFaultCause::kGone:
      if (access(path.c_str(), F_OK) != 0) return errno;
      // The name is there again but not the file that was open.
      return ESTALE;
    case StoreFaultCause::kIo:
    case StoreFaultCause::kNone:
      break;
  }
  return EIO;
}

bool NoteStoreFault(const std::string& path, StoreFaultCause cause, int sysErrno, const char* what) {
  if (cause == StoreFaultCause::kNone) return false;
  const int number = StoreFaultErrno(cause, sysErrno, path);
  Registry& r = registry();
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    PathFaults& faults = r.paths[path];
    if (!faults.faulted) {
      faults.faulted = true;
      faults.count = 0;
      r.faulted.fetch_add(1);
    }
    ++faults.count;
    if (!faults.said.insert(cause).second) return false;
  }
  STORE_LOG_HOST(data_engine::kDataLogError, kTagStore,
                 "%s cannot %s: %s (%s, errno %d); reads go on, writing is tried again later", path.c_str(),
                 what != nullptr ? what : "write", StoreFaultCauseName(cause), textOfErrno(number).c_str(), number);
  return true;
}

void NoteStoreWriteOk(const std::string& path) {
  Registry& r = registry();
  if (r.faulted.load(std::memory_order_relaxed) == 0) return;
  uint64_t failures = 0;
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    auto found = r.paths.find(path);
    if (found == r.paths.end() || !found->second.faulted) return;
    PathFaults& faults = found->second;
    faults.faulted = false;
    r.faulted.fetch_sub(1);
    failures = faults.count;
    faults.count = 0;
    // A store on a nearly full disk takes some writes and refuses others:
    // said once, as its faults are.
    if (faults.resumeSaid) return;
    faults.resumeSaid = true;
  }
  STORE_LOG_HOST(data_engine::kDataLogWarning, kTagStore, "%s takes writes again after %llu failed", path.c_str(),
                 static_cast<unsigned long long>(failures));
}

bool StoreHasFault(const std::string& path) {
  Registry& r = registry();
  if (r.faulted.load() == 0) return false;
  std::lock_guard<std::mutex> lock(r.mutex);
  auto found = r.paths.find(path);
  return found != r.paths.end() && found->second.faulted;
}

uint64_t StoreFaultCount(const std::string& path) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto found = r.paths.find(path);
  return found == r.paths.end() || !found->second.faulted ? 0 : found->second.count;
}

void ResetStoreFaults() {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.paths.clear();
  r.faulted.store(0);
}

}  // namespace veld
