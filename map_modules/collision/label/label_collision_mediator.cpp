/*
 * Registers the map's labels with the collision system and turns its results into labels that
 * show, hide or fade. A refresh takes two sets of labels from the labels manager, marks the
 * entries they already have, sweeps away the unmarked ones and then registers labels whose layout
 * state is pending; the order matters, since the fill depends on states the sweep sets. One set is
 * tracked in the label entries, the other in the card entries, which use proxies alone. Delivered
 * results are matched against the manager's current and previous maps, and the previous map is
 * rebuilt last, so that the next refresh can fade labels that dropped out. A point label's result
 * is also stored on its preframe tile, where a later fill reads it as a hint.
 */
#include "map_modules/collision/label/label_collision_mediator.h"

#include <utility>

#include "app/app_clock.h"
#include "collision/core/collision_log.h"
#include "collision/mediator/collision_mediator_constants.h"
#include "collision/preframe/map_preframe_data_source.h"
#include "labels/manager/filters/label_filter_constants.h"
#include "labels/manager/labels_manager.h"
#include "labels/text/label_text.h"

namespace veld {

namespace {

constexpr char kCpuTimeTag[] = "map.cputime";
constexpr char kCollisionTag[] = "collision";

// An item is addressed by group, layer and key together, so the layer passed here must be the one
// the item was registered on. That is why the entries remember their layer.
collision::MapCollisionIdentity RemovalRecord(uint32_t layer, uint64_t key) {
  collision::MapCollisionIdentity id;
  id.groupId = kLabelCollisionGroupId;
  id.layerId = layer;
  id.itemId = key;
  return id;
}

// The records that remove an entry's items: its layer, plus the second
// layer of navigation line labels.
void AppendRemovals(uint64_t key, const LabelCollisionEntry& entry, collision::CollisionItemIdVector* out) {
  // The entry's stored layer is used, not the one the label's style asks for now: after a style
  // change the old item still lies on the old layer.
  out->push_back(RemovalRecord(entry.layer, key));
  if (entry.kind == kLabelKindNaviLine) out->push_back(RemovalRecord(kNaviLineSecondLayerId, key));
}

// Finds the tile under the label's anchor. The result is null without a data source and may be
// null for an anchor outside the known tiles, so callers test it and go on without a hint or a
// stored result.
MapPreframeTileRecord* TileOf(MapPreframeDataSource* preframe, const BaseLabelItem& label) {
  if (preframe == nullptr) return nullptr;
  int32_t x = 0, y = 0;
  label.GetAnchor(&x, &y);
  return preframe->findTileAtWorld(x, y);
}

// The label under key, where the map holds one, lays out again.
void SetLeaving(const BaseLabelHashMap& labels, uint64_t key) {
  auto found = labels.find(key);
  if (found != labels.end() && found->second) found->second->SetLayoutState(kLabelLayoutStateLeave);
}

// Erases the entries of `mark`, handing each to `removed` first. A sweep of
// the unmarked entries also unmarks the kept ones for the next refresh, and
// a label still selected whose items went (its style moved it to another
// layer) registers again in this refresh.
template <typename Removed>
void SweepEntries(LabelCollisionEntryMap& entries, const BaseLabelHashMap& selected, int32_t mark, Removed removed) {
  for (auto it = entries.begin(); it != entries.end();) {
    if (it->second.mark == mark) {
      // The callback runs before the erase because the key and the entry it gets are references
      // into the map.
      removed(it->first, it->second);
      if (mark == kLabelEntryUnmarked) SetLeaving(selected, it->first);
      it = entries.erase(it);
      continue;
    }
    // Only the sweep of unmarked entries resets marks. A sweep for kLabelEntryRemove leaves the
    // other entries as they are.
    if (mark == kLabelEntryUnmarked) it->second.mark = kLabelEntryUnmarked;
    ++it;
  }
}

// The label of a map entry with its collision state refreshed; null when
// there is none or it has no layout to register.
BaseLabelItem* PendingLabel(vitrel::Framework* env, BaseLabelHashMap::value_type& pair) {
  BaseLabelItem* label = pair.second.Get();
  if (label == nullptr) return nullptr;
  // Point labels bring their state up to date first, as that call may change the layout state
  // tested on the next line. The other kinds are judged by the state they already have.
  if (label->kind == kLabelKindPoint) label->RefreshCollisionState(env);
  return label->layout_state == kLabelLayoutStateNone ? nullptr : label;
}

// The entry of `key` taken for the label in this pass (unmarked, on the
// label layer); `existed` tells whether it was there before.
LabelCollisionEntryMap::iterator TakeEntry(LabelCollisionEntryMap& entries, uint64_t key, const BaseLabelItem& label,
                                           bool* existed) {
  // An entry that exists is reused and its kind and layer are written anew. The layer starts as
  // the label layer; the point label branch of the caller overrides it for styles with their own
  // layer. The iterator is returned so that a caller can erase the entry again when nothing was
  // registered.
  auto found = entries.try_emplace(key);
  *existed = !found.second;
  LabelCollisionEntry& entry = found.first->second;
  entry.kind = label.kind;
  entry.layer = kLabelLayerId;
  entry.mark = kLabelEntryUnmarked;
  return found.first;
}

}  // namespace

LabelCollisionMediator::LabelCollisionMediator(CollisionViewHost* host, vitrel::Framework* env,
                                               std::unique_ptr<LabelCollisionServices> services)
    : CollisionBaseMediator(host),
      m_env(env),
      m_services(std::move(services)),
      m_relayout(std::make_shared<LabelRelayoutQueue>()) {
  m_labelEntries.max_load_factor(1.0f);
  m_cardEntries.max_load_factor(1.0f);
  // The layer definition is kept as a member because setCollisionAttribute changes its type mask
  // later and registers it again with the other values unchanged.
  collision::MapCollisionLayerDefinition& layer = m_labelLayer.layer;
  layer.groupId = kLabelCollisionGroupId;
  layer.layerId = kLabelLayerId;
  layer.laneItemType = kLabelLayerItemType;
  layer.collisionSets = kLabelLayerCollisionSets;
  layer.collisionRule = kLabelLayerCollisionRule;
  layer.priority = kLabelLayerPriority;
  layer.resultType = kLabelLayerResultType;
  m_labelLayer.extraB = kLabelLayerSecondFloat;
  m_labelLayer.flagA = 1;
  m_labelLayer.flagB = 1;
  setName(kLabelMediatorName);
  setKind(kCollisionMediatorKindLabel);
}

LabelCollisionMediator::~LabelCollisionMediator() {
  // No delivery may reach the overrides once this part is gone.
  leaveCollisionSystem();
}

LabelsManager* LabelCollisionMediator::labelsManager() const {
  // Without services there is no manager, so a non-null result also tells the caller that
  // m_services may be used.
  return m_services ? m_services->labelsManager() : nullptr;
}

float LabelCollisionMediator::currentLevel() const {
  CollisionViewHost* host = getView();
  return host != nullptr ? host->getCameraLevel() : 0.0f;
}

// Depends on m_zoomedOut, which is set at a delivery. A refresh between two deliveries therefore
// uses the zoom direction found at the last one.
int32_t LabelCollisionMediator::fadeDuration() const { return m_zoomedOut ? kLabelZoomOutFadeMs : kLabelFadeMs; }

PointLabelProxyParams LabelCollisionMediator::pointProxyParams() const {
  PointLabelProxyParams params;
  if (m_services) {
    int32_t a = 0, b = 0;
    m_services->levelCollisionValues(&a, &b);
    // The level's values are handed on negated: values of 4 and 6 become margins of -4 and -6.
    // Without services the defaults of the params stay.
    params.marginX = -a;
    params.marginY = -b;
  }
  return params;
}

// ---------------------------------------------------------------------------
// Definitions

void LabelCollisionMediator::onDefinitionHook() {
  collision::MapCollisionGroupDefinition group;
  group.groupId = kLabelCollisionGroupId;
  group.secondWord = kLabelGroupSecondWord;
  group.thirdWord = kLabelGroupThirdWord;
  group.flag = kLabelGroupFlag;
  addGroupDefinition(group);
  addLayerDefinition(m_labelLayer.toLayerDefinition());
  // The second layer is a copy of the label layer under another id, so both layers follow the same
  // rules and priority. The group they name is added before them.
  collision::MapCollisionLayerDefinition second = m_labelLayer.toLayerDefinition();
  second.layerId = kNaviLineSecondLayerId;
  addLayerDefinition(second);
}

// Stores or drops a size for the types in the mask, then registers the label layer again with the
// new mask. Type 5 (bits 0 and 2) stores the size under the first key and adds both bits. Dropping
// type 4 afterwards leaves mask 1 and the stored size, because bit 0 is not in 4.
void LabelCollisionMediator::setCollisionAttribute(int32_t state, int32_t type, int32_t size) {
  const uint32_t mask = static_cast<uint32_t>(type);
  // Bit 31 is ignored here, so -1 and 0x7FFFFFFF both count as all types. Such a mask also has bit
  // 0 set, so it writes or erases both keys.
  const bool all = (mask & kLabelSizeMaskAll) == kLabelSizeMaskAll;
  const bool first = (mask & 1u) != 0;
  if (state == kLabelAttributeStateStore) {
    if (all) m_layerSizes[kLabelSizeKeyAll] = size;
    if (first) m_layerSizes[kLabelSizeKeyFirst] = size;
    m_layerTypeMask |= mask;
  } else {
    if (all) m_layerSizes.erase(kLabelSizeKeyAll);
    if (first) m_layerSizes.erase(kLabelSizeKeyFirst);
    m_layerTypeMask &= ~mask;
  }
  m_labelLayer.typeMask = m_layerTypeMask;
  addLayerDefinition(m_labelLayer.toLayerDefinition());
}

// ---------------------------------------------------------------------------
// Registration

void LabelCollisionMediator::traceFill(int64_t startMicros, size_t itemCount) {
  // The flag may also have been set before this fill, so a trace can appear with an item count of
  // 0.
  if (!isDirty()) return;
  collision::CollisionLogPrint(8, kCpuTimeTag, __func__, __LINE__,
                               "[this=%p]collisionTrace end, collisionItemSize:%lu, needUnlimited:%d, cost:%ld",
                               static_cast<void*>(this), static_cast<unsigned long>(itemCount),
                               m_labelEntries.size() > kLabelEntryBacklog ? 1 : 0,
                               static_cast<long>(orvo_app::AppMonotonicMicros() - startMicros));
}

// Registers the pending labels of the first set. Point and line labels become proxies, navigation
// line labels become finished items, and labels with only a new value join one batch. Additions
// are collected during the loop and handed over after it.
void LabelCollisionMediator::fillCollisionItem(MapPreframeDataSource* preframe, BaseLabelHashMap& labels) {
  const int64_t start = orvo_app::AppMonotonicMicros();
  LabelsManager* manager = labelsManager();
  const uint32_t generation = manager != nullptr ? manager->GetGeneration() : 0;
  const PointLabelProxyParams params = pointProxyParams();
  const bool inRange = isInLevelRange();
  collision::ICollisionItemPtrVector items;
  std::vector<collision::MapCollisionItemProxyPtr> proxies;
  collision::CollisionItemIdVector removals;
  std::shared_ptr<collision::MapCollisionItemScaleBatch> values;

  for (auto& pair : labels) {
    const uint64_t key = pair.first;
    BaseLabelItem* label = PendingLabel(m_env, pair);
    if (label == nullptr) continue;
    const int32_t state = label->layout_state;
    // Only the value changed, so the registered item stays and just its value is sent. The entry
    // is not touched either: the refresh has already kept it. The batch is created at the first
    // such label, so a pass without one allocates nothing.
    if (state == kLabelLayoutStateValueOnly) {
      if (!values) {
        values = std::make_shared<collision::MapCollisionItemScaleBatch>();
        values->groupId = kLabelCollisionGroupId;
        values->layerId = kLabelLayerId;
        values->scales.reserve(kLabelValueBatchReserve);
      }
      values->scales.push_back({key, label->GetCollisionValue()});
      label->SetLayoutState(kLabelLayoutStateNone);
      continue;
    }
    bool existed = false;
    const auto found = TakeEntry(m_labelEntries, key, *label, &existed);
    LabelCollisionEntry& entry = found->second;
    switch (label->kind) {
      case kLabelKindLine:
        // Registered in this generation already: the label waits, its
        // layout state kept, for the next generation.
        if (existed && label->data_generation == generation) continue;
        // Recording the generation limits a line label to one registration per generation while
        // its entry lives. With generation 7 stored, a new layout waits until the manager reports
        // 8. If the entry was swept in between, existed is false and the label registers at once.
        label->data_generation = generation;
        proxies.push_back(std::make_shared<LineLabelProxy>(m_env, BaseLabelItemRef(label), m_relayout));
        break;
      case kLabelKindNaviLine: {
        // One snapshot serves both items, so the line and its point set are built from the same
        // state of the label.
        const LabelCollisionSnapshot snapshot = LabelCollisionSnapshot::Take(*label);
        collision::ICollisionItemPtr line = BuildLabelLineItem(*label, snapshot, nullptr);
        if (line) {
          // The line item gets its own mask, since a route's name has to lie on route lines that
          // the usual label mask would make it avoid.
          line->setCollisionMask(kNaviLineCollisionMask);
          items.push_back(line);
        }
        collision::ICollisionItemPtr pointSet = BuildNaviPointSetItem(*label, snapshot);
        if (pointSet) {
          items.push_back(pointSet);
        } else {
          // With no point set this time, one registered by an earlier pass must not stay behind on
          // the second layer.
          removals.push_back(RemovalRecord(kNaviLineSecondLayerId, key));
        }
        if (!line) {
          removals.push_back(RemovalRecord(kLabelLayerId, key));
          if (pointSet) removals.push_back(RemovalRecord(kNaviLineSecondLayerId, key));
          m_labelEntries.erase(found);
        }
        if (!removals.empty()) {
          removeCollisionItems(removals);
          removals.clear();
          setDirty(true);
        }
        break;
      }
      default: {
        // The entry must name the layer of the label's style: markEntries compares it at the next
        // refresh, and the removal uses it as the address.
        if (label->StyleRecord().GetStyleType() == kLabelStyleTypeOwnLayer) entry.layer = kLabelOwnStyleLayerId;
        label->in_level_range = inRange ? 1 : 0;
        auto proxy = std::make_shared<PointLabelProxy>(m_env, BaseLabelItemRef(label), params);
        if (MapPreframeTileRecord* tile = TileOf(preframe, *label)) {
          // A valid result stored by an earlier delivery becomes the proxy's hint, so the
          // placement search can start from where the label last stood. Without a tile or a valid
          // record the proxy keeps its own default.
          auto previous = tile->labels.find(key);
          if (previous != tile->labels.end() && previous->second.valid != 0) {
            proxy->setHint(previous->second.value, previous->second.first, previous->second.second);
          }
        }
        proxies.push_back(std::move(proxy));
        break;
      }
    }
    // Marks the label as handled; the next pass skips it until something sets a layout state
    // again. Line labels that wait for a new generation leave the loop body earlier and so stay
    // pending.
    label->SetLayoutState(kLabelLayoutStateNone);
  }

  const size_t itemCount = items.size() + proxies.size();
  if (!items.empty()) {
    addCollisionItems(items);
    setDirty(true);
  }
  if (!proxies.empty()) {
    fillItemsFromProxies(proxies);
    setDirty(true);
  }
  if (values && !values->scales.empty()) {
    updateItemScales(values);
    setDirty(true);
  }
  traceFill(start, itemCount);
}

// Registers the pending labels of the second set. It differs from fillCollisionItem in that
// navigation lines also go through a line proxy, point labels get no hint from their tile, and a
// label with only a new value is just marked as handled.
void LabelCollisionMediator::fillCardItems(BaseLabelHashMap& labels) {
  LabelsManager* manager = labelsManager();
  const uint32_t generation = manager != nullptr ? manager->GetGeneration() : 0;
  const PointLabelProxyParams params = pointProxyParams();
  std::vector<collision::MapCollisionItemProxyPtr> proxies;
  for (auto& pair : labels) {
    const uint64_t key = pair.first;
    BaseLabelItem* label = PendingLabel(m_env, pair);
    if (label == nullptr) continue;
    const int32_t state = label->layout_state;
    if (state != kLabelLayoutStateValueOnly) {
      bool existed = false;
      LabelCollisionEntry& entry = TakeEntry(m_cardEntries, key, *label, &existed)->second;
      if (label->kind == kLabelKindLine || label->kind == kLabelKindNaviLine) {
        // The rule of one registration per generation holds for plain line labels only; a
        // navigation line label is registered again whenever it is pending.
        if (label->kind == kLabelKindLine && existed && label->data_generation == generation) continue;
        if (label->kind == kLabelKindLine) label->data_generation = generation;
        proxies.push_back(std::make_shared<LineLabelProxy>(m_env, BaseLabelItemRef(label), m_relayout));
      } else {
        if (label->StyleRecord().GetStyleType() == kLabelStyleTypeOwnLayer) entry.layer = kLabelOwnStyleLayerId;
        proxies.push_back(std::make_shared<PointLabelProxy>(m_env, BaseLabelItemRef(label), params));
      }
    }
    label->SetLayoutState(kLabelLayoutStateNone);
  }
  if (!proxies.empty()) {
    registerProxies(proxies);
    setDirty(true);
  }
}

// ---------------------------------------------------------------------------
// Refresh

void LabelCollisionMediator::markEntries(LabelCollisionEntryMap& entries, const BaseLabelHashMap& keys) {
  // With nothing selected no entry may keep its place, so the sweep that follows removes them all.
  if (keys.empty()) {
    for (auto& pair : entries) pair.second.mark = kLabelEntryUnmarked;
    return;
  }
  for (const auto& pair : keys) {
    auto found = entries.find(pair.first);
    if (found == entries.end() || !pair.second) continue;
    const BaseLabelItem& label = *pair.second;
    const bool ownLayer =
        label.kind == kLabelKindPoint && label.StyleRecord().GetStyleType() == kLabelStyleTypeOwnLayer;
    const uint32_t expected = ownLayer ? kLabelOwnStyleLayerId : kLabelLayerId;
    // An entry on the wrong layer stays unmarked although its label is selected. If a point
    // label's style moves it from kLabelLayerId to kLabelOwnStyleLayerId, the sweep removes the
    // old item and sets the label pending, and the fill registers it on the new layer.
    if (found->second.layer == expected) found->second.mark = kLabelEntryKeep;
  }
}

void LabelCollisionMediator::removeLabelEntries(int32_t mark) {
  collision::CollisionItemIdVector removals;
  // m_class0 must still hold this refresh's selection here, because the sweep looks up in it the
  // labels that have to register again.
  SweepEntries(m_labelEntries, m_class0, mark,
               [&removals](uint64_t key, const LabelCollisionEntry& entry) { AppendRemovals(key, entry, &removals); });
  if (!removals.empty()) {
    removeCollisionItems(removals);
    setDirty(true);
  }
}

void LabelCollisionMediator::removeCardEntries(int32_t mark) {
  collision::CollisionProxyIdTable ids;
  SweepEntries(m_cardEntries, m_class1, mark, [&ids](uint64_t key, const LabelCollisionEntry& entry) {
    // Ids are grouped by group and then by layer. No second-layer record is needed for navigation
    // lines, since fillCardItems gives them just the one proxy.
    ids[kLabelCollisionGroupId][entry.layer].push_back(key);
  });
  if (!ids.empty()) {
    forgetProxies(ids);
    setDirty(true);
  }
}

void LabelCollisionMediator::applyRelayouts(LabelsManager& manager) {
  // The queue is shared with the line label proxies, which are given it when they are created.
  // Draining moves their requests into a member buffer; keys the current map no longer holds are
  // ignored.
  m_relayout->drain(&m_relayoutKeys);
  if (m_relayoutKeys.empty()) return;
  const BaseLabelHashMap& current = manager.GetCurrentMap();
  for (uint64_t key : m_relayoutKeys) {
    SetLeaving(current, key);
  }
  m_relayoutKeys.clear();
}

// Brings the registrations in line with the manager's present selection. It stops without touching
// the entries when there is no manager or the manager is not ready, so earlier registrations stay
// in force.
void LabelCollisionMediator::refresh(MapPreframeDataSource* preframe) {
  LabelsManager* manager = labelsManager();
  if (manager == nullptr) return;
  m_firstFrame.store(m_services->isFirstFrame());
  if (!manager->PrepareForCollision(m_env)) return;
  // Relayout requests are applied before the fill so that these labels are already pending when it
  // looks at them.
  applyRelayouts(*manager);
  m_class0.clear();
  m_class1.clear();
  manager->SelectCollisionKeys(m_class0, m_class1);

  markEntries(m_labelEntries, m_class0);
  markEntries(m_cardEntries, m_class1);

  // Labels shown at the last delivery that neither set holds fade out.
  const bool inRange = isInLevelRange();
  const int32_t duration = fadeDuration();
  for (const auto& pair : manager->GetPreviousMap()) {
    // A label that moved from one set to the other is still wanted, so both sets are checked
    // before it is faded.
    if (m_class0.count(pair.first) != 0 || m_class1.count(pair.first) != 0) continue;
    BaseLabelItem* label = pair.second.Get();
    if (label == nullptr) continue;
    if (label->ApplyCollisionResult(false, 0, inRange, kHiddenResultValue)) {
      label->SetLayoutState(kLabelLayoutStateLeave);
      label->SetFadeDuration(duration);
      manager->AddFadingLabel(pair.first, label);
    }
  }

  // The sweeps come before the fills. The entries the fills create are unmarked and would
  // otherwise be removed at once.
  removeLabelEntries(kLabelEntryUnmarked);
  if (m_labelEntries.empty()) manager->ClearLabelItems();
  removeCardEntries(kLabelEntryUnmarked);

  fillCollisionItem(preframe, m_class0);
  fillCardItems(m_class1);
}

// Takes labels that are not shown at the new level off the map at once, without waiting for the
// next delivery. Their entries are marked and swept at the end, so the items of both sets go in
// one batch per set.
void LabelCollisionMediator::onLevelChanged(float level) {
  LabelsManager* manager = labelsManager();
  if (manager == nullptr) return;
  // The level is compared with that of the last delivery, not of the last call. From 16 to 14 the
  // difference is 2 and nothing fades; from 16 to 15 it is 1 and labels fade. Zooming in gives a
  // negative difference and also allows fades.
  const bool largeZoomOut = m_lastDeliveryLevel - level > kLabelLargeZoomOutLevels;
  const bool inRange = isInLevelRange();
  const BaseLabelHashMap& previous = manager->GetPreviousMap();
  std::vector<BaseLabelItemRef> leaving;
  for (int32_t showClass = 0; showClass < 2; ++showClass) {
    LabelCollisionEntryMap& entries = showClass == 0 ? m_labelEntries : m_cardEntries;
    // Labels are gathered first because RemoveShowLabel, called below, changes the shown labels
    // that this loop walks over.
    leaving.clear();
    for (const auto& group : manager->GetShowTree(showClass)) {
      for (const BaseLabelItemRef& label : group.second) {
        if (label && !label->IsShownAtLevel(level)) leaving.push_back(label);
      }
    }
    for (const BaseLabelItemRef& label : leaving) {
      const uint64_t key = label->GetLabelKey();
      // The entry is about to go, so the label is left pending: if a later refresh selects it
      // again, it registers anew.
      label->SetLayoutState(kLabelLayoutStateLeave);
      const bool changed = label->ApplyCollisionResult(false, 0, inRange, kHiddenResultValue);
      if (changed && !largeZoomOut && previous.count(key) != 0) {
        label->SetFadeDuration(kLabelZoomOutFadeMs);
        manager->AddFadingLabel(key, label.Get());
      }
      auto entry = entries.find(key);
      if (entry != entries.end()) entry->second.mark = kLabelEntryRemove;
      manager->RemoveShowLabel(showClass, label.Get());
    }
  }
  removeLabelEntries(kLabelEntryRemove);
  removeCardEntries(kLabelEntryRemove);
}

void LabelCollisionMediator::resetLabelEntries() {
  if (m_labelEntries.empty()) return;
  // With an empty selection the sweep finds no label to set pending. Entries are unmarked between
  // passes, so the sweep removes their items, and the final clear leaves the map empty in any
  // case.
  m_class0.clear();
  removeLabelEntries(kLabelEntryUnmarked);
  m_labelEntries.clear();
}

// ---------------------------------------------------------------------------
// Results

void LabelCollisionMediator::onCollisionResult(const ResultVector& results) {
  // Outside the first frame, the glyphs of labels that won a place are preloaded before the base
  // class takes the results. Hidden results keep their proxies in the table.
  if (!m_firstFrame.load()) {
    GlyphPreloadBatch glyphs;
    const auto& table = getProxyTable();
    std::vector<uint64_t> handled;
    for (const collision::MapCollisionResult& result : results) {
      if (!result.shown) continue;
      auto found = table.find(result.identity.itemId);
      if (found == table.end()) continue;
      auto* proxy = dynamic_cast<LabelCollisionProxy*>(found->second.get());
      if (proxy != nullptr && proxy->collisionLabel() != nullptr) proxy->collisionLabel()->CollectGlyphRuns(&glyphs);
      handled.push_back(result.identity.itemId);
    }
    // Proxies are erased only after the loop, so the labels they hold stay reachable while the
    // glyph runs are collected.
    for (uint64_t id : handled) eraseProxy(id);
    if (glyphs.CharacterCount() != 0) glyphs.Preload();
  }
  CollisionBaseMediator::onCollisionResult(results);
}

bool LabelCollisionMediator::fadeOut(LabelsManager& manager, uint64_t key, BaseLabelItem* label, int32_t durationMs) {
  if (label == nullptr) return false;
  // A false return means there is nothing to fade, so the label is not added to the fading ones.
  // Callers use the result to tell whether the hidden state was taken over.
  if (!label->ApplyCollisionResult(false, 0, isInLevelRange(), kHiddenResultValue)) return false;
  label->SetFadeDuration(durationMs);
  manager.AddFadingLabel(key, label);
  return true;
}

bool LabelCollisionMediator::fadeOutPrevious(LabelsManager& manager, uint64_t key) {
  const BaseLabelHashMap& previous = manager.GetPreviousMap();
  auto found = previous.find(key);
  if (found == previous.end()) return false;
  return fadeOut(manager, key, found->second.Get(), fadeDuration());
}

// Applies one delivery. Keys with a result are erased from the previous map as they are handled,
// so what remains after the loop had no result and fades out.
void LabelCollisionMediator::doProcessCollisionResult(const ResultVector& results, MapPreframeDataSource* preframe) {
  if (results.empty()) return;
  collision::CollisionLogPrint(8, kCpuTimeTag, __func__, __LINE__, "[this=%p]collisionTrace result size:%d",
                               static_cast<void*>(this), static_cast<int>(results.size()));
  collision::CollisionLogPrint(8, kCollisionTag, __func__, __LINE__, "[this=%p]processResult size:%d",
                               static_cast<void*>(this), static_cast<int>(results.size()));
  // Without camera control the delivery is dropped whole: the previous map and the last delivery
  // level stay as they were.
  if (!m_services || !m_services->hasCameraControl()) return;
  LabelsManager* manager = labelsManager();
  if (manager == nullptr) return;
  m_firstFrame.store(m_services->isFirstFrame());
  const float level = currentLevel();
  // This must be set before the first fade below, which takes its duration from it. From level 15
  // to 14.4 the difference is 0.6, so fades last 200 ms; from 15 to 14.6 it is 0.4 and they last
  // 330 ms.
  m_zoomedOut = m_lastDeliveryLevel - level > kLabelZoomOutLevels;
  if (LabelFilter* filter = manager->Filters().FindFilter(veld::kLabelFilterTypePoiSet)) filter->ResetState();
  manager->ClearLabelItems();
  const bool inRange = isInLevelRange();

  const BaseLabelHashMap& current = manager->GetCurrentMap();
  for (const collision::MapCollisionResult& result : results) {
    if (static_cast<int32_t>(result.identity.layerId) == kSkippedResultLayer) continue;
    const uint64_t key = result.identity.itemId;
    const bool visible = result.shown;
    auto found = current.find(key);
    if (found != current.end()) {
      BaseLabelItem* label = found->second.Get();
      if (label == nullptr) {
        fadeOutPrevious(*manager, key);
      } else if (m_labelEntries.count(key) != 0 || m_cardEntries.count(key) != 0) {
        if (visible) {
          BaseLabelItem* chosen = label;
          const BaseLabelHashMap& previous = manager->GetPreviousMap();
          auto before = previous.find(key);
          // Unless the current label is flagged as new, the result goes to the object in the
          // previous map, the one already on screen, so it carries on instead of being replaced.
          if (label->new_label == 0 && before != previous.end() && before->second) {
            // An object of another kind can't take this result. It is dropped from the previous
            // map, and the key gets nothing shown from this result.
            if (before->second->kind != label->kind) {
              manager->ErasePreviousLabel(key);
              continue;
            }
            chosen = before->second.Get();
          }
          // A line label learns the anchor whose glyph run was chosen.
          const int64_t value = chosen->kind == kLabelKindLine ? result.placementId : result.anchorWord;
          chosen->ApplyCollisionResult(true, result.state, inRange, value);
          if (chosen->kind == kLabelKindPoint) {
            if (MapPreframeTileRecord* tile = TileOf(preframe, *chosen)) {
              // Stored under the label's key for fillCollisionItem, which passes value, first and
              // second on as the hint of the next proxy. It reads the record only when valid is
              // set.
              MapPreviousLabelResult& record = tile->labels[key];
              record.value = result.anchorWord;
              record.first = result.secondWord;
              record.second = result.thirdWord;
              record.visible = 1;
              record.valid = 1;
            }
            for (const collision::MapCollisionPartResult& part : result.primaryParts) {
              // Slot -1 stands for a part without a place, so that part is reported as not
              // visible.
              chosen->ApplySubResult(part.resultId, part.slot, part.slot != -1);
            }
          }
          manager->AddShowLabel(chosen);
        } else if (!fadeOutPrevious(*manager, key)) {
          // No previous label faded, so the current one is told directly that it is hidden.
          label->ApplyCollisionResult(false, 0, inRange, kHiddenResultValue);
        }
      }
    } else if (visible) {
      fadeOutPrevious(*manager, key);
    }
    manager->ErasePreviousLabel(key);
  }

  // Labels shown before that no result kept fade out.
  const int32_t duration = fadeDuration();
  for (const auto& pair : manager->GetPreviousMap()) fadeOut(*manager, pair.first, pair.second.Get(), duration);
  // Runs after the last fade, because the loop above still needs the old contents. The new map is
  // what the next refresh and delivery compare against.
  manager->RebuildPreviousMap(m_env);
  // Updated last, and only for a delivery that was applied, so that zoom differences are measured
  // between applied deliveries.
  m_lastDeliveryLevel = level;
}

}  // namespace veld
