/*
 * Builds the data module from the application context's services and starts registered
 * sub-modules, giving two of them a thread of their own. init() fills the process-wide hook table,
 * installs it in a new data module, passes on the services, registers the module and finally gives
 * it its paths and thread factory. The initialisation record must therefore be set before init(),
 * since a module receives a copy of it only once. mutex_ guards the sub-module map, the
 * operation-record pointer, the record and the additions to both owning lists, while the modules'
 * own init and start calls run outside it.
 */
#include "engine/module_host.h"

#include <stdarg.h>
#include <stdio.h>

#include <atomic>

#include "app/default_host_services.h"
#include "app/thread_service.h"
#include "map_data/engine/data_module.h"
#include "qtk/host_hooks.h"
#include "telemetry/opt/opt_record_manager.h"
#include "telemetry/rlq_manager.h"

namespace orvo_app {

namespace {

// Hook entries this host fills beyond those the base library names.
constexpr size_t kModuleHostHookReserved = 1;
constexpr size_t kModuleHostHookSecondNoop = 2;
constexpr size_t kModuleHostHookThreadFactory = 5;
constexpr size_t kModuleHostHookRegionChecker = 15;
constexpr size_t kModuleHostHookModuleState = 18;
constexpr size_t kModuleHostHookContextWord = 35;

// Entry 0 is read as the engine logger; the context's service 0 is a log
// sink, a different interface. Lines written to the logger are formatted
// here and handed to the sink so that the entry always holds a logger.
class ModuleHostLoggerToSink : public qtk::IHostLogger {
 public:
  // The release store pairs with the acquire loads, so a thread that sees the new sink pointer
  // also sees the sink object as it was set up before the call.
  void setSink(qtk::IHostLogSink* sink) { sink_.store(sink, std::memory_order_release); }
  qtk::IHostLogSink* sink() const { return sink_.load(std::memory_order_acquire); }

  // The sink is loaded once, so a line goes to one sink even if setSink runs meanwhile. Text
  // beyond 1023 characters is cut off. The most severe bit wins: level 128|32 gives 4, 32 gives 3,
  // 16 gives 1, and a level with none of these bits gives 2.
  void Log(uint32_t level, int /*reserved*/, uint32_t /*group*/, const char* module, const char* tag,
           const char* function, int line, const char* format, ...) override {
    qtk::IHostLogSink* sink = sink_.load(std::memory_order_acquire);
    if (sink == nullptr || format == nullptr) return;
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    // The sink takes 4 for errors (and fatal lines), 3 for warnings, 2 for
    // information and 1 for detail.
    const int sinkLevel = (level & (64 | 128)) != 0 ? 4 : (level & 32) != 0 ? 3 : (level & 16) != 0 ? 1 : 2;
    // The finished text goes through "%s" because it may itself contain percent signs, which the
    // sink would otherwise read as format directives.
    sink->Log(module, tag, function, line, 0, sinkLevel, "%s", text);
  }

 private:
  std::atomic<qtk::IHostLogSink*> sink_{nullptr};
};

ModuleHostLoggerToSink& ModuleHostLogger() {
  static ModuleHostLoggerToSink* logger = new ModuleHostLoggerToSink();  // lives with the process
  return *logger;
}

}  // namespace

// There is one logger for the process, so a call redirects everyone who already holds it; the last
// sink set applies to all.
qtk::IHostLogger* LoggerOverHostSink(qtk::IHostLogSink* sink) {
  ModuleHostLogger().setSink(sink);
  return &ModuleHostLogger();
}

ModuleHost::ModuleHost(AppContext* context)
    : context_(context), services_(&context->getServices()), info_(&context->getAppInfo()) {}

ModuleHost::~ModuleHost() {
  // Threads first: they stop and join before the modules they served go.
  threads_.clear();
  // Each data module stops its engine (tile services, cache thread) before
  // it is destroyed.
  for (const auto& module : dataModules_) module->stop();
  dataModules_.clear();
}

// The table is never freed, so the pointer given to a data module stays valid after this host is
// gone. Every host in the process fills the same table.
qtk::HostHooks* ModuleHost::HookTable() {
  static qtk::HostHooks* table = new qtk::HostHooks();  // lives with the process
  return table;
}

void ModuleHost::setInitRecord(const EngineInitParams& record) {
  std::lock_guard<std::mutex> lock(mutex_);
  record_ = record;
}

EngineInitParams ModuleHost::initRecord() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return record_;
}

void ModuleHost::registerSubModule(int32_t id, IAppModule* module) {
  std::lock_guard<std::mutex> lock(mutex_);
  subModules_[id] = module;
  // The new module is known only as an IAppModule, so the typed pointer is dropped; otherwise the
  // switch would keep acting on the module just replaced.
  if (id == kServiceOperationRecord) operationRecord_ = nullptr;
}

void ModuleHost::registerOperationRecordModule(opt::OptRecordManagerImpl* module) {
  std::lock_guard<std::mutex> lock(mutex_);
  subModules_[kServiceOperationRecord] = module;
  operationRecord_ = module;
}

bool ModuleHost::setSwitch(int32_t id, bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (id != kSwitchOperationRecord || operationRecord_ == nullptr) return false;
  // This runs with mutex_ held, and the mutex is not recursive, so enable() must not call back
  // into this host.
  operationRecord_->configInterface()->enable(on ? 1 : 0);
  return true;
}

