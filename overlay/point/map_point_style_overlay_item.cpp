/*
 * Turns a style record into one standard card and keeps that card placed, drawn and tappable on
 * the map. The host's style, position and state changes are submitted as item writes; a style
 * write builds a fresh card record, compares it with the card's current one and marks the card
 * pending when more than its placement changed. The frame's Layout then initialises a pending
 * card, projects its position to the screen and updates it, so style data must have been applied
 * before there is something to draw. Taps, collision and map POI data work on the same card. The
 * style id, display state and frame stamp are atomics that can be read without the item's lock.
 */
#include "overlay/point/map_point_style_overlay_item.h"

#include <math.h>
#include <stdio.h>

#include <algorithm>

#include "collision/core/collision_item.h"
#include "collision/core/collision_records.h"
#include "collision/smartmap/standard_card_collision_fill.h"
#include "labels/point/point_label_item.h"
#include "map_modules/base_api/i_map_posture.h"
#include "map_modules/base_api/i_map_view.h"
#include "map_modules/base_api/map_poi.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/components/map_card_component_token.h"
#include "map_modules/components/map_standard_card_component.h"
#include "overlay/core/base_overlay/overlay_host_writes.h"
#include "overlay/core/map_base_overlay.h"
#include "qtk/dyobj.h"
#include "qtk/geo_converter.h"
#include "qtk/strings.h"

