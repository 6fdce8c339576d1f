#include "scene/line_component/map_line_component.h"

#include <math.h>
#include <string.h>

#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/math/math.h"

namespace veld {

namespace {

// Placeholder: the distance, textured-road and class-5 pieces and the
// distance, textured two-pass, road and class-5 render objects are not
// built yet; a description that selects one leaves the component not ready
// and the line draws nothing.
std::unique_ptr<LineMeshPiece> MakePiece(LinePieceKind kind) {
  switch (kind) {
    case LinePieceKind::kThin:
      return std::make_unique<ThinLinePiece>();
    case LinePieceKind::kColoredDistance:
      return std::make_unique<ColoredDistanceLinePiece>();
    case LinePieceKind::kPlain:
      return std::make_unique<PlainLinePiece>();
    case LinePieceKind::kSecondPass:
      return std::make_unique<SecondPassLinePiece>();
    default:
      return nullptr;
  }
}

std::unique_ptr<LineRenderObject> MakeRenderObject(LineRenderObjectKind kind) {
  switch (kind) {
    case LineRenderObjectKind::kThin:
      return std::make_unique<ThinLineRenderObject>();
    case LineRenderObjectKind::kTextured:
      return std::make_unique<TexturedLineRenderObject>();
    case LineRenderObjectKind::kTwoPass:
      return std::make_unique<TwoPassLineRenderObject>();
    default:
      return nullptr;
  }
}

}  // namespace

MapLineComponent::MapLineComponent(vitrel::Framework* framework, vitrel::SmartPtr<LineData> data)
    : MapComponent(kMapComponentKindLine, nullptr),
      framework_(framework),
      data_(framework != nullptr ? std::move(data) : nullptr) {}

MapLineComponent::~MapLineComponent() {
  ready_ = false;
  mesh_cache_.clearMeshes();
  geometry_.clear();
}

bool MapLineComponent::applyStyle(const LineStyle& style, const LineStyleFlags& flags) {
  if (!MapLineStyle(style, flags, &render_set_)) return false;
  builder_.reset();
  render_object_.reset();
  ready_ = false;
  texture_ = render_set_.params != nullptr
                 ? LineMeshDataCache::TextureForItem(framework_, render_set_.params->table.find(kLineItemKeyTexture))
                 : nullptr;
  force_rebuild_ = true;
  return true;
}

void MapLineComponent::layout(vitrel::LayoutParameter*) {}

void MapLineComponent::clearData() {
  geometry_.clear();
  mesh_cache_.clearMeshes();
}

void MapLineComponent::update(vitrel::LayoutParameter* layout) {
  if (data_ == nullptr || layout == nullptr) return;
  if (needsRebuild()) rebuildGeometry();
  if (ready_) {
    drawKey_ = 0;
    submit(layout->GetFramework(), layout);
  }
}

bool MapLineComponent::needsRebuild() {
  const maco::Recti screen{static_cast<int32_t>(view_.screen[0]), static_cast<int32_t>(view_.screen[1]),
                           static_cast<int32_t>(view_.screen[2]), static_cast<int32_t>(view_.screen[3])};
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
    p.origin[0] = static_cast<int32_t>(view_.center[0]);
    p.origin[1] = static_cast<int32_t>(view_.center[1]);
    const double w = view_.screen[2] - view_.screen[0], h = view_.screen[3] - view_.screen[1];
    p.area[0] = view_.screen[0] - w;
    p.area[1] = view_.screen[1] - h;
    p.area[2] = view_.screen[2] + w;
    p.area[3] = view_.screen[3] + h;
  }
  geometry_.keep_geometry = 1;
  for (const MapDataPoints& part : data_->parts) {
    LinePointVector points;
    points.reserve(part.size());
    for (const MapDataPoint& q : part) points.push_back({q.x, q.y, q.z});
    geometry_.addPolyline(points, false);
  }
  prepareMeshes();
}

