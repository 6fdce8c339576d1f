// The lane-level online requests: LndsOnlineServiceImpl sets up, from the
// service's configuration, the data layer's network service for the
// lane-level data service and offers request, cancel and cache-clearing
// operations; LndsOnlineRequestManager turns one request record into one
// network request and the network layer's answers into onSuccess and
// onFailed of its observer (the download manager). The request record
// travels with the request as text and comes back with its answer, so the
// request manager keeps no table of its own.
#pragma once

#include <stdint.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "map_data/lnds_online/lnds_online_service_define.h"
#include "map_data/online/fs_data_task_manager.h"

namespace veld {
namespace lnds {

// What the data layer's network service is made from.
struct LndsNetworkConfig {
  // Each ends in "/" (the factory appends it when missing).
  std::string firstAddress;
  std::string secondAddress;
  std::string thirdAddress;
  std::string dataPath;
  // The thread on which the network service delivers its answers.
  std::function<qtk::IExecutor*()> threadProvider;
};

// The network service of the data layer's service object.
class ILndsNetworkService {
 public:
  virtual ~ILndsNetworkService() = default;
  virtual void setProject(const std::string& project) = 0;
  // The request id; 0 when nothing was sent.
  virtual uint64_t sendRequest(int32_t type, const std::string& param, fsdata::IFsDataHttpObserver* listener) = 0;
  virtual bool cancelRequest(uint64_t requestId) = 0;
  virtual bool cancelAllRequests() = 0;
  // The download-task cache (with `flag`), then the HTTP-service cache.
  virtual void clearCaches(bool flag) = 0;
  // File downloads, forwarded to the task manager: the task id (0: not
  // started), then whether the task manager took the call.
  virtual uint64_t startDownload(const fsdata::FsDataDownloadStart& start,
                                 fsdata::IFsDataDownloadObserver* observer) = 0;
  virtual bool pauseDownload(uint64_t taskId) = 0;
  virtual bool cancelDownload(uint64_t taskId, bool removeFile) = 0;
  virtual bool unzipFile(uint32_t unzipId, const std::string& zipPath, const std::string& destDir,
                         fsdata::FsDataUnzipListener* listener) = 0;
};

using LndsNetworkFactory = std::function<std::unique_ptr<ILndsNetworkService>(const LndsNetworkConfig&)>;

// The first request id of the lane-level network service is this + 1.
constexpr uint64_t kLndsRequestIdBase = 30000;

// The network service over the data layer's task manager and the SDK
// network relay; a null relay gives a service without a task manager,
// which sends nothing.
class LndsNetworkService : public ILndsNetworkService {
 public:
  LndsNetworkService(const LndsNetworkConfig& config, orvo_app::INetworkService* relay);
  ~LndsNetworkService() override;
  LndsNetworkService(const LndsNetworkService&) = delete;
  LndsNetworkService& operator=(const LndsNetworkService&) = delete;

  void setProject(const std::string& project) override;
  uint64_t sendRequest(int32_t type, const std::string& param, fsdata::IFsDataHttpObserver* listener) override;
  bool cancelRequest(uint64_t requestId) override;
  bool cancelAllRequests() override;
  void clearCaches(bool flag) override;
  uint64_t startDownload(const fsdata::FsDataDownloadStart& start, fsdata::IFsDataDownloadObserver* observer) override;
  bool pauseDownload(uint64_t taskId) override;
  bool cancelDownload(uint64_t taskId, bool removeFile) override;
  bool unzipFile(uint32_t unzipId, const std::string& zipPath, const std::string& destDir,
                 fsdata::FsDataUnzipListener* listener) override;

  const LndsNetworkConfig& config() const { return config_; }

 private:
  LndsNetworkConfig config_;
  // The request clients' configuration: the addresses, thread provider and
  // project (changed by setProject, read at each send).
  std::shared_ptr<fsdata::FsDataConfiguration> configuration_;
  std::unique_ptr<fsdata::FsDataTaskManager> tasks_;
};

// The default factory: the relay of the SDK network service.
std::unique_ptr<ILndsNetworkService> CreateLndsNetworkService(const LndsNetworkConfig& config);

// Adds "/" unless the text is empty or already ends with one.
std::string WithTrailingSlash(const std::string& address);

// The data layer's service object: a network service only (component 1).
// Set up once; the destruction deletes what the set-up made exactly once.
class LndsDataLayerService {
 public:
  static constexpr int32_t kComponentNetwork = 1;
  static constexpr int32_t kComponentLocalDb = 2;

