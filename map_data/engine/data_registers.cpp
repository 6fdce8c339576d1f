#include "map_data/engine/data_registers.h"

#include <atomic>

namespace data_engine {

namespace {

std::atomic<orvo_app::ThreadService*> gThreadFactory{nullptr};
std::atomic<orvo_app::MessageThread*> gCacheThread{nullptr};
std::atomic<orvo_app::INetworkService*> gNetworkService{nullptr};
std::atomic<orvo_app::ICloudConfigService*> gCloudConfigService{nullptr};
std::atomic<bool> gInternationalMap{true};

}  // namespace

void setDataThreadFactory(orvo_app::ThreadService* factory) { gThreadFactory.store(factory); }
orvo_app::ThreadService* getDataThreadFactory() { return gThreadFactory.load(); }

void setDataCacheThread(orvo_app::MessageThread* thread) { gCacheThread.store(thread); }
orvo_app::MessageThread* getDataCacheThread() { return gCacheThread.load(); }

void setDataNetworkService(orvo_app::INetworkService* service) { gNetworkService.store(service); }
orvo_app::INetworkService* getDataNetworkService() { return gNetworkService.load(); }
void releaseDataNetworkService(orvo_app::INetworkService* service) {
  gNetworkService.compare_exchange_strong(service, nullptr);
}

void setDataCloudConfigService(orvo_app::ICloudConfigService* service) { gCloudConfigService.store(service); }
orvo_app::ICloudConfigService* getDataCloudConfigService() { return gCloudConfigService.load(); }
void releaseDataCloudConfigService(orvo_app::ICloudConfigService* service) {
  gCloudConfigService.compare_exchange_strong(service, nullptr);
}

void setInternationalMapSwitch(bool on) { gInternationalMap.store(on); }
bool getInternationalMapSwitch() { return gInternationalMap.load(); }

}  // namespace data_engine
