/*
 * Keeps the scene's components in a map by id and decides for each frame which of them are shown.
 * Cull tests every component, refreshes styles and hands the visible ones to the sink;
 * CollectScreenCards gathers the screen cards that Cull leaves out. Hit tests, layer attachment
 * and label collection work on the lists these two passes filled last, so they see nothing until a
 * pass has run. Collision collection writes a visibility flag on the items that the next Cull
 * reads. Style and selection changes are only noted when they arrive and take effect in the next
 * Cull.
 */
#include "smartmap/scene_component_manager.h"

#include <math.h>

#include <algorithm>

#include "map_modules/components/map_standard_card_component.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/framework_service_keys.h"
#include "render/framework/scenes/scene_api.h"

namespace smartmap {

namespace {

// Values of an update that mean "leave this field alone". Rank and placement are floating point,
// so they are compared within a tolerance rather than for equality.
constexpr float kRankNoChange = -1.0f;
constexpr double kRankTolerance = 1e-8;
constexpr double kPlacementTolerance = 1e-4;
constexpr uint8_t kFlagNoChange = 255;

// Applies a partial update: a field that holds its no-change value is skipped. For `shown`, 255
// keeps the flag, 0 hides the item and any other value shows it. An order key of 0 or an empty id
// text likewise means no change, so neither can be set this way.
void ApplyToItem(veld::MapData* item, const SmartStyleUpdate& update) {
  if (!update.idText.empty()) item->placemarkId = update.idText;
  if (update.styleState != -1) item->styleState = update.styleState;
  if (update.shown != kFlagNoChange) item->SetShow(update.shown != 0);
  if (update.visible != kFlagNoChange) item->showFlag2 = update.visible != 0;
  if (update.popped != kFlagNoChange) item->popped = update.popped != 0;
  if (update.autoPopped != kFlagNoChange) item->autoPopped = update.autoPopped != 0;
  if (update.orderKey != 0) item->setSortKey(update.orderKey);
  // Only points take a rank. An update rank of 2.5 lies 3.5 away from -1 and is written; a rank of
  // -1 gives a distance of 0 and is skipped.
  if (item->GetType() == veld::kMapDataPoint && fabs(update.rank - kRankNoChange) > kRankTolerance) {
    item->rank = update.rank;
  }
  // One coordinate away from zero is enough, so (0, 0, 5) moves the item while (0, 0, 0) counts as
  // no placement.
  const bool placed = fabs(update.placement[0]) > kPlacementTolerance ||
                      fabs(update.placement[1]) > kPlacementTolerance ||
                      fabs(update.placement[2]) > kPlacementTolerance;
  if (!placed) return;
  const veld::MapDataPoint at{update.placement[0], update.placement[1], update.placement[2]};
  if (item->GetType() == veld::kMapDataPoint) static_cast<veld::PointData*>(item)->position = at;
  if (item->GetType() == veld::kMapDataLottie) static_cast<veld::LottieData*>(item)->position = at;
}

}  // namespace

// Answers -1 for a layer key without a row; Cull and AttachToLayer then attach nothing.
int32_t SceneLayoutNodeId(int32_t layerKey) {
  for (const SceneLayerNode& row : kSceneLayerNodes) {
    if (row.layerKey == layerKey) return row.nodeId;
  }
  return -1;
}

// Front-to-back order: higher priority first, then higher sort key. Priority 3 with key 1 comes
// before priority 2 with key 9. Equal components answer false both ways, as the standard sorts
// require, and a component without an item counts as priority 0 and key 0.
bool DrawsBefore(const veld::MapComponent* a, const veld::MapComponent* b) {
  const veld::MapData* da = a->getData();
  const veld::MapData* db = b->getData();
  const int32_t layerA = da != nullptr ? da->priority : 0;
  const int32_t layerB = db != nullptr ? db->priority : 0;
  if (layerA != layerB) return layerA > layerB;
  const uint64_t orderA = da != nullptr ? da->getSortKey() : 0;
  const uint64_t orderB = db != nullptr ? db->getSortKey() : 0;
  return orderA > orderB;
}

// Stores the component under `id`, replacing the one already there. A null component gives -1 and
// leaves an existing entry untouched. Takes m_lock, so it must not be called with the lock held.
int32_t SceneComponentManager::RegisterComponent(int32_t id, std::shared_ptr<veld::MapComponent> component) {
  if (!component) return -1;
  std::shared_ptr<veld::MapComponent> previous;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    std::shared_ptr<veld::MapComponent>& slot = m_components[id];
    previous = std::move(slot);
    slot = std::move(component);
  }
  // The replaced component goes outside the lock.
  return id;
}

