#include "map_data/engine/data_dir.h"

#include <errno.h>

#include "map_data/sqlite/store_faults.h"
#include "qtk/file.h"

namespace fsdata {

namespace {
// A folder that cannot be made is said once per cause (the store faults),
// not at every file name asked for below it; errno still tells the caller.
bool createWithParents(const std::string& path) {
  if (qtk::CreateDirectory(path.c_str(), true, false) == 0) {
    veld::NoteStoreWriteOk(path);
    return true;
  }
  const int err = errno;
  veld::NoteStoreFault(path, veld::StoreFaultCauseOfErrno(err, veld::StoreFaultCause::kIo), err, "make its folder");
  errno = err;
  return false;
}
}  // namespace

bool path_createDir(const std::string& path) { return createWithParents(path); }
bool path_createDirRecursion(const std::string& path) { return createWithParents(path); }

}  // namespace fsdata
