// The paths part of the data provider: the path configuration (owned) and
// the result of the last refresh, which hands the configuration's roots to
// the store file names and sets up the administrative codes from its
// resource path.
#pragma once

#include <atomic>
#include <memory>

#include "map_data/online_data/data_provider_interface.h"

namespace veld {

class DataManagerPaths {
 public:
  DataManagerPaths();
  ~DataManagerPaths();
  DataManagerPaths(const DataManagerPaths&) = delete;
  DataManagerPaths& operator=(const DataManagerPaths&) = delete;

  PathManagerImp* getPathManager() const { return pathManager_.get(); }
  // The result of the last refresh.
  bool isInitSuccess() const { return initSuccess_.load(); }
  // Keeps `paths` (not null) from now on and gives it the file names; a
  // configuration kept before ends its file check and is deleted.
  void install(PathManagerImp* paths, DataURFileNameHelper* names);
  // The offline root (the offline path, else the data path) and the online
  // and second offline roots go to `names` (empty roots are not handed on);
  // the resource path goes to the administrative codes (and, for standard
  // map data, to their internationalisation settings). True only with an
  // offline root and administrative codes set up; the result is kept. False
  // without a path configuration (the kept result stays).
  bool refresh(DataURFileNameHelper* names, data_engine::DataAdcodeAccessorImp* adcode, DataSource source);
  // The data file check of the configuration (it asks the provider) ends.
  void waitForFileCheck();
  void deletePathManager();

 private:
  std::unique_ptr<PathManagerImp> pathManager_;
  std::atomic<bool> initSuccess_{false};
};

}  // namespace veld
