/*
 * Turns the state handed over by the layers into renderers during layout. The mask node makes a
 * fresh blended clip-space quad each time it draws. The back node merges the visible tiles into
 * one textured quad, writes it with texture and matrix into a frame slot of a renderer it keeps,
 * and publishes that slot; the render side later takes it and draws. Logic and render sides share
 * only those slots, so a slot must be complete before it is published. Missing input skips the
 * node's own renderer, while the base layout still runs.
 */
#include "map_base/common/common_layout_nodes.h"

#include <string.h>

#include <algorithm>

#include "map_base/common/common_constants.h"
#include "map_base/core/camera/map_core_camera.h"
#include "map_base/core/keys/grid_key.h"
#include "map_base/core/node/render_commands.h"
#include "map_base/core/node/render_target_base.h"
#include "map_base/core/param/view_services.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/handoff/command_system.h"
#include "render/pipeline/render_targets.h"
#include "render/system/gpu_buffer.h"
#include "render/system/render_geometry.h"
#include "render/system/texture.h"
#include "techniques/materials/material_renderer.h"

namespace maco {

namespace {

// The clip-space corners of the mask and its two triangles.
constexpr float kMaskCorners[kQuadVertexCount * kMaskVertexFloats] = {-1.0f, -1.0f, 0.0f, -1.0f, 1.0f, 0.0f,
                                                                      1.0f,  -1.0f, 0.0f, 1.0f,  1.0f, 0.0f};
// The triangles share the diagonal between corners 1 and 2 and have the same winding, clockwise
// with y up, so culling would treat both halves alike.
constexpr uint16_t kMaskIndices[kMaskIndexCount] = {0, 1, 2, 2, 1, 3};
constexpr uint32_t kMaskStride = kMaskVertexFloats * sizeof(float);
constexpr uint8_t kIndexSize16 = 2;
constexpr uint32_t kMaskTriangles = 2;
// The back quad is laid out as the textured-quad draw reads it.
static_assert(kBackVertexFloats == static_cast<int32_t>(kTexturedQuadVertexFloats), "back vertex layout");
static_assert(kQuadVertexCount == static_cast<int32_t>(kTexturedQuadVertexCount), "back vertex count");

}  // namespace

// --- mask node ------------------------------------------------------------------------

MaskLayoutNode::MaskLayoutNode() = default;
MaskLayoutNode::~MaskLayoutNode() = default;

// The size comes from the member because rgba is really a pointer here; sizeof rgba would give the
// pointer's size.
void MaskLayoutNode::SetColor(const float rgba[4]) { memcpy(color_, rgba, sizeof color_); }

// Renderer and buffers are built anew on each drawing layout, so a colour set before this call is
// the one drawn. A failed Initialize adds no renderer.
void MaskLayoutNode::DoLayout(vitrel::LayoutParameter* lp) {
  vitrel::RenderSystem* renderSystem = lp != nullptr ? lp->GetRenderSystem() : nullptr;
  if (draw_ != 0 && renderSystem != nullptr) {
    vitrel::SmartPtr<vitrel::MaterialRenderer> renderer = vitrel::MakeSmart<vitrel::MaterialRenderer>(nullptr);
    if (renderer->Initialize(renderSystem)) {
      vitrel::RenderGeometry* geometry = renderer->GetRenderCommand()->GetOrCreateRenderGeometry();
      vitrel::SmartPtr<vitrel::VertexBuffer> vertices =
          vitrel::SmartPtr<vitrel::VertexBuffer>::Adopt(vitrel::CreateVertexBufferResource(
              renderSystem, kMaskCorners, sizeof kMaskCorners, kCommonBufferUsage, kCommonBufferTraceId));
      vitrel::SmartPtr<vitrel::IndexBuffer> indices =
          vitrel::SmartPtr<vitrel::IndexBuffer>::Adopt(vitrel::CreateIndexBufferResource(
              renderSystem, kMaskIndices, sizeof kMaskIndices, kCommonBufferUsage, kIndexSize16, kCommonBufferTraceId));
      vitrel::VertexBuffer* streams[1] = {vertices.Get()};
      const uint32_t strides[1] = {kMaskStride};
      geometry->SetVertexStreamsSimple(streams, strides, nullptr, 1);
      geometry->Indices().SetIndexBuffer(indices.Get());
      geometry->SetIndexRange(vitrel::kPrimitiveTriangles, 0, 0, kMaskTriangles, 0);
      memcpy(renderer->GetColorParam()->color, color_, sizeof color_);
      // Without blending a translucent mask would hide the map.
      renderer->GetStateDescr().SetBlendPreset(kMaskBlendPreset);
      renderer->SetBlended(true);
      vitrel::CommandToken token(kMaskCommandOrder);
      token.key = kMaskCommandKey;
      token.flags = kMaskCommandFlags;
      renderer->SetCommandToken(token);
      lp->AddRenderer(renderer.Get());
    }
  }
  vitrel::LayoutNode::DoLayout(lp);
}

// --- back renderer --------------------------------------------------------------------

BackQuadFrame::BackQuadFrame() : matrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1} {}
BackQuadFrame::~BackQuadFrame() = default;

