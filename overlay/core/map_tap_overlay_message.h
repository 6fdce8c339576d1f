// The overlay half of the tap messages: the 17-value overlay message of an
// overlay click, the overlay click built from a WIA hit, and the overlay
// result record of a selection query.
//
// The click info's fields as the message names them: markerIndex is its
// item result B, itemExtra its item result A, the overlay sub type its
// overlay code, the main and sub priority its layer and sub priority,
// extendInfo its text A, featureCode its track code, eventInfo its events
// and canClickPassed its custom flag.
//
// Threads: the view's logic thread.
#pragma once

#include <stdint.h>

#include <memory>

#include "map_modules/base_api/map_gesture.h"
#include "map_modules/business/messages/map_tap_messages.h"
#include "overlay/core/map_overlay_types.h"
#include "qtk/refcount.h"

namespace vitrel {
class Variants;
}  // namespace vitrel

namespace veld {

inline constexpr int32_t kTapOverlayMessageCount = 17;
// What a WIA hit becomes as an overlay click.
inline constexpr int32_t kTapWiaOverlayType = 28;
inline constexpr int32_t kTapWiaOverlaySubType = 20201210;
inline constexpr int32_t kTapWiaMainPriority = 120;
// The WIA kind of a GIS-capable hit.
inline constexpr int32_t kTapWiaKindGis = 1;

// The 17 values: user data, x, y, overlay guid (64-bit), item guid, marker
// index, area id, overlay type, overlay sub type, main priority, sub
// priority, item type (64-bit), engine id, extend info, item extra, feature
// code, event info.
qtk::shared_ptr<vitrel::Variants> BuildTapOverlayMessage(float x, float y, const MapClickInfo& info, int32_t userData,
                                                         int32_t engineId);
// The overlay click of a WIA hit (with its function code when
// `withFunctionCode`).
std::unique_ptr<MapClickInfo> NewWiaClickInfo(const WiaSelectInfo& wia, bool withFunctionCode);
// Whether a WIA hit starts a GIS selection: kind 1, GIS type 6 and both a
// GIS id and a GIS name.
bool IsWiaGisSelection(const WiaSelectInfo& wia);

// The overlay result of a selection query: the empty result's fields, the
// point in degrees, a third value 0 and the click's fields.
struct MapSelectOverlayResult : MapSelectResult {
  double clickLon = 0.0;
  double clickLat = 0.0;
  double clickZ = 0.0;
  MapClickInfo info;
};
// The overlay result of `info` at the query's point (`lon`, `lat`); the
// click's function code is its feature code and its other texts are empty.
MapSelectOverlayResult* NewOverlaySelectResult(const SelectPoiInfo& query, const MapClickInfo& info, int32_t engineId,
                                               double lon, double lat);

}  // namespace veld
