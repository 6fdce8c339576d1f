/*
 * Forwards calls to the provider's tile service or to a render data service built on first use.
 * The tile service is looked up at every call, so versions and counts read 0 until the provider
 * has one. renderMutex_ guards the store and the building of the render data service, not the
 * calls made on it afterwards.
 */
#include "map_data/online_data/sd_data_manager.h"

namespace veld {
namespace sd {

SDDataManagerImpl::SDDataManagerImpl() = default;
SDDataManagerImpl::~SDDataManagerImpl() = default;

const char* SDDataManagerImpl::managerName() const {
  return managerType_ == kManagerTypePosSD ? "PosSDDBManager" : "MapSDDBManager";
}

void SDDataManagerImpl::setDBMgrObserver(ISDDBMgrObserver* observer) {
  SDTileServiceImpl* tiles = provider_ != nullptr ? provider_->getSDTileService() : nullptr;
  // An observer passed before the tile service exists is not remembered; it must be added again
  // later.
  if (tiles != nullptr && observer != nullptr) tiles->renderDataObservers().Add(observer);
}

void SDDataManagerImpl::removeDBMgrObserver(ISDDBMgrObserver* observer) {
  SDTileServiceImpl* tiles = provider_ != nullptr ? provider_->getSDTileService() : nullptr;
  if (tiles != nullptr && observer != nullptr) tiles->renderDataObservers().Remove(observer);
}

uint32_t SDDataManagerImpl::getGlobalGeoVersion(SDDataType type, uint32_t layerId, uint32_t subLayerId) const {
  SDTileServiceImpl* tiles = provider_ != nullptr ? provider_->getSDTileService() : nullptr;
  return tiles != nullptr ? tiles->globalVersions().version(type, layerId, subLayerId) : 0;
}

int32_t SDDataManagerImpl::getInFlightCount() const {
  SDTileServiceImpl* tiles = provider_ != nullptr ? provider_->getSDTileService() : nullptr;
  return tiles != nullptr ? static_cast<int32_t>(tiles->inFlightCount()) : 0;
}

void SDDataManagerImpl::setRenderDataStore(std::shared_ptr<IOnlineTileStore> store) {
  std::lock_guard<std::mutex> lock(renderMutex_);
  // Kept even before the service exists, so that renderData can hand it over; copied because the
  // next line moves the parameter away.
  renderStore_ = store;
  if (renderData_) renderData_->setStore(std::move(store));
}

RenderDataService* SDDataManagerImpl::renderData() {
  if (provider_ == nullptr) return nullptr;
  std::lock_guard<std::mutex> lock(renderMutex_);
  if (!renderData_) {
    // The service holds the provider of this moment for good; a later setDataProvider does not
    // reach it.
    renderData_ = std::make_unique<RenderDataService>(provider_);
    renderData_->setStore(renderStore_);
  }
  // The pointer stays valid without the lock, since renderData_ is not replaced before the manager
  // is destroyed.
  return renderData_.get();
}

bool SDDataManagerImpl::queryRenderData(const RenderDataReadParam& param, std::vector<RenderDataBlob>* blobs,
                                        RenderDataBytes* bytes) {
  RenderDataService* service = renderData();
  return service != nullptr && service->read(param, blobs, bytes);
}

void SDDataManagerImpl::clearRenderDataOnlineCache(RenderDataID id) {
  // Builds the service if need be, so a clear also works before the first read.
  if (RenderDataService* service = renderData()) service->clear(id);
}

}  // namespace sd
}  // namespace veld
