/*
 * Lays out a road name glyph by glyph along its projected polyline and derives the boxes around
 * the glyphs. Offsets in pixels from an anchor come first (ComputeGlyphOffsets); PlaceAnAnchor
 * walks the polyline out to those distances and fills the item's current or candidate glyph set;
 * the angles, the spacing test and the box builders then read that set. Three spaces are in play:
 * world coordinates in doubles, floats relative to the item's world_x and world_y, and screen
 * pixels with y growing downwards. The flipped and vertical flags sit on the item, not on a set,
 * so they describe whichever set had its angles computed last.
 */
#include "labels/line/line_label_placement.h"

#include <math.h>

#include <algorithm>
#include <limits>
#include <typeinfo>

#include "glyph/engine/glyph_records.h"
#include "glyph/label_base/label_log.h"
#include "labels/geometry/label_helper.h"
#include "labels/line/line_label_style.h"
#include "labels/text/label_text.h"
#include "map_base/core/camera/map_core_camera.h"
#include "qtk/geo_converter.h"
#include "render/base/parameter_table.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/math/camera.h"

namespace veld {

namespace {

constexpr char kTagLabelCalc[] = "label.calc";
constexpr double kTwoPi = 6.283185307179586;
// A projected segment no longer than this many pixels counts as a point: WalkTo then takes the
// segment's end instead of dividing by its length.
constexpr float kSegmentEpsilon = 1e-8f;
// Shares of the way from the walk's current point towards a point that does not project, coarse to
// fine. WalkTo uses the first share that gives a point on the screen.
constexpr float kApproachFractions[kLineLabelApproachSteps] = {0.1f, 0.01f, 0.001f, 0.0001f, 0.00001f};
// Magnitude of percentage / 100 that must be exceeded before the percentage can change a mountain
// label's size.
constexpr float kMountainSizeSpacingMin = 0.1f;
constexpr float kMountainSizeSpacingGrowth = 1.1f;
constexpr float kMetricMarginScale = 5.0f / 48.0f;
constexpr float kMetricMarginMin = 1.0f;
// Pixels of a mountain label's extension past the line's end, per pixel
// still to go.
constexpr float kMountainExtension = 2.0f;
// Spacing rule: the required distance shrinks by a fifth of the larger
// glyph.
constexpr float kSpacingShrink = 5.0f;
constexpr uint16_t kFullWidthOpenParen = 0xFF08;
constexpr uint16_t kFullWidthCloseParen = 0xFF09;
constexpr float kParenTurn = 90.0f;
// Label kind of ordinary road names.
constexpr int32_t kLineLabelKindLine = 1;
// Angle bands of the upside-down rule, degrees. A name reads left to
// right; one whose line lies within kVerticalReadingBand of the vertical
// reads bottom to top (the band is wide enough for the streets of one
// direction that a pitched view's perspective fans out either side of the
// vertical). Both follow from the line alone (not from the label's earlier
// frames or its other anchors, nor from the direction the data gives the
// road), so parallel roads read the same way: a line running at f degrees
// is flipped for f in [90 - band, 270 - band), which puts every reading
// direction in [-90 - band, 90 - band).
constexpr float kVerticalReadingBand = 20.0f;
// With the band of 20 these are 70 and 250. A line at 80 degrees runs down the screen and is
// flipped, one at 260 runs up it and is not, so both names read upwards.
constexpr float kMetricFlipFrom = 90.0f - kVerticalReadingBand;
constexpr float kMetricFlipTo = 270.0f - kVerticalReadingBand;
// Names of fixed cells (CJK): flipped in [130, 310); stacked upright
// (vertical) within 40 degrees of the vertical, the same band for both
// directions of a line.
constexpr float kFlipFrom = 130.0f;
constexpr float kFlipTo = 310.0f;
// Together with the flip range: a line at 90 degrees is stacked and not flipped, one at 270 is
// stacked and flipped, so both columns read downwards. A line at 135 is flipped without being
// stacked.
constexpr float kVerticalFromA = 50.0f;
constexpr float kVerticalToA = 130.0f;
constexpr float kVerticalFromB = 230.0f;
constexpr float kVerticalToB = 310.0f;
// Box turns by the label's state.
constexpr float kVerticalBoxTurn = -90.0f;
constexpr float kFlippedBoxTurn = 180.0f;
// A glyph this close to the line (pixels across it) is boxed on the line.
constexpr float kLineLabelAcrossEpsilonPx = 0.5f;
// The vertical turn plus the half turn of a flip: -90 + 180.
constexpr float kFlippedVerticalBoxTurn = 90.0f;

// NaN, infinities, zero and negative values all fail, so a value that passes can serve as a
// divisor.
bool IsFinitePositive(float value) { return isfinite(value) && value > 0.0f; }

// Without a framework or a state machine the value is 0, which callers cannot tell from a
// parameter set to 0.
float ParamFloat(vitrel::Framework* framework, int32_t id) {
  vitrel::StateMachine* states = framework != nullptr ? framework->GetStateMachine() : nullptr;
  return states != nullptr ? vitrel::ParameterTable(states).GetFloat(id) : 0.0f;
}

// A missing framework or state machine reads as false.
bool ParamBool(vitrel::Framework* framework, int32_t id) {
  vitrel::StateMachine* states = framework != nullptr ? framework->GetStateMachine() : nullptr;
  return states != nullptr && states->GetBool(id);
}

// Angle of (dx, dy) in degrees, 0..360.
float AngleDegrees(float dx, float dy) {
  // atan2 gives -180 to 180 degrees, so negative results move up by a full turn: (0, -1) gives -90
  // and becomes 270. Two equal points give (0, 0) and angle 0.
  double a = atan2(static_cast<double>(dy), static_cast<double>(dx));
  if (a < 0.0) a += kTwoPi;
  return static_cast<float>(a * kRadToDeg);
}

float Distance2D(const vitrel::Vector3f& a, const vitrel::Vector3f& b) {
  const float dx = b.x - a.x;
  const float dy = b.y - a.y;
  return sqrtf(dx * dx + dy * dy);
}

// Interpolates in double and narrows at the end. For finite points t = 0 returns a and t = 1
// returns b exactly, so a glyph on a vertex gets the vertex itself.
vitrel::Vector3f Lerp(const vitrel::Vector3f& a, const vitrel::Vector3f& b, float t) {
  const double s = 1.0 - t;
  return vitrel::Vector3f(static_cast<float>(a.x * s + b.x * static_cast<double>(t)),
                          static_cast<float>(a.y * s + b.y * static_cast<double>(t)),
                          static_cast<float>(a.z * s + b.z * static_cast<double>(t)));
}

// A coordinate truncated to an integer as RoadLabelPolyline::ReadPoint
// does (NaN 0, saturated at the int32 range).
inline float TruncatedCoordinate(float v) {
  // NaN is the one value that differs from itself. It has to be caught first, since the two range
  // tests below are false for it and the integer cast would be undefined.
  if (!(v == v)) return 0.0f;
  // The int32 maximum rounds up to 2147483648 as a float, one more than an int32 holds. The
  // comparison therefore includes equality, so that the cast at the end only sees values that fit.
  if (v >= static_cast<float>(std::numeric_limits<int32_t>::max())) {
    return static_cast<float>(std::numeric_limits<int32_t>::max());
  }
  if (v <= static_cast<float>(std::numeric_limits<int32_t>::min())) {
    return static_cast<float>(std::numeric_limits<int32_t>::min());
  }
  return static_cast<float>(static_cast<int32_t>(v));
}

// A polyline point as the walk projects it: integers, z 0 for 2D lines
// (the integer read of RoadLabelPolyline::ReadPoint, inline: the walk reads
// a point for every step). Points outside the polyline read as 0.
vitrel::Vector3f IntegerPoint(const veld::RoadLabelPolyline& polyline, int32_t index) {
  const size_t stride = static_cast<size_t>(polyline.Stride());
  const size_t at = static_cast<size_t>(index) * stride;
  // A negative index has already wrapped to a huge offset here; testing the index itself first
  // keeps that offset from being used. The second test also rejects a last point whose coordinates
  // are incomplete.
  if (index < 0 || at + stride > polyline.points.size()) return vitrel::Vector3f(0.0f, 0.0f, 0.0f);
  const float* p = polyline.points.data() + at;
  const float z = stride == static_cast<size_t>(veld::kRoadPolylineStride3D) ? p[2] : 0.0f;
  return vitrel::Vector3f(TruncatedCoordinate(p[0]), TruncatedCoordinate(p[1]), TruncatedCoordinate(z));
}

// An inner glyph takes the direction from its previous to its next neighbour, which smooths the
// turn at a bend; the two end glyphs take the direction to their only neighbour. With n = 4, glyph
// 0 uses points 0 and 1, glyph 1 uses 0 and 2, glyph 3 uses 2 and 3. A single glyph gets 0. The
// angles vector must already hold n entries.
void AnglesOf(const std::vector<vitrel::Vector3f>& points, int32_t n, std::vector<float>& angles) {
  for (int32_t i = 0; i < n; ++i) {
    if (n < 2) {
      angles[static_cast<size_t>(i)] = 0.0f;
      continue;
    }
    const vitrel::Vector3f& from = points[static_cast<size_t>(i == 0 ? 0 : (i == n - 1 ? n - 2 : i - 1))];
    const vitrel::Vector3f& to = points[static_cast<size_t>(i == 0 ? 1 : (i == n - 1 ? n - 1 : i + 1))];
    angles[static_cast<size_t>(i)] = AngleDegrees(to.x - from.x, to.y - from.y);
  }
}

// Accepts the full-width and the ASCII forms. These characters get an extra quarter turn in
// stacked labels.
bool IsParenthesis(uint16_t c) { return c == kFullWidthOpenParen || c == kFullWidthCloseParen || c == '(' || c == ')'; }

}  // namespace

// A null camera, or one that is not a map camera, yields the default values of the struct. Classes
// derived from the map camera are accepted here, unlike in the projector's constructor below.
LineLabelCameraValues ReadLineLabelCameraValues(const vitrel::Camera* camera) {
  LineLabelCameraValues values;
  const auto* map = dynamic_cast<const maco::MapCoreCamera*>(camera);
  if (map == nullptr) return values;
  values.pixelToWorld = map->GetPixelUnit();
  values.pitchDegrees = map->GetOrbitPitchDegrees();
  return values;
}

// Takes the direct path only when the camera's dynamic type is exactly MapCoreCamera, because the
// maths repeated below is that class's own and a derived class may convert differently. The
// matrices, target and viewport are copied, so a projector describes the camera at construction
// time: build a new one after the camera moves.
LinePlacementProjector::LinePlacementProjector(vitrel::Camera* camera) : camera_(camera) {
  if (camera == nullptr || typeid(*camera) != typeid(maco::MapCoreCamera)) return;
  // Must come before the matrices are read, or the copies below could be those of an earlier
  // camera position.
  camera->UpdateMatrices();
  direct_ = true;
  target_ = static_cast<const maco::MapCoreCamera*>(camera)->GetTargetPoint();
  viewProj_ = camera->GetViewProjMatrix();
  invViewProj_ = camera->GetInvViewProjMatrix();
  viewport_ = camera->GetViewport();
}

namespace {

// Matrix4x4f::ProjectPoint.
inline vitrel::Vector3f ProjectThrough(const vitrel::Matrix4x4f& m, const vitrel::Vector3f& p) {
  float x = m.m[0] * p.x + m.m[4] * p.y + m.m[8] * p.z + m.m[12];
  float y = m.m[1] * p.x + m.m[5] * p.y + m.m[9] * p.z + m.m[13];
  float z = m.m[2] * p.x + m.m[6] * p.y + m.m[10] * p.z + m.m[14];
  float w = m.m[3] * p.x + m.m[7] * p.y + m.m[11] * p.z + m.m[15];
  // A point with w near 0 has no finite projection. The z of -1000 returned here falls outside the
  // depth range, so WorldToScreen reports such a point as not visible.
  if (fabs(w) <= 1e-13) return vitrel::Vector3f(-1000.0f, -1000.0f, -1000.0f);
  return vitrel::Vector3f(x / w, y / w, z / w);
}

}  // namespace

// Returns false when the point lies outside the camera's depth range. Points left, right, above or
// below the viewport still succeed, so a line can be followed beyond the screen's edge.
bool LinePlacementProjector::WorldToScreen(vitrel::Vector3f& out, const vitrel::Vector3d& world) const {
  if (!direct_) return camera_ != nullptr && camera_->WorldToScreen(out, world, true);
  // MapCoreCamera::WorldToLocal: x to the world copy nearest the target.
  double dx = world.x - target_.x;
  // Within a quarter of the world's width of the target the correction is
  // an exact 0 (floor of a quotient between 1/4 and 3/4): skipped.
  if (!(fabs(dx) < maco::kHalfWorldWidthUnits / 2.0)) {
    // Example: a point 0.6 world widths east of the target gives floor(0.6 + 0.5) = 1, so one
    // width is taken off and the point is drawn 0.4 widths to the west.
    dx += floor((dx + maco::kHalfWorldWidthUnits) / maco::kWorldWidthUnits) * -maco::kWorldWidthUnits;
  }
  // The target is subtracted in double before narrowing. World coordinates are large, and a float
  // of the absolute value would lose the detail that remains in the small difference.
  const vitrel::Vector3f local(static_cast<float>(dx), static_cast<float>(world.y - target_.y),
                               static_cast<float>(world.z));
  // Camera::LocalToScreen with clipping.
  const vitrel::Vector3f ndc = ProjectThrough(viewProj_, local);
  // Normalised depth runs from 0 to 1; the small tolerance keeps points that rounding pushed just
  // across either plane. The output is overwritten even on failure, so callers must go by the
  // return value.
  if (ndc.z < -0.00001f || ndc.z > 1.00001f) {
    out = vitrel::Vector3f(-10000.0f, -10000.0f, -10000.0f);
    return false;
  }
  // Maps -1..1 to the viewport. The y axis turns over: ndc.y = 1 is the top edge, viewport_.y, and
  // ndc.y = -1 the bottom edge.
  out.x = (ndc.x + 1.0f) / 2.0f * viewport_.width + viewport_.x;
  out.y = (1.0f - (ndc.y + 1.0f) / 2.0f) * viewport_.height + viewport_.y;
  out.z = ndc.z;
  return true;
}

// Unprojects the screen point at the near and the far depth and intersects the line through both
// with the plane z = altitude. There is no return value, and without a camera the output stays as
// the caller left it.
void LinePlacementProjector::ScreenToWorld(vitrel::Vector3d& out, const vitrel::Vector2f& screen,
                                           float altitude) const {
  if (!direct_) {
    if (camera_ != nullptr) camera_->ScreenToWorld(out, screen, altitude);
    return;
  }
  // Camera::ScreenToLocal.
  float nx = (screen.x - viewport_.x) / viewport_.width * 2.0f - 1.0f;
  float ny = -(screen.y - viewport_.y) / viewport_.height * 2.0f + 1.0f;
  vitrel::Vector3f nearPoint = ProjectThrough(invViewProj_, vitrel::Vector3f(nx, ny, viewport_.min_depth));
  vitrel::Vector3f farPoint = ProjectThrough(invViewProj_, vitrel::Vector3f(nx, ny, viewport_.max_depth));
  // Position of the plane between the near and the far point: with z of 100 and -100 and altitude
  // 0, t is 0.5. A line of sight parallel to the plane divides by zero; the infinity or NaN is
  // caught by the finiteness test below.
  float t = (nearPoint.z - altitude) / (nearPoint.z - farPoint.z);
  vitrel::Vector3f local;
  local.x = nearPoint.x + t * (farPoint.x - nearPoint.x);
  local.y = nearPoint.y + t * (farPoint.y - nearPoint.y);
  local.z = altitude;
  if (!isfinite(altitude) || !isfinite(local.x) || !isfinite(local.y)) {
    // The camera reports what went wrong.
    camera_->ScreenToWorld(out, screen, altitude);
    return;
  }
  // Camera::LocalToWorld from the map camera's origin, its target.
  out = vitrel::Vector3d(target_.x + local.x, target_.y + local.y, target_.z + local.z);
}

namespace {

// The fraction of x and y is dropped towards zero (12.9 gives 12, -12.9 gives -12), which matches
// the integer points the walk reads from the polyline. z keeps its fraction.
bool ProjectAnchorPoint(const LinePlacementProjector& projector, const vitrel::Vector3f& point, double originX,
                        double originY, vitrel::Vector3f& screenOut) {
  const vitrel::Vector3d world(originX + static_cast<int32_t>(point.x), originY + static_cast<int32_t>(point.y),
                               point.z);
  return projector.WorldToScreen(screenOut, world);
}

// Intersects with the ground plane at altitude 0 and ignores the z of the screen point.
// Subtracting the item's origin in double first leaves an offset small enough for a float.
vitrel::Vector3f ScreenToLabelWorld(const LinePlacementProjector& projector, const vitrel::Vector3f& screen,
                                    double originX, double originY) {
  vitrel::Vector3d world;
  projector.ScreenToWorld(world, vitrel::Vector2f{screen.x, screen.y}, 0.0f);
  return vitrel::Vector3f(static_cast<float>(world.x - originX), static_cast<float>(world.y - originY),
                          static_cast<float>(world.z));
}

}  // namespace

// Same rounding as the projector version above, but it asks the camera for the single point, so no
// matrices are copied first.
bool ProjectAnchorPoint(vitrel::Camera* camera, const vitrel::Vector3f& point, double originX, double originY,
                        vitrel::Vector3f& screenOut) {
  if (camera == nullptr) return false;
  const vitrel::Vector3d world(originX + static_cast<int32_t>(point.x), originY + static_cast<int32_t>(point.y),
                               point.z);
  return camera->WorldToScreen(screenOut, world, true);
}

// The camera is dereferenced without a test, so callers pass a valid one.
vitrel::Vector3f ScreenToLabelWorld(vitrel::Camera* camera, const vitrel::Vector3f& screen, double originX,
                                    double originY) {
  vitrel::Vector3d world;
  camera->ScreenToWorld(world, vitrel::Vector2f{screen.x, screen.y}, 0.0f);
  return vitrel::Vector3f(static_cast<float>(world.x - originX), static_cast<float>(world.y - originY),
                          static_cast<float>(world.z));
}

// The point is taken as planar world coordinates. With wrap its x is first moved next to the
// camera's origin, and only then, for globe, turned into a position on the sphere. globe has no
// effect while wrap is false.
bool ProjectWorldPoint(vitrel::Camera* camera, const vitrel::Vector3d& point, vitrel::Vector3f& screenOut, bool globe,
                       bool wrap) {
  if (camera == nullptr) return false;
  vitrel::Vector3d world = point;
  if (wrap) {
    world.x = WrapWorldX(world.x, camera->GetOrigin().x);
    if (globe) {
      double lon = 0.0, lat = 0.0;
      veld::Pixel20ToLonLat(world.x, world.y, false, lon, lat);
      veld::LonLatToSphere(lon, lat, world.z, veld::kEarthRadius, world.x, world.y, world.z);
    }
  }
  return camera->WorldToScreen(screenOut, world, true);
}

// Works before the glyph arrays exist. Allocated glyphs count first, then the glyphs of the text
// laid out whole, and last the UTF-16 units up to the terminating zero. A null text counts as 0.
int32_t LabelCalculatorNew::GlyphCountOf(const LineLabelItem& item) {
  if (item.Glyphs().Allocated()) return item.Glyphs().Count();
  const size_t visual = item.Glyphs().VisualGlyphCount();
  if (visual > 0) return static_cast<int32_t>(visual);
  const uint16_t* text = item.GetText();
  int32_t n = 0;
  while (text != nullptr && text[n] != 0) ++n;
  return n;
}

// Font size in whole pixels, 0 when there is none, capped at kLineLabelMaxFontSize. With
// mountainSize a mountain label also gets its border on both sides and its percentage.
int32_t LabelCalculatorNew::LabelFontSize(const LineLabelItem& item, bool mountainSize) {
  const float fontSize = static_cast<float>(item.GetFontSize());
  float size = fontSize;
  if (mountainSize && item.IsMountain()) {
    int32_t h = static_cast<int32_t>(2.0f * item.Style().borderWidth + fontSize);
    const LabelText* text = item.GetLabelText();
    const float s = text != nullptr ? static_cast<float>(text->percentage) / 100.0f : 0.0f;
    if (fabsf(s) > kMountainSizeSpacingMin) {
      // Example: font size 20 and border 2 give h = 24; a percentage of 150 gives 1.5 x 24 x 1.1 =
      // 39.6, cut to 39. The result replaces h only if it reaches kLineLabelMinStretchedSize.
      const int32_t l = static_cast<int32_t>(s * static_cast<float>(h) * kMountainSizeSpacingGrowth);
      if (l >= kLineLabelMinStretchedSize) h = l;
    }
    size = static_cast<float>(h);
  }
  if (!(size > 0.0f)) return 0;
  return std::min(static_cast<int32_t>(size), kLineLabelMaxFontSize);
}

// Length of the name along the road in world units, 0 when it cannot be known. Callers treat 0 as
// a failure, so the result must not become NaN or infinite.
float LabelCalculatorNew::LabelLength(const LineLabelItem& item, bool mountainSize, float pixelToWorld,
                                      const LineTextMetrics* metrics) {
  // Every divisor and factor of the length is checked: a missing camera
  // ratio, no glyphs or no font size give no length rather than 0 x inf.
  const int32_t n = GlyphCountOf(item);
  if (!IsFinitePositive(pixelToWorld) || n < 1) return 0.0f;
  const int32_t size = LabelFontSize(item, mountainSize);
  if (size <= 0) return 0.0f;
  // One square cell of the font size per glyph: 5 glyphs of size 24 at 2 world units per pixel are
  // 240 units long.
  const float cells = static_cast<float>(size * n) * pixelToWorld;
  if (!item.Options().perGlyphMetrics) return cells;
  float width = 0.0f;
  float ownSize = 0.0f;
  if (metrics != nullptr) {
    width = metrics->textWidth;
    ownSize = metrics->fontOwnSize;
  } else if (!MeasureTextWidth(item, &width, &ownSize)) {
    // No font to measure with yet (the view's glyph engine is not up):
    // the length of font-size cells, so that the road keeps its anchors.
    return cells;
  }
  // The width was measured at the font's own size, so it can only be scaled when that size is
  // known. A width of 0 means that nothing could be measured.
  if (!IsFinitePositive(ownSize) || !(width > 0.0f)) return 0.0f;
  // Example: a text 300 wide in a font of size 48, shown at size 24, covers 150 pixels before the
  // conversion to world units.
  return width * (static_cast<float>(item.GetFontSize()) / ownSize) * pixelToWorld;
}

// Sums the glyph advances at the font's own size. Both outputs are reset first. Glyphs that cannot
// be measured are left out of the sum, and the result is false only if nothing adds any width.
bool LabelCalculatorNew::MeasureTextWidth(const LineLabelItem& item, float* width, float* ownSize) {
  *width = 0.0f;
  *ownSize = 0.0f;
  LabelClusters* clusters = item.GetClusters();
  const uint16_t* text = item.GetText();
  if (clusters == nullptr || text == nullptr) return false;
  *ownSize = clusters->GetFont().getSize();
  const size_t visual = item.Glyphs().VisualGlyphCount();
  if (visual > 0) {
    // The glyphs of the text laid out whole.
    for (size_t i = 0; i < visual; ++i) {
      glyph::GlyphMetrics m;
      if (clusters->Measure(item.Glyphs().VisualCharacter(i), &m)) *width += m.ad;
    }
    return *width > 0.0f;
  }
  // Without a whole-text layout each UTF-16 unit is measured by itself, so contextual shaping and
  // surrogate pairs are not taken into account here.
  for (const uint16_t* u = text; *u != 0; ++u) {
    glyph::GlyphMetrics m;
    if (clusters->Measure(glyph::GlyphCharacter(u, 1), &m)) *width += m.ad;
  }
  return *width > 0.0f;
}

// Fills glyphOffsets with pixel positions relative to the anchor: x along the line, negative
// before the anchor, and, with per-glyph metrics, y across it. Returns false if the arrays do not
// match the glyph count or the size is unknown. PlaceAnAnchor relies on x growing with the index.
bool LabelCalculatorNew::ComputeGlyphOffsets(vitrel::Framework* framework, LineLabelItem& item, float pixelToWorld,
                                             const LineTextMetrics* metrics) {
  const int32_t n = item.Glyphs().Count();
  if (n < 1 || static_cast<int32_t>(item.Glyphs().glyphOffsets.size()) != n) return false;
  // The middle glyph. With an even count it is the first glyph after the middle: for 4 glyphs m is
  // 2.
  const int32_t m = n / 2;
  if (item.Options().perGlyphMetrics) {
    const int32_t size = LabelFontSize(item, true);
    // Each metrics array needs at least n entries, because the lambdas below index them without
    // further tests.
    if (metrics == nullptr || size <= 0 || !IsFinitePositive(metrics->fontOwnSize) ||
        static_cast<int32_t>(metrics->advances.size()) < n || static_cast<int32_t>(metrics->heights.size()) < n ||
        static_cast<int32_t>(metrics->descents.size()) < n) {
      return false;
    }
    // Metrics are given at the font's own size; this brings them to the label's size, including a
    // mountain label's enlargement.
    const float scale = static_cast<float>(size) / metrics->fontOwnSize;
    const float margin = metrics->marginFlag ? GlyphMargin(framework, item, true) : 0.0f;
    auto cellOf = [&](int32_t i) {
      const float a = metrics->advances[static_cast<size_t>(i)] * scale;
      // The first glyph gets the margin once and later glyphs twice, so its cell is narrower by
      // one margin than that of another glyph with the same advance.
      return i == 0 ? a + margin : a + 2.0f * margin;
    };
    auto extentOf = [&](int32_t i) {
      const float d = fabsf(metrics->descents[static_cast<size_t>(i)]);
      return metrics->marginFlag ? d : fabsf(fabsf(metrics->fontAscent) - d);
    };
    const float h0 = metrics->heights[0];
    const float e0 = extentOf(0);
    // Offset across the line that lines glyph i up with glyph 0; for glyph 0 all terms cancel to
    // 0. Example with h0 = 40, e0 = 10 and a glyph of height 20 and extent 4: 10 + 16 - 30 = -4,
    // then scaled.
    auto acrossOf = [&](int32_t i) {
      const float hi = metrics->heights[static_cast<size_t>(i)];
      return scale * ((h0 - hi) / 2.0f + (hi - extentOf(i)) - (h0 - e0));
    };
    // Entry k of `out` describes glyph glyphOf(k); the cells lie side by
    // side with entry m centred at 0.
    auto lay = [&](std::vector<vitrel::Vector2f>& out, bool reversed) {
      auto glyphOf = [&](int32_t k) { return reversed ? n - 1 - k : k; };
      out[static_cast<size_t>(m)] = vitrel::Vector2f{0.0f, acrossOf(glyphOf(m))};
      for (int32_t k = m + 1; k < n; ++k) {
        // Neighbouring centres lie half of each cell apart: cells of 10 and 20 put them 15 pixels
        // from each other.
        const float x = out[static_cast<size_t>(k - 1)].x + cellOf(glyphOf(k - 1)) / 2.0f + cellOf(glyphOf(k)) / 2.0f;
        out[static_cast<size_t>(k)] = vitrel::Vector2f{x, acrossOf(glyphOf(k))};
      }
      for (int32_t k = m - 1; k >= 0; --k) {
        const float x = out[static_cast<size_t>(k + 1)].x - cellOf(glyphOf(k + 1)) / 2.0f - cellOf(glyphOf(k)) / 2.0f;
        out[static_cast<size_t>(k)] = vitrel::Vector2f{x, acrossOf(glyphOf(k))};
      }
    };
    lay(item.Glyphs().glyphOffsets, false);
    // The reversed set serves names read against their line. It needs its own layout, because
    // glyphs of unequal width do not land on mirrored positions; entry k there belongs to glyph n
    // - 1 - k.
    if (static_cast<int32_t>(item.Glyphs().glyphOffsetsReversed.size()) == n)
      lay(item.Glyphs().glyphOffsetsReversed, true);
    return true;
  }
  float length = LabelLength(item, true, pixelToWorld);
  if (!(length > 0.0f)) return false;
  if (item.IsMountain()) {
    // A mountain name spreads over the space its anchor offers. The current anchor decides, or the
    // first candidate when there is none; with neither, the available length is 0 and the name
    // keeps its natural length.
    const veld::RoadLabelAnchor* anchor = item.Anchors().AnchorOf(item.Anchors().currentAnchor);
    if (anchor == nullptr && !item.Anchors().candidates.empty())
      anchor = item.Anchors().AnchorOf(item.Anchors().candidates.front());
    float factor = (anchor != nullptr ? anchor->availableLength : 0.0f) / length;
    // The upper limit is applied before the lower one, so the name is never squeezed below its
    // natural length. Example: 600 units available for a length of 200 give 3; with a
    // mountainStretch of 0.5 this is cut to 1.5 and the length becomes 300.
    factor = std::min(factor, item.mountainStretch + 1.0f);
    factor = std::max(factor, 1.0f);
    length *= factor;
  }
  // Distance between neighbouring glyphs, back in pixels.
  const float step = length / pixelToWorld / static_cast<float>(n);
  const bool even = (n % 2) == 0;
  for (int32_t i = m; i < n; ++i) {
    const float k = static_cast<float>(i - m);
    // An even count straddles the anchor and an odd one centres a glyph on it. With a step of 10,
    // 4 glyphs lie at -15, -5, 5, 15 and 3 glyphs at -10, 0, 10. Only x is written in this branch.
    item.Glyphs().glyphOffsets[static_cast<size_t>(i)].x = even ? step / 2.0f + k * step : k * step;
  }
  for (int32_t i = m - 1; i >= 0; --i) {
    const float k = static_cast<float>(m - 1 - i);
    item.Glyphs().glyphOffsets[static_cast<size_t>(i)].x = even ? -step / 2.0f - k * step : -(k + 1.0f) * step;
  }
  return true;
}

// Computes the angle of each glyph and, from the straight line between the first and the last
// glyph, how the whole name reads. The flags go to the item, so computing a candidate's angles
// replaces those of the current set. Fewer than two glyphs leave both flags false.
void LabelCalculatorNew::ComputeGlyphAngles(LineLabelItem& item, bool currentSet) {
  veld::LineGlyphPlacement& set = currentSet ? item.Glyphs().currentSet : item.Glyphs().candidateSet;
  const int32_t n = std::min(item.Glyphs().Count(), static_cast<int32_t>(set.screenPoints.size()));
  AnglesOf(set.screenPoints, n, set.angles);
  if (item.Options().perGlyphMetrics) AnglesOf(set.screenPointsReversed, n, set.anglesReversed);
  item.flipped = false;
  item.vertical = false;
  if (n < 2) return;
  const vitrel::Vector3f& first = set.screenPoints[0];
  const vitrel::Vector3f& last = set.screenPoints[static_cast<size_t>(n - 1)];
  const float f = AngleDegrees(last.x - first.x, last.y - first.y);
  // Names with per-glyph metrics are never stacked, so only the flip is decided for them.
  if (item.Options().perGlyphMetrics) {
    item.flipped = f >= kMetricFlipFrom && f < kMetricFlipTo;
    return;
  }
  item.flipped = f >= kFlipFrom && f < kFlipTo;
  item.vertical = (f >= kVerticalFromA && f < kVerticalToA) || (f >= kVerticalFromB && f < kVerticalToB);
}

// Size of glyph i in pixels before the layout scale. A laid-out run comes first, then the advance
// and height of the glyph's record, then zero for an index without a record.
vitrel::Vector2f LabelCalculatorNew::GlyphSize(const LineLabelItem& item, int32_t i) {
  const size_t at = static_cast<size_t>(i);
  const float fontSize = at < item.Glyphs().glyphRecords.size() && item.Glyphs().glyphRecords[at].fontSize > 0
                             ? static_cast<float>(item.Glyphs().glyphRecords[at].fontSize)
                             : static_cast<float>(item.GetFontSize());
  // Runs count only if there is exactly one per record; otherwise index i could address the run of
  // a different glyph. A run of zero width falls back to the record.
  if (item.Glyphs().glyphRuns.size() == item.Glyphs().glyphRecords.size() && at < item.Glyphs().glyphRuns.size() &&
      item.Glyphs().glyphRuns[at].width > 0.0f) {
    // Runs are laid out at the glyph preload size.
    const float scale = fontSize / kLabelPreloadFontSize;
    return vitrel::Vector2f{item.Glyphs().glyphRuns[at].width * scale, item.Glyphs().glyphRuns[at].height * scale};
  }
  if (at < item.Glyphs().glyphRecords.size())
    return vitrel::Vector2f{item.Glyphs().glyphRecords[at].advance, item.Glyphs().glyphRecords[at].height};
  return vitrel::Vector2f{0.0f, 0.0f};
}

// Tests that neighbouring glyphs do not crowd each other, as happens on the inside of a bend or
// under perspective. It reads item.vertical, so the angles have to be computed first. Pass
// reversed for points from the reversed set, whose entry k holds glyph n - 1 - k.
bool LabelCalculatorNew::CheckGlyphSpacing(const LineLabelItem& item, const std::vector<vitrel::Vector3f>& points,
                                           bool reversed, bool tolerant) {
  const int32_t n = std::min(item.Glyphs().Count(), static_cast<int32_t>(points.size()));
  auto sizeOf = [&](int32_t k) {
    const vitrel::Vector2f size = GlyphSize(item, reversed ? n - 1 - k : k);
    // In a stacked name the glyphs follow each other by height, not by width.
    return item.vertical ? size.y : size.x;
  };
  for (int32_t k = 1; k < n; ++k) {
    const float r = Distance2D(points[static_cast<size_t>(k)], points[static_cast<size_t>(k - 1)]);
    const float s = sizeOf(k);
    const float sp = sizeOf(k - 1);
    // Two glyphs of 20 need 20 - 4 = 16 pixels between centres; sizes of 10 and 30 need 20 - 6 =
    // 14.
    const float t = (s + sp) / 2.0f - std::max(s, sp) / kSpacingShrink;
    if (!tolerant) {
      if (r < t) return false;
      continue;
    }
    if (r < t - kLineLabelShownOverlapTolerance) return false;
    // A shortfall within the tolerance is accepted only while the label is shown. This hysteresis
    // keeps a visible name from flickering when its spacing hovers around the limit.
    if (t > r && item.Anchors().collisionState != veld::kLineCollisionShown) return false;
  }
  return true;
}

// Margin around a glyph in pixels, 0 while no glyph sink exists. The metric form grows with the
// font size and is at least 1: a factor of 2 at size 48 gives 0.5 x 2 x 48 x 5 / 48 = 5. The other
// form is the larger of the factor and half the border.
float LabelCalculatorNew::GlyphMargin(vitrel::Framework* framework, const LineLabelItem& item, bool metricMargin) {
  if (veld::GetLineLabelGlyphSink(framework) == nullptr) return 0.0f;
  const float factor = ParamFloat(framework, kFloatParamGlyphMargin);
  if (metricMargin) {
    return std::max(0.5f * factor * static_cast<float>(item.GetFontSize()) * kMetricMarginScale, kMetricMarginMin);
  }
  return std::max(factor, item.Style().borderWidth / 2.0f);
}

// Finds the group by address: the anchor has to point into the group's own array, and a copy of an
// anchor yields null even if its values are equal.
const veld::RoadLabelAnchorGroup* LabelCalculatorNew::GroupOf(const LineLabelItem& item,
                                                              const veld::RoadLabelAnchor* anchor) {
  const veld::RoadLabelAnchorSetRef& set = item.Anchors().anchorSet;
  if (!set || anchor == nullptr) return nullptr;
  for (int32_t g = 0; g < static_cast<int32_t>(set->GroupCount()); ++g) {
    const veld::RoadLabelAnchorGroup* group = set->GroupByIndex(g);
    if (group == nullptr || group->anchors.empty()) continue;
    if (anchor >= group->anchors.data() && anchor < group->anchors.data() + group->anchors.size()) return group;
  }
  return nullptr;
}

namespace {

// A walk along the projected road line from an anchor in one direction. A
// walk can go on to a farther glyph from where it placed the last one: it
// then passes the same points as a walk from the anchor would.
struct GlyphWalk {
  int32_t dir = 1;
  // Polyline index of the point reached last. The walk moves it by dir before reading the next
  // point.
  int32_t index = 0;
  // Pixels from the anchor to prevScreen. The segment from prevScreen to curScreen is not
  // included; its length is in lastSegment, and a target is found once it is less than the sum of
  // the two.
  float travelled = 0.0f;
  float lastSegment = 0.0f;
  // Starts below any distance, since targets are absolute values.
  float lastTarget = -1.0f;
  vitrel::Vector3f prevScreen;
  vitrel::Vector3f curScreen;
  // Position of curScreen relative to the item's origin, from which a point that does not project
  // is approached.
  vitrel::Vector3f curWorld;
  // The walk ended past the line's end or at a point behind the camera.
  bool ended = false;
  bool started = false;
};

void StartWalk(GlyphWalk& walk, const veld::RoadLabelAnchor& anchor, const vitrel::Vector3f& anchorScreen,
               int32_t dir) {
  walk = GlyphWalk();
  walk.dir = dir;
  // The first step must land on the end of the anchor's own segment. For an anchor on segment 3,
  // between points 3 and 4, a forward walk starts at 3 and first reads 4; a backward walk starts
  // at 4 and first reads 3.
  walk.index = anchor.segment + (dir == -1 ? 1 : 0);
  walk.prevScreen = anchorScreen;
  walk.curScreen = anchorScreen;
  walk.curWorld = anchor.point;
  walk.started = true;
}

// Goes on to `target` pixels from the anchor.
bool WalkTo(GlyphWalk& walk, LineLabelItem* item, const veld::RoadLabelPolyline& polyline,
            const LinePlacementProjector& projector, float pixelToWorld, float target, vitrel::Vector3f& worldOut,
            vitrel::Vector3f& screenOut) {
  const int32_t count = polyline.PointCount();
  const double originX = item->world_x;
  const double originY = item->world_y;
  walk.lastTarget = target;
  // Steps on until the target lies inside the current segment. With points 30 and 80 pixels from
  // the anchor and a target of 50, the first segment is passed (travelled = 30) and the loop stops
  // in the second, 50 pixels long; t is then (50 - 30) / 50 = 0.4.
  while (target >= walk.travelled + walk.lastSegment) {
    walk.travelled += walk.lastSegment;
    walk.lastSegment = 0.0f;
    walk.index += walk.dir;
    if (walk.index < 0 || walk.index >= count) {
      // An ended walk cannot be continued, because its index and travelled distance have moved on
      // without a new point. The caller has to start again from the anchor.
      walk.ended = true;
      // Only a focused mountain label may run past the end of its line; for other labels the
      // placement fails here.
      if (!(item->IsMountain() && item->Options().focus)) return false;
      vitrel::Vector3f direction = walk.curScreen - walk.prevScreen;
      // Depth is dropped so that the normalised direction measures pixels on the screen.
      direction.z = 0.0f;
      vitrel::Vector3f::Normalize(direction);
      screenOut = walk.curScreen + direction * (kMountainExtension * target);
      worldOut = ScreenToLabelWorld(projector, screenOut, originX, originY);
      return true;
    }
    const vitrel::Vector3f world = IntegerPoint(polyline, walk.index);
    vitrel::Vector3f screen;
    if (!ProjectAnchorPoint(projector, world, originX, originY, screen)) {
      walk.ended = true;
      // The point lies behind the camera: approach it from the walk's
      // current point until a point projects, and put the glyph the
      // remaining pixels along that direction.
      const vitrel::Vector3f delta = world - walk.curWorld;
      const float g = sqrtf(delta.x * delta.x + delta.y * delta.y + delta.z * delta.z);
      const float h = target - walk.travelled;
      // Goes on only if the remaining stretch of road is longer than the remaining pixels would be
      // in world units: at 2 units per pixel and 30 pixels to go, it must exceed 60 units.
      if (g > pixelToWorld * h) {
        for (float fraction : kApproachFractions) {
          // Not truncated to integers: the finer fractions are shorter than
          // one world unit.
          const vitrel::Vector3f step = walk.curWorld + delta * fraction;
          const vitrel::Vector3d stepWorld(originX + step.x, originY + step.y, step.z);
          vitrel::Vector3f near;
          // A share that still does not project is skipped for the next, finer one, which lies
          // closer to the last good point.
          if (!projector.WorldToScreen(near, stepWorld)) continue;
          vitrel::Vector3f direction = near - walk.curScreen;
          direction.z = 0.0f;
          vitrel::Vector3f::Normalize(direction);
          screenOut = walk.curScreen + direction * h;
          worldOut = ScreenToLabelWorld(projector, screenOut, originX, originY);
          return true;
        }
      }
      LABEL_LOGI(kTagLabelCalc, "[this=%p]screenToWorld failed dir:%d\n", static_cast<void*>(item), walk.dir);
      return false;
    }
    // The order matters: the length is taken between the old and the new point before curScreen is
    // replaced.
    walk.lastSegment = Distance2D(walk.curScreen, screen);
    walk.prevScreen = walk.curScreen;
    walk.curScreen = screen;
    walk.curWorld = world;
  }
  // The clamp below keeps rounding from putting a glyph outside its segment.
  float t = fabsf(walk.lastSegment) <= kSegmentEpsilon ? 1.0f : (target - walk.travelled) / walk.lastSegment;
  t = std::min(std::max(t, 0.0f), 1.0f);
  screenOut = Lerp(walk.prevScreen, walk.curScreen, t);
  worldOut = ScreenToLabelWorld(projector, screenOut, originX, originY);
  return true;
}

}  // namespace

// Places a single glyph with a fresh walk. The sign of distance picks the direction, 0 counting as
// forward, and scale stretches the distance in pixels. PlaceAnAnchor is cheaper for a whole name,
// as it reuses its walks.
bool LabelCalculatorNew::PlaceGlyphAlongLine(LineLabelItem* item, const veld::RoadLabelAnchorGroup* group,
                                             const veld::RoadLabelAnchor* anchor, vitrel::Framework* framework,
                                             vitrel::Camera* camera, const vitrel::Vector3f& anchorScreen,
                                             float distance, vitrel::Vector3f& worldOut, vitrel::Vector3f& screenOut,
                                             float scale) {
  (void)framework;
  if (item == nullptr || group == nullptr || anchor == nullptr || camera == nullptr) return false;
  if (group->polyline.PointCount() < 1) return false;
  GlyphWalk walk;
  StartWalk(walk, *anchor, anchorScreen, distance >= 0.0f ? 1 : -1);
  const LinePlacementProjector projector(camera);
  return WalkTo(walk, item, group->polyline, projector, ReadLineLabelCameraValues(camera).pixelToWorld,
                fabsf(distance) * scale, worldOut, screenOut);
}

// Places all glyphs of a name around one anchor into the current or the candidate set, then tests
// the result. The glyph offsets must have been computed before. A false return can leave the set
// partly rewritten, so its points must not be used after a failure.
bool LabelCalculatorNew::PlaceAnAnchor(vitrel::Framework* framework, vitrel::Camera* camera, LineLabelItem* item,
                                       const veld::RoadLabelAnchorGroup* group, const veld::RoadLabelAnchor* anchor,
                                       bool toCurrent) {
  if (item == nullptr || anchor == nullptr || group == nullptr) return false;
  if (camera == nullptr) return false;
  const LinePlacementProjector projector(camera);
  vitrel::Vector3f anchorScreen;
  // If the anchor itself does not project there is no starting point for either side.
  if (!ProjectAnchorPoint(projector, anchor->point, item->world_x, item->world_y, anchorScreen)) return false;
  const int32_t n = item->Glyphs().Count();
  const float pixelToWorld = ReadLineLabelCameraValues(camera).pixelToWorld;
  // Per-glyph labels measure their length from their glyph offsets, which
  // the layout check computed from the text metrics.
  float length = 0.0f;
  if (item->Options().perGlyphMetrics) {
    if (n >= 1 && IsFinitePositive(pixelToWorld) && static_cast<int32_t>(item->Glyphs().glyphOffsets.size()) == n) {
      // From the centre of the first glyph to that of the last, plus half a glyph at both ends,
      // turned into world units.
      length = (item->Glyphs().glyphOffsets[static_cast<size_t>(n - 1)].x - item->Glyphs().glyphOffsets[0].x +
                GlyphSize(*item, 0).x / 2.0f + GlyphSize(*item, n - 1).x / 2.0f) *
               pixelToWorld;
    }
  } else {
    length = LabelLength(*item, false, pixelToWorld);
  }
  if (!(length > 0.0f) || static_cast<int32_t>(item->Glyphs().glyphOffsets.size()) != n) return false;
  veld::LineGlyphPlacement& set = toCurrent ? item->Glyphs().currentSet : item->Glyphs().candidateSet;
  if (static_cast<int32_t>(set.screenPoints.size()) != n || static_cast<int32_t>(set.worldOffsets.size()) != n) {
    return false;
  }
  // Any scale and fade left from an earlier placement are reset before walking, so they stay reset
  // even if a later step fails.
  item->SetLayoutScale(1.0f);
  item->placementAlpha = 1.0f;

  if (group->polyline.PointCount() < 1 || camera == nullptr) return false;
  // Each side of the anchor is walked once: the glyphs of a side lie at
  // growing distances, so every walk goes on from the glyph before.
  auto placeAll = [&](const std::vector<vitrel::Vector2f>& offsets, std::vector<vitrel::Vector3f>* worlds,
                      std::vector<vitrel::Vector3f>& screens) {
    // One walk per direction. They belong to a single call of placeAll, so the reversed layout
    // starts its own.
    GlyphWalk forward;
    GlyphWalk backward;
    vitrel::Vector3f world;
    auto place = [&](int32_t i) {
      const float distance = offsets[static_cast<size_t>(i)].x;
      const int32_t dir = distance >= 0.0f ? 1 : -1;
      GlyphWalk& walk = dir > 0 ? forward : backward;
      const float target = fabsf(distance);
      // A walk only goes outwards: a target nearer than the previous one, like an ended walk,
      // needs a new start at the anchor.
      if (!walk.started || walk.ended || target < walk.lastTarget) StartWalk(walk, *anchor, anchorScreen, dir);
      if (!WalkTo(walk, item, group->polyline, projector, pixelToWorld, target, world,
                  screens[static_cast<size_t>(i)])) {
        return false;
      }
      if (worlds != nullptr) (*worlds)[static_cast<size_t>(i)] = world;
      return true;
    };
    // Outwards from the middle: the forward side in text order, the
    // backward side against it.
    int32_t firstForward = 0;
    while (firstForward < n && offsets[static_cast<size_t>(firstForward)].x < 0.0f) ++firstForward;
    for (int32_t i = firstForward; i < n; ++i) {
      if (!place(i)) return false;
    }
    // Runs from the glyph next to the anchor back to the first one, so that the distances grow and
    // the backward walk can be reused.
    for (int32_t i = firstForward - 1; i >= 0; --i) {
      if (!place(i)) return false;
    }
    return true;
  };
  if (!placeAll(item->Glyphs().glyphOffsets, &set.worldOffsets, set.screenPoints)) return false;
  const bool metrics = item->Options().perGlyphMetrics &&
                       static_cast<int32_t>(item->Glyphs().glyphOffsetsReversed.size()) == n &&
                       static_cast<int32_t>(set.screenPointsReversed.size()) == n;
  if (metrics) {
    // No world offsets are kept for the reversed layout; BuildCandidateBoxes works them out from
    // the screen points when it needs them.
    if (!placeAll(item->Glyphs().glyphOffsetsReversed, nullptr, set.screenPointsReversed)) return false;
    set.hasReversedScreenPoints = true;
  }

  // Has to precede the spacing tests, which choose between glyph width and height by the vertical
  // flag set here.
  ComputeGlyphAngles(*item, toCurrent);
  // The relaxed spacing applies only to the anchor the label currently uses, compared by address.
  const bool tolerant = anchor == item->Anchors().AnchorOf(item->Anchors().currentAnchor);
  if (!CheckGlyphSpacing(*item, set.screenPoints, false, tolerant)) return false;
  if (metrics && !CheckGlyphSpacing(*item, set.screenPointsReversed, true, tolerant)) return false;
  const float d = length / pixelToWorld / static_cast<float>(n);
  if (d < 0.0f) {
    LABEL_LOGI(veld::kLabelLogTagLabel,
               "[this=%p]i18n:%d isMountain:%d isFocus:%d textScaleExt:%d textScale:%f textNameScale:%f "
               "labelLength:%f pixelToWorld:%f glyphs:%d",
               static_cast<void*>(item), item->Options().perGlyphMetrics ? 1 : 0, item->IsMountain() ? 1 : 0,
               item->Options().focus ? 1 : 0, ParamBool(framework, kBoolParamTextScaleExt) ? 1 : 0,
               static_cast<double>(ParamFloat(framework, kFloatParamTextScale)),
               static_cast<double>(ParamFloat(framework, kFloatParamTextNameScale)), static_cast<double>(length),
               static_cast<double>(pixelToWorld), n);
  }
  // A placement into the current set is done at this point; only candidates must also pass the
  // limit on the turn between glyphs.
  if (toCurrent) return true;
  return LabelHelper::CheckSmoothness(set.screenPoints.data(), n, d, veld::kLabelMaxTurnRadians);
}

// Builds one turned box in screen pixels per glyph of the current set. It reads the item's flipped
// and vertical flags, so the current set must be the one whose angles were computed last.
// glyphBoxes keeps its size, and entries beyond the glyphs handled here are not touched.
void LabelCalculatorNew::BuildGlyphBoxes(LineLabelItem* item, vitrel::Camera* camera, bool i18n, float margin) {
  if (item == nullptr) return;
  // Both arrays are refilled in step with the boxes: entry i of each belongs to box i.
  item->Glyphs().glyphBoxSizes.clear();
  item->Glyphs().glyphBoxAcross.clear();
  const int32_t n = std::min({item->Glyphs().Count(), static_cast<int32_t>(item->Glyphs().glyphBoxes.size()),
                              static_cast<int32_t>(item->Glyphs().currentSet.screenPoints.size())});
  float scale = 1.0f;
  const bool stored = item->label_type == veld::kLineLabelTypeStoredGlyphs && !i18n;
  // The layout scale applies only under a tilted camera, and not to stored glyphs unless i18n is
  // set.
  if (ReadLineLabelCameraValues(camera).pitchDegrees > 0.0f && !stored) scale = item->GetLayoutScale();
  if (!(scale > 0.0f)) scale = 1.0f;
  float stateOffset = item->vertical ? kVerticalBoxTurn : 0.0f;
  if (item->flipped) stateOffset = item->vertical ? kFlippedVerticalBoxTurn : kFlippedBoxTurn;
  const veld::LineGlyphPlacement& set = item->Glyphs().currentSet;
  const bool useReversed = item->flipped && i18n && set.screenPointsReversed.size() == set.screenPoints.size();
  // A flipped label reads against its line: box i stands at the point of
  // glyph n - 1 - i. Its glyph is glyph i on the glyph-count cells; with
  // per-glyph metrics the reversed placement put glyph n - 1 - i at entry
  // i of its arrays.
  item->Glyphs().glyphBoxesReversed = useReversed;
  for (int32_t i = 0; i < n; ++i) {
    // Example with 5 glyphs, flipped, box 0: on fixed cells glyph 0 stands at point 4; with the
    // reversed arrays glyph 4 is taken from their entry 0.
    const int32_t point = item->flipped ? n - 1 - i : i;
    const int32_t g = useReversed ? n - 1 - i : i;
    const vitrel::Vector2f size = GlyphSize(*item, g);
    const vitrel::Vector3f& p =
        useReversed ? set.screenPointsReversed[static_cast<size_t>(i)] : set.screenPoints[static_cast<size_t>(point)];
    const float glyphAngle =
        useReversed ? set.anglesReversed[static_cast<size_t>(i)] : set.angles[static_cast<size_t>(point)];
    const float across = useReversed && static_cast<size_t>(i) < item->Glyphs().glyphOffsetsReversed.size()
                             ? item->Glyphs().glyphOffsetsReversed[static_cast<size_t>(i)].y
                             : item->Glyphs().glyphOffsets[static_cast<size_t>(point)].y;
    // The margin is added on both sides in pixels and is not scaled with the glyph.
    const float w = 2.0f * margin + size.x * scale;
    const float h = 2.0f * margin + size.y * scale;
    float angle = glyphAngle + stateOffset;
    const uint16_t c = static_cast<size_t>(g) < item->Glyphs().glyphRecords.size() &&
                               item->Glyphs().glyphRecords[static_cast<size_t>(g)].character.count() > 0
                           ? item->Glyphs().glyphRecords[static_cast<size_t>(g)].character.firstUnit()
                           : 0;
    // Takes back the quarter turn of a stacked name, so a parenthesis follows the column and
    // encloses the text.
    if (item->vertical && IsParenthesis(c)) angle += kParenTurn;
    // Radians of the opposite turn: st is minus the sine and ct the cosine of the angle. The two
    // vectors below then point along the glyph's width and down its height in a space where y
    // grows downwards.
    const double t = (360.0 - static_cast<double>(angle)) / kRadToDeg;
    const float st = static_cast<float>(sin(t));
    const float ct = static_cast<float>(cos(t));
    const vitrel::Vector3f centre(p.x + across * st, p.y + across * ct, 0.0f);
    const vitrel::Vector3f u(w / 2.0f * ct, -w / 2.0f * st, 0.0f);
    const vitrel::Vector3f v(h / 2.0f * st, h / 2.0f * ct, 0.0f);
    veld::LineGlyphBox& box = item->Glyphs().glyphBoxes[static_cast<size_t>(i)];
    // Corner order is top left, top right, bottom left, bottom right of the unturned glyph. At
    // angle 0 a box of 20 by 30 centred on (100, 100) has (90, 85), (110, 85), (90, 115), (110,
    // 115).
    box.corners[0] = centre - u - v;
    box.corners[1] = centre + u - v;
    box.corners[2] = centre - u + v;
    box.corners[3] = centre + u + v;
    item->Glyphs().glyphBoxSizes.push_back(vitrel::Vector2f{size.x * scale, size.y * scale});
    item->Glyphs().glyphBoxAcross.push_back(across);
  }
}

// Places the name at the anchor and returns one screen-aligned box per glyph, with its position in
// world coordinates and its size in pixels. If layout or placement fails, the caller's list keeps
// its old contents.
bool LabelCalculatorNew::BuildCandidateBoxes(vitrel::Framework* framework, vitrel::Camera* camera, LineLabelItem* item,
                                             const veld::RoadLabelAnchor* anchor,
                                             std::vector<veld::LabelCandidatePoint>* boxes, bool toCurrent) {
  if (item == nullptr || anchor == nullptr || boxes == nullptr) return false;
  // Must run first: it prepares the glyph offsets that the placement below depends on.
  if (!LineLabelStyler::CheckLayout(framework, camera, *item)) return false;
  const int32_t n = item->Glyphs().Count();
  if (n < 2) return false;
  veld::LineGlyphPlacement& set = toCurrent ? item->Glyphs().currentSet : item->Glyphs().candidateSet;
  // Stored glyphs bring their own world offsets, so they are only projected again. No walk takes
  // place, and the angles and flags stay as they were.
  if (item->label_type == veld::kLineLabelTypeStoredGlyphs) {
    const bool globe =
        item->Options().pass.taken ? item->Options().pass.globe : ParamBool(framework, kBoolParamGlobeMode);
    for (int32_t i = 0; i < n; ++i) {
      const vitrel::Vector3f& w = set.worldOffsets[static_cast<size_t>(i)];
      const vitrel::Vector3d world(item->world_x + w.x, item->world_y + w.y, w.z);
      if (!ProjectWorldPoint(camera, world, set.screenPoints[static_cast<size_t>(i)], globe, true)) return false;
    }
  } else if (!PlaceAnAnchor(framework, camera, item, GroupOf(*item, anchor), anchor, toCurrent)) {
    return false;
  }
  boxes->clear();
  const uint16_t* text = item->GetText();
  int32_t chars = 0;
  while (text != nullptr && text[chars] != 0) ++chars;
  // Glyphs of the text laid out whole stand for all its units.
  if (item->Glyphs().VisualGlyphCount() == static_cast<size_t>(n)) chars = n;
  // A text with more units than glyphs succeeds with an empty list, so a true result does not
  // guarantee any boxes.
  if (n < chars) return true;
  const bool reversed = item->flipped && item->kind == kLineLabelKindLine && item->Options().perGlyphMetrics &&
                        set.hasReversedScreenPoints;
  const float layoutScale = item->GetLayoutScale();
  // A candidate box covers what its glyph draws: the glyph and the halo
  // around it (the drawn glyph box's margin on either side), and never less
  // than the fixed growth. Boxes that leave the halo out let two parallel
  // names close enough to touch both be placed, one's halo over the other.
  const float margin = item->Options().pass.taken ? item->Options().pass.glyphMargin : GlyphMargin(framework, *item);
  // Total growth over both sides: a margin of 3 adds at least 6 pixels to the width and to the
  // height.
  const float grow = std::max(2.0f * margin, static_cast<float>(kLineLabelCandidateBoxGrowth));
  // Each box covers its glyph as drawn (BuildGlyphBoxes): a flipped label
  // draws glyph i at the point of glyph n - 1 - i, a glyph is moved off
  // the line by its across offset (an emoji or a space sits below or above
  // the letters' middle), and the box is the screen-aligned bounds of the
  // glyph turned along the line.
  float stateOffset = item->vertical ? kVerticalBoxTurn : 0.0f;
  if (item->flipped) stateOffset = item->vertical ? kFlippedVerticalBoxTurn : kFlippedBoxTurn;
  const size_t count = static_cast<size_t>(n);
  // Checks the sizes of all arrays that the turned form indexes. If one does not fit, the boxes
  // stay unturned, at the plain glyph points.
  const bool asDrawn = chars == n && set.angles.size() == count && set.screenPoints.size() == count &&
                       item->Glyphs().glyphOffsets.size() >= count &&
                       (!reversed || (set.anglesReversed.size() == count && set.screenPointsReversed.size() == count &&
                                      item->Glyphs().glyphOffsetsReversed.size() >= count));
  for (int32_t i = 0; i < chars; ++i) {
    vitrel::Vector3f point = set.worldOffsets[static_cast<size_t>(i)];
    const int32_t glyph = reversed ? n - 1 - i : i;
    // The reversed arrays are already in reading order; on fixed cells a flipped name is read from
    // the far end instead.
    const size_t at = static_cast<size_t>(!reversed && item->flipped && asDrawn ? n - 1 - i : i);
    const vitrel::Vector2f size = GlyphSize(*item, glyph);
    const float along = size.x * layoutScale + grow;
    const float up = size.y * layoutScale + grow;
    float width = along;
    float height = up;
    if (reversed) {
      point = ScreenToLabelWorld(camera, set.screenPointsReversed[at], item->world_x, item->world_y);
    } else {
      point = set.worldOffsets[at];
    }
    if (asDrawn) {
      const float across = reversed ? item->Glyphs().glyphOffsetsReversed[at].y : item->Glyphs().glyphOffsets[at].y;
      float angle = (reversed ? set.anglesReversed[at] : set.angles[at]) + stateOffset;
      const std::vector<veld::LineGlyphRecord>& records = item->Glyphs().glyphRecords;
      const size_t g = static_cast<size_t>(glyph);
      if (item->vertical && g < records.size() && records[g].character.count() > 0 &&
          IsParenthesis(records[g].character.firstUnit()))
        angle += kParenTurn;
      const double t = (360.0 - static_cast<double>(angle)) / kRadToDeg;
      const float st = static_cast<float>(sin(t));
      const float ct = static_cast<float>(cos(t));
      if (fabsf(across) > kLineLabelAcrossEpsilonPx) {
        const vitrel::Vector3f& p = reversed ? set.screenPointsReversed[at] : set.screenPoints[at];
        // The move across the line is made in pixels and then taken back to the ground, so it has
        // the drawn size at any tilt.
        point = ScreenToLabelWorld(camera, vitrel::Vector3f(p.x + across * st, p.y + across * ct, p.z), item->world_x,
                                   item->world_y);
      }
      // Bounds of a turned rectangle: 40 by 20 becomes 20 by 40 at 90 degrees, and about 42.4 on
      // both sides at 45 degrees.
      width = fabsf(along * ct) + fabsf(up * st);
      height = fabsf(along * st) + fabsf(up * ct);
    }
    veld::LabelCandidatePoint box;
    box.x = item->world_x + static_cast<int32_t>(point.x);
    box.y = item->world_y + static_cast<int32_t>(point.y);
    box.z = point.z;
    // Rounded up, so the stored box is never smaller than the bounds computed above.
    box.width = static_cast<int32_t>(ceilf(width));
    box.height = static_cast<int32_t>(ceilf(height));
    boxes->push_back(box);
  }
  return true;
}

// Rebuilds the boxes for the current anchor on each call. This places the current set again, with
// the flags, layout scale and alpha that go with it, so the test changes the item. A label without
// a current anchor is not hit.
bool LabelCalculatorNew::HitTest(vitrel::Framework* framework, vitrel::Camera* camera, LineLabelItem* item, float x,
                                 float y) {
  if (item == nullptr || camera == nullptr) return false;
  std::vector<veld::LabelCandidatePoint> boxes;
  if (!BuildCandidateBoxes(framework, camera, item, item->Anchors().AnchorOf(item->Anchors().currentAnchor), &boxes,
                           true)) {
    return false;
  }
  for (const veld::LabelCandidatePoint& box : boxes) {
    vitrel::Vector3f s;
    // A glyph that does not project cannot be hit, but the others are still tested.
    if (!camera->WorldToScreen(s, vitrel::Vector3d(box.x, box.y, box.z), true)) continue;
    const float dy = y - (s.y - kLineLabelHitMargin);
    const float dx = x - (s.x - kLineLabelHitMargin);
    if (dy >= 0.0f && dy <= static_cast<float>(box.height) + 2.0f * kLineLabelHitMargin && dx >= 0.0f &&
        dx <= static_cast<float>(box.width) + 2.0f * kLineLabelHitMargin) {
      return true;
    }
  }
  return false;
}

// Compares the on-screen distance between glyph index and its neighbour under two cameras and
// returns it as a scale of at most 1. scale is both input and output: its old value stands when
// the distance cannot be measured. A false return means the glyph would become too small; scale
// may already have been changed by then.
bool LabelCalculatorNew::CheckGlyphScale(vitrel::Camera* camera1, vitrel::Camera* camera2, LineLabelItem* item,
                                         veld::LineGlyphRecord* record, int32_t index, float* scale) {
  if (camera1 == nullptr || camera2 == nullptr || item == nullptr || scale == nullptr) return false;
  const int32_t n =
      std::min(item->Glyphs().Count(), static_cast<int32_t>(item->Glyphs().currentSet.worldOffsets.size()));
  if (n < 2 || index < 0 || index >= n) return false;
  // The last glyph has no successor and uses the one before: with 5 glyphs, index 4 compares 3 and
  // 4.
  const int32_t a = index == n - 1 ? index - 1 : index;
  const int32_t b = a + 1;
  vitrel::Vector3f first[2];
  vitrel::Vector3f second[2];
  bool projected = true;
  const int32_t pair[2] = {a, b};
  for (int32_t k = 0; k < 2; ++k) {
    const vitrel::Vector3f& w = item->Glyphs().currentSet.worldOffsets[static_cast<size_t>(pair[k])];
    // The local position comes from the first camera and is given to both, so only their
    // projections differ and not their origins.
    vitrel::Vector3f local = camera1->WorldToLocal(item->world_x + w.x, item->world_y + w.y, w.z);
    local.y *= kGlyphScaleFlatten;
    // The call stands before the &&, so both cameras are evaluated even after an earlier failure.
    projected = camera1->LocalToScreen(first[k], local, true) && projected;
    projected = camera2->LocalToScreen(second[k], local, true) && projected;
  }
  const float d1 = projected ? Distance2D(first[0], first[1]) : 0.0f;
  const float d2 = projected ? Distance2D(second[0], second[1]) : 0.0f;
  float r = *scale;
  if (d1 > 0.0f && d2 > 0.0f) {
    // Example: 30 pixels under the first camera and 40 under the second give 0.75.
    r = d1 / d2;
    *scale = r;
  }
  if (r < 1.0f && record != nullptr && record->perspectiveFlag) {
    // A record's reference length of 0 or less gives no ratio: it fails.
    if (!(record->referenceLength > 0.0f)) return false;
    // Replaces the ratio of the cameras by the pixel distance in the current set relative to the
    // record's reference length. This happens only for a glyph that would shrink and whose record
    // asks for it.
    r = Distance2D(item->Glyphs().currentSet.screenPoints[static_cast<size_t>(a)],
                   item->Glyphs().currentSet.screenPoints[static_cast<size_t>(b)]) /
        record->referenceLength;
    if (r < kGlyphScaleRecordMin) return false;
    r = std::min(kGlyphScaleRecordGrowth * r, 1.0f);
  }
  if (r < kGlyphScaleMin) return false;
  *scale = std::min(r, 1.0f);
  return true;
}

}  // namespace veld
