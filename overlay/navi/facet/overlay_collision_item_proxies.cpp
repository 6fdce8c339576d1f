/*
 * Turns overlay items into collision items and carries the collision results back to them. A
 * source wraps one overlay and finds its items by index while they are collected and by id when
 * results return, so the id stored in a collision item must be the one the later lookup expects.
 * The Make functions each build one kind of collision item, and the proxies supply the priorities
 * and the handling of results. The group proxy builds one item per member overlay through its
 * sub-proxies, compares the keys with those of the previous pass and sends the mediator just the
 * differences.
 */
#include "overlay/navi/facet/overlay_collision_item_proxies.h"

#include <math.h>

#include <algorithm>

#include "collision/mediator/collision_base_mediator.h"
#include "collision/mediator/collision_mediator_constants.h"
#include "map_modules/components/map_skeleton_component.h"
#include "overlay/arrow/map_arrow_overlay_item.h"
#include "overlay/core/map_base_overlay.h"
#include "overlay/core/map_base_overlay_item.h"
#include "overlay/core/map_group_overlay.h"
#include "overlay/core/map_overlay_item_proxy.h"
#include "overlay/line/map_polyline_overlay_item.h"
#include "overlay/point/map_animation_label_overlay_item.h"
#include "overlay/point/skeleton/map_skeleton_overlay_item.h"

