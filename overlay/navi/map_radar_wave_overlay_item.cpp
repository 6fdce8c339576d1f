/*
 * Draws a radar icon from a base and a highlight texture and keeps up to two animations of its
 * own, one for the sweep and one for the sector angle. The setters store data and build
 * animations, recalculate steps them and drops the finished ones, and LayoutPoint turns the
 * current angles into shader values for the draw. The animation handles are shared between
 * threads: they are read and swapped under the item lock but stepped outside it. The angles are
 * kept in degrees, and the relative angle has to be refreshed whenever the direction or the item's
 * rotation changes.
 */
#include "overlay/navi/map_radar_wave_overlay_item.h"

#include <math.h>

#include <algorithm>

#include "map_modules/base_api/i_map_posture.h"
#include "map_modules/base_api/i_map_view.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "overlay/core/render/map_overlay_texture.h"

namespace veld {

namespace {

constexpr char kRadarTag[] = "overlay.navipoint";
constexpr double kRadarEps = 1e-8;
constexpr double kRadarWorldWidth = 268435456.0;  // 2^28
constexpr double kRadarHalfWorld = 134217728.0;   // 2^27
constexpr double kRadarDegToRad = 0.017453292519943;

// The guard is a named local, so the lock lasts to the end of the enclosing scope.
#define RADAR_LOCKED() ItemLock itemLock_(this, __LINE__)
#define RADAR_LOCKED_READ() ItemLock itemLock_(this, __LINE__, ItemLock::kRead)

// Shifts x by whole world widths until it lies within half a world of cx. With cx = 134000000 and
// x = -134000000 the floor gives -1 and the result is 134435456, just 435456 beyond the camera
// instead of almost a world away.
double RadarWrapX(double x, double cx) {
  return x - floor((x - cx + kRadarHalfWorld) / kRadarWorldWidth) * kRadarWorldWidth;
}

bool RadarIsZero(const Coord3D<double>& p) {
  return fabs(p.x) <= kRadarEps && fabs(p.y) <= kRadarEps && fabs(p.z) <= kRadarEps;
}

// Linear easing: type 0, then the eleven values of the description.
InterpolatorDesc RadarInterpolator() {
  InterpolatorDesc d;
  d.type = 0;
  d.factor = 1.0f;
  d.tension = 2.0f;
  d.x1 = 0.0f;
  d.y1 = 0.0f;
  d.x2 = 0.0f;
  d.y2 = 0.0f;
  d.cycles = 1.0f;
  d.a = 0.0f;
  d.b = 0.0f;
  d.c = 0.0f;
  d.d = 0.0f;
  return d;
}

// A duration handed over as a float, as the animation's int32: NaN and
// negative values give 0, values beyond the int32 range its largest.
int32_t RadarDuration(float value) {
  if (!(value > 0.0f)) return 0;
  // 2147483520 is the largest float below 2^31. The next float up no longer fits an int32 and
  // casting it would be undefined, so this test has to come before the cast.
  if (value >= 2147483520.0f) return 2147483647;
  return static_cast<int32_t>(value);
}

}  // namespace

MapNaviPointRadarWaveOverlayItem::MapNaviPointRadarWaveOverlayItem(int32_t itemCode, bool threadSafe)
    : MapPoint3DOverlayItem(itemCode, threadSafe) {
  addItemType(kItemTypeBit);
}

MapNaviPointRadarWaveOverlayItem::~MapNaviPointRadarWaveOverlayItem() {
  m_sweepAnimation = nullptr;
  m_angleAnimation = nullptr;
}

void MapNaviPointRadarWaveOverlayItem::Layout(vitrel::LayoutParameter* layout) {
  LayoutPoint(layout, nullptr, nullptr);
}

void MapNaviPointRadarWaveOverlayItem::setRotateAngle(double angle) {
  RADAR_LOCKED();
  // Read before the base setter runs, because afterwards the getter would give the new angle and
  // no change would be seen.
  const double old = getRotateAngle();
  MapPoint3DOverlayItem::setRotateAngle(angle);
  if (fabs(old - angle) > kRadarEps) updateRelativeAngle();
}

void MapNaviPointRadarWaveOverlayItem::updateDirectionAngle(double angle) {
  VELD_LOGI(kRadarTag, "[this=%p]direction angle = %f", static_cast<void*>(this), angle);
  RADAR_LOCKED();
  const double old = m_directionAngle;
  m_directionAngle = angle;
  if (fabs(old - angle) > kRadarEps) updateRelativeAngle();
}

// Both callers hold the item lock and call this after storing the new angle.
void MapNaviPointRadarWaveOverlayItem::updateRelativeAngle() {
  // Any difference (not only one of two angles within a turn) ends up in
  // [-180, 180).
  float r = fmodf(static_cast<float>(m_directionAngle - getRotateAngle()), 360.0f);
  // fmodf keeps the sign of its input, so r starts between -360 and 360. Direction 10 with
  // rotation 350 gives -340 and becomes 20; direction 350 with rotation 10 gives 340 and becomes
  // -20 in the next step. Exactly 180 becomes -180.
  if (r < 0.0f) r += 360.0f;
  if (r >= 180.0f) r -= 360.0f;
  m_relativeAngle = r;
}

void MapNaviPointRadarWaveOverlayItem::setSectorAngle(double value) { m_itemData.angle = static_cast<float>(value); }

// Maps t, clamped to 0..1, to an angle in degrees across the sector plus a margin on both sides,
// centred on the relative angle. With angle 60 and margin 10 the span is 80, so t = 0 gives the
// relative angle minus 40, 0.5 the relative angle itself and 1 plus 40.
double MapNaviPointRadarWaveOverlayItem::computeSweepOffset(double t) const {
  const double c = std::min(std::max(t, 0.0), 1.0);
  const float span = m_itemData.angle + 2.0f * m_itemData.sweepMargin;
  const float bracket = static_cast<float>(c - 0.5) * span;
  return m_relativeAngle + bracket;
}

void MapNaviPointRadarWaveOverlayItem::setSweepOffset(double value) { m_sweepDirection = value; }

NaviV2xsItemData MapNaviPointRadarWaveOverlayItem::getAttributeData() const {
  RADAR_LOCKED_READ();
  return m_itemData;
}

OverlayAnimationWrap MapNaviPointRadarWaveOverlayItem::getSweepAnimation() const {
  RADAR_LOCKED_READ();
  return m_sweepAnimation;
}

OverlayAnimationWrap MapNaviPointRadarWaveOverlayItem::getAngleAnimation() const {
  RADAR_LOCKED_READ();
  return m_angleAnimation;
}

void MapNaviPointRadarWaveOverlayItem::setAttributeData(const NaviV2xsItemData& data) {
  VELD_LOGI(kRadarTag, "[this=%p]attri data resID = %d, resHLID = %d, w = %d, h = %d, angle = %f, time = %f",
            static_cast<void*>(this), data.resID, data.resHLID, data.width, data.height, data.angle, data.time);
  RADAR_LOCKED();
  // Compared before the data is overwritten, since the old time is gone after that.
  const bool changed = fabsf(data.time - m_itemData.time) > static_cast<float>(kRadarEps);
  m_itemData = data;
  // With the same time a sweep that is already held goes on undisturbed; restarting it on each
  // data update would make it jump back to its start.
  if (!changed && m_sweepAnimation) return;
  const int32_t duration = RadarDuration(data.time);
  AnimationParam param;
  // The target 1.0 and the start 0.0 below match the 0..1 range that computeSweepOffset maps
  // across the span.
  AnimationParam::Init(param, duration, RadarInterpolator(), 1.0);
  auto sweep = vitrel::MakeSmart<AnimationRadarWave>(duration, param, AnimationRadarWave::kModeSweep, 0.0);
  sweep->setStyle(AnimationRadarWave::kStyleBackAndForth);
  m_sweepAnimation = sweep;
}

void MapNaviPointRadarWaveOverlayItem::setAnimationParam(const NaviV2xsItemAnimationParam& param) {
  // The current angle is read without the lock; only the store takes it.
  const double current = m_itemData.angle;
  // Type 0 runs from the given value to the current angle, any other type from the current angle
  // to the given value. With a current angle of 60 and a value of 0, type 0 opens the sector from
  // 0 to 60 and type 1 closes it from 60 to 0.
  const double from = param.type == 0 ? param.value : current;
  const double to = param.type == 0 ? current : param.value;
  VELD_LOGI(kRadarTag, "[this=%p]animation type = %d, from = %f, to = %f", static_cast<void*>(this), param.type, from,
            to);
  const int32_t duration = RadarDuration(param.duration);
  AnimationParam block;
  AnimationParam::Init(block, duration, RadarInterpolator(), to);
  OverlayAnimationWrap angle =
      vitrel::MakeSmart<AnimationRadarWave>(duration, block, AnimationRadarWave::kModeSectorAngle, from);
  RADAR_LOCKED();
  m_angleAnimation = angle;
}

// Advances the animation once and gives true when the whole chain has ended or become invalid,
// which tells recalculate to drop it. Without a view the engine id is 0.
bool MapNaviPointRadarWaveOverlayItem::stepAnimation(IMapView* view, const OverlayAnimationWrap& animation) {
  const int32_t engineId = view != nullptr ? view->getEngineId() : 0;
  // The members of a chain run side by side.
  animation->stepItem(engineId, getProxy());
  return animation->isAllInvalid() || animation->isAllEnd();
}

bool MapNaviPointRadarWaveOverlayItem::recalculate(IMapView* view, bool /*force*/) {
  // A hidden item returns before the stepping, so its animations are neither advanced nor dropped
  // here.
  if (!isItemVisible()) return false;
  OverlayAnimationWrap base = getAnimation();
  if (base && stepAnimation(view, base)) {
    for (OverlayAnimationWrap a = base; a; a = a->getNextOverlay()) a->invalidate(false);
    // Cleared only if it is still the animation stepped above; one set in the meantime has to
    // survive.
    if (getAnimation() == base) setAnimationForce(OverlayAnimationWrap());
  }
  // The animations are stepped without the lock; the handles are read and
  // cleared under it, since setAttributeData and setAnimationParam replace
  // them from other threads.
  const OverlayAnimationWrap sweep = getSweepAnimation();
  if (sweep && stepAnimation(view, sweep)) {
    RADAR_LOCKED();
    // A setter may have put in a new sweep while the old one was stepped without the lock.
    // Comparing the handles keeps that new one from being cleared.
    if (m_sweepAnimation == sweep) {
      m_sweepDirection = m_directionAngle;
      m_sweepAnimation = nullptr;
    }
  }
  const OverlayAnimationWrap angle = getAngleAnimation();
  if (angle && stepAnimation(view, angle)) {
    RADAR_LOCKED();
    if (m_angleAnimation == angle) m_angleAnimation = nullptr;
  }
  return true;
}

bool MapNaviPointRadarWaveOverlayItem::drawRadarIcon(IMapView* view, vitrel::LayoutParameter* layout,
                                                     DualTextureIconParam* param) {
  IMapPosture* posture = view != nullptr ? view->getPosture() : nullptr;
  if (posture == nullptr) return false;
  MapViewIconPosture icon(posture);
  return DrawDualTextureIcon(&icon, layout, param);
}

void MapNaviPointRadarWaveOverlayItem::LayoutPoint(vitrel::LayoutParameter* layout, void* /*canvas*/, void* /*extra*/) {
  if (!isItemVisible()) return;
  applyPropertyChanges();
  IMapView* view = ownerView();
  if (view == nullptr) return;
  vitrel::SmartPtr<IOverlayTexture> base = findTexture(view, m_itemData.resID);
  vitrel::SmartPtr<IOverlayTexture> highlight = findTexture(view, m_itemData.resHLID);
  // Nothing is drawn until both textures are found and uploaded, so the base does not show up
  // without its highlight.
  if (!base || !highlight || !base->uploadTexture(view) || !highlight->uploadTexture(view)) return;
  // Held in a local because the draw record takes only a raw pointer, which must stay valid
  // through both draws.
  vitrel::SmartPtr<vitrel::Texture> highlightTexture = highlight->GetTexture();
  const bool ghostState = view->isGhostDrawState();
  IMapPosture* posture = view->getPosture();
  if (posture == nullptr) return;

  double bx = 0.0, by = 0.0, bw = 0.0, bh = 0.0;
  if (!posture->getMapBound(bx, by, bw, bh, true)) return;
  const double viewRect[4] = {bx, by, bx + bw, by + bh};
  double cx = 0.0, cy = 0.0;
  posture->getMapCenter(cx, cy);
  Coord3D<double> p2 = effectivePosition();
  p2.x = RadarWrapX(p2.x, cx);
  // The 3D position with its offset, as the 3D point item stores them.
  Coord3D<double> p3 = getPosition3DWithOffset();
  // A zero position counts as not set and must stay zero. With a camera x above 2^27 the wrap
  // would move x = 0 to a full world width, and the test further down would take it for a real 3D
  // position.
  if (!RadarIsZero(p3)) p3.x = RadarWrapX(p3.x, cx);
  // The item is skipped only when both positions lie outside the view, as the one to draw is
  // chosen later.
  if (!IsPointInRectWithTolerance(viewRect, p2.x, p2.y, 1e-7) &&
      !IsPointInRectWithTolerance(viewRect, p3.x, p3.y, 1e-7)) {
    return;
  }
  const double tilt = tiltValue(view, posture);

  Coord3D<double> world = p2;
  bool used3D = false;
  // In the ghost-draw state the 3D position wins if its x or y is set. Otherwise a 2D position
  // with a height is projected to the screen and back, and the resulting map point is used with z
  // = 0. In the plain state the wrapped 2D position is used unchanged.
  if (ghostState) {
    if (fabs(static_cast<float>(p3.x)) > kRadarEps || fabs(static_cast<float>(p3.y)) > kRadarEps) {
      world = p3;
      used3D = true;
    } else if (fabs(static_cast<float>(p2.z)) > kRadarEps) {
      float sx = 0.0f, sy = 0.0f;
      double gx = 0.0, gy = 0.0;
      if (!posture->worldToScreen(p2.x, p2.y, p2.z, sx, sy) || !posture->screenToP20(sx, sy, gx, gy)) return;
      world.x = gx;
      world.y = gy;
      world.z = 0.0;
    }
  }
  setGhostDrawState(used3D);
  const bool fadedCopy = ghostState && iconLayers().isGhostDraw();

  double scaleX = 1.0, scaleY = 1.0, scaleZ = 1.0;
  getScale(scaleX, scaleY, scaleZ);
  const float screenScale = view->getScreenScale();
  const double factor = getLayerSizeFactor();
  // Negative sizes are raised to 0 first, since casting them to unsigned would be undefined. The
  // size is cut to whole pixels twice: width 41 at screen scale 1.5 gives 61, and an item scale of
  // 1.5 with factor 1 then gives 91.
  const uint32_t baseW = static_cast<uint32_t>(std::max(0.0f, m_itemData.width * screenScale));
  const uint32_t baseH = static_cast<uint32_t>(std::max(0.0f, m_itemData.height * screenScale));
  const uint32_t pixelW = static_cast<uint32_t>(std::max(0.0, baseW * scaleX * factor));
  const uint32_t pixelH = static_cast<uint32_t>(std::max(0.0, baseH * scaleY * factor));

  PointIconParam normal;
  iconLayers().getIconParam(normal);
  const PointIconLayer& layer0 = normal.layers[0];
  const float alpha = static_cast<float>(getAlpha());

  DualTextureIconParam record;
  IconDrawParam& d = record.icon;
  InitIconDrawParam(&d);
  d.position[0] = d.origin[0] = world.x;
  d.position[1] = d.origin[1] = world.y;
  d.position[2] = d.origin[2] = world.z;
  d.rotateAngle = static_cast<float>(getRotateAngle());
  d.tiltAngle = static_cast<float>(tilt);
  d.billboardType = getBillboardType();
  SetIconTexture(&d, base.Get());
  d.size[0] = static_cast<float>(pixelW);
  d.size[1] = static_cast<float>(pixelH);
  d.alpha = alpha;
  d.renderScale = view->getRenderScale();
  // The plain pass writes depth only when a faded copy follows it.
  if (fadedCopy) d.flags |= kIconFlagDepthWrite;
  ApplyIconLayerWindow(layer0, d);
  d.preMulAlpha = base->isPreMulAlpha();

  record.secondTexture = highlightTexture.Get();
  // The sweep direction goes to the shader as the four values of a 2x2 rotation; 90 degrees gives
  // about 0, 1, -1, 0. The relative angle, sector angle and margin after it stay in degrees.
  const float s = static_cast<float>(static_cast<float>(m_sweepDirection) * kRadarDegToRad);
  record.shaderValues[0] = cosf(s);
  record.shaderValues[1] = sinf(s);
  record.shaderValues[2] = -sinf(s);
  record.shaderValues[3] = cosf(s);
  record.shaderValues[4] = static_cast<float>(m_relativeAngle);
  record.shaderValues[5] = m_itemData.angle;
  record.shaderValues[6] = m_itemData.sweepMargin;
  record.shaderValues[7] = 0.0f;

  d.renderKey = TileCoordKey(kIconKeyGroup, 0, kIconKey);
  drawRadarIcon(view, layout, &record);
  if (fadedCopy) {
    // The second draw reuses the record, so position, size and shader values match the first.
    // Alpha is worked out from the item's own value, depth writing is switched off and a separate
    // key tells the copy from the plain icon.
    d.alpha = alpha * kFadedAlpha;
    d.flags &= ~kIconFlagDepthWrite;
    d.renderKey = TileCoordKey(kIconKeyGroup, 0, kFadedIconKey);
    drawRadarIcon(view, layout, &record);
  }
}

}  // namespace veld
