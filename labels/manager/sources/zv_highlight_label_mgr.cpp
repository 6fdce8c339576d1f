/*
 * Turns queued route-name groups into line labels and hands them to each frame's label map.
 * Requests only touch the add and remove queues under m_lock; processNaviRouteNameGroup takes both
 * queues and is the step that puts groups into m_RouteNameGroups. A group entering use gets its
 * items through MakeItem, ResetNaviLabelItemStyle remakes those items when the level style
 * changes, and CollectNaviRouteNames places what is there. Groups are told apart by address, and
 * each list holds a group at most once.
 */
#include "labels/manager/sources/zv_highlight_label_mgr.h"

#include <math.h>

#include <algorithm>

#include "glyph/label_base/label_log.h"
#include "labels/line/line_label_factory.h"
#include "labels/route/route_name_constants.h"
#include "labels/route/route_name_log.h"
#include "map_base/core/keys/data_level.h"
#include "render/base/parameter_table.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace veld {

namespace {

// Data type of road labels in the level table; the lowest level names are
// made for.
constexpr uint32_t kRoadLabelDataType = 1;
constexpr int32_t kLowestNameLevel = 3;

bool Contains(const std::vector<NaviRouteNameGroupRef>& list, const NaviRouteNameGroup* group) {
  for (const NaviRouteNameGroupRef& g : list) {
    if (g.Get() == group) return true;
  }
  return false;
}

// Stopping at the first match is enough because a list holds a group once. The list's reference
// goes with the entry, so a caller that uses the group afterwards needs another one.
bool Erase(std::vector<NaviRouteNameGroupRef>* list, const NaviRouteNameGroup* group) {
  for (auto it = list->begin(); it != list->end(); ++it) {
    if (it->Get() == group) {
      list->erase(it);
      return true;
    }
  }
  return false;
}

}  // namespace

CZvHighLightLabelMgr::CZvHighLightLabelMgr(HighLightLabelHost* host) : m_host(host) {
  // Four is a starting size that saves early reallocations, not a limit.
  m_RouteNameGroupsAdd.reserve(4);
  m_RouteNameGroupsDel.reserve(4);
  m_RouteNameGroups.reserve(4);
}

CZvHighLightLabelMgr::~CZvHighLightLabelMgr() {
  // Runs while m_host is still set. The groups in use are then released without the lock, because
  // only the two queues are shared with other threads.
  if (m_host != nullptr) m_host->RemoveLabelsOfType(veld::kNaviRoadNameLabelType);
  for (const NaviRouteNameGroupRef& g : m_RouteNameGroups) g->RemoveNaviRouteNameGroup();
  m_RouteNameGroups.clear();
  std::lock_guard<std::mutex> lock(m_lock);
  for (const NaviRouteNameGroupRef& g : m_RouteNameGroupsAdd) g->RemoveNaviRouteNameGroup();
  for (const NaviRouteNameGroupRef& g : m_RouteNameGroupsDel) g->RemoveNaviRouteNameGroup();
  m_RouteNameGroupsAdd.clear();
  m_RouteNameGroupsDel.clear();
  m_host = nullptr;
}

int32_t CZvHighLightLabelMgr::EngineIdForLog() const { return m_host != nullptr ? m_host->GetEngineId() : 0; }

// Takes m_lock itself, and std::mutex is not recursive, so code that already holds the lock reads
// the vector's size directly, as the log lines do.
size_t CZvHighLightLabelMgr::PendingAdds() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_RouteNameGroupsAdd.size();
}

size_t CZvHighLightLabelMgr::PendingRemoves() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_RouteNameGroupsDel.size();
}

// A group that is already queued also answers true. A waiting removal of the same group is left in
// place: removals are applied first, so remove followed by add ends with the group in use and made
// afresh.
bool CZvHighLightLabelMgr::AddNaviRouteNameGroup(NaviRouteNameGroup* g) {
  if (g == nullptr || g->m_routeCount < 1) return false;
  std::lock_guard<std::mutex> lock(m_lock);
  const bool found = Contains(m_RouteNameGroupsAdd, g);
  if (!found) m_RouteNameGroupsAdd.push_back(NaviRouteNameGroupRef(g));
  // Without a host there is no switch to ask, so the line is written, with engine id 0.
  if (m_host == nullptr || m_host->IsLogOn()) {
    ROUTE_LOGI("[this=%p][engineid=%d]routeNameGroup=%p, m_routeCount%d, groupsCount=%d bFound:%d",
               static_cast<void*>(this), EngineIdForLog(), static_cast<void*>(g), g->m_routeCount,
               static_cast<int32_t>(m_RouteNameGroupsAdd.size()), found ? 1 : 0);
  }
  return true;
}

