// The built-in lane engine service, each view's default until a host gives
// its own: it resolves the view's lane view object (the view's engine id,
// valid while the view lives), holds the view's lane overlay registry and
// lane style flag, and hands out the engine's lane tiles (the data
// provider's map lane database manager) as the view's lane tile data.
// Attach gives the view's lane scenes their lane view: from then on they
// load the lane keys they show. While attached, the service observes the
// provider's lane databases: tiles asked for while there was no lane store
// wait, and the first database event with a store lets them ask again.
//
// Threads: made, attached and detached on the view's logic thread; the
// data service is asked from the lane load tasks on the workers (the
// provider's manager is thread-safe); database events come on the thread
// of the event.
#pragma once

#include <stdint.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "map_data/online_data/data_provider_interface.h"
#include "map_lane/data/lane_tile_data_loader.h"
#include "map_lane/service/lane_engine_service.h"
#include "map_lane/service/lane_overlay_registry.h"
#include "qtk/lock.h"
#include "render/base/ref_counted.h"

namespace vitrel {
class Framework;
}  // namespace vitrel

namespace lane {

class CZvLaneRenderLocalDataProvider;

// Lane view ids of the built-in service: the base plus the engine id (never
// 0, which stands for no lane view).
inline constexpr uint32_t kBuiltInLaneViewIdBase = 0x4C560000u;

// The engine's lane tiles through a data provider (not owned; null: none).
class CZvBuiltInLaneDataService : public ILaneDataService {
 public:
  explicit CZvBuiltInLaneDataService(veld::IDataProvider* provider) : m_provider(provider) {}
  // The provider's map lane database manager, or null.
  veld::lnds::ILndsDBManager* getLndsDBManager(const std::set<uint32_t>& tileIds, bool loop) override;

 private:
  veld::IDataProvider* m_provider;
};

// The lane view object of a view: its id and whether the view lives.
class CZvLaneViewObject {
 public:
  explicit CZvLaneViewObject(int32_t engineId)
      : m_id(kBuiltInLaneViewIdBase + static_cast<uint32_t>(engineId & 0xFFFF)) {}
  uint32_t GetId() const { return m_id; }
  bool IsValid() const { return m_valid; }
  void Invalidate() { m_valid = false; }

 private:
  uint32_t m_id;
  bool m_valid = true;
};

class CZvBuiltInLaneEngineService : public ILaneEngineService, public veld::ILndsDBObserver {
 public:
  // `provider` (not owned; may be null) outlives the service's observing:
  // Detach, or the destructor, takes the service off its observers.
  CZvBuiltInLaneEngineService(int32_t engineId, veld::IDataProvider* provider);
  ~CZvBuiltInLaneEngineService() override;

  // Placeholder: host stand-in. The lane coverage of a screen box is the
  // host lane engine's answer, and this machine has no host lane engine;
  // the built-in service answers as an absent one does (no overlap,
  // area 0).
  bool getLaneCoverage(const LaneScreenRect* box, double* area) override;

  const CZvLaneViewObject& GetLaneView() const { return m_view; }
  const std::shared_ptr<LaneOverlayRegistry>& GetOverlayRegistry() const { return m_overlays; }
  void SetLaneStyleFlag(bool flag) { m_styleFlag = flag; }
  bool GetLaneStyleFlag() const { return m_styleFlag; }
  ILaneDataService* GetDataService() { return &m_data; }
  bool HasLaneData() const { return m_hasProvider; }

  // Attaches the lane view to the framework's lane scenes (owner id the lane
  // view's, data the engine's lane tiles); none without a data provider.
  // The number of lane scenes attached.
  int32_t Attach(vitrel::Framework* framework);
  // Takes the lane view from the framework's lane scenes and marks it
  // invalid; before the framework goes.
  void Detach(vitrel::Framework* framework);

  // Database events: with a map lane store there now, the lane tiles that
  // waited for one ask again.
  void onLndsDataSaved(int32_t kind, const std::vector<uint32_t>& tileIds, bool flag) override;
  void onLndsDBVersionLocked(int32_t kind, const std::string& version, bool naviLocked) override;
  void onLndsOfflineUpdate(int32_t kind, int32_t region, int32_t after) override;

 private:
  void WakeIfStore();
  void StopObserving();

  veld::IDataProvider* m_provider;
  CZvLaneViewObject m_view;
  CZvBuiltInLaneDataService m_data;
  bool m_hasProvider;
  std::shared_ptr<LaneOverlayRegistry> m_overlays;
  bool m_styleFlag = false;
  // The lane scenes' providers while attached (the observer is registered
  // exactly then).
  qtk::Mutex m_providersLock;
  std::vector<vitrel::SmartPtr<CZvLaneRenderLocalDataProvider>> m_laneProviders;
  bool m_observing = false;
};

}  // namespace lane
