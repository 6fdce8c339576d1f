// Test support of the cloud-resource update operator: real bundle stores in
// a scratch directory, an engine proxy that records bundle requests, a map
// view whose task pool and logic thread are real threads (or run inline),
// and cloud packages written as zip files.
#pragma once

#include <stdint.h>
#include <zlib.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "map_base/core/data_access/data_service_links.h"
#include "map_data/archive/tests/zip_test_support.h"
#include "map_data/loader/map_data_sfc_manager.h"
#include "map_data/loader/runtime_cache_loader.h"
#include "map_data/loader/tests/sfc_test_support.h"
#include "qtk/checksum.h"
#include "render/framework/tasks/task.h"
#include "style/cloud/cloud_bundle_constants.h"
#include "style/cloud/cloud_global_utils.h"
#include "style/cloud/cloud_res_request_tracker.h"
#include "style/cloud/cloud_res_update_operator.h"
#include "style/cloud/style_load_async_task.h"
#include "style/cloud/tests/cloud_package_test_support.h"
#include "style/cloud/tests/recording_engine_proxy.h"

namespace cloud_update_test {

// The fixture below sets this by-pack version for the whole process while it lives and puts back
// an empty string afterwards.
constexpr const char* kUpdateByPack = "20240101";

// A runtime cache store of data type 82 in a scratch directory, installed
// as the process's store of the cloud resources.
class UpdateStoreFixture : public maco::DataServiceLinks {
 public:
  UpdateStoreFixture() : manager_(dir_) {
    // The filter admits one data type only, so a test that also needs the on-demand type cannot
    // use this fixture's store.
    loader_ = fsdata_test::MakeSfcCacheLoader(
        &manager_, [](veld::DataType type) { return type == style_cloud::kCloudStoreDataType; });
    // The global utilities get a raw pointer while the fixture keeps ownership. The setting is
    // process-wide, so two fixtures alive at once would replace each other's store.
    style_cloud::CZvCloudGlobalUtils::setRuntimeCacheLoader(loader_.get());
    style_cloud::CZvCloudGlobalUtils::setByPackVersion(kUpdateByPack);
  }
  ~UpdateStoreFixture() override {
    // Runs before the members are destroyed, so the process-wide pointer is cleared while the
    // loader still exists.
    style_cloud::CZvCloudGlobalUtils::setRuntimeCacheLoader(nullptr);
    style_cloud::CZvCloudGlobalUtils::setByPackVersion("");
  }

  veld::PathManagerImp* getPathManager() override { return nullptr; }
  veld::DataVersionManagerImp* getVersionTable() override { return nullptr; }
  maco::SDDataManagerLink* getSDDataManager() override { return nullptr; }
  maco::MapDataManagerLink* getMapDataManager() override { return nullptr; }
  fsdata::IRuntimeCacheLoader* getRuntimeCacheLoader() override { return loader_.get(); }

  const std::string& scratch() const { return dir_.path(); }

 private:
  // The order matters: the manager is built from the directory and the loader is given the
  // manager's address. Destruction runs in reverse, so the loader goes first and the directory
  // last.
  fsdata_test::TempDir dir_;
  fsdata_test::StoreDataManager manager_;
  std::unique_ptr<fsdata::RuntimeCacheLoaderImp> loader_;
};

// A zip package at `path` with an assets_info of `version`, the entries
// given and an md5.json listing them all.
inline bool WriteUpdatePackage(const std::string& path, const std::string& version,
                               std::vector<fsdata_test::ZipEntrySpec> entries) {
  // Added before the md5 list is made, so that the list covers this entry too.
  entries.push_back({"assets_info", cloud_test::AssetsInfoOf(1, version)});
  return fsdata_test::WriteZip(path, cloud_test::WithMd5List(std::move(entries)));
}

// The host's message of a finished download.
inline std::string DownloadedMessage(const std::string& bundle, const std::string& version, const std::string& path) {
  // The parts are joined without JSON escaping, so the arguments must hold no quotes or
  // backslashes. The size is a fixed 1, whatever the length of the file at the path.
  return "[{\"name\":\"" + bundle + "\",\"version\":\"" + version + "\",\"path\":\"" + path + "\",\"size\":1}]";
}

using cloud_test::RecordingEngineProxy;

// One thread that runs posted work in order; without a thread the work
// runs at once on the caller's thread.
class UpdateTestExecutor {
 public:
  explicit UpdateTestExecutor(bool threaded) {
    if (threaded) thread_ = std::thread([this] { loop(); });
  }
  ~UpdateTestExecutor() { stop(); }

