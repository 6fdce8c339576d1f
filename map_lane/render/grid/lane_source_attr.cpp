/*
 * Keeps the newest geometry version published on the lane event bus and writes it into the request
 * text.
 */
#include "map_lane/render/grid/lane_source_attr.h"

#include <stdio.h>

namespace lane {

CZvLaneRenderSourceAttr::CZvLaneRenderSourceAttr() { LaneEventBus::instance().subscribe(kLaneEventServiceState, this); }

CZvLaneRenderSourceAttr::~CZvLaneRenderSourceAttr() {
  LaneEventBus::instance().unsubscribe(kLaneEventServiceState, this);
}

void CZvLaneRenderSourceAttr::onLaneEvent(int32_t eventId, const void* argument) {
  // A null argument leaves the former version standing.
  if (eventId != kLaneEventServiceState || argument == nullptr) return;
  m_geover.store(*static_cast<const int32_t*>(argument), std::memory_order_release);
}

// After an event carrying 12 the text contains geover=12.
std::string CZvLaneRenderSourceAttr::GetRequestParameters() const {
  char text[kLaneRequestBytes];
  snprintf(text, sizeof(text), kLaneRequestFormat, GetGeometryVersion());
  return text;
}

}  // namespace lane
