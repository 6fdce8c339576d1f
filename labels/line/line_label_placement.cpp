#include "labels/line/line_label_placement.h"

#include <math.h>

#include <algorithm>

#include "labels/geometry/label_helper.h"
#include "labels/keys/label_log.h"
#include "map_base/core/camera/map_core_camera.h"
#include "qtk/geo_converter.h"
#include "render/base/parameter_table.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/math/camera.h"

namespace {

constexpr char kTagLabelCalc[] = "label.calc";
constexpr double kTwoPi = 6.283185307179586;
constexpr double kRadToDeg = 57.295779513082195;
constexpr float kSegmentEpsilon = 1e-8f;
constexpr float kApproachFractions[kLineLabelApproachSteps] = {0.1f, 0.01f, 0.001f, 0.0001f, 0.00001f};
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

bool IsFinitePositive(float value) { return isfinite(value) && value > 0.0f; }

float ParamFloat(vitrel::Framework* framework, int32_t id) {
  vitrel::StateMachine* states = framework != nullptr ? framework->GetStateMachine() : nullptr;
  return states != nullptr ? vitrel::ParameterTable(states).GetFloat(id) : 0.0f;
}

bool ParamBool(vitrel::Framework* framework, int32_t id) {
  vitrel::StateMachine* states = framework != nullptr ? framework->GetStateMachine() : nullptr;
  return states != nullptr && states->GetBool(id);
}

// Angle of (dx, dy) in degrees, 0..360.
float AngleDegrees(float dx, float dy) {
  double a = atan2(static_cast<double>(dy), static_cast<double>(dx));
  if (a < 0.0) a += kTwoPi;
  return static_cast<float>(a * kRadToDeg);
}

float Distance2D(const vitrel::Vector3f& a, const vitrel::Vector3f& b) {
  const float dx = b.x - a.x;
  const float dy = b.y - a.y;
  return sqrtf(dx * dx + dy * dy);
}

vitrel::Vector3f Lerp(const vitrel::Vector3f& a, const vitrel::Vector3f& b, float t) {
  const double s = 1.0 - t;
  return vitrel::Vector3f(static_cast<float>(a.x * s + b.x * static_cast<double>(t)),
                          static_cast<float>(a.y * s + b.y * static_cast<double>(t)),
                          static_cast<float>(a.z * s + b.z * static_cast<double>(t)));
}

// A polyline point as the walk projects it: integers, z 0 for 2D lines.
vitrel::Vector3f IntegerPoint(const RoadLabelPolyline& polyline, int32_t index) {
  int32_t p[3] = {0, 0, 0};
  polyline.ReadPoint(index, p);
  return vitrel::Vector3f(static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2]));
}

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

bool IsParenthesis(uint16_t c) {
  return c == kFullWidthOpenParen || c == kFullWidthCloseParen || c == '(' || c == ')';
}

}  // namespace

void LineLabelPlacementSet::Allocate(int32_t n) {
  const size_t count = n > 0 ? static_cast<size_t>(n) : 0u;
  worldOffsets.assign(count, vitrel::Vector3f());
  reversedWorldOffsets.assign(count, vitrel::Vector3f());
  screenPoints.assign(count, vitrel::Vector3f());
  reversedScreenPoints.assign(count, vitrel::Vector3f());
  angles.assign(count, 0.0f);
  reversedAngles.assign(count, 0.0f);
}

void LineLabelLayout::Allocate(int32_t n) {
  const size_t count = n > 0 ? static_cast<size_t>(n) : 0u;
  forwardOffsets.assign(count, vitrel::Vector2f{0.0f, 0.0f});
  reversedOffsets.assign(count, vitrel::Vector2f{0.0f, 0.0f});
  glyphs.assign(count, LineGlyphInfo());
  current.Allocate(n);
  candidate.Allocate(n);
  LineGlyphBox zero;
  zero.fill(vitrel::Vector3f());
  boxes.assign(count, zero);
  boxSizes.clear();
  boxSizes.reserve(count);
}

LineLabelCameraValues ReadLineLabelCameraValues(const vitrel::Camera* camera) {
  LineLabelCameraValues values;
  const auto* map = dynamic_cast<const maco::MapCoreCamera*>(camera);
  if (map == nullptr) return values;
  values.pixelToWorld = map->GetPixelUnit();
  values.pitchDegrees = map->GetOrbitPitchDegrees();
  return values;
}

bool ProjectAnchorPoint(vitrel::Camera* camera, const vitrel::Vector3f& point, double originX, double originY,
                        vitrel::Vector3f& screenOut) {
  if (camera == nullptr) return false;
  const vitrel::Vector3d world(originX + static_cast<int32_t>(point.x), originY + static_cast<int32_t>(point.y),
                               point.z);
  return camera->WorldToScreen(screenOut, world, true);
}