size_t SceneComponentManager::size() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_components.size();
}

// A component without an item is never visible, so code that works on the visible list may use
// getData() without a null check.
bool SceneComponentManager::IsVisible(veld::MapComponent* component, float zoom) const {
  const veld::MapData* item = component->getData();
  return item != nullptr && item->show && item->showFlag2 && component->isInView(zoom);
}

// Refreshes the style when the manager's style changed, when the item has just come into view,
// when it is selected, or when the whole zoom level changed. m_selection and m_forceUpdate are
// overwritten for each component and must be set before UpdateStyleData so that they describe the
// component being updated.
void SceneComponentManager::UpdateComponent(veld::MapComponent* component, bool zoomChanged) {
  veld::MapData* item = component->getData();
  bool force = m_styleChanged;
  if (item != nullptr && !item->shownOnce) {
    force = true;
    item->shownOnce = true;
  }
  m_selection = kSelectionNone;
  // The empty key is excluded because it would otherwise match every item whose own selection key
  // is empty.
  if (item != nullptr && !m_selectedKey.empty() && m_selectedKey == item->selectionKey) {
    force = true;
    m_selection = kSelectionSelected;
  }
  m_forceUpdate = force;
  if (force || zoomChanged) component->UpdateStyleData(item != nullptr ? item->styleState : 0);
}

// The frame's main pass. Under the lock it informs all components of the frame, rebuilds the
// visible list with its id sum and refreshes styles; after that it attaches the visible components
// to their layers.
void SceneComponentManager::Cull(const SceneCullInputs& inputs) {
  const bool styleKeyChanged = inputs.styleKey != m_lastStyleKey;
  if (styleKeyChanged) m_lastStyleKey = inputs.styleKey;
  // Zoom changes are noticed by whole levels: going from 14.2 to 14.9 stays at 14, while reaching
  // 15.0 counts as a change. Visibility still uses the exact zoom.
  const int32_t zoom = static_cast<int32_t>(inputs.zoom);
  const bool zoomChanged = zoom != m_lastZoom;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_visibleIdSum = 0;
    m_visible.clear();
    for (const auto& entry : m_components) {
      veld::MapComponent* component = entry.second.get();
      component->onFrame(inputs.framework);
      if (styleKeyChanged) component->onStyleKeyChanged();
      veld::MapData* item = component->getData();
      if (!IsVisible(component, inputs.zoom)) {
        // Clearing the flag makes UpdateComponent force a refresh when the item appears again,
        // which makes up for zoom changes it missed while hidden.
        if (item != nullptr) item->shownOnce = false;
        continue;
      }
      // Screen cards are gathered by CollectScreenCards instead. IsVisible has passed at this
      // point, so the item is not null.
      if (component->getKind() == veld::kComponentKindStandardCard && item->priority == kScreenCardLayer) continue;
      m_visibleIdSum += item->getObjectId();
      m_visible.push_back(entry.second);
    }
    // A style change reaches hidden components too, since the flag is cleared below and they would
    // not hear of it later. A zoom change alone only concerns the visible ones.
    if (m_styleChanged) {
      for (const auto& entry : m_components) UpdateComponent(entry.second.get(), zoomChanged);
    } else {
      for (const auto& component : m_visible) UpdateComponent(component.get(), zoomChanged);
    }
    m_lastZoom = zoom;
    m_styleChanged = false;
    m_selectedKeyChanged = false;
  }
  if (m_sink == nullptr) return;
  m_sink->beginAttach();
  for (const auto& component : m_visible) {
    // A component whose layer has no node is not attached, but it stays in the visible list and
    // can still be hit.
    const int32_t node = SceneLayoutNodeId(component->getData()->priority);
    if (node >= 0) m_sink->attachComponent(node, component);
  }
}

