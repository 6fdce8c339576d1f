// The module host: module 0 of the application context. It creates the
// data module and wires it to the host (the process-wide host hook table,
// every host service, the initialisation parameters taken from the engine's
// initialisation record, the message-thread factory) and starts sub-modules
// on request.
#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "app/app_context.h"
#include "app/app_module.h"
#include "engine/engine_init_params.h"

namespace qtk {
struct HostHooks;
class IHostLogger;
class IHostLogSink;
}  // namespace qtk

namespace data_engine {
class OrvoAppDataModuleImp;
}  // namespace data_engine

namespace opt {
class OptRecordManagerImpl;
}  // namespace opt

namespace orvo_app {

// The process's engine logger over the host's log sink (it lives with the
// process): lines it takes are formatted and handed to `sink` (a null sink
// drops them). The module host enters it in the hook table, the map module
// installs it as the engine's logger; both point it at the context's sink.
qtk::IHostLogger* LoggerOverHostSink(qtk::IHostLogSink* sink);

class FastMessageThread;

class ModuleHost : public IContextModule {
 public:

  // Reads the context's services and application information; the context
  // outlives the host.
  explicit ModuleHost(AppContext* context);
  ~ModuleHost() override;
  ModuleHost(const ModuleHost&) = delete;
  ModuleHost& operator=(const ModuleHost&) = delete;

  // Id 7 creates the data module, fills and installs the host hook table
  // and initialises the data module; true. Every other id: false.
  bool init(int32_t serviceId) override;
  // Starts the sub-module of the id when there is one ("ORVOSTREAM" and
  // "OPT_THREAD" fast threads for 24 and 1); always true.
  bool start(int32_t serviceId) override;
  // The sub-module registered under the id (an IAppModule*), or null.
  void* queryService(int32_t serviceId) override;

  // The engine's initialisation record whose texts the data module gets.
  void setInitRecord(const EngineInitParams& record);
  EngineInitParams initRecord() const;

  // Registers `module` (not owned) under `id`, replacing an earlier one.
  void registerSubModule(int32_t id, IAppModule* module);
  // Registers the operation-record module (not owned; null: none) as the
  // sub-module of its id; the operation-record switch turns it on and off.
  void registerOperationRecordModule(opt::OptRecordManagerImpl* module);
  // The operation-record switch (kSwitchOperationRecord): handled while an
  // operation-record module is registered.
  bool setSwitch(int32_t id, bool on) override;
  bool getSwitch(int32_t id, bool* on) override;
  IAppModule* subModule(int32_t id) const;

  // The process-wide host hook table that init (7) fills.
  static qtk::HostHooks* HookTable();

 private:
  void fillHookTable();
  void initDataModule();

  AppContext* context_;
  AppServices* services_;
  AppInfo* info_;
  mutable std::mutex mutex_;
  std::map<int32_t, IAppModule*> subModules_;
  opt::OptRecordManagerImpl* operationRecord_ = nullptr;  // also in subModules_
  EngineInitParams record_;
  // Data modules made by init (7); kept for the host's life since the
  // providers they hand out may still be in use after a replacement.
  std::vector<std::unique_ptr<data_engine::OrvoAppDataModuleImp>> dataModules_;
  std::vector<std::unique_ptr<FastMessageThread>> threads_;
};

}  // namespace orvo_app
