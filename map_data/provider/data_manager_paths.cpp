/*
 * Owns the path configuration and passes its roots to the store file names and its resource path
 * to the administrative codes. install has to come before refresh, which reads every path from the
 * kept configuration and stores whether the set-up succeeded.
 */
#include "map_data/provider/data_manager_paths.h"

#include <string>

#include "map_data/accessor/adcode_service.h"
#include "map_data/adcode/i18n_settings.h"
#include "map_data/base/data_log.h"
#include "map_data/paths/data_ur_file_name_helper.h"
#include "map_data/paths/path_manager.h"

namespace veld {

namespace {

constexpr const char* kPathsTag = "init.data";
constexpr const char* kPathsI18nTag = "init.i18n";
constexpr const char* kPathsXmlTag = "init.xml";

}  // namespace

DataManagerPaths::DataManagerPaths() = default;

DataManagerPaths::~DataManagerPaths() = default;

void DataManagerPaths::install(PathManagerImp* paths, DataURFileNameHelper* names) {
  // The test matters because resetting a unique_ptr to the pointer it already holds would delete
  // the object still in use. The wait comes before the reset so that a running file check does not
  // lose its configuration.
  if (paths != pathManager_.get()) {
    if (pathManager_ != nullptr) pathManager_->waitForFileCheck();
    pathManager_.reset(paths);
  }
  pathManager_->setFileNameHelper(names);
}

bool DataManagerPaths::refresh(DataURFileNameHelper* names, data_engine::DataAdcodeAccessorImp* adcode,
                               DataSource source) {
  DBL_LOG(data_engine::kDataLogDebug, kPathsTag, "%s", "enter refreshPath");
  if (pathManager_ == nullptr) {
    DBL_LOG(data_engine::kDataLogDebug, kPathsTag, "level refreshPath res=%d", 0);
    return false;
  }
  // An empty root is not handed on: it would unset one given earlier.
  // Without an offline path the data path is the offline root.
  std::string offline = pathManager_->getOfflinePath();
  if (offline.empty()) offline = pathManager_->getDataPath();
  bool pathResult = false;
  if (!offline.empty()) {
    names->setOfflineRoot(offline.c_str());
    pathResult = true;
  }
  const std::string online = pathManager_->getOnlinePath();
  if (!online.empty()) names->setOnlineRoot(online.c_str());
  const std::string secondOffline = pathManager_->getSecondOfflinePath();
  if (!secondOffline.empty()) names->setSecondOfflineRoot(secondOffline.c_str());

  const std::string resPath = pathManager_->getResPath();
  if (!resPath.empty() && source == DATA_SOURCE_SD) {
    if (I18nSettings* i18n = I18nSettings::existingInstance()) i18n->setI18nPath(resPath.c_str());
    DBL_LOG(data_engine::kDataLogInfo, kPathsI18nTag, "%s", "i18n init end");
  }
  bool adcodeResult = false;
  if (!resPath.empty()) {
    adcodeResult = adcode != nullptr && adcode->initAdcode(resPath.c_str()) == data_engine::kAdcodeOk;
  } else {
    DBL_LOG(data_engine::kDataLogInfo, kPathsXmlTag, "%s", "refreshPath:resPath==NULL");
  }
  // The online and second offline roots do not count here. With no offline path, data path "/d"
  // and a failed initAdcode, "/d" is already set as the offline root, yet the result is false.
  const bool result = pathResult && adcodeResult;
  initSuccess_.store(result);
  DBL_LOG(data_engine::kDataLogDebug, kPathsTag, "level refreshPath res=%d", result ? 1 : 0);
  return result;
}

// Does not itself wait for the file check, as install does; waitForFileCheck is the separate step
// for that. Afterwards refresh returns false, while isInitSuccess still gives the last stored
// result.
void DataManagerPaths::deletePathManager() { pathManager_.reset(); }

void DataManagerPaths::waitForFileCheck() {
  if (pathManager_ != nullptr) pathManager_->waitForFileCheck();
}

}  // namespace veld
