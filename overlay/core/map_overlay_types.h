// Types shared by the overlays of a map view, their items and the overlays
// facet: coordinates, priorities, display level ranges, hit records, item
// listeners and the counted handles callers hold (MapOverlayWrap,
// MapOverlayItemWrap).
#pragma once

#include <stdint.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "overlay/core/map_overlay_type_codes.h"
#include "qtk/screen_rect.h"
#include "qtk/thread/atomic_float_pair.h"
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
// Default display levels of an overlay.
inline constexpr float kOverlayDefaultMinDisplayLevel = 1.0f;
inline constexpr float kOverlayDefaultMaxDisplayLevel = 22.0f;

// The display level range of an overlay as one value (a qtk::AtomicFloatPair
// of minimum and maximum): a reader on any thread (the layout's zoom test,
// a host reading the range back) sees a whole pair, never the new minimum
// with the old maximum, and two host threads setting one end each cannot
// undo each other's change.
//
// Ordering rule, applied here only: the end being set wins. A minimum above
// the maximum raises the maximum to it; a maximum below the minimum lowers
// the minimum to it; a pair (min, max) is taken as the maximum set first,
// then the minimum, so a reversed pair collapses to (min, min). A level that
// is not a number changes nothing.
struct DisplayLevelRange {
  float minLevel = 0.0f;
  float maxLevel = 0.0f;
};

class OverlayDisplayLevels {
 public:
  OverlayDisplayLevels(float minLevel, float maxLevel) : m_pair(Ordered(minLevel, maxLevel)) {}

  DisplayLevelRange get() const {
    const qtk::FloatPair pair = m_pair.load();
    return DisplayLevelRange{pair.first, pair.second};
  }
  void set(double minLevel, double maxLevel) {
    if (std::isnan(minLevel) || std::isnan(maxLevel)) return;
    m_pair.store(Ordered(static_cast<float>(minLevel), static_cast<float>(maxLevel)));
  }
  // One end; the other is kept (or moved to meet it).
  void setMin(double level) {
    if (std::isnan(level)) return;
    const float value = static_cast<float>(level);
    m_pair.update([value](qtk::FloatPair pair) {
      pair.first = value;
      if (pair.second < value) pair.second = value;
      return pair;
    });
  }
  void setMax(double level) {
    if (std::isnan(level)) return;
    const float value = static_cast<float>(level);
    m_pair.update([value](qtk::FloatPair pair) {
      pair.second = value;
      if (pair.first > value) pair.first = value;
      return pair;
    });
  }

 private:
  static qtk::FloatPair Ordered(float minLevel, float maxLevel) {
    return qtk::FloatPair{minLevel, maxLevel < minLevel ? minLevel : maxLevel};
  }

  qtk::AtomicFloatPair m_pair;
};

// Render request reasons of overlay changes: 2040 an overlay added to or
// removed from the view, or an overlay cleared; 2041 an overlay's
// visibility; 2042 items added or removed; 2043 the focus.
inline constexpr int32_t kRenderReasonOverlayChanged = 2040;
inline constexpr int32_t kRenderReasonOverlayClearAll = 2040;
inline constexpr int32_t kRenderReasonOverlayVisibility = 2041;
inline constexpr int32_t kRenderReasonOverlayItems = 2042;
inline constexpr int32_t kRenderReasonOverlayFocus = 2043;

// An overlay that reaches this many items sends one statistics record
// ("overlay": "type", "itemsize") for this category pair and asks the host
// cache to clear the entries of the same pair.
inline constexpr int32_t kOverlayLargeItemCount = 1001;
inline constexpr int32_t kOverlayStatisticsMainType = 12;
inline constexpr int32_t kOverlayStatisticsSubType = 12;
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
  // The value the caller passed into the hit test (-1 by default).
  int64_t userData = -1;
  // The item's index in its overlay.
  int32_t itemIndex = -1;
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

// What a tap on an engine overlay resolved to, as the overlays facet hands
// it to the view (which owns it from then on). The values below are those
// of a tap that resolved to nothing yet.
struct MapClickInfo {
  int64_t overlayGuid = -1;
  int32_t itemGuid = -1;
  // The item's click result (what was hit inside the item).
  int32_t resultA = -1;
  int32_t resultB = -1;
  // The clicked area of a 3D point icon (0: none).
  int32_t areaId = -1;
  int32_t overlayType = kMapOverlayTypeBase;
  int32_t overlayCode = -1;
  int32_t layer = 0;
  int32_t sub = -1;
  uint64_t itemType = ~0ull;
  bool customFlag = true;
  std::string textA;
  std::string trackCode;
  // The item's own text of the tap when it has one, else the track code.
  std::string displayText;
  // Filled by point style items only.
  std::string styleTextA;
  std::string styleTextB;
  // The events document of the overlay rules the tap fired.
  std::string events;
  // What the tap messages and records add: the function code of the
  // tracking record, the event its record also goes under (empty: none),
  // the extend parameter, and the tap position in degrees.
  std::string functionCode;
  std::string trackEvent;
  std::string extendParam;
  double clickLon = 0.0;
  double clickLat = 0.0;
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
  kItemEventSkeletonDataLoaded = 5,
  kItemEventSkeletonStatus = 8,
  kItemEventSkeletonNodeFinished = 9,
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
