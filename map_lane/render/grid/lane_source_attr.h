// The request parameters of the lane data source ("lane_source_attr"): the
// lane geometry version, which every lane service event 27 replaces, in the
// parameters of lane render data requests.
//
// Threads: the logic thread reads the parameters; the event arrives on the
// thread that publishes it.
#pragma once

#include <stdint.h>

#include <atomic>
#include <string>

#include "map_base/core/grid/tile_source_attr.h"
#include "map_lane/service/lane_event_bus.h"

namespace lane {

// The format of the request parameters and the buffer it is written into.
inline constexpr char kLaneRequestFormat[] = "sdplusType=render&mapdataver=9&geover=%d&type=1";
inline constexpr size_t kLaneRequestBytes = 128;
inline constexpr char kLaneSourceAttrClassName[] = "lane_source_attr";

class CZvLaneRenderSourceAttr : public maco::TileSourceAttr, public LaneEventListener {
 public:
  // Listens to lane service event 27 while it lives.
  CZvLaneRenderSourceAttr();
  ~CZvLaneRenderSourceAttr() override;

  // Event 27 with a value: the new geometry version.
  void onLaneEvent(int32_t eventId, const void* argument) override;
  // The parameters of a lane render data request.
  std::string GetRequestParameters() const;
  int32_t GetGeometryVersion() const { return m_geover.load(std::memory_order_acquire); }

 private:
  std::atomic<int32_t> m_geover{0};
};

}  // namespace lane
