// The application context: the process-wide registry of the application
// layer. It holds the host services handed to application modules (each
// with a default), the application information, the modules by id through
// which code finds services, the region hand-over and the forwarder to the
// engine's main-thread task queue.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "app/app_file.h"
#include "app/service_ids.h"
#include "app/thread_service.h"

namespace qtk {
class IHostLogSink;
class IHostReporter;
}  // namespace qtk

namespace orvo_app {

class IAssetsReader;
class IImageDecoder;
class ICloudConfigService;
class INetworkService;
class ClockService;

// Tells whether a location lies in one of the special regions; the region
// hand-over of type 1 consults it. The context installs a RegionChecker
// (app/region_checker.h) by default.
class IRegionChecker {
 public:
  virtual ~IRegionChecker() {}
  virtual bool inAnyRegion(double longitude, double latitude) = 0;
  virtual void setLocation(double longitude, double latitude) = 0;
};

// A host service whose operations no code of the engine calls by name; the
// defaults of such slots answer nothing.
class IHostService {
 public:
  virtual ~IHostService() {}
};

// The host services, in slot order. The context owns the defaults it makes;
// modules get the pointers, not ownership. Reserved slots stay null. The
// layout is the host's service table: slot N is the pointer at N pointer
// sizes (checked below), so members are never reordered, added or removed.
struct AppServices {
  qtk::IHostLogSink* logSink = nullptr;
  void* reserved1 = nullptr;
  qtk::IHostReporter* errorReporter = nullptr;
  IHostService* secondNoopService = nullptr;
  IAssetsReader* assetsReader = nullptr;
  IImageDecoder* imageDecoder = nullptr;
  IHostService* deviceInfo = nullptr;
  IHostService* eighthService = nullptr;
  void* reserved8 = nullptr;
  INetworkService* networkService = nullptr;
  IHostService* eleventhService = nullptr;
  ICloudConfigService* cloudConfigService = nullptr;
  IHostService* themeColorTokenService = nullptr;
  IHostService* resourceLoader = nullptr;  // a ThemeResourceLoader by default
  IHostService* fifteenthService = nullptr;
  ThreadService* messageThreadFactory = nullptr;
  ClockService* clockService = nullptr;
  IRegionChecker* regionChecker = nullptr;
};
static_assert(offsetof(AppServices, logSink) == 0 * sizeof(void*), "host service slot");
static_assert(offsetof(AppServices, reserved1) == 1 * sizeof(void*), "host service slot");
static_assert(offsetof(AppServices, errorReporter) == 2 * sizeof(void*), "host service slot");
static_assert(offsetof(AppServices, secondNoopService) == 3 * sizeof(void*), "host service slot");
static_assert(offsetof(AppServices, assetsReader) == 4 * sizeof(void*), "host service slot");
static_assert(offsetof(AppServices, imageDecoder) == 5 * sizeof(void*), "host service slot");
static_assert(offsetof(AppServices, deviceInfo) == 6 * sizeof(void*), "host service slot");
static_assert(offsetof(AppServices, eighthService) == 7 * sizeof(void*), "host service slot");
static_assert(offsetof(AppServices, reserved8) == 8 * sizeof(void*), "host service slot");
static_assert(offsetof(AppServices, networkService) == 9 * sizeof(void*), "host service slot");
static_assert(offsetof(AppServices, eleventhService) == 10 * sizeof(void*), "host service slot");
static_assert(offsetof(AppServices, cloudConfigService) == 11 * sizeof(void*), "host service slot");
static_assert(offsetof(AppServices, themeColorTokenService) == 12 * sizeof(void*), "host service slot");
static_assert(offsetof(AppServices, resourceLoader) == 13 * sizeof(void*), "host service slot");
static_assert(offsetof(AppServices, fifteenthService) == 14 * sizeof(void*), "host service slot");
static_assert(offsetof(AppServices, messageThreadFactory) == 15 * sizeof(void*), "host service slot");
static_assert(offsetof(AppServices, clockService) == 16 * sizeof(void*), "host service slot");
static_assert(offsetof(AppServices, regionChecker) == 17 * sizeof(void*), "host service slot");
static_assert(sizeof(AppServices) == 18 * sizeof(void*), "host service table size");

// Application information; copied field by field into each module.
struct AppInfo {
  int32_t regionType = 0;
  std::string language = "zh-Hans";
  std::string rootPath;
  std::string text1;
  int64_t value1 = 0;
  std::string text2;
  std::string text3;
  std::string text4;
  std::string text5;
  int64_t value2 = 0;
  int64_t value3 = 0;
  uint8_t byte1 = 0;
  std::string regionCode;
  std::string script;
  std::string country;
  std::string regionExtra;
  float density = 0.0f;
};

// A module as the context sees it.
class IContextModule {
 public:
  virtual ~IContextModule() {}
  virtual bool init(int32_t serviceId) = 0;
  virtual bool start(int32_t serviceId) = 0;
  virtual bool pause(int32_t /*serviceId*/) { return false; }
  virtual bool resume(int32_t /*serviceId*/) { return false; }
  // The module's service of `serviceId`, or null.
  virtual void* queryService(int32_t serviceId) = 0;
  // True when the module handled the switch.
  virtual bool setSwitch(int32_t /*id*/, bool /*on*/) { return false; }
  virtual bool getSwitch(int32_t /*id*/, bool* /*on*/) { return false; }
};

// Forwards tasks to the engine's main-thread task queue once one is set.
class MainThreadForwarder : public ITaskTarget {
 public:
  void setTarget(ITaskTarget* target) { target_.store(target, std::memory_order_release); }
  bool isAvailable() const { return true; }
  // The target's owner thread; null without a target.
  void* ownerThread() override;
  // Passed to the target; false (task not taken) without a target.
  bool post(IWorkHandler* task, uint32_t delayMs) override;