vitrel::Vector3f ScreenToLabelWorld(vitrel::Camera* camera, const vitrel::Vector3f& screen, double originX,
                                    double originY) {
  vitrel::Vector3d world;
  camera->ScreenToWorld(world, vitrel::Vector2f{screen.x, screen.y}, 0.0f);
  return vitrel::Vector3f(static_cast<float>(world.x - originX), static_cast<float>(world.y - originY),
                          static_cast<float>(world.z));
}

double WrapWorldX(double x, double centreX) {
  return x - floor((x - centreX + kLabelWorldWidth / 2.0) / kLabelWorldWidth) * kLabelWorldWidth;
}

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

int32_t LabelCalculatorNew::LabelFontSize(const LineLabelTraits& label, int32_t glyphCount, bool mountainSize) {
  (void)glyphCount;
  float size = label.fontSize;
  if (mountainSize && label.mountain) {
    int32_t h = static_cast<int32_t>(2.0f * label.haloWidth + label.fontSize);
    const float s = label.wordSpacingPercent / 100.0f;
    if (fabsf(s) > kMountainSizeSpacingMin) {
      const int32_t l = static_cast<int32_t>(s * static_cast<float>(h) * kMountainSizeSpacingGrowth);
      if (l >= kLineLabelMinStretchedSize) h = l;
    }
    size = static_cast<float>(h);
  }
  if (!(size > 0.0f)) return 0;
  return std::min(static_cast<int32_t>(size), kLineLabelMaxFontSize);
}

float LabelCalculatorNew::LabelLength(const LineLabelTraits& label, int32_t glyphCount, bool mountainSize,
                                      float pixelToWorld) {
  // Every divisor and factor of the length is checked: a missing camera
  // ratio, no glyphs or no font size give no length rather than 0 x inf.
  if (!IsFinitePositive(pixelToWorld) || glyphCount < 1) return 0.0f;
  const int32_t size = LabelFontSize(label, glyphCount, mountainSize);
  if (size <= 0) return 0.0f;
  if (!label.perGlyphMetrics) return static_cast<float>(size * glyphCount) * pixelToWorld;
  if (!IsFinitePositive(label.fontOwnSize) || !(label.measuredTextWidth > 0.0f)) return 0.0f;
  return label.measuredTextWidth * (label.fontSize / label.fontOwnSize) * pixelToWorld;
}

bool LabelCalculatorNew::ComputeGlyphOffsets(const LineLabelTraits& label, LineLabelLayout& layout,
                                             float pixelToWorld, float glyphMargin) {
  const int32_t n = layout.Count();
  if (n < 1 || static_cast<int32_t>(layout.forwardOffsets.size()) != n) return false;
  const int32_t m = n / 2;
  if (label.perGlyphMetrics) {
    const int32_t size = LabelFontSize(label, n, true);
    if (size <= 0 || !IsFinitePositive(label.fontOwnSize)) return false;
    const float scale = static_cast<float>(size) / label.fontOwnSize;
    const float margin = label.engineMarginFlag ? glyphMargin : 0.0f;
    auto cellOf = [&](int32_t i) {
      const float a = layout.glyphs[static_cast<size_t>(i)].advance * scale;
      return i == 0 ? a + margin : a + 2.0f * margin;
    };
    auto extentOf = [&](int32_t i) {
      const float d = fabsf(layout.glyphs[static_cast<size_t>(i)].descent);
      return label.engineMarginFlag ? d : fabsf(fabsf(label.fontAscent) - d);
    };
    const float h0 = layout.glyphs[0].metricHeight;
    const float e0 = extentOf(0);
    auto acrossOf = [&](int32_t i) {
      const float hi = layout.glyphs[static_cast<size_t>(i)].metricHeight;
      return scale * ((h0 - hi) / 2.0f + (hi - extentOf(i)) - (h0 - e0));
    };
    // Entry k of `out` describes glyph glyphOf(k); cells side by side with
    // entry m centred at 0.
    auto lay = [&](std::vector<vitrel::Vector2f>& out, bool reversed) {
      auto glyphOf = [&](int32_t k) { return reversed ? n - 1 - k : k; };
      out[static_cast<size_t>(m)] = vitrel::Vector2f{0.0f, acrossOf(glyphOf(m))};
      for (int32_t k = m + 1; k < n; ++k) {
        const float x =
            out[static_cast<size_t>(k - 1)].x + cellOf(glyphOf(k - 1)) / 2.0f + cellOf(glyphOf(k)) / 2.0f;
        out[static_cast<size_t>(k)] = vitrel::Vector2f{x, acrossOf(glyphOf(k))};
      }
      for (int32_t k = m - 1; k >= 0; --k) {
        const float x =
            out[static_cast<size_t>(k + 1)].x - cellOf(glyphOf(k + 1)) / 2.0f - cellOf(glyphOf(k)) / 2.0f;
        out[static_cast<size_t>(k)] = vitrel::Vector2f{x, acrossOf(glyphOf(k))};
      }
    };
    lay(layout.forwardOffsets, false);
    lay(layout.reversedOffsets, true);
    return true;
  }
  float length = LabelLength(label, n, true, pixelToWorld);
  if (!(length > 0.0f)) return false;
  if (label.mountain) {
    float factor = label.anchorAvailableLength / length;
    factor = std::min(factor, label.mountainStretch + 1.0f);
    factor = std::max(factor, 1.0f);
    length *= factor;
  }
  const float step = length / pixelToWorld / static_cast<float>(n);
  const bool even = (n % 2) == 0;
  for (int32_t i = m; i < n; ++i) {
    const float k = static_cast<float>(i - m);
    layout.forwardOffsets[static_cast<size_t>(i)].x = even ? step / 2.0f + k * step : k * step;
  }
  for (int32_t i = m - 1; i >= 0; --i) {
    const float k = static_cast<float>(m - 1 - i);
    layout.forwardOffsets[static_cast<size_t>(i)].x = even ? -step / 2.0f - k * step : -(k + 1.0f) * step;
  }
  return true;
}