bool ModuleHost::getSwitch(int32_t id, bool* on) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (id != kSwitchOperationRecord || operationRecord_ == nullptr) return false;
  // A null `on` merely asks whether the switch is handled; when the answer is false, `*on` is left
  // untouched.
  if (on != nullptr) *on = operationRecord_->configInterface()->enabled();
  return true;
}

IAppModule* ModuleHost::subModule(int32_t id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = subModules_.find(id);
  return found != subModules_.end() ? found->second : nullptr;
}

// The void pointer is made from an IAppModule*, so callers must cast it back to exactly that type
// before going to a derived one.
void* ModuleHost::queryService(int32_t serviceId) { return subModule(serviceId); }

bool ModuleHost::init(int32_t serviceId) {
  if (serviceId != kServiceDataModule) return false;
  initDataModule();
  return true;
}

void ModuleHost::fillHookTable() {
  qtk::HostHooks* table = HookTable();
  qtk::IHostLogger* logger = LoggerOverHostSink(services_->logSink);
  // Without a sink the table gets no logger at all, so users of the entry see null instead of a
  // logger that drops its lines.
  table->SetLogger(services_->logSink != nullptr ? logger : nullptr);
  table->SetEntry(kModuleHostHookReserved, services_->reserved1);
  table->SetEntry(kModuleHostHookSecondNoop, services_->secondNoopService);
  table->SetReporter(services_->errorReporter);
  table->SetEntry(kModuleHostHookThreadFactory, services_->messageThreadFactory);
  AppInfoProvider& infoProvider = AppInfoProvider::instance();
  // The provider is refreshed before it is entered, so the table's users find the current
  // application information.
  infoProvider.refresh(*info_);
  table->SetServiceHook(&infoProvider);
  table->SetEntry(kModuleHostHookRegionChecker, services_->regionChecker);
  // No local storage record exists in this build: the file hook stays empty.
  table->SetFileHook(nullptr);
  table->SetEntry(kModuleHostHookModuleState, const_cast<ModuleStateFacade*>(&context_->moduleState()));
  table->SetEntry(kModuleHostHookContextWord, nullptr);
  table->SetPackReader(nullptr);
  table->SetLogSink(nullptr);
}

void ModuleHost::initDataModule() {
  std::unique_ptr<data_engine::OrvoAppDataModuleImp> owned(data_engine::CreateDataModule());
  data_engine::OrvoAppDataModuleImp* module = owned.get();

  fillHookTable();
  // The hooks are installed before any service is handed over, so the module already has them
  // during the init calls below.
  module->installHostHooks(HookTable());

  const AppServices& s = *services_;
  module->initLogSink(s.logSink);
  module->initRlqLog(rlq::RLQManager::logInterface());
  module->initReservedService(s.reserved1);
  module->initClockService(s.clockService);
  module->initSecondNoopService(s.secondNoopService);
  module->initErrorReporter(s.errorReporter);
  module->initDeviceInfo(s.deviceInfo);
  module->initNetworkService(s.networkService);
  module->initCloudConfigService(s.cloudConfigService);
  module->initEighthService(s.eighthService);
  module->initAssetsReader(s.assetsReader);
  module->initImageDecoder(s.imageDecoder);
  module->initThemeColorTokenService(s.themeColorTokenService);
  module->initSecondReservedService(s.reserved8);
  module->initResourceLoader(s.resourceLoader);
  module->initFifteenthService(s.fifteenthService);

  EngineInitParams record;
  {
    // Ownership moves to dataModules_ here while `module` stays valid. A second init replaces the
    // map entry but keeps the earlier module alive. The lock ends before the remaining init calls,
    // which leaves them free to use the host.
    std::lock_guard<std::mutex> lock(mutex_);
    subModules_[kServiceDataModule] = module;
    dataModules_.push_back(std::move(owned));
    record = record_;
  }

  data_engine::DataInitParam param;
  param.online_data_path = record.text4;
  param.root_path = record.text1;
  // Inline configuration in text3 takes precedence over the file named in text2; only one of the
  // two fields is set.
  if (record.text3.empty()) {
    param.config_file = record.text2;
  } else {
    param.config_data = record.text3;
  }
  param.offline_data_path = record.text5;
  param.second_offline_data_path = record.text6;
  module->initDataParam(param);
  module->initThreadFactory(s.messageThreadFactory);
}

bool ModuleHost::start(int32_t serviceId) {
  IAppModule* module = subModule(serviceId);
  // Having no module under the id is not an error: there is nothing to start.
  if (module == nullptr) return true;
  const char* threadName = nullptr;
  int32_t priority = 0;
  if (serviceId == kServiceStream) {
    threadName = "ORVOSTREAM";
    priority = 24;
  } else if (serviceId == kServiceOperationRecord) {
    threadName = "OPT_THREAD";
    priority = 1;
  }
  if (threadName == nullptr) {
    module->start(nullptr, nullptr);
    return true;
  }
  ThreadService* factory = services_->messageThreadFactory;
  std::unique_ptr<FastMessageThread> made =
      factory != nullptr ? factory->createFastMessageThread(threadName, priority, nullptr) : nullptr;
  FastMessageThread* thread = made.get();  // observer: threads_ owns it
  if (thread != nullptr) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The raw pointer stays valid when the list grows, because only the unique_ptr moves and not
    // the thread object.
    threads_.push_back(std::move(made));
  }
  // `thread` is null when there is no factory or it made no thread; the module is started all the
  // same and has to cope with that.
  module->startFast(thread, nullptr);
  return true;
}

}  // namespace orvo_app
