// Test support of bundle status, themes and the message task: packages
// built as zips in the test, data-engine stores of the cloud data types in a
// scratch directory, and recording fakes of the view, the engine proxy, the
// status sink, the update operator and the style service.
#pragma once

#include <gtest/gtest.h>
#include <stdint.h>
#include <stdlib.h>
#include <zlib.h>

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "glyph/text/string_hash_key.h"
#include "map_data/archive/tests/zip_test_support.h"
#include "map_data/loader/map_data_sfc_manager.h"
#include "map_data/loader/runtime_cache_loader.h"
#include "map_data/loader/tests/loader_test_support.h"
#include "map_data/loader/tests/sfc_test_support.h"
#include "qtk/checksum.h"
#include "render/base/ref_counted.h"
#include "render/framework/tasks/task.h"
#include "style/cloud/cloud_bundle_constants.h"
#include "style/cloud/cloud_global_utils.h"
#include "style/cloud/cloud_ondemand_constants.h"
#include "style/cloud/cloud_res_request_tracker.h"
#include "style/cloud/cloud_res_update_operator.h"
#include "style/cloud/cloud_res_view.h"
#include "style/cloud/tests/cloud_package_test_support.h"
#include "style/cloud/tests/recording_engine_proxy.h"
#include "style/service/orvo_srv_style_base.h"
#include "style/service/tests/fake_style_host.h"

namespace cloud_test {

// The by-pack version the stores of these tests are made for.
constexpr const char* kThemeByPack = "20240101";

// A stored record: the version as a little-endian u64, then the bytes.
inline std::string VersionedRecord(uint64_t version, const std::string& bytes) {
  std::string out;
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>(version >> (8 * i)));
  return out + bytes;
}

// Data-engine stores of the bundle (82) and on-demand (114) types in a
// scratch directory, installed as the process's cloud store with the
// by-pack version set.
class CloudStoreEnv {
 public:
  CloudStoreEnv() : manager_(dir_) {
    loader_ = fsdata_test::MakeSfcCacheLoader(&manager_, [](veld::DataType type) {
      return type == style_cloud::kCloudStoreDataType || type == style_cloud::kOnDemandStoreDataType;
    });
    style_cloud::CZvCloudGlobalUtils::setRuntimeCacheLoader(loader_.get());
    style_cloud::CZvCloudGlobalUtils::setByPackVersion(kThemeByPack);
    rootDir_ = fsdata_test::TypeDirectory(manager_, style_cloud::kCloudStoreDataType) + "/";
  }
  ~CloudStoreEnv() {
    style_cloud::CZvCloudGlobalUtils::setRuntimeCacheLoader(nullptr);
    style_cloud::CZvCloudGlobalUtils::setByPackVersion("");
  }
  CloudStoreEnv(const CloudStoreEnv&) = delete;
  CloudStoreEnv& operator=(const CloudStoreEnv&) = delete;

  const std::string& rootDir() const { return rootDir_; }
  fsdata::RuntimeCacheLoaderImp* loader() { return loader_.get(); }
  const fsdata_test::TempDir& dir() const { return dir_; }

  // The bytes of a zip of `entries`.
  std::string zipBytes(const std::vector<fsdata_test::ZipEntrySpec>& entries) {
    const std::string path = dir_.path() + "/package.zip";
    EXPECT_TRUE(fsdata_test::WriteZip(path, entries));
    return fsdata_test::ReadFileText(path);
  }
  // Writes a zip of `entries` to `name` in the scratch directory; its path.
  std::string zipFile(const std::string& name, const std::vector<fsdata_test::ZipEntrySpec>& entries) {
    const std::string path = dir_.path() + "/" + name;
    EXPECT_TRUE(fsdata_test::WriteZip(path, entries));
    return path;
  }

