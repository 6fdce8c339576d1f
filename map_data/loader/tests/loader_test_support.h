// Test support of the loaders: a data provider whose online files live below
// a scratch directory.
#pragma once

#include <stdint.h>

#include <string>

#include "map_data/loader/tile_data_buffer.h"
#include "map_data/paths/data_ur_file_name_helper.h"
#include "map_data/provider/data_manager.h"
#include "qtk/tests/temp_dir.h"

namespace fsdata_test {

// A fresh directory below $TMPDIR (or /tmp), removed by the destructor.
using qtk_test::TempDir;

// Points the provider's online root at `dir`: every data type with a
// configured directory has it below `dir` (the data types kept under the
// source online root have none).
inline void UseScratchRoots(veld::DataManagerImp& manager, const TempDir& dir) {
  manager.getURFileNameHelper()->setOnlineRoot(dir.path().c_str());
}

// The data type's directory (created when missing), or empty.
inline std::string TypeDirectory(veld::DataManagerImp& manager, veld::DataType type) {
  std::string path;
  if (!manager.getURFileNameHelper()->getFilePathForDataType(path, type)) path.clear();
  return path;
}

// A provider (not created) whose file names use a scratch directory.
class ScratchProvider {
 public:
  ScratchProvider() { UseScratchRoots(manager_, dir_); }
  veld::DataManagerImp& manager() { return manager_; }
  const TempDir& dir() const { return dir_; }
  std::string typeDir(veld::DataType type) { return TypeDirectory(manager_, type); }

 private:
  TempDir dir_;  // outlives the provider
  veld::DataManagerImp manager_;
};

}  // namespace fsdata_test