void CZvHighLightLabelMgr::RemoveNaviRouteNameGroup(NaviRouteNameGroup* g) {
  if (g == nullptr) return;
  std::lock_guard<std::mutex> lock(m_lock);
  const bool log = m_host == nullptr || m_host->IsLogOn();
  if (log) {
    ROUTE_LOGI("[this=%p][engineid=%d]routeNameGroup=%p, m_routeCount%d, m_RouteNameGroupsAdd=%d",
               static_cast<void*>(this), EngineIdForLog(), static_cast<void*>(g), g->m_routeCount,
               static_cast<int32_t>(m_RouteNameGroupsAdd.size()));
  }
  // The entry's reference goes with it: the addition is cancelled.
  const bool wasQueued = Erase(&m_RouteNameGroupsAdd, g);
  if (log) {
    ROUTE_LOGI("[this=%p][engineid=%d]routeNameGroup=%p, m_routeCount%d, m_RouteNameGroupsAdd=%d",
               static_cast<void*>(this), EngineIdForLog(), static_cast<void*>(g), g->m_routeCount,
               static_cast<int32_t>(m_RouteNameGroupsAdd.size()));
  }
  // A cancelled addition queues no removal of its own. An earlier removal stays queued, so remove,
  // add, remove on a group in use still takes it out at the next processing.
  if (wasQueued || Contains(m_RouteNameGroupsDel, g)) return;
  m_RouteNameGroupsDel.push_back(NaviRouteNameGroupRef(g));
  if (log) {
    ROUTE_LOGI("[this=%p][engineid=%d]routeNameGroup=%p, m_routeCount%d, m_RouteNameGroupsDel=%d",
               static_cast<void*>(this), EngineIdForLog(), static_cast<void*>(g), g->m_routeCount,
               static_cast<int32_t>(m_RouteNameGroupsDel.size()));
  }
}

void CZvHighLightLabelMgr::processNaviRouteNameGroup() {
  // The requests of the other threads are taken in one swap; they are
  // applied without the lock, so a host thread queueing a request never
  // waits for the labels of a route to be made.
  std::vector<NaviRouteNameGroupRef> removals;
  std::vector<NaviRouteNameGroupRef> additions;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    removals.swap(m_RouteNameGroupsDel);
    additions.swap(m_RouteNameGroupsAdd);
  }
  bool removed = false;
  const bool log = m_host == nullptr || m_host->IsLogOn();
  for (const NaviRouteNameGroupRef& g : removals) {
    // A removal for a group that is not in use is dropped here and does not set `removed`, so it
    // causes no refresh.
    if (!Contains(m_RouteNameGroups, g.Get())) continue;
    if (log) {
      ROUTE_LOGI("[this=%p][engineid=%d]del routeNameGroup=%p, m_routeCount%d, groupsCount=%d",
                 static_cast<void*>(this), EngineIdForLog(), static_cast<void*>(g.Get()), g->m_routeCount,
                 static_cast<int32_t>(m_RouteNameGroups.size()));
    }
    // The entry's reference goes, but `removals` still holds one, so `g` stays valid for the call
    // below.
    Erase(&m_RouteNameGroups, g.Get());
    g->RemoveNaviRouteNameGroup();
    removed = true;
  }
  for (const NaviRouteNameGroupRef& g : additions) {
    // A group added again while it is in use is made afresh: its old
    // labels go (from the labels manager too) and it keeps one entry.
    if (Erase(&m_RouteNameGroups, g.Get())) {
      g->RemoveNaviRouteNameGroup();
      removed = true;
    }
    // The group gets its entry below even when no label could be made for it, for example without
    // a style, and then still counts for the override flag.
    AddNaviRoadLabel(g.Get());
    // Main groups go to the front, so adding A (main), B and C (main) gives C, A, B.
    if (g->main) {
      m_RouteNameGroups.insert(m_RouteNameGroups.begin(), g);
    } else {
      m_RouteNameGroups.push_back(g);
    }
    if (log) {
      ROUTE_LOGI("[this=%p][engineid=%d]add routeNameGroup=%p, m_routeCount%d, groupsCount=%d",
                 static_cast<void*>(this), EngineIdForLog(), static_cast<void*>(g.Get()), g->m_routeCount,
                 static_cast<int32_t>(m_RouteNameGroups.size()));
    }
  }
  if (m_host == nullptr) return;
  if (removed) {
    // Removal is by type, so the names of groups that stay in use go as well; the next
    // CollectNaviRouteNames puts those that show into the map again.
    m_host->RemoveLabelsOfType(veld::kNaviRoadNameLabelType);
    m_host->RefreshLabelImmediately(veld::kRouteNameRefreshSource);
  }
  m_host->SetRouteNameOverride(!m_RouteNameGroups.empty());
}