// A target id of -1 or an id without a component is ignored. For a group the update goes to its
// direct members and the group's own item stays as it is.
void SceneComponentManager::ApplyItemUpdate(const SmartStyleUpdate& update) {
  if (update.targetId == -1) return;
  std::shared_ptr<veld::MapComponent> component = GetComponent(update.targetId);
  veld::MapData* item = component ? component->getData() : nullptr;
  if (item == nullptr) return;
  if (item->GetType() == veld::kMapDataGroup) {
    for (const veld::MapDataPtr& member : static_cast<veld::GroupData*>(item)->children) {
      if (member) ApplyToItem(member.Get(), update);
    }
    return;
  }
  ApplyToItem(item, update);
}

void SceneComponentManager::RemoveComponent(int32_t id) {
  // Declared before the lock, so it is destroyed after it: the removed components are released
  // once m_lock is free.
  std::vector<std::shared_ptr<veld::MapComponent>> released;
  std::lock_guard<std::mutex> lock(m_lock);
  auto found = m_components.find(id);
  if (found == m_components.end()) return;
  veld::MapData* item = found->second->getData();
  // An area brings the ids of its border lines, a line surface the id of its attached surface.
  // These were registered as separate entries and have to go with their owner.
  std::vector<int32_t> children;
  if (item != nullptr && item->GetType() == veld::kMapDataArea) {
    for (const veld::MapDataPtr& child : static_cast<veld::AreaData*>(item)->children) {
      if (child) children.push_back(static_cast<int32_t>(child->getObjectId()));
    }
  } else if (item != nullptr && item->GetType() == veld::kMapDataLineSurface) {
    const veld::MapDataPtr& attached = static_cast<veld::LineSurfaceData*>(item)->attached;
    if (attached) children.push_back(static_cast<int32_t>(attached->getObjectId()));
  }
  released.push_back(std::move(found->second));
  m_components.erase(found);
  for (int32_t child : children) {
    auto entry = m_components.find(child);
    // A child may already be gone, for instance when a group took over its component.
    if (entry == m_components.end()) continue;
    released.push_back(std::move(entry->second));
    m_components.erase(entry);
  }
}

// The caller gets its own reference, so the component stays alive after the lock is released even
// if its entry is removed meanwhile.
std::shared_ptr<veld::MapComponent> SceneComponentManager::GetComponent(int32_t id) {
  std::lock_guard<std::mutex> lock(m_lock);
  auto found = m_components.find(id);
  return found != m_components.end() ? found->second : std::shared_ptr<veld::MapComponent>();
}

veld::MapDataPtr SceneComponentManager::GetItemOfComponent(int32_t id) {
  std::shared_ptr<veld::MapComponent> component = GetComponent(id);
  return component ? veld::MapDataPtr(component->getData()) : veld::MapDataPtr();
}

// Sets the item's show flag, which the next Cull reads. Hiding either the ripples or the raindrop
// component switches both effect flags off; showing one does not switch them on here.
void SceneComponentManager::SetComponentVisible(int32_t id, bool visible) {
  std::shared_ptr<veld::MapComponent> component = GetComponent(id);
  if (!component) return;
  if (veld::MapData* item = component->getData()) item->SetShow(visible);
  // Only the effect component being hidden switches its effect off; other
  // components leave the view's effect parameters alone.
  const int32_t kind = component->getKind();
  const bool effect = kind == veld::kComponentKindRipples || kind == veld::kComponentKindRaindrop;
  if (visible || !effect || m_framework == nullptr || m_framework->GetStateMachine() == nullptr) return;
  m_framework->GetStateMachine()->SetBool(kBoolStateRipplesEffect, false);
  m_framework->GetStateMachine()->SetBool(kBoolStateRaindropEffect, false);
}

// Adds to `out` without clearing it, and an entry with the same id is overwritten. Screen cards do
// not appear, because Cull keeps them out of the visible list.
void SceneComponentManager::CollectLabelComponents(
    std::unordered_map<int32_t, std::shared_ptr<veld::MapComponent>>& out) {
  std::lock_guard<std::mutex> lock(m_lock);
  for (const auto& component : m_visible) {
    const int32_t kind = component->getKind();
    if (kind != veld::kComponentKindPoint && kind != veld::kComponentKindStandardCard) continue;
    const veld::MapData* item = component->getData();
    out[item != nullptr ? static_cast<int32_t>(item->getObjectId()) : 0] = component;
  }
}

