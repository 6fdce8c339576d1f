/*
 * Builds and tears down the modules behind two groups and wires them to each other. In the log
 * group, creation opens the shared log service or makes an operation-record or stream module, and
 * flags and pointers tell destruction what there is to undo. The map group owns one module from
 * its construction and fetches services for it through the environment's look-up. Starting goes
 * through the base class, which makes the threads.
 */
#include "storage/containers/module_groups.h"

#include "app/thread_service.h"

namespace orvo_app {

const char kOptRecordUploadPolicy[] =
    "{\"upload\":[{\"key\":\"cloudModuleName\",\"value\":\"opt_record\"},{\"key\":\"maxBlobSize\",\"value\":"
    "\"200000\"},{\"key\":\"flowLimitedPerMonth\",\"value\":\"524288000\"},{\"key\":\"flowLimitedPerDay\",\"value\":"
    "\"31457280\"}]}";

constexpr char LogModuleGroup::kLogFilePrefix[];

namespace {
constexpr char kLogSubdirectory[] = "log/";
constexpr char kRlqDirectory[] = "rlq";
constexpr char kRecordDirectory[] = "rlq/record";
}  // namespace

// The directory is built from environment_, because the parameter has already been moved into the
// base. No separator is added: the root "/data/" gives "/data/log/", but "/data" would give
// "/datalog/".
LogModuleGroup::LogModuleGroup(GroupEnvironment environment)
    : ModuleGroup(std::move(environment)), logDirectory_(environment_.storageRoot + kLogSubdirectory) {}

// The modules are destroyed here because the members that own them go before the base destructor
// clears the threads. The operation record precedes the stream module, whose interface it may
// hold.
LogModuleGroup::~LogModuleGroup() {
  destroyModule(kModuleOptRecord);
  destroyModule(kModuleStream);
  destroyModule(kModuleLogCollection);
}

bool LogModuleGroup::createModule(int32_t type) {
  switch (type) {
    case kModuleLogCollection:
      if (!logOpened_) openLogCollection();
      return true;
    case kModuleOptRecord:
      if (!optConfigured_) configureOptRecord();
      return true;
    case kModuleStream:
      setUpStreamRecording();
      return false;
    default:
      return false;
  }
}

void LogModuleGroup::openLogCollection() {
  if (environment_.logServiceObject != nullptr) {
    rlq::RLQManager& service = rlq::RLQManager::instance();
    ThreadService* threads = environment_.threads != nullptr ? environment_.threads : ThreadService::current();
    service.setThreadFactory(threads);
    const std::string directory = logDirectory_ + kRlqDirectory;
    const int32_t levelMask = environment_.logLimit != 0 ? environment_.logLimit : kDefaultLogLimit;
    service.init(kLogFilePrefix, directory.c_str(), directory.c_str(), kLogFileSize, kLogFileCount, kLogGroupMask,
                 static_cast<uint64_t>(levelMask));
    service.setDevWriteConsole(false);
    service.switchRecordStorage(environment_.uploadSwitch);
    // Kept apart from logOpened_ so that destroyModule() shuts the shared service down only if
    // this group started it.
    logStarted_ = true;
  }
  logOpened_ = true;  // once, also when nothing was started
}

void LogModuleGroup::configureOptRecord() {
  opt_ = opt::OptRecordGroupModule::create();
  // Links a stream module that exists by now; type 24 has to be created before type 1 for the
  // record to get its interface here.
  if (stream_ != nullptr) opt_->manager()->initOrvoStream(stream_->streamInterface());
  registerModule(kModuleOptRecord, opt_.get());
  opt_->activate();
  opt::OptRecordConfig config;
  config.first = -1;
  config.second = -1;
  config.flag = false;
  config.minutes = kOptRecordMinutes;
  config.blockSize = kOptRecordBlockSize;
  config.maxSize = kOptRecordMaxSize;
  config.switchValue = 1;
  config.recordDirectory = logDirectory_ + kRecordDirectory;
  config.uploadPolicy = kOptRecordUploadPolicy;
  opt_->manager()->configInterface()->setConfig(config);
  opt_->manager()->configInterface()->enable(1);
  optConfigured_ = true;
}

void LogModuleGroup::setUpStreamRecording() {
  // A second set-up replaces the first module; the operation record (if
  // any) must not keep the old stream interface.
  if (stream_ != nullptr) {
    // Unregisters the old module and stops its thread while stream_ still owns it; the assignment
    // below then deletes it.
    removeModule(kModuleStream);
    if (opt_ != nullptr) opt_->manager()->initOrvoStream(nullptr);
  }
  stream_ = orvo_stream::OrvoStreamModuleEntry::create();
  registerModule(kModuleStream, stream_.get());
  stream_->setRecordDirectory(logDirectory_ + kRecordDirectory);
}

int32_t LogModuleGroup::startModuleByType(int32_t type, int32_t value) {
  // The base's answer is dropped, so a type without a module gives 0 as well.
  startModule(type, value);
  return 0;
}

bool LogModuleGroup::findAndNotify(int32_t type) {
  IGroupModule* found = module(type);
  if (found != nullptr) found->notify(type);
  return found != nullptr;
}

bool LogModuleGroup::destroyModule(int32_t type) {
  const bool existed = module(type) != nullptr;
  if (type == kModuleStream && stream_ != nullptr) {
    removeModule(kModuleStream);  // its thread stops first
    // The record must let go of the interface before the reset below frees the module behind it.
    if (opt_ != nullptr) opt_->manager()->initOrvoStream(nullptr);
    stream_.reset();
  } else if (type == kModuleOptRecord && optConfigured_) {
    removeModule(kModuleOptRecord);
    opt_.reset();
    optConfigured_ = false;
  } else if (type == kModuleLogCollection && logOpened_) {
    if (logStarted_) rlq::RLQManager::instance().uninit();
    logStarted_ = false;
    logOpened_ = false;
  }
  // Serves types that no branch handled, such as a module registered from outside; after a branch
  // has removed its module this finds nothing.
  removeModule(type);
  return existed;
}

MapModuleGroup::MapModuleGroup(GroupEnvironment environment, std::unique_ptr<IMapGroupModule> mapModule)
    : ModuleGroup(std::move(environment)), mapModule_(std::move(mapModule)) {}

// Forgets the pointer before mapModule_ is freed, which happens ahead of the base destructor.
MapModuleGroup::~MapModuleGroup() { removeModule(kModuleMap); }

IGroupModule* MapModuleGroup::lookUp(int32_t type) const {
  // Calling an empty std::function would throw, so an environment without a look-up counts as
  // finding nothing.
  return environment_.findModule ? environment_.findModule(type) : nullptr;
}

bool MapModuleGroup::createModule(int32_t type) {
  if (type != kModuleMap || mapModule_ == nullptr) return false;
  // Registering comes first, so the module has the environment's value before it receives
  // services. Modules that the look-up doesn't find are skipped and creation still succeeds.
  registerModule(kModuleMap, mapModule_.get());
  if (IGroupModule* location = lookUp(kModuleLocation)) {
    mapModule_->setModule7Services(location->serviceValue(0), location->serviceValue(1));
  }
  if (IGroupModule* twelve = lookUp(kModuleTwelve)) mapModule_->setModule12Service(twelve->serviceValue(0));
  if (IGroupModule* nineteen = lookUp(kModuleNineteen)) nineteen->receiveValue(mapModule_->module19Value());
  mapModule_->setConfiguration(environment_.configValue);
  return true;
}

int32_t MapModuleGroup::startModuleByType(int32_t type, int32_t value) {
  startModule(type, value);
  return 1;
}

bool MapModuleGroup::enableModule(int32_t type, bool on) {
  if (type != kModuleMap) return false;
  if (mapModule_ != nullptr) {
    // Module 1 is looked up anew at each switch-on. If it is missing, the map module keeps its
    // earlier switch value, while the flag below is stored all the same.
    IGroupModule* record = on ? lookUp(kModuleOptRecord) : nullptr;
    if (!on) {
      mapModule_->setSwitch(nullptr);
    } else if (record != nullptr) {
      mapModule_->setSwitch(record->serviceValue(0));
    }
  }
  enabled_ = on;
  return true;
}

bool MapModuleGroup::queryModule(int32_t type, bool* enabled) const {
  if (type != kModuleMap) return false;
  if (enabled != nullptr) *enabled = enabled_;
  return true;
}

void MapModuleGroup::handThrough(void* application) {
  if (mapModule_ != nullptr) mapModule_->handThrough(application);
}

}  // namespace orvo_app
