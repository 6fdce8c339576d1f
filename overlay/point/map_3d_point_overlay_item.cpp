/*
 * Keeps, measures and draws a map marker that has a flat position from its base class and a
 * second, three-dimensional one. recalculate projects the 3D point and refreshes the bounds;
 * LayoutPoint tests those bounds, then draws icon layers, sub icons and card markers, unless a
 * Lottie animation takes their place. The 3D placement is a snapshot read whole without the lock,
 * while the setters for the tag and the Lottie state take the item lock. Drawing an icon layer
 * also publishes the business record and reports the first draw to the listener.
 */
#include "overlay/point/map_3d_point_overlay_item.h"

#include <math.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>

#include "lottie/lottie_play_context.h"
#include "map_modules/base_api/i_map_posture.h"
#include "map_modules/base_api/i_map_view.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/business/facets/map_business_data_operator_impl.h"
#include "map_modules/business/facets/map_view_facets.h"
#include "map_modules/components/lottie/map_lottie_component.h"
#include "overlay/core/item/item_value_rules.h"
#include "overlay/core/map_base_overlay.h"
#include "overlay/core/render/globe_screen.h"
#include "overlay/core/render/map_overlay_texture.h"
#include "overlay/core/render/map_overlay_texture_cache.h"
#include "qtk/geo_converter.h"