namespace {

// The label scene's operations as code outside the label scene finds them.
constexpr vitrel::ServiceKey<SceneApi> kLabelSceneOperationsService{vitrel::ServiceSlot::kLabelSceneOperations};

// Declared early because HitTest uses it ahead of its definition below; unnamed namespace blocks
// of one source file are the same namespace.
bool IsScreenCard(const veld::MapComponent& component);

}  // namespace

// Looks up the label scene's exist operation by name and calls it with the card's label pointer.
// Anything that prevents a clear yes, such as a card without a label, an unknown operation, a
// failed call or an answer of another type, counts as no.
bool LabelSceneHoldsCardLabel(SceneApi& labels, const veld::MapComponent& card) {
  const auto* standard = dynamic_cast<const veld::MapStandardCardComponent*>(&card);
  veld::BaseLabelItem* label = standard != nullptr ? standard->getLabelItem() : nullptr;
  if (label == nullptr) return false;
  static const std::string kName(kLabelExistOperation);
  const int32_t id = labels.FindId(SceneApi::kInputOutput, kName);
  if (id == SceneApi::kInvalidId) return false;
  vitrel::Variants in;
  vitrel::Value value;
  value.SetPointer(label);
  in.Add(value);
  vitrel::Variants out;
  if (labels.Call(SceneApi::kInputOutput, id, &in, &out) != SceneApi::kCallOk || out.Count() == 0) return false;
  // The answer is a one-byte boolean.
  const vitrel::Value* answer = out.Get(0);
  if (answer == nullptr || answer->GetKind() != vitrel::kValueBool || answer->GetSize() != 1) return false;
  const void* data = answer->Data();
  return data != nullptr && *static_cast<const uint8_t*>(data) != 0;
}

// Answers the item of the frontmost component that is hit, or null. Screen cards go into the list
// first and the sort is stable, so on equal priority and sort key a screen card wins over a scene
// component.
veld::MapDataPtr SceneComponentManager::HitTest(vitrel::Framework* framework, int32_t pickId, float x, float y) {
  vitrel::SmartPtr<SceneApi> labels = vitrel::ServiceTable(framework).Find(kLabelSceneOperationsService);
  std::lock_guard<std::mutex> lock(m_lock);
  std::vector<std::shared_ptr<veld::MapComponent>> candidates = m_screenCards;
  candidates.insert(candidates.end(), m_visible.begin(), m_visible.end());
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const auto& a, const auto& b) { return DrawsBefore(a.get(), b.get()); });
  for (const auto& candidate : candidates) {
    if (!candidate->hitTest(framework, pickId, x, y)) continue;
    // A screen card that is hit but whose label the label scene does not hold is passed over, and
    // the search goes on behind it. Without the label service the hit alone decides.
    if (labels && IsScreenCard(*candidate) && !LabelSceneHoldsCardLabel(*labels, *candidate)) continue;
    return veld::MapDataPtr(candidate->getData());
  }
  return veld::MapDataPtr();
}

// Tests only the zoom range, so an item hidden by its show flags is still returned.
veld::MapDataPtr SceneComponentManager::GetItemIfInRange(vitrel::Framework* framework, int32_t id, float zoom) {
  if (framework == nullptr) return veld::MapDataPtr();
  std::shared_ptr<veld::MapComponent> component = GetComponent(id);
  if (!component || !component->isInView(zoom)) return veld::MapDataPtr();
  return veld::MapDataPtr(component->getData());
}

namespace {

bool IsScreenCard(const veld::MapComponent& component) {
  const veld::MapData* item = component.getData();
  return component.getKind() == veld::kComponentKindStandardCard && item != nullptr &&
         item->priority == kScreenCardLayer;
}

// Whether a component takes part in collision; always-shown items are
// made visible and stay out.
bool IsCollisionCandidate(veld::MapComponent& component, vitrel::Framework* framework) {
  // This check also writes: showFlag2 set here decides in the next Cull whether the item is
  // visible. The hide check comes first, so it overrides alwaysShown.
  veld::MapData* item = component.getData();
  if (item == nullptr || !item->show) return false;
  if (component.hideCheck(framework)) {
    item->showFlag2 = false;
    return false;
  }
  if (item->alwaysShown) {
    item->showFlag2 = true;
    return false;
  }
  return component.CanCollision(framework);
}

}  // namespace

