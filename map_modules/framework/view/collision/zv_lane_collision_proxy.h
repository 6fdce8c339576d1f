// The lane collision proxy of a map view: keeps lane-navigation labels and
// icons off the lane geometry that the host's lane engine draws. It runs in
// every collision pass after the layer runtimes have built their items'
// screen geometry and before they collide, asks the lane service how much
// of each candidate box lies on the lanes, disables the label placements on
// the lanes and hides icons and labels with no placement left. Between
// passes it keeps each item's last outcome: a shown item needs a clear
// overlap to go, a hidden one stays hidden on any overlap.
#pragma once

#include <stdint.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "collision/core/collision_item.h"
#include "collision/core/collision_scene.h"
#include "collision/core/map_collision_proxy.h"
#include "map_lane/service/lane_engine_service.h"
#include "qtk/lock.h"

namespace vitrel {
class Framework;
}  // namespace vitrel

namespace veld {

// What the proxy decided for one item in the pass in which it last met it.
struct LaneSlotOutcome {
  int32_t slotIndex = -1;
  bool usable = false;
};
struct LaneCollisionOutcome {
  uint64_t itemId = 0;
  std::vector<LaneSlotOutcome> slots;
  // The active shape's visible flag after the proxy's decision.
  bool shown = false;
};

class CZvLaneCollisionProxy : public MapCollisionProxy {
 public:
  // Map states in which the lanes are drawn.
  static constexpr int32_t kLaneMapStateA = 22;
  static constexpr int32_t kLaneMapStateB = 24;
  // Share of a box on the lanes at which an item shown in the last pass
  // gives way.
  static constexpr double kShownClashFraction = 0.02;
  // Business observer event of the diagnostic line.
  static constexpr uint32_t kDiagnosticEventCode = 1;

  explicit CZvLaneCollisionProxy(vitrel::Framework* framework);
  ~CZvLaneCollisionProxy() override;
  CZvLaneCollisionProxy(const CZvLaneCollisionProxy&) = delete;
  CZvLaneCollisionProxy& operator=(const CZvLaneCollisionProxy&) = delete;

  // The view's lane service; the lock keeps a pass from seeing it go.
  void attachLaneEngineService(lane::ILaneEngineService* service);
  void detachLaneEngineService();

  // The pass entry (collision thread). Reads the map state of the pass's
  // frame context (no context: not lane mode), not the definitions; changes
  // the visible flags, placements and chosen indices of the lane items of
  // the global group.
  void executeCollision(const collision::MapCollisionParam& param, const collision::LayerDefinitionMapMap& definitions,
                        collision::ICollisionItemPtrVector& items) override;

  // A diagnostic line about one item; nothing while the debug switch is off.
  void printDebugInfo(uint64_t itemId, const char* format, ...) const __attribute__((format(printf, 3, 4)));

  // The diagnostic log lines and events of the lane tests (off unless the
  // view's settings turn them on; the decisions do not depend on it).
  void setDebugSwitch(bool on) { m_diagnosticLink->debug.store(on, std::memory_order_relaxed); }
  bool getDebugSwitch() const { return m_diagnosticLink->debug.load(std::memory_order_relaxed); }

  // Maps an item id to the name of its element for the diagnostic line: by
  // default the live element of that id in the view's lane element list
  // (an item without one prints no line); this replaces it.
  using ElementNameLookup = std::function<bool(uint64_t itemId, std::string* name)>;
  void setElementNameLookup(ElementNameLookup lookup);

  // The event handed to the business observer on a clash: it holds the
  // values it prints and a weak link to what it needs of the proxy (never
  // the proxy itself), and prints nothing once the proxy is gone, on
  // whichever thread the observer runs it.
  std::function<void()> makeDiagnosticEvent(uint64_t itemId, int32_t slotCount, int32_t slotIndex,
                                            double fraction) const;

  lane::ILaneEngineService* getLaneEngineService() const;
  vitrel::Framework* getFramework() const { return m_framework; }
  // Collision thread only (or while no pass runs).
  const std::unordered_map<uint64_t, LaneCollisionOutcome>& getLastOutcomes() const { return m_lastOutcomes; }

 protected:
  // Hands the event to the business observer of the framework's user
  // parameters; false when it was not taken.
  virtual bool postDiagnosticEvent(std::function<void()> event) const;

 private:
  // What the diagnostic events share with the proxy; the destructor marks
  // it gone before anything of the proxy is destroyed.
  struct DiagnosticLink {
    std::mutex mutex;
    bool alive = true;
    // For the log lines only.
    const void* proxy = nullptr;
    std::atomic<bool> debug{false};
    ElementNameLookup names;
  };
  static void logDebugLine(const void* proxy, uint64_t itemId, const char* text);

  static bool isLaneMapState(const collision::MapCollisionParam& param);
  // True when the box clashes with the lanes for this item (or slot).
  bool laneOverlapTest(int32_t kind, uint64_t itemId, int32_t slotIndex, int32_t slotCount,
                       const lane::LaneScreenRect& rect, bool hasSlot);
  bool iconTest(collision::MapCollisionItem& item, uint64_t itemId);
  bool slotTest(collision::MapCollisionItem& item, uint64_t itemId);

  vitrel::Framework* m_framework;
  lane::ILaneEngineService* m_laneService = nullptr;
  mutable qtk::Mutex m_mutex;
  std::unordered_set<uint64_t> m_seenIds;
  std::unordered_map<uint64_t, LaneCollisionOutcome> m_lastOutcomes;
  std::shared_ptr<DiagnosticLink> m_diagnosticLink;
};

}  // namespace veld
