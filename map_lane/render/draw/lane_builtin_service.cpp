/*
 * Connects a lane data provider to the lane scenes of a framework and wakes those scenes when lane
 * data turns up. Attach hands the data service to the view, collects the local providers of the
 * scenes and registers for store events. Each event callback then ends in WakeIfStore, which
 * passes the news on to the collected providers. Their list is shared between attaching, detaching
 * and the callbacks, so it is touched only under m_providersLock.
 */
#include "map_lane/render/draw/lane_builtin_service.h"

#include "map_data/online_data/data_provider_interface.h"
#include "map_data/provider/lnds_data_manager.h"
#include "map_lane/render/draw/lane_plugin.h"
#include "map_lane/render/grid/lane_data_source.h"
#include "map_lane/render/grid/lane_tile_tasks.h"
#include "map_lane/render/scene/lane_render_scene.h"
#include "map_lane/render/scene/lane_scene_constants.h"
#include "render/framework/framework.h"
#include "render/framework/scenes/scene_manager.h"

namespace lane {

namespace {

// The local data providers of the framework's lane scenes.
std::vector<vitrel::SmartPtr<CZvLaneRenderLocalDataProvider>> LaneProvidersOf(vitrel::Framework* framework) {
  std::vector<vitrel::SmartPtr<CZvLaneRenderLocalDataProvider>> providers;
  vitrel::SceneManager* scenes = framework != nullptr ? framework->GetSceneManager() : nullptr;
  if (scenes == nullptr) return providers;
  for (const int32_t id : {kLaneSceneIdMain, kLaneSceneIdLowLevel}) {
    vitrel::SmartPtr<vitrel::Scene> found = scenes->FindScene(id);
    // A scene that is not found or is of another type gives null here and is skipped, so the
    // result holds between zero and two providers.
    auto* scene = dynamic_cast<CZvLaneRenderScene*>(found.Get());
    auto* source = scene != nullptr ? dynamic_cast<CZvLaneRenderDataSource*>(scene->GetSource()) : nullptr;
    if (source != nullptr && source->GetDataProvider() != nullptr) providers.emplace_back(source->GetDataProvider());
  }
  return providers;
}

}  // namespace

veld::lnds::ILndsDBManager* CZvBuiltInLaneDataService::getLndsDBManager(const std::set<uint32_t>& tileIds, bool loop) {
  (void)tileIds;
  (void)loop;
  // The arguments do not narrow the answer: callers get the provider's one store, or null while
  // there is none.
  return m_provider != nullptr ? m_provider->getMapLndsDBManager() : nullptr;
}

CZvBuiltInLaneEngineService::CZvBuiltInLaneEngineService(int32_t engineId, veld::IDataProvider* provider)
    : m_provider(provider),
      m_view(engineId),
      m_data(provider),
      m_hasProvider(provider != nullptr),
      m_overlays(std::make_shared<LaneOverlayRegistry>()) {}

// The provider was given this object's address as an observer, so it must be removed before the
// object goes away.
CZvBuiltInLaneEngineService::~CZvBuiltInLaneEngineService() { StopObserving(); }

bool CZvBuiltInLaneEngineService::getLaneCoverage(const LaneScreenRect* box, double* area) {
  (void)box;
  if (area != nullptr) *area = 0.0;
  return false;
}

int32_t CZvBuiltInLaneEngineService::Attach(vitrel::Framework* framework) {
  if (!m_hasProvider || !m_view.IsValid()) return 0;
  const int32_t attached = AttachLaneView(framework, &m_data, m_view.GetId(), m_overlays);
  {
    qtk::AutoLock lock(m_providersLock);
    // Collected after AttachLaneView, so the list shows the scenes as attaching left them. A
    // repeated Attach replaces the list.
    m_laneProviders = LaneProvidersOf(framework);
  }
  // Keeps a repeated Attach from registering the observer twice.
  if (!m_observing) {
    m_provider->addLndsDBObserver(this);
    m_observing = true;
  }
  return attached;
}

void CZvBuiltInLaneEngineService::Detach(vitrel::Framework* framework) {
  // Comes first so that later store events find no providers to wake while the view is being taken
  // off.
  StopObserving();
  if (m_hasProvider) AttachLaneView(framework, nullptr, 0);
  m_view.Invalidate();
}

void CZvBuiltInLaneEngineService::StopObserving() {
  // Detach and the destructor both come here; the flag makes the second removal a no-op.
  if (m_observing) {
    m_provider->removeLndsDBObserver(this);
    m_observing = false;
  }
  // The lock is taken only after the observer is removed, so a callback still running can get it
  // and finish.
  qtk::AutoLock lock(m_providersLock);
  m_laneProviders.clear();
}

void CZvBuiltInLaneEngineService::WakeIfStore() {
  // Events may come before there is a store; then there is nothing to announce.
  if (m_provider == nullptr || m_provider->getMapLndsDBManager() == nullptr) return;
  std::vector<vitrel::SmartPtr<CZvLaneRenderLocalDataProvider>> providers;
  {
    qtk::AutoLock lock(m_providersLock);
    // The copied smart pointers keep the providers alive, and calling them outside the lock lets
    // LaneStoreAppeared take its time or lead back here without a deadlock.
    providers = m_laneProviders;
  }
  for (const vitrel::SmartPtr<CZvLaneRenderLocalDataProvider>& provider : providers) provider->LaneStoreAppeared();
}

void CZvBuiltInLaneEngineService::onLndsDataSaved(int32_t kind, const std::vector<uint32_t>& tileIds, bool flag) {
  (void)kind;
  (void)tileIds;
  (void)flag;
  // What was saved does not matter here; the event is only an occasion to check whether the store
  // exists, as in the two callbacks below.
  WakeIfStore();
}

void CZvBuiltInLaneEngineService::onLndsDBVersionLocked(int32_t kind, const std::string& version, bool naviLocked) {
  (void)kind;
  (void)version;
  (void)naviLocked;
  WakeIfStore();
}

void CZvBuiltInLaneEngineService::onLndsOfflineUpdate(int32_t kind, int32_t region, int32_t after) {
  (void)kind;
  (void)region;
  (void)after;
  WakeIfStore();
}

}  // namespace lane
