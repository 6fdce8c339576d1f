#include "map_base/sky/sky_layouts.h"

#include "map_base/sky/sky_band.h"
#include "map_base/sky/sky_scroll_effect.h"
#include "render/framework/layout_parameter.h"
#include "render/handoff/command_system.h"
#include "render/system/gpu_buffer.h"
#include "render/system/render_geometry.h"
#include "render/system/texture.h"
#include "techniques/materials/sky_heatmap_navi_renderers.h"

namespace maco {

MapSkyLayout::MapSkyLayout(SkyLayoutSource* source) : source_(source) {}

MapSkyLayout::~MapSkyLayout() = default;

void MapSkyLayout::DoLayout(vitrel::LayoutParameter* lp) {
  LayoutPlainBand(lp);
  vitrel::LayoutNode::DoLayout(lp);
}

bool MapSkyLayout::LayoutPlainBand(vitrel::LayoutParameter* lp) {
  if (source_ == nullptr || lp == nullptr) return false;
  SkyLayoutFrame frame;
  if (!source_->GetSkyLayoutFrame(&frame)) return false;
  if (frame.sceneOptionOn || !frame.skyVisible) return false;
  const int32_t id = SkyTextureIdForType(frame.skyType);
  if (id == 0) return false;
  vitrel::Texture* texture = source_->GetSkyTexture(id);
  vitrel::RenderSystem* rs = source_->GetRenderSystem();
  if (texture == nullptr || rs == nullptr) return false;

  float corners[12];
  const float line = frame.skyHeight * kSkyBandLineScale;
  if (line <= 0.0f) return false;
  if (!ComputeSkyScreenBand(frame.viewport[0], frame.viewport[1], frame.viewport[2], frame.viewport[3], line,
                            frame.depth, corners)) {
    return false;
  }

  // A renderer of its own each frame: the one queued last frame may still
  // be drawing on the render thread.
  vitrel::SmartPtr<vitrel::SkyMaterialRenderer> band = vitrel::MakeSmart<vitrel::SkyMaterialRenderer>();
  band->SetStaticSky(1);
  if (!band->Initialize(rs)) return false;
  vitrel::RenderGeometry* geometry = band->GetRenderCommand()->GetOrCreateRenderGeometry();
  vitrel::VertexBuffer* vb =
      vitrel::CreateVertexBufferResource(rs, corners, sizeof corners, vitrel::kBufferResidencyClientCopy, 10);
  if (vb == nullptr) return false;
  vitrel::VertexBuffer* buffers[1] = {vb};
  const uint32_t strides[1] = {3 * sizeof(float)};
  geometry->SetVertexStreamsSimple(buffers, strides, nullptr, 1);
  vb->Release();
  // The corners top-left, top-right, bottom-left, bottom-right make a strip
  // of two triangles.
  geometry->SetArrayRange(vitrel::kPrimitiveTriangleStrip, 0, 2, 0);
  vitrel::Texture* textures[1] = {texture};
  geometry->SetPartTextures(textures, 1, 0);
  band->SetCommandToken(vitrel::CommandToken(kPlainSkyDrawKey));
  lp->AddRenderer(band.Get());
  band_ = band;
  return true;
}

}  // namespace maco