// The slots separate the two sides: LayOutQuad fills one through NextFrame and PublishFrame while
// TakeFrame reads another.
BackQuadRenderObj::BackQuadRenderObj() : frames_(vitrel::kFrameBuffersLocked) {}
BackQuadRenderObj::~BackQuadRenderObj() = default;

// Acquire has to come before Render, which then gives the slot to draw from. Call it once per
// draw, so that texture, vertices and matrix all come from the same frame.
const BackQuadFrame& BackQuadRenderObj::TakeFrame() {
  frames_.Acquire();
  return frames_.Render();
}

void BackQuadRenderObj::Render(vitrel::RenderDrawParameter* parameter) {
  Draw(parameter != nullptr ? parameter->render_system : nullptr);
}

bool BackQuadRenderObj::Draw(vitrel::RenderSystem* render_system) {
  const BackQuadFrame& frame = TakeFrame();
  vitrel::Texture* gpu_texture = frame.texture ? frame.texture->GetTexture() : nullptr;
  // A slot that was never filled has neither texture nor vertices, so a draw before the first
  // publish ends here.
  if (render_system == nullptr || gpu_texture == nullptr || !gpu_texture->IsValid() || !frame.vertices) return false;
  return DrawTexturedQuad(render_system, gpu_texture, frame.vertices.Get(), frame.matrix, kBackBlendPreset);
}

// --- back node ------------------------------------------------------------------------

BackLayoutNode::BackLayoutNode(vitrel::Framework* framework) : framework_(framework) {}
BackLayoutNode::~BackLayoutNode() = default;

// The height is negative and grows in depth with the camera: 3000 gives -1, 12000 gives -4 and is
// clamped to -3, and 15 gives -0.005 and is clamped to -0.01. The upper clamp keeps the quad below
// zero even for a camera height of 0.
double BackLayoutNode::QuadHeight(double cameraHeight) {
  return std::min(kBackHeightMax, std::max(kBackHeightMin, cameraHeight / kBackHeightDivisor));
}

// Writes the quad only on success; on false its old contents remain. Positions are relative to
// target, so the matrix used with them must be too.
bool BackLayoutNode::BuildQuad(const KeyGroup& keys, double cameraHeight, const double target[3], BackQuad* quad) {
  if (keys.empty() || quad == nullptr) return false;
  GridRect bounds{};
  GridRect last{};
  bool any = false;
  for (GridKey key : keys) {
    GridRect rect{};
    if (!GetGridKeyBounds(rect, key, false)) continue;
    // The first usable rectangle seeds the bounds. Merging it into the zeroed rectangle would
    // stretch the quad to the coordinate origin.
    if (!any) {
      bounds = rect;
      any = true;
    } else {
      bounds.left = std::min(bounds.left, rect.left);
      bounds.top = std::min(bounds.top, rect.top);
      bounds.right = std::max(bounds.right, rect.right);
      bounds.bottom = std::max(bounds.bottom, rect.bottom);
    }
    // The last usable tile supplies the unit size for the texture repeat.
    last = rect;
  }
  if (!any) return false;
  const double tileWidth = static_cast<double>(last.right) - last.left;
  const double tileHeight = static_cast<double>(last.bottom) - last.top;
  // Guards the divisions below against a zero or negative tile size.
  if (tileWidth <= 0.0 || tileHeight <= 0.0) return false;
  const double width = static_cast<double>(bounds.right) - bounds.left;
  const double height = static_cast<double>(bounds.bottom) - bounds.top;
  // Bounds three tiles wide and two high give u = 24 and v = 16. The cast drops a fraction of a
  // tile, so 2.5 tiles count as 2 and the repeat stays a whole number.
  const float u = kBackTextureRepeatPerTile * static_cast<float>(static_cast<int64_t>(width / tileWidth));
  const float v = kBackTextureRepeatPerTile * static_cast<float>(static_cast<int64_t>(height / tileHeight));
  const float z = static_cast<float>(QuadHeight(cameraHeight) - target[2]);
  // Subtracting before narrowing to float keeps small offsets: 100000001 - 100000000 gives 1,
  // whereas both values round to the same float.
  const float minX = static_cast<float>(bounds.left - target[0]);
  const float maxX = static_cast<float>(bounds.right - target[0]);
  const float minY = static_cast<float>(bounds.top - target[1]);
  const float maxY = static_cast<float>(bounds.bottom - target[1]);
  const float corners[kQuadVertexCount][kBackVertexFloats] = {
      {minX, minY, z, 0.0f, 0.0f}, {maxX, minY, z, u, 0.0f}, {minX, maxY, z, 0.0f, v}, {maxX, maxY, z, u, v}};
  memcpy(quad->vertices, corners, sizeof corners);
  return true;
}

