/*
 * Hands filled line and area records to the native options and overlays. ApplyPolylineRecord sends
 * its points through PolylineWorldPoints, which projects them to whole-number world coordinates
 * and can bend neighbouring pairs into curves; ApplyPolygonRecord projects outlines and holes
 * directly to doubles. Coordinates, z index, holes and segment starts go to the options, while
 * widths, colours, dashes and textures go to the overlay. Points, holes and the colour and texture
 * lists are replaced only when the record flags them. Nothing is kept here between calls.
 */
#include "jni/overlay/readers/line_area_handover.h"

#include <math.h>

#include <utility>

#include "OrvoCommon/gl_line_overlays.h"
#include "OrvoCommon/gl_overlay_constants.h"
#include "jni/values/jni_runtime.h"
#include "jni/values/sdk_fields.h"
#include "jni/values/sdk_utils.h"
#include "jni/values/shared_image.h"

namespace orvo_jni {

namespace {

// Turns a longitude difference in degrees into half that angle in radians: 90 degrees become pi/4.
constexpr double kDegreesToHalfRadians = kGeoPi / 180.0 / 2.0;

orvo_common::ColorF ColorOf(uint32_t argb) {
  RgbaFloats c;
  ArgbToRgbaFloats(argb, c);
  return orvo_common::ColorF{c.r, c.g, c.b, c.a};
}

orvo_common::ImageRef ImageOf(const TexturePair& texture) {
  if (texture.bitmap.isNull()) return nullptr;
  return importBitmap(texture.bitmap.get());
}

void AppendIfFinite(const LatLngValue& point, std::vector<WorldIntPoint>* out) {
  WorldIntPoint p;
  if (WorldIntPointOf(point, &p.x, &p.y)) out->push_back(p);
}

// The 11 points of the rational quadratic curve from p to q, bent toward
// the pole of their hemisphere as a great circle is on the map.
void AppendGeodesicSegment(const LatLngValue& p, const LatLngValue& q, std::vector<WorldIntPoint>* out) {
  qtk::geo::IntPoint from{}, to{}, middle{};
  // The midpoint is averaged in degrees and then projected, and its latitude picks the side of the
  // bend. If one of the three points cannot be projected, the whole segment is left out.
  const LatLngValue mid{(p.latitude + q.latitude) / 2.0, (p.longitude + q.longitude) / 2.0};
  if (!WorldIntPointOf(p, &from.x, &from.y) || !WorldIntPointOf(q, &to.x, &to.y) ||
      !WorldIntPointOf(mid, &middle.x, &middle.y))
    return;
  // For neighbours 90 degrees apart h is pi/4, so the weight is about 0.707 and tan(h) is 1: the
  // distance passed for the control point is half the chord. At 10 degrees it is only about 0.044
  // of the chord, a nearly flat curve.
  const double h = fabs(p.longitude - q.longitude) * kDegreesToHalfRadians;
  const double weight = cos(h);
  const double dx = static_cast<double>(to.x) - from.x;
  const double dy = static_cast<double>(to.y) - from.y;
  const double d = sqrt(dx * dx + dy * dy);
  const int32_t side = mid.latitude > 0.0 ? -1 : 1;
  const qtk::geo::IntPoint control = PerpendicularPoint(from, to, middle, side, d / 2.0 * tan(h));
  std::vector<qtk::geo::IntPoint> curve;
  QuadraticArcPoints({from, control, to}, weight, curve);
  for (const qtk::geo::IntPoint& c : curve) out->push_back(WorldIntPoint{c.x, c.y});
}

// A dotted line whose type is neither 0 nor 1, such as the default -1, gets no dash.
int32_t DashKindOfLine(bool dotted, int32_t dottedType) {
  if (!dotted) return kDashNone;
  if (dottedType == 1) return kDashRound;
  if (dottedType == 0) return kDashSquare;
  return kDashNone;
}

// Areas have no separate dotted switch: -1 alone means no dash, and a type such as 5 becomes
// square here, where a dotted line would get none.
int32_t DashKindOfArea(int32_t dottedType) {
  if (dottedType == kLineDefaultDottedType) return kDashNone;
  return dottedType == 1 ? kDashRound : kDashSquare;
}

int32_t JoinTypeOf(int32_t type) { return type >= 1 && type <= kMaxJoinType ? type : 0; }
int32_t CapTypeOf(int32_t type) { return type >= 1 && type <= kMaxCapType ? type : 0; }

std::vector<double> WorldDoubles(const std::vector<LatLngValue>& points) {
  std::vector<double> xy;
  xy.reserve(points.size() * orvo_common::kDoublesPerPoint);
  for (const LatLngValue& point : points) {
    double x = 0.0, y = 0.0;
    // A failed point is skipped before either coordinate is pushed, so the list stays in x, y
    // pairs.
    if (!WorldPointOf(point, &x, &y)) continue;
    xy.push_back(x);
    xy.push_back(y);
  }
  return xy;
}

void SetWorldPoints(GLOverlayOptions* options, const std::vector<double>& xy) {
  // Counts points, not doubles. An empty list is still handed over, as a null pointer with count
  // 0.
  const int32_t count = static_cast<int32_t>(xy.size() / orvo_common::kDoublesPerPoint);
  options->SetPoints(count > 0 ? xy.data() : nullptr, count, true);
}

}  // namespace

std::vector<WorldIntPoint> PolylineWorldPoints(const std::vector<LatLngValue>& points, bool geodesic) {
  std::vector<WorldIntPoint> out;
  out.reserve(points.size());
  bool westOfWorld = false;
  bool hasPrevious = false;
  LatLngValue previous = kNotSetPoint;
  for (const LatLngValue& point : points) {
    // A not-set point is kept out of this test, so its longitude cannot shift the line.
    if (!IsNotSet(point) && point.longitude < kWestOfWorld) westOfWorld = true;
    if (!geodesic) {
      AppendIfFinite(point, &out);
      continue;
    }
    if (hasPrevious) {
      // Each pair adds both its ends, so three points joined straight give a, b, b, c, and a lone
      // geodesic point gives nothing. A NaN distance takes the straight branch, where
      // AppendIfFinite drops the bad point.
      const double apart = fabs(point.longitude - previous.longitude);
      // Half a turn or more apart, the curve's weight is no longer positive
      // and it would leave the map: such neighbours are joined straight.
      if (apart < kGeodesicStraightBelow || !(apart < kGeodesicStraightFrom)) {
        AppendIfFinite(previous, &out);
        AppendIfFinite(point, &out);
      } else {
        AppendGeodesicSegment(previous, point, &out);
      }
    }
    previous = point;
    hasPrevious = true;
  }
  // One point in the west moves the whole line, so its shape is kept. The sum is made in double,
  // where it cannot overflow int32.
  if (westOfWorld) {
    for (WorldIntPoint& p : out) p.x = TruncToInt32(static_cast<double>(p.x) + orvo_common::kWorldWidthLevel20);
  }
  return out;
}

void LineOptionsReaderBase::ApplyPolylineRecord(const PolylineRecord& record, GLPolylineOptions* options,
                                                GLPolylineOverlay* overlay) const {
  if (options == nullptr || overlay == nullptr) return;

  if (record.pointsUpdated) {
    const std::vector<WorldIntPoint> world = PolylineWorldPoints(record.points, record.geodesic);
    std::vector<double> xy;
    xy.reserve(world.size() * orvo_common::kDoublesPerPoint);
    for (const WorldIntPoint& p : world) {
      xy.push_back(p.x);
      xy.push_back(p.y);
    }
    SetWorldPoints(options, xy);
  }
  options->SetZIndex(TruncToInt32(record.zIndex));
  overlay->SetWidth(record.width);
  const orvo_common::ColorF color = ColorOf(record.color);
  overlay->SetColor(color.r, color.g, color.b, color.a);
  overlay->SetUseTexture(record.useTexture);
  overlay->SetDashType(DashKindOfLine(record.dottedLine, record.dottedLineType));
  overlay->SetGradient(record.gradient);
  overlay->SetAlpha(record.transparency);
  overlay->SetHidden(!record.visible);
  overlay->SetLineJoin(JoinTypeOf(record.lineJoinType));
  overlay->SetLineCap(CapTypeOf(record.lineCapType));
  overlay->SetShownRange(record.shownPolylineRangeBegin, record.shownPolylineRangeEnd);
  overlay->SetShownRangeEnabled(record.showPolylineRangeEnable);

  // Colours: one entry means the line's own colour; runs of two or more.
  if (record.colorValues.size() == 1) {
    overlay->SetColor(color.r, color.g, color.b, color.a);
  } else if (record.colorValues.size() >= 2 && record.colorValuesUpdated) {
    std::vector<uint32_t> runs;
    std::vector<int32_t> starts;
    // Colours {red, red, blue} give runs {red, blue} and starts {0, 2}. The overlay gets the runs
    // and the options the starts, so both must come from the same encoding.
    RunLengthEncode(record.colorValues, &runs, &starts);
    std::vector<orvo_common::ColorF> colors;
    colors.reserve(runs.size());
    for (uint32_t argb : runs) colors.push_back(ColorOf(argb));
    overlay->SetColorList(std::move(colors));
    options->SetSegmentIndexes(std::move(starts));
  }

  if (!record.customTexture.bitmap.isNull() && !record.customTexture.id.empty())
    overlay->SetTexture(ImageOf(record.customTexture));

  if (record.customTextureListUpdated && !record.customTextureList.empty()) {
    const std::vector<TexturePair>& list = record.customTextureList;
    if (list.size() == 1) {
      if (!list[0].bitmap.isNull() && !list[0].id.empty()) overlay->SetTexture(ImageOf(list[0]));
    } else {
      std::vector<orvo_common::ImageRef> images;
      images.reserve(list.size());
      // A texture without a bitmap still takes a slot as a null image, so the Java indexes keep
      // matching the list.
      for (const TexturePair& texture : list) images.push_back(ImageOf(texture));
      const std::vector<int32_t> firstOnly{0};
      const std::vector<int32_t>& indexes = record.customIndexes.empty() ? firstOnly : record.customIndexes;
      std::vector<orvo_common::ImageRef> perPoint;
      perPoint.reserve(record.points.size() > indexes.size() ? record.points.size() : indexes.size());
      for (int32_t index : indexes) {
        // Indexes come from Java: negative ones name no texture either.
        if (index >= 0 && static_cast<size_t>(index) < images.size()) perPoint.push_back(images[index]);
      }
      if (!perPoint.empty()) {
        // The last texture is repeated for points beyond the index list. With 5 points and indexes
        // {0, 0, 1} the images are 0, 0, 1, 1, 1, which encode to runs {0, 1} starting at {0, 2}.
        for (size_t position = indexes.size(); position < record.points.size(); ++position)
          perPoint.push_back(perPoint.back());
        std::vector<orvo_common::ImageRef> runs;
        std::vector<int32_t> starts;
        RunLengthEncode(perPoint, &runs, &starts);
        overlay->SetTextureList(std::move(runs));
        options->SetSegmentIndexes(std::move(starts));
      }
    }
  }

  overlay->SetBuilderFlag(false);
  overlay->SetUseEngine(record.useEngine);
  overlay->SetReducePoints(record.reducePoint);

  overlay->SetFootprintGap(record.footPrintGap);
  // When flagged, a missing bitmap is passed on as a null image, unlike the custom texture, which
  // is skipped without a bitmap and an id.
  if (record.footPrintUpdated) overlay->SetFootprintTexture(ImageOf(record.footPrintTexture));
  if (record.eraseUpdated)
    overlay->SetErase(record.eraseVisible, ColorOf(record.eraseColor), ImageOf(record.eraseTexture));
}

void ApplyPolygonRecord(const PolygonRecord& record, GLPolygonOptions* options, GLPolygonOverlay* overlay,
                        bool isPolygon) {
  if (options == nullptr || overlay == nullptr) return;
  if (record.pointsUpdated) SetWorldPoints(options, WorldDoubles(record.points));
  if (record.holesUpdated) {
    std::vector<GLPolygonOptions::Hole> holes;
    holes.reserve(record.holes.size());
    for (const HoleRing& ring : record.holes) {
      GLPolygonOptions::Hole hole;
      // A ring with no usable point still adds an empty hole, so the native list has as many holes
      // as the record.
      hole.xy = WorldDoubles(ring.points);
      hole.polygonHole = ring.polygonHole;
      holes.push_back(std::move(hole));
    }
    options->SetHoles(std::move(holes));
  }
  overlay->SetLineJoin(JoinTypeOf(record.lineJoinType));
  overlay->SetLineCap(CapTypeOf(record.lineCapType));
  options->SetZIndex(TruncToInt32(record.zIndex));
  const orvo_common::ColorF fill = ColorOf(record.fillColor);
  overlay->SetFillColor(fill.r, fill.g, fill.b, fill.a);
  overlay->SetUsePolylineStroke(record.usePolylineStroke);
  const orvo_common::ColorF stroke = ColorOf(record.strokeColor);
  overlay->SetColor(stroke.r, stroke.g, stroke.b, stroke.a);
  overlay->SetWidth(record.strokeWidth);
  overlay->SetReducePoints(isPolygon);
  overlay->SetHidden(!record.visible);
  overlay->SetDashType(DashKindOfArea(record.dottedLineType));
}

}  // namespace orvo_jni