void LabelCalculatorNew::ComputeGlyphAngles(const LineLabelTraits& label, LineLabelLayout& layout, bool currentSet) {
  LineLabelPlacementSet& set = layout.Set(currentSet);
  const int32_t n = layout.Count();
  AnglesOf(set.screenPoints, n, set.angles);
  if (label.perGlyphMetrics) AnglesOf(set.reversedScreenPoints, n, set.reversedAngles);
  layout.flipped = false;
  layout.vertical = false;
  if (n < 2) return;
  const vitrel::Vector3f& first = set.screenPoints[0];
  const vitrel::Vector3f& last = set.screenPoints[static_cast<size_t>(n - 1)];
  const float f = AngleDegrees(last.x - first.x, last.y - first.y);
  if (label.perGlyphMetrics) {
    layout.flipped = f >= 90.0f && f < 270.0f;
    return;
  }
  layout.flipped = f >= 130.0f && f < 310.0f;
  layout.vertical = (f >= 50.0f && f < 130.0f) || (f >= 250.0f && f < 310.0f);
}

bool LabelCalculatorNew::CheckGlyphSpacing(const LineLabelTraits& label, const LineLabelLayout& layout,
                                           const std::vector<vitrel::Vector3f>& points, bool reversed,
                                           bool tolerant) {
  const int32_t n = std::min(layout.Count(), static_cast<int32_t>(points.size()));
  auto sizeOf = [&](int32_t k) {
    const LineGlyphInfo& g = layout.glyphs[static_cast<size_t>(reversed ? n - 1 - k : k)];
    return layout.vertical ? g.height : g.width;
  };
  for (int32_t k = 1; k < n; ++k) {
    const float r = Distance2D(points[static_cast<size_t>(k)], points[static_cast<size_t>(k - 1)]);
    const float s = sizeOf(k);
    const float sp = sizeOf(k - 1);
    const float t = (s + sp) / 2.0f - std::max(s, sp) / kSpacingShrink;
    if (!tolerant) {
      if (r < t) return false;
      continue;
    }
    if (r < t - kLineLabelShownOverlapTolerance) return false;
    if (t > r && label.collisionState != kLineLabelCollisionShown) return false;
  }
  return true;
}

float LabelCalculatorNew::GlyphMargin(vitrel::Framework* framework, const LineLabelTraits& label,
                                      bool hasTextBatch) {
  if (!hasTextBatch) return 0.0f;
  const float factor = ParamFloat(framework, kFloatParamGlyphMargin);
  if (label.engineMarginFlag) {
    return std::max(0.5f * factor * label.styleFontSize * kMetricMarginScale, kMetricMarginMin);
  }
  return std::max(factor, label.borderWidth / 2.0f);
}