 private:
  std::atomic<ITaskTarget*> target_{nullptr};
};

class AppContext;

// Answers whether any module provides a service id.
class ModuleStateFacade {
 public:
  explicit ModuleStateFacade(const AppContext* context) : context_(context) {}
  bool hasService(int32_t serviceId) const;
  bool isServiceReady(int32_t serviceId) const;

 private:
  const AppContext* context_;
};

class AppContext {
 public:
  // Module ids and the service ids of their notifications.
  static constexpr int32_t kModuleHost = 0;
  static constexpr int32_t kModuleStorage = 1;
  static constexpr int32_t kModuleMap = 2;

  // The process-wide context, made on the first call.
  static AppContext& get();

  // A context of its own (tests); the process uses get(). It shares the
  // process-wide thread service.
  AppContext();
  ~AppContext();
  AppContext(const AppContext&) = delete;
  AppContext& operator=(const AppContext&) = delete;

  // Under the read lock asks the modules in ascending id order; the first
  // non-null answer, or null.
  void* getService(int32_t serviceId) const;
  // Stores `module` (not owned) under `id`, replacing an earlier one.
  void registerModule(int32_t id, IContextModule* module);
  IContextModule* module(int32_t id) const;

  void initStorageModule();
  void startStorageModule();
  void initModuleHost();
  void startModuleHost();
  void initMapModule();
  void startMapModule();

  void setSwitch(int32_t id, bool on);
  bool getSwitch(int32_t id) const;

  // Region hand-over (type 0: "hans"/"CN", 2: ""/"US", others empty). Type 1
  // is refused for a point beyond 180 degrees or, when a region checker
  // exists, outside both of its regions.
  void setRegion(int32_t type, const char* code, double latitude, double longitude);
  // Hands the device location to the region checker.
  void setLocation(double longitude, double latitude);
  void setMainThreadTarget(ITaskTarget* target) { forwarder_.setTarget(target); }
  void setRootPath(const char* path);

  // Directory against which the default assets reader resolves names.
  std::string rootDirectory() const;
  void setRootDirectory(const std::string& dir);
  // Opens files below the root directory as it is at each open (never null).
  IAppFileService* fileService() { return &fileService_; }

  // Slots may be replaced by the host before modules are initialised.
  AppServices& getServices() { return services_; }
  const AppServices& getServices() const { return services_; }
  AppInfo& getAppInfo() { return appInfo_; }
  const AppInfo& getAppInfo() const { return appInfo_; }
  MainThreadForwarder* mainThreadForwarder() { return &forwarder_; }
  const ModuleStateFacade& moduleState() const { return *moduleState_; }
  // The region code of the last accepted hand-over.
  const std::string& regionCode() const { return regionCode_; }

 private:
  struct Defaults;
  struct ProcessTag {};

  explicit AppContext(ProcessTag);
  void installDefaults(ThreadService* threadService);

  void notifyModule(int32_t moduleId, bool start, int32_t serviceId) const;

  // The default services this context made (the process-wide context is
  // never destroyed, so its defaults live with the process).
  std::unique_ptr<Defaults> defaults_;

  // Opens files below the context's root directory.
  class RootFileService : public IAppFileService {
   public:
    explicit RootFileService(const AppContext* context) : context_(context) {}
    IAppFile* open(const std::string& path) override;

   private:
    const AppContext* context_;
  };

  mutable std::mutex rootMutex_;
  std::string rootDirectory_;
  RootFileService fileService_{this};
  AppServices services_;
  AppInfo appInfo_;
  std::string regionCode_;
  mutable std::shared_mutex modulesLock_;
  std::map<int32_t, IContextModule*> modules_;
  MainThreadForwarder forwarder_;
  std::unique_ptr<ModuleStateFacade> moduleState_;
};

}  // namespace orvo_app
