/*
 * Routes service lookups, lifecycle calls and switches to modules registered by id, and keeps the
 * region, location and root path settings. Lookups share a reader lock and registration takes it
 * exclusively. Modules are called while the reader lock is held, so a module must not call
 * registerModule from such a call: it would wait for a lock its own thread holds. The root
 * directory has a separate mutex.
 */
#include "app/app_context.h"

#include <math.h>

namespace orvo_app {

void* MainThreadForwarder::ownerThread() {
  // Loaded once into a local, so the null check and the call use the same pointer even if the
  // target is replaced meanwhile.
  ITaskTarget* target = target_.load(std::memory_order_acquire);
  return target != nullptr ? target->ownerThread() : nullptr;
}

bool MainThreadForwarder::post(IWorkHandler* task, uint32_t delayMs) {
  ITaskTarget* target = target_.load(std::memory_order_acquire);
  // False with no target set, in which case the task has not been passed to anyone.
  return target != nullptr && target->post(task, delayMs);
}

bool ModuleStateFacade::hasService(int32_t serviceId) const { return context_->getService(serviceId) != nullptr; }

// A service counts as ready as soon as some module returns it, the same test as hasService.
bool ModuleStateFacade::isServiceReady(int32_t serviceId) const { return context_->getService(serviceId) != nullptr; }

AppContext& AppContext::get() {
  // Never deleted, so code that still runs during process exit can use it.
  static AppContext* context = new AppContext(ProcessTag());  // lives with the process
  return *context;
}

// The first non-null answer wins; modules registered as null are skipped.
void* AppContext::getService(int32_t serviceId) const {
  std::shared_lock<std::shared_mutex> lock(modulesLock_);
  for (const auto& entry : modules_) {
    if (entry.second == nullptr) continue;
    void* service = entry.second->queryService(serviceId);
    if (service != nullptr) return service;
  }
  return nullptr;
}

void AppContext::registerModule(int32_t id, IContextModule* module) {
  std::unique_lock<std::shared_mutex> lock(modulesLock_);
  // A second registration under the same id replaces the first.
  modules_[id] = module;
}

IContextModule* AppContext::module(int32_t id) const {
  std::shared_lock<std::shared_mutex> lock(modulesLock_);
  auto it = modules_.find(id);
  return it != modules_.end() ? it->second : nullptr;
}

void AppContext::notifyModule(int32_t moduleId, bool start, int32_t serviceId) const {
  std::shared_lock<std::shared_mutex> lock(modulesLock_);
  // find, not operator[]: an unregistered id must not gain an entry.
  auto it = modules_.find(moduleId);
  if (it == modules_.end() || it->second == nullptr) return;
  if (start) {
    it->second->start(serviceId);
  } else {
    it->second->init(serviceId);
  }
}

void AppContext::initStorageModule() {
  // Each notification takes the lock anew, so it is not held across the three calls.
  for (int32_t id : {kServiceStorage, kServiceStream, kServiceOperationRecord}) notifyModule(kModuleStorage, false, id);
}

void AppContext::startStorageModule() {
  for (int32_t id : {kServiceStorage, kServiceStream, kServiceOperationRecord}) notifyModule(kModuleStorage, true, id);
}

void AppContext::initModuleHost() { notifyModule(kModuleHost, false, kServiceDataModule); }
void AppContext::startModuleHost() { notifyModule(kModuleHost, true, kServiceDataModule); }
void AppContext::initMapModule() { notifyModule(kModuleMap, false, kServiceMap); }
void AppContext::startMapModule() { notifyModule(kModuleMap, true, kServiceMap); }

void AppContext::setSwitch(int32_t id, bool on) {
  std::shared_lock<std::shared_mutex> lock(modulesLock_);
  for (const auto& entry : modules_) {
    // Stops at the first module that accepts the id; a switch nobody knows is dropped silently.
    if (entry.second != nullptr && entry.second->setSwitch(id, on)) return;
  }
}

bool AppContext::getSwitch(int32_t id) const {
  std::shared_lock<std::shared_mutex> lock(modulesLock_);
  for (const auto& entry : modules_) {
    // Declared inside the loop so that a value left by a module that declined cannot reach the
    // next one.
    bool on = false;
    if (entry.second != nullptr && entry.second->getSwitch(id, &on)) return on;
  }
  return false;
}

void AppContext::setRegion(int32_t type, const char* code, double latitude, double longitude) {
  if (type == 1) {
    // The negated comparison also refuses NaN, which compares false with everything. Returning
    // here keeps the previous region whole, as nothing has been assigned yet.
    if (!(fabs(longitude) <= 180.0) || !(fabs(latitude) <= 180.0)) return;
    IRegionChecker* checker = services_.regionChecker;
    if (checker != nullptr && !checker->inAnyRegion(longitude, latitude)) return;
  }
  const std::string text = code != nullptr ? code : "";
  appInfo_.regionType = type;
  regionCode_ = text;
  // Type 0 gives "hans" and "CN", type 2 an empty script and "US", and other types leave both
  // empty.
  const char* script = type == 0 ? "hans" : "";
  const char* country = type == 0 ? "CN" : (type == 2 ? "US" : "");
  appInfo_.regionCode = text;
  appInfo_.script = script;
  appInfo_.country = country;
  appInfo_.regionExtra.clear();
}

// Longitude comes first here, unlike in setRegion. Without a region checker the position is
// dropped.
void AppContext::setLocation(double longitude, double latitude) {
  IRegionChecker* checker = services_.regionChecker;
  if (checker != nullptr) checker->setLocation(longitude, latitude);
}

// Separate from the root directory below, which is the one RootFileService resolves paths against.
void AppContext::setRootPath(const char* path) { appInfo_.rootPath = path != nullptr ? path : ""; }

IAppFile* AppContext::RootFileService::open(const std::string& path) {
  // The root is read at each open, so a changed directory affects later opens only. release()
  // hands ownership of the file to the caller.
  return AppFile::open(AppFileService::joinRoot(context_->rootDirectory(), path)).release();
}

std::string AppContext::rootDirectory() const {
  std::lock_guard<std::mutex> lock(rootMutex_);
  // Returns a copy made under the lock, as another thread may replace the string at any time.
  return rootDirectory_;
}

void AppContext::setRootDirectory(const std::string& dir) {
  std::lock_guard<std::mutex> lock(rootMutex_);
  rootDirectory_ = dir;
}

}  // namespace orvo_app
