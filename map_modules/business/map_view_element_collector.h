// The view element collector: lets the host ask a map view, after its next
// completed frame, which labels it shows. The host arms a trigger (a scene
// id and a trigger type); when the view reports a completely rendered
// frame, the collector gathers the visible labels of the armed kinds,
// writes them as compact JSON and sends one event {scene id, text} per
// armed scene id to the view's observers.
//
// Threads: the view's logic thread (the business message is applied there
// and render completion is reported in the logic frame); the collector has
// no lock of its own, and gathers labels only on the logic thread.
#pragma once

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include "glyph/label_base/base_label_hash_map.h"

namespace veld {

class IMapView;

// Trigger types, used as bit masks.
enum TriggerType : int32_t {
  // A bare notice that a frame completed (empty text).
  kTriggerRenderComplete = 1,
  // External labels: "3rdLabel".
  kTriggerExternalLabels = 2,
  // Map labels: "mapLabel".
  kTriggerMapLabels = 64,
};

// Label kind masks the collector asks the label store for.
inline constexpr uint32_t kElementExternalMaskA = 0x200001;
inline constexpr uint32_t kElementExternalMaskB = 0x10400;
inline constexpr uint32_t kElementMapLabelMask = 0x290243;
// The collection mode that sends its events.
inline constexpr int32_t kElementCollectSend = 1;

// The labels of a view by kind mask.
class LabelStore {
 public:
  virtual ~LabelStore() {}
  // Appends the labels of `kind` whose type matches `typeMask`.
  virtual void CollectByType(int32_t kind, uint32_t typeMask, std::vector<BaseLabelItemRef>* out) = 0;
};

// One entry of a map-label collection filter.
struct ElementFilterEntry {
  int32_t mainKey = 0;
  int32_t subKey = 0;
  std::string name;
};
using ElementFilter = std::vector<ElementFilterEntry>;

class MapViewElementCollector {
 public:
  // `view` owns the collector and outlives it.
  explicit MapViewElementCollector(IMapView* view);
  ~MapViewElementCollector();
  MapViewElementCollector(const MapViewElementCollector&) = delete;
  MapViewElementCollector& operator=(const MapViewElementCollector&) = delete;

  // The view's labels (null: no label is gathered). Not owned.
  void setLabelStore(LabelStore* store) { m_store = store; }

  // Arms `triggerType` for `vmapSceneId` and asks the view to report
  // render completion.
  void setTrigger(int32_t vmapSceneId, TriggerType triggerType);
  // The collection pass of a completely rendered frame.
  void onRenderComplete();
  // The number of labels put into the JSON (0 when nothing was collected).
  // Mode 1 runs only while the kind's trigger is armed, and sends; other
  // modes build and count without sending.
  int32_t CollectExternalLabels(int32_t mode);
  int32_t CollectMapLabels(int32_t mode, const ElementFilter& filter);

  const std::map<int32_t, bool>& triggers() const { return m_triggers; }
  const std::multimap<int32_t, int32_t>& pending() const { return m_pending; }

  // The upper-case base-36 text of a POI id (empty for 0).
  static std::string PoiIdText(uint64_t id);

 private:
  bool isArmed(int32_t bit) const;
  // Labels of `mask` appended to `out`; none off the logic thread.
  void gather(uint32_t mask, std::vector<BaseLabelItemRef>* out) const;
  void erasePending(int32_t type);
  void send(int32_t type, const std::string& text);

  IMapView* m_view;
  LabelStore* m_store = nullptr;
  std::map<int32_t, bool> m_triggers;
  std::multimap<int32_t, int32_t> m_pending;
};

// The business functor of MAP_BUSINESSDATA_SET_ELEMENT_COLLECTOR_TRIGGER:
// the input's first two words are the scene id and the trigger type; the
// view's element collector (made on first use) is armed with them.
bool SetElementCollectorTrigger_Msg_Functor(void* data, void* context);

}  // namespace veld