bool LabelCalculatorNew::PlaceGlyphAlongLine(const LineLabelTraits& label, const RoadLabelAnchorGroup& group,
                                             const RoadLabelAnchor* anchor, vitrel::Camera* camera,
                                             float pixelToWorld, const vitrel::Vector3f& anchorScreen,
                                             float distance, vitrel::Vector3f& worldOut, vitrel::Vector3f& screenOut,
                                             float scale) {
  const RoadLabelPolyline& polyline = group.Polyline();
  if (anchor == nullptr || polyline.Count() < 1 || camera == nullptr) return false;
  const float target = fabsf(distance) * scale;
  const int32_t dir = distance >= 0.0f ? 1 : -1;
  int32_t index = anchor->segmentIndex + (dir == -1 ? 1 : 0);
  vitrel::Vector3f prevScreen = anchorScreen;
  vitrel::Vector3f curScreen = anchorScreen;
  vitrel::Vector3f curWorld = anchor->point;
  float travelled = 0.0f;
  float lastSegment = 0.0f;
  while (target >= travelled + lastSegment) {
    travelled += lastSegment;
    lastSegment = 0.0f;
    index += dir;
    if (index < 0 || index >= polyline.Count()) {
      if (!(label.mountain && label.focus)) return false;
      vitrel::Vector3f direction = curScreen - prevScreen;
      direction.z = 0.0f;
      vitrel::Vector3f::Normalize(direction);
      screenOut = curScreen + direction * (kMountainExtension * target);
      worldOut = ScreenToLabelWorld(camera, screenOut, label.originX, label.originY);
      return true;
    }
    const vitrel::Vector3f world = IntegerPoint(polyline, index);
    vitrel::Vector3f screen;
    if (!ProjectAnchorPoint(camera, world, label.originX, label.originY, screen)) {
      // The point lies behind the camera: approach it from the walk's
      // current point until a point projects, and put the glyph the
      // remaining pixels along that direction.
      const vitrel::Vector3f delta = world - curWorld;
      const float g = sqrtf(delta.x * delta.x + delta.y * delta.y + delta.z * delta.z);
      const float h = target - travelled;
      if (g > pixelToWorld * h) {
        for (float fraction : kApproachFractions) {
          // Not truncated to integers: the finer fractions are shorter than
          // one world unit.
          const vitrel::Vector3f step = curWorld + delta * fraction;
          vitrel::Vector3f near;
          const vitrel::Vector3d world(label.originX + step.x, label.originY + step.y, step.z);
          if (!camera->WorldToScreen(near, world, true)) continue;
          vitrel::Vector3f direction = near - curScreen;
          direction.z = 0.0f;
          vitrel::Vector3f::Normalize(direction);
          screenOut = curScreen + direction * h;
          worldOut = ScreenToLabelWorld(camera, screenOut, label.originX, label.originY);
          return true;
        }
      }
      LABEL_LOGI(kTagLabelCalc, "[this=%p]screenToWorld failed dir:%d\n", static_cast<const void*>(&label), dir);
      return false;
    }
    lastSegment = Distance2D(curScreen, screen);
    prevScreen = curScreen;
    curScreen = screen;
    curWorld = world;
  }
  float t = fabsf(lastSegment) <= kSegmentEpsilon ? 1.0f : (target - travelled) / lastSegment;
  t = std::min(std::max(t, 0.0f), 1.0f);
  screenOut = Lerp(prevScreen, curScreen, t);
  worldOut = ScreenToLabelWorld(camera, screenOut, label.originX, label.originY);
  return true;
}

