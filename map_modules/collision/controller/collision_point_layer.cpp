/*
 * Turns the items of a point overlay into collision items and writes the collision results back
 * onto them. collectItems walks the overlay, keeps what is registered and unchanged, and builds
 * the rest from a marker or, failing that, from the icon. Where a definition lists anchors, a
 * candidate's slot number is the index into that list, and results name their placement by the
 * same number. applyResults recovers the item's id from its key, finds the definition again and
 * sets visibility, placement and position. Between passes the layer remembers keys that must be
 * rebuilt and the slot last reported for each item.
 */
#include "map_modules/collision/controller/collision_point_layer.h"

#include <math.h>

#include <string>

#include "collision/core/collision_log.h"
#include "collision/mediator/collision_mediator_constants.h"
#include "map_modules/collision/controller/overlay_collision_constants.h"

namespace veld {

using collision::ICollisionItemPtr;
using collision::MapCollisionCandidate;
using collision::MapCollisionCandidateList;
using collision::MapCollisionCandidatePart;
using collision::MapCollisionGlyphSource;
using collision::MapCollisionItem;
using collision::MapCollisionPartResult;
using collision::MapCollisionPointD;
using collision::MapCollisionResult;

namespace {

bool is3DPointItem(const IMapPointOverlayItem& item) {
  const uint64_t type = item.getItemType();
  return type == kPoint3DItemTypeA || type == kPoint3DItemTypeB || type == kPoint3DItemTypeC;
}

// All three coordinates near 0 mean that no position is set. createMarkerCollisionItem refuses
// such an item, and applyResultPosition ignores such a result.
bool isZeroPosition(const MapCollisionPointD& p) {
  return fabs(p.x) <= kPointZeroPositionEpsilon && fabs(p.y) <= kPointZeroPositionEpsilon &&
         fabs(p.z) <= kPointZeroPositionEpsilon;
}

bool isPendingKind(int32_t kind) { return kind == kPointAnchorKindPendingA || kind == kPointAnchorKindPendingB; }

// A float toward zero into int32, saturated (NaN gives 0).
int32_t toInt32(double value) {
  // NaN has to be caught first: it fails both comparisons below and would reach the cast, which is
  // undefined for it.
  if (isnan(value)) return 0;
  if (value >= 2147483647.0) return INT32_MAX;
  if (value <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// A size divided by the scale, truncated toward zero to an unsigned value.
float scaledSize(uint32_t size, float scale) {
  // A scale of about 0 counts as 1, which avoids the division by zero. A size of 101 at scale 2 is
  // 50.5 and becomes 50.
  const double s = fabs(static_cast<double>(scale)) <= kPointZeroScaleEpsilon ? 1.0 : static_cast<double>(scale);
  const double v = static_cast<double>(size) / s;
  if (!(v > 0.0)) return 0.0f;
  // Checked before the cast, since a small scale can push the quotient past what uint32_t holds.
  if (v >= 4294967295.0) return 4294967295.0f;
  return static_cast<float>(static_cast<uint32_t>(v));
}

MapCollisionGlyphSource slotRect(float x, float y, int32_t offsetX, int32_t offsetY, float w, float h, int32_t m1,
                                 int32_t m2, int32_t m3, int32_t m4) {
  // Margins are stored in the order m1, m3, m2, m4.
  MapCollisionGlyphSource r;
  r.anchorX = x;
  r.anchorY = y;
  r.offsetX = offsetX;
  r.offsetY = offsetY;
  r.width = w;
  r.height = h;
  r.left = m1;
  r.right = m3;
  r.top = m2;
  r.bottom = m4;
  return r;
}

// Wraps one rectangle as one candidate. The slot number has to be the anchor's index in the
// definition, because updateCardMarker uses the returned number to look the anchor up.
MapCollisionCandidate slotOf(int32_t anchorIndex, const MapCollisionGlyphSource& rect) {
  MapCollisionCandidate slot;
  slot.slot = anchorIndex;
  slot.offsetX = kPointSlotFraction;
  slot.offsetY = kPointSlotFraction;
  slot.glyphs.push_back(rect);
  return slot;
}

}  // namespace

CollisionDirectionAnchor directionAnchor(int32_t direction) {
  CollisionDirectionAnchor at;
  // An unknown code keeps the default, the bottom-left anchor.
  MapMarkerDirectionAnchor(direction, at.x, at.y);
  return at;
}

// The marker index goes into the upper 32 bits and the guid into the lower: guid 7 with marker 2
// gives 0x200000007. An index of 0 or below adds nothing, so marker 0 and an item without a marker
// share the plain guid as key.
uint64_t makeCollisionItemKey(int32_t guid, int32_t markerIndex) {
  // Through uint32_t first, so that a negative guid does not spread its sign into the marker half:
  // -1 gives 0xFFFFFFFF.
  const uint64_t low = static_cast<uint32_t>(guid);
  if (markerIndex > 0) return (static_cast<uint64_t>(static_cast<uint32_t>(markerIndex)) << 32) | low;
  return low;
}

CollisionPointLayer::CollisionPointLayer(CollisionBaseMediator* mediator, OverlayCollisionDefinitionSource* definitions,
                                         CollisionOverlayFacet* facet)
    : CollisionItemProxy(mediator), m_overlayMediator(definitions), m_facet(facet) {
  m_slotIndexByItem.max_load_factor(1.0f);
}

CollisionPointLayer::~CollisionPointLayer() = default;

// A specific index is returned only if the item has that marker in its current focus state; no
// other marker is tried in its place. The wildcard takes the first hit in the search order, and
// everything else ends at -1.
int32_t CollisionPointLayer::resolveMarkerIndex(const IMapPointOverlayItem& item, int32_t requested) {
  const bool focus = item.isFocus();
  if (requested >= 0 && requested < kPointMarkerCount) return item.hasMarker(requested, focus) ? requested : -1;
  if (requested == kPointMarkerAny) {
    for (int32_t index : kPointMarkerSearchOrder) {
      if (item.hasMarker(index, focus)) return index;
    }
  }
  return -1;
}

int32_t CollisionPointLayer::currentIconId(const IMapPointOverlayItem& item) {
  MapPointIconInfo info;
  if (item.isFocus()) {
    item.getFocusIconInfo(info);
  } else {
    item.getIconInfo(info);
  }
  return info.iconId;
}

// The slot the facet last accepted for this guid, or -1 if it has accepted none. Only
// notifyAnchorDirection writes the map.
int32_t CollisionPointLayer::reportedSlot(int32_t guid) const {
  auto it = m_slotIndexByItem.find(guid);
  return it != m_slotIndexByItem.end() ? it->second : -1;
}

// newIds receives the key of each item that stays, whether kept or built anew, while newItems and
// touchedItems receive only what was built in this pass. Another kind of overlay adds nothing.
void CollisionPointLayer::collectItems(CollisionOverlaySource& overlay, const OverlayCollisionDefinition& definition,
                                       std::unordered_set<uint64_t>& newIds,
                                       collision::ICollisionItemPtrVector& newItems,
                                       std::vector<int32_t>& touchedItems) {
  auto* points = dynamic_cast<CollisionPointOverlaySource*>(&overlay);
  if (points == nullptr) return;
  float priority = 0.0f;
  int32_t secondary = 0;
  // Asked once, before the loop: the items of one definition share these values and differ only by
  // the focus bonus.
  definitionPriority(overlay, priority, secondary);
  const std::unordered_set<uint64_t>& registered = registeredKeys(definition);
  // The set holds bare addresses that are good for this pass alone. It is cleared at both ends so
  // that a later item at a reused address is not mistaken for a focused one.
  m_focusedItems.clear();

  const int32_t count = overlay.itemCount();
  for (int32_t i = 0; i < count; ++i) {
    if (!overlay.itemTakesPart(i)) continue;
    IMapPointOverlayItem* item = points->pointItemAt(i);
    if (item == nullptr) continue;
    const int32_t guid = item->getGuid();
    if (!definition.idRestriction.empty() && definition.idRestriction.count(guid) == 0) continue;
    const int32_t m = resolveMarkerIndex(*item, definition.layer.keyWord);
    const uint64_t key = makeCollisionItemKey(guid, m);
    // Without a marker the item's own dirty flag decides; otherwise it is the flag of that marker
    // in the current focus state.
    const bool changed = m < 0 ? item->isDirty() : item->isMarkerDirty(m, item->isFocus());
    // The existing collision item is kept only if its key is registered, nothing changed and no
    // rebuild is due. The key still goes into newIds, which marks the item as present.
    if (registered.count(key) != 0 && !changed && m_rebuildKeys.count(key) == 0) {
      newIds.insert(key);
      continue;
    }
    bool settled = true;
    ICollisionItemPtr made = createCollisionItem(overlay, i, definition, guid, settled);
    // An item that cannot be built leaves its key out of newIds, so a rebuild note for it is
    // dropped at the end as well.
    if (!made) continue;
    // An unsettled item is used now, but its key is noted so that the next pass builds it again
    // even if no dirty flag is set.
    if (settled) {
      m_rebuildKeys.erase(key);
    } else {
      m_rebuildKeys.insert(key);
    }
    // Has to come before the move below, which empties the pointer.
    setItemOrder(*made, priority, secondary);
    touchedItems.push_back(guid);
    newItems.push_back(std::move(made));
    newIds.insert(key);
  }
  m_focusedItems.clear();
  // Keys of items that went are forgotten with them.
  for (auto it = m_rebuildKeys.begin(); it != m_rebuildKeys.end();) {
    if (newIds.count(*it) == 0) {
      // erase returns the next valid iterator; stepping on from the erased one would be undefined.
      it = m_rebuildKeys.erase(it);
    } else {
      ++it;
    }
  }
}

// Depends on createCollisionItem having run for this item in the same pass, since that is what
// fills the focus set.
void CollisionPointLayer::setItemOrder(MapCollisionItem& item, float priority, int32_t secondary) {
  float x = priority;
  if (m_focusedItems.count(&item) != 0) x += kPointFocusPriorityBonus;
  item.setPriority(toItemPriority(x), secondary);
}

// Tries the marker first and falls back to the icon when no marker item comes back. On return,
// changed is false only for a marker item that has to be built again; an icon item counts as
// settled.
ICollisionItemPtr CollisionPointLayer::createCollisionItem(CollisionOverlaySource& overlay, int32_t index,
                                                           const OverlayCollisionDefinition& definition, int32_t id,
                                                           bool& changed) {
  changed = true;
  auto* points = dynamic_cast<CollisionPointOverlaySource*>(&overlay);
  IMapPointOverlayItem* item = points != nullptr ? points->pointItemAt(index) : nullptr;
  if (item == nullptr) return ICollisionItemPtr();
  bool pending = true;
  ICollisionItemPtr made = createMarkerCollisionItem(*item, definition, id, pending);
  if (made) {
    changed = pending;
  } else {
    made = createIconCollisionItem(*item, definition, id);
  }
  // Recorded by address, because setItemOrder gets only the collision item and cannot ask the
  // overlay item for its focus.
  if (made && item->isFocus()) m_focusedItems.insert(made.Get());
  return made;
}

// A null result tells createCollisionItem to try the icon. The caller passes pending in as true,
// and it turns false when the marker's anchor is not final yet.
ICollisionItemPtr CollisionPointLayer::createMarkerCollisionItem(IMapPointOverlayItem& item,
                                                                 const OverlayCollisionDefinition& definition,
                                                                 int32_t guid, bool& pending) {
  // The definition's flag word names the item category it applies to; items of other categories
  // get no marker item from it.
  if (static_cast<int32_t>(definition.layer.flagWord) != item.getItemCategory()) return ICollisionItemPtr();
  const int32_t m = resolveMarkerIndex(item, definition.layer.keyWord);
  if (m < 0) return ICollisionItemPtr();
  std::vector<double> line;
  item.getLinePoints(line, true, true);
  // The line is a flat run of x, y, z values, so seven numbers make two points and the odd one is
  // dropped. No points at all means the marker sits on a single position.
  const size_t pointCount = line.size() / 3;
  const int32_t templateType = pointCount == 0 ? kPointMarkerTemplate : kPointMarkerLineTemplate;

  const bool focus = item.isFocus();
  MapMarkerAnchorInfo info;
  MapMarkerDirectionMap directions;
  if (!item.getMarkerAnchorInfo(m, focus, info) || !item.getMarkerDirections(m, focus, directions)) {
    // Marked dirty again so that the next pass does not take the item for unchanged while its
    // marker data is not available.
    item.setMarkerDirty(m, focus, true);
    return ICollisionItemPtr();
  }
  const uint32_t itemType = definition.layer.laneItemType;
  ICollisionItemPtr c = vitrel::MakeSmart<MapCollisionItem>(templateType, itemType);
  c->setIdentity(definition.groupId(), definition.layerId(), makeCollisionItemKey(guid, m), definition.layer.keyWord,
                 definition.layer.flagWord);
  c->setEnabled(item.isMarkerVisible(m, focus));
  const bool notFinal = isPendingKind(info.kind);
  if (notFinal) pending = false;
  // Building the item clears the dirty flag, except for a pending anchor, whose flag stays up
  // until the final one arrives.
  item.setMarkerDirty(m, focus, notFinal);
  // The sub-order: the definition's order offset plus the item's order.
  c->setOrderKey(subOrderKey(static_cast<int64_t>(definition.itemValue) + item.getOrderValue()));
  double minLevel = 0.0;
  double maxLevel = 0.0;
  item.getLevelRange(minLevel, maxLevel);
  c->setLevelRange(static_cast<float>(minLevel), static_cast<float>(maxLevel));

  if (pointCount == 0) {
    MapCollisionPointD p;
    // The 3D position is used only if the type is one of the 3D kinds and the getter succeeds; in
    // all other cases the plain position is read.
    if (!(is3DPointItem(item) && item.get3DPosition(p, true))) item.getPosition(p, true, true);
    if (isZeroPosition(p)) {
      // The flag may have been cleared a few steps earlier, so it is raised again here to have the
      // item retried once it has a position.
      item.setMarkerDirty(m, focus, true);
      return ICollisionItemPtr();
    }
    c->setWorldPosition(p.x, p.y, p.z);
  } else {
    std::vector<MapCollisionPointD> positions(pointCount);
    for (size_t i = 0; i < pointCount; ++i) positions[i] = {line[3 * i], line[3 * i + 1], line[3 * i + 2]};
    c->setPositions(positions);
  }
  c->setProjectionMode(kPointProjectionLonLat);
  buildAnchorSlots(*c, itemType, definition.anchors, info, directions);
  return c;
}

// Fills in either the item's own box or a list of candidate rectangles, depending on the item
// type. The marker's size is brought to layout units by its own scale first.
void CollisionPointLayer::buildAnchorSlots(MapCollisionItem& collisionItem, uint32_t collisionItemType,
                                           const std::vector<ItemAnchor>& anchors, const MapMarkerAnchorInfo& info,
                                           const MapMarkerDirectionMap& directions) {
  const float w = scaledSize(info.width, info.scale);
  const float h = scaledSize(info.height, info.scale);
  const float s = m_facet != nullptr ? m_facet->postureScale() : 1.0f;
  collision::MapCollisionPointData* record = collisionItem.getPointData();
  if (record == nullptr) return;
  if (collisionItemType == kPointFixedAnchorItemType) {
    // The marker keeps its own anchor and size: no slots.
    record->ownBoxIncluded = true;
    record->anchorX = info.anchorX;
    record->anchorY = info.anchorY;
    record->width = w;
    record->height = h;
    return;
  }
  // With slots in use the item's own box is a 1 by 1 placeholder that is not counted; the real
  // sizes are in the candidate rectangles.
  record->ownBoxIncluded = false;
  record->anchorX = kPointSlotFraction;
  record->anchorY = kPointSlotFraction;
  record->width = 1.0f;
  record->height = 1.0f;
  MapCollisionCandidateList* lists = collisionItem.getCandidateList(true);
  if (lists == nullptr) return;
  lists->clear();
  MapCollisionCandidatePart part;
  // Without anchors the marker still gets one slot, number 0, at its own anchor and with no
  // margins.
  if (anchors.empty()) {
    collisionItem.setSlotCount(1);
    part.candidates.push_back(slotOf(0, slotRect(info.anchorX, info.anchorY, 0, 0, w, h, 0, 0, 0, 0)));
  } else {
    // The count covers all anchors, even those skipped below for lack of a placement. With three
    // anchors and no placement for the second, the count is 3 and the candidates are slots 0 and
    // 2, so the numbers still match the definition.
    collisionItem.setSlotCount(static_cast<int32_t>(anchors.size()));
    for (size_t j = 0; j < anchors.size(); ++j) {
      const ItemAnchor& anchor = anchors[j];
      auto entry = directions.find(anchor.direction);
      if (entry == directions.end()) continue;
      // Margins are rescaled from the placement's scale to the posture scale: posture 3 and scale
      // 2 give a factor of 1.5, and a margin of 5 becomes 7 after truncation.
      const MapMarkerDirectionPlacement& e = entry->second;
      // A placement of scale 0 keeps its margins unscaled.
      const double factor =
          fabs(static_cast<double>(e.scale)) <= kPointZeroScaleEpsilon ? 1.0 : static_cast<double>(s) / e.scale;
      // The placement offset is stored negated; updateCardMarker negates it again before handing
      // it to the marker.
      part.candidates.push_back(slotOf(
          static_cast<int32_t>(j),
          slotRect(e.x, e.y, -e.offsetX, -e.offsetY, w, h, toInt32(anchor.left * factor),
                   toInt32(anchor.right * factor), toInt32(anchor.top * factor), toInt32(anchor.bottom * factor))));
    }
  }
  lists->push_back(std::move(part));
}

// The fallback for items without a usable marker. It needs an icon id of at least 1 and a texture
// from the facet; without them the item takes no part in this pass.
ICollisionItemPtr CollisionPointLayer::createIconCollisionItem(IMapPointOverlayItem& item,
                                                               const OverlayCollisionDefinition& definition,
                                                               int32_t guid) {
  const int32_t iconId = currentIconId(item);
  if (iconId < 1 || m_facet == nullptr) return ICollisionItemPtr();
  CollisionIconTexture texture;
  if (!m_facet->findIconTexture(iconId, texture)) return ICollisionItemPtr();
  ICollisionItemPtr c = vitrel::MakeSmart<MapCollisionItem>(kPointIconTemplate, kPointIconItemType);
  // The key the item is registered under (the guid's 32 bits), so that its
  // removal finds it whatever the guid's sign.
  c->setIdentity(definition.groupId(), definition.layerId(), makeCollisionItemKey(guid, kPointMarkerAny),
                 kCollisionProxyMarkerIndex, kCollisionProxyItemCategory);
  const float w = static_cast<float>(texture.width);
  const float h = static_cast<float>(texture.height);
  double minLevel = 0.0;
  double maxLevel = 0.0;
  item.getLevelRange(minLevel, maxLevel);
  c->setLevelRange(static_cast<float>(minLevel), static_cast<float>(maxLevel));
  c->setEnabled(item.isItemVisible());
  c->setOrderKey(subOrderKey(static_cast<int64_t>(definition.itemValue) + item.getOrderValue()));
  MapCollisionPointD p;
  item.getDrawPosition(p, true);
  c->setWorldPosition(p.x, p.y, p.z);
  c->setProjectionMode(kPointProjectionLonLat);

  collision::MapCollisionPointData* record = c->getPointData();
  MapCollisionCandidateList* lists = c->getCandidateList(true);
  if (record == nullptr || lists == nullptr) return c;
  record->ownBoxIncluded = false;
  record->anchorX = kPointSlotFraction;
  record->anchorY = kPointSlotFraction;
  record->width = 1.0f;
  record->height = 1.0f;
  lists->clear();
  MapCollisionCandidatePart part;
  // In this mode the definition's anchors are ignored: the part is marked and holds the single
  // slot at the texture's own anchor.
  const bool markAll = definition.rectMode == kCollisionRectModeMarkSlots;
  if (markAll) part.byte = 1;
  if (!markAll && !definition.anchors.empty()) {
    c->setSlotCount(static_cast<int32_t>(definition.anchors.size()));
    for (size_t j = 0; j < definition.anchors.size(); ++j) {
      const ItemAnchor& anchor = definition.anchors[j];
      // An icon has no placements of its own, so the anchor point follows from the direction code
      // alone, and the margins are used unscaled.
      const CollisionDirectionAnchor at = directionAnchor(anchor.direction);
      part.candidates.push_back(slotOf(static_cast<int32_t>(j), slotRect(at.x, at.y, 0, 0, w, h, anchor.left,
                                                                         anchor.right, anchor.top, anchor.bottom)));
    }
  } else {
    c->setSlotCount(1);
    part.candidates.push_back(slotOf(0, slotRect(texture.anchorX, texture.anchorY, 0, 0, w, h, 0, 0, 0, 0)));
  }
  lists->push_back(std::move(part));
  return c;
}

// Each result is handled on its own, so one without a definition or an item does not stop those
// after it. The item is looked up by guid because it may have gone since it was collected.
void CollisionPointLayer::applyResults(CollisionOverlaySource& overlay,
                                       const std::vector<MapCollisionResult>& results) {
  auto* points = dynamic_cast<CollisionPointOverlaySource*>(&overlay);
  if (points == nullptr || m_overlayMediator == nullptr) return;
  for (const MapCollisionResult& r : results) {
    const int32_t groupId = static_cast<int32_t>(r.identity.groupId);
    const int32_t layerId = static_cast<int32_t>(r.identity.layerId);
    // Undoes makeCollisionItemKey: the lower half of 0x200000007 is guid 7. The marker is not
    // taken from the upper half but resolved again from the key word.
    const int32_t guid = static_cast<int32_t>(r.identity.itemId & 0xFFFFFFFFu);
    const OverlayCollisionDefinition* definition =
        m_overlayMediator->findDefinition(groupId, layerId, r.identity.flagWord, r.identity.keyWord);
    // A result whose definition has gone is skipped; the rest of the batch
    // still applies.
    if (definition == nullptr) continue;
    COLLISION_LOGI(
        "[this=%p]guid(%d,%d,%d,%d,%d) mode:%d,dataType:%d,visible:%d,posIdx:%d,"
        "position(%f,%f,%f)",
        static_cast<void*>(this), groupId, layerId, guid, static_cast<int32_t>(r.identity.flagWord), r.identity.keyWord,
        definition->mode, definition->dataType, r.shown ? 1 : 0, r.placementId, r.position.x, r.position.y,
        r.position.z);
    // Such definitions take part in the collision, but their results are only logged and leave the
    // item as it is.
    if (definition->mode == kPointModeNoResults) continue;
    IMapPointOverlayItem* item = points->getItemByGuid(guid);
    // The category is compared again because the result must not be applied to an item that no
    // longer belongs to this definition.
    if (item == nullptr || item->getItemCategory() != static_cast<int32_t>(r.identity.flagWord)) continue;
    applyCollisionVisibility(*item, r);
    applyCardSlots(*item, *definition, r);
    applyResultPosition(*item, r);
  }
}

// For a marker the result applies to that marker alone, and the whole item stays visible while at
// least one of its markers does. Without a marker the result decides for the item directly.
void CollisionPointLayer::applyCollisionVisibility(IMapPointOverlayItem& item, const MapCollisionResult& result) {
  const int32_t m = resolveMarkerIndex(item, result.identity.keyWord);
  bool visible = result.shown;
  if (m >= 0) {
    const bool focus = item.isFocus();
    item.setMarkerCollisionVisible(m, result.shown, focus, true);
    visible = false;
    // Has to follow the update above, since it reads back the flag just written: with one marker
    // hidden and another still shown, the whole stays visible.
    for (int32_t i = 0; i < kPointMarkerCount && !visible; ++i) visible = item.isMarkerCollisionVisible(i, focus);
    item.setMarkerCollisionVisible(kPointMarkerWhole, visible, focus, true);
  }
  item.setCollisionVisible(visible);
}

// Offers each placed slot to the marker first. Only if the marker does not take it is the facet
// told, and then only when the slot differs from the one last reported.
void CollisionPointLayer::applyCardSlots(IMapPointOverlayItem& item, const OverlayCollisionDefinition& definition,
                                         const MapCollisionResult& result) {
  if (definition.anchors.empty()) return;
  const int32_t layerId = static_cast<int32_t>(result.identity.layerId);
  const int32_t guid = static_cast<int32_t>(result.identity.itemId & 0xFFFFFFFFu);
  for (const MapCollisionPartResult& slot : result.primaryParts) {
    if (slot.slot < 0) continue;
    if (updateCardMarker(item, layerId, guid, result.identity.keyWord, definition.dataType, slot, definition.anchors)) {
      continue;
    }
    auto reported = m_slotIndexByItem.find(guid);
    if (reported == m_slotIndexByItem.end() || reported->second != slot.slot) {
      notifyAnchorDirection(item, layerId, guid, slot, definition.anchors);
    }
  }
}

// A result without a position leaves the item where it is. 3D items hold a second position, which
// has to move along with the plain one.
void CollisionPointLayer::applyResultPosition(IMapPointOverlayItem& item, const MapCollisionResult& result) {
  if (isZeroPosition(result.position)) return;
  item.setPosition(result.position, true, false);
  if (is3DPointItem(item)) item.set3DPosition(result.position, true, false);
}

// Returns true only if the marker accepted the placement. False sends applyCardSlots on to the
// notification path, so the early returns are not final.
bool CollisionPointLayer::updateCardMarker(IMapPointOverlayItem& item, int32_t layerId, int32_t itemId,
                                           int32_t markerIdx, int32_t dataType, const MapCollisionPartResult& slot,
                                           const std::vector<ItemAnchor>& anchors) {
  const int32_t i = slot.slot;
  // The slot was numbered when the item was built; the definition's list may be shorter by now, so
  // the index is checked again.
  if (i < 0 || static_cast<size_t>(i) >= anchors.size()) return false;
  const int32_t d = anchors[static_cast<size_t>(i)].direction;
  if (d < 1) return false;
  const bool focus = item.isFocus();
  const int32_t m = resolveMarkerIndex(item, markerIdx);
  // A slot without a rectangle places the marker at offset 0, 0.
  int32_t target[2] = {0, 0};
  if (!slot.glyphs.empty()) {
    // The stored offsets are the placement offset negated.
    target[0] = -slot.glyphs.front().offsetX;
    target[1] = -slot.glyphs.front().offsetY;
  }
  MapPlacementAnimationParams params;
  bool success = false;
  if (dataType == kCollisionDataTypeAnimated) {
    int32_t currentDirection = 0;
    int32_t current[2] = {0, 0};
    item.getMarkerPlacement(m, focus, currentDirection, current);
    // The move is animated only while the direction stays the same and the offset differs; a
    // change of direction is applied without animation parameters.
    if ((current[0] != target[0] || current[1] != target[1]) && currentDirection == d) {
      params[kPointAnimationKey] = kPointAnimationShow;
      // The start offsets are differences with opposite signs on the two axes: from 4, 5 to 10, 20
      // gives x = 6 and y = -15. The cast to 64 bits keeps the subtraction from overflowing.
      params[kPointAnimationFromX] = std::to_string(static_cast<int64_t>(target[0]) - current[0]);
      params[kPointAnimationFromY] = std::to_string(static_cast<int64_t>(current[1]) - target[1]);
    }
    success = item.setMarkerPlacement(m, focus, params, d, target, false);
    COLLISION_LOGI(
        "[this=%p]layerId:%d,itemId:%d,markerIdx:%d,state:%d,curOffset:(%d,%d),offset:(%d,%d),dire:%d,success:%d",
        static_cast<void*>(this), layerId, itemId, markerIdx, focus ? 1 : 0, current[0], current[1], target[0],
        target[1], d, success ? 1 : 0);
    // The focused state gets the same placement in advance, so that the marker does not jump when
    // the item gains focus. Its result does not count towards success.
    if (!focus) item.setMarkerPlacement(m, true, params, d, target, true);
  } else {
    success = item.setMarkerPlacement(m, focus, params, d, target, false);
    COLLISION_LOGI("[this=%p]layerId:%d,itemId:%d,markerIdx:%d,state:%d,dire:%d,success:%d", static_cast<void*>(this),
                   layerId, itemId, markerIdx, focus ? 1 : 0, d, success ? 1 : 0);
  }
  return success;
}

// Tells the facet which direction an icon's anchor now has. True means that the arguments were fit
// to report, not that the facet took them.
bool CollisionPointLayer::notifyAnchorDirection(IMapPointOverlayItem& item, int32_t layerId, int32_t itemId,
                                                const MapCollisionPartResult& slot,
                                                const std::vector<ItemAnchor>& anchors) {
  const int32_t iconId = currentIconId(item);
  if (iconId < 0) return false;
  // Definitions with too few anchors are not reported.
  if (anchors.size() < kPointNotifyMinAnchors) return false;
  const int32_t i = slot.slot;
  if (i < 0 || static_cast<size_t>(i) >= anchors.size()) return false;
  const int32_t direction = anchors[static_cast<size_t>(i)].direction;
  if (direction < 1) return false;
  // The slot is remembered only if the facet accepts it. After a refusal the stored slot still
  // differs, so applyCardSlots tries again with the next result.
  if (m_facet != nullptr && m_facet->notifyAnchorDirection(layerId, itemId, direction, iconId)) {
    m_slotIndexByItem[itemId] = i;
  }
  return true;
}

}  // namespace veld
