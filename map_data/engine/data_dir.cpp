#include "map_data/engine/data_dir.h"

#include <errno.h>

#include "map_data/base/data_log.h"
#include "qtk/file.h"

namespace fsdata {

namespace {
bool createWithParents(const std::string& path) {
  if (qtk::CreateDirectory(path.c_str(), true, false) == 0) return true;
  const int err = errno;
  DATA_LOG(data_engine::kDataLogFatal, data_engine::kDataLogModuleMapData, "createdir",
           "createDirRecursion fail path:%s,errno:%d", path.c_str(), err);
  return false;
}
}  // namespace

bool path_createDir(const std::string& path) { return createWithParents(path); }
bool path_createDirRecursion(const std::string& path) { return createWithParents(path); }

}  // namespace fsdata
