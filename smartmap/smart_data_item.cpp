/*
 * Implements the package records that need more than plain storage: ids drawn at construction, the
 * camera posture content built from an item's geometry, the visibility test of a scene
 * configuration, and the target and entry lists of a template animation.
 */
#include "smartmap/smart_data_item.h"

#include <algorithm>

#include "render/base/log.h"
#include "render/system/technique.h"
#include "smartmap/smart_log.h"

namespace smartmap {

CZvSmartDataItem::CZvSmartDataItem(int32_t kind) : m_nId(vitrel::NextUniqueId()), m_nKind(kind) {}

qtk::shared_ptr<vitrel::Variants> CZvSmartMapData::buildPostureMsgContent(uint32_t engineId,
                                                                          const std::string& placemarkId,
                                                                          int32_t postureAttr, bool flag) {
  SmartCoordinates points;
  collectCoordinates(m_pGeometry.Get(), points);
  qtk::shared_ptr<vitrel::Variants> content = BuildPostureContent(engineId, placemarkId, postureAttr, points, flag);
  // Missing coordinates are logged as 0, so one point (5, 7) prints as (5, 7, 0, 0); the size
  // checks keep the indexing in range.
  SMART_LOGI("[this=%p]engineID = %u, placemarkID = %s, nPostureAttr = %d, overviewArea = (%f, %f, %f, %f)",
             static_cast<void*>(this), engineId, m_strPlacemarkId.c_str(), postureAttr,
             points.size() > 0 ? points[0].x : 0.0, points.size() > 0 ? points[0].y : 0.0,
             points.size() > 1 ? points[1].x : 0.0, points.size() > 1 ? points[1].y : 0.0);
  return content;
}

bool CZvSmartSceneConfigData::isShownIn(int32_t zoom, const vitrel::Rectd& viewRect) const {
  if (m_bAlwaysShow) return true;
  // Both zoom limits are inclusive: with the defaults 3 and 20, zoom 20 can pass and 21 cannot.
  return m_nMinZoom <= zoom && zoom <= m_nMaxZoom && m_rcBounds.Intersects(viewRect);
}

CZvSmartMapAnimationData::CZvSmartMapAnimationData()
    : CZvSmartDataItem(kSmartKindAnimation), m_nAnimId(vitrel::NextUniqueId()) {}

void CZvSmartMapAnimationData::removeTarget(const std::string& name) {
  auto found = std::find(m_vecTargets.begin(), m_vecTargets.end(), name);
  // Removes one occurrence: taking "a" from [a, b, a] leaves [b, a]. An unknown name changes
  // nothing.
  if (found != m_vecTargets.end()) m_vecTargets.erase(found);
}

bool CZvSmartMapAnimationData::hasEntry(int32_t id) const {
  for (const auto& entry : m_vecEntries) {
    if (entry && entry->kind == SmartAnimationEntry::kKindObject && entry->id == id) return true;
  }
  return false;
}

void CZvSmartMapAnimationData::addEntries(const std::vector<vitrel::SmartPtr<SmartAnimationEntry>>& entries) {
  // Shares the entry objects and keeps duplicates and nulls, which is why hasEntry tests for null.
  // `entries` must not be m_vecEntries itself, as a vector cannot insert its own range.
  m_vecEntries.insert(m_vecEntries.end(), entries.begin(), entries.end());
}

}  // namespace smartmap