namespace veld {

using collision::CollisionItemIdVector;
using collision::ICollisionItemPtr;
using collision::ICollisionItemPtrVector;
using collision::MapCollisionItem;
using collision::MapCollisionPointF;
using collision::MapCollisionResult;

namespace {

// Reverses the cast in NewItem: an id of -1 is stored as 0xFFFFFFFF, and the low 32 bits cast to
// int32_t give -1 again.
int32_t ResultItemId(const MapCollisionResult& r) { return static_cast<int32_t>(r.identity.itemId & 0xFFFFFFFFu); }

// Makes a collision item with its identity set. The group and layer come from the definition, and
// the id is what ResultItemId later reads from a result to find the overlay item again.
ICollisionItemPtr NewItem(int32_t templateType, uint32_t flags, const OverlayCollisionDefinition& d, int32_t id) {
  ICollisionItemPtr item = vitrel::MakeSmart<MapCollisionItem>(templateType, flags);
  item->setIdentity(d.groupId(), d.layerId(), static_cast<uint32_t>(id), kCollisionProxyMarkerIndex,
                    kCollisionProxyItemCategory);
  return item;
}

// The point box of an item drawn as a Lottie animation (`lottie`, the
// item's own content or its animation sub-item): the drawn bound's size
// around the item's geographic place, its level range, visibility and
// focus; true when the bound is there (a change to report).
bool FillLottieBox(const MapBaseOverlayItem& item, const LottieCollisionQueries* lottie, MapCollisionItem& c) {
  const int32_t guid = item.getGuid();
  float width = 0.0f;
  float height = 0.0f;
  Rect<int32_t> bounds;
  int32_t sizeCode = 0;
  // Without Lottie queries the size code stays 0 and the bounds keep their default value; the
  // fields below are filled all the same.
  if (lottie != nullptr) {
    lottie->getLottieSize(width, height);
    sizeCode = lottie->getLottieSizeCode(width, height);
    bounds = lottie->getLottieScreenBounds();
  }
  if (collision::MapCollisionPointData* box = c.getPointData()) {
    box->anchorWord = sizeCode;
    box->secondWord = guid;
    box->ownBoxIncluded = true;
    // Each edge is converted to float before subtracting, so edges far apart cannot overflow
    // int32_t. Bounds from 10 to 110 give a width of 100.
    box->width = static_cast<float>(bounds.right) - static_cast<float>(bounds.left);
    box->height = static_cast<float>(bounds.bottom) - static_cast<float>(bounds.top);
  }
  Coord3D<double> position;
  // The place is in longitude and latitude, unlike the world-20 position of a skeleton item. Each
  // goes with its own projection mode, so the coordinate kind and the mode belong together.
  item.getPosition(position, kOverlayCoordLonLat, true);
  c.setWorldPosition(position.x, position.y, position.z);
  c.setProjectionMode(kLottieCollisionKind);
  c.setEnabled(item.isItemVisible());
  c.setUserWord(static_cast<uint32_t>(item.getItemCode()));
  c.setPreferred(item.isFocus());
  double minLevel = 0.0;
  double maxLevel = 0.0;
  item.getDisplayLevel(minLevel, maxLevel);
  c.setLevelRange(static_cast<float>(minLevel), static_cast<float>(maxLevel));
  // The validity of the bounds decides just the return value. On false the item has still been
  // filled, and the caller chooses whether to use it.
  return bounds.isValid();
}

// Points [first, last] of `points` as the collision line of `c`, covering
// the item's drawn width (the wider of a polyline's fill and border; 0 for
// other items).
void SetItemLine(const MapBaseOverlayItem& item, const vitrel::Vector3d* points, int32_t first, int32_t last,
                 MapCollisionItem& c) {
  // Both ends of the range are included, hence the + 1: first = 2 and last = 5 copy four points.
  // The caller must make sure that first <= last and that both lie inside the array.
  std::vector<MapCollisionPointF> line;
  line.reserve(static_cast<size_t>(last - first + 1));
  for (int32_t i = first; i <= last; ++i) {
    line.push_back({static_cast<float>(points[i].x), static_cast<float>(points[i].y), static_cast<float>(points[i].z)});
  }
  int32_t width = 0;
  if (const auto* polyline = dynamic_cast<const MapPolylineOverlayItem*>(&item)) {
    int32_t fill = 0;
    int32_t border = 0;
    polyline->getWidths(fill, border);
    // A fill of 12 and a border of 16 give 16. The outer maximum turns negative widths into 0.
    width = std::max(0, std::max(fill, border));
  }
  c.setLinePoints(line, width);
}

}  // namespace

// ---------------------------------------------------------------------------
// MapOverlayCollisionSource

MapOverlayCollisionSource::MapOverlayCollisionSource(MapBaseOverlay* overlay, bool takesPart)
    : m_overlay(overlay), m_takesPart(takesPart && overlay != nullptr) {}

// -1 stands for a source without an overlay; the other queries of the source likewise answer with
// an empty or neutral value then.
int32_t MapOverlayCollisionSource::overlayType() const { return m_overlay != nullptr ? m_overlay->getType() : -1; }

// Writes a value only where the overlay has a priority of its own. The caller must set both
// variables beforehand, since they stay as they were without an overlay or with the default layer
// priority.
void MapOverlayCollisionSource::getCollisionLevel(int32_t& level, int32_t& secondary) const {
  if (m_overlay == nullptr) return;
  int32_t layer = kOverlayDefaultLayerPriority;
  int32_t sub = kOverlayDefaultSubPriority;
  m_overlay->Attributes().getOverlayPriority(layer, sub);
  // A default layer ends the query before the sub-priority is looked at, so a sub-priority set on
  // its own has no effect here.
  if (layer == kOverlayDefaultLayerPriority) return;
  level = layer;
  if (sub != kOverlayDefaultSubPriority) secondary = sub;
}

int32_t MapOverlayCollisionSource::itemCount() const { return m_overlay != nullptr ? m_overlay->getItemCount() : 0; }

MapOverlayItemWrap MapOverlayCollisionSource::itemHandleAt(int32_t index) const {
  return m_overlay != nullptr ? m_overlay->getItemAt(index) : MapOverlayItemWrap();
}

MapBaseOverlayItem* MapOverlayCollisionSource::itemAt(int32_t index) const {
  MapOverlayItemWrap item = itemHandleAt(index);
  // The overlay keeps its own reference while the source is used.
  return item ? item->getImpl() : nullptr;
}

MapOverlayItemWrap MapOverlayCollisionSource::itemHandleById(int32_t id) const {
  return m_overlay != nullptr ? m_overlay->getItemById(id) : MapOverlayItemWrap();
}

// Asks isShowing, while itemVisible asks isItemVisible. The two are separate states and must not
// be swapped.
bool MapOverlayCollisionSource::itemTakesPart(int32_t index) const {
  MapBaseOverlayItem* item = itemAt(index);
  return item != nullptr && item->isShowing();
}

int32_t MapOverlayCollisionSource::itemId(int32_t index) const {
  MapBaseOverlayItem* item = itemAt(index);
  return item != nullptr ? item->getGuid() : -1;
}

// Reads the item's own update flag, which clearItemChange resets. Until that reset the item goes
// on counting as changed.
bool MapOverlayCollisionSource::itemChanged(int32_t index) const {
  MapBaseOverlayItem* item = itemAt(index);
  return item != nullptr && item->isNeedUpdate();
}

bool MapOverlayCollisionSource::itemVisible(int32_t index) const {
  MapBaseOverlayItem* item = itemAt(index);
  return item != nullptr && item->isItemVisible();
}

bool MapOverlayCollisionSource::fillCollisionItem(int32_t index, const OverlayCollisionDefinition& definition,
                                                  MapCollisionItem& item) {
  (void)definition;
  // The animated label item's box is its animation's drawn bound at the
  // item's place, as a point item's is its icon's; its label is the label
  // engine's.
  const auto* animated = dynamic_cast<const MapAnimationLabelOverlayItem*>(itemAt(index));
  const MapOverlayItemWrap animation = animated != nullptr ? animated->getAnimationItem() : MapOverlayItemWrap();
  const auto* lottie = animation ? dynamic_cast<const LottieCollisionQueries*>(animation->getImpl()) : nullptr;
  if (lottie == nullptr) return false;
  // Only the drawn bound comes from the animation sub-item. The guid, place, levels, visibility
  // and focus are those of the label item.
  return FillLottieBox(*animated, lottie, item);
}

// The result tells whether an item with this id was found, not whether its visibility changed. An
// item removed since the collision ran gives false.
bool MapOverlayCollisionSource::applyItemVisible(int32_t id, bool visible) {
  const MapOverlayItemWrap item = itemHandleById(id);
  if (!item) return false;
  item->setItemDisplay(visible);
  return true;
}

bool MapOverlayCollisionSource::applyItemResult(int32_t id, const MapCollisionResult& result) {
  return applyItemVisible(id, result.shown);
}

void MapOverlayCollisionSource::clearItemChange(int32_t id) {
  const MapOverlayItemWrap item = itemHandleById(id);
  if (item) item->setNeedUpdate(false);
}

// ---------------------------------------------------------------------------
// Item proxies

ICollisionItemPtr OverlayItemCollisionProxy::createCollisionItem(CollisionOverlaySource& overlay, int32_t index,
                                                                 const OverlayCollisionDefinition& definition,
                                                                 int32_t id, bool& changed) {
  // The item handle is held in a local while the proxy's own createItemCollisionItem works on the
  // implementation. A source of another class or a missing item reports no change and gives no
  // collision item.
  auto* source = dynamic_cast<MapOverlayCollisionSource*>(&overlay);
  const MapOverlayItemWrap item = source != nullptr ? source->itemHandleAt(index) : MapOverlayItemWrap();
  if (!item || item->getImpl() == nullptr) {
    changed = false;
    return ICollisionItemPtr();
  }
  return createItemCollisionItem(*item->getImpl(), definition, id, changed);
}

ICollisionItemPtr MakeLineCollisionItem(MapBaseOverlayItem& item, const OverlayCollisionDefinition& definition,
                                        int32_t id, bool& changed) {
  // Set at the start so that each early return reports no change; it becomes true once an item has
  // been built.
  changed = false;
  if ((item.getItemType() & kLineCollisionItemTypeBit) == 0) return ICollisionItemPtr();
  int32_t count = 0;
  const vitrel::Vector3d* points = item.getPoints(count);
  if (points == nullptr || count < 1) return ICollisionItemPtr();
  // The range comes from the item: a range outside its points means all of
  // them.
  int32_t first = 0;
  int32_t last = count - 1;
  item.getPointRange(first, last);
  // With 5 points the range 2 to 4 is kept, while 2 to 5 reaches past the last index and becomes 0
  // to 4. The check also meets the precondition of SetItemLine, which reads the points unchecked.
  if (first < 0 || last >= count || first > last) {
    first = 0;
    last = count - 1;
  }
  ICollisionItemPtr c = NewItem(kLineCollisionTemplate, definition.layer.laneItemType, definition, id);
  c->setUserWord(static_cast<uint32_t>(item.getItemCode()));
  c->setProjectionMode(kLineCollisionKind);
  SetItemLine(item, points, first, last, *c);
  changed = true;
  return c;
}

// The priority is fixed for line overlays: neither the overlay's own level nor the incoming values
// count.
void LineOverlayCollisionItemProxy::definitionPriority(CollisionOverlaySource& overlay, float& priority,
                                                       int32_t& secondary) {
  (void)overlay;
  priority = kLineCollisionPriority;
  secondary = 0;
}

// Uses the item's guid as its identity, not the id passed in. Unlike the line and arrow makers it
// returns an item even when changed is false.
ICollisionItemPtr MakeLottieCollisionItem(MapBaseOverlayItem& item, const OverlayCollisionDefinition& definition,
                                          int32_t id, bool& changed) {
  (void)id;
  ICollisionItemPtr c = NewItem(kLottieCollisionTemplate, kLottieCollisionFlags, definition, item.getGuid());
  // An item without Lottie content of its own has no screen bounds.
  changed = FillLottieBox(item, dynamic_cast<const LottieCollisionQueries*>(&item), *c);
  return c;
}

ICollisionItemPtr MakeArrowCollisionItem(MapBaseOverlayItem& item, const OverlayCollisionDefinition& definition,
                                         int32_t id, bool& changed) {
  changed = false;
  if ((item.getItemType() & kArrowCollisionItemTypeBit) == 0) return ICollisionItemPtr();
  int32_t count = 0;
  const vitrel::Vector3d* points = item.getPoints(count);
  // The item's own points are required even if the mesh footprint replaces them below, so an arrow
  // without points never makes a collision item.
  if (points == nullptr || count < 1) return ICollisionItemPtr();
  ICollisionItemPtr c = NewItem(kArrowCollisionTemplate, kArrowCollisionParameter, definition, id);
  c->setUserWord(static_cast<uint32_t>(item.getItemCode()));
  c->setProjectionMode(kArrowCollisionKind);
  // The arrow covers its shaft and its head as its last mesh drew them;
  // before a mesh is built, its points.
  std::vector<vitrel::Vector3d> footprint;
  if (const auto* arrow = dynamic_cast<const MapArrowOverlayItem*>(&item)) footprint = arrow->collisionFootprint();
  // From here the pointer refers to the local vector, which is therefore declared outside this
  // block: it has to live until SetItemLine has copied the points.
  if (!footprint.empty()) {
    points = footprint.data();
    count = static_cast<int32_t>(footprint.size());
  }
  SetItemLine(item, points, 0, count - 1, *c);
  c->setEnabled(item.isItemVisible());
  changed = true;
  return c;
}

ICollisionItemPtr MakeSkeletonCollisionItem(MapBaseOverlayItem& item, const OverlayCollisionDefinition& definition,
                                            int32_t id, bool& changed) {
  changed = false;
  auto* skeleton = dynamic_cast<MapSkeletonOverlayItem*>(&item);
  const CMapSkeletonComponent* model = skeleton != nullptr ? skeleton->getComponent() : nullptr;
  // Covers both an item of another class and a skeleton item that has no component yet.
  if (model == nullptr) return ICollisionItemPtr();
  const Rect<int32_t>& rect = model->screenBound;
  // An empty rectangle (nothing drawn yet) makes no item.
  if (!(rect.left < rect.right && rect.top < rect.bottom)) return ICollisionItemPtr();
  ICollisionItemPtr c = NewItem(kSkeletonCollisionTemplate, definition.layer.laneItemType, definition, id);
  if (collision::MapCollisionPointData* box = c->getPointData()) {
    box->anchorWord = item.getGuid();
    box->secondWord = item.getGuid();
    box->ownBoxIncluded = true;
    box->anchorX = 0.5f;
    box->anchorY = 0.5f;
    // The box takes its size from the drawn screen rectangle, which is known to be non-empty here,
    // so both values are positive apart from float rounding. The place comes separately from the
    // item's position below.
    box->width = static_cast<float>(rect.right) - static_cast<float>(rect.left);
    box->height = static_cast<float>(rect.bottom) - static_cast<float>(rect.top);
  }
  Coord3D<double> position;
  item.getPosition(position, kOverlayCoordWorld20, true);
  c->setWorldPosition(position.x, position.y, position.z);
  c->setProjectionMode(kSkeletonCollisionKind);
  c->setEnabled(item.isItemVisible());
  c->setUserWord(static_cast<uint32_t>(item.getItemCode()));
  c->setPreferred(item.isFocus());
  changed = true;
  return c;
}

// Lets the card item fill its own collision item through PointStyleCollisionQueries. The
// definition's marker bit selects which of two flag sets the new item starts with.
ICollisionItemPtr PointStyleOverlayCollisionItemProxy::createItemCollisionItem(
    MapBaseOverlayItem& item, const OverlayCollisionDefinition& definition, int32_t id, bool& changed) {
  const uint32_t flags = (definition.layer.laneItemType & kPointStyleDefinitionBit) != 0
                             ? kPointStyleCollisionFlagsMarked
                             : kPointStyleCollisionFlags;
  ICollisionItemPtr c = NewItem(kPointStyleCollisionTemplate, flags, definition, id);
  auto* card = dynamic_cast<PointStyleCollisionQueries*>(&item);
  // The order matters: a card is asked to fill the item only after it reports that it is ready. If
  // either step fails, the half-made item is dropped and nothing is registered for it.
  const bool filled = card != nullptr && card->isCardCollisionReady() && card->fillCardCollisionItem(*c);
  c->setPreferred(item.isFocus());
  changed = filled;
  if (!filled) return ICollisionItemPtr();
  return c;
}

void PointStyleOverlayCollisionItemProxy::applyResults(CollisionOverlaySource& overlay,
                                                       const std::vector<MapCollisionResult>& results) {
  auto* source = dynamic_cast<MapOverlayCollisionSource*>(&overlay);
  if (source == nullptr) return;
  for (const MapCollisionResult& r : results) {
    // The lookup is by id because results arrive after the items were collected; an item that has
    // left the overlay by then is skipped.
    const MapOverlayItemWrap item = source->itemHandleById(ResultItemId(r));
    if (!item) continue;
    item->setItemDisplay(r.shown);
    // Every item found gets the shown state, and a card also receives the whole result, since it
    // may need more than that one flag.
    if (auto* card = dynamic_cast<PointStyleCollisionQueries*>(item->getImpl())) card->applyCollisionResult(r);
  }
}

float PointStyleOverlayCollisionItemProxy::priorityOfLayer(int32_t layer) {
  if (layer == kPointStyleSpecialLayer) return kPointStyleSpecialPriority;
  return priorityOfLevel(layer);
}

void PointStyleOverlayCollisionItemProxy::definitionPriority(CollisionOverlaySource& overlay, float& priority,
                                                             int32_t& secondary) {
  (void)secondary;
  // Starts from the default level because getCollisionLevel leaves the variable alone when the
  // overlay has no layer priority. The secondary value is not touched, so the caller's stays in
  // force.
  int32_t layer = kCollisionDefaultOverlayLevel;
  int32_t unused = 0;
  overlay.getCollisionLevel(layer, unused);
  priority = priorityOfLayer(layer);
}

// ---------------------------------------------------------------------------
// Group proxy

GroupOverlayCollisionItemProxy::GroupOverlayCollisionItemProxy(CollisionBaseMediator* mediator)
    : CollisionItemProxy(mediator) {
  // These two kinds are the only ones with a sub-proxy. For any other member type subProxy gives
  // null and collectGroupItems passes the member over.
  m_subProxies[kGroupLineMemberKindRoute] = std::make_shared<LineOverlayCollisionItemProxy>(mediator);
  m_subProxies[kGroupLineMemberKindPolyline] = std::make_shared<LineOverlayCollisionItemProxy>(mediator);
}

OverlayItemCollisionProxy* GroupOverlayCollisionItemProxy::subProxy(int32_t kind) const {
  auto found = m_subProxies.find(kind);
  return found == m_subProxies.end() ? nullptr : found->second.get();
}

// One route or polyline member is enough to give the whole group the line priority. If there is
// none, both values stay as they came in, which is why the callers run the base class version
// first.
void GroupOverlayCollisionItemProxy::definitionPriority(CollisionOverlaySource& overlay, float& priority,
                                                        int32_t& secondary) {
  auto* source = dynamic_cast<MapOverlayCollisionSource*>(&overlay);
  auto* group = source != nullptr ? dynamic_cast<MapGroupOverlay*>(source->overlay()) : nullptr;
  if (group == nullptr) return;
  const int32_t count = group->getOverlayCount();
  for (int32_t i = 0; i < count; ++i) {
    MapOverlayWrap member = group->getOverlayAt(i);
    if (!member) continue;
    const int32_t kind = member->getType();
    if (kind == kGroupLineMemberKindRoute || kind == kGroupLineMemberKindPolyline) {
      priority = kGroupLinePriority;
      secondary = 0;
      return;
    }
  }
}

void GroupOverlayCollisionItemProxy::fillCollisionItem(CollisionOverlaySource& overlay,
                                                       OverlayCollisionDefinition& definition,
                                                       std::vector<int32_t>& touchedItems, float level) {
  (void)level;
  const bool takesPart = overlay.takesPartInCollision();
  const double stored = fabs(static_cast<double>(definition.layer.priority));
  // The definition is worked out again when participation flips or while its priority is still
  // practically 0, meaning not yet set. The absolute value lets a negative priority count as set.
  if (takesPart != (definition.takesPart != 0) || stored <= kCollisionPriorityEpsilon) {
    definition.takesPart = takesPart ? 1 : 0;
    float p = 0.0f;
    int32_t q = 0;
    CollisionItemProxy::definitionPriority(overlay, p, q);
    definitionPriority(overlay, p, q);
    definition.layer.priority = p + static_cast<float>(q);
    if (m_mediator != nullptr) m_mediator->addLayerDefinition(definition.toLayerDefinition());
  }
  if (!takesPart) return;
  auto* group = dynamic_cast<MapOverlayCollisionSource*>(&overlay);
  if (group == nullptr) return;

  const uint32_t groupId = definition.groupId();
  const uint32_t layerId = definition.layerId();
  std::unordered_set<uint64_t> newIds;
  ICollisionItemPtrVector additions;
  collectGroupItems(*group, definition, newIds, additions, touchedItems);

  // The first pass for a group and layer creates an empty set here, so nothing can have vanished
  // yet.
  std::unordered_set<uint64_t>& registered = m_registered[groupId][layerId];
  std::unordered_set<uint64_t> vanished;
  // With 1, 2, 3 registered and 2, 3, 4 collected now, key 1 has vanished. A member that was
  // hidden, left the group or could no longer be built ends up here as well.
  for (uint64_t key : registered) {
    if (newIds.count(key) == 0) vanished.insert(key);
  }
  CollisionItemIdVector removals;
  appendRemovals(groupId, layerId, vanished, removals);
  const bool changed = !additions.empty() || !removals.empty();
  if (m_mediator != nullptr) {
    if (!additions.empty()) m_mediator->addCollisionItems(additions);
    if (!removals.empty()) m_mediator->removeCollisionItems(removals);
    // The group is marked dirty only if something was added or removed, so a pass without
    // differences causes no new work for it.
    if (changed) m_mediator->markGroupDirty(groupId);
  }
  // Has to come last: collectGroupItems and the search for vanished keys both need the set of the
  // previous pass. The old set goes away with the local variable.
  registered.swap(newIds);
}

// Collects the present state of the group. newIds receives every member that should stay
// registered, while additions and touchedItems receive just those built in this pass.
void GroupOverlayCollisionItemProxy::collectGroupItems(MapOverlayCollisionSource& source,
                                                       const OverlayCollisionDefinition& definition,
                                                       std::unordered_set<uint64_t>& newIds,
                                                       ICollisionItemPtrVector& additions,
                                                       std::vector<int32_t>& touchedItems) {
  auto* group = dynamic_cast<MapGroupOverlay*>(source.overlay());
  if (group == nullptr) return;
  float p = 0.0f;
  int32_t q = 0;
  CollisionItemProxy::definitionPriority(source, p, q);
  definitionPriority(source, p, q);

  const std::unordered_set<uint64_t>& previous = registeredKeys(definition);

  const int32_t count = group->getOverlayCount();
  for (int32_t i = 0; i < count; ++i) {
    MapOverlayWrap member = group->getOverlayAt(i);
    MapBaseOverlay* m = member ? member->getImplementation() : nullptr;
    // A member takes part while it is visible; its items are its
    // templates, and its id is its guid.
    if (m == nullptr || !m->isVisible() || m->getItemCount() <= 0) continue;
    const int32_t id = static_cast<int32_t>(m->Attributes().getGuid());
    // An empty restriction admits every member; otherwise the member's guid must be listed.
    if (!definition.idRestriction.empty() && definition.idRestriction.count(id) == 0) continue;
    // The first item stands for the whole member: its showing state, its update flag and its shape
    // decide. applyResults writes the result back to the same item.
    MapOverlayItemWrap first = m->getItemAt(0);
    if (!first || !first->isShowing()) continue;
    // Going through uint32_t keeps a negative id within 32 bits: -1 becomes 4294967295 rather than
    // a sign-extended 64-bit value.
    const uint64_t key = static_cast<uint32_t>(id);
    // A registered member without changes keeps its collision item, so its key is carried over and
    // nothing is built. A member that was not registered is built even if its update flag is
    // clear.
    if (previous.count(key) != 0 && !first->isNeedUpdate()) {
      newIds.insert(key);
      continue;
    }
    OverlayItemCollisionProxy* sub = subProxy(m->getType());
    if (sub == nullptr) continue;
    bool changed = true;
    ICollisionItemPtr item = sub->createItemCollisionItem(*first->getImpl(), definition, id, changed);
    // No key is recorded when nothing could be built, so a member that was registered before is
    // removed by fillCollisionItem.
    if (!item) continue;
    setItemOrder(*item, p, q);
    additions.push_back(std::move(item));
    newIds.insert(key);
    touchedItems.push_back(id);
  }
}

void GroupOverlayCollisionItemProxy::applyResults(CollisionOverlaySource& overlay,
                                                  const std::vector<MapCollisionResult>& results) {
  auto* source = dynamic_cast<MapOverlayCollisionSource*>(&overlay);
  auto* group = source != nullptr ? dynamic_cast<MapGroupOverlay*>(source->overlay()) : nullptr;
  if (group == nullptr) return;
  for (const MapCollisionResult& r : results) {
    // The id in a result is the guid of a member overlay, not of an item, so the lookup goes
    // through the group. Members that have left it since are skipped.
    MapOverlayWrap member = group->getOverlayById(ResultItemId(r));
    MapBaseOverlay* m = member ? member->getImplementation() : nullptr;
    if (m == nullptr) continue;
    MapOverlayItemWrap first = m->getItemAt(0);
    if (first) first->setItemDisplay(r.shown);
  }
}

}  // namespace veld
