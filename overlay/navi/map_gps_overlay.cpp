/*
 * Draws the user's own position on the map as a fixed set of items: arrow, icons, accuracy circle,
 * photo, compass, skeleton and bubble. Setters mostly store values or raise flags; the overlay's
 * Layout then runs frameUpdate on the inner object, which applies them step by step and lays the
 * items out. Positions travel apart from the rest, through a small box with its own mutex, so they
 * can arrive without the overlay's lock. The inner object keeps last frame's 3D flag, GPS state
 * and heading, and changes against these start the animations, so the order of the frame's steps
 * matters.
 */
#include "overlay/navi/map_gps_overlay.h"

#include <limits.h>
#include <math.h>

#include <chrono>
#include <thread>
#include <vector>

#include "glyph/resource/local_file_provider.h"
#include "lottie/lottie_play_context.h"
#include "map_modules/base_api/i_map_posture.h"
#include "map_modules/base_api/i_map_view.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/business/facets/map_animations_manager.h"
#include "map_modules/business/facets/map_view_facets.h"
#include "map_modules/business/overlay_texture_handler.h"
#include "map_modules/components/lottie/map_lottie_component.h"
#include "overlay/animation/overlay_animation_kinds.h"
#include "overlay/core/render/map_overlay_texture.h"
#include "overlay/navi/map_gps_overlay_constants.h"
#include "overlay/point/map_3d_point_overlay_item.h"
#include "overlay/point/map_sector_overlay_item.h"
#include "overlay/point/skeleton/map_skeleton_overlay_item.h"
#include "render/base/state_machine.h"

