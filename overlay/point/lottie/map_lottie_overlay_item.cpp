/*
 * Places, loads and plays one Lottie animation on the map. Host calls mostly just record values
 * under the item's lock in m_play, the host-side play context; Layout, run for each frame,
 * projects the position, drops items outside the screen, starts resource loads and copies m_play
 * into the component's own context before the component lays out. Playback progress flows the
 * other way: the component's playing state is read back into m_play to detect the end of marker
 * playback. Layout leaves early in many places, so pending flags are cleared only where their work
 * has been done.
 */
#include "overlay/point/lottie/map_lottie_overlay_item.h"

#include <math.h>

#include <utility>

#include "glyph/resource/map_resource_cache.h"
#include "glyph/resource/resource_params.h"
#include "map_modules/base_api/i_map_posture.h"
#include "map_modules/base_api/i_map_view.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/components/lottie/lottie_bundle_cache.h"
#include "overlay/core/map_base_overlay.h"
#include "qtk/geo_converter.h"

namespace veld {

namespace {

// The size code's halves (LottieSizeCode).
constexpr float kLottieSizeCodeMax = 65535.0f;
constexpr uint32_t kLottieSizeCodeShift = 16;
// A bound beyond this many pixels is no screen bound.
constexpr double kLottieBoundLimit = 1e9;

constexpr char kLottieItemLogTag[] = "overlay.lottie";
constexpr double kLottieDegreesToRadians = 0.017453292519943;
constexpr float kLottieFullTurn = 360.0f;

}  // namespace

#define LOTTIE_LOCKED() ItemLock itemLock_(this, __LINE__)
#define LOTTIE_LOCKED_READ() ItemLock itemLock_(this, __LINE__, ItemLock::kRead)

MapLottieOverlayItem::MapLottieOverlayItem(int32_t itemCode, bool threadSafe)
    : MapBaseOverlayItem(itemCode, threadSafe),
      m_component(std::make_unique<CMapLottieComponent>()),
      m_play(std::make_unique<orvo::lottie::LottiePlayContext>()) {
  addItemType(kMapOverlayItemTypeLottie);
  orvo::lottie::LottieState& state = m_play->GetState();
  // Until a setter or a configuration says otherwise, the item plays with repeat count -1 and open
  // frame bounds.
  state.repeatCount = -1;
  state.minFrame = orvo::lottie::kLottieOpenMinFrame;
  state.maxFrame = orvo::lottie::kLottieOpenMaxFrame;
}

MapLottieOverlayItem::~MapLottieOverlayItem() {
  LOTTIE_LOCKED();
  m_component.reset();
  m_play.reset();
}

// ---------------------------------------------------------------------------
// Base operations

void MapLottieOverlayItem::setAlpha(double alpha) {
  LOTTIE_LOCKED();
  // Negative values are ignored and the old alpha stays; there is no upper limit. The value is
  // stored as a float, so 0.1 reads back slightly different.
  if (alpha < 0.0) return;
  m_play->GetState().alpha = static_cast<float>(alpha);
}

double MapLottieOverlayItem::getAlpha() const {
  LOTTIE_LOCKED_READ();
  return m_play->GetState().alpha;
}

void MapLottieOverlayItem::setRotateAngle(double angle) {
  LOTTIE_LOCKED();
  m_play->GetState().rotation = static_cast<float>(angle);
}

double MapLottieOverlayItem::getRotateAngle() const {
  LOTTIE_LOCKED_READ();
  return m_play->GetState().rotation;
}

// Returns the stored position as it is when the requested type matches the item's mode, which
// needs no view. Other types are converted through the posture, and out keeps its old content when
// there is no posture or the conversion fails.
void MapLottieOverlayItem::getPosition(Coord3D<double>& out, OverlayCoordType type, bool /*withOffset*/) const {
  LOTTIE_LOCKED_READ();
  const double* p = m_play->position;
  const bool screen = m_play->screenPosition;
  if ((screen && type == kOverlayCoordScreen) || (!screen && type == kOverlayCoordLonLat)) {
    out = {p[0], p[1], p[2]};
    return;
  }
  MapBaseOverlay* owner = getOwnerUnlocked();
  IMapView* view = owner ? owner->getMapView() : nullptr;
  IMapViewPosture* posture = view ? view->getPosture() : nullptr;
  if (posture == nullptr) return;
  if (screen) {
    if (type == kOverlayCoordWorld20) {
      double x = 0.0, y = 0.0;
      if (posture->screenToP20(p[0], p[1], x, y)) out = {x, y, 0.0};
    } else if (type == kOverlayCoordLonLat) {
      double lon = 0.0, lat = 0.0;
      if (posture->screenToLonLat(p[0], p[1], lon, lat)) out = {lon, lat, 0.0};
    }
    return;
  }
  double wx = 0.0, wy = 0.0;
  LonLatToPixel20(p[0], p[1], wx, wy);
  // The height mode's factor applies to world and screen results; the longitude/latitude result
  // above carries the raw height.
  const double wz = p[2] * m_perspective.heightFactor();
  if (type == kOverlayCoordWorld20) {
    out = {wx, wy, wz};
  } else if (type == kOverlayCoordScreen) {
    float sx = 0.0f, sy = 0.0f;
    if (posture->p20ToScreen3D(wx, wy, wz, sx, sy)) out = {sx, sy, 0.0};
  }
}

void MapLottieOverlayItem::setPositionHook(const Coord3D<double>& offset, OverlayCoordType type) {
  // Only offsets in screen pixels are kept; other types are silently ignored. Layout subtracts the
  // offset from the projected point.
  if (type != kOverlayCoordScreen) return;
  LOTTIE_LOCKED();
  m_offsetX = offset.x;
  m_offsetY = offset.y;
}

// Tests the animation's screen rectangle, widened on all sides by the click slack, rather than a
// circle; the radius has no effect.
bool MapLottieOverlayItem::isIntersectCircle(double x, double y, int32_t /*radius*/) const {
  LOTTIE_LOCKED_READ();
  if (!m_initialised || !isItemVisible()) return false;
  double l = 0.0, t = 0.0, r = 0.0, b = 0.0;
  screenBoundUnlocked(l, t, r, b);
  return x >= l - kLottieClickSlack && x <= r + kLottieClickSlack && y >= t - kLottieClickSlack &&
         y <= b + kLottieClickSlack;
}

bool MapLottieOverlayItem::hitTestDefault(double x, double y, int32_t radius, ItemClickResult& /*result*/) const {
  return isIntersectCircle(x, y, radius);
}

bool MapLottieOverlayItem::isDisplayable() const {
  LOTTIE_LOCKED_READ();
  if (!m_initialised || !isItemVisible()) return false;
  double l = 0.0, t = 0.0, r = 0.0, b = 0.0;
  screenBoundUnlocked(l, t, r, b);
  // The strict comparisons also turn down the all-zero bound that screenBoundUnlocked returns when
  // there is no animation or the position can't be projected.
  return l < r && t < b;
}

// Packs width into the upper and height into the lower 16 bits: 100 by 50 gives 100 * 65536 + 50 =
// 6553650. Sizes are cut to whole pixels and limited to 0..65535. The shift is done unsigned
// because a width of 32768 or more reaches the sign bit, so the code can be negative.
int32_t LottieSizeCode(float width, float height) {
  const auto clamp16 = [](float v) -> int32_t {
    // Written as a negation so that NaN also becomes 0 instead of reaching the integer cast.
    if (!(v > 0.0f)) return 0;
    return v >= kLottieSizeCodeMax ? static_cast<int32_t>(kLottieSizeCodeMax) : static_cast<int32_t>(v);
  };
  return static_cast<int32_t>((static_cast<uint32_t>(clamp16(width)) << kLottieSizeCodeShift) |
                              static_cast<uint32_t>(clamp16(height)));
}

bool MapLottieOverlayItem::getLottieSize(float& width, float& height) const {
  const Rect<int32_t> bounds = getLottieScreenBounds();
  // On false the outputs keep their old values.
  if (!bounds.isValid()) return false;
  width = static_cast<float>(bounds.right - bounds.left);
  height = static_cast<float>(bounds.bottom - bounds.top);
  return true;
}

Rect<int32_t> MapLottieOverlayItem::getLottieScreenBounds() const {
  double l = 0.0, t = 0.0, r = 0.0, b = 0.0;
  getScreenBound(l, t, r, b);
  // Pixels of the screen: outside the int32 range is no bound.
  Rect<int32_t> out;
  // The negated form also catches NaN, which fails every comparison. Past this check the casts
  // below stay within int32.
  if (!(l >= -kLottieBoundLimit && r <= kLottieBoundLimit && t >= -kLottieBoundLimit && b <= kLottieBoundLimit)) {
    return out;
  }
  // Rounds outwards so that partly covered pixels count: 10.4 to 20.2 becomes 10 to 21, a width of
  // 11.
  out.left = static_cast<int32_t>(floor(l));
  out.right = static_cast<int32_t>(ceil(r));
  out.top = static_cast<int32_t>(floor(t));
  out.bottom = static_cast<int32_t>(ceil(b));
  return out;
}

bool MapLottieOverlayItem::isShowing() const {
  LOTTIE_LOCKED_READ();
  return m_showing;
}

void MapLottieOverlayItem::setOwner(MapBaseOverlay* owner) {
  // The render is released while the item still has its owner, before the base clears it. Setting
  // null on an item without an owner releases nothing.
  if (owner == nullptr && getOwnerUnlocked() != nullptr) releaseLottieRender();
  MapBaseOverlayItem::setOwner(owner);
}

void MapLottieOverlayItem::setCustomFlag(bool flag) {
  LOTTIE_LOCKED();
  m_customFlag = flag;
}

bool MapLottieOverlayItem::getCustomFlag() const {
  LOTTIE_LOCKED_READ();
  return m_customFlag;
}

// ---------------------------------------------------------------------------
// Play parameters

void MapLottieOverlayItem::setConfigJson(const std::string& json) {
  LOTTIE_LOCKED();
  VELD_LOGI(kLottieItemLogTag, "[this=%p]setConfigJson = %.*s", static_cast<void*>(this), static_cast<int>(json.size()),
            json.data());
  // A configuration the component refuses leaves the play settings as they were.
  if (!m_component->setConfigJson(json)) return;
  m_playback.applyConfig(m_component->getConfig());
}

void MapLottieOverlayItem::setAnimationPosition(double x, double y, double z) {
  LOTTIE_LOCKED();
  // In screen-position mode x and y are pixels; otherwise they are longitude and latitude, with z
  // a height that the height mode scales.
  m_play->position[0] = x;
  m_play->position[1] = y;
  m_play->position[2] = z;
}

// ---------------------------------------------------------------------------
// Markers

void MapLottieOverlayItem::setMarkers(const std::vector<MarkerInfo>& markers) {
  LOTTIE_LOCKED();
  VELD_LOGI(kLottieItemLogTag, "[this=%p]setMarkers", static_cast<void*>(this));
  orvo::lottie::LottieState& s = m_play->GetState();
  s.markers.clear();
  const int32_t count = static_cast<int32_t>(markers.size());
  for (int32_t i = 0; i < count; ++i) {
    s.markers.push_back(markers[static_cast<size_t>(i)]);
    VELD_LOGI(kLottieItemLogTag, "[this=%p]marker[%d/%d], name : %s, repeatCount : %d", static_cast<void*>(this), i + 1,
              count, markers[static_cast<size_t>(i)].name.c_str(), markers[static_cast<size_t>(i)].repeatCount);
  }
  m_showing = false;
  m_playFinished = false;
  s.isMarkersChanged = true;
  // Layout reports a finish when m_play says playing and the component no longer does. Clearing
  // the flag here keeps a switch of markers from being reported as the end of the old ones.
  m_play->playing = false;
}

void MapLottieOverlayItem::storeMarkers(const std::vector<MarkerInfo>& markers) {
  LOTTIE_LOCKED();
  VELD_LOGI(kLottieItemLogTag, "[this=%p]storeMarkers", static_cast<void*>(this));
  m_storedMarkers = markers;
  // While this is set, Layout returns at once, so the item stands still until useMarker finds a
  // name or keepMarker ends the wait.
  m_waitingForMarker = true;
}

void MapLottieOverlayItem::useMarker(const std::string& name) {
  LOTTIE_LOCKED();
  VELD_LOGI(kLottieItemLogTag, "[this=%p]useMarker [%s]", static_cast<void*>(this), name.c_str());
  for (const MarkerInfo& marker : m_storedMarkers) {
    // With duplicate names the first stored marker wins. A name that isn't stored changes nothing,
    // and a waiting item keeps waiting.
    if (marker.name != name) continue;
    orvo::lottie::LottieState& s = m_play->GetState();
    s.markers.assign(1, marker);
    VELD_LOGI(kLottieItemLogTag, "[this=%p]find marker name : %s, repeatCount : %d", static_cast<void*>(this),
              marker.name.c_str(), marker.repeatCount);
    s.isMarkersChanged = true;
    m_showing = false;
    m_playFinished = false;
    m_play->playing = false;
    m_waitingForMarker = false;
    return;
  }
}

void MapLottieOverlayItem::keepMarker() {
  LOTTIE_LOCKED();
  VELD_LOGI(kLottieItemLogTag, "[this=%p]keepMarker", static_cast<void*>(this));
  // Ends the wait without touching the markers or the playback, so the item goes on with what it
  // had.
  m_waitingForMarker = false;
}

void MapLottieOverlayItem::clearMarkers() {
  LOTTIE_LOCKED();
  VELD_LOGI(kLottieItemLogTag, "[this=%p]clearMarkers", static_cast<void*>(this));
  m_play->GetState().markers.clear();
  // The showing, finished and playing flags stay as they are; only the marker list and its change
  // flag are updated.
  m_play->GetState().isMarkersChanged = true;
}

std::vector<orvo::lottie::MarkerInfo> MapLottieOverlayItem::getMarkers() const {
  LOTTIE_LOCKED_READ();
  return m_play->GetState().markers;
}

bool MapLottieOverlayItem::isWaitingForMarker() const {
  LOTTIE_LOCKED_READ();
  return m_waitingForMarker;
}

// ---------------------------------------------------------------------------
// Animation and resources

void MapLottieOverlayItem::setLottieAnimation(const vitrel::SmartPtr<zrc::CMapLottieWrapper>& animation) {
  LOTTIE_LOCKED();
  // Once Layout has requested a resource by URI, that resource takes precedence and animations
  // handed over by the overlay are ignored.
  if (m_resourceRequested) return;
  VELD_LOGI(kLottieItemLogTag, "[this=%p]setLottieAnimation:%p", static_cast<void*>(this),
            static_cast<void*>(animation.Get()));
  m_component->setLottieAnimation(animation);
  m_showing = false;
  m_playFinished = false;
  m_defaultRequested = false;
  m_play->playing = false;
  // Existing markers are flagged as changed again so that they also reach the new animation.
  if (!m_play->GetState().markers.empty()) m_play->GetState().isMarkersChanged = true;
  m_firstFramePending = true;
}

void MapLottieOverlayItem::pauseAnimation(bool paused) {
  LOTTIE_LOCKED();
  VELD_LOGI(kLottieItemLogTag, "[this=%p]pauseAnimation:%d", static_cast<void*>(this), paused ? 1 : 0);
  m_play->paused = paused;
}

bool MapLottieOverlayItem::isAnimationPaused() const {
  LOTTIE_LOCKED_READ();
  return m_play->paused;
}

void MapLottieOverlayItem::releaseLottieRender() {
  LOTTIE_LOCKED();
  VELD_LOGI(kLottieItemLogTag, "[this=%p]releaseLottieRender", static_cast<void*>(this));
  // Drops the animation but keeps the URIs, the markers and the host's settings. The first-frame
  // flag is not raised here, unlike in setLottieAnimation.
  m_component->clearDataAndReleaseAnimation();
  m_showing = false;
  m_playFinished = false;
  m_defaultRequested = false;
  m_play->playing = false;
  if (!m_play->GetState().markers.empty()) m_play->GetState().isMarkersChanged = true;
}

void MapLottieOverlayItem::setInDrawTime(bool on) {
  LOTTIE_LOCKED();
  VELD_LOGI(kLottieItemLogTag, "[this=%p]setInDrawTime:%d", static_cast<void*>(this), on ? 1 : 0);
  // Outside draw time Layout hides the item, but it still starts loads and steps the overlay
  // animation.
  m_play->inDrawTime = on;
}

bool MapLottieOverlayItem::isInDrawTime() const {
  LOTTIE_LOCKED_READ();
  return m_play->inDrawTime;
}

void MapLottieOverlayItem::reset() {
  LOTTIE_LOCKED();
  VELD_LOGI(kLottieItemLogTag, "[this=%p]reset", static_cast<void*>(this));
  // Makes the next Layout that gets that far initialise the component again from m_play. Until
  // then hit tests fail and the screen bound is empty.
  m_initialised = false;
  if (m_component->getAnimation() != nullptr) m_component->requestRestart();
}

bool MapLottieOverlayItem::setLottieResourceUri(const std::string& uri, int64_t contextId) {
  LOTTIE_LOCKED();
  m_uri = uri;
  m_contextId = contextId;
  // Only records the request: loading needs the view's resource cache, which Layout fetches. Of
  // several URIs set between two frames, the last one is loaded.
  m_uriChanged = true;
  m_firstFramePending = true;
  VELD_LOGI(kLottieItemLogTag, "[this=%p]setLottieResourceUri uri:%s,contextId:%lld", static_cast<void*>(this),
            uri.c_str(), static_cast<long long>(contextId));
  return true;
}

void MapLottieOverlayItem::setDefaultLottieResourceUri(const std::string& uri, int64_t contextId) {
  LOTTIE_LOCKED();
  m_defaultUri = uri;
  m_defaultContextId = contextId;
  VELD_LOGI(kLottieItemLogTag, "[this=%p]setDefaultLottieResourceUri uri:%s,contextId:%lld", static_cast<void*>(this),
            uri.c_str(), static_cast<long long>(contextId));
}

void MapLottieOverlayItem::setReplaceTextureUris(const std::map<std::string, std::string>& uris, int64_t contextId) {
  LOTTIE_LOCKED();
  std::vector<CMapLottieComponent::textureURI> list;
  list.reserve(uris.size());
  // All textures share the one context id. The list is handed over even when empty.
  for (const auto& entry : uris) list.push_back({entry.first, entry.second, contextId});
  m_component->setReplaceTextureUris(list);
}

int32_t MapLottieOverlayItem::getResourceState() const {
  LOTTIE_LOCKED_READ();
  const uint8_t status = m_component->cacheStatus();
  // A failed bundle reads as loading while the default is still to be
  // tried, also in the frames until the default URI is handed over.
  if (status == kLottieBundleFailed && !m_defaultUri.empty() && (!m_defaultRequested || m_uriChanged)) {
    return kLottieBundleLoading;
  }
  return status;
}

// Caller holds the lock. The outputs start at zero and stay there when the item isn't initialised,
// has no animation or can't be projected.
void MapLottieOverlayItem::screenBoundUnlocked(double& left, double& top, double& right, double& bottom) const {
  left = top = right = bottom = 0.0;
  if (!m_initialised || m_component->getAnimation() == nullptr) return;
  const orvo::lottie::LottieState& cs = m_component->getPlayContext()->GetState();
  int32_t w = 1, h = 1;
  m_component->getAnimationSize(w, h);
  // Cut to whole pixels. An animation 200 by 100 with scale 0.5 and display factor 3 gives 300 by
  // 150; at (400, 300) with anchor (0.5, 1) the bound is left 250, top 150, right 550, bottom 300.
  const double width = static_cast<int32_t>(static_cast<float>(w) * cs.scale * m_displayFactor);
  const double height = static_cast<int32_t>(static_cast<float>(h) * cs.scale * m_displayFactor);
  double x = m_play->position[0], y = m_play->position[1];
  if (!m_play->screenPosition) {
    MapBaseOverlay* owner = getOwnerUnlocked();
    IMapView* view = owner ? owner->getMapView() : nullptr;
    if (!projectPosition(view, x, y)) return;
  }
  left = x - cs.anchorX * width;
  top = y - cs.anchorY * height;
  right = x + (1.0 - cs.anchorX) * width;
  bottom = y + (1.0 - cs.anchorY) * height;
}

void MapLottieOverlayItem::getScreenBound(double& left, double& top, double& right, double& bottom) const {
  LOTTIE_LOCKED_READ();
  screenBoundUnlocked(left, top, right, bottom);
}

bool MapLottieOverlayItem::isPlayFinished() const {
  LOTTIE_LOCKED_READ();
  return m_playFinished;
}

void MapLottieOverlayItem::setAnimationId(int32_t id) {
  LOTTIE_LOCKED();
  m_animationId = id;
}

int32_t MapLottieOverlayItem::getAnimationId() const {
  LOTTIE_LOCKED_READ();
  return m_animationId;
}

void MapLottieOverlayItem::playSegment(int32_t repeatCount, float from, float to) {
  LOTTIE_LOCKED();
  m_component->playSegment(repeatCount, from, to);
}

void MapLottieOverlayItem::playToFrame(int32_t repeatCount, float to) {
  LOTTIE_LOCKED();
  m_component->playToFrame(repeatCount, to);
}

void MapLottieOverlayItem::attachAnimationToView(vitrel::Framework* framework) {
  LOTTIE_LOCKED();
  // The view's engine parameters 32 and 33 hold no pointers in this engine:
  // both settings pass as 0.
  m_component->bindToView(framework, 0, 0);
}

bool MapLottieOverlayItem::isInitialised() const {
  LOTTIE_LOCKED_READ();
  return m_initialised;
}

// ---------------------------------------------------------------------------
// Layout

bool MapLottieOverlayItem::projectPosition(IMapView* view, double& sx, double& sy) const {
  IMapViewPosture* posture = view ? view->getPosture() : nullptr;
  if (posture == nullptr) return false;
  double wx = 0.0, wy = 0.0;
  LonLatToPixel20(m_play->position[0], m_play->position[1], wx, wy);
  float fx = 0.0f, fy = 0.0f;
  if (!posture->p20ToScreen3D(wx, wy, m_play->position[2] * m_perspective.heightFactor(), fx, fy)) return false;
  sx = fx;
  sy = fy;
  return true;
}

// Steps the overlay animation attached to the item, which is separate from the Lottie playback,
// and detaches it once it has ended.
void MapLottieOverlayItem::advanceAnimation(IMapView* /*view*/, bool forceEnd) {
  OverlayAnimationWrap animation = getAnimation();
  if (!animation) return;
  if (forceEnd && !animation->hasEnded()) {
    // Chained animations are ended one by one; the step that follows still runs once before the
    // animation is dropped.
    for (OverlayAnimationWrap a = animation; a; a = a->getNextOverlay()) a->forceEnd();
  }
  animation->stepItem(0, getProxy());
  if (animation->hasEnded() || animation->isAllEnd()) setAnimationForce(OverlayAnimationWrap());
}

void MapLottieOverlayItem::notify(int32_t code) {
  OverlayItemListener* listener = Listeners().getItemListener();
  if (listener == nullptr) return;
  DurationMonitor monitor(__FILE__, __LINE__, nullptr);
  listener->notify(getProxy(), &Listeners().data(), code, nullptr);
}

// Lays out one frame. The order matters: the point is projected and tested against the screen
// before a load starts, so an item off the screen requests nothing, and the component's context is
// filled completely before the component's own layout call.
void MapLottieOverlayItem::Layout(vitrel::LayoutParameter* layout) {
  void* self = static_cast<void*>(this);
  if (m_waitingForMarker) {
    VELD_LOGI(kLottieItemLogTag, "[this=%p]_isWaitingMarker state invalid!", self);
    // Unlike the exits below, this one doesn't call hide(), so the showing flag stays as it was
    // during the wait.
    return;
  }
  MapBaseOverlay* owner = getOwnerUnlocked();
  IMapView* view = owner ? owner->getMapView() : nullptr;
  if (view == nullptr || !isItemVisible()) {
    VELD_LOGI(kLottieItemLogTag, "[this=%p]lottie overlay item invisible or has not mapview!", self);
    return hide();
  }
  IMapViewPosture* posture = view->getPosture();
  if (posture == nullptr) {
    VELD_LOGI(kLottieItemLogTag, "[this=%p]mapPosture is null!", self);
    return hide();
  }
  applyPropertyChanges();

  // The screen point and the foreshortening coefficient.
  const bool screenMode = m_play->screenPosition;
  const float zoom = posture->getZoomLevel();
  double x = m_play->position[0], y = m_play->position[1];
  float coef = 1.0f;
  // Screen-position items skip the zoom range, the projection and the foreshortening; their
  // coefficient stays 1.
  if (!screenMode) {
    if (!ZoomState().isVisibleInZoom(zoom)) return hide();
    double wx = 0.0, wy = 0.0;
    LonLatToPixel20(m_play->position[0], m_play->position[1], wx, wy);
    const double wz = m_play->position[2] * m_perspective.heightFactor();
    float fx = 0.0f, fy = 0.0f;
    if (!posture->p20ToScreen3D(wx, wy, wz, fx, fy)) return hide();
    x = fx;
    y = fy;
    coef = m_perspective.coefficientAt(view, wx, wy, wz);
  }
  float screenW = 0.0f, screenH = 0.0f;
  posture->getScreenSize(screenW, screenH);
  orvo::lottie::LottiePlayContext* inner = m_component->getPlayContext();
  if (inner == nullptr) {
    VELD_LOGI(kLottieItemLogTag, "[this=%p]innerEffect is null!", self);
    return hide();
  }
  // The offset shrinks with the item: 40 pixels at a coefficient of 0.5 move the point by 20.
  // Positive offsets move it left and up.
  x -= m_offsetX * coef;
  y -= m_offsetY * coef;

  // The bound by the flip and anchor.
  int32_t aw = 1, ah = 1;
  m_component->getAnimationSize(aw, ah);
  double w = aw, h = ah;
  const orvo::lottie::LottieState& cs = inner->GetState();
  if (screenMode) {
    w = static_cast<int32_t>(static_cast<float>(aw) * cs.scale);
    h = static_cast<int32_t>(static_cast<float>(ah) * cs.scale);
  }
  const bool flipX = cs.flipType == kLottieFlipHorizontal || cs.flipType == kLottieFlipBoth;
  const bool flipY = cs.flipType == kLottieFlipVertical || cs.flipType == kLottieFlipBoth;
  // A flip mirrors the anchor as well. With x at 300, a width of 200 and anchor 0.25, the left
  // edge is at 300 - 50 = 250, or at 300 - 150 = 150 when flipped horizontally.
  const double shareX = (flipX ? 1.0 - m_playback.anchorX() : m_playback.anchorX()) * w;
  const double shareY = (flipY ? 1.0 - m_playback.anchorY() : m_playback.anchorY()) * h;
  const double left = x - shareX, top = y - shareY, right = left + w, bottom = top + h;
  // A rectangle that merely touches a screen edge counts as outside, and so does one with NaN in
  // it, because the test is negated.
  if (!(right > 0.0 && left < screenW && bottom > 0.0 && top < screenH)) {
    // An overlay animation isn't left running out of sight: it jumps to its end state.
    advanceAnimation(view, true);
    // Must be read before hide(), so that the frame on which the item returns can restore the
    // showing state.
    if (m_showing) m_wasOffScreen = true;
    hide();
    VELD_LOGI(kLottieItemLogTag, "[this=%p]screen bound: [%f, %f, %f, %f]; lottie bound: [%f, %f, %f, %f]", self, 0.0,
              0.0, static_cast<double>(screenW), static_cast<double>(screenH), left, top, right, bottom);
    return;
  }
  if (m_wasOffScreen) {
    m_wasOffScreen = false;
    m_showing = true;
  }

  // Loading by URI, with the default URI as fallback.
  if (m_uriChanged) {
    zrc::IMapResourceCache* cache = view->getMapResourceCache();
    // m_uriChanged is still set at this point, so the load is tried again on the next frame.
    if (cache == nullptr) {
      VELD_LOGI(kLottieItemLogTag, "[this=%p]getmapResourceCache is NULL", self);
      return hide();
    }
    m_uriChanged = false;
    // An empty URI uses up the change without starting a load.
    if (m_uri.empty()) {
      VELD_LOGI(kLottieItemLogTag, "[this=%p]uri size is zero", self);
      return hide();
    }
    m_resourceRequested = true;
    VELD_LOGI(kLottieItemLogTag, "[this=%p]setLottiePath:%s", self, m_uri.c_str());
    auto* adapter = static_cast<LottieResourceCacheBundles*>(m_bundleAdapter.get());
    // The adapter is tied to one cache and is rebuilt when the view's cache differs. Replacing it
    // destroys the old one, so the component must be given the new pointer right away.
    if (adapter == nullptr || adapter->cache() != cache) {
      m_bundleAdapter = std::make_unique<LottieResourceCacheBundles>(cache);
      m_component->setResourceCache(m_bundleAdapter.get());
    }
    m_component->setZipDataHttpQuery(m_uri, m_contextId);
    if (!m_play->GetState().markers.empty()) m_play->GetState().isMarkersChanged = true;
    m_showing = false;
    m_playFinished = false;
    // A new URI may fall back to the default again; the default itself
    // does not fall back to itself.
    m_defaultRequested = m_defaultRequested && m_uri == m_defaultUri && m_contextId == m_defaultContextId;
    m_play->playing = false;
  }
  if (m_resourceRequested) {
    m_component->checkEffectBundleCacheStatus();
    // When URI A fails, the default is requested through m_uriChanged and loaded on the next
    // frame. If that fails too, m_defaultRequested is still true and nothing more is tried. A new
    // URI B clears the flag and may fall back once again.
    if (m_component->cacheStatus() == kLottieBundleFailed && !m_defaultUri.empty() && !m_defaultRequested) {
      m_defaultRequested = true;
      setLottieResourceUri(m_defaultUri, m_defaultContextId);
      m_component->checkEffectBundleCacheStatus();
    }
  }
  // This covers a load still under way. The first-frame notice stays pending because its flag is
  // cleared only after a layout.
  if (m_component->getAnimation() == nullptr) return hide();
  advanceAnimation(view, false);
  if (!m_play->inDrawTime) return hide();
  m_displayFactor = view->getScreenScale() / kLottieDisplayScaleDivisor;
  if (!m_initialised) {
    m_initialised = true;
    VELD_LOGI(kLottieItemLogTag, "[this=%p]init", self);
    m_component->requestRestart();
    // Read after requestRestart and put back after the copy; otherwise the assignment would
    // replace the component's restart serial with the one in m_play.
    const int64_t restarts = inner->resetSerial;
    *inner = *m_play;
    inner->resetSerial = restarts;
  }
  m_component->setImageProvider(view->getTextureCache());
  // Comes after the initialisation, so an item that may not be displayed is still set up.
  if (!isItemDisplay()) return hide();

  // Marker playback: showing follows the component; its end is reported.
  if (!inner->GetState().markers.empty()) {
    m_showing = inner->playing;
    // Only the change from playing to stopped counts. For component states playing, playing,
    // stopped, stopped the event is sent once, on the third frame, since m_play takes over the
    // component's state right after.
    if (m_play->playing && !inner->playing) {
      m_playFinished = true;
      notify(kMapOverlayItemEventLottieFinished);
    }
    m_play->playing = inner->playing;
  }
  {
    // These three values belong to the component's progress and survive the copy. All else is
    // reset to the host's values each frame; without that, the factors multiplied into the scale
    // below would pile up from frame to frame.
    const int64_t restarts = inner->resetSerial;
    const int32_t frame = inner->drawFrame;
    const bool playing = inner->playing;
    *inner = *m_play;
    inner->resetSerial = restarts;
    inner->drawFrame = frame;
    inner->playing = playing;
  }

  // The component's state for this frame.
  orvo::lottie::LottieState& state = inner->GetState();
  state.left = static_cast<float>(x);
  state.top = static_cast<float>(y);
  if (!screenMode) {
    if (!ZoomState().isVisibleInZoom(zoom)) return hide();
    const orvo::lottie::LottieState& item = m_play->GetState();
    // Scales by the world length of one screen pixel at the map centre. With the centre at height
    // 0 and a pixel covering 4 world units, an item scale of 1 becomes 0.25. If a conversion
    // fails, the item's own scale stays.
    if (m_play->scaleWithDistance) {
      double cx = 0.0, cy = 0.0, cz = 0.0;
      float px = 0.0f, py = 0.0f;
      double nx = 0.0, ny = 0.0;
      if (posture->getMapCenter(cx, cy, cz) && posture->p20ToScreen3D(cx, cy, cz, px, py) &&
          posture->screenToP20(static_cast<double>(px) + 1.0, py, nx, ny)) {
        const double length = sqrt((nx - cx) * (nx - cx) + (ny - cy) * (ny - cy) + cz * cz);
        if (length > 0.0) state.scale = static_cast<float>(item.scale / length);
      }
    }
    if (m_play->rotateWithMap) {
      // Turns the item against the map angle: 30 degrees with the map at 90 gives 300. Sums above
      // a full turn are wrapped, with the fraction set aside: 440.5 becomes 80 + 0.5. Exactly 360
      // stays 360.
      float rotation = item.rotation + (kLottieFullTurn - posture->getMapAngle());
      if (rotation > kLottieFullTurn) {
        const float whole = floorf(rotation);
        rotation = fmodf(whole, kLottieFullTurn) + (rotation - whole);
      }
      state.rotation = rotation;
    }
    // Flattens the animation as the camera tilts: a pitch of 60 degrees gives a vertical factor of
    // 0.5. It replaces the host's y scale in the component's context, not in m_play.
    if (m_play->tiltWithMap)
      state.scaleY = static_cast<float>(cos(posture->getCameraPitch() * kLottieDegreesToRadians));
    state.scale *= coef;
    state.scale *= view->getScreenScale() / kLottieDisplayScaleDivisor;
    const float sky = posture->getSkyHeight();
    // A sky height near 0 means there is no sky to clip against.
    if (m_perspective.clipsAtSky() && fabsf(sky) > kLottieSkyEpsilon) {
      const float edge = m_perspective.standsOnBottomEdge()
                             ? static_cast<float>(y) + (1.0f - state.anchorY) * static_cast<float>(ah) * state.scale
                             : static_cast<float>(y) - state.anchorY * static_cast<float>(ah) * state.scale;
      // Screen y grows downwards, so the item is hidden when the tested edge lies above the sky
      // line. At y 100 with anchor 0.5, height 200 and scale 1, the edges are 0 and 200; a sky
      // height of 150 hides an item tested by its top edge but not one standing on its bottom
      // edge.
      if (sky > edge) return hide();
    }
  }
  state.anchorX = m_playback.anchorX();
  state.anchorY = m_playback.anchorY();
  // Everything the component needs for this frame must be in its context by now.
  m_component->layout(layout);
  // A drawn frame shows the animation again after frames that hid it (zoom,
  // sky, draw time); with markers showing follows their playback (above).
  if (inner->GetState().markers.empty()) m_showing = true;
  if (m_firstFramePending) {
    if (Listeners().getItemListener() != nullptr) {
      VELD_LOGI(kLottieItemLogTag, "[this=%p]notify MapOverlayItemEventLottieFirstFrame", self);
      notify(MapOverlayItemEventLottieFirstFrame);
    }
    // Cleared with or without a listener, so one registered later isn't told about a first frame
    // that has passed.
    m_firstFramePending = false;
    m_showing = true;
  }
  // Cleared only after the component has laid out with it. A frame that left early keeps the flag,
  // and the marker change reaches the component on a later one.
  m_play->GetState().isMarkersChanged = false;
}

#undef LOTTIE_LOCKED
#undef LOTTIE_LOCKED_READ

}  // namespace veld
