/*
 * Keeps a map from tile to POI ids in step with the host's messages and answers, label by label,
 * whether a point label is hidden. LaneAvoidBlock owns the one running filter and decides by the
 * message's stage whether to update, replace or drop it. The label service gets only a raw pointer
 * to that filter, so registering and removing it must stay inside the filter's lifetime. Buildings
 * take a separate path: they are hidden when a tile is stored and shown when it is dropped, if a
 * hiding service exists.
 */
#include "map_modules/framework/view/collision/lane_avoid_label_filter.h"

#include <unordered_set>

#include "glyph/label_base/base_label_item.h"
#include "labels/manager/labels_manager.h"
#include "labels/scene/label_scene.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "render/system/technique.h"

namespace veld {

namespace {
constexpr const char* kLaneAvoidTag = "laneavoid";
}  // namespace

LaneAvoidBuildingHider* FindLaneAvoidBuildingHider(vitrel::Framework* framework) {
  // The registry keeps the service alive while the framework lives.
  return vitrel::ServiceTable(framework).Find(kLaneAvoidBuildingHiderService).Get();
}

CZvMapLaneAvoidLabelFilter::~CZvMapLaneAvoidLabelFilter() {}

// True means hide. The scan covers the ids of all stored tiles until one matches, so its cost for
// a label that stays visible grows with the whole list.
bool CZvMapLaneAvoidLabelFilter::Filter(BaseLabelItem* label) {
  if (label == nullptr || label->kind != kLabelKindPoint) return false;
  const int64_t id = static_cast<int64_t>(label->GetPoiId());
  for (const auto& tile : m_avoidTiles) {
    for (int64_t poi : tile.second) {
      if (poi == id) return true;
    }
  }
  return false;
}

// With tiles 1 and 2 stored and a message listing 2 and 3, tile 1 is shown and erased, 2 is left
// alone, and 3 is stored and its buildings hidden. An empty list drops every tile. Without a
// hiding service the POI ids are still kept up to date.
void CZvMapLaneAvoidLabelFilter::UpdateLaneAvoidInfo(vitrel::Framework* framework, const MsgDataLaneAvoidInfo& info) {
  VELD_LOGI(kLaneAvoidTag, "[this=%p]handleTask for avoid poiIds, buildingids", static_cast<void*>(this));
  LaneAvoidBuildingHider* hider = FindLaneAvoidBuildingHider(framework);
  if (!m_avoidTiles.empty()) {
    std::unordered_set<int64_t> listed;
    for (const LaneAvoidTile& tile : info.tiles) listed.insert(tile.tileId);
    for (auto it = m_avoidTiles.begin(); it != m_avoidTiles.end();) {
      if (listed.count(it->first) != 0) {
        ++it;
        continue;
      }
      // Comes before the erase, which ends the iterator the tile id is read from.
      if (hider != nullptr) hider->showBuildings(it->first, kLaneAvoidHideSource, kLaneAvoidHideReason);
      it = m_avoidTiles.erase(it);
    }
  }
  for (const LaneAvoidTile& tile : info.tiles) {
    // Also covers a tile listed twice in one message: the first entry wins, and its buildings are
    // hidden once.
    if (m_avoidTiles.count(tile.tileId) != 0) continue;
    m_avoidTiles.emplace(tile.tileId, tile.poiIds);
    if (hider != nullptr) {
      hider->hideBuildings(tile.tileId, tile.buildingIds, kLaneAvoidHideSource, kLaneAvoidHideReason);
    }
  }
}

void CZvMapLaneAvoidLabelFilter::clearLaneAvoidInfo(vitrel::Framework* framework) {
  if (m_avoidTiles.empty()) return;
  LaneAvoidBuildingHider* hider = FindLaneAvoidBuildingHider(framework);
  if (hider == nullptr) return;
  for (const auto& tile : m_avoidTiles) hider->showBuildings(tile.first, kLaneAvoidHideSource, kLaneAvoidHideReason);
  m_avoidTiles.clear();
}

}  // namespace veld

// ---------------------------------------------------------------------------
// LaneAvoidBlock

namespace veld {

LaneAvoidBlock::~LaneAvoidBlock() { VELD_LOGI("lifecycle", "[this=%p]~LaneAvoidBlock", static_cast<void*>(this)); }

bool LaneAvoidBlock::apply(vitrel::Framework* framework, const MsgDataLaneAvoidInfo& info) {
  if (info.stage == kLaneAvoidStageUpdate && m_filter != nullptr) {
    m_filter->UpdateLaneAvoidInfo(framework, info);
    return true;
  }
  // Reached by a start, a stop, or an update with no filter running; that last one matches neither
  // branch below and returns false.
  LabelsManager* service = FindViewLabelsManager(framework);
  if (service == nullptr) return false;
  bool changed = false;
  if ((info.stage == kLaneAvoidStageStart || info.stage == kLaneAvoidStageStop) && m_filter != nullptr) {
    // Removed from the service before it is destroyed, or the service would keep a dangling
    // pointer. As a start also passes here, its new filter begins with no tiles and takes fresh
    // POI ids even for tiles the old one had.
    service->Filters().RemoveFilter(m_filter.get());
    m_filter->clearLaneAvoidInfo(framework);
    m_filter.reset();
    changed = true;
  }
  if (info.stage == kLaneAvoidStageStart) {
    m_filter = std::make_unique<CZvMapLaneAvoidLabelFilter>();
    // Filled before it is registered, so the service never holds a filter that lacks the message's
    // tiles.
    m_filter->UpdateLaneAvoidInfo(framework, info);
    service->Filters().AddFilter(m_filter.get());
    changed = true;
  }
  return changed;
}

void LaneAvoidBlock::release(vitrel::Framework* framework) {
  if (m_filter == nullptr) return;
  // A missing label service doesn't stop the teardown: the filter is still cleared and destroyed.
  if (LabelsManager* service = FindViewLabelsManager(framework)) service->Filters().RemoveFilter(m_filter.get());
  m_filter->clearLaneAvoidInfo(framework);
  m_filter.reset();
}

}  // namespace veld
