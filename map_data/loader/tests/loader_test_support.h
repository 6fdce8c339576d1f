// Test support of the loaders: a temporary directory per test and a data
// manager whose data types have directories below it.
#pragma once

#include <stdint.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "qtk/tests/temp_dir.h"
#include "map_data/loader/data_manager.h"
#include "qtk/path.h"

namespace fsdata_test {

// A fresh directory below $TMPDIR (or /tmp), removed by the destructor.
using qtk_test::TempDir;

// Each data type's directory is <root>/<type>, created on demand.
class DirectoryFileNameHelper : public veld::DataURFileNameHelper {
 public:
  explicit DirectoryFileNameHelper(std::string root) : root_(std::move(root)) {}
  bool getFilePathForDataType(std::string& out, uint8_t dataType) override {
    out = root_ + "/" + std::to_string(dataType);
    mkdir(out.c_str(), 0755);
    struct stat info;
    if (stat(out.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
      out.clear();
      return false;
    }
    return true;
  }

 private:
  std::string root_;
};

class DirectoryDataManager : public veld::DataManagerImp {
 public:
  explicit DirectoryDataManager(const std::string& root) : helper_(root) {}
  veld::DataURFileNameHelper* getURFileNameHelper() override { return &helper_; }

 private:
  DirectoryFileNameHelper helper_;
};

}  // namespace fsdata_test