// The zoom is cut to a whole level and raised to at least 3 before the table look-up: 16.7 asks
// for 16, 2.9 asks for 3, and a missing host or view counts as zoom 0 and also asks for 3.
int32_t CZvHighLightLabelMgr::DataLevel() const {
  RouteNameView view;
  const float zoom = m_host != nullptr && m_host->ReadRouteNameView(&view) ? view.zoomLevel : 0.0f;
  const int32_t level = std::max(static_cast<int32_t>(zoom), kLowestNameLevel);
  return maco::GetDataLevelRange(kRoadLabelDataType, static_cast<uint32_t>(level));
}

NaviLineLabelItemRef CZvHighLightLabelMgr::MakeItem(NaviRouteNameGroup* g, NaviRouteNameItem* road,
                                                    const veld::LineLabelStyleSetRef& styles,
                                                    const veld::LineLabelLevelStyle* style, int32_t level,
                                                    float textScale, bool flag) {
  // Like the map's own road names, a name with letters other than CJK ones
  // reads along the line by its own glyph advances; CJK names take one
  // glyph per box unless the group lays out every name by its advances. A
  // name the view's fonts cannot measure keeps the boxes.
  LabelClusters* clusters = road->name->GetClusters();
  const bool selfLayout = g->international || (clusters != nullptr && clusters->TotalWidth() > 0 &&
                                               veld::LineLabelNeedsGlyphMetrics(clusters->Units()));
  NaviLineLabelItemRef item = NaviLineLabelItem::GenLineLabelWithStyle(
      m_host->GetFramework(), textScale, flag, road, style, level, selfLayout, m_host->GetTextOptions());
  if (!item) return item;
  // `style` was obtained from this set, so the item keeps a reference to the set along with it.
  item->Style().styleSet = styles;
  item->SetMainRoute(g->main);
  const double product = static_cast<double>(static_cast<float>(road->rank * veld::kNaviFeatureRankScale));
  // A negative or NaN product fails the comparison and gives 0; converting a negative floating
  // value to an unsigned type is undefined. The fraction is cut, so roads whose products share a
  // whole part get the same feature id.
  const uint64_t rankPart = product > 0.0 ? static_cast<uint64_t>(product) : 0;
  item->SetFeatureId(static_cast<int64_t>(veld::kNaviFeatureTag + rankPart));
  item->SetMinZoom(veld::kNaviLabelMinDisplayLevel);
  item->SetMaxZoom(veld::kNaviLabelMaxDisplayLevel);
  item->Style().styleValue1 = styles->value1;
  item->Style().styleValue2 = styles->value2;
  return item;
}

void CZvHighLightLabelMgr::AddNaviRoadLabel(NaviRouteNameGroup* g) {
  if (g == nullptr || g->IsInvalid()) {
    ROUTE_LOGI("[this=%p]routeNameGroup is null", static_cast<void*>(this));
    return;
  }
  if (m_host == nullptr) return;
  vitrel::Framework* framework = m_host->GetFramework();
  // ResetNaviLabelItemStyle forms the same product; the two must agree, or names would change size
  // when they are remade.
  const float textScale = LineLabelEngineFloat(framework, veld::kRouteFloatParamTextScale) *
                          LineLabelEngineFloat(framework, veld::kRouteFloatParamTextScale2);
  const bool flag = LineLabelEngineBool(framework, veld::kRouteBoolParamTextScaleFlag);
  const int32_t level = DataLevel();
  veld::LineLabelStyleSetRef styles = m_host->LookUpNaviRoadStyle(g->styleClass, g->styleSubId);
  if (!styles) {
    ROUTE_LOGI("[this=%p]pNaviRoadStyleRecord is null", static_cast<void*>(this));
    return;
  }
  const veld::LineLabelLevelStyle* style = styles->LevelStyle(level, kLineLabelStyleModeNormal);
  if (style == nullptr) {
    ROUTE_LOGI("[this=%p]pLineStyle is null", static_cast<void*>(this));
    return;
  }
  // By reference, because MakeItem is handed the road's address; ResetNaviLabelItemStyle later
  // asks each item for its road.
  for (NaviRouteNameItem& road : g->roads) {
    if (road.GlyphCount() <= 0) continue;
    // One of the two counts must reach 2: counts of 1 and 2 pass, 1 and 1 are skipped.
    if (road.count2D <= 1 && road.count3D < 2) continue;
    NaviLineLabelItemRef item = MakeItem(g, &road, styles, style, level, textScale, flag);
    if (!item) continue;
    g->items.push_back(item);
    g->fontSize = static_cast<float>(item->GetFontSize());
  }
  // Stable, so roads of equal rank keep the order they have in the group.
  std::stable_sort(g->items.begin(), g->items.end(), NaviRouteNameGroup::CompareByRank);
  ROUTE_LOGI("[this=%p]call refreshLabelImmediately", static_cast<void*>(this));
  m_host->RefreshLabelImmediately(veld::kRouteNameRefreshSource);
}