namespace veld {

namespace {

constexpr char kStyleTag[] = "overlay.style.point";
// Joined to the owner's tracking string by an underscore: an owner tracked as "shops" gives
// "StyleOverlay_shops", and an item without owner keeps the bare prefix.
constexpr char kTrackPrefix[] = "StyleOverlay";
// The code the card's tap test is asked with.
constexpr int32_t kCardHitCode = 8;
// Event codes of a tapped card: plain, and on a smart-map card.
constexpr int32_t kCardClickEvent = 4;

bool SameParams(const CardParamList& a, const CardParamList& b) { return a == b; }

// The first-phase mark of the frame-sync stamp, above its 32-bit counter.
constexpr uint64_t kFrameStampFirstBit = uint64_t{1} << 32;

}  // namespace

// The guard is a named local, so the lock lasts to the end of the enclosing scope. A second guard
// needs an inner scope of its own.
#define STYLE_LOCKED() ItemLock itemLock_(this, __LINE__)
#define STYLE_LOCKED_READ() ItemLock itemLock_(this, __LINE__, ItemLock::kRead)

// Maps the overlay's layer priority to the card's priority code. The values do not rise steadily
// with the layer (80 gives 390, 90 gives 338, 100 gives 390 again) and an unlisted layer such as
// 70 gets 899, so a new layer needs its own case.
int32_t PointStyleCardPriority(int32_t layer) {
  switch (layer) {
    case 0:
      return 40;
    case 50:
      return 250;
    case 60:
      return 295;
    case 80:
    case 100:
      return 390;
    case 90:
      return 338;
    case 120:
    case 140:
    case 1000:
      return 410;
    default:
      return 899;
  }
}

MapPointStyleOverlayItem::MapPointStyleOverlayItem(int32_t itemCode, bool threadSafe)
    : MapStyleOverlayItem(itemCode, threadSafe) {
  // The point style overlay tests this type bit before it casts an item or lays it out; without it
  // the item would not be drawn.
  addItemType(kMapOverlayItemTypePointStyle);
  VELD_LOGI(kStyleTag, "[this=%p]MapPointStyleOverlayItem(%p)", static_cast<void*>(this), static_cast<void*>(this));
}

MapPointStyleOverlayItem::~MapPointStyleOverlayItem() {
  STYLE_LOCKED();
  // The listener is told first, while the card and the token still exist.
  if (OverlayItemListener* listener = Listeners().getItemListener()) {
    listener->notify(getProxy(), &Listeners().data(), kItemEventDestroyed, nullptr);
  }
  // The card goes before the token because its owner record holds a raw pointer to the token, set
  // in Layout.
  m_card.reset();
  m_token.reset();
  VELD_LOGI(kStyleTag, "[this=%p]~MapPointStyleOverlayItem(%p)", static_cast<void*>(this), static_cast<void*>(this));
}

// Gives the owner's style interface, or null for a missing owner or one of another kind. The
// interface is a second base of the overlay, unrelated to MapBaseOverlay, so reaching it takes a
// dynamic_cast. The owner is read unlocked; setFocus calls this with the item's lock held.
const PointStyleOwner* MapPointStyleOverlayItem::styleOwner() const {
  MapBaseOverlay* owner = getOwnerUnlocked();
  if (owner == nullptr || owner->getType() != kMapOverlayTypePointStyle) return nullptr;
  return dynamic_cast<const PointStyleOwner*>(owner);
}

// ---------------------------------------------------------------------------
// Style data

void MapPointStyleOverlayItem::setStyleData(const PointStyleRecord& s) {
  // The record is captured by value, since the write may run after the caller's record is gone.
  SubmitItemWrite(*this, [this, s] { applyStyleData(s); });
}

// Ends in one of three ways: an equal card just takes the new placement, a changed card takes the
// new record, and a missing card is created. The last two leave the initialisation to Layout,
// which has the view's engine environment at hand.
void MapPointStyleOverlayItem::applyStyleData(const PointStyleRecord& s) {
  STYLE_LOCKED();
  double curLon = 0.0, curLat = 0.0, curHeight = 0.0;
  // Read before the card is touched, as the fallback for a record without a position; zeros when
  // there is no card yet.
  if (m_card) m_card->getPosition(curLon, curLat, curHeight);
  // Without an owner the layer stays 1000, which maps to priority code 410.
  int32_t layer = 1000, sub = 0;
  MapBaseOverlay* owner = getOwnerUnlocked();
  if (owner != nullptr) owner->Attributes().getOverlayPriority(layer, sub);

  auto item = vitrel::MakeSmart<CardItemRecord>();
  char id[16];
  snprintf(id, sizeof(id), "%d", getGuid());
  item->idText = id;
  // Negative sizes count as 0. With both sizes positive the card has a fixed size and the
  // templates are not copied; otherwise the templates are, and a positive width still counts. So
  // 200 by 80 gives a fixed size, while 200 by 0 gives width 200 plus the templates.
  const int32_t w = std::max(s.width, 0), h = std::max(s.height, 0);
  if (w > 0 && h > 0) {
    item->width = w;
    item->height = h;
  } else {
    if (w > 0) item->width = w;
    // What follows the first bar is dropped: "a|b|c" becomes "a", and a text without a bar is
    // taken whole.
    const size_t bar = s.templateText.find('|');
    item->templateText = bar == std::string::npos ? s.templateText : s.templateText.substr(0, bar);
    item->secondTemplateText = s.secondTemplateText;
  }
  item->trackName = kTrackPrefix;
  if (owner != nullptr) item->trackName += "_" + owner->getTrackingString();
  item->priorityCode = PointStyleCardPriority(layer);
  double minLevel = 0.0, maxLevel = 0.0;
  // These are the item's current levels, which applyCardConfig may already have narrowed. The
  // casts below drop fractions, so 3.7 to 18.9 becomes 3 to 18.
  getDisplayLevel(minLevel, maxLevel);
  item->minZoom = static_cast<int32_t>(minLevel);
  item->maxZoom = static_cast<int32_t>(maxLevel);
  item->state = s.state;
  item->params = s.params;
  // Three zeros mean that no position was given, so the card stays where it is. One nonzero value
  // is enough for the record's position to count.
  const bool zeroPosition = s.lon == 0.0 && s.lat == 0.0 && s.height3 == 0.0;
  item->lon = zeroPosition ? curLon : s.lon;
  item->lat = zeroPosition ? curLat : s.lat;
  item->height3 = zeroPosition ? curHeight : s.height3;
  // Must follow the fallback above, so that the world coordinates belong to the position actually
  // chosen.
  LonLatToPixel20(item->lon, item->lat, item->worldX, item->worldY);
  std::copy(s.pairA, s.pairA + 2, item->pairA);
  std::copy(s.pairB, s.pairB + 2, item->pairB);
  item->extraInt = s.extraInt;
  item->text = s.text;

  if (m_card) {
    m_card->updatePosition(item->lon, item->lat, item->height3);
    CardItemRecord* cur = m_card->getCardItem();
    // The layout counts as unchanged when both sizes match, or when the width matches and both
    // records name the same non-empty template, whatever their heights. Layout reads the result
    // again when it initialises the card.
    m_sameLayout =
        cur != nullptr &&
        ((cur->width == item->width && cur->height == item->height) ||
         (cur->width == item->width && !item->templateText.empty() && cur->templateText == item->templateText));
    const bool sameParams = cur != nullptr && SameParams(cur->params, item->params);
    // Nothing compared here has changed, so the existing record takes the new placement and the
    // card is not marked pending. This spares a moving item an initialisation on each position
    // change.
    if (m_sameLayout && sameParams && cur->state == item->state && cur->templateText == item->templateText &&
        cur->secondTemplateText == item->secondTemplateText && cur->text == item->text) {
      cur->lon = item->lon;
      cur->lat = item->lat;
      cur->height3 = item->height3;
      cur->worldX = item->worldX;
      cur->worldY = item->worldY;
      cur->width = item->width;
      cur->height = item->height;
      m_card->setScale(s.scale);
      m_card->setDisplay(s.display);
      return;
    }
    // A change of parameters or template text alone does not ask for a rebuild. The flag is set
    // here but not cleared, so a rebuild requested by an earlier write still stands until Layout
    // has carried it out.
    if (!(m_sameLayout && cur != nullptr && cur->state == item->state && cur->text == item->text)) m_cardRebuild = true;
    if (!sameParams && m_card->getCardData() != nullptr) m_card->getCardData()->paramsMark = false;
    // Comes after the last use of cur, since replacing the record may free the one cur points to.
    m_card->setCardItem(item);
  } else {
    m_cardRebuild = true;
    m_card = std::make_unique<MapStandardCardComponent>(item);
    // The card hides above the view's horizon line.
    m_card->owner().horizonLine = LabelHorizonLine;
    m_card->updatePosition(item->lon, item->lat, item->height3);
  }
  m_card->setScale(s.scale);
  m_card->setDisplay(s.display);
  m_card->updateStyleState(s.state);
  m_card->markCardItemChanged();
  m_card->setAnchorOffset(s.pairA[0], s.pairA[1]);
  // From here the card waits for the next Layout that passes its visibility and level checks.
  m_cardPending = true;
  // Published at once, so readers see the card's new state without waiting for a frame.
  publishCardStyleId();
}

// Publishing after the reset sets both the style id and the display state to -1, so readers do not
// get the values of a card that is gone. The overlay calls this for its items before it leaves its
// view.
void MapPointStyleOverlayItem::releaseCard() {
  SubmitItemWrite(*this, [this] {
    STYLE_LOCKED();
    m_card.reset();
    publishCardStyleId();
  });
}

void MapPointStyleOverlayItem::updatePosition(double lon, double lat, double height) {
  VELD_LOGI(kStyleTag, "[this=%p]pos:(%f,%f,%f)", static_cast<void*>(this), lon, lat, height);
  // As in the style record, three zeros mean no position and the call is dropped; (5, 0, 0) is
  // still a valid move.
  if (lon == 0.0 && lat == 0.0 && height == 0.0) return;
  SubmitItemWrite(*this, [this, lon, lat, height] {
    STYLE_LOCKED();
    if (m_card) m_card->updatePosition(lon, lat, height);
  });
}

void MapPointStyleOverlayItem::updateStyleState(int32_t state) {
  VELD_LOGI(kStyleTag, "[this=%p]state:%d", static_cast<void*>(this), state);
  SubmitItemWrite(*this, [this, state] {
    STYLE_LOCKED();
    if (!m_card) return;
    m_card->updateStyleState(state);
    // The state is read back from the card instead of being taken from the argument, so readers
    // see what the card really holds.
    m_displayState.store(m_card->getStyleState(), std::memory_order_release);
    MapBaseOverlay* owner = getOwnerUnlocked();
    IMapView* view = owner != nullptr ? owner->getMapView() : nullptr;
    IMapPosture* posture = view != nullptr ? view->getPosture() : nullptr;
    if (posture != nullptr) applyCardConfig(posture->getZoomLevel(), false);
  });
}

void MapPointStyleOverlayItem::updateStyleData(const OverlayStyleParam& param, bool /*zoomChanged*/) {
  applyCardConfig(static_cast<float>(param.zoomLevel), param.styleChanged);
}

// Counter and phase mark share one 64-bit word, so a reader cannot pair the counter of one frame
// with the mark of another. Counter 7 in the first phase is stored as 4294967303, that is 2^32 +
// 7.
void MapPointStyleOverlayItem::setFrameStamp(uint32_t counter, bool firstPhase) {
  m_frameStamp.store(static_cast<uint64_t>(counter) | (firstPhase ? kFrameStampFirstBit : 0),
                     std::memory_order_release);
}

void MapPointStyleOverlayItem::getFrameStamp(uint32_t& counter, bool& firstPhase) const {
  const uint64_t stamp = m_frameStamp.load(std::memory_order_acquire);
  // The cast keeps the low 32 bits, which drops the phase mark: 4294967303 reads as counter 7 with
  // the mark set.
  counter = static_cast<uint32_t>(stamp);
  firstPhase = (stamp & kFrameStampFirstBit) != 0;
}

void MapPointStyleOverlayItem::updateExternalParam(const std::string& key, const std::string& value) {
  VELD_LOGI(kStyleTag, "[this=%p]key:%s, value:%s", static_cast<void*>(this), key.c_str(), value.c_str());
  SubmitItemWrite(*this, [this, key, value] {
    STYLE_LOCKED();
    // While hasCard is false the pair is dropped, not kept for a later card.
    if (m_card && m_card->hasCard()) m_card->owner().setExternalParam(key, value);
  });
}

void MapPointStyleOverlayItem::applyCardConfig(float /*zoom*/, bool /*force*/) {
  // Reads the card and stores the display levels (one value of their own):
  // in the frame's style pass, a read.
  STYLE_LOCKED_READ();
  if (!m_card || !m_card->hasCard()) return;
  const StandardCardData* data = m_card->getCardData();
  double minLevel = 0.0, maxLevel = 0.0;
  getDisplayLevel(minLevel, maxLevel);
  // Intersects the item's levels with the card data's and stores the result back as the item's
  // levels, so repeated calls can narrow the range but not widen it. Levels 3 to 20 with data of 5
  // to 18 become 5 to 18, and later data of 4 to 19 leaves them there.
  minLevel = std::max(static_cast<float>(minLevel), static_cast<float>(data->minZoom));
  maxLevel = std::min(static_cast<float>(maxLevel), static_cast<float>(data->maxZoom));
  setDisplayLevel(minLevel, maxLevel);
}

int32_t MapPointStyleOverlayItem::getCardStyleId() const { return m_cardStyleId.load(); }

// Copies what readers need from the card into atomics, so it has to run after each change that can
// alter the style id: a style write, a release and the initialisation in Layout. Without card data
// the id is -1.
void MapPointStyleOverlayItem::publishCardStyleId() {
  m_displayState.store(m_card ? m_card->getStyleState() : -1, std::memory_order_release);
  if (!m_card || !m_card->hasCard()) {
    m_cardStyleId.store(-1);
    return;
  }
  // The style id is kept as text of at most 20 characters.
  const std::string text = m_card->getCardData()->styleIdText.substr(0, 20);
  char* end = nullptr;
  // Leading digits count and the rest is ignored: "42abc" gives 42, while a text without a number
  // gives 0, distinct from the -1 of a missing card.
  const long value = strtol(text.c_str(), &end, 10);
  m_cardStyleId.store(static_cast<int32_t>(value));
}

// Despite its name it fills `out`: with the card data's text, or else with the first "${name}"
// click parameter. When neither exists `out` is left as it was, so callers should pass an empty
// string, as fillMapPoi does.
void MapPointStyleOverlayItem::setTextContent(std::string& out) const {
  if (!m_card || !m_card->hasCard()) return;
  const StandardCardData* data = m_card->getCardData();
  if (!data->text.empty()) {
    out = data->text;
    return;
  }
  for (const auto& entry : data->clickParams) {
    if (entry.first == "${name}") {
      out = entry.second;
      return;
    }
  }
}

// ---------------------------------------------------------------------------
// Base operations

void MapPointStyleOverlayItem::getPosition(Coord3D<double>& out, OverlayCoordType type, bool /*withOffset*/) const {
  // Without a card, or for another coordinate type, `out` stays untouched. The offset flag plays
  // no part, because offsets are already added into the card's position.
  STYLE_LOCKED_READ();
  if (!m_card) return;
  double lon = 0.0, lat = 0.0, height = 0.0;
  m_card->getPosition(lon, lat, height);
  if (type == kOverlayCoordLonLat) {
    out = Coord3D<double>{lon, lat, height};
  } else if (type == kOverlayCoordWorld20) {
    LonLatToPixel20(lon, lat, out.x, out.y);
    out.z = height;
  }
}

void MapPointStyleOverlayItem::setPositionHook(const Coord3D<double>& offset, OverlayCoordType type) {
  // The offset is not stored but added to the card's current position, so applying the same offset
  // twice moves the card twice. World offsets are added in world units first and the sum is then
  // turned into degrees, the form updatePosition takes.
  if (type != kOverlayCoordLonLat && type != kOverlayCoordWorld20) return;
  Coord3D<double> p;
  getPosition(p, type, true);
  p.x += offset.x;
  p.y += offset.y;
  p.z += offset.z;
  if (type == kOverlayCoordWorld20) {
    double lon = 0.0, lat = 0.0;
    Pixel20ToLonLat(p.x, p.y, true, lon, lat);
    p.x = lon;
    p.y = lat;
  }
  updatePosition(p.x, p.y, p.z);
}

void MapPointStyleOverlayItem::setItemVisible(bool visible) {
  STYLE_LOCKED();
  VELD_LOGI(kStyleTag, "[this=%p]set Item Visible : item = %p, visible = %d", static_cast<void*>(this),
            static_cast<void*>(this), visible ? 1 : 0);
  MapStyleOverlayItem::setItemVisible(visible);
  if (m_card) m_card->setVisible(visible);
}

void MapPointStyleOverlayItem::setItemDisplay(bool display) {
  STYLE_LOCKED();
  MapStyleOverlayItem::setItemDisplay(display);
  // Card data that does not exist yet takes nothing here; Layout tests the item's own display flag
  // before it draws.
  if (m_card && m_card->getCardData() != nullptr) m_card->getCardData()->display = display;
}

void MapPointStyleOverlayItem::setFocus(bool focus) {
  STYLE_LOCKED();
  const PointStyleOwner* owner = styleOwner();
  // The comparison with isFocus must come before the base call below; after it both values would
  // agree and the card would not change its state.
  if (owner != nullptr && owner->isFocusStyleEnabled() && focus != isFocus()) {
    const int32_t state = focus ? kPointStyleStateFocused : kPointStyleStateNormal;
    updateStyleState(state);
    if (m_card) m_card->setCardState(state);
  }
  MapStyleOverlayItem::setFocus(focus);
}

void MapPointStyleOverlayItem::setNeedUpdate(bool needUpdate) {
  STYLE_LOCKED();
  if (m_card) m_card->setNeedUpdate(needUpdate);
  MapStyleOverlayItem::setNeedUpdate(needUpdate);
}

std::string MapPointStyleOverlayItem::getTrackCode() const {
  std::string code = MapStyleOverlayItem::getTrackCode();
  return code.empty() ? std::string(kPointStyleDefaultTrackCode) : code;
}

// ---------------------------------------------------------------------------
// Layout and taps

void MapPointStyleOverlayItem::placeCard(IMapView* view) const {
  // Projects the card's position at ground height, not at the card's own height. When the
  // projection fails the card keeps its previous screen point. It runs before drawing and before a
  // tap test, since the map may have moved in between.
  IMapPosture* posture = view != nullptr ? view->getPosture() : nullptr;
  CardItemRecord* item = m_card ? m_card->getCardItem() : nullptr;
  if (posture == nullptr || item == nullptr) return;
  double lon = 0.0, lat = 0.0, height = 0.0, x = 0.0, y = 0.0;
  m_card->getPosition(lon, lat, height);
  LonLatToPixel20(lon, lat, x, y);
  float sx = 0.0f, sy = 0.0f;
  if (posture->worldToScreen(x, y, 0.0, sx, sy)) m_card->setScreenPoint(sx, sy);
}

void MapPointStyleOverlayItem::Layout(vitrel::LayoutParameter* layout) {
  // The frame's pass, the card's one writer (the host's changes are
  // commands): it takes no lock; the host's getter of the card's style id
  // reads it published.
  STYLE_LOCKED_READ();
  if (!m_card || !isItemVisible()) return;
  MapBaseOverlay* owner = getOwnerUnlocked();
  IMapView* view = owner != nullptr ? owner->getMapView() : nullptr;
  IMapPosture* posture = view != nullptr ? view->getPosture() : nullptr;
  if (posture == nullptr) return;
  const double zoom = posture->getZoomLevel();
  double minLevel = 0.0, maxLevel = 0.0;
  getDisplayLevel(minLevel, maxLevel);
  // Leaving here, or at the checks above, keeps a pending card pending: it is initialised once it
  // is visible and within its levels.
  if (zoom < minLevel || zoom > maxLevel) return;
  // Set again on each pass before the card is initialised or updated, since the owner and its view
  // can change between frames.
  m_card->owner().ownerObject = owner;
  m_card->owner().labels = view->getStandardCardLabels();
  vitrel::Framework* framework = view->GetMapEnv();
  if (m_cardPending) {
    STYLE_LOCKED();
    VELD_LOGI(kStyleTag, "[this=%p]initCardItem: %p", static_cast<void*>(this), static_cast<void*>(this));
    vitrel::SmartPtr<StandardCardData> kept;
    // Holds a reference to the old card data through the initialisation, so that its collision
    // flag can still be read afterwards. On a first build there may be no old data, and the
    // refresh below is skipped.
    if (m_cardRebuild && !m_sameLayout) kept = vitrel::SmartPtr<StandardCardData>(m_card->getCardData());
    m_card->initCardItem(framework, m_cardRebuild);
    // Asks for a collision refresh when the card is ready for collision but the data it had before
    // never got a result.
    if (kept && m_card->isCollisionReady(framework, true) && !kept->hasCollisionResult) {
      m_card->owner().collisionRefresh = true;
    }
    m_cardPending = false;
    m_cardRebuild = false;
    // The initialisation may have brought new data with another style id, so the published values
    // are renewed.
    publishCardStyleId();
  }
  // Created on the first pass that gets this far and then kept by the item, so it outlives a
  // released card and serves the next one.
  if (!m_token) {
    // The view's engine environment has no theme handler factory to hand
    // over yet; the handler takes the view's current theme.
    m_token = std::make_unique<CMapCardComponentToken>();
    std::string theme;
    int32_t mode = 0;
    view->getCurrentTheme(&theme, &mode);
    if (mode != 0 || !theme.empty()) m_token->setTheme(theme, mode);
  }
  m_card->owner().token = m_token.get();
  if (StandardCardData* data = m_card->getCardData()) {
    data->renderMode = 2;
    data->kind = 7;
    // An item switched off for display still gets the two marks above, but its card is neither
    // placed nor updated.
    if (!isItemDisplay()) return;
  }
  if (!m_card->isInView(static_cast<float>(zoom))) return;
  placeCard(view);
  m_card->update(layout);
}

bool MapPointStyleOverlayItem::isCardCollisionReady() const {
  if (!m_card || !isItemVisible()) return false;
  MapBaseOverlay* owner = getOwnerUnlocked();
  IMapView* view = owner != nullptr ? owner->getMapView() : nullptr;
  return m_card->isCollisionReady(view != nullptr ? view->GetMapEnv() : nullptr, true);
}

// Returns false without a card or a view, before the collision item is touched.
bool MapPointStyleOverlayItem::fillCardCollisionItem(collision::MapCollisionItem& item) {
  if (!m_card) return false;
  MapBaseOverlay* owner = getOwnerUnlocked();
  IMapView* view = owner != nullptr ? owner->getMapView() : nullptr;
  if (view == nullptr) return false;
  return FillStandardCardCollision(*m_card, item, view->GetMapEnv());
}

// Writes one result to two places: the card takes the part pairs, in their given order, and the
// visibility; the card's label, if it has one, takes the same shown flag along with the state.
void MapPointStyleOverlayItem::applyCollisionResult(const collision::MapCollisionResult& result) {
  if (!m_card) return;
  StandardCardCollisionState state;
  for (const auto& part : result.primaryParts) state.mainPairs.emplace_back(part.resultId, part.resultWord);
  for (const auto& part : result.secondaryParts) state.secondaryPairs.emplace_back(part.resultId, part.resultWord);
  state.visible = result.shown;
  m_card->takeCollisionResult(state);
  // The overlays' collision has no level range of its own: in range.
  if (BaseLabelItem* label = m_card->getLabelItem()) {
    label->ApplyCollisionResult(result.shown, result.state, true, kStandardCardLabelResultValue);
  }
}

// The tap test behind isIntersectCircle and hitTestDefault. Although const, a hit writes the event
// code, the scale and the tapped element's id into the card data, and hitTestDefault reads the
// click parameters right after it.
bool MapPointStyleOverlayItem::hitCard(double x, double y, std::string& elementId) const {
  if (!isItemVisible() || !isItemDisplay() || !isClickable() || !m_card) return false;
  MapBaseOverlay* owner = getOwnerUnlocked();
  IMapView* view = owner != nullptr ? owner->getMapView() : nullptr;
  IMapPosture* posture = view != nullptr ? view->getPosture() : nullptr;
  if (posture == nullptr) return false;
  placeCard(view);
  vitrel::SmartPtr<StandardCardData> data = m_card->hitTestCard(
      posture->getZoomLevel(), kCardHitCode, static_cast<float>(x), static_cast<float>(y), elementId);
  if (!data) return false;
  data->eventCode = kCardClickEvent;
  data->scale = m_card->getScale();
  // An existing entry is overwritten, so taps on "a" and then "b" leave a single entry holding "b"
  // instead of a growing list.
  auto it = std::find_if(data->clickParams.begin(), data->clickParams.end(),
                         [](const auto& e) { return e.first == MapStandardCardComponent::kClickDivIdKey; });
  if (it != data->clickParams.end()) {
    it->second = elementId;
  } else {
    data->clickParams.emplace_back(MapStandardCardComponent::kClickDivIdKey, elementId);
  }
  return true;
}

// The radius is ignored: the card's own tap test decides. A hit marks the click data just as a
// real tap does.
bool MapPointStyleOverlayItem::isIntersectCircle(double x, double y, int32_t /*radius*/) const {
  std::string elementId;
  return hitCard(x, y, elementId);
}

bool MapPointStyleOverlayItem::hitTestDefault(double x, double y, int32_t /*radius*/, ItemClickResult& result) const {
  std::string elementId;
  // Must come first: it puts the tapped element's id among the click parameters that the loop
  // below turns into JSON.
  if (!hitCard(x, y, elementId)) return false;
  const StandardCardData* data = m_card->getCardData();
  qtk::dyobj::Dyobj document(qtk::dyobj::details::SimpleAllocator::Instance());
  document.SetKind(qtk::dyobj::kDyobjObject);
  qtk::dyobj::Dyobj events(document.Allocator());
  events.SetKind(qtk::dyobj::kDyobjArray);
  for (const auto& entry : data->clickParams) {
    // The element id goes to the top level and the other parameters become events. An id "btn"
    // with a parameter ("open", "12") gives
    // {"divId":"btn","mapEvents":[{"name":"open","parameter":"12"}]}.
    if (entry.first == MapStandardCardComponent::kClickDivIdKey) {
      document.SetMember("divId", entry.second);
      continue;
    }
    qtk::dyobj::Dyobj event(document.Allocator());
    event.SetKind(qtk::dyobj::kDyobjObject);
    event.SetMember("name", entry.first);
    event.SetMember("parameter", entry.second);
    events.Append(event);
  }
  // Written even when the array is empty, whereas an empty bizExtInfo is left out.
  document.SetMember("mapEvents", events);
  if (!data->bizExtInfo.empty()) document.SetMember("bizExtInfo", data->bizExtInfo);
  std::string json;
  document.ToJson(json, false);
  result.textA = json;
  const CardItemRecord* item = m_card->getCardItem();
  result.textB = item != nullptr && !item->trackName.empty() ? item->trackName : kPointStyleDefaultTrackCode;
  return true;
}

// The rectangles live in the card's owner record: without a card they are dropped, and they go
// when the card is released. The click bounds below behave the same way.
void MapPointStyleOverlayItem::setCardClickRects(const std::vector<float>& rects) {
  if (m_card) m_card->owner().clickRects = rects;
}

void MapPointStyleOverlayItem::setCardClickBounds(const std::vector<float>& bounds) {
  if (m_card) m_card->owner().clickBounds = bounds;
}

bool MapPointStyleOverlayItem::hasCardPoi() const { return m_card && m_card->hasCard() && m_card->getCardData()->poi; }

// The checks come before the first write, so a false result leaves `poi` as it was.
bool MapPointStyleOverlayItem::fillMapPoi(MapPoi& poi) const {
  if (!hasCardPoi()) return false;
  MapBaseOverlay* owner = getOwnerUnlocked();
  IMapView* view = owner != nullptr ? owner->getMapView() : nullptr;
  IMapPosture* posture = view != nullptr ? view->getPosture() : nullptr;
  const CardItemRecord* item = m_card->getCardItem();
  if (posture == nullptr || item == nullptr) return false;
  // The first non-empty id wins: poiId2, then poiId, then the item's guid as text.
  if (!item->poiId2.empty()) {
    poi.poiId = item->poiId2;
  } else if (!item->poiId.empty()) {
    poi.poiId = item->poiId;
  } else {
    poi.poiId = std::to_string(getGuid());
  }
  std::string name;
  setTextContent(name);
  // One unit more than the name limit, which leaves room for the terminating zero.
  char16_t units[kPointStylePoiNameUnits + 1] = {};
  // Malformed UTF-8 becomes U+FFFD; an empty text or a failed conversion gives an empty name.
  const int count = name.empty() ? 0 : qtk::Utf8ToUtf16(name.c_str(), units, kPointStylePoiNameUnits + 1, u'\uFFFD');
  poi.setName(std::u16string(units, static_cast<size_t>(count > 0 ? count : 0)));
  poi.poiType = kPointStylePoiType;
  poi.recordConstant = kPointStylePoiRecordConstant;
  poi.renderPriority = item->priorityCode;
  poi.featureCode = getTrackCode();
  for (const auto& param : item->params) {
    // The loop runs on after a match, so with repeated keys the last one wins.
    if (param.first == kPointStylePoiInfoParam) poi.info = param.second;
  }
  double lon = 0.0, lat = 0.0, height = 0.0, x = 0.0, y = 0.0;
  m_card->getPosition(lon, lat, height);
  LonLatToPixel20(lon, lat, x, y);
  poi.mapx = static_cast<int32_t>(x);
  poi.mapy = static_cast<int32_t>(y);
  poi.mapz = static_cast<int32_t>(height);
  float sx = 0.0f, sy = 0.0f;
  // When the projection fails the window coordinates keep the values the caller passed in.
  if (posture->worldToScreen(x, y, 0.0, sx, sy)) {
    poi.winx = static_cast<int32_t>(sx);
    poi.winy = static_cast<int32_t>(sy);
  }
  return true;
}

// Expanding counts just for the index right after the card's step: at step 2, index 3 sets the
// flag and index 5 is ignored. Collapsing needs that flag and puts the step back to index - 1, so
// collapsing 3 gives step 2 and index 3 can be expanded again.
void MapPointStyleOverlayItem::setClusterExpanded(int32_t index, bool expand) {
  if (!m_card) return;
  if (expand) {
    if (index == m_card->owner().step + 1) m_clusterExpanded = true;
    return;
  }
  if (!m_clusterExpanded) return;
  m_card->owner().step = index - 1;
  m_clusterExpanded = false;
}

}  // namespace veld