// Tries the first texture, then the second, and accepts one only when its source data is there.
// The outputs are written only when true is returned. secondFlag matters for the first texture
// alone; the second always gets the second-texture flags.
bool BackLayoutNode::PickTexture(TextureManagerComponent* textures, bool secondFlag,
                                 vitrel::SmartPtr<vitrel::RefCounted>* texture, uint32_t* renderFlags) {
  if (textures == nullptr) return false;
  TextureRequest request;
  vitrel::SmartPtr<vitrel::RefCounted> first = textures->RequestTexture(kBackTextureFirst, request);
  if (first && textures->HasSourceData(first.Get())) {
    *texture = first;
    *renderFlags = secondFlag ? kBackRenderFlagSecond : kBackRenderFlagTextured;
    return true;
  }
  vitrel::SmartPtr<vitrel::RefCounted> second = textures->RequestTexture(kBackTextureSecond, request);
  if (second && textures->HasSourceData(second.Get())) {
    *texture = second;
    *renderFlags = kBackRenderFlagSecond;
    return true;
  }
  return false;
}

void BackLayoutNode::DoLayout(vitrel::LayoutParameter* lp) {
  LayOutQuad(lp);
  vitrel::LayoutNode::DoLayout(lp);
}

// Every early return leaves the frame without a back quad, since the renderer is added only at the
// end.
void BackLayoutNode::LayOutQuad(vitrel::LayoutParameter* lp) {
  if (record_.keys == nullptr || record_.keys->empty() || framework_ == nullptr || lp == nullptr) return;
  vitrel::StateMachine* states = framework_->GetStateMachine();
  if (states == nullptr || !states->GetBool(kBoolStateBackEnabled)) return;
  const bool secondFlag = states->GetBool(kBoolStateBackSecondFlag);
  vitrel::SmartPtr<vitrel::RefCounted> texture;
  uint32_t renderFlags = 0;
  if (!PickTexture(GetTextureManagerComponent(framework_), secondFlag, &texture, &renderFlags)) return;
  auto* camera = dynamic_cast<MapCoreCamera*>(framework_->GetCamera());
  if (camera == nullptr) return;
  const vitrel::Vector3d& origin = camera->GetTargetPoint();
  const double target[3] = {origin.x, origin.y, origin.z};
  if (!BuildQuad(*record_.keys, camera->GetCameraDistance(), target, &quad_)) return;
  // The quad is drawn by the targets' textured-quad draw, which binds GPU
  // textures of render textures; a texture handle of another kind has
  // nothing it could bind, so the back is skipped for the frame.
  auto* renderTexture = dynamic_cast<vitrel::RenderTexture*>(texture.Get());
  if (renderTexture == nullptr) return;
  vitrel::RenderSystem* renderSystem = lp->GetRenderSystem();
  if (renderSystem == nullptr) return;
  // Created once and kept, because its frame slots and their vertex buffers are reused across
  // layouts.
  if (!renderer_) {
    renderer_ = vitrel::MakeSmart<BackQuadRenderObj>();
    renderer_->SetCommandToken(vitrel::CommandToken(kBackCommandOrder));
  }
  // The render side may be drawing the slot handed over before; this one is
  // the logic side's alone until PublishFrame.
  BackQuadFrame& frame = renderer_->NextFrame();
  // Each slot owns its buffer, made on the slot's first use. One shared buffer would be
  // overwritten here while the render side might still be drawing from it.
  if (!frame.vertices) {
    frame.vertices = vitrel::SmartPtr<vitrel::VertexBuffer>::Adopt(vitrel::CreateVertexBufferResource(
        renderSystem, static_cast<uint32_t>(sizeof quad_.vertices), kCommonBufferUsage, kCommonBufferTraceId));
  }
  if (!frame.vertices) return;
  frame.vertices->Write(0, quad_.vertices, static_cast<uint32_t>(sizeof quad_.vertices));
  frame.texture = renderTexture;
  // Must precede the copy below, so that the matrix matches the camera state the quad was built
  // for.
  camera->UpdateMatrices();
  static_assert(sizeof frame.matrix == sizeof camera->GetViewProjMatrix().m, "a 4x4 float matrix");
  memcpy(frame.matrix, camera->GetViewProjMatrix().m, sizeof frame.matrix);
  // Comes after vertices, texture and matrix are all written; from here on the slot belongs to the
  // render side and frame must not be touched.
  renderer_->PublishFrame();
  // Clears the back's own bits first, since the renderer is reused: going from the second texture
  // to the first turns 0x40010 into 0x10 instead of leaving 0x40000 set. Bits outside the mask are
  // kept.
  renderer_->SetFlagWord((renderer_->GetFlagWord() & ~kBackRenderFlagMask) | renderFlags);
  lp->AddRenderer(renderer_.Get());
}

}  // namespace maco
