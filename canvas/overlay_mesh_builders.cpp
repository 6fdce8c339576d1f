/*
 * Turns overlay points or a rectangle into mesh data and queues it for drawing at layout.
 * Strategies come from the registries by kind: the geometry writes the mesh, the renderer draws
 * it. setPoints, addPoints and setOrigin clear built_ so that the next build makes the mesh again,
 * while style values are copied at layout without a rebuild. AreaMeshBuilder's layout creates its
 * strategies once its callback has answered, and ImageQuadMeshBuilder, which has no built_ flag,
 * compares the new quad with the last one.
 */
#include "canvas/overlay_mesh_builders.h"

#include <string.h>

#include <utility>

#include "canvas/overlay_mesh_effect_factories.h"
#include "map_base/geometry/contour/polyline_routines.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/math/math.h"
#include "render/system/render_system.h"
#include "render/system/texture.h"

namespace canvas_2d {
namespace {

template <typename T>
vitrel::SmartPtr<T> CreateMeshStrategy(int32_t registry, uint32_t kind) {
  // The result is null when the registry makes nothing for the kind or an object of another type.
  vitrel::SmartPtr<vitrel::RefCounted> made = DispatchOverlayMeshCreate(registry, static_cast<int32_t>(kind));
  return vitrel::SmartPtr<T>(dynamic_cast<T*>(made.Get()));
}

}  // namespace

void MeshStrategies::create(uint32_t kind, bool withStyle) {
  // Filled slots are left alone, so a new kind takes effect only after clear(). The mesh data is
  // made for every kind, also when the registries give nothing.
  if (!geometry) geometry = CreateMeshStrategy<MeshGeometry>(kOverlayMeshGeometries, kind);
  if (!mesh) mesh = vitrel::MakeSmart<MeshData>();
  if (!renderer) renderer = CreateMeshStrategy<MeshRenderer>(kOverlayMeshRenderers, kind);
  if (withStyle && !style) style = CreateMeshStrategy<MeshStyle>(kOverlayMeshStyles, kind);
}

void MeshStrategies::clear() {
  style = nullptr;
  geometry = nullptr;
  mesh = nullptr;
  renderer = nullptr;
}

void MeshTranslationMatrix(const OverlayMeshCamera& camera, double originX, double originY, float out[16]) {
  // Subtracted in doubles to keep small distances: origin 200000123 and camera 200000100 leave
  // exactly 23, where floats of that size step by 16.
  const vitrel::Matrix4x4f translation =
      vitrel::Matrix4x4f::Translation(originX - camera.position[0], originY - camera.position[1], -camera.position[2]);
  vitrel::Matrix4x4f vp;
  memcpy(vp.m, camera.viewProjection, sizeof vp.m);
  vitrel::Matrix4x4f mvp;
  vitrel::Matrix4x4f::Multiply(mvp, translation, vp);
  memcpy(out, mvp.m, sizeof mvp.m);
}

// ---------------------------------------------------------------------------
// OverlayMeshBuilder

OverlayMeshBuilder::OverlayMeshBuilder() = default;
OverlayMeshBuilder::~OverlayMeshBuilder() = default;

MeshData* OverlayMeshBuilder::prepare(uint32_t originX, uint32_t originY) {
  setOrigin(originX, originY);
  // Comes before build, which does nothing without mesh data. setOrigin has cleared built_, so the
  // same origin also rebuilds.
  slots_.create(kind_, true);
  const double none[4] = {0, 0, 0, 0};
  build(none);
  return slots_.mesh.Get();
}

void OverlayMeshBuilder::build(const double textureBox[4]) {
  if (built_ || points_.size() < kMeshMinPoints || !slots_.mesh) return;
  // An origin of 0, 0 counts as unset and is taken from the first point, cut to whole units:
  // 1000.7, 2000.2 gives 1000, 2000. It then stays until setOrigin, also when the points change.
  if (origin_[0] == 0 && origin_[1] == 0) {
    origin_[0] = static_cast<uint32_t>(points_[0].x);
    origin_[1] = static_cast<uint32_t>(points_[0].y);
  }
  slots_.mesh->clear();
  if (slots_.geometry) {
    slots_.geometry->reset();
    MeshBuildContext context;
    context.originX = origin_[0];
    context.originY = origin_[1];
    memcpy(context.textureBox, textureBox, sizeof context.textureBox);
    context.counts = &counts_;
    slots_.geometry->build(&context, points_, slots_.mesh.Get());
  }
  // Set even without a geometry strategy, so such a kind isn't tried again at each layout.
  built_ = true;
}

void OverlayMeshBuilder::fillContext(const OverlayMeshCamera& camera, MeshDrawContext* context) const {
  context->mesh = slots_.mesh.Get();
  context->style = slots_.style.Get();
  // The x offset moves the matrix alone; context->origin keeps the origin the mesh was built with,
  // so shifting needs no rebuild.
  const double x = x_offset_ > 0 ? static_cast<double>(x_offset_) : static_cast<double>(origin_[0]);
  MeshTranslationMatrix(camera, x, static_cast<double>(origin_[1]), context->mvp);
  context->origin[0] = origin_[0];
  context->origin[1] = origin_[1];
  const double* b = slots_.geometry ? slots_.geometry->bounds() : nullptr;
  for (int i = 0; i < 4; ++i) context->bounds[i] = b != nullptr ? b[i] : 0.0;
}

void OverlayMeshBuilder::layout(vitrel::LayoutParameter* layout, const OverlayMeshCamera& camera) {
  if (layout == nullptr) return;
  slots_.create(kind_, true);
  const double none[4] = {0, 0, 0, 0};
  build(none);
  if (slots_.style) {
    slots_.style->color = color_;
    slots_.style->opacity = opacity_;
    slots_.style->scale = scale_;
    slots_.style->stencilRef = stencil_ref_;
    slots_.style->stencilEnabled = stencil_enabled_;
  }
  // Without a valid camera the mesh and style are still brought up to date, but nothing is queued.
  if (!camera.valid || !slots_.renderer) return;
  MeshDrawContext context;
  fillContext(camera, &context);
  slots_.renderer->setCommandToken(token_);
  slots_.renderer->draw(layout, context);
}

bool OverlayMeshBuilder::containsPoint(double x, double y) const {
  if (points_.empty()) return false;
  std::vector<maco::Point2d> ring(points_.size());
  for (size_t i = 0; i < points_.size(); ++i) ring[i] = {points_[i].x, points_[i].y};
  return maco::PointInPolygon(maco::Point2d{x, y}, ring.data(), static_cast<int32_t>(ring.size()));
}

void OverlayMeshBuilder::setPoints(const std::vector<MeshPoint>& points) {
  points_ = points;
  // The counts add up to points_.size(): 4 points set and then 3 added give {4, 3}.
  counts_.assign(1, static_cast<int32_t>(points.size()));
  built_ = false;
}

void OverlayMeshBuilder::addPoints(const std::vector<MeshPoint>& points) {
  points_.insert(points_.end(), points.begin(), points.end());
  counts_.push_back(static_cast<int32_t>(points.size()));
  built_ = false;
}

void OverlayMeshBuilder::setOrigin(uint32_t x, uint32_t y) {
  origin_[0] = x;
  origin_[1] = y;
  built_ = false;
}

void OverlayMeshBuilder::setStencil(uint8_t enabled, int16_t reference) {
  stencil_enabled_ = enabled;
  stencil_ref_ = reference;
}

// ---------------------------------------------------------------------------
// AreaMeshBuilder

void AreaMeshBuilder::setMeshKind(uint32_t kind) {
  kind_ = kind;
  // The old style held the callback's colour and texture, so dropping it means asking again, hence
  // dirty_.
  slots_.clear();
  built_ = false;
  texture_ready_ = false;
  dirty_ = true;
}

void AreaMeshBuilder::setTextureBox(double x0, double y0, double x1, double y1) {
  // Used at the next build; a mesh already built keeps its coordinates until built_ is cleared.
  texture_box_[0] = x0;
  texture_box_[1] = y0;
  texture_box_[2] = x1;
  texture_box_[3] = y1;
}

void AreaMeshBuilder::setTextureKey(uint64_t key, int32_t state) {
  texture_key_ = key;
  texture_state_ = state;
  dirty_ = true;
}

void AreaMeshBuilder::getTextureKey(uint64_t* key, int32_t* state) const {
  if (key != nullptr) *key = texture_key_;
  if (state != nullptr) *state = texture_state_;
}

void AreaMeshBuilder::build(const double textureBox[4]) {
  // Leaves built_ false while there is no geometry strategy, so that the mesh can still be built
  // once the callback has answered.
  if (!slots_.geometry) return;
  OverlayMeshBuilder::build(textureBox);
}

void AreaMeshBuilder::layout(vitrel::LayoutParameter* layout, const OverlayMeshCamera& camera) {
  if (layout == nullptr) return;
  if (dirty_) {
    // Cleared before the call, so each change asks once: after a refusal the area stays hidden
    // until markDirty, setTextureKey or setMeshKind, and a markDirty from inside the callback
    // holds for the next layout.
    dirty_ = false;
    texture_ready_ = false;
    AreaTextureResult result;
    if (callback_ && callback_(layout->GetFramework(), texture_key_, texture_state_, &result)) {
      texture_ready_ = true;
      slots_.create(kind_, true);
      if (slots_.style) {
        // The colour comes from the callback, not from color_; the default of -1 becomes
        // 0xFFFFFFFF, opaque white.
        slots_.style->color = static_cast<uint32_t>(result.color);
        slots_.style->texture = result.texture;
      }
    }
  }
  build(texture_box_);
  if (slots_.style) {
    slots_.style->opacity = opacity_;
    slots_.style->factor = factor_;
    slots_.style->scale = scale_;
    slots_.style->stencilRef = stencil_ref_;
    slots_.style->stencilEnabled = stencil_enabled_;
  }
  if (!texture_ready_ || !camera.valid || !slots_.renderer) return;
  MeshDrawContext context;
  fillContext(camera, &context);
  slots_.renderer->setCommandToken(token_);
  slots_.renderer->draw(layout, context);
}

// ---------------------------------------------------------------------------
// ImageQuadMeshBuilder

ImageQuadMeshBuilder::ImageQuadMeshBuilder() = default;
ImageQuadMeshBuilder::ImageQuadMeshBuilder(ImageCallback callback) : callback_(std::move(callback)) {}
ImageQuadMeshBuilder::~ImageQuadMeshBuilder() = default;

void ImageQuadMeshBuilder::setMeshKind(uint32_t kind) {
  if (kind == kind_) return;
  kind_ = kind;
  slots_.clear();
  record_.clear();
}

void ImageQuadMeshBuilder::setRect(double x0, double y0, double x1, double y1) {
  rect_[0] = x0;
  rect_[1] = y0;
  rect_[2] = x1;
  rect_[3] = y1;
}

bool ImageQuadMeshBuilder::layout(vitrel::LayoutParameter* layout, vitrel::Framework* framework, const float* matrix,
                                  double originX, double originY) {
  if (!isDrawable() || !callback_) return false;
  ++draws_;
  vitrel::SmartPtr<vitrel::Texture> texture = callback_(framework, name_);
  if (!texture) return false;
  ++textured_;
  if (layout == nullptr) return false;
  // No style record is asked for, as colour and texture travel in the draw context.
  slots_.create(kind_, false);
  if (!slots_.geometry || !slots_.renderer) return false;
  vitrel::RenderSystem* rs = layout->GetRenderSystem();
  const int32_t version = rs != nullptr ? static_cast<int32_t>(rs->GetVersion()) : 0;
  const std::vector<MeshPoint> record =
      ImageQuadRecord(rect_[0] - originX, rect_[1] - originY, rect_[2] - rect_[0], rect_[3] - rect_[1], version);
  // The same quad keeps its mesh, and so its uploaded buffers.
  const bool same = record.size() == record_.size() &&
                    memcmp(record.data(), record_.data(), record.size() * sizeof(MeshPoint)) == 0 &&
                    !slots_.mesh->parts().empty();
  // The size test keeps memcmp from reading past a shorter record, and the parts test catches a
  // mesh just created or left empty by its last build. The record is relative to the origin, so a
  // moved origin rebuilds too: x0 1000 is 0 from origin 1000 but 100 from origin 900.
  if (!same) {
    record_ = record;
    slots_.mesh->clear();
    slots_.geometry->reset();
    MeshBuildContext context;
    slots_.geometry->build(&context, record, slots_.mesh.Get());
  }
  MeshDrawContext draw;
  draw.mesh = slots_.mesh.Get();
  draw.texture = texture.Get();
  draw.color = color_;
  draw.hasMatrix = matrix != nullptr;
  if (matrix != nullptr) memcpy(draw.mvp, matrix, sizeof draw.mvp);
  // A change in the renderer's count tells a queued quad from a draw that queued nothing.
  const uint32_t before = slots_.renderer->queued();
  slots_.renderer->draw(layout, draw);
  return slots_.renderer->queued() != before;
}

}  // namespace canvas_2d
