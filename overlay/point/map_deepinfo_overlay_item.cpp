#include "overlay/point/map_deepinfo_overlay_item.h"

#include <math.h>

#include <optional>

#include "map_modules/components/map_draw_batches.h"
#include "overlay/core/map_base_overlay.h"
#include "overlay/core/map_overlay_animation.h"
#include "qtk/dyobj.h"
#include "qtk/geo_converter.h"

namespace veld {

#define DEEP_ITEM_LOCKED() ItemLock itemLock_(this, __LINE__)
#define DEEP_ITEM_LOCKED_READ() ItemLock itemLock_(this, __LINE__, ItemLock::kRead)

namespace {

// Null, and objects and arrays without members, count as empty.
bool isEmptyValue(const qtk::dyobj::Dyobj& value) {
  const int32_t kind = value.Kind();
  if (kind == qtk::dyobj::kDyobjNull) return true;
  if (kind == qtk::dyobj::kDyobjObject || kind == qtk::dyobj::kDyobjArray) return value.Size() == 0;
  return false;
}

}  // namespace

MapDeepInfoOverlayItem::MapDeepInfoOverlayItem(int32_t itemCode, bool threadSafe)
    : MapBaseOverlayItem(itemCode, threadSafe) {
  addItemType(kMapOverlayItemTypeDeepInfo);
}

MapDeepInfoOverlayItem::~MapDeepInfoOverlayItem() {
  DEEP_ITEM_LOCKED();
  m_marker.reset();
}

void MapDeepInfoOverlayItem::Layout(vitrel::LayoutParameter* layout) {
  applyPropertyChanges();
  if (layout != nullptr) {
    layoutInZoomRange(layout, 0);
  } else if (m_marker != nullptr) {
    m_marker->releaseCardResources(0);
  }
}

void MapDeepInfoOverlayItem::drawPass(vitrel::LayoutParameter* layout, int32_t pass, CardBatch* batch) {
  if (pass == 0) {
    // The card's images go into the pass's batch, drawn with those of the
    // overlay's other cards.
    MapDeepInfoCardMarker* impl = m_marker != nullptr ? m_marker->implementation() : nullptr;
    if (impl != nullptr) impl->setFrameImageBatch(batch != nullptr ? batch->images() : nullptr);
    Layout(layout);
    if (impl != nullptr) impl->setFrameImageBatch(nullptr);
  }
  if (batch != nullptr) batch->add({this, pass});
}

void MapDeepInfoOverlayItem::layoutInZoomRange(vitrel::LayoutParameter* layout, int32_t flags) {
  MapDeepInfoCardMarker* impl = m_marker != nullptr ? m_marker->implementation() : nullptr;
  if (impl == nullptr) return;
  ICardMarkerHost* host = impl->getHost();
  float zoom = 0.0f;
  double minLevel = 0.0;
  double maxLevel = 0.0;
  getDisplayLevel(minLevel, maxLevel);
  if (isItemVisible() && isItemDisplay() && getOwner() != nullptr && host != nullptr && host->getCurrentZoom(zoom) &&
      zoom >= minLevel && zoom <= maxLevel) {
    // A thread-safe card locks its owner's mutex on each call: the step
    // holds it once for all of them.
    std::optional<OwnerLockScope> locked;
    if (isThreadSafe()) locked.emplace(getOwnerUnlocked());
    DEEP_ITEM_LOCKED();
    m_marker->setRenderOption(m_markerOptionFlag);
    const vitrel::Vector3d at{m_position.x + m_positionOffset.x, m_position.y + m_positionOffset.y,
                              m_position.z + m_positionOffset.z};
    m_marker->setPosition(at, 0);
    m_marker->setRotationAngle(static_cast<float>(getRotateAngle()));
    impl->layout(layout, flags);
    Exposure().updateExposure(layout);
    return;
  }
  DEEP_ITEM_LOCKED();
  m_marker->releaseCardResources(flags);
}

bool MapDeepInfoOverlayItem::isFocus() const {
  if (m_marker != nullptr) return m_marker->getFocusFlag();
  return MapBaseOverlayItem::isFocus();
}

void MapDeepInfoOverlayItem::getPosition(Coord3D<double>& out, OverlayCoordType type, bool withOffset) const {
  (void)withOffset;
  DEEP_ITEM_LOCKED_READ();
  out = m_position;
  if (type != kOverlayCoordLonLat) LonLatToPixel20(m_position.x, m_position.y, out.x, out.y);
}

bool MapDeepInfoOverlayItem::isTextReady() const { return m_itemFlag; }

void MapDeepInfoOverlayItem::setPositionHook(const Coord3D<double>& offset, OverlayCoordType type) {
  (void)type;
  DEEP_ITEM_LOCKED();
  m_positionOffset = offset;
}

void MapDeepInfoOverlayItem::setPosition(const Coord3D<double>& point, int32_t coordType) {
  DEEP_ITEM_LOCKED();
  if (coordType == 0) {
    m_position = point;
    return;
  }
  if (coordType == 1 && (fabs(point.x) <= 1e-8 || fabs(point.y) <= 1e-8)) return;
  Pixel20ToLonLat(point.x, point.y, true, m_position.x, m_position.y);
}

Coord3D<double> MapDeepInfoOverlayItem::getPositionOffset() const {
  DEEP_ITEM_LOCKED_READ();
  return m_positionOffset;
}

bool MapDeepInfoOverlayItem::isIntersectCircle(double x, double y, int32_t radius) const {
  (void)radius;
  if (!isItemVisible() || !isClickable() || !isItemDisplay() || m_marker == nullptr) return false;
  const vitrel::Vector3d at{m_position.x, m_position.y, m_position.z};
  return m_marker->hitTest(at, static_cast<float>(x), static_cast<float>(y));
}

bool MapDeepInfoOverlayItem::hitTestDefault(double x, double y, int32_t radius, ItemClickResult& result) const {
  (void)radius;
  if (!isItemVisible() || !isClickable() || !isItemDisplay() || m_marker == nullptr) return false;
  CardMarkerClickInfo click;
  click.text = result.textA;
  const vitrel::Vector3d at{m_position.x, m_position.y, m_position.z};
  if (!m_marker->hitTestWithClickInfo(at, static_cast<float>(x), static_cast<float>(y), click)) return false;
  result.textA = click.text;

  qtk::dyobj::Dyobj document(new qtk::dyobj::details::DyobjAllocator());
  document.SetKind(qtk::dyobj::kDyobjObject);
  qtk::dyobj::Dyobj selected(document.Allocator());
  if (!result.textA.empty() && selected.ParseJson(result.textA.c_str()) && !isEmptyValue(selected))
    document.SetMember("deepInfoSelected", selected);
  if (!m_relatedIds.empty()) {
    qtk::dyobj::Dyobj ids(document.Allocator());
    ids.SetKind(qtk::dyobj::kDyobjArray);
    for (const int32_t id : m_relatedIds) ids.Append(static_cast<int64_t>(id));
    qtk::dyobj::Dyobj polymer(document.Allocator());
    polymer.SetKind(qtk::dyobj::kDyobjObject);
    polymer.SetMember("releateId", ids);
    document.SetMember("polymer", polymer);
  }
  std::string json;
  document.ToJson(json, false);
  result.textA = json;
  result.resultB = 0;
  return true;
}

bool MapDeepInfoOverlayItem::isAnimating() const {
  if (m_marker != nullptr && m_marker->implementation()->getCardEventFlag()) return true;
  return MapBaseOverlayItem::isAnimating();
}

int32_t MapDeepInfoOverlayItem::setDisplayLevel(double minLevel, double maxLevel) {
  DEEP_ITEM_LOCKED();
  m_minLevel = minLevel;
  m_maxLevel = maxLevel;
  if (MapBaseOverlay* owner = getOwner()) {
    double ownerMin = 0.0;
    double ownerMax = 0.0;
    owner->getDisplayLevel(ownerMin, ownerMax);
    if (ownerMin > m_minLevel) m_minLevel = ownerMin;
    if (ownerMax < m_maxLevel) m_maxLevel = ownerMax;
  }
  return 1;
}

void MapDeepInfoOverlayItem::getDisplayLevel(double& minLevel, double& maxLevel) const {
  DEEP_ITEM_LOCKED_READ();
  minLevel = m_minLevel;
  maxLevel = m_maxLevel;
}

void MapDeepInfoOverlayItem::setFocus(bool focus) {
  if (m_marker != nullptr && m_marker->getFocusFlag() != focus) m_marker->setFocusFlag(focus);
  MapBaseOverlayItem::setFocus(focus);
}

void MapDeepInfoOverlayItem::updateTheme(const std::string& theme, int32_t mode) {
  if (m_marker != nullptr) m_marker->implementation()->updateTokenTheme(theme, mode);
}

void MapDeepInfoOverlayItem::setOwner(MapBaseOverlay* owner) {
  MapBaseOverlayItem::setOwner(owner);
  if (m_marker != nullptr) m_marker->implementation()->setOwner(owner);
}

bool MapDeepInfoOverlayItem::recalculate(IMapView* view, bool force) {
  (void)view;
  (void)force;
  OverlayAnimationWrap animation = getAnimation();
  if (!animation) return true;
  bool allEnded = true;
  for (OverlayAnimationWrap a = animation; a; a = a->getNextOverlay()) allEnded = allEnded && a->hasEnded();
  if (!allEnded) animation->stepItem(0, getProxy());
  return true;
}

void MapDeepInfoOverlayItem::onItemEvent(int32_t event, void* argument) {
  (void)argument;
  if (m_marker != nullptr) m_marker->setPublishEnabled(event != 0);
}

std::unique_ptr<MapDeepInfoMarker> MapDeepInfoOverlayItem::createMarker(int32_t id, bool threadSafe) {
  return std::make_unique<MapDeepInfoMarker>(id, threadSafe);
}

void MapDeepInfoOverlayItem::setMarker(std::unique_ptr<MapDeepInfoMarker> marker) {
  DEEP_ITEM_LOCKED();
  if (marker != nullptr && marker.get() == m_marker.get()) {
    (void)marker.release();  // already ours
    return;
  }
  if (m_marker != nullptr) {
    m_marker->implementation()->setOwner(nullptr);
    m_marker->implementation()->setOwnerItem(nullptr);
    m_marker.reset();
  }
  if (marker == nullptr) return;
  MapDeepInfoCardMarker* impl = marker->implementation();
  if (MapBaseOverlay* owner = getOwner()) impl->setOwner(owner);
  impl->setOwnerItem(this);
  impl->setCardTemplateCache(m_cardTemplateCache);
  impl->setScaleWithDensity(m_markerScaleWithDensity);
  m_marker = std::move(marker);
  m_marker->setDisplayLevel(m_minLevel, m_maxLevel);
}

MapDeepInfoMarker* MapDeepInfoOverlayItem::getMarker() const { return m_marker.get(); }

void MapDeepInfoOverlayItem::setDeepInfoValue(int32_t value) {
  DEEP_ITEM_LOCKED();
  m_deepInfoValue = value;
}

int32_t MapDeepInfoOverlayItem::getDeepInfoValue() const {
  DEEP_ITEM_LOCKED_READ();
  return m_deepInfoValue;
}

void MapDeepInfoOverlayItem::setDeepInfoFlag(bool flag) {
  DEEP_ITEM_LOCKED();
  m_deepInfoFlag = flag;
}

bool MapDeepInfoOverlayItem::getDeepInfoFlag() const {
  DEEP_ITEM_LOCKED_READ();
  return m_deepInfoFlag;
}

void MapDeepInfoOverlayItem::setRelatedIds(const std::vector<int32_t>& ids) {
  DEEP_ITEM_LOCKED();
  m_relatedIds = ids;
}

void MapDeepInfoOverlayItem::setCardContextSource(void* source) {
  if (m_marker != nullptr) m_marker->implementation()->setCardContextSource(source);
}

void MapDeepInfoOverlayItem::setMarkerReserved(bool flag) {
  if (m_marker != nullptr) m_marker->implementation()->reserved(flag);
}

void MapDeepInfoOverlayItem::updateCardContent(const std::string& viewId, const std::string& key,
                                               const std::string& value) {
  if (m_marker != nullptr) m_marker->implementation()->CardSettings().updateCardContent(viewId, key, value);
}

void MapDeepInfoOverlayItem::setCardTemplateCache(ICardTemplateCache* cache) {
  DEEP_ITEM_LOCKED();
  m_cardTemplateCache = cache;
  if (m_marker != nullptr) m_marker->implementation()->setCardTemplateCache(cache);
}

int32_t MapDeepInfoOverlayItem::getMarkerState() const {
  return m_marker != nullptr ? m_marker->implementation()->CardSettings().getCardState() : 0;
}

void MapDeepInfoOverlayItem::setMarkerScaleWithDensity(bool on) {
  DEEP_ITEM_LOCKED();
  m_markerScaleWithDensity = on;
}

void MapDeepInfoOverlayItem::setMarkerOptionFlag(bool on) {
  DEEP_ITEM_LOCKED();
  m_markerOptionFlag = on;
}

void MapDeepInfoOverlayItem::getCandidatePositions(std::vector<Coord3D<double>>& out, bool flag) const {
  if (flag) return;
  DEEP_ITEM_LOCKED_READ();
  out = m_candidatePositions;
}

void MapDeepInfoOverlayItem::setCandidatePositions(const std::vector<Coord3D<double>>& positions, bool flag) {
  if (flag) return;
  DEEP_ITEM_LOCKED();
  m_candidatePositions = positions;
}

void MapDeepInfoOverlayItem::setItemFlag(bool flag) {
  DEEP_ITEM_LOCKED();
  m_itemFlag = flag;
}

void MapDeepInfoOverlayItem::applyCollisionResult(const DeepInfoCollisionResult& result,
                                                  const std::string& groupCardName) {
  setItemDisplay(result.visible);
  if (result.visible) onCollisionResult(result, groupCardName);
}

void MapDeepInfoOverlayItem::onCollisionResult(const DeepInfoCollisionResult& result,
                                               const std::string& groupCardName) {
  DEEP_ITEM_LOCKED();
  if (m_marker == nullptr) return;
  m_marker->setVisible(true, false);
  m_marker->setSubStateOverride(false);
  m_marker->setStateIndex(0);
  if (result.subResultCount > 0 && !groupCardName.empty()) {
    std::string state;
    m_marker->queryCard(groupCardName, state);
    m_marker->setStateIndex(1);
    m_marker->dispatchCardViewEvent(groupCardName, state);
  }
  if (m_marker->getKind() == 1) {
    for (const auto* list : {&result.primary, &result.secondary}) {
      for (const DeepInfoDisplayEntry& entry : *list)
        m_marker->setCardDisplayState(CardDisplayStateRecord{entry.viewId, entry.value, entry.value != -1});
    }
  }
  if (result.chosenIndex >= 0 && static_cast<size_t>(result.chosenIndex) < m_candidatePositions.size())
    setPosition(m_candidatePositions[static_cast<size_t>(result.chosenIndex)], 0);
}

bool MapDeepInfoOverlayItem::fillCardRects(std::vector<DeepInfoCollisionSubItem>& subItems, bool detail) {
  DEEP_ITEM_LOCKED();
  if (m_marker == nullptr) return false;
  std::vector<CardCollisionRect> rects;
  if (!m_marker->getCollisionRects(rects) || rects.empty()) return false;
  if (!detail) return true;
  const int32_t groupData = m_marker->getValue28();
  for (const CardCollisionRect& rect : rects) {
    DeepInfoCollisionSubItem sub;
    sub.id = rect.layoutId;
    sub.width = rect.right - rect.left;
    sub.height = rect.bottom - rect.top;
    sub.groupData = groupData;
    sub.viewId = rect.viewId;
    subItems.push_back(sub);
  }
  return true;
}

bool MapDeepInfoOverlayItem::applyOverlayCollisionResult(const DeepInfoCollisionResult& result, int32_t groupId) {
  DEEP_ITEM_LOCKED();
  if (m_marker == nullptr) return false;
  if (result.groupId != groupId) m_marker->setVisible(true, false);
  m_marker->setSubStateOverride(false);
  const int32_t value28 = m_marker->getValue28();
  for (const auto* list : {&result.primary, &result.secondary}) {
    for (const DeepInfoDisplayEntry& entry : *list) {
      if (entry.markerValue != value28) continue;
      m_marker->setCardDisplayState(CardDisplayStateRecord{entry.viewId, entry.value, entry.value != -1});
    }
  }
  return true;
}

}  // namespace veld
