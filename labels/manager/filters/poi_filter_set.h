// The POI filter set: the host's reserved map areas in which base-map
// labels must not appear. It sits in the labels manager's filter list as
// the filter of type 64 (priority 80), where the manager, the collector and
// the collision mediator find it; its generic Filter never hides a label.
//
// Placeholder: keeps no records yet. Add, Remove and Clear store and find
// nothing and answer false; Filter answers false, IsEnabled false, Project
// projects nothing and answers false, and every test answers "no hit", so
// no label is ever held back by a reserved area.
//
// Threads: the view's logic thread; the state also from the render events.
#pragma once

#include <stdint.h>

#include <atomic>
#include <string>

#include "labels/manager/filters/label_filter.h"
#include "labels/manager/filters/label_filter_constants.h"
#include "map_modules/business/map_business_data_types.h"

namespace vitrel {
class Camera;
}

namespace veld {
// States of the grouped records' projection.
inline constexpr int32_t kPoiFilterStateChanged = 0;
inline constexpr int32_t kPoiFilterStateProjected = 1;
inline constexpr int32_t kPoiFilterStateStale = 2;
}  // namespace veld

class PoiFilterSet : public LabelFilter {
 public:
  PoiFilterSet() : LabelFilter(veld::kPoiFilterSetPriority, veld::kLabelFilterTypePoiSet) {}

  bool Filter(BaseLabelItem* label) override;
  bool IsEnabled() override { return false; }

  // Adds a copy of `record` (replacing the record of its name in its
  // list); removes the record `name` of `list`; clears `list` (list 1 with
  // a group: only that group's records). True when something changed.
  bool Add(const veld::PoiFilterRecord* record);
  bool Remove(const std::string& name, int32_t list);
  bool Clear(int32_t list, int32_t group);
  // A collision delivery was applied: the projection is due again.
  void ResetState() override { SetState(veld::kPoiFilterStateChanged); }

  // Projects the grouped records for `camera` when the state is 0; true
  // when it projected.
  bool Project(vitrel::Camera* camera);
  // Whether a reserved area hides `label` on screen.
  bool TestLabelScreenBox(BaseLabelItem* label, vitrel::Camera* camera);

  // The state is written by the render events as well as on the logic
  // thread.
  int32_t GetState() const { return m_state.load(std::memory_order_acquire); }
  void SetState(int32_t state) { m_state.store(state, std::memory_order_release); }

 private:
  std::atomic<int32_t> m_state{veld::kPoiFilterStateChanged};
};
