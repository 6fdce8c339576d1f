/*
 * Opens the card of the point item nearest to the camera for a limited time, shows the items it
 * refers to, and closes them again later. SelectCameraNear must run before AutoPop on the same
 * context: it closes what has run out and leaves an index into the candidates, which therefore
 * must not be reordered in between. AutoPopState outlasts the frame and spaces the pops; its limit
 * and interval are refreshed by AutoPop, so the selection step works with the values last stored
 * there.
 */
#include "smartmap/filters/smart_pop.h"

#include <cjson/cJSON.h>

#include "smartmap/dynamic_scene.h"
#include "smartmap/filters/smart_rank.h"
#include "smartmap/smart_log.h"

namespace smartmap {
namespace expression {

namespace {

// The card of an item: its component when that is a card that reports to
// the smart map.
SmartCardPlacement* CardOf(DynamicSceneApi* api, const veld::MapData& item,
                           std::shared_ptr<veld::MapComponent>& holder) {
  // The returned pointer does not own the card. The caller's holder keeps the component alive and
  // must last as long as the pointer is used.
  if (api == nullptr) return nullptr;
  holder = api->GetComponent(static_cast<int32_t>(item.getObjectId()));
  if (!holder || holder->getKind() != veld::kComponentKindStandardCard) return nullptr;
  return dynamic_cast<SmartCardPlacement*>(holder.get());
}

std::vector<std::string> ReferencesOf(const veld::MapData& item) {
  // The type check must come first, because the cast below is valid only for point items.
  if (item.GetType() != veld::kMapDataPoint) return {};
  const veld::MapDataTable& properties = static_cast<const veld::PointData&>(item).properties;
  auto found = properties.find(kHighlightProperty);
  if (found == properties.end() || found->second.empty()) return {};
  return HighlightReferences(found->second);
}

}  // namespace

// An id can pop once while it stays in the popped set, and the set's size is held against the
// limit. A last time of 0 means no pop yet. With an interval of 30000 and a pop at 10000, the next
// is possible from 40001.
bool AutoPopState::canPop(const std::string& id, int64_t now) const {
  return static_cast<int64_t>(m_setPoppedIds.size()) < m_nMaxPops && id != m_strLastPopId &&
         m_setPoppedIds.count(id) == 0 && (m_nLastPopTime == 0 || now - m_nLastPopTime > m_nInterval);
}

// Both time tests are strict: for a pop at 10000 and an interval of 30000 it shows through 39999,
// and at exactly 40000 it neither shows nor allows another pop.
bool AutoPopState::isShowing(const std::string& id, int64_t now) const {
  return id == m_strLastPopId && m_nLastPopTime > 0 && now - m_nLastPopTime < m_nInterval;
}

// Drops the previous pop's highlights, so it has to run before AutoPop inserts the new ones.
void AutoPopState::recordPop(const std::string& id, int64_t now) {
  m_nLastPopTime = now;
  m_strLastPopId = id;
  m_setPoppedIds.insert(id);
  m_bNewPop = true;
  m_setHighlightIds.clear();
}

// The last id, its time and the popped set stay, so a cancelled pop still counts toward the limit
// and the waiting time.
void AutoPopState::cancelPop() {
  m_bCancelled = true;
  m_setHighlightIds.clear();
}

std::vector<std::string> HighlightReferences(const std::string& json) {
  std::vector<std::string> ids;
  cJSON* root = cJSON_ParseWithLength(json.data(), json.size());
  // Text that does not parse gives an empty list, the same as text without references.
  if (root == nullptr) return ids;
  const cJSON* refs = cJSON_GetObjectItemCaseSensitive(root, kHighlightRefs);
  if (cJSON_IsArray(refs)) {
    const cJSON* ref = nullptr;
    cJSON_ArrayForEach(ref, refs) {
      const cJSON* id = cJSON_GetObjectItemCaseSensitive(ref, kHighlightId);
      const cJSON* action = cJSON_GetObjectItemCaseSensitive(ref, kHighlightAction);
      // A missing member comes back as null, which the cJSON type checks answer with false, so
      // incomplete entries are skipped. The accepted ids are copied because their text is freed
      // with the tree.
      if (!cJSON_IsString(id) || id->valuestring == nullptr || id->valuestring[0] == '\0') continue;
      if (!cJSON_IsNumber(action) || action->valueint != kHighlightShow) continue;
      ids.emplace_back(id->valuestring);
    }
  }
  cJSON_Delete(root);
  return ids;
}

bool SelectCameraNear::evaluate(EvaluateContext& context) {
  if (context.m_vecFilteredObjs.empty() || m_pExpr == nullptr || context.m_pSceneApi == nullptr) return false;
  if (m_pExpr->m_eOpType == EXPR_OP_IN && context.m_pServices != nullptr && context.m_pPopState != nullptr) {
    EvaluateServices& view = *context.m_pServices;
    AutoPopState& pops = *context.m_pPopState;
    const int64_t now = view.frameTimeMs();
    // A last select time of 0 means there was none, and it never counts as aged.
    const bool selectAged = pops.m_nLastSelectTime > 0 && now - pops.m_nLastSelectTime > pops.m_nInterval;
    float bestDistance = -1.0f;
    int32_t bestIndex = -1;
    for (size_t i = 0; i < context.m_vecFilteredObjs.size(); ++i) {
      veld::MapData& item = *context.m_vecFilteredObjs[i];
      if (item.GetType() != veld::kMapDataPoint) continue;
      if (!pops.isShowing(item.placemarkId, now)) {
        std::shared_ptr<veld::MapComponent> holder;
        SmartCardPlacement* card = CardOf(context.m_pSceneApi, item, holder);
        // A card opened by other means (popped but not autoPopped) stays open. One that is not
        // popped but has a nonzero style state is hidden without changing its state; only an
        // automatic pop is reset as well.
        if (card != nullptr && item.styleState != 0 && (!item.popped || item.autoPopped)) {
          card->setCardDisplay(false);
          if (item.autoPopped) {
            item.styleState = 0;
            item.popped = false;
            item.autoPopped = false;
            pops.cancelPop();
            SMART_LOGI("[this=%p]cancelPoping card placemarkID: %s \n", static_cast<void*>(this),
                       item.placemarkId.c_str());
          }
        }
        for (const std::string& id : ReferencesOf(item)) {
          // The map is keyed by data key, not placemark id, so it is scanned in full, and several
          // items may match one id.
          for (auto& entry : context.m_mapAllItems) {
            veld::MapData& referenced = *entry.second;
            if (referenced.placemarkId != id) continue;
            // References of an item popped by other means stay visible until the last selection
            // has aged past the interval.
            if (item.popped && !item.autoPopped && !selectAged) continue;
            referenced.SetShow(false);
            if (referenced.autoPopped) {
              referenced.popped = false;
              referenced.autoPopped = false;
            }
            SMART_LOGI("[this=%p]cancelPoping skeleton placemarkID: %s \n", static_cast<void*>(this), id.c_str());
          }
        }
      }
      const veld::MapDataPoint& at = static_cast<const veld::PointData&>(item).position;
      double distance = 0.0;
      // An item without a distance cannot be chosen, but the closing work above has already been
      // done for it.
      if (!view.cameraDistance(at.x, at.y, at.z, distance)) continue;
      const float d = static_cast<float>(distance);
      // A negative best means no distance yet. The strict comparison lets the earlier candidate
      // win a tie.
      if (bestDistance < 0.0f || bestDistance > d) {
        bestDistance = d;
        bestIndex = static_cast<int32_t>(i);
      }
    }
    if (bestIndex >= 0 && bestIndex < static_cast<int32_t>(context.m_vecFilteredObjs.size())) {
      context.m_nCameraNearIndex = bestIndex;
    }
  }
  // Without a new nearest item, or with an operator other than "in", this answers from the index
  // already in the context.
  return context.m_nCameraNearIndex >= 0;
}

bool AutoPop(EvaluateContext& context) {
  if (context.m_vecFilteredObjs.empty() || context.m_pServices == nullptr || context.m_pPopState == nullptr) {
    return false;
  }
  EvaluateServices& view = *context.m_pServices;
  AutoPopState& pops = *context.m_pPopState;
  // The zoom is truncated before the comparison: 16.9 counts as 16 and fails a minimum of 17.
  if (view.isAutoPopBlocked() || static_cast<int32_t>(view.zoomLevel()) < view.autoPopMinZoom()) return false;
  // canPop below reads these two values, so they must be refreshed before it is asked.
  pops.m_nMaxPops = view.autoPopCount();
  pops.m_nInterval = view.autoPopInterval();
  const int32_t index = context.m_nCameraNearIndex;
  const int32_t count = static_cast<int32_t>(context.m_vecFilteredObjs.size());
  if (index < 0 || index >= count) {
    SMART_LOGI("[this=%p]setAutoPop failed cameraMearIndex: %d, filteredObjs count: %d \n",
               static_cast<void*>(&context), index, count);
    return false;
  }
  veld::MapData& item = *context.m_vecFilteredObjs[static_cast<size_t>(index)];
  if (context.m_pSceneApi == nullptr) return false;
  const int64_t now = view.frameTimeMs();
  // Having nothing to open is not a failure: true lets a cull filter go on to its next rules,
  // whereas false would end its walk.
  if (item.GetType() != veld::kMapDataPoint || !pops.canPop(item.placemarkId, now) || item.popped) return true;
  std::shared_ptr<veld::MapComponent> holder;
  // Without a card no pop is recorded, so the limit and the waiting time are unaffected, yet the
  // references below are still shown.
  if (SmartCardPlacement* card = CardOf(context.m_pSceneApi, item, holder)) {
    SmartStyleUpdate update;
    update.targetId = static_cast<int32_t>(item.getObjectId());
    update.styleState = kStyleStatePopped;
    update.popped = 1;
    update.autoPopped = 1;
    context.m_pSceneApi->ApplyItemUpdate(update);
    card->setCardDisplay(true);
    card->setAutoPop(true);
    pops.recordPop(item.placemarkId, now);
    const veld::MapDataPoint& at = static_cast<const veld::PointData&>(item).position;
    SMART_LOGI("[this=%p]setAutoPop card placemarkID: %s, lonlat: [%f, %f], curTime: %ld \n",
               static_cast<void*>(&context), item.placemarkId.c_str(), at.x, at.y, static_cast<long>(now));
  }
  // Only ids found among the frame's items are remembered as highlights. Marking those items
  // autoPopped lets SelectCameraNear reset them when it hides them.
  for (const std::string& id : ReferencesOf(item)) {
    for (auto& entry : context.m_mapAllItems) {
      veld::MapData& referenced = *entry.second;
      if (referenced.placemarkId != id) continue;
      referenced.SetShow(true);
      referenced.popped = true;
      referenced.autoPopped = true;
      pops.m_setHighlightIds.insert(id);
    }
  }
  return true;
}

}  // namespace expression
}  // namespace smartmap