  bool storeExists(const std::string& theme, const std::string& store) {
    return style_cloud::CZvCloudGlobalUtils::fileExists(rootDir_, theme + "/", store);
  }
  bool putRecord(const std::string& theme, const std::string& store, uint64_t key, const std::string& bytes) {
    veld::TileDataBuffer in;
    in.data = reinterpret_cast<uint8_t*>(const_cast<char*>(bytes.data()));
    in.size = static_cast<int32_t>(bytes.size());
    in.dataType = style_cloud::kCloudStoreDataType;
    return loader_->addBlobDataWithSubDirectory(style_cloud::kCloudStoreDataType, theme, store, key, in);
  }
  bool putOnDemand(uint32_t key, const std::string& bytes) {
    veld::TileDataBuffer in;
    in.data = reinterpret_cast<uint8_t*>(const_cast<char*>(bytes.data()));
    in.size = static_cast<int32_t>(bytes.size());
    in.dataType = style_cloud::kOnDemandStoreDataType;
    return loader_->addBlobData(style_cloud::kOnDemandStoreDataType, style_cloud::kOnDemandStoreName, key, in);
  }

 private:
  fsdata_test::TempDir dir_;
  fsdata_test::StoreDataManager manager_;
  std::unique_ptr<fsdata::RuntimeCacheLoaderImp> loader_;
  std::string rootDir_;
};

class RecordingStatusSink : public style_cloud::ICloudResStatusSink {
 public:
  void onThemeResourceDownloadStatus(uint32_t engineId, const style_cloud::MapThemeResRequestInfo& info) override {
    reports.emplace_back(engineId, info);
  }
  std::vector<std::pair<uint32_t, style_cloud::MapThemeResRequestInfo>> reports;
};

class RecordingReceiver : public style_cloud::ICloudResMessageReceiver {
 public:
  void setCloudResData(style_cloud::ICloudResView*, const style_cloud::MapCloudResMessage& message) override {
    messages.push_back(message);
  }
  std::vector<style_cloud::MapCloudResMessage> messages;
};

// The base of the recording style service: its host, made before it.
struct StyleHostHolder {
  style_test::FakeStyleHost host;
};

// A style service that records the cloud updates it is handed (none is in
// use, so nothing is reloaded).
class RecordingStyleService : private StyleHostHolder, public COrvoSrvStyleBase {
 public:
  RecordingStyleService() : COrvoSrvStyleBase(&host, host.GetEngineId()) {}
  bool IsStyleInUse(const std::string& resKey, int32_t assetType) override {
    updates.emplace_back(resKey, assetType);
    return false;
  }
  std::vector<std::pair<std::string, int32_t>> updates;
};

class FakeCloudView : public style_cloud::ICloudResView {
 public:
  uint32_t engineId() const override { return id; }
  style_cloud::ICloudResEngineProxy* engineProxy() const override { return proxy; }
  bool isActive() const override { return true; }
  std::string configName() const override { return config; }
  COrvoSrvStyleBase* styleService() const override { return style; }
  style_cloud::ICloudResMessageReceiver* cloudResOperator() const override { return receiver; }
  std::string currentThemeId() const override { return currentTheme; }
  std::string runtimeThemeId() const override { return runtimeTheme; }
  style_cloud::ICloudResStatusSink* statusSink() const override { return sink; }
  bool addTask(zrc::AsyncTask* task) override {
    if (!acceptTasks) return false;
    tasks.emplace_back(task);
    return true;
  }
  void reloadCustomStyle(uint16_t key) override { customReloads.push_back(key); }
  void updateMainBundle() override { ++mainBundleUpdates; }
  void postCloudResUpdate(std::shared_ptr<style_cloud::MapCloudResUpdateMsg>,
                          std::shared_ptr<style_cloud::MapCloudResReqNotifyMsg>) override {}

  uint32_t id = 3;
  style_cloud::ICloudResEngineProxy* proxy = nullptr;
  std::string config = "navi";
  COrvoSrvStyleBase* style = nullptr;
  style_cloud::ICloudResMessageReceiver* receiver = nullptr;
  std::string currentTheme = "f_standard";
  std::string runtimeTheme = "f_standard";
  style_cloud::ICloudResStatusSink* sink = nullptr;
  bool acceptTasks = true;
  std::vector<vitrel::SmartPtr<zrc::AsyncTask>> tasks;
  std::vector<uint16_t> customReloads;
  int mainBundleUpdates = 0;
};

}  // namespace cloud_test