namespace veld {

namespace {

constexpr char kTag[] = "overlay.point";
constexpr double kEps = 1e-8;
constexpr double kInvalidMarker = -9999999.0;
constexpr float kMetresToWorld = 6.698324f;
constexpr float kAltToWorld = 4.219f;
constexpr double kWorldWidth = 268435456.0;
constexpr double kHalfWorld = 134217728.0;
// Render keys of the icon layers: group, then layers 0, 1 and 2.
constexpr uint32_t kIconKeyGroup = 2000000;
constexpr uint32_t kLayerKeys[3] = {12333, 345211, 32455};
constexpr int32_t kStoppedAtMaxFrame = -2;

// The tolerance is absolute: for degrees it is a tiny distance, but for world coordinates above
// about 67 million neighbouring doubles lie further apart than this, so there it means exact
// equality.
bool Near(double a, double b) { return fabs(a - b) <= kEps; }
// Shifts x by whole world widths into the range from cx - kHalfWorld up to, but not including, cx
// + kHalfWorld, so a point across the date line is drawn on the near side. With x = 10 and cx =
// 268435000 the floor gives -1, and the result is 268435466, just 466 units from the centre.
double WrapX(double x, double cx) { return x - floor((x - cx + kHalfWorld) / kWorldWidth) * kWorldWidth; }

// The edges are not symmetric: a first rect whose right or bottom edge just touches the second
// counts as overlapping, but one whose left or top edge just touches the second's right or bottom
// does not. Swapping the two rects can therefore change the answer.
bool RectsOverlap(double l0, double t0, double r0, double b0, double l1, double t1, double r1, double b1) {
  return l0 < r1 && !(r0 < l1) && t0 < b1 && !(b0 < t1);
}

}  // namespace

// Declares a named guard that holds the item lock to the end of the enclosing block, so use it
// once per scope and open an inner block where the lock must end early, as LayoutPoint does for
// the Lottie copy.
#define P3D_LOCKED() ItemLock itemLock_(this, __LINE__)
#define P3D_LOCKED_READ() ItemLock itemLock_(this, __LINE__, ItemLock::kRead)

MapPoint3DOverlayItem::MapPoint3DOverlayItem(int32_t itemCode, bool threadSafe)
    : MapPointOverlayItem(itemCode, threadSafe) {
  // The record goes to the facet as raw bytes, so its padding and reserved fields are zeroed too,
  // not just the named values.
  memset(&m_record, 0, sizeof(m_record));
  addItemType(kMapOverlayItemTypePoint3D);
  ZoomState().setShowInStateMode(IsDepthKindType(true, getItemType()));
  // This hands out the address of a member: whoever reads the user data may use it only while the
  // item is alive.
  HostValues().setUserData(&m_focusCycle);
}

MapPoint3DOverlayItem::~MapPoint3DOverlayItem() {
  // Withdraws the record while the owner view and m_businessKey can still be reached. The forced
  // form skips the test for whether a position was ever sent.
  sendBusinessRemoval(true);
  P3D_LOCKED();
  m_lottie.reset();
  m_playContext.reset();
}

// ---------------------------------------------------------------------------
// 3D position

void MapPoint3DOverlayItem::convert3D(const Coord3D<double>& in, OverlayCoordType type, Coord3D<double>& out) const {
  // Both longitude/latitude types end up in the same world plane but scale the height differently:
  // z = 10 becomes about 66.98 for kOverlayCoordLonLat and 42.19 for kOverlayCoordLonLatAlt. Input
  // of another type is copied unchanged, height included.
  if (type == kOverlayCoordLonLat || type == kOverlayCoordLonLatAlt) {
    LonLatToPixel20(in.x, in.y, out.x, out.y);
    const float factor = type == kOverlayCoordLonLat ? kMetresToWorld : kAltToWorld;
    out.z = static_cast<double>(static_cast<float>(in.z) * factor);
    return;
  }
  out = in;
}

void MapPoint3DOverlayItem::setPosition3D(const Coord3D<double>& pos, OverlayCoordType type, bool refresh) {
  setPosition3D(pos, type, 1, refresh);
}

void MapPoint3DOverlayItem::setPosition3D(const Coord3D<double>& pos, OverlayCoordType type, int32_t heightOffsetType,
                                          bool refresh) {
  VELD_LOGI(kTag,
            "[this=%p]itemID = %d, type = 0x%lx, pos.x = %lf, pos.y = %lf, pos.z = %lf, coortype = %d, "
            "heightOffsetType = %d\n",
            static_cast<void*>(this), getGuid(), static_cast<unsigned long>(getItemType()), pos.x, pos.y, pos.z,
            static_cast<int32_t>(type), heightOffsetType);
  // Both coordinates must hold the marker, and the type must be kOverlayCoordLonLat; the same
  // numbers in another type are taken as a real position.
  const bool invalid = type == kOverlayCoordLonLat && Near(pos.x, kInvalidMarker) && Near(pos.y, kInvalidMarker);
  // Computed outside the update so that the lambda merely assigns. The screen branch ignores it
  // and keeps the caller's z as given.
  const double height = convertLength(pos.z, type);
  // Changed in place without a lock: the animation steps move markers
  // every frame, and every reader loads the placement whole.
  m_placement3D.update([&](Placement3D& at) {
    if (invalid) {
      // Kept as given, with the old height; never drawn at.
      at.positionType = type;
      at.position.x = pos.x;
      at.position.y = pos.y;
      return;
    }
    at.positionType = type;
    if (type == kOverlayCoordScreen) {
      at.position = pos;
      return;
    }
    if (type == kOverlayCoordLonLat || type == kOverlayCoordLonLatAlt) {
      LonLatToPixel20(pos.x, pos.y, at.position.x, at.position.y);
      // Longitude and latitude are projected once, here, and the stored type then says world
      // units. getPosition3DType therefore reports kOverlayCoordWorld20 after a valid
      // longitude/latitude call.
      at.positionType = kOverlayCoordWorld20;
    } else {
      at.position.x = pos.x;
      at.position.y = pos.y;
    }
    at.position.z = height;
  });
  // An invalid position does not ask for an update, even when the caller passed refresh.
  if (!invalid && refresh) setNeedUpdate(true, true);
}

// Converts only where a rule exists: stored plane to longitude/latitude, or screen to world
// through the view's posture. When the requested type matches neither a rule nor the stored type,
// or the screen point cannot be projected, out is left untouched, so callers should initialise it.
// The height comes back as stored.
void MapPoint3DOverlayItem::getPosition3D(Coord3D<double>& out, OverlayCoordType type) const {
  const Placement3D at = m_placement3D.load();
  const Coord3D<double> p = at.withOffset();
  if (type == kOverlayCoordLonLat || type == kOverlayCoordLonLatAlt) {
    KeptPixel20ToLonLat(p.x, p.y, true, out.x, out.y);
    out.z = p.z;
    return;
  }
  if (type == kOverlayCoordWorld20 && at.positionType == kOverlayCoordScreen) {
    IMapView* view = ownerView();
    IMapPosture* posture = view != nullptr ? view->getPosture() : nullptr;
    double x = 0.0, y = 0.0;
    if (posture == nullptr || !posture->screenToP20(p.x, p.y, x, y)) return;
    out.x = x;
    out.y = y;
    out.z = 0.0;
    return;
  }
  if (type == at.positionType) out = p;
}

OverlayCoordType MapPoint3DOverlayItem::getPosition3DType() const { return m_placement3D.load().positionType; }

void MapPoint3DOverlayItem::getPosition3DOffset(Coord3D<double>& out, OverlayCoordType& type) const {
  const Placement3D at = m_placement3D.load();
  out = at.offset;
  type = at.offsetType;
}

Coord3D<double> MapPoint3DOverlayItem::getPosition3DWithOffset() const { return m_placement3D.load().withOffset(); }

void MapPoint3DOverlayItem::setPositionHook(const Coord3D<double>& offset, OverlayCoordType type) {
  m_placement3D.update([&](Placement3D& at) {
    // The offset is stored converted, while offsetType keeps the type the caller passed.
    // LayoutPoint relies on that type to tell a screen offset, which it passes on separately, from
    // one it can add to the world position.
    convert3D(offset, type, at.offset);
    at.offsetType = type;
  });
  // The base class gets the unconverted offset as well, since the flat position is kept apart from
  // the 3D placement.
  MapPointOverlayItem::setPositionHook(offset, type);
}

void MapPoint3DOverlayItem::setAuxPosition3D(const Coord3D<double>& pos, OverlayCoordType type) {
  m_placement3D.update([&](Placement3D& at) { convert3D(pos, type, at.aux); });
}

void MapPoint3DOverlayItem::getAuxPosition3D(Coord3D<double>& out, OverlayCoordType type) const {
  const Coord3D<double> aux = m_placement3D.load().aux;
  if (type == kOverlayCoordLonLat || type == kOverlayCoordLonLatAlt) {
    KeptPixel20ToLonLat(aux.x, aux.y, true, out.x, out.y);
  } else {
    out.x = aux.x;
    out.y = aux.y;
  }
  out.z = aux.z;
}

void MapPoint3DOverlayItem::setTag(int32_t tag) {
  P3D_LOCKED();
  m_tag = tag;
}

int32_t MapPoint3DOverlayItem::getTag() const {
  P3D_LOCKED_READ();
  return m_tag;
}

// ---------------------------------------------------------------------------
// Business record

void MapPoint3DOverlayItem::setBusinessRecord(const std::string& name, int32_t a, int32_t b, float c, float d) {
  // An empty name is ignored and leaves any earlier record in force; clearBusinessRecord is the
  // way to drop one.
  if (name.empty()) return;
  Coord3D<double> world;
  getPosition(world, kOverlayCoordWorld20);
  P3D_LOCKED();
  m_hasBusinessRecord = true;
  memset(&m_record, 0, sizeof(m_record));
  // Names are cut by bytes to fit the 20-byte field with its terminator: a 25-byte name keeps its
  // first 19 bytes, which can split a multi-byte character.
  const size_t n = std::min(name.size(), Point3DBusinessRecord::kNameSize - 1);
  memcpy(m_record.name, name.data(), n);
  m_record.name[n] = '\0';
  m_record.constA = 20.0f;
  m_record.constB = 3.0f;
  m_record.argA = a;
  m_record.argB = b;
  m_record.argC = c;
  m_record.argD = d;
  // Coordinates are truncated toward zero to whole world units, so 1234.9 is stored as 1234.0.
  // They hold until the first send, when updateBusinessRecord overwrites them with longitude,
  // latitude and height.
  m_record.x = static_cast<double>(static_cast<int64_t>(world.x));
  m_record.y = static_cast<double>(static_cast<int64_t>(world.y));
  m_record.height = static_cast<double>(static_cast<int64_t>(world.z));
  m_record.flag = 1;
  m_businessKey.filterType = 0;
  // The key takes the shortened name, not the caller's, so that a removal names exactly what was
  // added.
  m_businessKey.name.assign(m_record.name);
}

void MapPoint3DOverlayItem::getBusinessRecord(Point3DBusinessRecord& out) const {
  P3D_LOCKED_READ();
  memcpy(&out, &m_record, sizeof(out));
}

void MapPoint3DOverlayItem::replaceBusinessRecord(const Point3DBusinessRecord& record) {
  if (!hasBusinessRecord()) return;
  // Must run before the copy, because it tests the current record's name. Once the removal is sent
  // it also zeroes m_lastSent, so the next update sees a changed position and publishes the new
  // content.
  sendBusinessRemoval(true);
  P3D_LOCKED();
  memcpy(&m_record, &record, sizeof(m_record));
  // The name is read as text: keep it terminated whatever came in.
  m_record.name[Point3DBusinessRecord::kNameSize - 1] = '\0';
}

void MapPoint3DOverlayItem::clearBusinessRecord() {
  // Has to come before the flag is cleared: sendBusinessRemoval returns at once when
  // m_hasBusinessRecord is false.
  sendBusinessRemoval(false);
  P3D_LOCKED();
  m_hasBusinessRecord = false;
}

bool MapPoint3DOverlayItem::hasBusinessRecord() const {
  P3D_LOCKED_READ();
  return m_hasBusinessRecord;
}

// Publishes when the position differs from the last one sent, so a marker at rest costs one
// comparison per call. A new texture size alone does not cause a send. LayoutPoint calls this
// after each icon layer it draws; the first such layer supplies the icon size, and later layers in
// that frame find the position unchanged.
void MapPoint3DOverlayItem::updateBusinessRecord(IMapPosture* posture, IOverlayTexture* texture, double maxLevel,
                                                 double minLevel) {
  IMapView* view = ownerView();
  if (view == nullptr || posture == nullptr || !m_hasBusinessRecord) return;
  const double zoom = posture->getZoomLevel();
  // Both ends count as in range here, unlike the display test in LayoutPoint, which normally
  // leaves out the upper level.
  if (zoom < minLevel || zoom > maxLevel) {
    sendBusinessRemoval(false);
    return;
  }
  Coord3D<double> p;
  getPosition(p, kOverlayCoordLonLat);
  if (!(fabs(p.x - m_lastSent[0]) > kEps || fabs(p.y - m_lastSent[1]) > kEps || fabs(p.z - m_lastSent[2]) > kEps)) {
    return;
  }
  vitrel::SmartPtr<CMapBusinessDataOperatorImpl> facet = GetMapBusinessDataOperator(view);
  if (!facet || m_record.name[0] == '\0') return;
  int32_t w = 0, h = 0;
  // Without a texture the record carries a size of 0 by 0.
  if (texture != nullptr) texture->getSize(w, h);
  m_record.iconWidth = static_cast<float>(w);
  m_record.iconHeight = static_cast<float>(h);
  m_record.sendMark = 0;
  // The record and the comparison values are set together, after the facet and name checks, so a
  // call that could not send leaves m_lastSent alone and the next one tries again.
  m_record.x = m_lastSent[0] = p.x;
  m_record.y = m_lastSent[1] = p.y;
  m_record.height = m_lastSent[2] = p.z;
  facet->set(MAP_BUSINESSDATA_ADD_POIFILTER, &m_record, nullptr, nullptr);
}

void MapPoint3DOverlayItem::sendBusinessRemoval(bool force) {
  IMapView* view = ownerView();
  if (!m_hasBusinessRecord || view == nullptr) return;
  // All zeros in m_lastSent stand for "nothing published", so an unforced call sends no removal
  // for a record that was not added. Force bypasses this test but still needs a record, a view, a
  // facet and a name.
  if (!force && Near(m_lastSent[0], 0.0) && Near(m_lastSent[1], 0.0) && Near(m_lastSent[2], 0.0)) return;
  vitrel::SmartPtr<CMapBusinessDataOperatorImpl> facet = GetMapBusinessDataOperator(view);
  if (!facet || m_record.name[0] == '\0') return;
  facet->set(MAP_BUSINESSDATA_REMOVE_POIFILTER, &m_businessKey, nullptr, nullptr);
  m_lastSent[0] = m_lastSent[1] = m_lastSent[2] = 0.0;
}

// Can be called for every layer and every frame; the flag limits it to one event per item. The
// flag is set only after a listener was told, so a listener attached late still gets the event at
// the next draw. The lock is held during the callback, so a listener must not wait for a thread
// that needs this item.
void MapPoint3DOverlayItem::notifyFirstDraw() {
  P3D_LOCKED();
  if (m_firstDrawNotified) return;
  OverlayItemListener* listener = Listeners().getItemListener();
  if (listener == nullptr) return;
  listener->notify(getProxy(), &Listeners().data(), kItemEventFirstDrawn, nullptr);
  m_firstDrawNotified = true;
}

void MapPoint3DOverlayItem::notifyMissing(const std::vector<int32_t>& ids) {
  OverlayItemListener* listener = Listeners().getItemListener();
  if (ids.empty() || listener == nullptr) return;
  OverlayItemListenerData& data = Listeners().data();
  // The payload is the ids as packed 32-bit integers, sized in bytes: three ids make 12 bytes. An
  // empty list is not reported.
  data.data.resize(ids.size() * sizeof(int32_t));
  memcpy(data.data.data(), ids.data(), data.data.size());
  listener->notify(getProxy(), &data, kItemEventTexturesMissing, nullptr);
}

// Used when the item misses the screen test, which also happens while its layer rects are still
// empty. It reports every visible, unsuppressed layer that lacks its texture, whereas the drawing
// loop reports layer 0 alone. Ids of zero or below mean no texture.
void MapPoint3DOverlayItem::requestMissingTextures() {
  IMapView* view = ownerView();
  if (view == nullptr) return;
  const PointIconParam& param = iconLayers().currentParam();
  std::vector<int32_t> missing;
  static constexpr int32_t kOrder[3] = {1, 0, 2};
  for (int32_t layer : kOrder) {
    const int32_t id = param.layers[layer].textureId;
    if (id > 0 && iconLayers().isLayerVisible(layer) && !iconLayers().isLayerSuppressed(layer) &&
        !findTexture(view, id))
      missing.push_back(id);
  }
  notifyMissing(missing);
}

// ---------------------------------------------------------------------------
// Lottie

orvo::lottie::LottiePlayContext* MapPoint3DOverlayItem::playContextLocked() {
  if (!m_playContext) {
    m_playContext = std::make_unique<orvo::lottie::LottiePlayContext>();
    m_playContext->GetState().repeatCount = -1;
    // The component and the context can be made in either order. Each creation site stores whether
    // the other exists, so the flag turns true at the second one; the release store pairs with the
    // acquire load in shouldDrawLottie.
    m_lottieMade.store(m_lottie != nullptr, std::memory_order_release);
  }
  return m_playContext.get();
}

orvo::lottie::LottiePlayContext* MapPoint3DOverlayItem::getLottiePlayContext() {
  P3D_LOCKED();
  // The pointer is used after this lock has ended. It stays valid until the item is destroyed,
  // because the context is created once and not replaced.
  return playContextLocked();
}

void MapPoint3DOverlayItem::setLottieZipData(const uint8_t* data, int32_t size) {
  if (data == nullptr || size < 1) return;
  P3D_LOCKED();
  // A reload keeps the component and drops only its data and animation, so the texture source and
  // the replacements given at creation stay in place.
  if (m_lottie) {
    m_lottie->clearDataAndReleaseAnimation();
  } else {
    m_lottie = std::make_unique<CMapLottieComponent>();
    m_lottie->replacementImages().setOverlayTextures(this);
    m_lottie->replaceTextures(m_lottieReplaceIds);
    m_lottieMade.store(m_playContext != nullptr, std::memory_order_release);
  }
  IMapView* view = ownerView();
  // The bytes are not kept on this path: the caller has to pass them again once the item belongs
  // to a view.
  if (view == nullptr) {
    VELD_LOGI(kTag, "[this=%p]MapPoint3DOverlayItem::setLottieZipData Failed. Invalid parent and mapView.",
              static_cast<void*>(this));
    return;
  }
  m_lottie->setZipData(view->GetMapEnv(), data, static_cast<uint32_t>(size));
  zrc::CMapLottieWrapper* animation = m_lottie->getAnimation();
  if (animation == nullptr) return;
  m_lottie->incrementDataRevision();
  orvo::lottie::LottieState& state = playContextLocked()->GetState();
  // The requested range is pushed into the animation and read back, so the state holds the limits
  // the animation reports, and the stop frame below is checked against those.
  animation->SetMinFrame(state.minFrame);
  animation->SetMaxFrame(state.maxFrame);
  state.minFrame = animation->GetMinFrame();
  state.maxFrame = animation->GetMaxFrame();
  // Every successful load centres the anchor again, so a custom anchor must be set after loading.
  state.anchorX = 0.5f;
  state.anchorY = 0.5f;
  // With a range of 0 to 60, a stop frame of -2 resolves to frame 60, 30 seeks to 30, and 75 is
  // ignored, leaving the animation's current frame alone. The frame is read back so the state
  // holds a real frame number instead of the sentinel.
  if (state.stopedFrame == kStoppedAtMaxFrame) {
    animation->SetCurrentFrame(state.maxFrame);
    state.stopedFrame = animation->GetCurrentFrame();
  } else if (state.stopedFrame >= state.minFrame && state.stopedFrame <= state.maxFrame) {
    animation->SetCurrentFrame(state.stopedFrame);
    state.stopedFrame = animation->GetCurrentFrame();
  }
}

void MapPoint3DOverlayItem::setLottieRepeatCount(int32_t count) {
  P3D_LOCKED();
  playContextLocked()->GetState().repeatCount = count;
}

void MapPoint3DOverlayItem::setLottiePlayRange(int32_t first, int32_t last) {
  P3D_LOCKED();
  orvo::lottie::LottiePlayContext* context = playContextLocked();
  // The play range lives on the context, outside LottieState, so it reaches the renderer through
  // the whole-context copy in LayoutPoint and not through the state copy.
  context->playRange[0] = first;
  context->playRange[1] = last;
}

void MapPoint3DOverlayItem::setLottieStopedFrame(int32_t frame) {
  P3D_LOCKED();
  playContextLocked()->GetState().stopedFrame = frame;
}

void MapPoint3DOverlayItem::setLottieFrameRange(float minFrame, float maxFrame) {
  P3D_LOCKED();
  orvo::lottie::LottieState& state = playContextLocked()->GetState();
  // Fractions are cut toward zero, so 12.9 becomes 12. Only the state changes here;
  // setLottieZipData applies the range to the animation when it next loads data.
  state.minFrame = static_cast<int32_t>(minFrame);
  state.maxFrame = static_cast<int32_t>(maxFrame);
}

void MapPoint3DOverlayItem::setLottieAnchor(float x, float y) {
  P3D_LOCKED();
  orvo::lottie::LottieState& state = playContextLocked()->GetState();
  state.anchorX = x;
  state.anchorY = y;
}

void MapPoint3DOverlayItem::setLottieReplaceTextures(const std::map<int64_t, int64_t>& textures) {
  P3D_LOCKED();
  m_lottieReplaceIds = textures;
  if (m_lottie) m_lottie->replaceTextures(textures);
}

bool MapPoint3DOverlayItem::findOverlayTexture(int64_t id, orvo::lottie::LottieReplaceTexture* out) {
  // The check guards the narrowing below: an id of 4294967301 would otherwise become 5 and pick an
  // unrelated texture.
  if (id < 1 || id > INT32_MAX) return false;
  IMapView* view = ownerView();
  vitrel::SmartPtr<IOverlayTexture> texture = findTexture(view, static_cast<int32_t>(id));
  // A failed upload returns false, so the caller is not given a texture that cannot be drawn yet.
  if (!texture || !texture->uploadTexture(view)) return false;
  out->texture = texture->GetTexture();
  out->premultiplied = texture->isPreMulAlpha();
  return static_cast<bool>(out->texture);
}

void MapPoint3DOverlayItem::resetLottieAnimation() {
  P3D_LOCKED();
  zrc::CMapLottieWrapper* animation = m_lottie ? m_lottie->getAnimation() : nullptr;
  if (animation != nullptr) animation->Seek(0.0f);
}

bool MapPoint3DOverlayItem::shouldDrawLottie() const {
  // Most 3D points have no animation: their frame takes no lock here.
  if (!m_lottieMade.load(std::memory_order_acquire)) return false;
  P3D_LOCKED_READ();
  if (!m_lottie || !m_playContext) return false;
  // The animation may show when layer 0 is suppressed or layer 2 is visible; with neither, the
  // icons keep the marker.
  if (!iconLayers().isLayer0Suppressed() && !iconLayers().isLayerVisible(2)) return false;
  OverlayAnimationWrap animation = getAnimation();
  // Walks the whole chain of item animations, and one unfinished entry is enough to hold the
  // Lottie back. An item without animations passes straight through.
  for (OverlayAnimationWrap a = animation; a; a = a->getNextOverlay()) {
    if (!a->hasEnded()) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Stored values

void MapPoint3DOverlayItem::setDistanceScaleParam(bool enable, const float* params) {
  P3D_LOCKED();
  m_distanceScale = enable;
  // The caller must supply four floats. Null changes the switch and keeps the earlier numbers.
  if (params != nullptr) std::copy(params, params + 4, m_distanceScaleParams);
}

// ---------------------------------------------------------------------------
// Frame

bool MapPoint3DOverlayItem::lottieRunning() const {
  zrc::CMapLottieWrapper* animation = m_lottie != nullptr ? m_lottie->getAnimation() : nullptr;
  if (animation == nullptr) return false;
  // A repeat count of -1 never finishes; otherwise the animation runs
  // while its player plays it.
  const int32_t repeat = m_playContext ? m_playContext->GetState().repeatCount : -1;
  return repeat == -1 || animation->GetPlayState() == zrc::CMapLottieWrapper::kPlaying;
}

bool MapPoint3DOverlayItem::isAnimating() const { return lottieRunning() || MapPointOverlayItem::isAnimating(); }

int32_t MapPoint3DOverlayItem::getCustomInt() const {
  // lottieRunning has already established that the component and its animation exist, so both can
  // be dereferenced. The frame rate is truncated, so 29.97 gives 29.
  if (lottieRunning()) return static_cast<int32_t>(m_lottie->getAnimation()->GetFrameInfo(0).frameRate);
  return MapPointOverlayItem::getCustomInt();
}

bool MapPoint3DOverlayItem::isIntersectRect(double left, double top, double right, double bottom) const {
  // The hit test takes left, right, top, bottom, which is not the order of this method's
  // parameters.
  const double rect[4] = {left, right, top, bottom};
  if (const_cast<MapPoint3DOverlayItem*>(this)->hitTestCardMarkers(rect)) return true;
  // What the last recalculation published, whole: a host thread asks
  // while the frame pass rewrites the bounds and corners without a lock.
  const PointTapBounds rects = getLayerBounds().forTaps();
  for (const auto& layer : rects.layers) {
    if (PointTapBounds::IsEmpty(layer)) continue;
    if (RectsOverlap(left, top, right, bottom, layer[0], layer[1], layer[2], layer[3])) return true;
  }
  return subIcons().subIconsOverlapRect(left, top, right, bottom);
}

bool MapPoint3DOverlayItem::recalculate(IMapView* view, bool full) {
  if (view == nullptr || !isItemVisible()) return false;
  // Runs before the early return below, so the animation's hit area is refreshed even in a partial
  // pass or for an item without a 3D position. m_lottie can be used without the lock because it
  // stays until the item is destroyed.
  if (shouldDrawLottie() && m_lottie->hasRenderContext()) {
    float rect[4];
    if (m_lottie->getContentRect(rect)) {
      std::copy(rect, rect + 4, layerBounds().content);
      layerBounds().publishForTaps();
    }
  }
  // One whole stored placement, read without the lock.
  const Placement3D at = m_placement3D.load();
  const Coord3D<double> p3 = at.position;
  const Coord3D<double> off = at.offset;
  const OverlayCoordType type3 = at.positionType;
  // A 3D x and y that are both zero count as no 3D position, and the base class then works from
  // the flat one. LayoutPoint applies the same rule before it uses the 3D point.
  if (!full || (Near(static_cast<float>(p3.x), 0.0) && Near(static_cast<float>(p3.y), 0.0))) {
    return MapPointOverlayItem::recalculate(view, full);
  }
  StepItemAnimations(*this);
  if (type3 != kOverlayCoordScreen) {
    IMapPosture* posture = view->getPosture();
    if (posture == nullptr) return false;
    double cx = 0.0, cy = 0.0;
    posture->getMapCenter(cx, cy);
    // Wrapped around the map centre before projecting, so that the copy of the world nearest the
    // viewer is measured; LayoutPoint wraps the same way.
    const double x = WrapX(p3.x + off.x, cx);
    float sx = 0.0f, sy = 0.0f;
    // On a globe view the point is projected through the globe camera,
    // which also answers whether it lies beyond the horizon.
    GlobeScreenProjector globe;
    const bool projected = globe.takeOnGlobe(view) ? globe.toScreen(x, p3.y + off.y, p3.z + off.z, sx, sy)
                                                   : posture->p20ToScreen3D(x, p3.y + off.y, p3.z + off.z, sx, sy);
    if (!projected) {
      // Shown nowhere: nothing of the last place stays to hit.
      layerBounds().forget();
      subIcons().clearTaps();
      return false;
    }
    setScreenPosition(sx, sy);
    updateBounds(view);
  }
  return true;
}

void MapPoint3DOverlayItem::Layout(vitrel::LayoutParameter* layout) { LayoutPoint(layout, nullptr, nullptr); }

void MapPoint3DOverlayItem::LayoutPoint(vitrel::LayoutParameter* layout, void* canvas, void* extra) {
  IMapView* view = ownerView();
  if (!isItemDisplay() || !isItemVisible()) return;
  // With all icon layers hidden the item still goes on if at least one card marker of group 0 is
  // shown.
  if (!iconLayers().anyLayerVisible()) {
    bool anyVisible = false;
    for (size_t i = 0; i < cardMarkers().getCardMarkerCount(0); ++i) {
      anyVisible = anyVisible || cardMarkers().isCardMarkerShown(static_cast<int32_t>(i), 0);
    }
    if (!anyVisible) return;
  }
  if (view == nullptr) return;
  IMapPosture* posture = view->getPosture();
  if (posture == nullptr) return;
  // Pending property changes are applied before levels, scale, angles and alpha are read, so this
  // frame uses the new values.
  applyPropertyChanges();

  double minLevel = 3.0, maxLevel = 20.0;
  getDisplayLevel(minLevel, maxLevel);
  // A range covering 3 to 20 or more skips the zoom test. Otherwise the upper level is excluded,
  // unless it equals the map's own maximum: with levels 5 to 18 the item disappears at zoom 18,
  // but stays if the map cannot zoom beyond 18.
  if (!(maxLevel >= 20.0 && minLevel <= 3.0)) {
    const double zoom = posture->getZoomLevel();
    const bool inside = minLevel <= zoom && zoom < maxLevel;
    const bool atTop = zoom >= maxLevel && minLevel <= zoom &&
                       Near(static_cast<float>(maxLevel), static_cast<double>(posture->getMaxZoomLevel()));
    if (!inside && !atTop) return;
  }

  if (shouldDrawLottie()) {
    Coord3D<double> at;
    float sx = 0.0f, sy = 0.0f;
    if (getPositionType() == kOverlayCoordScreen) {
      getPosition(at, kOverlayCoordScreen);
      sx = static_cast<float>(at.x);
      sy = static_cast<float>(at.y);
    } else {
      getPosition(at, kOverlayCoordWorld20);
      posture->worldToScreen(at.x, at.y, at.z, sx, sy);
    }
    double scaleX = 1.0, scaleY = 1.0, scaleZ = 1.0;
    getScale(scaleX, scaleY, scaleZ);
    {
      P3D_LOCKED();
      LottieRenderContext& context = m_lottie->renderContext();
      context.play = *m_playContext;
      context.screenX = sx;
      context.screenY = sy;
      context.scale = static_cast<float>(scaleX);
      // The component plays the item's play state and draws it at the
      // item's screen point, at the item's scale.
      orvo::lottie::LottiePlayContext* play = m_lottie->getPlayContext();
      // The state is copied first and the screen point and scale are written over the copy, so the
      // item's own play state keeps its values. Reversing the order would lose them. One scale
      // serves both axes, taken from scaleX.
      play->GetState() = m_playContext->GetState();
      play->paused = m_playContext->paused;
      play->GetState().left = sx;
      play->GetState().top = sy;
      play->GetState().scale = static_cast<float>(scaleX);
      m_lottie->layout(layout);
    }
    return;
  }

  float screenW = 0.0f, screenH = 0.0f;
  posture->getScreenSize(screenW, screenH);
  // Relies on the bounds that recalculate left behind, so recalculate has to run before layout for
  // this test to reflect the current place.
  if (!isIntersectRect(0.0, 0.0, screenW, screenH)) {
    requestMissingTextures();
    return;
  }
  const float sky = posture->getSkyHeight();
  if (sky > 0.0f) {
    for (const PointLayerBounds::Layer& layer : getLayerBounds().layers) {
      // One layer reaching into the sky drops the whole item: with a sky height of 120, a layer
      // top of 80 is enough. A top of zero is treated as not set.
      if (!Near(layer.top, 0.0) && layer.top < sky) return;
    }
  }

  const bool ghost = view->isGhostDrawState();
  // One whole stored placement, read without the lock.
  const Placement3D at = m_placement3D.load();
  const Coord3D<double> p3 = at.position;
  const Coord3D<double> off3 = at.offset;
  const OverlayCoordType type3 = at.positionType;
  const OverlayCoordType offType3 = at.offsetType;
  Coord3D<double> point;
  OverlayCoordType pointType = kOverlayCoordWorld20;
  Coord3D<double> screenOffset;
  OverlayCoordType offsetType = offType3;
  if (ghost && (!Near(p3.x, 0.0) || !Near(p3.y, 0.0))) {
    // A screen offset cannot be added to a world point, so it travels separately to
    // layoutCardMarkers. Other offsets are summed into the point.
    if (offType3 == kOverlayCoordScreen) {
      point = p3;
      screenOffset = off3;
    } else {
      point = Coord3D<double>{p3.x + off3.x, p3.y + off3.y, p3.z + off3.z};
    }
    pointType = type3;
    setGhostDrawState(true);
  } else {
    pointType = getPositionType();
    Coord3D<double> withOffset;
    getPosition(withOffset, pointType, true);
    point = withOffset;
    offsetType = kOverlayCoordWorld20;
    // A raised point is replaced by the ground point that appears at the same pixel: project to
    // the screen, then back to the plane with z = 0. If either projection fails, the item is not
    // drawn this frame.
    if (!Near(point.z, 0.0) && pointType == kOverlayCoordWorld20) {
      float sx = 0.0f, sy = 0.0f;
      if (!posture->worldToScreen(point.x, point.y, point.z, sx, sy)) return;
      double gx = 0.0, gy = 0.0;
      if (!posture->screenToP20(sx, sy, gx, gy)) return;
      point = Coord3D<double>{gx, gy, 0.0};
    }
    setGhostDrawState(false);
  }
  // Catches the marker that setPosition3D stores for an invalid position, before anything is drawn
  // at it.
  if (Near(point.x, kInvalidMarker) && Near(point.y, kInvalidMarker)) return;

  // Icons and sub icons need a map position; a point given in screen coordinates goes on to the
  // card markers alone.
  if (pointType != kOverlayCoordScreen) {
    double cx = 0.0, cy = 0.0;
    posture->getMapCenter(cx, cy);
    point.x = WrapX(point.x, cx);
    const PointIconParam& param = iconLayers().currentParam();
    const double alpha = getAlpha();
    const double customValue = HostValues().getCustomValue();
    const double rotate = getRotateAngle();
    const int32_t billboard = getBillboardType();
    const float renderScale = view->getRenderScale();
    std::vector<int32_t> missing;
    static constexpr int32_t kOrder[3] = {1, 0, 2};
    for (int32_t layer : kOrder) {
      if (iconLayers().isLayerSuppressed(layer) || !iconLayers().isLayerVisible(layer)) continue;
      const PointIconLayer& entry = param.layers[layer];
      vitrel::SmartPtr<IOverlayTexture> texture = findTexture(view, entry.textureId);
      if (!texture) {
        if (layer == 0 && entry.textureId > 0) missing.push_back(entry.textureId);
        continue;
      }
      // A layer whose upload fails is skipped for this frame, and the next layout tries it again.
      if (!texture->uploadTexture(view)) continue;
      const PointLayerBounds::Layer& bounds = getLayerBounds().layers[layer];
      IconDrawParam d;
      d.kind = 1;
      d.position[0] = point.x;
      d.position[1] = point.y;
      d.position[2] = point.z;
      d.origin[0] = point.x;
      d.origin[1] = point.y;
      d.origin[2] = point.z;
      d.rotateAngle = static_cast<float>(rotate);
      d.tiltAngle = static_cast<float>(customValue);
      d.billboardType = billboard;
      SetIconTexture(&d, texture.Get());
      d.size[0] = static_cast<float>(bounds.displayWidth);
      d.size[1] = static_cast<float>(bounds.displayHeight);
      d.color = -1;
      d.alpha = static_cast<float>(alpha);
      d.renderScale = renderScale;
      d.flags = (billboard != 0 && iconLayers().getKeepFlag()) ? kIconFlagSizeAtZoom : 0;
      ApplyIconLayerWindow(entry, d);
      d.preMulAlpha = texture->isPreMulAlpha();
      d.renderKey = TileCoordKey(kIconKeyGroup, 0, kLayerKeys[layer]);
      drawIcon(view, layout, &d, canvas);
      updateBusinessRecord(posture, texture.Get(), maxLevel, minLevel);
      notifyFirstDraw();
      // Exposure follows layer 0 alone, so an item that draws several layers updates it once per
      // frame.
      if (layer == 0) Exposure().updateExposure(layout);
    }
    notifyMissing(missing);
    drawSubIcons(layout, point, nullptr);
  }
  layoutCardMarkers(layout, extra, point, pointType, screenOffset, offsetType, -1.0f, m_hasBusinessRecord);
  // Covers items that drew no icon layer, such as those with card markers only; for the rest the
  // flag makes this call do nothing.
  notifyFirstDraw();
}

}  // namespace veld
