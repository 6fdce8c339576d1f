/*
 * Turns a frame's visible heat items into point lists per style and gives each style its drawing
 * parameters. The controller drops the level's old points, then passes each heat grid's items to
 * the collector, which stores points by style and level, widens the style's bounds and asks the
 * style source once per new style. The style source finds records in the view's current map style
 * and caches them until that style changes. Points and parameters stay in the collector until
 * clear(), so whoever draws them must empty it.
 */
#include "smartmap/smart_heat_layer.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <iterator>

#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/param/core_user_parameter.h"
#include "map_base/core/style/style_kinds.h"
#include "map_base/core/style/style_manager.h"
#include "map_base/core/style/style_provider.h"
#include "map_base/core/style/style_record_builders.h"
#include "smartmap/smart_log.h"

namespace smartmap {
namespace {

constexpr float kIntensityEpsilon = 1e-8f;
constexpr float kChannelMax = 255.0f;

// Key 0x0000000500000007 gives 5 here and 7 from SubKey. Going through uint64_t makes the shift of
// a negative key fill with zeros.
uint32_t MainKey(int64_t key) { return static_cast<uint32_t>(static_cast<uint64_t>(key) >> 32); }
uint32_t SubKey(int64_t key) { return static_cast<uint32_t>(static_cast<uint64_t>(key) & 0xFFFFFFFFu); }

}  // namespace

// The alpha byte is not read, and channels may end above 1: argb 0xFF804020 with intensity 1 is
// scaled by 2, so red is 128 / 255 * 2 = 1.004, green 0.502 and blue 0.251.
HeatStop HeatStopColour(const HeatStyleStop& stop) {
  const float scale = fabsf(stop.intensity) <= kIntensityEpsilon ? 1.0f : powf(2.0f, stop.intensity);
  HeatStop out;
  out.red = static_cast<float>((stop.argb >> 16) & 0xFFu) / kChannelMax * scale;
  out.green = static_cast<float>((stop.argb >> 8) & 0xFFu) / kChannelMax * scale;
  out.blue = static_cast<float>(stop.argb & 0xFFu) / kChannelMax * scale;
  out.position = stop.position;
  return out;
}

CZvSmartHeatMapStyles::CZvSmartHeatMapStyles(vitrel::Framework* framework) : m_framework(framework) {
  m_records.max_load_factor(1.0f);
}

CZvSmartHeatMapStyles::~CZvSmartHeatMapStyles() = default;

// Null as soon as one link is missing; a dynamic_cast of a null pointer also yields null, so the
// cast needs no check before it.
maco::StyleManager* CZvSmartHeatMapStyles::currentStyle() const {
  auto* params = dynamic_cast<CoreUserParameter*>(maco::GetCullServices(m_framework));
  const maco::StyleProvider* provider = params != nullptr ? params->GetZoomColorStore().GetStyleProvider() : nullptr;
  return provider != nullptr ? provider->GetCurrentStyle() : nullptr;
}

bool CZvSmartHeatMapStyles::heatStyle(int64_t key, int32_t level, HeatStyleLevel& out) {
  maco::StyleManager* manager = currentStyle();
  if (manager == nullptr) return false;
  std::shared_ptr<const maco::StyleTable> table = manager->GetStyleTable();
  const uint64_t version = manager->GetVersion();
  // The manager's address alone does not show that its contents were refilled, so table and
  // version are compared too. One difference drops all cached records.
  if (manager != m_builtFrom || table != m_builtTable || version != m_builtVersion) {
    m_records.clear();
    m_builtFrom = manager;
    m_builtTable = std::move(table);
    m_builtVersion = version;
  }
  auto found = m_records.find(key);
  if (found == m_records.end()) {
    vitrel::SmartPtr<maco::StyleFileRecord> record = maco::FindStyleFileRecord(
        manager, static_cast<int32_t>(MainKey(key)), static_cast<int32_t>(SubKey(key)), maco::kStyleKindHeat);
    // A null record is stored as well, so a key the style lacks is not searched again until the
    // cache is cleared.
    found = m_records.emplace(key, std::move(record)).first;
  }
  auto* style = dynamic_cast<maco::CMapHeatStyle*>(maco::StyleLevelItemAt(found->second.Get(), level));
  if (style == nullptr) return false;
  out.radius = style->radius;
  out.height = style->height;
  out.styleA[0] = style->weightScale;
  out.styleA[1] = style->lowSlopeAlpha;
  out.styleA[2] = style->topSlopeAlpha;
  // The caller may pass a level filled before; without this its old stops would stay in front of
  // the new ones.
  out.stops.clear();
  for (const maco::HeatGradientStopValue& stop : style->stops) {
    out.stops.push_back(HeatStyleStop{stop.position, stop.color, stop.intensity});
  }
  std::copy(std::begin(style->heightCurve), std::end(style->heightCurve), out.styleB);
  out.styleC = style->alpha;
  return true;
}

CZvSmartHeatCollector::CZvSmartHeatCollector() {
  m_points.max_load_factor(1.0f);
  m_parameters.max_load_factor(1.0f);
  SMART_LOGI("[this=%p]alloc collector:%p", static_cast<void*>(this), static_cast<void*>(this));
}

CZvSmartHeatCollector::~CZvSmartHeatCollector() {
  SMART_LOGI("[this=%p]reaease collector:%p", static_cast<void*>(this), static_cast<void*>(this));
  clear();
}

void CZvSmartHeatCollector::dropLevel(int32_t level) {
  for (auto& style : m_points) style.second.erase(level);
}

void CZvSmartHeatCollector::collect(int32_t level, const HeatItemMap& items, const SmartHeatView& view) {
  for (const auto& style : items) {
    std::vector<HeatPoint>& points = m_points[style.first][level];
    // Must be read before the next line, whose operator[] inserts the key and would make each
    // style look known.
    const bool known = m_parameters.count(style.first) != 0;
    HeatParameter& param = m_parameters[style.first];
    for (const vitrel::SmartPtr<CZvSmartMapHeatItem>& item : style.second) {
      if (!item || !item->IsVisible(view)) continue;
      double x = 0.0;
      double y = 0.0;
      double z = 0.0;
      item->GetWorldPosition(x, y, z);
      HeatPoint point;
      point.x = static_cast<float>(x);
      point.y = static_cast<float>(y);
      static_assert(sizeof(point.weightBits) == sizeof(item->weight), "the weight is carried bit for bit");
      memcpy(&point.weightBits, &item->weight, sizeof point.weightBits);
      points.push_back(point);
      param.m_dMinX = std::min(param.m_dMinX, x);
      param.m_dMinY = std::min(param.m_dMinY, y);
      param.m_dMaxX = std::max(param.m_dMaxX, x);
      param.m_dMaxY = std::max(param.m_dMaxY, y);
    }
    // One look-up per style until clear(), even if no item was visible or the style was not found.
    // CollectStyle leaves the bounds alone, so it can run after they are widened.
    if (!known) CollectStyle(style.first, view.zoom, param);
  }
}

void CZvSmartHeatCollector::CollectStyle(int64_t key, float zoom, HeatParameter& param) {
  // Zoom 15.9 asks for level 15.
  const int32_t level = static_cast<int32_t>(zoom);
  HeatStyleLevel style;
  if (m_styles == nullptr || !m_styles->heatStyle(key, level, style)) {
    SMART_LOGI("[this=%p]style not found. mainkey:%u subKey:%u\n", static_cast<void*>(this), MainKey(key), SubKey(key));
    return;
  }
  param.m_fRadius = static_cast<float>(style.radius);
  param.m_fHeight = static_cast<float>(style.height);
  std::copy(std::begin(style.styleA), std::end(style.styleA), param.m_styleA);
  std::copy(std::begin(style.styleB), std::end(style.styleB), param.m_styleB);
  param.m_styleC = style.styleC;
  param.m_vecStops.clear();
  for (const HeatStyleStop& stop : style.stops) param.m_vecStops.push_back(HeatStopColour(stop));
  // The values are kept all the same: the heat node's layout skips a style whose radius is not
  // above 0, which also covers a style that was not found, while a height of 0 gives a flat grid.
  if (param.m_fRadius <= 0.0f || param.m_fHeight <= 0.0f) {
    SMART_LOGI("[this=%p]mainkey:%u subKey:%u level:%d radius:%f height:%f\n", static_cast<void*>(this), MainKey(key),
               SubKey(key), level, static_cast<double>(param.m_fRadius), static_cast<double>(param.m_fHeight));
  }
}

void CZvSmartHeatCollector::clear() {
  m_points.clear();
  m_parameters.clear();
}

size_t CZvSmartHeatCollector::pointCount(int64_t key) const {
  auto found = m_points.find(key);
  if (found == m_points.end()) return 0;
  size_t count = 0;
  for (const auto& level : found->second) count += level.second.size();
  return count;
}

CZvSmartHeatRenderController::CZvSmartHeatRenderController(CZvSmartHeatCollector* collector) : m_collector(collector) {
  SMART_LOGI("[this=%p]heat ontroller:%p.", static_cast<void*>(this), static_cast<void*>(this));
}

CZvSmartHeatRenderController::~CZvSmartHeatRenderController() {
  SMART_LOGI("[this=%p]reaease heat collector:%p", static_cast<void*>(this), static_cast<void*>(m_collector));
}

void CZvSmartHeatRenderController::collectHeat(int32_t level, bool heatOn, const std::vector<HeatGridView>& grids,
                                               const SmartHeatView& view) {
  if (m_collector == nullptr) return;
  // Comes before the switch is tested, so turning heat off also removes the level's points, and
  // before the loop, so that later grids add to the level instead of replacing it.
  m_collector->dropLevel(level);
  if (!heatOn) return;
  for (const HeatGridView& grid : grids) {
    if (grid.dataType != kHeatDataType || grid.items == nullptr || grid.items->empty()) continue;
    m_collector->collect(level, *grid.items, view);
  }
}

}  // namespace smartmap
