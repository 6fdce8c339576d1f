// The heat layer of smart-map scenes: during culling the scene's heat
// controller collects the visible heat points of the current level into a
// collector, grouped by heat style, and looks up each style's parameters
// (radius, height, colour gradient) in the view's heat styles at the
// current zoom. The layout pass of the heat node draws and empties it.
//
// Threads: the view's logic frame (culling fills, layout empties, in that
// order); no lock.
#pragma once

#include <stdint.h>

#include <memory>
#include <unordered_map>
#include <vector>

#include "smartmap/smart_heat_item.h"

namespace vitrel {
class Framework;
}  // namespace vitrel

namespace maco {
class StyleFileRecord;
class StyleManager;
class StyleTable;
}  // namespace maco

namespace smartmap {

// The boolean engine parameter that switches heat drawing on.
inline constexpr int32_t kBoolStateHeatLayer = 78;
// The layout node of heat drawing: child 381 of node 60.
inline constexpr int32_t kHeatLayoutParentId = 60;
inline constexpr int32_t kHeatLayoutNodeId = 381;
// The style type of heat styles in the map style.
inline constexpr int32_t kHeatStyleType = 9;
// The data type of heat tiles.
inline constexpr int32_t kHeatDataType = 9;
// The offscreen intensity target's side and the gradient stops drawn.
inline constexpr int32_t kHeatTargetSide = 256;
inline constexpr size_t kHeatDrawnStops = 8;

// Heat items by style key (main key in the upper 32 bits, sub key in the
// lower).
using HeatItemMap = std::unordered_map<int64_t, std::vector<vitrel::SmartPtr<CZvSmartMapHeatItem>>>;

struct HeatPoint {
  float x = 0.0f;
  float y = 0.0f;
  // The item's weight, bit for bit.
  uint32_t weightBits = 0;
};

struct HeatStop {
  float red = 0.0f;
  float green = 0.0f;
  float blue = 0.0f;
  float position = 0.0f;
};

// One style's drawing parameters and the bounds of its collected points.
struct HeatParameter {
  double m_dMinX = 3.4028234663852886e38;
  double m_dMinY = 3.4028234663852886e38;
  double m_dMaxX = 0.0;
  double m_dMaxY = 0.0;
  float m_fHeight = 0.0f;
  float m_fRadius = 0.0f;
  float m_styleA[3] = {1.0f, 0.0f, 1.0f};
  float m_styleB[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  std::vector<HeatStop> m_vecStops;
  float m_styleC = 1.0f;
};

// A gradient stop of a heat style: a position, a packed ARGB colour and an
// intensity (the colour is scaled by 2 to its power).
struct HeatStyleStop {
  float position = 0.0f;
  uint32_t argb = 0;
  float intensity = 0.0f;
};

// The heat style of one zoom level.
struct HeatStyleLevel {
  int32_t radius = 0;
  int32_t height = 0;
  float styleA[3] = {1.0f, 0.0f, 1.0f};
  std::vector<HeatStyleStop> stops;
  float styleB[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float styleC = 1.0f;
};

// Where heat styles come from (the view's map style).
class HeatStyleSource {
 public:
  virtual ~HeatStyleSource() = default;
  // The style of `key` at `level`; false when the map style has none.
  virtual bool heatStyle(int64_t key, int32_t level, HeatStyleLevel& out) = 0;
};

// The heat styles of the map style the view shows: a style key's main and
// sub key name a heat record (style kind 9) of the view's current style,
// and the record's item of a level is that level's style. The style is
// asked through the view's user parameters at each look-up (none before
// they are installed or after they are gone); the records found are kept
// until the view shows another style. Logic thread only.
class CZvSmartHeatMapStyles : public HeatStyleSource {
 public:
  explicit CZvSmartHeatMapStyles(vitrel::Framework* framework);
  ~CZvSmartHeatMapStyles() override;

  bool heatStyle(int64_t key, int32_t level, HeatStyleLevel& out) override;

 private:
  maco::StyleManager* currentStyle() const;

  vitrel::Framework* m_framework;
  // The style the records were found in: the manager, its contents (a mode
  // switch refills the same manager) and their version. The table is held
  // so that its address cannot come back for other contents.
  const maco::StyleManager* m_builtFrom = nullptr;
  std::shared_ptr<const maco::StyleTable> m_builtTable;
  uint64_t m_builtVersion = 0;
  // Style key -> its record (null: the style has none).
  std::unordered_map<int64_t, vitrel::SmartPtr<maco::StyleFileRecord>> m_records;
};

class CZvSmartHeatCollector {
 public:
  CZvSmartHeatCollector();
  ~CZvSmartHeatCollector();

  void setStyles(HeatStyleSource* styles) { m_styles = styles; }
  // Erases every style's points of `level`.
  void dropLevel(int32_t level);
  // The visible items of each style as points of `level`; a style seen for
  // the first time takes its parameters from the styles at `view.zoom`.
  void collect(int32_t level, const HeatItemMap& items, const SmartHeatView& view);
  // Fills `param` from the style of `key` at `zoom` (truncated).
  void CollectStyle(int64_t key, float zoom, HeatParameter& param);
  void clear();

  const std::unordered_map<int64_t, std::unordered_map<int32_t, std::vector<HeatPoint>>>& points() const {
    return m_points;
  }
  const std::unordered_map<int64_t, HeatParameter>& parameters() const { return m_parameters; }
  // The points of a style over all levels.
  size_t pointCount(int64_t key) const;

 private:
  HeatStyleSource* m_styles = nullptr;
  std::unordered_map<int64_t, std::unordered_map<int32_t, std::vector<HeatPoint>>> m_points;
  std::unordered_map<int64_t, HeatParameter> m_parameters;
};

// A heat grid of the frame: its data type and heat items.
struct HeatGridView {
  int32_t dataType = 0;
  const HeatItemMap* items = nullptr;
};

class CZvSmartHeatRenderController {
 public:
  // `collector` is the heat node's (null: nothing is collected).
  explicit CZvSmartHeatRenderController(CZvSmartHeatCollector* collector = nullptr);
  ~CZvSmartHeatRenderController();

  void setCollector(CZvSmartHeatCollector* collector) { m_collector = collector; }
  CZvSmartHeatCollector* collector() const { return m_collector; }
  // Remembers the framework and takes the collector of its heat node (child
  // 381 of node 60 of its layout tree); without that node nothing is
  // collected.
  void init(vitrel::Framework* framework);
  // The frame's heat at the framework's camera: its zoom (the level is its
  // integer part), float engine parameter 10 as the margin scale and
  // boolean parameter 78 as the switch. Nothing before `init`.
  void collectHeat(const std::vector<HeatGridView>& grids);
  // The frame's heat: the level's old points go; with heat drawing on
  // (`heatOn`), the heat grids' visible items are collected.
  void collectHeat(int32_t level, bool heatOn, const std::vector<HeatGridView>& grids, const SmartHeatView& view);

 private:
  CZvSmartHeatCollector* m_collector;
  vitrel::Framework* m_framework = nullptr;
};

// The stop's colour: each channel / 255, scaled by 2 to the intensity
// unless that is within 1e-8 of 0.
HeatStop HeatStopColour(const HeatStyleStop& stop);

}  // namespace smartmap