  void post(std::function<void()> work) {
    // Also true after stop() has joined the thread, so work posted later runs at once on the
    // caller's thread instead of waiting in a queue nobody reads.
    if (!thread_.joinable()) {
      work();
      return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(work));
    changed_.notify_all();
  }
  // Inline executors run everything on the caller's thread.
  bool onThread() const { return !thread_.joinable() || std::this_thread::get_id() == thread_.get_id(); }
  // Can be called repeatedly, since a joined thread is no longer joinable. It must not be called
  // from the executor's own work, because a thread cannot join itself.
  void stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
      changed_.notify_all();
    }
    // The lock is released before joining, because the loop needs the mutex to finish its queue
    // and leave.
    if (thread_.joinable()) thread_.join();
  }

 private:
  void loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
      changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // The wait ends with an empty queue only when stopping, so work queued before the stop is
      // still run before the thread exits.
      if (queue_.empty()) return;
      std::function<void()> work = std::move(queue_.front());
      queue_.pop_front();
      // Work runs with the mutex released, so it can post more work to the same executor without
      // deadlocking.
      lock.unlock();
      work();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  // Declared last, so the mutex, condition and queue that the loop uses are ready before a thread
  // starts.
  std::thread thread_;
};

// A map view for the cloud resources: tasks run on a pool executor,
// updates and map messages on a logic executor (both inline unless
// `threaded`). Handled updates are counted with their answers.
class UpdateTestView : public style_cloud::ICustomStyleLoadView, public style_cloud::ICloudResStatusSink {
 public:
  UpdateTestView(style_cloud::CZvCloudResUpdateOperator* op, uint32_t engineId, bool threaded)
      : op_(op), engineId_(engineId), pool_(threaded), logic_(threaded) {}
  // The pool stops first because its tasks may still post updates to the logic executor. Both are
  // joined here, while the fields their work uses are still alive.
  ~UpdateTestView() override {
    pool_.stop();
    logic_.stop();
  }

