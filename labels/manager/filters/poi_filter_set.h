// The POI filter set: the host's reserved map areas in which base-map
// labels must not appear. It sits in the labels manager's filter list as
// the filter of type 64 (priority 80), where the manager, the collector and
// the collision mediator find it; its generic Filter never hides a label.
//
// Placeholder: keeps no records yet. Filter answers false, IsEnabled false,
// Project projects nothing and answers false, and every test answers "no
// hit", so no label is ever held back by a reserved area.
//
// Threads: the view's logic thread.
#pragma once

#include <stdint.h>

#include "labels/manager/filters/label_filter.h"
#include "labels/manager/filters/label_filter_constants.h"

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

  // Projects the grouped records for `camera` when the state is 0; true
  // when it projected.
  bool Project(vitrel::Camera* camera);
  // Whether a reserved area hides `label` on screen.
  bool TestLabelScreenBox(BaseLabelItem* label, vitrel::Camera* camera);

  int32_t GetState() const { return m_state; }
  void SetState(int32_t state) { m_state = state; }

 private:
  int32_t m_state = veld::kPoiFilterStateChanged;
};
