// Lane-avoid state of a map view: the lane-avoid label filter the view's
// lane-avoid messages create, update and drop, and where it is registered.
//
// Threads: the view's logic thread only (the handler refuses others).
#pragma once

#include <stdint.h>

#include <memory>

#include "map_modules/framework/view/collision/lane_avoid_label_filter.h"

namespace veld {
class LabelsManager;
}  // namespace veld

namespace vitrel {
class Framework;
}  // namespace vitrel

namespace veld {

class LaneAvoidBlock {
 public:
  LaneAvoidBlock() {}
  ~LaneAvoidBlock();
  LaneAvoidBlock(const LaneAvoidBlock&) = delete;
  LaneAvoidBlock& operator=(const LaneAvoidBlock&) = delete;

  // Applies one lane-avoid message: stage 1 updates a running filter in
  // place; otherwise, with a label-filter service, stages 2 and 3 take the
  // running filter off the service, clear and drop it, and stage 2 then
  // registers a new filter filled from the message. False when nothing was
  // done.
  bool apply(vitrel::Framework* framework, const MsgDataLaneAvoidInfo& info);

  // Takes a running filter off the label-filter service of `framework` and
  // drops it (the view's teardown, while its framework still lives).
  void release(vitrel::Framework* framework);

  CZvMapLaneAvoidLabelFilter* filter() const { return m_filter.get(); }

 private:
  std::unique_ptr<CZvMapLaneAvoidLabelFilter> m_filter;
};

}  // namespace veld
