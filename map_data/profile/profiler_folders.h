// The render cache folders as the data profiler sees them: built once from
// the render storage configuration (every data type's folder record, keyed
// by the folder's directory name), and the bytes they hold on disk.
#pragma once

#include <stdint.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "map_data/profile/profiler_host.h"

namespace data_profiler {

// A render cache folder as the profiler sees it.
struct ProfilerFolderInfo {
  std::vector<uint8_t> dataTypes;
  uint32_t fileIOType = 0;
  int32_t storeMode = 0;
  int32_t folderType = 0;
  bool gcEnabled = false;
};

class ProfilerFolders {
 public:
  using Table = std::map<std::string, ProfilerFolderInfo>;

  // `host` (not owned, may be null) outlives the table.
  explicit ProfilerFolders(IProfilerHost* host) : host_(host) {}

  // Builds the table once (nothing without a host).
  void ensure();
  // The folder of a directory name; null when it is none of the table's.
  const ProfilerFolderInfo* find(const std::string& name) const;
  // MiB held by the table's folders (built first) under the render cache
  // root of `provider` (0 without a provider, a host or a root): only
  // garbage-collectable ones with `gcOnly`, without those of store mode 2
  // with `excludeStoreMode2`.
  int64_t mebibytes(veld::IDataProvider* provider, bool gcOnly, bool excludeStoreMode2);

 private:
  IProfilerHost* host_;
  Table folders_;
};

// The entries of a directory (not "." and ".."), sorted by name, each with
// whether it is a directory; empty when the directory cannot be read.
std::vector<std::pair<std::string, bool>> listProfilerDirectory(const std::string& path);

}  // namespace data_profiler
