// Test support of the lmkv loader tests: a data manager whose data types
// have directories <root>/<data type>, created on demand.
#pragma once

#include <sys/stat.h>

#include <string>
#include <utility>

#include "map_data/loader/data_manager.h"

namespace lmkv_test {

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

}  // namespace lmkv_test
