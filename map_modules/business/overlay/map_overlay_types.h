// Types shared by the overlays of a map view, their items and the overlays
// facet: coordinates, priorities, hit records, item listeners and the
// counted handles callers hold (MapOverlayWrap, MapOverlayItemWrap).
#pragma once

#include <stdint.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "map_modules/business/overlay/map_overlay_type_codes.h"
#include "render/base/ref_counted.h"

namespace veld {

class MapOverlayProxy;
class MapOverlayItemProxy;
class MapBaseOverlay;
class MapBaseOverlayItem;

// Counted handles to the outer proxies of an overlay and of an item.
using MapOverlayWrap = vitrel::SmartPtr<MapOverlayProxy>;
using MapOverlayItemWrap = vitrel::SmartPtr<MapOverlayItemProxy>;

// Coordinate types of overlay positions.
enum OverlayCoordType : int32_t {
  kOverlayCoordLonLat = 0,     // degrees, height in metres
  kOverlayCoordWorld20 = 1,    // level-20 world units
  kOverlayCoordScreen = 2,     // screen pixels
  kOverlayCoordLonLatAlt = 4,  // degrees, height with its own unit
};

template <class T>
struct Coord3D {
  T x = 0;
  T y = 0;
  T z = 0;
};

// Default priority pair of an overlay.
inline constexpr int32_t kOverlayDefaultLayerPriority = 1000;
inline constexpr int32_t kOverlayDefaultSubPriority = std::numeric_limits<int32_t>::max();

// Render request reasons of overlay changes.
inline constexpr int32_t kRenderReasonOverlayChanged = 2040;
inline constexpr int32_t kRenderReasonOverlayFocus = 2043;
// The business message that changes of overlays of low layers (at most
// kOverlayLowLayerLimit) post.
inline constexpr int32_t kBusinessOverlayChanged = 77;
inline constexpr int32_t kOverlayLowLayerLimit = 80;

// What an item's hit test reports.
struct ItemClickResult {
  int32_t resultA = 0;
  int32_t resultB = -1;
  std::string textA;
  std::string textMiddle;
  std::string textB;
};

// One hit of an overlay's hit test.
struct OverlayFocusInfo {
  int64_t overlayGuid = -1;
  int32_t itemGuid = -1;
  MapOverlayWrap overlay;
  MapOverlayItemWrap item;
  int32_t resultA = 0;
  int32_t resultB = -1;
  std::string textA;
  std::string textB;
  // The events document of the overlay's fired rules (empty: none raised).
  std::string events;
};

// Data handed to an item listener with every notification.
struct OverlayItemListenerData {
  int64_t id = -1;
  std::vector<uint8_t> data;
  int32_t value = 0;
};

// Item listener notification codes.
enum OverlayItemEvent : int32_t {
  kItemEventDestroyed = 1,
  kItemEventFocusChanged = 2,
  kItemEventTexturesMissing = 3,
  kItemEventFirstDrawn = 4,
};

class OverlayItemListener {
 public:
  virtual ~OverlayItemListener() {}
  virtual void notify(MapOverlayItemProxy* item, const OverlayItemListenerData* data, int32_t code, void* argument) = 0;
};

// What setItemListener and setItemListenerShared take.
struct OverlayItemListenerParam {
  OverlayItemListener* listener = nullptr;
  std::shared_ptr<OverlayItemListener> sharedListener;
  OverlayItemListenerData data;
};

}  // namespace veld
