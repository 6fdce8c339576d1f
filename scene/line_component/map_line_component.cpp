/*
 * Keeps one line's geometry, meshes and render description and draws them each frame. Applying a
 * style replaces the description and drops the mesh piece, render object and ready flag; the next
 * rebuild chooses them again. An update takes in animation changes, rebuilds when the view or a
 * forced flag asks for it, then submits the meshes with a matrix relative to the origin of the
 * last rebuild. The view state has to be set before the update, because zoom, screen and camera
 * are all read from it. Geometry stays in longitude and latitude, while simplification works in
 * level-20 world units.
 */
#include "scene/line_component/map_line_component.h"

#include <math.h>
#include <string.h>

#include "collision/core/collision_item.h"
#include "map_base/geometry/contour/polyline_geometry.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "qtk/geo_converter.h"
#include "render/base/parameter_table.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/math/math.h"
#include "render/resources/texture_resource.h"
#include "scene/line_component/line_distance_pieces.h"
#include "scene/line_component/line_distance_render_objects.h"
#include "scene/line_component/line_view_style.h"

namespace veld {

namespace {

constexpr char kLineComponentLogTag[] = "component";

// Null for a kind outside the listed cases; prepareMeshes then leaves the line not ready. Only the
// textured and class 5 pieces are told the distance mode.
std::unique_ptr<LineMeshPiece> MakePiece(LinePieceKind kind, bool distance_mode) {
  switch (kind) {
    case LinePieceKind::kThin:
      return std::make_unique<ThinLinePiece>();
    case LinePieceKind::kColoredDistance:
      return std::make_unique<ColoredDistanceLinePiece>();
    case LinePieceKind::kPlain:
      return std::make_unique<PlainLinePiece>();
    case LinePieceKind::kSecondPass:
      return std::make_unique<SecondPassLinePiece>();
    case LinePieceKind::kDistance:
      return std::make_unique<DistanceLinePiece>();
    case LinePieceKind::kTextured:
      return std::make_unique<TexturedLinePiece>(distance_mode);
    case LinePieceKind::kClass5:
      return std::make_unique<Class5LinePiece>(distance_mode);
  }
  return nullptr;
}

// Null for a kind outside the listed cases, which also keeps the line from becoming ready.
std::unique_ptr<LineRenderObject> MakeRenderObject(LineRenderObjectKind kind) {
  switch (kind) {
    case LineRenderObjectKind::kThin:
      return std::make_unique<ThinLineRenderObject>();
    case LineRenderObjectKind::kTextured:
      return std::make_unique<TexturedLineRenderObject>();
    case LineRenderObjectKind::kTwoPass:
      return std::make_unique<TwoPassLineRenderObject>();
    case LineRenderObjectKind::kDistanceTwoPass:
      return std::make_unique<DistanceTwoPassLineRenderObject>();
    case LineRenderObjectKind::kTexturedTwoPass:
      return std::make_unique<TexturedTwoPassLineRenderObject>();
    case LineRenderObjectKind::kTexturedRoadTwoPass:
      return std::make_unique<RoadTwoPassLineRenderObject>();
    case LineRenderObjectKind::kClass5TwoPass:
      return std::make_unique<Class5TwoPassLineRenderObject>();
  }
  return nullptr;
}

// An engine scale parameter; 1 when it is not a number above 0 (not
// defined in the view).
float EngineScale(const vitrel::ParameterTable& engine, int32_t id) {
  // The table is read only when a state machine stands behind it. A value of 0, -2, NaN or
  // infinity gives 1, so a missing parameter leaves the texture repeat unscaled.
  const float value = engine.GetStateMachine() != nullptr ? engine.GetFloat(id) : 1.0f;
  return isfinite(value) && value > 0.0f ? value : 1.0f;
}

}  // namespace

// Without a framework the data is dropped too, so the component is as empty as one made with null
// data and the later null checks on the data cover both cases.
MapLineComponent::MapLineComponent(vitrel::Framework* framework, vitrel::SmartPtr<LineData> data)
    : MapComponent(kMapComponentKindLine, nullptr),
      framework_(framework),
      data_(framework != nullptr ? std::move(data) : nullptr) {
  // A border-mode line always rebuilds.
  if (data_ != nullptr && data_->lineMode == kLineBorderModeCentre) data_->active = true;
  initFromStyle();
}

void MapLineComponent::initFromStyle() {
  has_line_style_ = false;
  LineStyle style;
  if (!InitialComponentLineStyle(framework_, data_.Get(), &style)) return;
  ResolveLineTexture(framework_, &style);
  // Default flags are enough here, because applyStyle merges in the line's own.
  applyStyle(style, LineStyleFlags());
}

MapLineComponent::~MapLineComponent() {
  ready_ = false;
  mesh_cache_.clearMeshes();
  geometry_.clear();
}

// Boolean flags are joined with "or", so the line can switch a feature on but cannot switch off
// one the owner gave. The stencil reference and the border mode are replaced instead, so there the
// line's value wins.
bool MapLineComponent::applyStyle(const LineStyle& style, const LineStyleFlags& given) {
  // The line's own flags add to the owner's.
  LineStyleFlags flags = given;
  if (data_ != nullptr) {
    const LineData& d = *data_;
    flags.useSecondWidth = flags.useSecondWidth || d.useSecondWidth;
    flags.useDistance = flags.useDistance || d.useDistance;
    flags.flow = flags.flow || d.flow;
    flags.smoothJoins = flags.smoothJoins || d.smoothJoins;
    flags.depthState = flags.depthState || d.depthState;
    if (d.stencilEnabled) {
      // The reference is taken only together with the enable flag; otherwise the owner's reference
      // stays.
      flags.stencilEnabled = true;
      flags.stencilRef = d.stencilRef;
    }
    flags.perPointValues = flags.perPointValues || d.perPointValues;
    // A line mode of 0 counts as not given and leaves the owner's border mode in force.
    if (d.lineMode != 0) flags.borderMode = d.lineMode;
  }
  // Returning before any other member changes lets a refused record leave the current piece,
  // render object and meshes in use.
  if (!MapLineStyle(style, flags, &render_set_)) return false;
  has_line_style_ = true;
  flowing_ = flags.flow;
  flow_ = LineFlowState();
  // Both were chosen for the previous description. Clearing them together with `ready_` makes
  // prepareMeshes choose again and keeps update from submitting old meshes in the meantime.
  builder_.reset();
  render_object_.reset();
  ready_ = false;
  // This overwrites a texture given by setTexture, so an owner with its own texture has to set it
  // after the style.
  texture_ = render_set_.params != nullptr
                 ? LineMeshDataCache::TextureForItem(framework_, render_set_.params->table.find(kLineItemKeyTexture))
                 : nullptr;
  // The view may not have moved, in which case nothing else would start a rebuild.
  force_rebuild_ = true;
  return true;
}

bool MapLineComponent::refreshStyle(const LineStyleSource& source, uint64_t key, int32_t state) {
  if (!source || data_ == nullptr) return false;
  // Replaced before the lookup, so the source and the log message both see the line's real state
  // and not -1.
  if (state == kLineStyleStateOfData) state = data_->styleState;
  // The fraction is cut off: zoom 15.9 looks up level 15.
  const int32_t level = static_cast<int32_t>(view_.zoom);
  LineStyle style;
  if (!source(key, state, level, &style)) {
    VELD_LOGI(kLineComponentLogTag, "[this=%p]lineStyle = null, UpdateLevel:%d state:%d dataId:%s featureCode:%s\n",
              static_cast<void*>(this), level, state, data_->placemarkId.c_str(), data_->featureCode.c_str());
    return false;
  }
  return applyStyle(style, LineStyleFlags());
}

bool MapLineComponent::UpdateStyleData(int32_t styleState) {
  return refreshStyle(style_source_, style_key_, styleState);
}

void MapLineComponent::layout(vitrel::LayoutParameter*) {}

// Expects `world_` and `indexes_` to be filled with one entry per point of the part, and appends
// to `kept_` and `kept_indexes_`, which the caller clears first.
void MapLineComponent::simplifyByValueRuns(const std::vector<uint32_t>& values, double tolerance) {
  const size_t n = world_.size();
  // Points beyond the end of `values` count as 0, the same value rebuildGeometry gives them when
  // it copies the attributes.
  auto value = [&values](size_t k) { return k < values.size() ? values[k] : 0u; };
  size_t start = 0;
  for (size_t j = 0; j < n; ++j) {
    // For the values 7 7 7 9 9, the run 0..2 is closed at j = 2 because the next value differs,
    // and 3..4 at j = 4 because the points end.
    if (j + 1 < n && value(j + 1) == value(start)) continue;
    // Points start..j share one value: simplified on their own, so that
    // the points on both sides of every change are kept.
    run_world_.assign(world_.begin() + static_cast<std::ptrdiff_t>(start),
                      world_.begin() + static_cast<std::ptrdiff_t>(j + 1));
    // These are indexes into the whole part, not into the run, so the results of all runs can be
    // joined without an offset.
    run_indexes_.assign(indexes_.begin() + static_cast<std::ptrdiff_t>(start),
                        indexes_.begin() + static_cast<std::ptrdiff_t>(j + 1));
    run_kept_.clear();
    run_kept_indexes_.clear();
    maco::PolylineSimplifyWithIds(run_world_, &run_kept_, run_indexes_, &run_kept_indexes_, tolerance);
    // A run for which the simplifier returns nothing is kept whole, so its points and its value do
    // not vanish from the line.
    if (run_kept_indexes_.empty()) {
      run_kept_ = run_world_;
      run_kept_indexes_ = run_indexes_;
    }
    kept_.insert(kept_.end(), run_kept_.begin(), run_kept_.end());
    kept_indexes_.insert(kept_indexes_.end(), run_kept_indexes_.begin(), run_kept_indexes_.end());
    start = j + 1;
  }
}

void MapLineComponent::clearData() {
  geometry_.clear();
  mesh_cache_.clearMeshes();
}

void MapLineComponent::applyAnimationAttributes() {
  // Leaving before any flag is cleared keeps the changes pending until a style brings render
  // parameters.
  if (render_set_.params == nullptr) return;
  if (AnimationAttribute* fraction = findAnimationAttribute(kLineDrawnFractionAttribute)) {
    if (fraction->hasFlag(kAnimAttrFlagScalarB)) render_set_.params->drawnFraction = fraction->getValue();
    // Cleared even when the value flag was not set, so other flags on the attribute do not linger
    // either.
    fraction->clearFlags();
  }
  if (AnimationAttribute* opacity = findAnimationAttribute(kLineOpacityAttribute)) {
    if (opacity->hasFlag(kAnimAttrFlagScalarA)) {
      opacity_ = opacity->getValue();
      render_set_.params->opacity = opacity_;
    }
    opacity->clearFlags();
  }
}

void MapLineComponent::update(vitrel::LayoutParameter* layout) {
  if (data_ == nullptr || layout == nullptr) return;
  // Taken in first, so that a rebuild and the draw of this same frame already use the new values.
  applyAnimationAttributes();
  // A flowing line rebuilds every frame (its texture moves with the flow).
  const bool moved = needsRebuild();
  // `moved` was worked out before this test, so a forced rebuild is consumed for flowing lines as
  // well.
  if ((flowing_ && data_->active) || moved) rebuildGeometry();
  // Stays false until a rebuild has found both a mesh piece and a render object for the current
  // style.
  if (ready_) {
    drawKey_ = 0;
    submit(layout->GetFramework(), layout);
  }
}

bool MapLineComponent::needsRebuild() {
  // Tested before the forced flag is consumed, so a rebuild requested while the line is inactive
  // waits until it is active again.
  if (!data_->active) return false;
  const maco::Recti screen{static_cast<int32_t>(view_.screen[0]), static_cast<int32_t>(view_.screen[1]),
                           static_cast<int32_t>(view_.screen[2]), static_cast<int32_t>(view_.screen[3])};
  // Asked before the forced flag is looked at, so the area is given the current zoom and screen on
  // a forced rebuild too.
  const bool moved = rebuild_area_.needsRebuild(view_.zoom, screen);
  if (!force_rebuild_ && !moved) return false;
  force_rebuild_ = false;
  return true;
}

void MapLineComponent::rebuildGeometry() {
  clearData();
  ++rebuilds_;
  if (render_set_.params != nullptr) {
    LineRenderParams& p = *render_set_.params;
    p.cameraScale = view_.cameraScale;
    // The origin is the camera centre cut to whole units. With a centre of 1000.7 it is 1000 and
    // submit shifts by -0.7; once the camera reaches 1010.7 the same meshes are shifted by -10.7,
    // with no rebuild.
    p.origin[0] = static_cast<int32_t>(view_.center[0]);
    p.origin[1] = static_cast<int32_t>(view_.center[1]);
    const double w = view_.screen[2] - view_.screen[0], h = view_.screen[3] - view_.screen[1];
    // One screen is added on each side: a screen from 1000 to 1400 has w = 400 and gives an area
    // from 600 to 1800.
    p.area[0] = view_.screen[0] - w;
    p.area[1] = view_.screen[1] - h;
    p.area[2] = view_.screen[2] + w;
    p.area[3] = view_.screen[3] + h;
    const vitrel::ParameterTable engine(framework_ != nullptr ? framework_->GetStateMachine() : nullptr);
    RefreshLineRepeat(&render_set_, EngineScale(engine, kLineRepeatScaleParameter),
                      EngineScale(engine, kLineDensityScaleParameter));
  }
  // Geometry that is not kept is released after meshing: only a clickable
  // line can be picked.
  geometry_.keep_geometry = data_->clickable ? 1 : 0;
  // A flowing line gets distances along its length even when its data does not ask for them.
  const bool distances = data_->useDistance || flowing_;
  // In world units: a width of 8 pixels at 2 units per pixel gives 8 * 2 * 0.5 = 8. The tolerance
  // therefore grows as the view zooms out, and each rebuild simplifies from the full data again.
  const double tolerance = static_cast<double>(render_set_.lineWidth) * view_.cameraScale * kLineSimplifyShare;
  for (size_t i = 0; i < data_->parts.size(); ++i) {
    const MapDataPoints& part = data_->parts[i];
    // Simplified in world units; the kept points are the line's own (their
    // longitude, latitude and height unchanged), found by their index.
    world_.clear();
    indexes_.clear();
    for (const MapDataPoint& q : part) {
      double x = 0, y = 0;
      // Level 20 matches the units of the view's centre and screen bounds, and of the tolerance.
      LonLatToPixel(kLineComponentWorldLevel, q.x, q.y, x, y);
      indexes_.push_back(static_cast<uint32_t>(world_.size()));
      world_.push_back(vitrel::Vector3d(x, y, 0));
    }
    kept_.clear();
    kept_indexes_.clear();
    // There may be fewer attribute lists than parts; a part without one is simplified as a whole.
    const bool values = data_->perPointValues && i < data_->pointAttributes.size();
    if (values) {
      simplifyByValueRuns(data_->pointAttributes[i], tolerance);
    } else {
      maco::PolylineSimplifyWithIds(world_, &kept_, indexes_, &kept_indexes_, tolerance);
    }
    // If the simplifier kept nothing, all points of the part are used.
    if (kept_indexes_.empty()) kept_indexes_ = indexes_;
    LinePointVector points;
    points.reserve(kept_indexes_.size());
    for (uint32_t k : kept_indexes_) points.push_back({part[k].x, part[k].y, part[k].z});
    if (data_->perPointValues && i < data_->pointAttributes.size()) {
      const std::vector<uint32_t>& all = data_->pointAttributes[i];
      auto values = std::make_shared<LineAttributeArray>();
      values->reserve(kept_indexes_.size());
      // Follows `kept_indexes_` in the same order as the points: with 0, 2 and 5 kept, the values
      // are those of points 0, 2 and 5.
      for (uint32_t k : kept_indexes_) values->push_back(k < all.size() ? all[k] : 0u);
      geometry_.addAttributes(std::move(values));
    }
    geometry_.addPolyline(points, distances);
  }
  // The flow advances only with a rebuild, which an active flowing line does at each update.
  if (flowing_) UpdateLineFlow(&flow_, view_.zoom, view_.cameraScale);
  prepareMeshes();
}

// Chooses the piece and render object once per style, then builds the meshes. Empty geometry
// counts as success. The caller ignores the result; update goes by `ready_` instead.
bool MapLineComponent::prepareMeshes() {
  if (!ready_) {
    if (render_set_.line == nullptr || render_set_.params == nullptr) return false;
    const bool second = render_set_.secondPass != nullptr;
    LinePieceKind piece_kind;
    LineRenderObjectKind object_kind;
    // `piece_kind` has no initial value and is read only when the choice succeeds; the same holds
    // for `object_kind` below.
    if (ChooseLinePiece(render_set_.line->type, second, render_set_.params->textured != 0,
                        render_set_.distanceMode != 0, &piece_kind)) {
      builder_ = MakePiece(piece_kind, render_set_.distanceMode != 0);
    }
    if (builder_ != nullptr && ChooseLineRenderObject(render_set_.line->type, second, render_set_.params->textured != 0,
                                                      render_set_.distanceMode != 0, &object_kind)) {
      render_object_ = MakeRenderObject(object_kind);
      // Added only when the render object is made, so repeated rebuilds do not pile up modifiers.
      if (render_object_ != nullptr && render_set_.params->depthState != 0) {
        render_object_->addModifier(std::make_unique<DepthModifier>());
      }
    }
    // If either is missing, the flag stays false and the next rebuild tries the choice again.
    ready_ = builder_ != nullptr && render_object_ != nullptr;
  }
  // Comes after the choice, so a line without points can be ready; submit then finds both mesh
  // lists empty and draws nothing.
  if (geometry_.size() == 0) return true;
  if (!ready_) return false;
  return buildLineMeshes(&geometry_, builder_.get(), *render_set_.line, render_set_.secondPass.get(),
                         *render_set_.params, &mesh_cache_);
}

bool MapLineComponent::submit(vitrel::Framework* framework, vitrel::LayoutParameter* layout) {
  if (framework == nullptr || render_object_ == nullptr || render_set_.params == nullptr) return false;
  if (mesh_cache_.firstList().empty() && mesh_cache_.secondList().empty()) return false;
  const LineRenderParams& p = *render_set_.params;
  // The x and y differences are taken in double and only then narrowed. Narrowing the coordinates
  // first would lose units, as a float holds whole numbers exactly only up to 16777216.
  const vitrel::Matrix4x4f translation = vitrel::Matrix4x4f::Translation(
      static_cast<float>(p.origin[0] - view_.center[0]), static_cast<float>(p.origin[1] - view_.center[1]),
      static_cast<float>(-view_.center[2]));
  vitrel::Matrix4x4f vp;
  // The length comes from `vp.m`, so the view state's matrix must hold at least that many floats.
  memcpy(vp.m, view_.viewProjection, sizeof vp.m);
  vitrel::Matrix4x4f mvp;
  vitrel::Matrix4x4f::Multiply(mvp, translation, vp);
  mesh_cache_.setMatrix(mvp.m);

  LineDrawFrame frame;
  frame.cameraScale = view_.cameraScale;
  frame.transitionWeight = view_.transitionWeight;
  frame.widthScale = view_.widthScale;
  // A built-in texture still being made when the style came is asked for
  // again until it is there.
  if (!texture_) texture_ = LineMeshDataCache::TextureForItem(framework, p.table.find(kLineItemKeyTexture));
  frame.texture = texture_;
  frame.flow = flowing_ ? &flow_ : nullptr;
  vitrel::RenderSystem* rs = layout->GetRenderSystem();
  // Uploads a mesh the first time it is drawn. One whose upload fails is skipped for this frame
  // and tried again at the next submit.
  auto drawable = [rs](const std::shared_ptr<OverlayMeshData>& mesh) {
    if (mesh == nullptr) return false;
    if (!mesh->isUploaded() && !mesh->upload(rs)) return false;
    return mesh->getVertexBuffer() != nullptr;
  };
  int32_t n = 0;
  for (const std::shared_ptr<OverlayMeshData>& mesh : mesh_cache_.secondList()) {
    if (!drawable(mesh)) continue;
    // Only drawable meshes are counted, so a skipped one takes no number. Number 1 gives 16384,
    // and number 18 wraps to 2 and gives 32768.
    render_object_->drawKey = (drawKey_ & ~kLineDrawKeyMeshBits) | ((n++ % kLineDrawKeyMeshes) * kLineDrawKeyMeshStep);
    if (render_set_.secondPass != nullptr && render_set_.secondPass->renderClass == kLineSecondClassPlain) {
      render_object_->drawSecondListClass2(framework, layout, render_set_, mesh_cache_, frame, mesh);
    } else {
      render_object_->drawSecondList(framework, layout, render_set_, mesh_cache_, frame, mesh);
    }
  }
  // Counting starts again, so number 1 of this list gets 16384 + 2048 = 18432 and differs from
  // number 1 of the second list only by the first-list bit.
  n = 0;
  for (const std::shared_ptr<OverlayMeshData>& mesh : mesh_cache_.firstList()) {
    if (!drawable(mesh)) continue;
    render_object_->drawKey = (drawKey_ & ~kLineDrawKeyMeshBits) |
                              ((n++ % kLineDrawKeyMeshes) * kLineDrawKeyMeshStep + kLineDrawKeyFirstList);
    render_object_->drawFirst(framework, layout, render_set_, mesh_cache_, frame, mesh);
  }
  // Reached even when every mesh was skipped; true means that there were meshes to go through, not
  // that one was drawn.
  return true;
}

// Works from the data's own points and not from `geometry_`, which is empty before the first
// rebuild and released after meshing unless the line is clickable.
bool MapLineComponent::isInScreen(double dx, double dy) const {
  if (data_ == nullptr) return false;
  // The fraction is cut off, so at zoom 15.9 a line with a maximum zoom of 15 still counts as in
  // range.
  const int32_t z = static_cast<int32_t>(view_.zoom);
  if (z < data_->getMinZoom() || z > data_->getMaxZoom() || data_->parts.empty()) return false;
  LineGeometryList lines;
  for (const MapDataPoints& part : data_->parts) {
    LinePointVector points;
    for (const MapDataPoint& q : part) points.push_back({q.x, q.y, q.z});
    lines.addPolyline(points, false);
  }
  const maco::BoundsD rect{view_.screen[0] - dx, view_.screen[1] - dy, view_.screen[2] + dx, view_.screen[3] + dy};
  return IsLineGeometryVisible(lines, rect);
}

bool MapLineComponent::CanCollision(vitrel::Framework*) const {
  return data_ != nullptr && data_->collisionFlag && data_->collisionEnabled;
}

bool MapLineComponent::fillCollisionItems(collision::MapCollisionItem* item, vitrel::Framework*, bool) {
  // All tests come before the first setter, so the item is left untouched when the answer is
  // false.
  if (item == nullptr || data_ == nullptr || !data_->collisionFlag || !isInScreen(0, 0)) return false;
  item->setLevelRange(static_cast<float>(data_->getMinZoom()), static_cast<float>(data_->getMaxZoom()));
  item->setPriority(kLineCollisionPriority, kLineCollisionSubPriority);
  item->setItemType(kLineCollisionItemKind);
  std::vector<collision::MapCollisionPointF> points;
  for (const MapDataPoints& part : data_->parts) {
    for (const MapDataPoint& q : part) {
      collision::MapCollisionPointF p;
      p.x = static_cast<float>(q.x);
      p.y = static_cast<float>(q.y);
      p.z = static_cast<float>(q.z);
      points.push_back(p);
    }
  }
  // The width of the second pass, cut to whole units (8.7 becomes 8), or 1 when the style has no
  // second pass.
  const int32_t width =
      render_set_.secondPass != nullptr ? static_cast<int32_t>(render_set_.secondPass->widthBlock.width) : 1;
  item->setLinePoints(points, width);
  return true;
}

// Needs the geometry kept by a rebuild. Clickability is read at rebuild time, so a line made
// clickable later can be picked only after its next rebuild.
bool MapLineComponent::pick(double x, double y) const {
  if (data_ == nullptr || !data_->clickable) return false;
  // The pixel radius is turned into world units: 25 pixels at 2 units per pixel reach 50 units, so
  // the tolerance on screen is the same at each zoom.
  return PickLineGeometry(geometry_, x, y, kLinePickPixels * view_.cameraScale);
}

}  // namespace veld
