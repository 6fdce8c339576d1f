/*
 * Turns a polygon or a band into mesh builders in world units and feeds them style, opacity,
 * scale, stencil and camera. A component holds either area_ with fill_ or band_ with ribbon_, and
 * item() hides which one from the shared code. The two take their style differently: the fill
 * pulls it through textureFor when its builder asks, while a band gets its colour pushed by
 * UpdateStyleData and stays undrawn until that succeeds. The view state must be set before update,
 * which skips an invalid one, and its zoom also picks the style level and decides picks.
 */
#include "scene/area/map_polygon_component.h"

#include <utility>

#include "qtk/geo_converter.h"
#include "render/framework/layout/layout_parameter.h"
#include "scene/area/scene_colors.h"

namespace veld {

namespace {

// A line needs two points to have a segment.
constexpr size_t kBorderMinIndexes = 2;
constexpr int32_t kOwnState = -1;

// Only the height is scaled and lifted, since x and y come from the projection: a height of 1 with
// the band lift of 0.4 gives z = 6.698324 + 0.4 = 7.098324.
std::vector<canvas_2d::MeshPoint> WorldPoints(const MapDataPoints& points, double lift) {
  std::vector<canvas_2d::MeshPoint> out;
  out.reserve(points.size());
  for (const MapDataPoint& p : points) {
    canvas_2d::MeshPoint w;
    LonLatToPixel20(p.x, p.y, w.x, w.y);
    w.z = p.z * kHeightToWorldScale + lift;
    out.push_back(w);
  }
  return out;
}

// Appends to out, so calls for several rings accumulate in order. An empty ring without lists adds
// nothing.
void AddBorderLines(const MapDataPoints& ring, const std::vector<std::vector<uint32_t>>& lists,
                    std::vector<MapDataPoints>* out) {
  if (lists.empty()) {
    if (!ring.empty()) out->push_back(ring);
    return;
  }
  for (const std::vector<uint32_t>& list : lists) {
    if (list.size() < kBorderMinIndexes) continue;
    MapDataPoints line;
    bool valid = true;
    for (uint32_t i : list) {
      // One bad index drops the whole list, because skipping just that point would join two points
      // that are not neighbours in the list.
      if (i >= ring.size()) {
        valid = false;
        break;
      }
      line.push_back(ring[i]);
    }
    if (valid) out->push_back(std::move(line));
  }
}

}  // namespace

std::vector<MapDataPoints> PolygonBorderLines(const AreaData& area) {
  std::vector<MapDataPoints> out;
  for (const MapDataPolygon& polygon : area.polygons) {
    AddBorderLines(polygon.outer, polygon.outerParts, &out);
    AddBorderLines(polygon.inner, polygon.innerParts, &out);
  }
  return out;
}

MapPolygonComponent::MapPolygonComponent(vitrel::SmartPtr<AreaData> area, FlatStyleSource styles, bool hitAreaOnly)
    : MapComponent(kMapComponentKindPolygon, nullptr), area_(std::move(area)), styles_(std::move(styles)) {
  if (area_ == nullptr) {
    ready_ = false;
    return;
  }
  fill_ = std::make_unique<canvas_2d::AreaMeshBuilder>();
  fill_->setMeshKind(hitAreaOnly ? canvas_2d::kMeshKindHitArea : canvas_2d::kMeshKindFill);
  fill_->setOrigin(static_cast<uint32_t>(area_->originX), static_cast<uint32_t>(area_->originY));
  fill_->setTextureKey(area_->getStyleRuleKey(), area_->styleState);
  // The callback captures this and reads styles_ and view_ at call time, so it sees the current
  // zoom. The builder must therefore not outlive the component, which owns it through fill_.
  fill_->setTextureCallback(
      [this](vitrel::Framework* framework, uint64_t key, int32_t state, canvas_2d::AreaTextureResult* out) {
        return textureFor(framework, key, state, out);
      });
  for (const MapDataPolygon& polygon : area_->polygons) fill_->addPoints(WorldPoints(polygon.outer, 0.0));
  // The box is kept in 1e-6 degrees: west, south, east, north.
  constexpr double kBoxUnit = 1e-6;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  LonLatToPixel20(area_->box[0] * kBoxUnit, area_->box[3] * kBoxUnit, x0, y0);
  LonLatToPixel20(area_->box[2] * kBoxUnit, area_->box[1] * kBoxUnit, x1, y1);
  // A box of four zeros counts as not given, and the builder then gets no texture box.
  if (area_->box[0] != 0.0 || area_->box[1] != 0.0 || area_->box[2] != 0.0 || area_->box[3] != 0.0) {
    fill_->setTextureBox(x0, y0, x1, y1);
  }
}

MapPolygonComponent::MapPolygonComponent(vitrel::SmartPtr<LineSurfaceData> band, FlatStyleSource styles)
    : MapComponent(kMapComponentKindPolygon, nullptr), band_(std::move(band)), styles_(std::move(styles)) {
  // A band draws once its line style is found.
  ready_ = false;
  if (band_ == nullptr || (band_->firstLine.empty() && band_->secondLine.empty())) return;
  ribbon_ = std::make_unique<canvas_2d::OverlayMeshBuilder>();
  ribbon_->setMeshKind(canvas_2d::kMeshKindRibbon);
  ribbon_->setOrigin(static_cast<uint32_t>(band_->originX), static_cast<uint32_t>(band_->originY));
  // True when exactly one edge has points; both being empty has already returned above.
  const bool oneEdge = band_->firstLine.empty() != band_->secondLine.empty();
  if (oneEdge && band_->hasAnchor) {
    ribbon_->addPoints(WorldPoints({band_->anchor}, kBandHeightLift));
    ribbon_->addPoints(WorldPoints(band_->firstLine.empty() ? band_->secondLine : band_->firstLine, kBandHeightLift));
  } else {
    // With one edge and no anchor the empty edge is still added, so the ribbon has two point
    // lists, such as counts of 0 and 3.
    ribbon_->addPoints(WorldPoints(band_->firstLine, kBandHeightLift));
    ribbon_->addPoints(WorldPoints(band_->secondLine, kBandHeightLift));
  }
}

MapPolygonComponent::~MapPolygonComponent() {
  fill_.reset();
  ribbon_.reset();
}

// Null when the component was built from null data, so callers check the result.
MapData* MapPolygonComponent::item() const {
  if (area_ != nullptr) return area_.Get();
  return band_.Get();
}

// Returning false leaves out untouched and tells the builder that no style was found for this key,
// state and zoom level.
bool MapPolygonComponent::textureFor(vitrel::Framework* framework, uint64_t key, int32_t state,
                                     canvas_2d::AreaTextureResult* out) {
  FlatStyle style;
  if (!styles_ || !styles_(framework, key, state, FlatOpacityLevel(view_.zoom), &style)) return false;
  out->color = style.color;
  if (style.texture) {
    out->texture = style.texture;
    // Only a plain fill is switched to the textured kind. A hit area keeps its own kind, so a
    // style with a texture does not make it visible.
    if (fill_->getMeshKind() == canvas_2d::kMeshKindFill) fill_->setMeshKind(canvas_2d::kMeshKindTexturedFill);
  }
  return true;
}

bool MapPolygonComponent::isInView(float zoom) const {
  const MapData* data = item();
  if (data == nullptr) return false;
  const int32_t z = static_cast<int32_t>(zoom);
  return z >= data->getMinZoom() && z <= data->getMaxZoom();
}

// For a polygon, true means only that the new key and state were handed to the builder; the style
// source is asked later, during layout. For a band the source is asked here, and the result is its
// answer.
bool MapPolygonComponent::UpdateStyleData(int32_t styleState) {
  MapData* data = item();
  if (data == nullptr) return false;
  const int32_t state = styleState == kOwnState ? data->styleState : styleState;
  if (band_ != nullptr) {
    // Cleared first so that each failing path below leaves the band undrawn rather than in its old
    // colour.
    ready_ = false;
    FlatStyle style;
    // Bands are styled outside a frame, so the source gets a null framework here and must cope
    // with it.
    if (ribbon_ == nullptr || !styles_ ||
        !styles_(nullptr, data->getStyleRuleKey(), state, FlatOpacityLevel(view_.zoom), &style)) {
      return false;
    }
    ribbon_->setColor(static_cast<uint32_t>(style.color));
    ready_ = true;
    return true;
  }
  if (fill_ == nullptr) return false;
  fill_->setTextureKey(data->getStyleRuleKey(), state);
  fill_->markDirty();
  return true;
}

void MapPolygonComponent::applyAnimationAttributes() {
  if (AnimationAttribute* s = findAnimationAttribute(kPolygonScaleAttribute)) {
    if (s->getFlags() != 0) {
      const double* v = s->getScale();
      // The builders take one uniform scale, so the three components are averaged: (1, 2, 3) gives
      // 2.
      scale_ = static_cast<float>((v[0] + v[1] + v[2]) / 3.0);
      s->clearFlags();
    }
  }
  if (AnimationAttribute* o = findAnimationAttribute(kPolygonOpacityAttribute)) {
    if (o->getFlags() != 0) {
      opacity_ = o->getValue();
      o->clearFlags();
    }
  }
}

void MapPolygonComponent::createAnimationAttributes() {
  MapComponent::createAnimationAttributes();
  if (findAnimationAttribute(kPolygonScaleAttribute) == nullptr) {
    // Unlike the opacity below, the scale is added with whatever value a new attribute holds.
    addAnimationAttribute(vitrel::MakeSmart<AnimationAttribute>(kPolygonScaleAttribute).Get());
  }
  if (findAnimationAttribute(kPolygonOpacityAttribute) == nullptr) {
    auto record = vitrel::MakeSmart<AnimationAttribute>(kPolygonOpacityAttribute);
    record->setValue(1.0f);
    addAnimationAttribute(record.Get());
  }
}

void MapPolygonComponent::setStencil(uint8_t enabled, int16_t reference) {
  stencil_enabled_ = enabled;
  stencil_ref_ = reference;
}

canvas_2d::OverlayMeshCamera MapPolygonComponent::camera() const {
  canvas_2d::OverlayMeshCamera c;
  c.valid = view_.valid;
  for (int i = 0; i < 3; ++i) c.position[i] = view_.center[i];
  for (int i = 0; i < 16; ++i) c.viewProjection[i] = view_.viewProjection[i];
  return c;
}

void MapPolygonComponent::update(vitrel::LayoutParameter* layout) {
  // A band without a found style stops here, before its attributes are read, so a flagged
  // animation change stays pending until the band is ready.
  if (!ready_ || layout == nullptr || !view_.valid) return;
  applyAnimationAttributes();
  const float o = static_cast<float>(opacity_), s = static_cast<float>(scale_);
  const canvas_2d::OverlayMeshCamera c = camera();
  if (fill_ != nullptr) {
    fill_->setOpacity(o);
    fill_->setScale(s);
    fill_->setStencil(stencil_enabled_, stencil_ref_);
    fill_->layout(layout, c);
  }
  if (ribbon_ != nullptr) {
    ribbon_->setOpacity(o);
    ribbon_->setScale(s);
    ribbon_->setStencil(stencil_enabled_, stencil_ref_);
    ribbon_->layout(layout, c);
  }
}

// Takes world coordinates, the same space as the points given to the builders. The zoom test uses
// the last view state set, so a pick made before any setViewState is judged at zoom 0.
bool MapPolygonComponent::pick(double x, double y) const {
  const MapData* data = item();
  if (data == nullptr || !data->clickable || !isInView(view_.zoom)) return false;
  if (fill_ != nullptr && fill_->containsPoint(x, y)) return true;
  return ribbon_ != nullptr && ribbon_->containsPoint(x, y);
}

}  // namespace veld
