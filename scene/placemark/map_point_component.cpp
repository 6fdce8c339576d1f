/*
 * Runs one point placemark: its label items, their layout and texts, its collision shapes and its
 * taps. bindScene stores the text and style sources and builds the label items; update then
 * applies animated values, lays out the visible items and draws their collected texts in one call.
 * Collision handling reads shapes through fillCollisionItem and answers through
 * applyCollisionResult, which sets the point's inUse flag. That flag gates both update and pick,
 * so a placemark that lost its place is neither laid out nor tapped. m_changed records that the
 * shapes need to be filled again.
 */
#include "scene/placemark/map_point_component.h"

#include <math.h>
#include <stdio.h>

#include <chrono>

#include "qtk/geo_converter.h"
#include "scene/placemark/placemark_log.h"

namespace veld {

namespace {

using smartmap::CZvSmartMapIconLabelItem;

constexpr double kScreenTolerance = 1e-7;
constexpr double kCollisionOrderScale = 1000000.0;

// Taken from the steady clock, so it is unaffected by changes to the wall clock; the value has
// meaning only against other readings of the same clock.
int64_t MonotonicMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool IsUnsetPosition(const double p[3]) {
  // Exact comparison is right for a marker that is stored and never computed. All three
  // coordinates must hold it, so a position with one ordinary coordinate counts as set.
  return p[0] == MapPointComponent::kUnsetPosition && p[1] == MapPointComponent::kUnsetPosition &&
         p[2] == MapPointComponent::kUnsetPosition;
}

}  // namespace

MapPointComponent::MapPointComponent(vitrel::SmartPtr<PointData> point)
    : MapComponent(MapDataPtr(point.Get())), m_labels(std::make_unique<smartmap::CZvSmartMapLabelManager>()) {
  setKind(kComponentKindPoint);
  auto holder = std::make_shared<PointComponentResourceHolder>(point);
  // A plain pointer for direct access; shared ownership goes to the base class through
  // setResourceHolder on the next line.
  m_holder = holder.get();
  setResourceHolder(holder);
  m_creationTime = MonotonicMicros();
  if (PointData* data = point.Get()) {
    // A new placemark starts in use, so it can be laid out and tapped before the first collision
    // result arrives.
    data->inUse = true;
    m_position[0] = data->position.x;
    m_position[1] = data->position.y;
    m_position[2] = data->position.z;
  }
}

MapPointComponent::~MapPointComponent() {
  // Released in the body, while the component's other members and its base still exist.
  m_labels.reset();
  m_textReady = false;
}

void MapPointComponent::bindScene(const PointSceneBinding& scene) {
  m_texts = scene.texts;
  m_styles = scene.styles;
  // Must follow the two assignments, since building passes m_styles on to the label manager. Items
  // that already exist are kept, so a second bind builds nothing; rebuildLabelItems recreates them
  // with the current styles.
  buildLabelItems();
}

// Empty because the items are laid out from update.
void MapPointComponent::layout(vitrel::LayoutParameter*) {}

void MapPointComponent::DestroyGPUResource() {
  // Only the pointers are dropped. layoutItem refuses to work while m_texts is null, so bindScene
  // must run again before items are laid out.
  m_texts = nullptr;
  m_styles = nullptr;
}

bool MapPointComponent::hasOwnPosition() const { return !IsUnsetPosition(m_position); }

void MapPointComponent::getPosition(double& lon, double& lat, double& height) const {
  const PointData* data = point();
  // The component's own position wins over the point's. Without point data it is returned even
  // when unset, so callers that need a real place check hasOwnPosition first.
  if (data == nullptr || hasOwnPosition()) {
    lon = m_position[0];
    lat = m_position[1];
    height = m_position[2];
    return;
  }
  lon = data->position.x;
  lat = data->position.y;
  height = data->position.z;
}

void MapPointComponent::setPosition(double lon, double lat, double height) {
  m_position[0] = lon;
  m_position[1] = lat;
  m_position[2] = height;
}

// Only the first angle is kept. applyAnimatedProperties passes the pitch there, so an animated
// pitch is what turns the items.
void MapPointComponent::setRotation(double a, double, double) { m_rotation = a; }

void MapPointComponent::chooseCardItem(uint32_t itemId, float x, float y) {
  if (m_alpha > 0.0) m_labels->chooseCardItem(itemId, x, y);
}

void MapPointComponent::buildLabelItems() {
  if (!m_labels->items().empty()) return;
  m_labels->setStyleSource(m_styles);
  m_labels->AddLabelItem(point());
}

void MapPointComponent::rebuildLabelItems() {
  // The items must go first, because buildLabelItems returns at once while the list is not empty.
  m_labels->clearItems();
  m_labels->clearMainItem();
  buildLabelItems();
}

PointData* MapPointComponent::getLabelItemData(uint32_t itemId) const {
  const CZvSmartMapIconLabelItem* item = m_labels->findItem(itemId);
  return item != nullptr ? item->data() : nullptr;
}

void MapPointComponent::registerAnimatedProperties() {
  // Each attribute is added only when missing, so repeated calls neither duplicate it nor reset a
  // running value.
  if (findAnimationAttribute(kAnimAttrKeyTransform) == nullptr) {
    addAnimationAttribute(vitrel::MakeSmart<AnimationAttribute>(kAnimAttrKeyTransform).Get());
  }
  if (findAnimationAttribute(kAnimAttrKeyScalarA) == nullptr) {
    auto alpha = vitrel::MakeSmart<AnimationAttribute>(kAnimAttrKeyScalarA);
    // Starts at 1 so that the placemark is opaque until an animation writes another value.
    alpha->setValue(1.0f);
    addAnimationAttribute(alpha.Get());
  }
}

void MapPointComponent::applyAnimatedProperties() {
  if (AnimationAttribute* transform = findAnimationAttribute(kAnimAttrKeyTransform)) {
    if (transform->hasFlag(kAnimAttrFlagTranslation)) {
      const double* t = transform->getTranslation();
      setPosition(t[0], t[1], t[2]);
    }
    // An angle without its flag counts as 0, whereas position and scale keep their last value.
    // With only pitch flagged at 30, the call is setRotation(30, 0, 0).
    const double pitch = transform->hasFlag(kAnimAttrFlagPitch) ? transform->getPitch() : 0.0;
    const double yaw = transform->hasFlag(kAnimAttrFlagYaw) ? transform->getYaw() : 0.0;
    const double roll = transform->hasFlag(kAnimAttrFlagRoll) ? transform->getRoll() : 0.0;
    setRotation(pitch, yaw, roll);
    if (transform->hasFlag(kAnimAttrFlagScale)) {
      const double* s = transform->getScale();
      // The component has one scale, so the three axes are averaged: 1, 2 and 3 give 2.
      const float mean = (static_cast<float>(s[0]) + static_cast<float>(s[1]) + static_cast<float>(s[2])) / 3.0f;
      setScale(mean);
    }
    // Clearing the flags makes a written value count once; the next pass acts only on what has
    // been written since.
    transform->clearFlags();
  }
  if (AnimationAttribute* alpha = findAnimationAttribute(kAnimAttrKeyScalarA)) {
    if (alpha->hasFlag(kAnimAttrFlagScalarA)) setAlpha(alpha->getValue());
    alpha->clearFlags();
  }
}

bool MapPointComponent::layoutItem(CZvSmartMapIconLabelItem* item, vitrel::LayoutParameter* layout,
                                   std::vector<PlacemarkTextRequest>& texts) {
  PointData* data = point();
  // False means that the item was not laid out. Once layout has run the result is true, even if
  // the text is still waiting to be built.
  if (layout == nullptr || m_texts == nullptr || item == nullptr || data == nullptr || !data->inUse) return false;
  item->refreshResources(m_view, m_images, m_cardFactory);
  if (m_view.hideAboveHorizon) {
    PlacemarkRect rect;
    PlacemarkAnchor anchor;
    item->updateBounds(m_view, rect, anchor);
    // The second horizon value is used unless it is negative; then the first one stands in. With
    // {120, -1} the line is 120, and an item whose rectangle starts at 100 is skipped.
    const float horizon = m_view.horizon[1] >= 0.0f ? m_view.horizon[1] : m_view.horizon[0];
    if (rect.minY < horizon) return false;
  }
  // Layout only ever raises m_changed. It stays up until fillCollisionItem has filled a complete
  // set of shapes.
  if (!m_changed && item->sizeChangedSinceFill()) m_changed = true;
  item->setAnimated(m_alpha, m_scale, m_rotation);
  // Without an own position the item's position is left untouched instead of being overwritten
  // with the unset marker.
  if (hasOwnPosition()) item->setPosition(m_position[0], m_position[1], m_position[2]);
  item->layout(layout, m_view);
  if (item->cardChanged()) m_changed = true;
  smartmap::TextLabelElement* text = item->text();
  if (text == nullptr || !data->valid) return true;
  // The zoom is cut to a whole level, so moving from 14.2 to 14.8 passes 14 both times and 15.0
  // passes 15. Lowering m_textReady makes a built text go through the label refresh again before
  // it is drawn.
  if (text->zoomChanged(static_cast<int32_t>(m_view.zoom))) {
    item->setNeedsResources(true);
    m_textReady = false;
  }
  if (!text->enabled) return true;
  text->density = m_view.density;
  // A text takes several passes to appear: an unbuilt one is queued, the first pass that finds it
  // built asks for a label refresh, and later passes align it and add its requests. m_textReady
  // belongs to the component, so its items share that single refresh.
  if (text->state == smartmap::TextLabelElement::kUnbuilt) {
    m_texts->add(text);
  } else if (item->displayMode() != CZvSmartMapIconLabelItem::kDisplayHidden &&
             text->state == smartmap::TextLabelElement::kBuilt) {
    if (!m_textReady) {
      m_textReady = true;
      if (m_view.refreshLabels) m_view.refreshLabels();
    } else {
      item->applyTextAlignment();
      item->layoutText(texts, m_view);
    }
  }
  return true;
}

void MapPointComponent::update(vitrel::LayoutParameter* layout) {
  PointData* data = point();
  if (data == nullptr || !data->valid || !data->inUse) return;
  // A negative alpha or one within kAlphaEpsilon of zero means nothing to show, so the layout work
  // is skipped.
  if (m_alpha < 0.0 || fabs(m_alpha) <= kAlphaEpsilon) return;
  m_labels->setDensity(m_view.density);
  if (m_labels->items().empty()) return;
  applyAnimatedProperties();
  // The two lists are members that carry nothing over between calls; leftovers would lay out or
  // draw items twice.
  m_deferred.clear();
  m_textRequests.clear();
  int32_t lastMode = -1;
  for (const auto& owned : m_labels->items()) {
    CZvSmartMapIconLabelItem* item = owned.get();
    if (item == nullptr || !item->isVisible(m_view)) continue;
    // Holds the display mode of the last visible item with text. Deferred items are handled later,
    // so theirs replaces it.
    if (item->text() != nullptr) lastMode = item->displayMode();
    if (item->data() != nullptr && item->data()->deferLayout) {
      // Deferred items wait until the others are laid out, so their text requests come after the
      // rest in the list.
      m_deferred.push_back(item);
    } else {
      layoutItem(item, layout, m_textRequests);
    }
  }
  for (CZvSmartMapIconLabelItem* item : m_deferred) {
    if (item->text() != nullptr) lastMode = item->displayMode();
    layoutItem(item, layout, m_textRequests);
  }
  // The texts go out in one call with one alpha, and the last mode decides for the whole batch. It
  // stays -1 when no visible item has text.
  if (lastMode == CZvSmartMapIconLabelItem::kDisplayShown && !m_textRequests.empty() && m_view.texts != nullptr) {
    m_view.texts->drawTexts(m_textRequests, static_cast<float>(m_alpha));
  }
}

bool MapPointComponent::isInScreen() const {
  const PointData* data = point();
  if (data == nullptr || !m_view.hasCamera()) return false;
  const int32_t zoom = static_cast<int32_t>(m_view.zoom);
  // Both limits are included and the zoom is cut to a whole level: with a maximum of 18, zoom 18.9
  // still passes.
  if (zoom < data->getMinZoom() || zoom > data->getMaxZoom()) return false;
  double lon = 0.0, lat = 0.0, height = 0.0;
  getPosition(lon, lat, height);
  double world[3];
  LonLatToPixel20WithHeight(lon, lat, height, world[0], world[1], world[2]);
  double screen[2];
  if (!m_view.project(world, screen)) return false;
  PlacemarkRect rect;
  rect.minX = 0.0;
  rect.minY = 0.0;
  rect.maxX = m_view.viewportWidth;
  rect.maxY = m_view.viewportHeight;
  // Only the projected point is tested, not the icon around it. A placemark whose point lies
  // outside the viewport is off screen even if part of its icon would reach in.
  return rect.contains(screen[0], screen[1], kScreenTolerance);
}

// Tells whether the items have sizes and textures that collision can use. Asking also changes
// state: it can raise m_changed and clear an item's needsResources flag.
bool MapPointComponent::isResourceReady() {
  PointData* data = point();
  if (data == nullptr || m_labels->items().empty()) return false;
  const auto& items = m_labels->items();
  const int32_t count = static_cast<int32_t>(items.size());
  int32_t invalid = 0;
  bool previousByFetch = false;
  for (int32_t i = 0; i < count; ++i) {
    CZvSmartMapIconLabelItem* item = items[i].get();
    if (item == nullptr || item->data() == nullptr) return false;
    if (IconElement* icon = item->icon()) {
      // One missing icon texture holds back the whole placemark, including items that are ready.
      if (m_images == nullptr || !m_images->hasTexture(icon->textureName())) {
        VELD_LOGW(kPlacemarkComponentTag,
                  "[this=%p]Can't Find Icon of labelItem in ImageList. Id: %s, name: %s, texturename: %s, ",
                  static_cast<void*>(this), data->placemarkId.c_str(), data->getName().c_str(),
                  icon->textureName().c_str());
        return false;
      }
    }
    if (item->icon() == nullptr && item->text() == nullptr && item->cards() == nullptr) {
      // An item without icon, text or cards is counted and passed over, not treated as a failure.
      // The placemark is refused at the end only if that holds for its whole list: 1 of 2 passes,
      // 2 of 2 does not.
      ++invalid;
      VELD_LOGW(kPlacemarkComponentTag, "[this=%p]Invalid LabelItem[%d/%d], Id: %s, name: %s", static_cast<void*>(this),
                i, count, data->placemarkId.c_str(), data->getName().c_str());
      continue;
    }
    if (item->needsResources()) {
      PlacemarkRect rect;
      PlacemarkAnchor anchor;
      // Getting bounds settles the item's pending resources, so the size test below is skipped for
      // it.
      if (item->updateBounds(m_view, rect, anchor)) {
        m_changed = true;
        item->setNeedsResources(false);
        previousByFetch = true;
        continue;
      }
      item->setNeedsResources(true);
    } else if (previousByFetch) {
      // The flag stays up here, so a run of settled items after a freshly measured one is accepted
      // without the size test.
      continue;
    }
    previousByFetch = false;
    if (item->width() < 1 || item->height() < 1) return false;
  }
  return invalid != count;
}

bool MapPointComponent::CanCollision(vitrel::Framework*) const {
  // The cast is needed because the readiness check updates item flags and m_changed, though this
  // query is const.
  const bool ready = const_cast<MapPointComponent*>(this)->isResourceReady();
  if (!ready) VELD_LOGI(kPlacemarkComponentTag, "[this=%p]resource is ready[%d]", static_cast<const void*>(this), 0);
  return ready;
}

bool MapPointComponent::fillCollisionItem(PlacemarkCollisionItem& item) {
  PointData* data = point();
  // inUse is not checked, so a placemark hidden by an earlier result can still be filled and win
  // its place back.
  if (data == nullptr) return false;
  item.minZoom = static_cast<float>(data->getMinZoom());
  item.maxZoom = static_cast<float>(data->getMaxZoom());
  item.priority = static_cast<uint32_t>(data->priority);
  item.subPriority = -1;
  // The scaling leaves room for six decimal digits of the order before the fraction is cut; an
  // order of 12 becomes 12000000 plus kCollisionIdTag.
  item.id = static_cast<uint64_t>(static_cast<double>(data->collisionOrder) * kCollisionOrderScale) + kCollisionIdTag;
  item.typeMask = kTypeMaskNoMapOverlap;
  item.pointSetting = kPointSetting;
  // Cleared before the early returns below, so a false result never leaves shapes of an earlier
  // fill in the item.
  item.clearShapes();
  if (m_labels->items().empty()) return false;
  CZvSmartMapIconLabelItem* main = m_labels->mainItem();
  if (main == nullptr) return false;
  // Kinds below 3 describe their own shapes. For the others a 2 by 2 box at the component's own
  // position stands in, which is why that position must be set.
  if (main->kind() < 3) {
    main->fillCollisionShapes(item, true);
  } else {
    if (!hasOwnPosition()) return false;
    item.main.overlap = false;
    LonLatToPixel20WithHeight(m_position[0], m_position[1], m_position[2], item.main.world[0], item.main.world[1],
                              item.main.world[2]);
    item.main.enabled = true;
    item.main.width = 2.0f;
    item.main.height = 2.0f;
    item.main.anchor = PlacemarkAnchor{};
  }
  for (const auto& owned : m_labels->items()) {
    CZvSmartMapIconLabelItem* other = owned.get();
    // The main item is left out because its shape is already in; it is filled without a visibility
    // test, unlike the items here.
    if (other == nullptr || other == main || other->data() == nullptr || !other->isVisible(m_view)) continue;
    other->fillCollisionShapes(item, false);
  }
  // Reached only after a complete fill. The early returns leave the flag up, so the change is not
  // lost.
  m_changed = false;
  // The mask set at the top is provisional; the final one depends on the main shape, which is
  // known only now.
  item.typeMask = item.main.noMapOverlap ? kTypeMaskNoMapOverlap : kTypeMaskMapOverlap;
  return true;
}

void MapPointComponent::applyCollisionResult(const PlacemarkCollisionResult& result,
                                             const PlacemarkCollisionRecord& placement) {
  PointData* data = point();
  if (data == nullptr) return;
  // The verdict is stored before the early return. A hidden placemark keeps its items' display
  // modes and placements until a visible result arrives.
  data->inUse = result.visible;
  if (!result.visible) return;
  if (CZvSmartMapIconLabelItem* item = m_labels->findItem(result.itemId)) {
    item->setDisplayMode(CZvSmartMapIconLabelItem::kDisplayShown);
    // With no direction the item is shown but keeps the placement it had.
    if (placement.direction != kDirectionNone) item->applyCollisionRecord(result.main, placement);
  }
  for (const auto& list : result.further) {
    for (const PlacemarkCollisionRecord& record : list) {
      // Records are matched by item id, and one whose item no longer exists is skipped.
      if (CZvSmartMapIconLabelItem* item = m_labels->findItem(record.itemId)) {
        item->applyCollisionRecord(record, placement);
      }
    }
  }
}

vitrel::SmartPtr<MapComponentPick> MapPointComponent::hitTest(vitrel::Framework*, int32_t, float x, float y) {
  // pick writes the kind of tap into the point data it returns, and the result copies it as the
  // pick level.
  const vitrel::SmartPtr<PointData> hit = pick(x, y);
  if (!hit) return vitrel::SmartPtr<MapComponentPick>();
  auto result = vitrel::MakeSmart<MapComponentPick>();
  result->pickLevel = static_cast<int32_t>(hit->clickKind);
  result->itemKey = hit->placemarkId;
  return result;
}

vitrel::SmartPtr<PointData> MapPointComponent::pick(double x, double y) {
  PointData* data = point();
  if (data == nullptr || !data->inUse || !data->valid || !data->clickable || m_labels->items().empty()) {
    return vitrel::SmartPtr<PointData>();
  }
  const auto& items = m_labels->items();
  // Items are tried from last to first, so where two overlap the later one gets the tap.
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    CZvSmartMapIconLabelItem* item = it->get();
    if (item == nullptr || !item->isVisible(m_view) || item->displayMode() != CZvSmartMapIconLabelItem::kDisplayShown) {
      continue;
    }
    // Card values of an earlier tap are removed first; otherwise a tap on an icon or text would
    // still carry old card ids.
    data->clickParams.erase(kClickParamCardViewId);
    data->clickParams.erase(kClickParamDivId);
    data->clickParams.erase(kClickParamCardId);
    PlacemarkRect rect;
    CardContainer* cards = item->cards();
    // Within an item the card is tested first, then the icon, then the text, and the first hit
    // ends the search.
    if (item->getCardRect(rect) && cards != nullptr && cards->currentRecord() != nullptr &&
        rect.contains(x, y, kScreenTolerance)) {
      data->clickKind = kPointClickCard;
      // The card expects the tap measured from its top left corner: a tap at (130, 60) on a card
      // starting at (100, 50) is passed as (30, 10). An empty id still counts as a card tap.
      const std::string view = cards->viewIdAt(static_cast<float>(x - rect.minX), static_cast<float>(y - rect.minY),
                                               CardContainer::kViewHitTolerance);
      data->clickParams[kClickParamCardViewId] = view;
      data->clickParams[kClickParamDivId] = view;
      // Sixteen characters hold the longest 32-bit value, eleven characters with its sign, and the
      // closing zero.
      char id[16];
      snprintf(id, sizeof(id), "%d", cards->currentRecord()->cardId);
      data->clickParams[kClickParamCardId] = id;
      return vitrel::SmartPtr<PointData>(data);
    }
    if (item->getIconRect(m_view, rect) && item->icon() != nullptr && item->icon()->shown() &&
        rect.contains(x, y, kScreenTolerance)) {
      data->clickKind = kPointClickIcon;
      return vitrel::SmartPtr<PointData>(data);
    }
    if (item->getTextRect(m_view, rect) && item->text() != nullptr && item->text()->shown &&
        rect.contains(x, y, kScreenTolerance)) {
      data->clickKind = kPointClickText;
      return vitrel::SmartPtr<PointData>(data);
    }
  }
  // A miss returns null and leaves clickKind at its earlier value, so the kind is meaningful only
  // together with a returned point.
  return vitrel::SmartPtr<PointData>();
}

}  // namespace veld
