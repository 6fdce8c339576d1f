/*
 * Builds and draws a turn arrow whose band can twist and whose head can lift, depending on where
 * the camera looks from. Setters write to m_in under the item's lock and mark changes with version
 * counters and a rebuild flag. Layout advances the animations, copies m_in into working fields and
 * then uses those: it filters by screen, loads the flow texture, picks a style level, smooths and
 * clips the path, rebuilds the mesh when needed and paints it in three parts. Vertices are
 * relative to m_buildOrigin, which painting and hit testing must share with the build.
 */
#include "overlay/arrow/map_twist_arrow_overlay_item.h"

#include <cjson/cJSON.h>
#include <math.h>
#include <string.h>

#include <algorithm>
#include <string>

#include "map_modules/base_api/i_map_posture.h"
#include "map_modules/base_api/i_map_view.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/business/facets/map_view_facets.h"
#include "map_modules/business/overlay_texture_handler.h"
#include "overlay/arrow/arrow_item_transform.h"
#include "overlay/arrow/arrow_path.h"
#include "overlay/arrow/map_arrow_overlay.h"
#include "overlay/core/map_overlay_animation.h"
#include "overlay/core/map_overlay_clock.h"
#include "qtk/geo_converter.h"
#include "render/base/parameter_table.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/math/camera.h"
#include "render/math/polyline.h"
#include "render/system/texture.h"

