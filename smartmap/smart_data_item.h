// The data items of a decoded scene package that the scene data cache
// holds (the scene-configuration, posture, open-layer, text, filter, heat,
// animation, reference and timeline records): the item base with its id and
// kind, the placemark-like base CZvSmartMapData with its display record and
// the posture content it builds, the scene-configuration item and the
// template-animation item. The drawable items are veld::MapData kinds
// (map_modules/components/map_data_items.h).
//
// Threads: created and filled by the parse of one package; they reach other
// threads whole, through the cache and the grid.
#pragma once

#include <stdint.h>

#include <atomic>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "qtk/refcount.h"
#include "render/base/ref_counted.h"
#include "render/base/value.h"
#include "render/math/rectd.h"
#include "smartmap/smart_geometry.h"
#include "smartmap/smart_kinds.h"

namespace smartmap {

class CZvSmartDataItem : public vitrel::RefCounted {
 public:
  // Draws a fresh id from the process-wide counter.
  explicit CZvSmartDataItem(int32_t kind = kSmartKindNone);
  virtual float getOrder() const { return kDefaultItemOrder; }
  virtual float getSubOrder() const { return 0.0f; }

  uint32_t m_nId;
  int32_t m_nKind;
};
using SmartDataItemPtr = vitrel::SmartPtr<CZvSmartDataItem>;

// How an item is displayed: its zoom range, order, rank and tracking.
class SmartDisplayRecord {
 public:
  virtual ~SmartDisplayRecord() = default;
  int32_t m_nDisplayMinZoom = 3;
  int32_t m_nDisplayMaxZoom = 20;
  float m_fOrder = kDefaultItemOrder;
  float m_fSubOrder = 0.0f;
  float m_fRank = kNoRank;
  uint64_t m_nUserValue = 0;
  int32_t m_nFirstMode = 1;
  int32_t m_nSecondMode = 1;
  int32_t m_bTracked = 1;
  double m_fExtent = -1.0;
};

// A bounding box of four 64-bit edges.
struct SmartBox {
  int64_t edges[4] = {0, 0, 0, 0};
};

class CZvSmartMapData : public CZvSmartDataItem {
 public:
  explicit CZvSmartMapData(int32_t kind = kSmartKindNone) : CZvSmartDataItem(kind) {}
  float getOrder() const override { return m_display.m_fOrder; }
  float getSubOrder() const override { return m_display.m_fSubOrder; }
  // The posture content that moves the camera to the item: its first two
  // geometry coordinates as the overview area.
  virtual qtk::shared_ptr<vitrel::Variants> buildPostureMsgContent(uint32_t engineId, const std::string& placemarkId,
                                                                   int32_t postureAttr, bool flag);

  std::unordered_map<std::string, std::string> m_mapEvents;
  std::unordered_map<std::string, std::string> m_mapSmartEvents;
  std::unordered_map<std::string, std::string> m_mapProperties;
  std::string m_strPlacemarkId;
  std::string m_strFeatureCode;
  std::string m_strExtInfo;
  std::string m_strSecondaryId;
  SmartDisplayRecord m_display;
  int64_t m_nStyleKey = 0;
  int32_t m_nStyleState = 0;
  SmartGeometryPtr m_pGeometry;
  SmartBox m_bbox;
  bool m_bClickable = true;
  uint16_t m_nDisplayFlag = 0;
  std::string m_strText;
  std::string m_strExtra[3];
};

// A weather scene of a weather package: its scene id and weather codes.
struct SmartWeatherScene {
  int64_t sceneId = 0;
  std::vector<int32_t> weatherCodes;
};

// Kind 1: a configuration scene or a package of scenes.
class CZvSmartSceneConfigData : public CZvSmartMapData {
 public:
  CZvSmartSceneConfigData() : CZvSmartMapData(kSmartKindSceneConfig) {}
  // Whether the scene shows at `zoom` in `viewRect`: always when it is
  // always shown, else inside its zoom range with bounds that overlap the
  // view (touching edges do not).
  bool isShownIn(int32_t zoom, const vitrel::Rectd& viewRect) const;

  int64_t m_nCurSceneId = 0;
  int32_t m_nNumberValue = 0;
  int32_t m_nIntegerValue = 0;
  int32_t m_nZoom = 0;
  int32_t m_nMinZoom = 3;
  int32_t m_nMaxZoom = 20;
  std::string m_strKey;
  std::vector<vitrel::SmartPtr<CZvSmartSceneConfigData>> m_vecSubScenes;
  bool m_bPackage = false;
  std::string m_strName;
  bool m_bAlwaysShow = false;
  double m_geoBounds[4] = {0.0, 0.0, 0.0, 0.0};
  int32_t m_nBoundsValue = 0;
  bool m_bBoundsFlag = false;
  int32_t m_nWeatherKind = 0;
  std::vector<SmartWeatherScene> m_vecSceneItems;
  std::map<int32_t, int32_t> m_mapOrdered;
  vitrel::Rectd m_rcBounds;
  std::string m_strPost;
  std::atomic<int32_t> m_nPending{0};
};

// One entry of a template animation: its kind and id.
class SmartAnimationEntry : public vitrel::RefCounted {
 public:
  static constexpr int32_t kKindObject = 1;
  int32_t kind = 0;
  int32_t id = 0;
};

// Kind 41: a template animation and the objects it drives.
class CZvSmartMapAnimationData : public CZvSmartDataItem {
 public:
  // Draws a second fresh id for the animation.
  CZvSmartMapAnimationData();

  void addTarget(const std::string& name) { m_vecTargets.push_back(name); }
  // Erases the first entry equal to `name`.
  void removeTarget(const std::string& name);
  const std::vector<std::string>& getTargets() const { return m_vecTargets; }
  // Whether an entry of kind 1 has `id`.
  bool hasEntry(int32_t id) const;
  void addEntries(const std::vector<vitrel::SmartPtr<SmartAnimationEntry>>& entries);
  void setParam(const std::string& name, double value) { m_mapParams[name] = value; }

  std::vector<std::string> m_vecTargets;
  std::vector<vitrel::SmartPtr<SmartAnimationEntry>> m_vecEntries;
  uint32_t m_nAnimId;
  std::string m_strName;
  int32_t m_nAnimKind = 0;
  int32_t m_nDuration = 1000;
  int32_t m_nStartOffset = 0;
  int32_t m_nRepeatCount = 1;
  int32_t m_nDelay = 0;
  int32_t m_nRepeatMode = 0;
  int32_t m_nCurve = 6;
  std::unordered_map<std::string, double> m_mapParams;
  int32_t m_nStatus = 4;
  int32_t m_nFillMode = 2;
};

// Kind 37: a heat point filed under its heat-style key.
class CZvSmartMapHeatPointData : public CZvSmartMapData {
 public:
  CZvSmartMapHeatPointData() : CZvSmartMapData(kSmartKindHeatPoint) {}
  uint64_t m_nHeatStyleKey = 0;
  int32_t m_nWeight = 0;
};

}  // namespace smartmap
