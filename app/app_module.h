// The application-module interface: the big services of the application
// layer (the data module, the "map" module, the recorded-stream and
// operation-record managers) are wired to the host through it. The module
// host hands each module the host hook table, one host service per
// initialisation operation, and starts it on a thread of its choice.
#pragma once

#include <stdint.h>

namespace qtk {
struct HostHooks;
class IHostLogSink;
class IHostReporter;
}  // namespace qtk

namespace rlq {
class IRlqLog;
}  // namespace rlq

namespace orvo_app {

class ClockService;
class FastMessageThread;
class IAssetsReader;
class ICloudConfigService;
class IHostService;
class IImageDecoder;
class INetworkService;
class IThreadCallback;
class ThreadService;

// Told by a module when its start has finished; status 0 is success, any
// other value a failure of the module's own numbering.
class IModuleCallback {
 public:
  virtual ~IModuleCallback() {}
  virtual void onModuleStarted(int32_t status) = 0;
};

class IAppModule {
 public:
  virtual ~IAppModule() {}

  // Makes `table` the process-wide host hook table (qtk::HostHooks::Install).
  virtual void installHostHooks(qtk::HostHooks* table) = 0;
  virtual const char* moduleName() const = 0;
  // Version text of the module; null when it has none.
  virtual const char* versionText() const { return nullptr; }
  // A constant fixed for each module class and different for every class.
  virtual uint64_t moduleIdentifier() const = 0;

  // One operation per host service of the application context, in the
  // order the module host hands them over. Modules keep the pointers they
  // use (not owned); the defaults ignore them.
  virtual void initLogSink(qtk::IHostLogSink* /*sink*/) {}
  // The log-collection service's log interface.
  virtual void initRlqLog(rlq::IRlqLog* /*log*/) {}
  virtual void initReservedService(void* /*service*/) {}
  virtual void initClockService(ClockService* /*clock*/) {}
  virtual void initSecondNoopService(IHostService* /*service*/) {}
  virtual void initErrorReporter(qtk::IHostReporter* /*reporter*/) {}
  virtual void initDeviceInfo(IHostService* /*service*/) {}
  virtual void initNetworkService(INetworkService* /*service*/) {}
  virtual void initCloudConfigService(ICloudConfigService* /*service*/) {}
  virtual void initEighthService(IHostService* /*service*/) {}
  virtual void initAssetsReader(IAssetsReader* /*reader*/) {}
  virtual void initImageDecoder(IImageDecoder* /*decoder*/) {}
  virtual void initThemeColorTokenService(IHostService* /*service*/) {}
  virtual void initSecondReservedService(void* /*service*/) {}
  virtual void initResourceLoader(IHostService* /*loader*/) {}
  virtual void initFifteenthService(IHostService* /*service*/) {}
  virtual void initThreadFactory(ThreadService* /*factory*/) {}

  // Starts the module's work; `thread` (may be null: the module picks its
  // own) stays owned by the caller, `callback` may be null.
  virtual bool start(FastMessageThread* thread, IThreadCallback* callback) = 0;
  // Starts the module on a fast message thread made for it.
  virtual bool startFast(FastMessageThread* thread, IThreadCallback* callback) { return start(thread, callback); }
  virtual void stop() {}
  virtual void clearCache() {}
};

}  // namespace orvo_app