  // ---- ICloudResView ----
  uint32_t engineId() const override { return engineId_; }
  style_cloud::ICloudResEngineProxy* engineProxy() const override { return const_cast<RecordingEngineProxy*>(&proxy); }
  bool isActive() const override { return active; }
  std::string configName() const override { return "cfg"; }
  COrvoSrvStyleBase* styleService() const override { return service; }
  style_cloud::ICloudResMessageReceiver* cloudResOperator() const override { return op_; }
  std::string currentThemeId() const override { return currentTheme; }
  std::string runtimeThemeId() const override { return runtimeTheme; }
  style_cloud::ICloudResStatusSink* statusSink() const override { return const_cast<UpdateTestView*>(this); }
  bool addTask(zrc::AsyncTask* task) override {
    // Refusal comes before a reference is taken, so the view never touches the refused task.
    if (refuseTasks) return false;
    // The reference is copied into the posted closure and keeps the task alive until it has run.
    // With inline executors the task has already finished when addTask returns.
    vitrel::SmartPtr<zrc::AsyncTask> held(task);
    pool_.post([held]() { held->Run(); });
    return true;
  }
  void reloadCustomStyle(uint16_t customStyleKey) override {
    std::lock_guard<std::mutex> lock(mutex_);
    reloadedKeys_.push_back(customStyleKey);
  }
  void updateMainBundle() override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++mainBundleUpdates_;
  }
  void postCloudResUpdate(std::shared_ptr<style_cloud::MapCloudResUpdateMsg> update,
                          std::shared_ptr<style_cloud::MapCloudResReqNotifyMsg> notify) override {
    logic_.post([this, update, notify]() {
      // Called without holding the mutex, since the operator may call back into methods such as
      // reloadCustomStyle that lock it. The operator is not checked here, so a view that receives
      // updates needs a non-null one.
      const bool handled = op_->handleCloudResUpdate(this, *update);
      // Set before the answer is recorded, so a test woken by waitForAnswers knows this call has
      // already been made.
      notify->setUpdateResult(handled ? 1 : 0);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        answers_.push_back(handled);
        // Once one update is handled off the logic thread this stays false, whatever later updates
        // do.
        handledOnLogic_ = handledOnLogic_ && logic_.onThread();
      }
      changed_.notify_all();
    });
  }

  // ---- ICustomStyleLoadView ----
  style_cloud::CZvCloudResUpdateOperator* updateOperator() const override { return withOperator ? op_ : nullptr; }
  bool postToMessageExecutor(std::function<void()> work) override {
    logic_.post(std::move(work));
    return true;
  }
  void notifyStyleScene(int32_t sceneId, int32_t op) override {
    std::lock_guard<std::mutex> lock(mutex_);
    sceneOps_.push_back({sceneId, op});
  }
  void setStyleLoadState(uint64_t managerKey, int32_t state) override {
    std::lock_guard<std::mutex> lock(mutex_);
    loadStates_.push_back({managerKey, state});
  }

  // ---- ICloudResStatusSink ----
  void onThemeResourceDownloadStatus(uint32_t engineId, const style_cloud::MapThemeResRequestInfo& info) override {
    std::lock_guard<std::mutex> lock(mutex_);
    reports_.push_back({engineId, info});
    changed_.notify_all();
  }

  // Waits (bounded generously) until `count` updates were handled.
  bool waitForAnswers(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The count is a total since the view was made, not since the last wait: after one handled
    // update, waiting for the next means passing 2. Returns false if the time runs out first.
    return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return answers_.size() >= count; });
  }
  std::vector<bool> answers() {
    std::lock_guard<std::mutex> lock(mutex_);
    return answers_;
  }
  bool handledOnLogic() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Starts out true, so it says something only after at least one update was handled.
    return handledOnLogic_;
  }
  int32_t mainBundleUpdates() {
    std::lock_guard<std::mutex> lock(mutex_);
    return mainBundleUpdates_;
  }
  std::vector<uint16_t> reloadedKeys() {
    std::lock_guard<std::mutex> lock(mutex_);
    return reloadedKeys_;
  }
  std::vector<std::pair<uint32_t, style_cloud::MapThemeResRequestInfo>> reports() {
    std::lock_guard<std::mutex> lock(mutex_);
    return reports_;
  }
  std::vector<std::pair<int32_t, int32_t>> sceneOps() {
    std::lock_guard<std::mutex> lock(mutex_);
    return sceneOps_;
  }
  std::vector<std::pair<uint64_t, int32_t>> loadStates() {
    std::lock_guard<std::mutex> lock(mutex_);
    return loadStates_;
  }
  // Stops both executors after the work they hold.
  void drain() {
    // Pool before logic, so that updates posted by the last tasks are handled too. Anything posted
    // afterwards runs inline on the posting thread, including tasks that remaining logic work
    // adds.
    pool_.stop();
    logic_.stop();
  }

  RecordingEngineProxy proxy;
  COrvoSrvStyleBase* service = nullptr;
  std::string currentTheme = style_cloud::kCloudDefaultThemeId;
  std::string runtimeTheme = style_cloud::kCloudDefaultThemeId;
  // These switches are read without the mutex, so set them before threaded work begins.
  bool active = true;
  bool refuseTasks = false;
  bool withOperator = true;

 private:
  style_cloud::CZvCloudResUpdateOperator* op_;
  uint32_t engineId_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<bool> answers_;
  bool handledOnLogic_ = true;
  int32_t mainBundleUpdates_ = 0;
  std::vector<uint16_t> reloadedKeys_;
  std::vector<std::pair<uint32_t, style_cloud::MapThemeResRequestInfo>> reports_;
  std::vector<std::pair<int32_t, int32_t>> sceneOps_;
  std::vector<std::pair<uint64_t, int32_t>> loadStates_;
  UpdateTestExecutor pool_;
  UpdateTestExecutor logic_;
};

}  // namespace cloud_update_test
