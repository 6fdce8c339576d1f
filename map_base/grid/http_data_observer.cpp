#include "map_base/grid/http_data_observer.h"

namespace maco {

HttpDataObserver::HttpDataObserver(int32_t dataType, TileLoader* loader, vitrel::Framework* framework)
    : OnlineDataProvider(framework, loader, dataType) {}

HttpDataObserver::~HttpDataObserver() = default;

bool HttpDataObserver::Load(vitrel::LoadParameter* parameter) {
  (void)parameter;
  return true;
}

void HttpDataObserver::SetRequestTiles(KeyList* keys) { m_requestTiles = keys; }

}  // namespace maco
