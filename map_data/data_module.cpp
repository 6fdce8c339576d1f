/*
 * Keeps the host services, the start flag, the cache clear count and the initialisation parameters
 * of the data module behind one mutex. The host hands its services in through the init methods,
 * and the getters give the stored values back; installHostHooks also passes its table on to the
 * qtk library. The setters can be called in any order and repeatedly, the last value winning.
 */
#include "map_data/data_module.h"

#include "qtk/host_hooks.h"

namespace data_engine {

OrvoAppDataModuleImp::OrvoAppDataModuleImp() = default;
// The service pointers are borrowed, so nothing is deleted through them here.
OrvoAppDataModuleImp::~OrvoAppDataModuleImp() = default;

void OrvoAppDataModuleImp::installHostHooks(qtk::HostHooks* table) {
  {
    // The inner block releases the mutex before Install runs. std::mutex is not recursive, so a
    // call back into this module from there, such as hostHooks, would deadlock if it were still
    // held.
    std::lock_guard<std::mutex> lock(mutex_);
    hooks_ = table;
  }
  qtk::HostHooks::Install(table);
}

void OrvoAppDataModuleImp::initLogSink(qtk::IHostLogSink* sink) {
  std::lock_guard<std::mutex> lock(mutex_);
  logSink_ = sink;
}

void OrvoAppDataModuleImp::initClockService(orvo_app::ClockService* clock) {
  std::lock_guard<std::mutex> lock(mutex_);
  clock_ = clock;
}

void OrvoAppDataModuleImp::initNetworkService(orvo_app::INetworkService* service) {
  std::lock_guard<std::mutex> lock(mutex_);
  network_ = service;
}

void OrvoAppDataModuleImp::initCloudConfigService(orvo_app::ICloudConfigService* service) {
  std::lock_guard<std::mutex> lock(mutex_);
  cloudConfig_ = service;
}

void OrvoAppDataModuleImp::initAssetsReader(orvo_app::IAssetsReader* reader) {
  std::lock_guard<std::mutex> lock(mutex_);
  assets_ = reader;
}

void OrvoAppDataModuleImp::initImageDecoder(orvo_app::IImageDecoder* decoder) {
  std::lock_guard<std::mutex> lock(mutex_);
  decoder_ = decoder;
}

void OrvoAppDataModuleImp::initResourceLoader(orvo_app::IHostService* loader) {
  std::lock_guard<std::mutex> lock(mutex_);
  resourceLoader_ = loader;
}

void OrvoAppDataModuleImp::initThreadFactory(orvo_app::ThreadService* factory) {
  std::lock_guard<std::mutex> lock(mutex_);
  threadFactory_ = factory;
}

bool OrvoAppDataModuleImp::start(orvo_app::FastMessageThread* /*thread*/, orvo_app::IThreadCallback* /*callback*/) {
  std::lock_guard<std::mutex> lock(mutex_);
  started_ = true;
  // Both arguments are ignored and the answer is true even when the module is already started.
  return true;
}

void OrvoAppDataModuleImp::stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  // The services and parameters stay stored, so a later start needs no new init calls.
  started_ = false;
}

void OrvoAppDataModuleImp::clearCache() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++cacheClears_;
}

void OrvoAppDataModuleImp::initDataParam(const DataInitParam& param) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The texts are copied under the lock, so the caller may change or drop its record afterwards
  // and dataParam cannot see a half-written one.
  param_ = param;
}

DataInitParam OrvoAppDataModuleImp::dataParam() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // The copy is made before the lock is released; a reference would let the caller read the texts
  // while initDataParam replaces them.
  return param_;
}

qtk::HostHooks* OrvoAppDataModuleImp::hostHooks() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return hooks_;
}

qtk::IHostLogSink* OrvoAppDataModuleImp::logSink() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return logSink_;
}

orvo_app::ThreadService* OrvoAppDataModuleImp::threadFactory() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return threadFactory_;
}

bool OrvoAppDataModuleImp::started() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return started_;
}

int32_t OrvoAppDataModuleImp::cacheClears() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return cacheClears_;
}

OrvoAppDataModuleImp* CreateDataModule() { return new OrvoAppDataModuleImp(); }

}  // namespace data_engine