  LndsDataLayerService() = default;
  ~LndsDataLayerService();
  LndsDataLayerService(const LndsDataLayerService&) = delete;
  LndsDataLayerService& operator=(const LndsDataLayerService&) = delete;

  // False when set up before. The local database engine is never asked
  // for by the lane-level service and is not made here.
  bool setUp(int32_t components, LndsNetworkConfig config, const LndsNetworkFactory& factory);
  const LndsNetworkConfig& config() const { return config_; }
  ILndsNetworkService* networkService() const { return network_.get(); }

 private:
  std::atomic<int> setUp_{0};
  LndsNetworkConfig config_;
  std::unique_ptr<ILndsNetworkService> network_;
};

// The result listener of the request manager: the download manager.
class ILndsTileResultListener {
 public:
  virtual ~ILndsTileResultListener() = default;
  virtual void onSuccess(uint64_t reqId, LndsTileRequestParam& param, const uint8_t* data, int32_t size) = 0;
  virtual void onFailed(uint64_t reqId, const LndsTileRequestParam& param, LndsNetWorkError error) = 0;
};

class LndsOnlineRequestManager : public fsdata::IFsDataHttpObserver {
 public:
  explicit LndsOnlineRequestManager(ILndsNetworkService* network) : network_(network) {}
  ~LndsOnlineRequestManager() override = default;

  void setObserver(ILndsTileResultListener* observer) { observer_.store(observer); }
  uint64_t requestTileData(const LndsTileRequestParam& param);
  void handleTileData(uint64_t reqId, fsdata::RequestType type, const std::string& param, const uint8_t* data,
                      uint32_t size);

  bool onProcessHttpData(uint64_t reqId, fsdata::RequestType type, const std::string& param, const uint8_t* data,
                         uint32_t size) override;
  bool onProcessHttpError(uint64_t reqId, fsdata::RequestType type, const std::string& param, int32_t code) override;
  bool onProcessHttpCancel(uint64_t, fsdata::RequestType, const std::string&, int32_t) override { return true; }
  bool onReceiveHttpData(uint64_t, fsdata::RequestType, const std::string&, const uint8_t*, uint32_t) override {
    return false;
  }

 private:
  ILndsNetworkService* const network_;
  std::atomic<ILndsTileResultListener*> observer_{nullptr};
};

class LndsOnlineServiceImpl {
 public:
  // `context` (not owned) outlives the service; `factory` makes the network
  // service (the SDK relay's when empty).
  explicit LndsOnlineServiceImpl(ILndsServiceContext* context, LndsNetworkFactory factory = {});
  // The request manager goes first, then the data layer's service object.
  virtual ~LndsOnlineServiceImpl();
  LndsOnlineServiceImpl(const LndsOnlineServiceImpl&) = delete;
  LndsOnlineServiceImpl& operator=(const LndsOnlineServiceImpl&) = delete;

  // False when the data layer's service object could not be made.
  virtual bool init(const LndsTileRequestConfig& config);
  virtual void clearNetworkCaches();
  virtual LndsTileRequestConfig getConfig() const { return config_; }
  virtual ILndsNetworkService* getNetworkService() const;
  virtual void setObserver(ILndsTileResultListener* observer);
  virtual uint64_t requestTileData(const LndsTileRequestParam& param);
  virtual void cancelRequest(uint64_t requestId);
  virtual void cancelAllRequests();
  // From now on nothing is sent (requestTileData answers 0).
  void close() { closed_.store(true); }

 private:
  std::atomic<bool> closed_{false};
  ILndsServiceContext* const context_;
  const LndsNetworkFactory factory_;
  LndsTileRequestConfig config_;
  std::unique_ptr<LndsDataLayerService> dataService_;
  std::unique_ptr<LndsOnlineRequestManager> requestManager_;
};

}  // namespace lnds
}  // namespace veld