namespace veld {

namespace {

constexpr char kGpsTag[] = "overlay.gps";

// The default time source for the compass timing; setClock can put another one in its place.
int64_t WallClockMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// A position counts as unknown only when x and y are both about zero, and z is not looked at. With
// x = 0 and y = 5 it is known.
bool PositionUnknown(const GPSPostionState& s) {
  return fabs(s.x) <= kGpsZeroPositionEpsilon && fabs(s.y) <= kGpsZeroPositionEpsilon;
}

// Gives null for an empty handle as well as for an item of another kind, so callers need a single
// null test.
template <class T>
T* ImplOf(const MapOverlayItemWrap& item) {
  return item ? dynamic_cast<T*>(item->getImpl()) : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// The companion object

MapGPSOverlayInnerImpl::MapGPSOverlayInnerImpl(MapGPSOverlay* owner)
    : m_owner(owner), m_box(std::make_shared<GPSPositionBox>()), m_clock(WallClockMillis) {
  // The items use the same thread-safety setting as the overlay that holds them.
  const bool lock = owner->isThreadSafe();
  for (int32_t id : {kGpsItemArrow, kGpsItemIcon2, kGpsItemPhoto, kGpsItemIcon5, kGpsItemBubble})
    m_items[id] = vitrel::MakeSmart<MapPoint3DOverlayItemProxy>(id, lock);
  m_items[kGpsItemCircle] = vitrel::MakeSmart<MapOverlayItemProxyOf<MapSectorOverlayItem>>(kGpsItemCircle, lock);
  m_items[kGpsItemCompass] = vitrel::MakeSmart<MapNaviPointOverlayItemProxy>(kGpsItemCompass, lock);
  // Relies on the item ids running without gaps from the arrow to the bubble. The skeleton's slot
  // is still empty here, hence the test.
  for (int32_t id = kGpsItemArrow; id <= kGpsItemBubble; ++id)
    if (m_items[id]) m_items[id]->setItemCode(id);
  if (MapSectorOverlayItem* sector = circle()) {
    sector->setAngles(kCircleStartAngle, kCircleEndAngle, kCircleStepAngle);
    sector->setColor(kCircleInitialColor);
  }
  if (MapNaviPointOverlayItem* c = compass()) {
    // The mode for the time before the first layout; layoutItem sets another one before each
    // layout of the compass.
    c->setMode(kCompassCreateMode);
    // Folded until its first expand: the expand grows ring (item scale)
    // and markers (marker scale) from 0.
    c->setScale(0.0, 0.0, 0.0);
    c->setAnimScale(0.0, 0.0);
  }
  // The icons that follow the heading lie flat on the map and turn with it.
  for (int32_t id : {kGpsItemArrow, kGpsItemIcon2, kGpsItemPhoto, kGpsItemIcon5})
    if (MapPoint3DOverlayItem* icon = point(id)) icon->setBillboardType(kIconBillboardFlatTurned);
  // The published query holds the position box, not this object: a caller
  // may still run it while the overlay goes away.
  std::shared_ptr<GPSPositionBox> box = m_box;
  // Keeps the result of the registration, because the destructor may withdraw the name only if
  // this object was the one to publish it.
  m_registered =
      MapNamedFunctionRegistry::Instance().add(kGpsPositionFunctionName, [box](const MapNamedFunctionArgs& args) {
        if (args.empty()) return;
        // The first argument has to point to a vector of doubles; the cast cannot check that.
        QueryPosition(*box, static_cast<std::vector<double>*>(args[0].pointer));
      });
}

MapGPSOverlayInnerImpl::~MapGPSOverlayInnerImpl() {
  // Only the overlay that published the query withdraws it: the name is
  // process-wide, and a second view's overlay must not take the first
  // one's away.
  if (m_registered) MapNamedFunctionRegistry::Instance().remove(kGpsPositionFunctionName);
  // Lets go of this object's handles only; the overlay was given the same items through
  // addFixedItem.
  for (auto& item : m_items) item = MapOverlayItemWrap();
}

// An empty function selects the wall clock again, so now() has something to call whatever is
// passed.
void MapGPSOverlayInnerImpl::setClock(const Clock& clock) { m_clock = clock ? clock : Clock(WallClockMillis); }

int64_t MapGPSOverlayInnerImpl::now() const { return m_clock(); }

// An id outside the table gives an empty handle, which the typed accessors below turn into null.
MapOverlayItemWrap MapGPSOverlayInnerImpl::getItem(int32_t id) const {
  if (id < 0 || id > kGpsItemBubble) return MapOverlayItemWrap();
  return m_items[id];
}

MapPoint3DOverlayItem* MapGPSOverlayInnerImpl::point(int32_t id) const {
  return ImplOf<MapPoint3DOverlayItem>(getItem(id));
}
MapNaviPointOverlayItem* MapGPSOverlayInnerImpl::compass() const {
  return ImplOf<MapNaviPointOverlayItem>(m_items[kGpsItemCompass]);
}
MapSectorOverlayItem* MapGPSOverlayInnerImpl::circle() const {
  return ImplOf<MapSectorOverlayItem>(m_items[kGpsItemCircle]);
}
// Null until setSkeletonResource has created the item, so every user of it tests first.
MapSkeletonOverlayItem* MapGPSOverlayInnerImpl::skeleton() const {
  return ImplOf<MapSkeletonOverlayItem>(m_items[kGpsItemSkeleton]);
}
// Can be null, which is why the frame steps check it before they use the posture, the state
// machine or the files.
IMapView* MapGPSOverlayInnerImpl::view() const { return m_owner->getMapView(); }

// Works on the box alone, so it can still run when the overlay is gone. It appends exactly three
// values and keeps what the vector already holds. An unknown position gives the marker value three
// times, so the caller can count on three numbers either way.
void MapGPSOverlayInnerImpl::QueryPosition(GPSPositionBox& box, std::vector<double>* out) {
  if (out == nullptr) return;
  std::lock_guard<std::mutex> lock(box.mutex);
  if (PositionUnknown(box.state)) {
    out->insert(out->end(), {kGpsUnknownPosition, kGpsUnknownPosition, kGpsUnknownPosition});
  } else {
    out->insert(out->end(), {box.state.x, box.state.y, box.state.z});
  }
}

void MapGPSOverlayInnerImpl::queryPosition(std::vector<double>* out) const { QueryPosition(*m_box, out); }

// Copies state and coordinate type under one lock, so the two belong together even while another
// thread sets a new position. The type is optional.
GPSPostionState MapGPSOverlayInnerImpl::getPositionState(OverlayCoordType* type) const {
  std::lock_guard<std::mutex> lock(m_box->mutex);
  if (type != nullptr) *type = m_box->type;
  return m_box->state;
}

void MapGPSOverlayInnerImpl::setGpsDirectionMode(MapGPSDirection mode) {
  VELD_LOGI(kGpsTag, "[this=%p]setGpsDirectionMode old = %d, new =%d", static_cast<void*>(this), m_directionMode, mode);
  m_directionMode = mode;
}

void MapGPSOverlayInnerImpl::setGpsCenterLocked(bool locked) {
  VELD_LOGI(kGpsTag, "[this=%p]setGpsCenterLocked   old = %d, new =%d", static_cast<void*>(this), m_centerLocked,
            locked);
  m_centerLocked = locked;
}

// Takes the item out of both sets before adding it to at most one, so it is never in both. A value
// that is neither 2D nor 3D leaves it in neither, and the 2D/3D switch then does not touch it. The
// dirty flag makes the next frame apply the change even if the map's mode stays the same.
void MapGPSOverlayInnerImpl::setDimension(int32_t id, int32_t dimension) {
  m_2DOnly.erase(id);
  m_3DOnly.erase(id);
  if (dimension == kGpsDimension2D) m_2DOnly.insert(id);
  if (dimension == kGpsDimension3D) m_3DOnly.insert(id);
  m_dimensionDirty = true;
}

namespace {

// Reads the current parameters first and changes only the texture and scale of layer 0, so the
// other settings of the icon survive.
void SetPointTexture(MapPoint3DOverlayItem* item, int32_t texture, double scale) {
  if (item == nullptr) return;
  PointIconParam param;
  item->iconLayers().getIconParam(param);
  param.layers[0].textureId = texture;
  param.layers[0].layerScale = static_cast<float>(scale);
  item->iconLayers().setIconParam(param);
}

}  // namespace

void MapGPSOverlayInnerImpl::setTextures(const GPSTextureInfo& info) {
  // Has to compare before m_textures is overwritten below. Only the photo and bubble textures need
  // the upload work of updateResourse; the others are just ids set on their icons.
  if (info.photoTexture != m_textures.photoTexture || info.bubbleTexture != m_textures.bubbleTexture)
    m_resourcesDirty = true;
  m_textures = info;
  SetPointTexture(point(kGpsItemIcon2), info.iconTexture2, info.iconScale2);
  SetPointTexture(point(kGpsItemArrow), info.iconTexture1, info.iconScale1);
  SetPointTexture(point(kGpsItemPhoto), info.photoTexture, info.iconScale4);
  SetPointTexture(point(kGpsItemIcon5), info.iconTexture5, info.iconScale5);
  // Configured items show from now on (their 2D and 3D sets decide the
  // rest).
  for (int32_t id : {kGpsItemIcon2, kGpsItemIcon5, kGpsItemCircle})
    if (m_items[id]) m_items[id]->setItemDisplay(true);
  setDimension(kGpsItemIcon2, info.dimension2);
  setDimension(kGpsItemIcon5, info.dimension5);
  setDimension(kGpsItemCircle, info.dimension3);
  // The circle has no texture; it takes its colour from the same block of settings.
  if (MapSectorOverlayItem* sector = circle()) sector->setColor(info.circleColor);
  setDimension(kGpsItemBubble, kGpsDimensionAlways);
}

void MapGPSOverlayInnerImpl::setPostionState(const GPSPostionState& state, OverlayCoordType type) {
  // Touches nothing but the box. The items move in the next frame, when updatePostionState copies
  // the values out.
  std::lock_guard<std::mutex> lock(m_box->mutex);
  m_box->state = state;
  m_box->type = type;
  // A position every second would flood the log: debug detail only.
  MapLogPrint(kMapLogDetail, kGpsTag, __func__, __LINE__,
              "[this=%p]spf_test position:(%f, %f, %f), radius=%f, angle=%f, userDirection=%d,dirAnimaiton=%d",
              static_cast<const void*>(this), state.x, state.y, state.z, state.radius, state.angle, state.userDirection,
              state.dirAnimaiton);
}

// Only stores the state. The change is noticed in updateMapGpsState, which compares it with the
// state of the last frame, so a state set and taken back between two frames starts nothing.
void MapGPSOverlayInnerImpl::setMapGpsState(MapGpsState state) {
  VELD_LOGI(kGpsTag, "[this=%p]setMapGpsState old = %d, new =%d", static_cast<void*>(this), m_mapGpsState, state);
  m_mapGpsState = state;
}

// Walks the whole chain of linked animations, not just the first, and takes off each listener so
// that a stopped animation does not report to one later. The item ends up without an animation,
// ready for a new one.
void MapGPSOverlayInnerImpl::stopAnimations(const MapOverlayItemWrap& item) {
  if (!item) return;
  MapBaseOverlayItem* impl = item->getImpl();
  for (OverlayAnimationWrap a = impl->getAnimation(); a; a = a->getNextOverlay()) {
    a->invalidate(false);
    a->setListener(nullptr);
  }
  impl->setAnimationForce(OverlayAnimationWrap());
}

// Runs towards a scale of 1 to open the compass and 0 to fold it. It does not set
// m_compassExpanded; the callers do that, and they also stop the old animation first.
void MapGPSOverlayInnerImpl::startCompassAnimation(bool expand) {
  if (!m_items[kGpsItemCompass]) return;
  AnimationParam param;
  InterpolatorDesc curve;
  curve.type = 0;
  const double target = expand ? 1.0 : 0.0;
  AnimationParam::Init(param, kCompassExpandDurationMs, curve, target);
  OverlayAnimationWrap animation =
      vitrel::MakeSmart<AnimationCompassMarkerZoomScale>(kCompassExpandDurationMs, param, 0, target);
  m_items[kGpsItemCompass]->getImpl()->setAnimationForce(animation);
}

void MapGPSOverlayInnerImpl::startSkeletonAnimation(bool expand) {
  MapSkeletonOverlayItem* s = skeleton();
  if (s == nullptr) return;
  double sx = 1.0, sy = 1.0, sz = 1.0;
  // The current scale is the starting point, so an animation broken off halfway carries on from
  // the size on screen. Stopped at 0.4, for instance, the next one starts at 0.4.
  s->pose().getScale3D(sx, sy, sz);
  AnimationParam param;
  InterpolatorDesc curve;
  curve.type = 0;
  AnimationParam::Init(param, expand ? kSkeletonExpandDurationMs : kSkeletonHideDurationMs, curve,
                       expand ? kSkeletonExpandScale : kSkeletonHideScale);
  // Only the x scale is used as the start value.
  OverlayAnimationWrap animation = vitrel::MakeSmart<AnimationOverlayZoomScale>(param, 0, sx);
  s->setAnimationForce(animation);
}

void MapGPSOverlayInnerImpl::setCompassTextures(const CompassResourceInfo& info, int32_t radius) {
  MapNaviPointOverlayItem* c = compass();
  if (c == nullptr) return;
  c->setItemDisplay(true);
  // Without this, each further call would add another set of markers to the old ones.
  c->clearDirectionMarkers();
  if (info.hasMarkers) {
    for (int32_t i = 0; i < kCompassMarkerCount; ++i) {
      // Markers are a quarter turn apart. With a radius of 50, i = 0 gives (50, 0) and i = 1 gives
      // (0, 50), up to rounding.
      const double angle = i * M_PI / 2.0;
      c->addDirectionMarker(radius * cos(angle), radius * sin(angle), info.markers[i]);
    }
  }
  c->setCompassTexture(info.compassTexture, info.compassScale);
  setDimension(kGpsItemCompass, info.compassDimension);
  VELD_LOGI(kGpsTag, "[this=%p]compassItemShowMode: [%d,%d], expand: %d", static_cast<void*>(this),
            m_compassItemShowMode, info.compassItemShowMode, m_compassExpanded);
  m_compassItemShowMode = info.compassItemShowMode;
  // In the expanded mode the compass opens at once, without waiting for a heading change or the 3D
  // map. The flag prevents a second call from starting the animation over.
  if (m_compassItemShowMode == kCompassShowExpanded && !m_compassExpanded) {
    stopAnimations(m_items[kGpsItemCompass]);
    startCompassAnimation(true);
    m_compassExpanded = true;
  }
}

void MapGPSOverlayInnerImpl::setSkeletonResource(const GPSSkeletonResource& resource) {
  // An empty uri does not delete the item. It only clears this flag, and update2D3DStatus then
  // hides the skeleton and shows the arrow and photo instead.
  m_skeletonSet = !resource.uri.empty();
  if (!m_items[kGpsItemSkeleton]) {
    MapOverlayItemWrap item = vitrel::MakeSmart<MapSkeletonOverlayItemProxy>(kGpsItemSkeleton, m_owner->isThreadSafe());
    MapSkeletonOverlayItem* s = ImplOf<MapSkeletonOverlayItem>(item);
    if (s == nullptr) return;
    // Uses the route for fixed items, because the overlay's public addItem ignores what it is
    // given.
    m_owner->addFixedItem(item);
    // Stays hidden until update2D3DStatus finds that it can be drawn; the arrow stands in until
    // then.
    s->setItemVisible(false);
    s->pose().setScaleWithMap(false);
    s->pose().setScale3D(1.0, 1.0, 1.0);
    item->setItemCode(kGpsItemSkeleton);
    m_items[kGpsItemSkeleton] = item;
  }
  MapSkeletonOverlayItem* s = skeleton();
  // The pointer is valid here: either the slot was filled by an earlier call, or the block above
  // filled it and would have returned on failure.
  s->setSkeletonResourceUri(resource.uri, resource.contextId);
  // The callback captures nothing, so it does not depend on the lifetime of this object. It
  // returns false when there is no output vector or the data cannot be unpacked, and leaves the
  // output as it was.
  s->setUnzipCallback([](const uint8_t* data, uint32_t size, std::vector<uint8_t>* out) {
    SkeletonUnzipData unzipped;
    if (out == nullptr || !unzipSkeletonFileGpsOverlay(data, size, &unzipped)) return false;
    out->swap(unzipped.data);
    return true;
  });
  s->pose().setScaleWithMap(false);
  // Makes the next frame decide again between the skeleton and the arrow.
  m_dimensionDirty = true;
}

void MapGPSOverlayInnerImpl::setItemVisible(MapGPSOverlayItem item, bool visible) {
  VELD_LOGI(kGpsTag, "[this=%p]itemType = %d, visible = %d", static_cast<void*>(this), item, visible);
  // Only the circle can be switched this way; for any other item the call has no effect beyond the
  // log line.
  if (item != kMapGPSOverlayItemCircle) return;
  // Changes a single bit and keeps the rest of the word. layoutItems reads that bit to decide
  // whether the circle is laid out.
  m_visibleWord = visible ? (m_visibleWord | kGpsVisibleCircleBit) : (m_visibleWord & ~kGpsVisibleCircleBit);
}

void MapGPSOverlayInnerImpl::setHooked(bool hooked) {
  VELD_LOGI(kGpsTag, "[this=%p]hook visible = %d", static_cast<void*>(this), hooked);
  m_hooked = hooked;
}

bool MapGPSOverlayInnerImpl::isHooked() const { return m_hooked; }

// Reads the arrow item and not the position box, so a newly set position shows up here only after
// the next frame.
bool MapGPSOverlayInnerImpl::getIconPosition(Coord3D<double>& out, OverlayCoordType type) const {
  MapPoint3DOverlayItem* arrow = point(kGpsItemArrow);
  if (arrow == nullptr) return false;
  arrow->getPosition(out, type);
  return true;
}

void MapGPSOverlayInnerImpl::clearAll() {
  VELD_LOGI(kGpsTag, "[this=%p]this = %p", static_cast<void*>(this), static_cast<void*>(m_owner));
  // Goes through the normal setter, so the icons and the dimension sets take the default values
  // too, not just m_textures.
  setTextures(GPSTextureInfo());
  {
    // The lock covers only the box, so a thread that sets positions is held up for a moment at
    // most.
    std::lock_guard<std::mutex> lock(m_box->mutex);
    m_box->state = GPSPostionState();
    m_box->state.x = kGpsClearedPosition;
    m_box->state.y = kGpsClearedPosition;
    m_box->type = static_cast<OverlayCoordType>(0);
  }
  m_compassExpanded = false;
  m_lastExpandTime = 0;
  m_mapGpsState = 0;
  m_previousGpsState = 0;
  m_skeletonExpandPending = false;
  m_resourcesDirty = false;
  m_lottieLoaded = false;
}

// False also stands for no view, no state machine or an id the table does not know, so without a
// state the map is taken as 2D.
bool MapGPSOverlayInnerImpl::stateBool(int32_t id) const {
  IMapView* v = view();
  vitrel::StateMachine* states = v != nullptr ? v->getStateMachine() : nullptr;
  return states != nullptr && states->IsValidId(vitrel::kStateTableBool, id) && states->GetBool(id);
}

bool MapGPSOverlayInnerImpl::isOnScreen(const Coord3D<double>& position, OverlayCoordType type) const {
  return m_owner->isPositionOnScreen(position, type);
}

// Asks for the place the item has now, which is the one from the last position update, and not for
// the newest value in the box.
bool MapGPSOverlayInnerImpl::isItemOnScreen(int32_t id) const {
  MapOverlayItemWrap item = getItem(id);
  if (!item) return false;
  Coord3D<double> pos;
  item->getImpl()->getPosition(pos, kOverlayCoordWorld20, false);
  return isOnScreen(pos, kOverlayCoordWorld20);
}

// ---------------------------------------------------------------------------
// The frame update

void MapGPSOverlayInnerImpl::stopItemAnimations() {
  // Used when the zoom leaves the overlay's range. The skeleton's slot may be empty, which
  // stopAnimations accepts.
  stopAnimations(m_items[kGpsItemArrow]);
  stopAnimations(m_items[kGpsItemCompass]);
  stopAnimations(m_items[kGpsItemSkeleton]);
}

// The order counts. update3DCompass has to see the old m_is3D, which update2D3DStatus then
// overwrites. syncSkeletonVisibility compares the GPS state with the last one, so it has to run
// before updateMapGpsState makes the two equal. Layout comes last and so works with the finished
// state.
void MapGPSOverlayInnerImpl::frameUpdate(vitrel::LayoutParameter* layout) {
  updatePostionState();
  update3DCompass();
  update2D3DStatus();
  updateResourse();
  syncSkeletonVisibility();
  updateMapGpsState();
  layoutItems(layout);
}

void MapGPSOverlayInnerImpl::updatePostionState() {
  if (m_owner->isVisible()) m_firstLayout = false;
  GPSPostionState state;
  OverlayCoordType type;
  {
    // Copies the values and lets go of the mutex at once, so the long work on the items does not
    // hold up a thread that sets a position.
    std::lock_guard<std::mutex> lock(m_box->mutex);
    state = m_box->state;
    type = m_box->type;
  }
  // With this setting the heading follows the map's roll angle and not the angle that was sent.
  // Without a posture the angle that was sent stays in use.
  if (state.userDirection == 2) {
    IMapView* v = view();
    IMapPosture* posture = v != nullptr ? v->getPosture() : nullptr;
    if (posture != nullptr) state.angle = posture->getRollAngle();
  }
  const Coord3D<double> pos{state.x, state.y, state.z};
  const double heading = state.angle;
  // True only if the state is normal now and was so in the last frame. During a change the compass
  // is left to updateMapGpsState.
  const bool gpsNormal = m_mapGpsState == 0 && m_previousGpsState == 0;

  if (MapPoint3DOverlayItem* icon = point(kGpsItemIcon2)) {
    icon->setPosition(pos, type, false);
    icon->setPosition3D(pos, type, false);
    icon->setRotateAngle(heading);
  }
  if (MapNaviPointOverlayItem* c = compass()) {
    c->setPosition(pos, type, false);
    c->setPosition3D(pos, type, false);
    // On a 2D map the compass opens for a while when the heading jumps between two frames by more
    // than the limit. Smaller turns do not open it.
    if (m_compassItemShowMode == kCompassShowIn3D && !m_is3D && gpsNormal && isOnScreen(pos, type) &&
        fabs(heading - m_previous.angle) > kCompassHeadingJumpDegrees) {
      // Set on every such jump, even if the compass is already open, so the time until layoutItems
      // folds it starts again.
      m_lastExpandTime = now();
      if (!m_compassExpanded) {
        stopAnimations(m_items[kGpsItemCompass]);
        startCompassAnimation(true);
        m_compassExpanded = true;
        VELD_LOGI(kGpsTag, "[this=%p]compassAnimation expand!!!", static_cast<void*>(this));
      }
    }
  }
  if (MapPoint3DOverlayItem* arrow = point(kGpsItemArrow)) {
    arrow->setPosition(pos, type, false);
    arrow->setPosition3D(pos, type, false);
    const bool changed =
        fabs(static_cast<float>(heading) - static_cast<float>(m_previous.angle)) > kHeadingChangeEpsilon;
    // Turning smoothly is worth it only if the arrow can be seen. In the other cases the angle is
    // set at once.
    if (arrow->isItemVisible() && state.dirAnimaiton != 0 && isOnScreen(pos, type)) {
      // With the heading unchanged nothing is started and nothing is set, so a turn still under
      // way can run to its end.
      if (changed) {
        AnimationParam param;
        InterpolatorDesc curve;
        curve.type = kHeadingTurnInterpolator;
        curve.factor = static_cast<float>(kHeadingTurnFactor1);
        curve.tension = static_cast<float>(kHeadingTurnFactor2);
        curve.cycles = static_cast<float>(kHeadingTurnFactor3);
        AnimationParam::Init(param, kHeadingTurnDurationMs, curve, heading);
        // Starts from the angle the arrow shows now, so a new heading in the middle of a turn does
        // not make it jump.
        OverlayAnimationWrap turn = vitrel::MakeSmart<AnimationOverlayAttibuteChange>(param, arrow->getRotateAngle(),
                                                                                      true, kAttributeChangeDefault);
        arrow->setAnimationForce(turn);
      }
    } else {
      arrow->setRotateAngle(heading);
    }
  }
  // Must come after the compass and arrow checks, which compare with the previous frame. It stores
  // the angle really used, so a roll angle is later compared with a roll angle.
  m_previous = state;
  if (MapSectorOverlayItem* sector = circle()) {
    sector->setCenter(pos, type);
    sector->setRadius(MapSectorOverlayItem::kUnitWorld20, state.radius);
  }
  if (MapPoint3DOverlayItem* photo = point(kGpsItemPhoto)) {
    photo->setPosition(pos, type, false);
    // Without a user direction the photo stays upright instead of keeping its last angle.
    photo->setRotateAngle(state.userDirection != 0 ? heading : 0.0);
  }
  if (MapPoint3DOverlayItem* icon = point(kGpsItemIcon5)) {
    icon->setPosition(pos, type, false);
    icon->setRotateAngle(heading);
  }
  if (MapSkeletonOverlayItem* s = skeleton()) {
    s->setPosition(pos, type, false);
    s->setPosition3D(pos, type, false);
  }
  // The bubble follows the position but is not turned with the heading.
  if (MapPoint3DOverlayItem* bubble = point(kGpsItemBubble)) {
    bubble->setPosition(pos, type, false);
    bubble->setPosition3D(pos, type, false);
  }
}

void MapGPSOverlayInnerImpl::update3DCompass() {
  const bool is3D = stateBool(kGpsStateBool3D);
  MapNaviPointOverlayItem* c = compass();
  // m_is3D still holds the last frame's mode, so this passes only on the frame in which the map
  // changes between 2D and 3D.
  if (is3D == m_is3D || c == nullptr) return;
  c->set3DMode(is3D);
  // In the other show modes the compass switches its drawing with the map but does not open or
  // fold.
  if (m_compassItemShowMode != kCompassShowIn3D) return;
  const bool onScreen = isItemOnScreen(kGpsItemCompass);
  stopAnimations(m_items[kGpsItemCompass]);
  if (m_mapGpsState == 0 && m_previousGpsState == 0) {
    // Off screen nobody would see an animation, so the final scales are set directly. Both paths
    // end at 1 in 3D and 0 in 2D.
    if (onScreen) {
      startCompassAnimation(is3D);
    } else {
      const double s = is3D ? 1.0 : 0.0;
      c->setScale(s, s, s);
      c->setAnimScale(s, s);
    }
    m_compassExpanded = is3D;
  }
}

void MapGPSOverlayInnerImpl::update2D3DStatus() {
  const bool is3D = stateBool(kGpsStateBool3D);
  // Runs on a change of mode, or when a setter or the loading of the skeleton below has asked for
  // another pass.
  if (is3D == m_is3D && !m_dimensionDirty) return;
  m_dimensionDirty = false;
  m_is3D = is3D;
  for (int32_t id : m_2DOnly)
    if (m_items[id]) m_items[id]->getImpl()->setItemVisible(!m_is3D);
  for (int32_t id : m_3DOnly)
    if (m_items[id]) m_items[id]->getImpl()->setItemVisible(m_is3D);
  const bool started = stateBool(kGpsStateBoolStartFinished);
  bool skeletonShown = m_skeletonSet && skeleton() != nullptr && started;
  // The skeleton is wanted but cannot be drawn yet. Loading is started, the flag is set again so
  // that the next frame checks once more, and the arrow and photo stay visible so that the
  // position is not left without a mark.
  if (skeletonShown && !skeleton()->isRenderStateActive()) {
    skeleton()->preloadData();
    m_dimensionDirty = true;
    skeletonShown = false;
  }
  // The arrow and photo are shown exactly when the skeleton is not, so the two forms do not appear
  // together.
  if (m_items[kGpsItemArrow]) m_items[kGpsItemArrow]->getImpl()->setItemVisible(!skeletonShown);
  if (m_items[kGpsItemPhoto]) m_items[kGpsItemPhoto]->getImpl()->setItemVisible(!skeletonShown);
  if (MapSkeletonOverlayItem* s = skeleton()) s->setItemVisible(skeletonShown);
  // The bubble goes with the skeleton. It is only hidden here; showing it is up to
  // updateMapGpsState.
  if (!skeletonShown && m_items[kGpsItemBubble]) m_items[kGpsItemBubble]->getImpl()->setItemVisible(false);
  VELD_LOGI(kGpsTag, "[this=%p]gpsSke:%d gpsIcon:%d is3D:%d isSkeShow:%d isfirsrtFrame:%d\n", static_cast<void*>(this),
            skeletonShown, !skeletonShown, m_is3D, m_skeletonSet, started);
}

void MapGPSOverlayInnerImpl::initLottieZipData() {
  // Once, when the bubble item exists (a view without "local" files gives
  // no bubble).
  IMapView* v = view();
  MapPoint3DOverlayItem* bubble = point(kGpsItemBubble);
  if (m_lottieTried || bubble == nullptr || v == nullptr) return;
  // Set before the file is read, so a failed load is not repeated in every frame. The early return
  // above leaves it unset, so a missing view does not use up the attempt.
  m_lottieTried = true;
  const zrc::LocalFileProvider* files = v->getLocalFileProvider();
  std::vector<uint8_t> data;
  // The size is passed on as a 32-bit signed integer, so larger data is refused in addition to the
  // limit given to the read.
  if (files == nullptr || !files->Read(kGpsBubbleLottieUri, &data, kGpsBubbleArchiveMaxBytes) ||
      data.size() > static_cast<size_t>(INT32_MAX)) {
    VELD_LOGE(kGpsTag, "[this=%p]initLottieZipData error size=%d", static_cast<void*>(this),
              static_cast<int32_t>(data.size()));
    return;
  }
  bubble->setLottieZipData(data.data(), static_cast<int32_t>(data.size()));
  // The call above returns no result that is used here, so success is judged by whether the
  // component and its animation exist.
  if (bubble->getLottieComponent() == nullptr || bubble->getLottieComponent()->getAnimation() == nullptr) {
    // A damaged archive: no animation, the bubble stays unloaded.
    VELD_LOGE(kGpsTag, "[this=%p]initLottieZipData error size=%d", static_cast<void*>(this),
              static_cast<int32_t>(data.size()));
    return;
  }
  data.clear();
  bubble->setLottieRepeatCount(kBubbleRepeatCount);
  bubble->setLottieFrameRange(kBubbleFrameMin, kBubbleFrameMax);
  bubble->setLottieAnchor(kBubbleAnchorX, kBubbleAnchorY);
  bubble->setLottieStopedFrame(kBubbleStopFrame);
  if (orvo::lottie::LottiePlayContext* context = bubble->getLottiePlayContext()) {
    context->GetState().scaleX = kBubbleLottieScale;
    context->GetState().scaleY = kBubbleLottieScale;
  }
  // Loaded but hidden: the bubble appears only when the GPS state leaves normal.
  bubble->setItemVisible(false);
  m_lottieLoaded = true;
}

// Brings the photo and bubble textures to the skeleton and the bubble. The dirty flag is cleared
// only when a path is finished; a texture that is not ready returns with the flag still set, so
// the next frame tries again.
void MapGPSOverlayInnerImpl::updateResourse() {
  IMapView* v = view();
  if (v == nullptr) return;
  MapSkeletonOverlayItem* s = skeleton();
  // Ids below 1 mean that no texture is set. With the photo gone, the skeleton's photo part and
  // the bubble are hidden once.
  if (m_textures.photoTexture < 1) {
    if (m_resourcesDirty) {
      if (s != nullptr) s->SetMeshPartDesc(kSkeletonUserPhotoPart, false, 1.0f);
      if (m_items[kGpsItemBubble]) m_items[kGpsItemBubble]->getImpl()->setItemVisible(false);
    }
    m_resourcesDirty = false;
    return;
  }
  // Stands before the dirty check, so the bubble's archive is loaded as soon as a bubble texture
  // is configured.
  if (m_textures.bubbleTexture >= 1) initLottieZipData();
  if (!m_resourcesDirty) return;
  vitrel::SmartPtr<OverlayTextureHandler> handler = GetMapBusinessMessageFacet(v);
  vitrel::SmartPtr<IOverlayTexture> photo =
      handler ? handler->findTexture(m_textures.photoTexture) : vitrel::SmartPtr<IOverlayTexture>();
  if (!photo || !photo->uploadTexture(v)) return;
  if (s != nullptr) {
    if (!s->setSkeletonMaterialByOverlayTexture(kSkeletonUserPhotoPart, photo.Get(), false)) {
      VELD_LOGE(kGpsTag, "[this=%p]setSkeletonMaterialByOverlayTexture error skelton:%p", static_cast<void*>(this),
                static_cast<void*>(s));
      return;
    }
    // The photo part is shown only in the normal state. In the others it stays hidden, and
    // syncSkeletonVisibility shows it on the way back.
    if (m_mapGpsState == 0) s->SetMeshPartDesc(kSkeletonUserPhotoPart, true, 1.0f);
  }
  MapPoint3DOverlayItem* bubble = point(kGpsItemBubble);
  if (m_textures.bubbleTexture < 1) {
    if (bubble != nullptr) bubble->setItemVisible(false);
    m_resourcesDirty = false;
    return;
  }
  if (!m_lottieLoaded || bubble == nullptr) return;
  // The handler cannot be null here, since the photo could only have come from it.
  vitrel::SmartPtr<IOverlayTexture> bubbleTexture = handler->findTexture(m_textures.bubbleTexture);
  if (!bubbleTexture || !bubbleTexture->uploadTexture(v)) return;
  // Two named pictures inside the animation are replaced by the user's photo and the bubble
  // texture, so both have to be uploaded first.
  bubble->setLottieReplaceTextures(
      {{kBubbleKeyUserPhoto, m_textures.photoTexture}, {kBubbleKeyLottieBubble, m_textures.bubbleTexture}});
  m_resourcesDirty = false;
}

void MapGPSOverlayInnerImpl::syncSkeletonVisibility() {
  MapSkeletonOverlayItem* s = skeleton();
  if (s == nullptr) return;
  if (m_skeletonExpandPending && m_mapGpsState == 0 && m_previousGpsState == 0 && s->isItemVisible()) {
    const bool notDrawable = !s->isRenderStateActive();
    if (notDrawable) {
      for (int32_t id : {kGpsItemIcon2, kGpsItemIcon5, kGpsItemCircle})
        if (m_items[id]) m_items[id]->getImpl()->setItemVisible(true);
    }
    m_skeletonExpandPending = notDrawable;
  }
  // True only in the frame of a state change, because updateMapGpsState makes the two values equal
  // a little later. The photo part is shown when the state returns to normal and a photo is set.
  if (m_previousGpsState != m_mapGpsState)
    s->SetMeshPartDesc(kSkeletonUserPhotoPart, m_mapGpsState == 0 && m_textures.photoTexture > 0, 1.0f);
}

void MapGPSOverlayInnerImpl::updateMapGpsState() {
  // Everything below belongs to a change and runs once per change, not once per frame.
  if (m_mapGpsState == m_previousGpsState) return;
  VELD_LOGI(kGpsTag, "[this=%p]updateMapGpsState pre = %d, now =%d", static_cast<void*>(this), m_previousGpsState,
            m_mapGpsState);
  if (MapSkeletonOverlayItem* s = skeleton()) {
    stopAnimations(m_items[kGpsItemSkeleton]);
    double sx = 1.0, sy = 1.0, sz = 1.0;
    s->pose().getScale3D(sx, sy, sz);
    // Any state other than normal shrinks the skeleton, while the return to normal lets it grow
    // again.
    if (m_mapGpsState != 0) {
      VELD_LOGI(kGpsTag, "[this=%p]skeletonItem ZoomScaleAnimation hidden from:[%f] skelton=%p",
                static_cast<void*>(this), sx, static_cast<void*>(s));
      startSkeletonAnimation(false);
    } else {
      m_skeletonExpandPending = true;
      if (isItemOnScreen(kGpsItemSkeleton)) {
        VELD_LOGI(kGpsTag, "[this=%p]skeletonItem ZoomScaleAnimation expand from:[%f] skelton=%p",
                  static_cast<void*>(this), sx, static_cast<void*>(s));
        startSkeletonAnimation(true);
      } else {
        // Off screen the full size is set without an animation.
        s->pose().setScale3D(1.0, 1.0, 1.0);
      }
    }
  }
  // Only the mode tied to 3D reacts. Back to normal on a 3D map opens the compass, the weak state
  // folds it, and in the remaining cases its animation is just stopped. m_is3D is already this
  // frame's value here.
  if (MapNaviPointOverlayItem* c = compass(); c != nullptr && m_compassItemShowMode == kCompassShowIn3D) {
    stopAnimations(m_items[kGpsItemCompass]);
    if (m_mapGpsState == 0 && m_is3D) {
      if (isItemOnScreen(kGpsItemCompass)) {
        startCompassAnimation(true);
      } else {
        c->setScale(1.0, 1.0, 1.0);
        c->setAnimScale(1.0, 1.0);
      }
      m_compassExpanded = true;
      m_lastExpandTime = now();
      VELD_LOGI(kGpsTag, "[this=%p]compassAnimation expand!!!", static_cast<void*>(this));
    } else if (m_mapGpsState == kMapGpsStateWeak) {
      startCompassAnimation(false);
      m_compassExpanded = false;
    }
  }
  if (MapPoint3DOverlayItem* bubble = point(kGpsItemBubble); bubble != nullptr && m_lottieLoaded) {
    if (m_mapGpsState == 0) {
      // The bubble belongs to the states other than normal. It also needs both textures, and it
      // starts from the beginning each time it appears.
      bubble->setItemVisible(false);
    } else if (m_textures.photoTexture > 0 && m_textures.bubbleTexture > 0) {
      bubble->setItemVisible(true);
      bubble->resetLottieAnimation();
    }
  }
  if (m_mapGpsState == kMapGpsStateWeak) {
    for (int32_t id : {kGpsItemIcon2, kGpsItemIcon5, kGpsItemCircle})
      if (m_items[id]) m_items[id]->getImpl()->setItemVisible(false);
  }
  // Comes last, since the steps above depend on the difference between the two states.
  m_previousGpsState = m_mapGpsState;
}

void MapGPSOverlayInnerImpl::layoutItem(int32_t id, vitrel::LayoutParameter* layout) {
  if (!m_items[id]) return;
  MapBaseOverlayItem* item = m_items[id]->getImpl();
  // Replaces the mode set at creation. It is set before every layout of the compass.
  if (id == kGpsItemCompass) compass()->setMode(kGpsItemLayoutMode);
  item->Layout(layout);
}

void MapGPSOverlayInnerImpl::layoutItems(vitrel::LayoutParameter* layout) {
  // The circle is the only item with a switch of its own here; the others go by their own
  // visibility.
  if ((m_visibleWord & kGpsVisibleCircleBit) != 0) layoutItem(kGpsItemCircle, layout);
  for (int32_t id : {kGpsItemIcon2, kGpsItemIcon5, kGpsItemArrow, kGpsItemPhoto}) layoutItem(id, layout);
  if (m_items[kGpsItemCompass]) {
    // Folds the compass on a 2D map once more than the set time has passed since the last heading
    // jump. At exactly that time it still stays open. Clearing the flag makes this happen once and
    // lets the next jump open it again.
    if (m_compassItemShowMode == kCompassShowIn3D && !m_is3D && m_compassExpanded &&
        now() - m_lastExpandTime > kCompassShrinkAfterMs && isItemOnScreen(kGpsItemCompass)) {
      stopAnimations(m_items[kGpsItemCompass]);
      startCompassAnimation(false);
      m_compassExpanded = false;
    }
    layoutItem(kGpsItemCompass, layout);
  }
  layoutItem(kGpsItemSkeleton, layout);
  layoutItem(kGpsItemBubble, layout);
}

// ---------------------------------------------------------------------------
// The overlay

MapGPSOverlay::MapGPSOverlay(bool lock) : MapPointOverlay(kMapOverlayTypeGPS, lock) {
  // The inner object numbers the items itself: no sorting, no automatic
  // numbers, and the auxiliary flag off.
  ItemOrder().setSortEnabled(false);
  // The ids are the slots of the inner object's table, so the overlay must not hand out numbers of
  // its own.
  Attributes().setAutoItemIds(false);
  Attributes().setAuxFlag(false);
  // Built after the base class, because its constructor already asks this overlay for its
  // thread-safety setting.
  m_inner = std::make_unique<MapGPSOverlayInnerImpl>(this);
  for (int32_t id :
       {kGpsItemArrow, kGpsItemIcon2, kGpsItemCircle, kGpsItemPhoto, kGpsItemIcon5, kGpsItemCompass, kGpsItemBubble}) {
    // The skeleton is not in this list; it joins later, when a resource is set.
    MapOverlayItemWrap item = m_inner->getItem(id);
    if (item) addFixedItem(item);
  }
  // Until the host configures them (textures, compass), the compass, the
  // fifth icon, the accuracy circle and the second icon stay switched off.
  for (int32_t id : kGpsItemsOffAtStart) {
    MapOverlayItemWrap item = m_inner->getItem(id);
    if (item) item->setItemDisplay(false);
  }
}

// The inner object holds a plain pointer back to this overlay, so it goes first, while the overlay
// is still whole.
MapGPSOverlay::~MapGPSOverlay() { m_inner.reset(); }

// The guard is a local variable, so the lock is held to the end of the function that uses the
// macro. The line number is passed on with it.
#define GPS_LOCKED() Guard gpsGuard_(this, __LINE__)
// Read access, for the const getters.
#define GPS_LOCKED_READ() Guard gpsGuard_(this, __LINE__, Guard::Access::kRead)

void MapGPSOverlay::setGpsDirectionMode(MapGPSDirection mode) {
  GPS_LOCKED();
  m_inner->setGpsDirectionMode(mode);
}
void MapGPSOverlay::setGpsCenterLocked(bool locked) {
  GPS_LOCKED();
  m_inner->setGpsCenterLocked(locked);
}
void MapGPSOverlay::setTextures(const GPSTextureInfo& info) {
  GPS_LOCKED();
  m_inner->setTextures(info);
}
void MapGPSOverlay::setPostionState(const GPSPostionState& state, OverlayCoordType type) {
  // Only the position mutex: positions come from any thread.
  m_inner->setPostionState(state, type);
}
void MapGPSOverlay::setMapGpsState(MapGpsState state) {
  GPS_LOCKED();
  m_inner->setMapGpsState(state);
}
void MapGPSOverlay::setCompassTextures(const CompassResourceInfo& info, int32_t radius) {
  GPS_LOCKED();
  m_inner->setCompassTextures(info, radius);
}
void MapGPSOverlay::setSkeletonResource(const GPSSkeletonResource& resource) {
  GPS_LOCKED();
  m_inner->setSkeletonResource(resource);
}
void MapGPSOverlay::setItemVisible(MapGPSOverlayItem item, bool visible) {
  GPS_LOCKED();
  m_inner->setItemVisible(item, visible);
}
void MapGPSOverlay::setHooked(bool hooked) {
  GPS_LOCKED();
  m_inner->setHooked(hooked);
}
bool MapGPSOverlay::isHooked() const {
  GPS_LOCKED_READ();
  return m_inner->isHooked();
}
bool MapGPSOverlay::getIconPosition(Coord3D<double>& out, OverlayCoordType type) const {
  GPS_LOCKED_READ();
  return m_inner->getIconPosition(out, type);
}

void MapGPSOverlay::clearAll() {
  GPS_LOCKED();
  m_inner->clearAll();
}

void MapGPSOverlay::setVisible(bool visible) {
  // A thread id has no printf format, so its hash is logged as a number.
  const unsigned long thread = static_cast<unsigned long>(std::hash<std::thread::id>()(std::this_thread::get_id()));
  VELD_LOGI(kGpsTag, "[this=%p]threadId = %lu, visible =%d", static_cast<void*>(this), thread, visible);
  MapPointOverlay::setVisible(visible);
}

// The set of items is fixed, since the inner object finds them by slot. Adding is ignored, and the
// removals below report false.
void MapGPSOverlay::addItem(const std::vector<MapOverlayItemWrap>& /*items*/) {}
bool MapGPSOverlay::removeItem(const MapOverlayItemWrap& /*item*/) { return false; }
bool MapGPSOverlay::removeItemAt(int32_t /*index*/) { return false; }
bool MapGPSOverlay::removeItemById(int32_t /*id*/) { return false; }

// Decides whether an animation is worth running. It answers false without a view, outside the zoom
// range or when the projection fails, and the callers then set the end values directly or leave
// the animation out.
bool MapGPSOverlay::isPositionOnScreen(const Coord3D<double>& position, OverlayCoordType type) const {
  IMapView* view = getMapView();
  IMapPosture* posture = view != nullptr ? view->getPosture() : nullptr;
  if (posture == nullptr) return false;
  if (!Attributes().isLevelInRange(posture->getZoomLevel())) return false;
  float sx = 0.0f, sy = 0.0f;
  // Screen positions are used as they are. Longitude and latitude are first turned into world
  // units, and any other type is taken as world units already.
  if (type == kOverlayCoordScreen) {
    sx = static_cast<float>(position.x);
    sy = static_cast<float>(position.y);
  } else {
    double x = position.x, y = position.y;
    if (type == kOverlayCoordLonLat || type == kOverlayCoordLonLatAlt)
      posture->lonLatToP20(position.x, position.y, x, y);
    if (!posture->worldToScreen(x, y, position.z, sx, sy)) return false;
  }
  float w = 0.0f, h = 0.0f;
  posture->getScreenSize(w, h);
  // The tolerance widens the screen on all four sides, so an item just past the edge still counts.
  // On a width of 1080 and a tolerance of t, x may run from -t to 1080 + t.
  return sx >= -kGpsOnScreenTolerance && sy >= -kGpsOnScreenTolerance && sx <= w + kGpsOnScreenTolerance &&
         sy <= h + kGpsOnScreenTolerance;
}

void MapGPSOverlay::Layout(vitrel::LayoutParameter* layout) {
  // Checked before the lock is taken, so a hidden or detached overlay costs next to nothing per
  // frame.
  if (getMapView() == nullptr || !isVisible()) return;
  GPS_LOCKED();
  float zoom = 0.0f;
  if (!currentZoom(zoom) || !Attributes().isLevelInRange(zoom)) {
    // Out of the zoom range no frame update runs that could carry the animations on, so they are
    // stopped and removed.
    m_inner->stopItemAnimations();
    return;
  }
  if (!prepareLayout(layout, false)) return;
  // Runs with the lock held, so the setters that take the lock cannot change values between two
  // steps of one frame.
  m_inner->frameUpdate(layout);
}

// ---------------------------------------------------------------------------
// The outer object

MapGPSOverlayProxy::MapGPSOverlayProxy(bool lock) : MapOverlayProxy(vitrel::MakeSmart<MapGPSOverlay>(lock).Detach()) {
  // The base class already holds the new overlay at this point, so gps() can be used; the overlay
  // in turn learns which outer object it belongs to.
  gps()->setProxy(this);
}

// The constructor above puts in nothing but a MapGPSOverlay, so the unchecked cast is enough.
MapGPSOverlay* MapGPSOverlayProxy::gps() const { return static_cast<MapGPSOverlay*>(getImpl()); }

}  // namespace veld