bool LabelCalculatorNew::PlaceAnAnchor(vitrel::Framework* framework, vitrel::Camera* camera,
                                       const LineLabelTraits& label, LineLabelLayout& layout,
                                       const RoadLabelAnchorGroup& group, const RoadLabelAnchor* anchor,
                                       bool toCurrent, bool isCurrentAnchor) {
  if (anchor == nullptr) return false;
  vitrel::Vector3f anchorScreen;
  if (!ProjectAnchorPoint(camera, anchor->point, label.originX, label.originY, anchorScreen)) return false;
  const int32_t n = layout.Count();
  const float pixelToWorld = ReadLineLabelCameraValues(camera).pixelToWorld;
  const float length = LabelLength(label, n, false, pixelToWorld);
  if (!(length > 0.0f)) return false;
  layout.layoutScale = 1.0f;
  layout.placementAlpha = 1.0f;
  LineLabelPlacementSet& set = layout.Set(toCurrent);

  auto placeAll = [&](const std::vector<vitrel::Vector2f>& offsets, std::vector<vitrel::Vector3f>* worlds,
                      std::vector<vitrel::Vector3f>& screens) {
    vitrel::Vector3f world;
    auto place = [&](int32_t i) {
      if (!PlaceGlyphAlongLine(label, group, anchor, camera, pixelToWorld, anchorScreen,
                               offsets[static_cast<size_t>(i)].x, world, screens[static_cast<size_t>(i)], 1.0f)) {
        return false;
      }
      if (worlds != nullptr) (*worlds)[static_cast<size_t>(i)] = world;
      return true;
    };
    // The two ends first: most failures are found there.
    if (!place(0)) return false;
    if (n > 1 && !place(n - 1)) return false;
    for (int32_t i = 1; i < n - 1; ++i) {
      if (!place(i)) return false;
    }
    return true;
  };
  if (!placeAll(layout.forwardOffsets, &set.worldOffsets, set.screenPoints)) return false;
  if (label.perGlyphMetrics && !placeAll(layout.reversedOffsets, nullptr, set.reversedScreenPoints)) return false;

  ComputeGlyphAngles(label, layout, toCurrent);
  if (!CheckGlyphSpacing(label, layout, set.screenPoints, false, isCurrentAnchor)) return false;
  if (label.perGlyphMetrics && !CheckGlyphSpacing(label, layout, set.reversedScreenPoints, true, isCurrentAnchor)) {
    return false;
  }
  const float d = length / pixelToWorld / static_cast<float>(n);
  if (d < 0.0f) {
    LABEL_LOGI(veld::kLabelLogTagLabel,
               "[this=%p]i18n:%d isMountain:%d isFocus:%d textScaleExt:%d textScale:%f textNameScale:%f "
               "labelLength:%f pixelToWorld:%f glyphs:%d",
               static_cast<const void*>(&label), label.perGlyphMetrics ? 1 : 0, label.mountain ? 1 : 0,
               label.focus ? 1 : 0, ParamBool(framework, kBoolParamTextScaleExt) ? 1 : 0,
               static_cast<double>(ParamFloat(framework, kFloatParamTextScale)),
               static_cast<double>(ParamFloat(framework, kFloatParamTextNameScale)), static_cast<double>(length),
               static_cast<double>(pixelToWorld), n);
  }
  if (toCurrent) return true;
  return LabelHelper::CheckSmoothness(set.screenPoints.data(), n, d, kLineLabelMaxTurn);
}

void LabelCalculatorNew::BuildGlyphBoxes(const LineLabelTraits& label, LineLabelLayout& layout, float pitchDegrees,
                                         bool i18n, float margin) {
  layout.boxSizes.clear();
  const int32_t n = layout.Count();
  float scale = 1.0f;
  if (pitchDegrees > 0.0f && !(label.type == kLineLabelTypeStoredGlyphs && !i18n)) scale = layout.layoutScale;
  if (!(scale > 0.0f)) scale = 1.0f;
  float stateOffset = 0.0f;
  if (!layout.flipped) stateOffset = layout.vertical ? -90.0f : 0.0f;
  if (layout.flipped) stateOffset = layout.vertical ? 90.0f : 180.0f;
  const bool useReversed = layout.flipped && i18n;
  const LineLabelPlacementSet& set = layout.current;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t g = layout.flipped ? n - 1 - i : i;
    const LineGlyphInfo& glyph = layout.glyphs[static_cast<size_t>(g)];
    const vitrel::Vector3f& p =
        useReversed ? set.reversedScreenPoints[static_cast<size_t>(i)] : set.screenPoints[static_cast<size_t>(g)];
    const float glyphAngle =
        useReversed ? set.reversedAngles[static_cast<size_t>(i)] : set.angles[static_cast<size_t>(g)];
    const float across =
        useReversed ? layout.reversedOffsets[static_cast<size_t>(i)].y : layout.forwardOffsets[static_cast<size_t>(g)].y;
    const float w = 2.0f * margin + glyph.width * scale;
    const float h = 2.0f * margin + glyph.height * scale;
    float angle = glyphAngle + stateOffset;
    if (layout.vertical && IsParenthesis(glyph.character)) angle += kParenTurn;
    const double t = (360.0 - static_cast<double>(angle)) / kRadToDeg;
    const float st = static_cast<float>(sin(t));
    const float ct = static_cast<float>(cos(t));
    const vitrel::Vector3f centre(p.x + across * st, p.y + across * ct, 0.0f);
    const vitrel::Vector3f u(w / 2.0f * ct, -w / 2.0f * st, 0.0f);
    const vitrel::Vector3f v(h / 2.0f * st, h / 2.0f * ct, 0.0f);
    LineGlyphBox& box = layout.boxes[static_cast<size_t>(i)];
    box[0] = centre - u - v;
    box[1] = centre + u - v;
    box[2] = centre - u + v;
    box[3] = centre + u + v;
    layout.boxSizes.push_back(vitrel::Vector2f{glyph.width * scale, glyph.height * scale});
  }
}