void SceneComponentManager::CollectCollisionCandidates(vitrel::Framework* framework,
                                                       std::vector<std::shared_ptr<veld::MapComponent>>& out) {
  std::lock_guard<std::mutex> lock(m_lock);
  for (const auto& entry : m_components) {
    veld::MapComponent* component = entry.second.get();
    const veld::MapData* item = component->getData();
    // A group is never a candidate itself. Its members are looked up by id, and those without an
    // entry in the map are skipped.
    if (item != nullptr && item->GetType() == veld::kMapDataGroup) {
      for (const veld::MapDataPtr& member : static_cast<const veld::GroupData*>(item)->children) {
        if (!member) continue;
        auto found = m_components.find(static_cast<int32_t>(member->getObjectId()));
        if (found != m_components.end() && IsCollisionCandidate(*found->second, framework)) {
          out.push_back(found->second);
        }
      }
      continue;
    }
    if (!IsScreenCard(*component) && IsCollisionCandidate(*component, framework)) out.push_back(entry.second);
  }
}

// Rebuilds m_screenCards, which HitTest and AttachToLayer read until the next pass, and appends
// the cards' items to `out` front to back without clearing it.
void SceneComponentManager::CollectScreenCards(float zoom, std::vector<veld::MapDataPtr>& out) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_screenCards.clear();
  for (const auto& entry : m_components) {
    veld::MapComponent* component = entry.second.get();
    if (!IsScreenCard(*component)) continue;
    // A card its states hide, or one without its card item, has nothing
    // to show.
    const auto* card = dynamic_cast<const veld::MapStandardCardComponent*>(component);
    if (card == nullptr || card->hiddenByCardState() || card->getCardItem() == nullptr) continue;
    if (!IsVisible(component, zoom)) continue;
    m_screenCards.push_back(entry.second);
  }
  std::stable_sort(m_screenCards.begin(), m_screenCards.end(),
                   [](const auto& a, const auto& b) { return DrawsBefore(a.get(), b.get()); });
  for (const auto& card : m_screenCards) out.push_back(veld::MapDataPtr(card->getData()));
}

// Attaches visible components of one item type to the node of the given layer, whatever layer
// their own priority names. For points the screen cards are included. The sink is called with
// m_lock held, so attachComponent must not call back into a method that takes it.
void SceneComponentManager::AttachToLayer(int32_t type, int32_t layerKey) {
  const int32_t node = SceneLayoutNodeId(layerKey);
  if (node < 0 || m_sink == nullptr) return;
  std::lock_guard<std::mutex> lock(m_lock);
  if (type == veld::kMapDataPoint) {
    for (const auto& card : m_screenCards) m_sink->attachComponent(node, card);
  }
  for (const auto& component : m_visible) {
    if (component->getData()->GetType() == type) m_sink->attachComponent(node, component);
  }
}

void SceneComponentManager::SetSelectedKey(const std::string& key) {
  // The flag stays set until the next Cull, even if the same key is set again in between.
  if (key != m_selectedKey) m_selectedKeyChanged = true;
  m_selectedKey = key;
}

// The id sum reveals a changed set when the count stays the same: ids 3 and 5 give 8, ids 3 and 6
// give 9. It is no proof of equality, as 2 and 6 also give 8.
void SceneComponentManager::GetVisibleStats(size_t& count, int64_t& idSum) {
  std::lock_guard<std::mutex> lock(m_lock);
  count = m_visible.size();
  idSum = m_visibleIdSum;
}

// The argument replaces the pending flag, so false withdraws a change not yet culled. The lists
// are emptied either way, and hit tests find nothing until they are rebuilt.
void SceneComponentManager::OnStyleChanged(bool changed) {
  m_styleChanged = changed;
  std::lock_guard<std::mutex> lock(m_lock);
  m_screenCards.clear();
  m_visibleIdSum = 0;
  m_visible.clear();
}

}  // namespace smartmap