namespace veld {

namespace {

// Both macros declare a guard that holds the lock to the end of the enclosing block, so methods
// open an extra block where the lock must end early. The guard's name is fixed, so one block can
// hold only one of them.
#define TWIST_LOCKED() ItemLock twistLock_(this, __LINE__)
#define TWIST_LOCKED_READ() ItemLock twistLock_(this, __LINE__, ItemLock::kRead)

// Directions shorter than this count as having no direction, which keeps the divisions by a length
// below from blowing up.
constexpr double kTwistItemLengthEpsilon = 1e-12;

bool TwistIsGeographic(OverlayCoordType type) { return type == kOverlayCoordLonLat || type == kOverlayCoordLonLatAlt; }

// A point of the host in world coordinates: degrees for the geographic
// types, as given otherwise; the height as given (the polyline item's
// height rule).
TwistPoint TwistToWorld(const Coord3D<double>& p, OverlayCoordType type) {
  TwistPoint out{p.x, p.y, p.z};
  if (TwistIsGeographic(type)) LonLatToPixel20(p.x, p.y, out.x, out.y);
  return out;
}

// Compares each axis on its own, height included, so points differing by 0.9 of the tolerance in
// x, y and z at once are still the same. A NaN coordinate makes the points differ.
bool TwistSamePoint(const Coord3D<double>& a, const Coord3D<double>& b, double tolerance) {
  return fabs(a.x - b.x) <= tolerance && fabs(a.y - b.y) <= tolerance && fabs(a.z - b.z) <= tolerance;
}

// Hands over the builder's arrays by address, so they must stay unchanged until the part is drawn.
// Negative sizes count as empty. Example: 72 index bytes are 36 indexes of two bytes, which make
// 12 triangles.
void TwistFillPart(GradientArrowRenderAttr* attr, const void* vertices, int32_t vertexBytes, const uint16_t* indexes,
                   int32_t indexBytes) {
  attr->vertexData = vertices;
  attr->vertexBytes = static_cast<uint32_t>(std::max(vertexBytes, 0));
  attr->indexData = indexes;
  attr->indexBytes = static_cast<uint32_t>(std::max(indexBytes, 0));
  attr->primitiveCount = attr->indexBytes / static_cast<uint32_t>(sizeof(uint16_t)) / 3u;
}

}  // namespace

// The default ranges go into both m_in and the working copy, because takeInputSnapshot copies
// ranges only when their version moves. The head ratio travels in the field named reserved2, which
// recalculateArrow reads back for HeadStartIndex.
MapTwistArrowOverlayItem::MapTwistArrowOverlayItem(int32_t itemCode, bool threadSafe)
    : MapArrowOverlayItem(itemCode, threadSafe), m_builder(CreateTwistArrowBuilderWrap()) {
  m_in.twistRanges = {{kTwistDefaultTwistFrom, kTwistDefaultTwistTo}};
  m_twistRanges = m_in.twistRanges;
  m_headRanges = {{kTwistDefaultHeadFrom, kTwistDefaultHeadTo}};
  for (int32_t i = 0; i < kTwistTextureRangeCount; ++i) {
    memcpy(&m_textureRanges.values[i * 4], kTwistTextureRanges[i], sizeof kTwistTextureRanges[i]);
  }
  m_headConfig.length = static_cast<float>(kTwistHeadMaxLength);
  m_headConfig.reserved2 = kTwistHeadLengthRatio;
  m_headConfig.angleDegrees = kTwistHeadAngleDegrees;
  addItemType(kMapOverlayItemTypeTwistArrow);
}

// The builder goes first, while the style record whose entry it was given is still held. The three
// level pointers point into the active record and own nothing, so they are only cleared.
MapTwistArrowOverlayItem::~MapTwistArrowOverlayItem() {
  m_builder.reset();
  m_activeStyle.Reset();
  m_in.pendingStyle.Reset();
  m_in.sharedStyle.Reset();
  m_currentLevel = m_minLevel = m_maxLevel = nullptr;
}

// ---------------------------------------------------------------------------
// Setters

void MapTwistArrowOverlayItem::setPoints3D(const Coord3D<double>* points, uint32_t count, OverlayCoordType type) {
  // Fewer than two points cannot form a line, so the call is ignored and the earlier path stays.
  // The unsigned count is capped at the largest int32 before it is used as a signed one.
  if (points == nullptr || count < 2) return;
  const int32_t n = count > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int32_t>(count);
  // Input counts as unchanged when the count and both ends match the last call within the
  // tolerance; the points between are not compared. The comparison uses the coordinates as passed,
  // before they are converted to world units.
  if (TwistSamePoint(points[0], m_firstInput, kTwistSameInputTolerance) &&
      TwistSamePoint(points[n - 1], m_lastInput, kTwistSameInputTolerance) && n == m_inputCount) {
    VELD_LOGI(kArrowItemTag,
              "[this=%p]same points input\xEF\xBC\x8C"
              "directly return.\n",
              static_cast<void*>(this));
    return;
  }
  // Route coordinates: the count and the two ends only, at debug level.
  MapLogPrint(kMapLogDetail, kArrowItemTag, __func__, __LINE__, "[this=%p]input points:%d %s...%s\n",
              static_cast<void*>(this), n, formatPointsForLog(&points[0], 1).c_str(),
              formatPointsForLog(&points[n - 1], 1).c_str());
  m_firstInput = points[0];
  m_lastInput = points[n - 1];
  m_inputCount = n;
  std::vector<Coord3D<double>> kept;
  CopyArrowPoints(points, n, type, kept);
  if (kept.size() < 2) {
    VELD_LOGI(kArrowItemTag, "[this=%p]points=%p, numPoint=%d, szPoint =%d, return", static_cast<void*>(this),
              static_cast<const void*>(points), n, static_cast<int32_t>(kept.size()));
    return;
  }
  // The conversion runs before the lock is taken, so the lock covers just a swap. The new version
  // makes takeInputSnapshot reset everything derived from the old path: clip, anchor index,
  // distances and smoothing.
  std::vector<TwistPoint> world;
  world.reserve(kept.size());
  for (const Coord3D<double>& p : kept) world.push_back(TwistToWorld(p, type));
  TWIST_LOCKED();
  m_in.points.swap(world);
  ++m_in.pointsVersion;
  m_in.rebuild = true;
}

// Parses the style outside the lock and stores it as pending; chooseLevel takes it over at the
// next layout that gets that far. On empty input, broken JSON or a style that does not parse, the
// earlier style stays in use.
void MapTwistArrowOverlayItem::setArrowStyleParam(const uint8_t* buffer, uint32_t length) {
  if (buffer == nullptr || length == 0) {
    VELD_LOGI(kArrowItemTag, "[this=%p]parameter intput error. pStyleBuffer = %p, uBufferLen = %d",
              static_cast<void*>(this), static_cast<const void*>(buffer), static_cast<int32_t>(length));
    return;
  }
  // The buffer comes with a length and need not end in a zero byte, while cJSON_Parse reads up to
  // one; the string copy supplies it.
  const std::string text(reinterpret_cast<const char*>(buffer), length);
  std::unique_ptr<cJSON, ArrowStyleJsonDeleter> root(cJSON_Parse(text.c_str()));
  if (root == nullptr) {
    VELD_LOGI(kArrowItemTag, "[this=%p]styleParam parse failure!!!", static_cast<void*>(this));
    return;
  }
  vitrel::SmartPtr<ArrowStyleRecord> parsed = vitrel::MakeSmart<ArrowStyleRecord>();
  if (!parseTwistArrowStyle(root.get(), parsed.Get())) return;
  TWIST_LOCKED();
  m_in.pendingStyle = parsed;
}

// Works with two thresholds. A move beyond kTwistAnchorTolerance in world units rebuilds the mesh,
// and a move beyond the restart tolerance in the caller's own units also starts the flow and the
// gradient afresh.
void MapTwistArrowOverlayItem::setAnchorPoint(const Coord3D<double>& point, OverlayCoordType type) {
  const TwistPoint converted = TwistToWorld(point, type);
  TWIST_LOCKED();
  if (TwistSamePoint(converted, m_in.anchor, kTwistAnchorTolerance)) return;
  m_in.anchor = converted;
  ++m_in.anchorVersion;
  m_in.rebuild = true;
  // m_anchorInput changes only on a restart, so small moves add up: with a tolerance of 10, steps
  // of 4 restart at the third call, when the sum is 12. Height alone never restarts.
  if (fabs(point.x - m_anchorInput[0]) > kTwistAnchorRestartTolerance ||
      fabs(point.y - m_anchorInput[1]) > kTwistAnchorRestartTolerance) {
    m_in.progressTotal = 0.0;
    m_in.gradientProgress = 0.0f;
    m_in.gradientStart = kTwistGradientStopped;
    m_anchorInput[0] = point.x;
    m_anchorInput[1] = point.y;
    m_anchorInput[2] = point.z;
  }
}

// A negative ratio means that the gradient point follows the anchor (see recalculateArrow). A NaN
// fails the comparison and is ignored, as is a change within the tolerance.
void MapTwistArrowOverlayItem::setGradientRatio(float ratio) {
  TWIST_LOCKED();
  if (!(fabs(static_cast<double>(ratio) - m_in.gradientRatioSetting) > kTwistRatioTolerance)) return;
  m_in.gradientRatioSetting = ratio;
  m_in.rebuild = true;
}

void MapTwistArrowOverlayItem::setTwistAngleRanges(const std::vector<TwistAngleRange>& ranges) {
  TWIST_LOCKED();
  // A list of the same length with other values replaces the list too.
  if (ranges == m_in.twistRanges) return;
  m_in.twistRanges = ranges;
  ++m_in.rangesVersion;
  m_in.rebuild = true;
}

// Needs no rebuild, because the texture is not part of the mesh. takeInputSnapshot drops the
// cached texture when the marker differs, and the next layout loads the new one.
void MapTwistArrowOverlayItem::setFlowLightMarker(int32_t marker) {
  TWIST_LOCKED();
  m_in.flowLightMarker = marker;
}

int32_t MapTwistArrowOverlayItem::getFlowLightMarker() const {
  TWIST_LOCKED_READ();
  return m_in.flowLightMarker;
}

void MapTwistArrowOverlayItem::setAnimationProgress(double p) {
  if (!(p >= 0.0 && p <= kTwistProgressMax)) p = kTwistProgressMax;
  TWIST_LOCKED();
  if (fabsf(static_cast<float>(p) - static_cast<float>(m_in.progress)) <= kTwistRatioTolerance) return;
  if (p > m_in.progress) m_in.progressDelta = p - m_in.progress;
  m_in.progress = p;
  // A step back (a new round of the flow) repeats the last forward step.
  m_in.progressTotal += m_in.progressDelta;
  m_in.animating = true;
}

// A positive duration restarts the gradient from zero at the current time. Zero stops its clock
// and leaves the progress where it is; a negative value does the same and also clears the flow's
// animating flag.
void MapTwistArrowOverlayItem::startGradient(int32_t milliseconds) {
  const int32_t d = milliseconds >= 0 ? milliseconds : 0;
  TWIST_LOCKED();
  if (d != m_in.gradientMs) {
    VELD_LOGI(kArrowItemTag, "[this=%p]gradient-check obj:%p gradientMs:%d\n", static_cast<void*>(this),
              static_cast<void*>(this), milliseconds);
  }
  m_in.gradientMs = d;
  if (milliseconds < 1) {
    m_in.gradientStart = kTwistGradientStopped;
    if (milliseconds < 0) m_in.animating = false;
  } else {
    m_in.gradientProgress = 0.0f;
    m_in.gradientStart = CurrentTimeMillis();
  }
}

// Clearing the animation also zeroes the summed flow, so the next animation starts with the
// texture at its initial place. The base class is called before the lock is taken here.
bool MapTwistArrowOverlayItem::setAnimation(const OverlayAnimationWrap& animation) {
  const bool result = MapArrowOverlayItem::setAnimation(animation);
  if (!animation) {
    TWIST_LOCKED();
    m_in.progressTotal = 0.0;
  }
  return result;
}

// The record may be shared with other items, so it must not be changed through this pointer;
// chooseLevel scales a copy. If a pending style of the item's own is waiting too, that one wins
// and this one is dropped.
void MapTwistArrowOverlayItem::setOverlayArrowStyle(vitrel::SmartPtr<ArrowStyleRecord> record) {
  TWIST_LOCKED();
  m_in.sharedStyle = record;
}

vitrel::SmartPtr<ArrowStyleRecord> MapTwistArrowOverlayItem::getOverlayArrowStyle() const {
  TWIST_LOCKED_READ();
  return m_in.sharedStyle;
}

// ---------------------------------------------------------------------------
// Getters

int32_t MapTwistArrowOverlayItem::getBuildState() const {
  bool pending = false;
  {
    TWIST_LOCKED_READ();
    pending = m_in.rebuild;
  }
  // Reports no mesh as soon as a setter asks for a rebuild, even before a layout has taken the
  // request. That keeps collectHitRects from answering with boxes of an outdated shape.
  return pending ? kTwistBuildNone : m_buildState;
}

float MapTwistArrowOverlayItem::getGradientRatioSetting() const {
  TWIST_LOCKED_READ();
  return m_in.gradientRatioSetting;
}

float MapTwistArrowOverlayItem::getGradientProgress() const {
  TWIST_LOCKED_READ();
  return m_in.gradientProgress;
}

int64_t MapTwistArrowOverlayItem::getGradientStart() const {
  TWIST_LOCKED_READ();
  return m_in.gradientStart;
}

int32_t MapTwistArrowOverlayItem::getGradientMs() const {
  TWIST_LOCKED_READ();
  return m_in.gradientMs;
}

bool MapTwistArrowOverlayItem::isFlowAnimating() const {
  TWIST_LOCKED_READ();
  return m_in.animating;
}

double MapTwistArrowOverlayItem::getProgressTotal() const {
  TWIST_LOCKED_READ();
  return m_in.progressTotal;
}

std::vector<TwistAngleRange> MapTwistArrowOverlayItem::getTwistAngleRanges() const {
  TWIST_LOCKED_READ();
  return m_in.twistRanges;
}

// ---------------------------------------------------------------------------
// Hit tests

bool MapTwistArrowOverlayItem::intersectRect(double, double, double, double, std::vector<Rect<double>>*) const {
  // This and the four tests below find nothing, since their line-based pieces are not kept for
  // this arrow; collectHitRects answers from the mesh boxes instead.
  return false;
}
bool MapTwistArrowOverlayItem::intersectRectKeptPoints(double, double, double, double,
                                                       std::vector<Rect<double>>*) const {
  return false;
}
bool MapTwistArrowOverlayItem::hitTestRectPoints(double, double, double, double, const vitrel::Vector3d*,
                                                 int32_t) const {
  return false;
}
bool MapTwistArrowOverlayItem::intersectRectPoints(double, double, double, double, const vitrel::Vector3d*, int32_t,
                                                   std::vector<Rect<double>>*) const {
  return false;
}
bool MapTwistArrowOverlayItem::intersectRectPieces(double, double, double, double, const vitrel::Vector3d*, int32_t,
                                                   std::vector<Rect<double>>*) const {
  return false;
}

// Turns the screen rectangle into a world bound, rejects early against the path's bound, then
// projects each mesh box back to the screen and cuts it to the rectangle. Needs a finished build.
// Boxes go behind whatever `out` already holds, and the result tells whether this call added one.
bool MapTwistArrowOverlayItem::collectHitRects(const Rect<double>& r, std::vector<Rect<double>>* out) {
  IMapView* view = ownerView();
  if (view == nullptr || out == nullptr || !(r.right > r.left) || !(r.bottom > r.top) || !isItemVisible() ||
      !m_builder || getBuildState() == kTwistBuildNone) {
    return false;
  }
  IMapViewPosture* posture = view->getPosture();
  if (posture == nullptr) return false;
  LineBound world = GetInvalidBound();
  // All four corners are needed: under a rotated or pitched camera a screen rectangle is no
  // axis-aligned rectangle on the map. If one corner has no map point, for instance above the
  // horizon, the test gives up.
  const double corners[4][2] = {{r.left, r.top}, {r.right, r.top}, {r.left, r.bottom}, {r.right, r.bottom}};
  for (const auto& c : corners) {
    double x = 0.0;
    double y = 0.0;
    if (!posture->screenToP20(c[0], c[1], x, y)) return false;
    world.minX = std::min(world.minX, x);
    world.minY = std::min(world.minY, y);
    world.maxX = std::max(world.maxX, x);
    world.maxY = std::max(world.maxY, y);
  }
  // m_pointBound covers just the centre line of the clipped path, so half the model's width is
  // added on each side.
  const double half = m_modelWidth * 0.5;
  if (!(world.maxX > m_pointBound.minX - half && world.minX < m_pointBound.maxX + half &&
        world.maxY > m_pointBound.minY - half && world.minY < m_pointBound.maxY + half)) {
    return false;
  }
  const float origin[2] = {static_cast<float>(m_buildOrigin.x), static_cast<float>(m_buildOrigin.y)};
  m_builder->getBoundRects(&m_hitBoxes, origin);
  const size_t before = out->size();
  for (const ArrowBoundRect& box : m_hitBoxes) {
    if (!box.isValid() || box.maxX < world.minX || box.minX > world.maxX || box.maxY < world.minY ||
        box.minY > world.maxY) {
      continue;
    }
    // Starts inside out, so the first projected corner sets all four sides. A box with a corner
    // that cannot be projected is skipped whole, because a bound from the remaining corners would
    // be too small.
    Rect<double> screen{1e300, -1e300, 1e300, -1e300};
    const double boxCorners[4][2] = {
        {box.minX, box.minY}, {box.maxX, box.minY}, {box.minX, box.maxY}, {box.maxX, box.maxY}};
    bool projected = true;
    for (const auto& c : boxCorners) {
      float sx = 0.0f;
      float sy = 0.0f;
      if (!posture->p20ToScreen3D(c[0], c[1], m_buildOrigin.z, sx, sy)) {
        projected = false;
        break;
      }
      screen.left = std::min(screen.left, static_cast<double>(sx));
      screen.right = std::max(screen.right, static_cast<double>(sx));
      screen.top = std::min(screen.top, static_cast<double>(sy));
      screen.bottom = std::max(screen.bottom, static_cast<double>(sy));
    }
    if (!projected) continue;
    const Rect<double> cut{std::max(screen.left, r.left), std::min(screen.right, r.right), std::max(screen.top, r.top),
                           std::min(screen.bottom, r.bottom)};
    if (cut.isValid()) out->push_back(cut);
  }
  return out->size() > before;
}

// ---------------------------------------------------------------------------
// Animation and layout

void MapTwistArrowOverlayItem::updateAnimationState() {
  // Without a running animation the flow's progress, step and total go back to zero at each
  // layout. The gradient below has its own clock and runs with or without an animation.
  OverlayAnimationWrap animation = getAnimation();
  if (!animation || animation->hasEnded()) {
    TWIST_LOCKED();
    m_in.animating = false;
    m_in.progressDelta = m_in.progress = m_in.progressTotal = 0.0;
  } else {
    {
      TWIST_LOCKED();
      m_in.animating = true;
    }
    IMapView* view = ownerView();
    // The step runs after the block above has released the lock, so this method holds no lock
    // while the animation changes the item.
    animation->stepItem(view != nullptr ? view->getEngineId() : 0, getProxy());
  }
  TWIST_LOCKED();
  // Example: with 1200 ms and a start 300 ms ago the progress is 0.25. The clamp covers a clock
  // set back, which would give a negative share. Once the time is over the start is marked
  // stopped, so the progress stays at 1 until something restarts or resets it.
  if (m_in.gradientStart >= 1 && m_in.gradientMs >= 1) {
    const int64_t elapsed = CurrentTimeMillis() - m_in.gradientStart;
    const double share = static_cast<double>(elapsed) / m_in.gradientMs;
    m_in.gradientProgress = static_cast<float>(std::min(std::max(share, 0.0), 1.0));
    if (elapsed > m_in.gradientMs) {
      m_in.gradientProgress = 1.0f;
      m_in.gradientStart = kTwistGradientStopped;
    }
  }
}

// The only place where the setters' values reach the working fields. Copying under one lock gives
// the rest of the layout a consistent set that other threads cannot change halfway.
void MapTwistArrowOverlayItem::takeInputSnapshot() {
  TWIST_LOCKED();
  // Each value dropped here was computed from the old points. An index of -1 makes clip look up
  // the anchor again, m_smoothed lets smoothOnce run again, and without a clip the next one is
  // taken whatever its ratio. m_in.points stays as given, since smoothing changes m_points.
  if (m_in.pointsVersion != m_seenPointsVersion) {
    m_seenPointsVersion = m_in.pointsVersion;
    m_points = m_in.points;
    m_anchorIndexFull = -1;
    m_maxClipRatio = 0.0f;
    m_pointDistances.clear();
    m_clipRatio = 0.0f;
    computeLineBounds(&m_inputBounds, m_points.data(), static_cast<int32_t>(m_points.size()));
    m_hasClip = false;
    m_clippedCount = 0;
    m_smoothed = false;
  }
  if (m_in.anchorVersion != m_seenAnchorVersion) {
    m_seenAnchorVersion = m_in.anchorVersion;
    m_anchor = m_in.anchor;
  }
  if (m_in.rangesVersion != m_seenRangesVersion) {
    m_seenRangesVersion = m_in.rangesVersion;
    m_twistRanges = m_in.twistRanges;
  }
  // The request is consumed here; from now on m_buildState alone says that the mesh must be
  // rebuilt. A setter called later raises the flag again for the next layout.
  if (m_in.rebuild) {
    m_in.rebuild = false;
    m_buildState = kTwistBuildNone;
  }
  m_gradientRatioSetting = m_in.gradientRatioSetting;
  if (m_in.flowLightMarker != m_flowLightMarker) {
    m_flowLightMarker = m_in.flowLightMarker;
    m_flowLightTexture.Reset();
  }
  m_progressTotal = m_in.progressTotal;
  m_gradientProgress = m_in.gradientProgress;
  m_animating = m_in.animating;
}

// The animations must move before the snapshot, or the frame would paint the progress of the
// previous one.
void MapTwistArrowOverlayItem::Layout(vitrel::LayoutParameter* layout) {
  IMapView* view = ownerView();
  if (layout == nullptr || view == nullptr || !isItemVisible()) return;
  updateAnimationState();
  takeInputSnapshot();
  if (m_points.empty()) {
    VELD_LOGI(kArrowItemTag, "[this=%p]this=%p, item _pointsCount == 0 return", static_cast<void*>(this),
              static_cast<void*>(this));
    return;
  }
  const int32_t mode = ReadArrowMapMode(view);
  // Each mode is one bit of the mask, so mode 4 tests bit 4. The range test comes first because a
  // shift by a negative or too large count is undefined.
  if (mode >= 0 && mode < kTwistMapModeBits && ((kTwistSpecialModeMask >> mode) & 1u) != 0) {
    setBuiltInFlowTexture(true);
  }
  layoutTwistArrow(view, layout);
}

bool MapTwistArrowOverlayItem::isOffScreen(IMapViewPosture* posture) const {
  // A line along an axis has a bound without extent across it: still a
  // line on the map, tested like any other.
  if (!m_inputBounds.hasPoints() || posture == nullptr) return true;
  // The map bound is widened by half its size on each side, so an arrow just outside is prepared
  // before it scrolls in. Example: x = 0 and w = 100 accept paths between -50 and 150. If the
  // posture is missing or has no bound, the arrow counts as off screen.
  double x = 0.0;
  double y = 0.0;
  double w = 0.0;
  double h = 0.0;
  if (!posture->getMapBound(x, y, w, h, true)) return true;
  const double minX = x - w * 0.5;
  const double maxX = x + w * 1.5;
  const double minY = y - h * 0.5;
  const double maxY = y + h * 1.5;
  return !(m_inputBounds.maxX > minX && m_inputBounds.minX < maxX && m_inputBounds.maxY > minY &&
           m_inputBounds.minY < maxY);
}

// Projects one corner of the input bound (smallest x and y) at the centre's height and compares
// its screen y with the limit; a smaller y is higher up, farther away on a pitched map. If the
// parameter is not positive, or the corner cannot be projected, the arrow is kept.
bool MapTwistArrowOverlayItem::isBeyondFarClip(IMapView* view, IMapViewPosture* posture) const {
  vitrel::StateMachine* states = view->getStateMachine();
  if (states == nullptr || posture == nullptr || !m_inputBounds.hasPoints()) return false;
  const float farClip = vitrel::ParameterTable(states).GetFloat(kTwistFarClipParam);
  if (!(farClip > 0.0f)) return false;
  double cx = 0.0;
  double cy = 0.0;
  double cz = 0.0;
  posture->getMapCenter(cx, cy, cz);
  float sx = 0.0f;
  float sy = 0.0f;
  if (!posture->p20ToScreen3D(m_inputBounds.minX, m_inputBounds.minY, cz, sx, sy)) return false;
  return sy < farClip;
}

// The cheap filters come first, so a hidden arrow costs no texture upload or mesh build. The level
// must be chosen before recalculateArrow, which reads widths from m_currentLevel. Each refusal
// ends this frame only; the next layout tries again.
void MapTwistArrowOverlayItem::layoutTwistArrow(IMapView* view, vitrel::LayoutParameter* layout) {
  IMapViewPosture* posture = view->getPosture();
  if (isOffScreen(posture)) {
    VELD_LOGI(kArrowItemTag, "[this=%p]out of screen, filtered.", static_cast<void*>(this));
    return;
  }
  if (isBeyondFarClip(view, posture)) {
    VELD_LOGI(kArrowItemTag, "[this=%p]farClip, filtered.", static_cast<void*>(this));
    return;
  }
  if (posture == nullptr || refusedOnGlobe(view, "twisted arrow")) return;
  if (!loadFlowLightTexture(view)) {
    VELD_LOGI(kArrowItemTag, "[this=%p]surfaceTexture is null. this:%p, marker:%d", static_cast<void*>(this),
              static_cast<void*>(this), m_flowLightMarker);
    return;
  }
  if (!chooseLevel(view, posture)) {
    vitrel::SmartPtr<ArrowStyleRecord> pending;
    vitrel::SmartPtr<ArrowStyleRecord> shared;
    {
      TWIST_LOCKED();
      pending = m_in.pendingStyle;
      shared = m_in.sharedStyle;
    }
    VELD_LOGI(kArrowItemTag, "[this=%p]arrow param is null, load:%p global:%p level:%.0f.", static_cast<void*>(this),
              static_cast<void*>(pending.Get()), static_cast<void*>(shared.Get()),
              static_cast<double>(m_lastSelectionLevel));
    return;
  }
  // Returns without work when the built mesh still fits the camera, so the state tested next can
  // come from an earlier frame.
  recalculateArrow(view, posture);
  if (m_buildState != kTwistBuildDone || m_currentLevel == nullptr) {
    VELD_LOGI(kArrowItemTag, "[this=%p]recalculateArrow failed. twistArrowParam:%p", static_cast<void*>(this),
              static_cast<const void*>(m_currentLevel));
    return;
  }
  paint(view, layout, posture);
}

// The texture is looked up and uploaded once, then kept until the marker changes. A failure is not
// remembered, so a texture that is registered later is picked up by a later layout.
bool MapTwistArrowOverlayItem::loadFlowLightTexture(IMapView* view) {
  if (view == nullptr || m_flowLightTexture) return static_cast<bool>(m_flowLightTexture);
  if (m_flowLightMarker < 0) return false;
  vitrel::SmartPtr<OverlayTextureHandler> textures = GetMapBusinessMessageFacet(view);
  if (!textures) {
    VELD_LOGI(kArrowItemTag, "[this=%p]textureCache is null.", static_cast<void*>(this));
    return false;
  }
  vitrel::SmartPtr<IOverlayTexture> texture = textures->findTexture(m_flowLightMarker);
  if (!texture) {
    VELD_LOGI(kArrowItemTag, "[this=%p]resTexture is null. this:%p, marker:%d", static_cast<void*>(this),
              static_cast<void*>(this), m_flowLightMarker);
    return false;
  }
  if (!texture->uploadTexture(view)) {
    VELD_LOGI(kArrowItemTag, "[this=%p]generateTexture failed. this:%p, surface:%p, maker:%d", static_cast<void*>(this),
              static_cast<void*>(this), static_cast<void*>(texture.Get()), m_flowLightMarker);
    return false;
  }
  m_flowLightTexture = texture->GetTexture();
  return static_cast<bool>(m_flowLightTexture);
}

// ---------------------------------------------------------------------------
// Level records

double MapTwistArrowOverlayItem::cameraDistanceMeasure(IMapView* /*view*/) const {
  const vitrel::Vector3d anchor(m_anchor.x, m_anchor.y, m_anchor.z);
  // Scales the camera's distance from the anchor into the measure that the levels of distance
  // styles are written in; chooseLevel and interpolatedWidth must use the same one.
  return ArrowDistanceFromCamera(this, anchor) * kTwistWorldUnitsPerMetre * kTwistDistanceMeasure;
}

// Takes the entry of the highest level not above `t`, with `t` first reduced by ArrowIntLevel, and
// clamps at both ends. Example for levels 14, 16 and 18: 15 gives the entry of 14, 13 also gives
// 14, and 20 gives 18. The levels must be in ascending order.
const TwistArrowStyleEntry* MapTwistArrowOverlayItem::lookUpLevel(double t) const {
  const ArrowStyleRecord& style = *m_activeStyle;
  const std::vector<float>& levels = style.levels();
  const std::map<int32_t, size_t>& map = style.levelMap();
  auto recordOf = [&](float level) -> const ArrowStyleEntry* {
    auto it = map.find(ArrowStyleLevelKey(level));
    return style.entryAt(it != map.end() ? it->second : map.rbegin()->second);
  };
  const ArrowStyleEntry* found = nullptr;
  if (!levels.empty()) {
    const float L = static_cast<float>(ArrowIntLevel(t));
    if (L < levels.front()) {
      found = recordOf(levels.front());
    } else if (L > levels.back()) {
      found = recordOf(levels.back());
    } else {
      for (size_t i = 0; i < levels.size(); ++i) {
        const bool equal = fabs(static_cast<double>(levels[i]) - L) <= kTwistLevelTolerance;
        const bool between = i + 1 < levels.size() && levels[i] < L && L < levels[i + 1];
        if (equal || between) {
          found = recordOf(levels[i]);
          break;
        }
      }
    }
  }
  if (found == nullptr) found = style.entryAt(map.begin()->second);
  // The cast below is valid just for entries of the twist kind; others yield null, and chooseLevel
  // then keeps the level it had.
  if (found == nullptr || found->kind != kArrowStyleKindTwist) return nullptr;
  return static_cast<const TwistArrowStyleEntry*>(found);
}

// Takes over a newly set style, then picks the level for the current zoom or camera distance.
// Returns false as long as no usable style has arrived. A pending style goes before a shared one,
// and both are cleared, so widths are scaled by the screen scale once per style.
bool MapTwistArrowOverlayItem::chooseLevel(IMapView* view, IMapViewPosture* posture) {
  const float scale = view->getScreenScale();
  {
    TWIST_LOCKED();
    if (m_in.pendingStyle) {
      // The item's own parsed record: scaled in place.
      m_activeStyle = m_in.pendingStyle;
      m_activeStyle->scaleWidths(scale);
      m_in.pendingStyle.Reset();
      m_in.sharedStyle.Reset();
      // The level pointers point into the entries of the record just replaced, so they must go
      // with it.
      m_currentLevel = m_minLevel = m_maxLevel = nullptr;
    } else if (m_in.sharedStyle) {
      // The overlay's record is shared: the item scales a copy.
      vitrel::SmartPtr<ArrowStyleRecord> copy = vitrel::MakeSmart<ArrowStyleRecord>();
      copy->copyFrom(*m_in.sharedStyle);
      copy->scaleWidths(scale);
      m_activeStyle = copy;
      m_in.sharedStyle.Reset();
      m_currentLevel = m_minLevel = m_maxLevel = nullptr;
    }
  }
  if (!m_activeStyle || m_activeStyle->levelMap().empty() || m_activeStyle->levels().empty()) {
    m_currentLevel = nullptr;
    return false;
  }
  const ArrowStyleRecord& style = *m_activeStyle;
  // Remembers the entries of the lowest and highest level for interpolatedWidth. If one is missing
  // or of another kind it stays null, and the width then comes from the current level.
  if (m_minLevel == nullptr || m_maxLevel == nullptr) {
    auto keyed = [&](float level) -> const TwistArrowStyleEntry* {
      auto it = style.levelMap().find(ArrowStyleLevelKey(level));
      const ArrowStyleEntry* e = it != style.levelMap().end() ? style.entryAt(it->second) : nullptr;
      return e != nullptr && e->kind == kArrowStyleKindTwist ? static_cast<const TwistArrowStyleEntry*>(e) : nullptr;
    };
    m_minLevel = keyed(style.levels().front());
    m_maxLevel = keyed(style.levels().back());
  }
  const ArrowStyleEntry* firstEntry = style.entryAt(style.levelMap().begin()->second);
  const ArrowStyleEntry* start = m_currentLevel != nullptr ? m_currentLevel : firstEntry;
  const TwistArrowStyleEntry* picked = nullptr;
  double t = 0.0;
  // The style's type decides the measure: camera distance for the distance type, the zoom level
  // for the others. m_lastSelectionLevel holds whichever was used at the last pick, and small
  // changes against it keep the current level, so the choice does not flicker around a boundary.
  if (start != nullptr && start->type != kTwistDistanceStyleType) {
    t = posture->getZoomLevel();
    if (m_currentLevel != nullptr && fabs(t - m_lastSelectionLevel) <= kTwistReselectZoomDelta) return true;
    picked = lookUpLevel(t);
  } else {
    t = cameraDistanceMeasure(view);
    if ((fabs(t - m_lastSelectionLevel) > kTwistReselectDistanceDelta || m_currentLevel == nullptr) &&
        firstEntry != nullptr && firstEntry->type == kTwistDistanceStyleType) {
      picked = lookUpLevel(t);
    }
  }
  if (picked != nullptr) {
    m_currentLevel = picked;
    m_lastSelectionLevel = static_cast<float>(t);
  }
  return m_currentLevel != nullptr;
}

// The width slides linearly between the lowest and the highest level, while the other style values
// come from the chosen level. Example: levels 14 to 18 with widths 10 and 20 give u = 0.25 at zoom
// 15, so 12.5. Outside the levels the nearer end's width holds.
float MapTwistArrowOverlayItem::interpolatedWidth(IMapView* view, IMapViewPosture* posture) const {
  if (m_currentLevel == nullptr) return 0.0f;
  if (m_minLevel == nullptr || m_maxLevel == nullptr || !m_activeStyle || m_activeStyle->levels().empty()) {
    return m_currentLevel->width;
  }
  const double f = m_activeStyle->levels().front();
  const double l = m_activeStyle->levels().back();
  if (fabs(l - f) <= kTwistLevelTolerance) return m_currentLevel->width;
  const double t = m_currentLevel->type == kTwistDistanceStyleType ? cameraDistanceMeasure(view)
                                                                   : static_cast<double>(posture->getZoomLevel());
  const double u = (std::min(std::max(t, f), l) - f) / (l - f);
  return static_cast<float>(m_minLevel->width * (1.0 - u) + u * m_maxLevel->width);
}

// ---------------------------------------------------------------------------
// Building

float MapTwistArrowOverlayItem::overlayStyleValue(int32_t level) const {
  // The cast needs the type test: without an owner, or with one of another kind, there is no such
  // value and 0 means no extension beyond the tip.
  MapBaseOverlay* owner = getOwnerUnlocked();
  if (owner == nullptr || owner->getType() != kMapOverlayTypeArrow) return 0.0f;
  auto* arrows = static_cast<MapArrowOverlay*>(owner);
  // The overlay creates its operators under its lock.
  TWIST_LOCKED_READ();
  CMapArrowStyleOperatorImpl* op = arrows->peekStyleOperator(kTwistOverlayStyleKind);
  return op != nullptr ? op->getHeadSize(level) : 0.0f;
}

// Gives the ground direction towards the eye as a unit vector. A camera looking straight down has
// none, so the result is false, the outputs stay untouched and the caller leaves twist and head
// lift off.
bool MapTwistArrowOverlayItem::cameraDirection(IMapView* view, double* x, double* y) const {
  vitrel::Framework* env = view != nullptr ? view->GetMapEnv() : nullptr;
  vitrel::Camera* camera = env != nullptr ? env->GetCamera() : nullptr;
  if (camera == nullptr) return false;
  const vitrel::Vector3f& d = camera->GetDirection();
  // From the look-at point to the eye: against the viewing direction.
  double cx = -d.x;
  double cy = -d.y;
  const double len = sqrt(cx * cx + cy * cy);
  if (!(len > kTwistItemLengthEpsilon)) return false;
  *x = cx / len;
  *y = cy / len;
  return true;
}

// Adds points near corners, then smooths the whole line. Runs once per path: m_points is replaced
// by the result, so a second run would round the corners further.
void MapTwistArrowOverlayItem::smoothOnce() {
  if (m_smoothed) return;
  std::vector<TwistPoint> dense;
  DensifyCorners(m_points, &dense);
  std::vector<double> denseDistances;
  // The anchor is located before smoothing, because its index is what carries over. The point at
  // that index in the smoothed line becomes the anchor, so it stays on the curve when the curve
  // moves off the original corner.
  const AnchorOnLine found = FindAnchorOnLine(dense, m_anchor, &denseDistances, 0, false);
  vitrel::Polyline3d line;
  line.reserve(dense.size());
  for (const TwistPoint& p : dense) line.push_back(vitrel::Vector3d(p.x, p.y, p.z));
  vitrel::GaussianKernel kernel;
  kernel.Init(kTwistSmoothSigma);
  vitrel::Polyline3d smooth;
  if (kernel.Smooth(&smooth, line)) {
    m_points.clear();
    for (const vitrel::Vector3d& p : smooth) m_points.push_back({p.x, p.y, p.z});
    if (found.index >= 0 && static_cast<size_t>(found.index) < m_points.size()) {
      m_anchor = m_points[static_cast<size_t>(found.index)];
    }
  } else {
    m_points.swap(dense);
  }
  m_smoothed = true;
}

// Shortens the path from its end so that the tip stays inside the viewport less m_screenMargin. It
// measures in pixels how far the tip sticks out, turns that into a length along the line and cuts
// there, never looking for the cut before the anchor. A changed result resets m_buildState.
void MapTwistArrowOverlayItem::clip(IMapView* view, IMapViewPosture* posture) {
  const int32_t n = static_cast<int32_t>(m_points.size());
  if (n < 2) return;
  // Found once per path and reset by takeInputSnapshot. The ratio is the largest share that may be
  // cut, leaving a part of the piece after the anchor. Example: length 100, anchor at 40 and a
  // reserve of 0.1 give 0.9 * 60 / 100 = 0.54.
  if (m_anchorIndexFull < 0) {
    const AnchorOnLine a = FindAnchorOnLine(m_points, m_anchor, &m_pointDistances, 1, true);
    m_anchorIndexFull = a.index;
    const double after = a.total - m_pointDistances[static_cast<size_t>(a.index)];
    m_maxClipRatio =
        a.total > 0.0 ? (1.0f - m_anchorReserve) * static_cast<float>(after) / static_cast<float>(a.total) : 0.0f;
  }
  const double total = m_pointDistances.back();
  // The extension beyond the last point, for the screen test only.
  const float v = overlayStyleValue(ArrowIntLevel(posture->getZoomLevel()));
  const double e = v * kTwistWorldUnitsPerMetre;
  const TwistPoint& last = m_points[static_cast<size_t>(n - 1)];
  const TwistPoint& prev = m_points[static_cast<size_t>(n - 2)];
  double ux = last.x - prev.x;
  double uy = last.y - prev.y;
  double uz = last.z - prev.z;
  const double ul = sqrt(ux * ux + uy * uy + uz * uz);
  // When the last two points coincide the end has no direction; the extension then falls on the
  // last point itself.
  if (ul > kTwistItemLengthEpsilon) {
    ux /= ul;
    uy /= ul;
    uz /= ul;
  } else {
    ux = uy = uz = 0.0;
  }
  const TwistPoint extension{last.x + e * ux, last.y + e * uy, last.z + e * uz};

  int32_t vx = 0;
  int32_t vy = 0;
  int32_t vw = 0;
  int32_t vh = 0;
  posture->getViewport(vx, vy, vw, vh);
  const double left = vx + m_screenMargin;
  const double top = vy + m_screenMargin;
  const double right = vx + vw - m_screenMargin;
  const double bottom = vy + vh - m_screenMargin;

  // Projected points, the extension last.
  m_screen.assign(static_cast<size_t>(n + 1) * 2, 0.0f);
  for (int32_t i = 0; i <= n; ++i) {
    const TwistPoint& p = i < n ? m_points[static_cast<size_t>(i)] : extension;
    float sx = 0.0f;
    float sy = 0.0f;
    posture->p20ToScreen3D(p.x, p.y, p.z, sx, sy);
    m_screen[static_cast<size_t>(i) * 2] = sx;
    m_screen[static_cast<size_t>(i) * 2 + 1] = sy;
  }
  auto q = [this](int32_t i) { return &m_screen[static_cast<size_t>(i) * 2]; };
  const float* ext = q(n);
  double excess = 0.0;
  int32_t side = -1;
  // Picks the edge that the tip passed: 0 left, 1 top, 2 right, 3 bottom. Entry `side` of the
  // corners and the one after it are that edge's ends. Above or below counts only while x is
  // within the screen; a tip off a corner goes to the right or left edge.
  if (!(ext[0] >= left && ext[0] <= right && ext[1] >= top && ext[1] <= bottom)) {
    const bool xWithin = ext[0] >= left && ext[0] <= right;
    if (ext[1] < top && xWithin) {
      side = 1;
    } else if (ext[1] > bottom && xWithin) {
      side = 3;
    } else if (ext[0] > right) {
      side = 2;
    } else {
      side = 0;
    }
    const float corners[4][2] = {{static_cast<float>(left), static_cast<float>(bottom)},
                                 {static_cast<float>(left), static_cast<float>(top)},
                                 {static_cast<float>(right), static_cast<float>(top)},
                                 {static_cast<float>(right), static_cast<float>(bottom)}};
    const float* c0 = corners[side];
    const float* c1 = corners[(side + 1) % 4];
    // Walks back from the tip, so the crossing found is the one nearest the end. Without a
    // crossing after the anchor the excess stays 0 and nothing is cut.
    for (int32_t i = n; i - 1 > m_anchorIndexFull; --i) {
      float crossing[2] = {ext[0], ext[1]};
      if (segmentsIntersect(q(i - 1), q(i), c0, c1, crossing)) {
        excess = side == 1 || side == 3 ? fabs(static_cast<double>(ext[1]) - crossing[1])
                                        : fabs(static_cast<double>(ext[0]) - crossing[0]);
        break;
      }
    }
  }
  // The cut length along the line from its end.
  double cut = 0.0;
  double remaining = excess;
  const bool alongY = side == 1 || side == 3;
  // Uses up the excess pixels segment by segment along the crossed axis and adds the matching
  // world length. Example: an excess of 30 with a last segment of 20 pixels and 5 units, then one
  // of 40 pixels and 12 units, gives 5 + 12 * 10 / 40 = 8 units.
  for (int32_t i = n - 1; i > m_anchorIndexFull && remaining > 0.0; --i) {
    const double g =
        alongY ? fabs(static_cast<double>(q(i)[1]) - q(i - 1)[1]) : fabs(static_cast<double>(q(i)[0]) - q(i - 1)[0]);
    const double segment = m_pointDistances[static_cast<size_t>(i)] - m_pointDistances[static_cast<size_t>(i - 1)];
    if (remaining < g) {
      cut += segment * remaining / g;
      break;
    }
    remaining -= g;
    cut += segment;
  }
  const float ratio = total > 0.0 ? std::min(static_cast<float>(cut / total), m_maxClipRatio) : 0.0f;
  if (ratio > 0.0f) {
    // A cut that moved by no more than kTwistClipPixels on screen keeps the old clip. Without this
    // the mesh would be rebuilt in nearly every frame while the map moves.
    if (m_hasClip && total * fabs(ratio - m_clipRatio) <= kTwistClipPixels * posture->getPixelUnit()) return;
    const double limit = static_cast<float>(total - cut);
    m_clippedBuffer.clear();
    int32_t i = 0;
    while (i < n && m_pointDistances[static_cast<size_t>(i)] <= limit)
      m_clippedBuffer.push_back(m_points[static_cast<size_t>(i++)]);
    if (i > 0 && i < n) {
      const TwistPoint& a = m_points[static_cast<size_t>(i - 1)];
      const TwistPoint& b = m_points[static_cast<size_t>(i)];
      const double halfWidth = m_currentLevel != nullptr ? m_currentLevel->width * 0.5 * m_arrowWidthScale : 0.0;
      const double at = std::max(limit - m_pointDistances[static_cast<size_t>(i - 1)], halfWidth);
      const double len = m_pointDistances[static_cast<size_t>(i)] - m_pointDistances[static_cast<size_t>(i - 1)];
      const double t = len > kTwistItemLengthEpsilon ? at / len : 0.0;
      m_clippedBuffer.push_back({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t});
    }
    m_clipInBuffer = true;
  } else {
    if (m_hasClip && fabs(ratio - m_clipRatio) <= kTwistRatioTolerance) return;
    m_clipInBuffer = false;
  }
  const std::vector<TwistPoint>& clipped = m_clipInBuffer ? m_clippedBuffer : m_points;
  m_hasClip = true;
  m_clippedCount = static_cast<int32_t>(clipped.size());
  // Another clip means another path, so the next build must redo the gradient, anchor and
  // distances, not just the part that depends on the camera.
  m_buildState = kTwistBuildNone;
  m_clipRatio = ratio;
  computeLineBounds(&m_pointBound, clipped.data(), m_clippedCount);
  (void)view;
}

// Smoothing must come before clipping, since the clip's distances and anchor index refer to the
// smoothed points. A mesh that is still current is kept. On failure m_buildState stays at none, so
// nothing is painted and the next layout builds again.
void MapTwistArrowOverlayItem::recalculateArrow(IMapView* view, IMapViewPosture* posture) {
  smoothOnce();
  clip(view, posture);
  const std::vector<TwistPoint>& clipped = m_clipInBuffer ? m_clippedBuffer : m_points;
  if (!m_builder || !m_hasClip || m_clippedCount < 2 || m_currentLevel == nullptr) {
    VELD_LOGI(kArrowItemTag, "[this=%p]clip point return, points:%p pointCnt:%d", static_cast<void*>(this),
              static_cast<const void*>(m_hasClip ? clipped.data() : nullptr), m_clippedCount);
    return;
  }
  const float zoom = posture->getZoomLevel();
  const float angle = posture->getPitchAngle();
  if (!(fabs(zoom - m_lastBuildZoom) > kTwistRebuildZoomDelta || m_buildState != kTwistBuildDone ||
        fabs(angle - m_lastBuildAngle) > kTwistRebuildAngleDelta)) {
    return;
  }
  // A build that was still good means that only zoom or pitch moved. The final points and their
  // ratios are then reused, and just the vertices, twist and head are computed again.
  const bool cameraOnly = m_buildState == kTwistBuildDone;
  m_buildState = kTwistBuildNone;
  m_builder->reset();
  // Pixel styles give widths in pixels, so they are multiplied by the world units of a pixel;
  // other styles are already in world units. paint uses the same scale.
  m_arrowWidthScale = m_currentLevel->type != kTwistPixelStyleType ? 1.0f : posture->getPixelUnit();
  m_builder->applyStyleEntry(m_currentLevel, m_arrowWidthScale);
  // Keeps the record of the entry just applied alive, even after chooseLevel has put another one
  // into m_activeStyle.
  m_builderStyle = m_activeStyle;
  if (!cameraOnly) {
    std::vector<double> scratch;
    if (m_gradientRatioSetting >= 0.0f) {
      m_gradientRatio = m_gradientRatioSetting;
    } else {
      const AnchorOnLine a = FindAnchorOnLine(clipped, m_anchor, &scratch, 0, false);
      m_gradientRatio = std::min(std::max(a.ratio, 0.0f), kTwistMaxAnchorGradientRatio);
    }
    m_finalPoints = clipped;
    // Near sharp turns points are thinned by half the arrow's width. Example: width 24 at scale 2
    // gives a distance of 24 units. A path that turns back on itself is left as it is.
    // m_avoidPoints serves as a scratch list here and is filled anew after the build.
    if (solidStyle().getCutAtSharpTurn()) {
      m_avoidPoints.clear();
      for (const TwistPoint& p : clipped) m_avoidPoints.push_back(vitrel::Vector3d(p.x, p.y, p.z));
      if (!IsArrowPathReversed(m_avoidPoints.data(), m_clippedCount, kTwistUTurnDegrees)) {
        std::vector<vitrel::Vector3d> thinned;
        const int32_t distance = static_cast<int32_t>(m_currentLevel->width * 0.5f * m_arrowWidthScale);
        ThinArrowPoints(distance, m_avoidPoints.data(), m_clippedCount, thinned,
                        {vitrel::Vector3d(m_anchor.x, m_anchor.y, m_anchor.z)});
        m_finalPoints.clear();
        for (const vitrel::Vector3d& p : thinned) m_finalPoints.push_back({p.x, p.y, p.z});
      }
    }
    // These values belong to m_finalPoints. m_anchorIndexFull and m_pointDistances belong to the
    // unclipped m_points, and the two sets must not be mixed.
    const AnchorOnLine a = FindAnchorOnLine(m_finalPoints, m_anchor, &m_distances, 0, false);
    m_anchorIndex = a.index;
    m_anchorRatio = a.ratio;
    m_totalLength = a.total;
    // The first point at or beyond the gradient's share of the length; the last point if rounding
    // leaves none. Example: distances 0, 10, 30 and 60 with a ratio of 0.4 look for 24 and give
    // index 2.
    m_gradientIndex = static_cast<int32_t>(m_distances.size()) - 1;
    for (size_t i = 0; i < m_distances.size(); ++i) {
      if (m_distances[i] >= m_totalLength * m_gradientRatio) {
        m_gradientIndex = static_cast<int32_t>(i);
        break;
      }
    }
    m_useLevelRatios = !IsHairpinAtAnchor(m_finalPoints, m_anchorIndex);
  }
  const int32_t count = static_cast<int32_t>(m_finalPoints.size());
  if (count < 2) {
    VELD_LOGI(kArrowItemTag, "[this=%p]filterPoint valid, ptr:%p cnt:%d", static_cast<void*>(this),
              static_cast<const void*>(m_finalPoints.data()), count);
    return;
  }
  double x0 = 0.0;
  double y0 = 0.0;
  double bw = 0.0;
  double bh = 0.0;
  double cx = 0.0;
  double cy = 0.0;
  double cz = 0.0;
  posture->getMapBound(x0, y0, bw, bh, true);
  posture->getMapCenter(cx, cy, cz);

  double camX = 0.0;
  double camY = 0.0;
  // Without an owner or a ground direction of the camera the defaults stand: no twist, no lifted
  // head.
  const bool haveCamera = getOwnerUnlocked() != nullptr && cameraDirection(view, &camX, &camY);
  TwistDecision twist;
  twist.twistIndex = m_gradientIndex;
  bool head = false;
  if (haveCamera) {
    twist = DecideTwist(m_points, m_pointDistances, m_anchorIndexFull, m_finalPoints.front(), m_finalPoints.back(),
                        m_twistRanges, camX, camY, m_gradientIndex, m_anchorIndex);
    head = DecideHead(m_finalPoints, m_distances, m_anchorIndex, m_headRanges, camX, camY);
  }
  // The angle depends on the pitch, which is why a changed pitch alone triggers a build.
  const float twistAngle = twist.on ? TwistAngleFor(twist, kTwistMaxElevation - posture->getPitchAngle()) : 0.0f;
  const int32_t headStart =
      HeadStartIndex(m_distances, m_totalLength, m_headConfig.reserved2, static_cast<double>(m_headConfig.length));

  const TwistPoint& first = m_finalPoints.front();
  // The origin is subtracted in double before the cast to float. A float near 200,000,000 moves in
  // steps of 16, so casting the world coordinate first would make the arrow jagged. The ranges,
  // the twist and the lift must all be set before build().
  m_builder->beginPath(static_cast<float>(first.x - x0), static_cast<float>(first.y - y0),
                       static_cast<float>(first.z - cz));
  for (int32_t i = 1; i < count; ++i) {
    const TwistPoint& p = m_finalPoints[static_cast<size_t>(i)];
    m_builder->lineTo(static_cast<float>(p.x - x0), static_cast<float>(p.y - y0), static_cast<float>(p.z - cz));
  }
  m_builder->setTextureMappingRange(&m_textureRanges);
  m_builder->setTwistAngle(twistAngle);
  m_builder->setTwist(twist.on, twist.twistIndex);
  m_builder->setLift(head, headStart, &m_headConfig);
  if (!m_builder->build()) {
    VELD_LOGI(kArrowItemTag, "[this=%p]TWIST-ARROW  model build failed, flowRes:%d\r\n", static_cast<void*>(this),
              m_flowLightMarker);
    return;
  }
  // State, zoom, pitch and origin are recorded only after a successful build. The origin must be
  // the one subtracted from the vertices above, because paint and collectHitRects place the mesh
  // by it.
  m_buildState = kTwistBuildDone;
  m_lastBuildZoom = zoom;
  m_lastBuildAngle = angle;
  m_buildOrigin = vitrel::Vector3d(x0, y0, cz);
  LineQueues().setQueuesDirty(false, false);
  LineQueues().setQueuesDirty(true, false);
  m_widthScale = 1.0f;
  m_modelWidth = m_builder->getOuterWidth();
  const float pixel = posture->getPixelUnit();
  m_modelWidthPixels = pixel > 0.0f ? static_cast<int32_t>(lround(m_modelWidth / pixel)) : 0;
  // The view's bound grown by its full size on each side. Example: x0 = 0 and bw = 100 give -100
  // to 200.
  m_itemBound.minX = x0 - bw;
  m_itemBound.maxX = x0 + 2.0 * bw;
  m_itemBound.minY = y0 - bh;
  m_itemBound.maxY = y0 + 2.0 * bh;
  m_lineWidthWorld = m_modelWidth;
  // The area that other items should avoid follows the final path and, where the overlay gives a
  // head length, one more point beyond the tip in the direction of the last segment. A last
  // segment without length adds none.
  m_avoidPoints.clear();
  for (const TwistPoint& p : m_finalPoints) m_avoidPoints.push_back(vitrel::Vector3d(p.x, p.y, p.z));
  // Beyond the head: the overlay's head length past the last point.
  const float v = overlayStyleValue(ArrowIntLevel(zoom + 0.5));
  if (v > 0.0f) {
    const TwistPoint& a = m_finalPoints[static_cast<size_t>(count - 2)];
    const TwistPoint& b = m_finalPoints[static_cast<size_t>(count - 1)];
    double dx = b.x - a.x;
    double dy = b.y - a.y;
    const double len = sqrt(dx * dx + dy * dy);
    if (len > kTwistItemLengthEpsilon) {
      dx /= len;
      dy /= len;
      m_avoidPoints.push_back(vitrel::Vector3d(b.x + v * dx, b.y + v * dy, b.z));
    }
  }
  Avoidance().updateAvoidanceAreas(view, m_avoidPoints.data(), static_cast<int32_t>(m_avoidPoints.size()), cx, cy);
}

// ---------------------------------------------------------------------------
// Painting

void MapTwistArrowOverlayItem::paint(IMapView* view, vitrel::LayoutParameter* layout, IMapViewPosture* posture) {
  // Computes the matrix, width and gradient anew for every frame, so panning and small zoom
  // changes move the arrow without a new mesh.
  float matrix[16];
  ArrowModelViewProjection(posture, m_buildOrigin, matrix);
  const float width = m_arrowWidthScale * 0.5f * interpolatedWidth(view, posture);
  bool bloom = false;
  if (vitrel::StateMachine* states = view->getStateMachine()) {
    bloom = (states->GetInt(kTwistBloomIntParam) & kTwistBloomIntBit) != 0 && states->GetBool(kTwistBloomBoolParam);
  }
  const float r = m_anchorRatio;
  // The gradient runs from `start` to `end` as shares of the path around the anchor. At a hairpin
  // the level's ratios are not used and it ends at the anchor. Otherwise, with r = 0.25 and ratios
  // of 0.6 before and 0.4 after, start is 0.15 and end is 0.75 * 0.4 + 0.25 = 0.55.
  float start = r * kTwistHairpinStartShare;
  float end = r;
  if (m_useLevelRatios) {
    end = (1.0f - r) * m_currentLevel->gradientEndRatioAfterAnchorPoint + r;
    start = r * m_currentLevel->gradientStartRatioBeforeAnchorPoint;
  }
  m_paintedWidth = width;
  m_paintedGradient[0] = start;
  m_paintedGradient[1] = end;

  // The order main, segment, strip is the order in which paintArrow hands them on. The two byte
  // counts are shared, so each part must be filled before the next pair of getters overwrites
  // them.
  GradientArrowRenderAttr parts[3];
  int32_t vertexBytes = 0;
  int32_t indexBytes = 0;
  const void* vertices = m_builder->getMainVertices(&vertexBytes);
  const uint16_t* indexes = m_builder->getMainIndexData(&indexBytes);
  TwistFillPart(&parts[0], vertices, vertexBytes, indexes, indexBytes);
  vertices = m_builder->getSegmentVertices(&vertexBytes);
  indexes = m_builder->getSegmentIndexData(&indexBytes);
  TwistFillPart(&parts[1], vertices, vertexBytes, indexes, indexBytes);
  vertices = m_builder->getStripVertices(&vertexBytes);
  indexes = m_builder->getStripIndexData(&indexBytes);
  TwistFillPart(&parts[2], vertices, vertexBytes, indexes, indexBytes);
  // The three parts take the same matrix, width and gradient, or they would not line up along
  // their seams. Just the strip is drawn with the stencil mask.
  for (GradientArrowRenderAttr& part : parts) {
    memcpy(part.matrix, matrix, sizeof matrix);
    part.width = width;
    part.gradient[0] = start;
    part.gradient[1] = end;
    part.gradient[2] = m_gradientProgress;
    part.gradient[3] = 0.0f;
    part.bloom = bloom;
    part.brightBand = m_animating;
    part.depthTested = false;
  }
  parts[2].stencilMasked = true;
  // The summed flow, not the progress of the current round, moves the texture, so the light runs
  // on when a round starts over.
  paintArrow(view, layout, &parts[0], &parts[1], &parts[2], m_flowLightTexture.Get(),
             static_cast<float>(m_progressTotal));
}

void MapTwistArrowOverlayItem::paintArrow(IMapView* view, vitrel::LayoutParameter* layout,
                                          GradientArrowRenderAttr* first, GradientArrowRenderAttr* second,
                                          GradientArrowRenderAttr* third, vitrel::Texture* texture, float textureStep) {
  ArrowPainter::LayoutGradientArrow(view, layout, first, second, third, texture, textureStep);
}

}  // namespace veld