bool MapLineComponent::prepareMeshes() {
  if (!ready_) {
    if (render_set_.line == nullptr || render_set_.params == nullptr) return false;
    const bool second = render_set_.secondPass != nullptr;
    LinePieceKind piece_kind;
    LineRenderObjectKind object_kind;
    if (ChooseLinePiece(render_set_.line->type, second, render_set_.params->textured != 0,
                        render_set_.distanceMode != 0, &piece_kind)) {
      builder_ = MakePiece(piece_kind);
    }
    if (builder_ != nullptr && ChooseLineRenderObject(render_set_.line->type, second, render_set_.params->textured != 0,
                                                      render_set_.distanceMode != 0, &object_kind)) {
      render_object_ = MakeRenderObject(object_kind);
      if (render_object_ != nullptr && render_set_.params->depthState != 0) {
        render_object_->addModifier(std::make_unique<DepthModifier>());
      }
    }
    ready_ = builder_ != nullptr && render_object_ != nullptr;
  }
  if (geometry_.size() == 0) return true;
  if (!ready_) return false;
  return buildLineMeshes(&geometry_, builder_.get(), *render_set_.line, render_set_.secondPass.get(),
                         *render_set_.params, &mesh_cache_);
}

bool MapLineComponent::submit(vitrel::Framework* framework, vitrel::LayoutParameter* layout) {
  if (framework == nullptr || render_object_ == nullptr || render_set_.params == nullptr) return false;
  if (mesh_cache_.firstList().empty() && mesh_cache_.secondList().empty()) return false;
  const LineRenderParams& p = *render_set_.params;
  const vitrel::Matrix4x4f translation = vitrel::Matrix4x4f::Translation(
      static_cast<float>(p.origin[0] - view_.center[0]), static_cast<float>(p.origin[1] - view_.center[1]),
      static_cast<float>(-view_.center[2]));
  vitrel::Matrix4x4f vp;
  memcpy(vp.m, view_.viewProjection, sizeof vp.m);
  vitrel::Matrix4x4f mvp;
  vitrel::Matrix4x4f::Multiply(mvp, translation, vp);
  mesh_cache_.setMatrix(mvp.m);

  LineDrawFrame frame;
  frame.cameraScale = view_.cameraScale;
  frame.transitionWeight = view_.transitionWeight;
  frame.widthScale = view_.widthScale;
  frame.texture = texture_;
  vitrel::RenderSystem* rs = layout->GetRenderSystem();
  auto drawable = [rs](const std::shared_ptr<OverlayMeshData>& mesh) {
    if (mesh == nullptr) return false;
    if (!mesh->isUploaded() && !mesh->upload(rs)) return false;
    return mesh->getVertexBuffer() != nullptr;
  };
  int32_t n = 0;
  for (const std::shared_ptr<OverlayMeshData>& mesh : mesh_cache_.secondList()) {
    if (!drawable(mesh)) continue;
    render_object_->drawKey = (drawKey_ & ~kLineDrawKeyMeshBits) | ((n++ % kLineDrawKeyMeshes) * kLineDrawKeyMeshStep);
    if (render_set_.secondPass != nullptr && render_set_.secondPass->renderClass == kLineSecondClassPlain) {
      render_object_->drawSecondListClass2(framework, layout, render_set_, mesh_cache_, frame, mesh);
    } else {
      render_object_->drawSecondList(framework, layout, render_set_, mesh_cache_, frame, mesh);
    }
  }
  n = 0;
  for (const std::shared_ptr<OverlayMeshData>& mesh : mesh_cache_.firstList()) {
    if (!drawable(mesh)) continue;
    render_object_->drawKey = (drawKey_ & ~kLineDrawKeyMeshBits) |
                              ((n++ % kLineDrawKeyMeshes) * kLineDrawKeyMeshStep + kLineDrawKeyFirstList);
    render_object_->drawFirst(framework, layout, render_set_, mesh_cache_, frame, mesh);
  }
  return true;
}

bool MapLineComponent::isInScreen(double dx, double dy) const {
  if (data_ == nullptr) return false;
  const int32_t z = static_cast<int32_t>(view_.zoom);
  if (z < data_->getMinZoom() || z > data_->getMaxZoom() || data_->parts.empty()) return false;
  LineGeometryList lines;
  for (const MapDataPoints& part : data_->parts) {
    LinePointVector points;
    for (const MapDataPoint& q : part) points.push_back({q.x, q.y, q.z});
    lines.addPolyline(points, false);
  }
  const maco::RectD rect{view_.screen[0] - dx, view_.screen[1] - dy, view_.screen[2] + dx, view_.screen[3] + dy};
  return IsLineGeometryVisible(lines, rect);
}

bool MapLineComponent::pick(double x, double y) const {
  if (data_ == nullptr) return false;
  return PickLineGeometry(geometry_, x, y, kLinePickPixels * view_.cameraScale);
}

}  // namespace veld