void CZvHighLightLabelMgr::ResetNaviLabelItemStyle(bool force) {
  ROUTE_LOGI("[this=%p]高亮路名：重置高亮路名, m_RouteNameGroups->m_nLength=%d", static_cast<void*>(this),
             static_cast<int32_t>(m_RouteNameGroups.size()));
  if (m_RouteNameGroups.empty() || m_host == nullptr) return;
  vitrel::Framework* framework = m_host->GetFramework();
  const float textScale = LineLabelEngineFloat(framework, veld::kRouteFloatParamTextScale) *
                          LineLabelEngineFloat(framework, veld::kRouteFloatParamTextScale2);
  const bool flag = LineLabelEngineBool(framework, veld::kRouteBoolParamTextScaleFlag);
  const int32_t level = DataLevel();
  // `level` comes from the frame's view, this one from the labels manager's zoom; the two can
  // differ.
  const int32_t currentLevel = maco::GetDataLevelRange(
      kRoadLabelDataType,
      static_cast<uint32_t>(std::max(static_cast<int32_t>(m_host->GetCurrentZoom()), kLowestNameLevel)));
  for (const NaviRouteNameGroupRef& g : m_RouteNameGroups) {
    if (g->items.empty()) continue;
    veld::LineLabelStyleSetRef styles = m_host->LookUpNaviRoadStyle(g->styleClass, g->styleSubId);
    const veld::LineLabelLevelStyle* style = styles ? styles->LevelStyle(level, kLineLabelStyleModeNormal) : nullptr;
    if (!styles || style == nullptr) {
      ROUTE_LOGI(!styles ? "[this=%p]pNaviRoadStyleRecord is null" : "[this=%p]pLineStyle is null",
                 static_cast<void*>(this));
      // The group stays in m_RouteNameGroups without being erased, since erasing would invalidate
      // this loop's iterators.
      g->RemoveNaviRouteNameGroup();
      continue;
    }
    // Styles are compared by address. A group is left alone only when both levels give the same
    // style and its first item already has it; that item speaks for the group because a pass makes
    // all items with one style.
    if (!force && style == styles->LevelStyle(currentLevel, kLineLabelStyleModeNormal) &&
        g->items[0]->GetLineStyle() == style) {
      continue;
    }
    // Built aside, because each new item takes its road and feature id from the old one.
    std::vector<NaviLineLabelItemRef> next;
    next.reserve(g->items.size());
    for (const NaviLineLabelItemRef& old : g->items) {
      NaviLineLabelItemRef item = MakeItem(g.Get(), old->GetRoad(), styles, style, level, textScale, flag);
      if (!item) continue;
      // Replaces the id MakeItem derived from the rank, so a remade name keeps the identity of the
      // old label.
      item->SetFeatureId(static_cast<int64_t>(old->GetFeatureId()));
      next.push_back(item);
    }
    // The old items go only now that nothing reads them. `next` follows their order, so no new
    // sort is needed, and an empty `next` leaves the font size as it was.
    g->ResetNaviRouteNameGroup();
    g->items = std::move(next);
    if (!g->items.empty()) g->fontSize = static_cast<float>(g->items[0]->GetFontSize());
  }
  ROUTE_LOGI("[this=%p]call refreshLabelImmediately", static_cast<void*>(this));
  m_host->RefreshLabelImmediately(veld::kRouteNameRefreshSource);
}

size_t CZvHighLightLabelMgr::CollectNaviRouteNames(veld::BaseLabelHashMap& labels) {
  if (m_host == nullptr || m_RouteNameGroups.empty()) return 0;
  RouteNameView view;
  if (!m_host->ReadRouteNameView(&view)) return 0;
  const float w = m_host->GetWorldUnitsPerPixel();
  // Every group is prepared before the first one adds labels, all with the same view and scale.
  for (const NaviRouteNameGroupRef& g : m_RouteNameGroups) g->PrepareNaviLineLabelItem(view, w);
  const size_t before = labels.size();
  for (const NaviRouteNameGroupRef& g : m_RouteNameGroups) g->AddNaviRoadLabelToMap(view, labels);
  // The map's growth, so labels that were already there are not counted.
  return labels.size() - before;
}

}  // namespace veld
