#include "map_lane/render/draw/lane_builtin_service.h"

#include "map_data/online_data/data_provider_interface.h"
#include "map_data/provider/lnds_data_manager.h"
#include "map_lane/render/draw/lane_plugin.h"

namespace lane {

veld::lnds::ILndsDBManager* CZvBuiltInLaneDataService::getLndsDBManager(const std::set<uint32_t>& tileIds, bool loop) {
  (void)tileIds;
  (void)loop;
  return m_provider != nullptr ? m_provider->getMapLndsDBManager() : nullptr;
}

CZvBuiltInLaneEngineService::CZvBuiltInLaneEngineService(int32_t engineId, veld::IDataProvider* provider)
    : m_view(engineId),
      m_data(provider),
      m_hasProvider(provider != nullptr),
      m_overlays(std::make_shared<LaneOverlayRegistry>()) {}

CZvBuiltInLaneEngineService::~CZvBuiltInLaneEngineService() = default;

bool CZvBuiltInLaneEngineService::getLaneCoverage(const LaneScreenRect* box, double* area) {
  (void)box;
  if (area != nullptr) *area = 0.0;
  return false;
}

int32_t CZvBuiltInLaneEngineService::Attach(vitrel::Framework* framework) {
  if (!m_hasProvider || !m_view.IsValid()) return 0;
  return AttachLaneView(framework, &m_data, m_view.GetId());
}

void CZvBuiltInLaneEngineService::Detach(vitrel::Framework* framework) {
  if (m_hasProvider) AttachLaneView(framework, nullptr, 0);
  m_view.Invalidate();
}

}  // namespace lane
