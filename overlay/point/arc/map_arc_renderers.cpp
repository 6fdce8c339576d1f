/*
 * Feeds the parameters of textured and gradient arc draws to the technique pass that draws them.
 * Each constructor fixes a technique and its stream count, and BindMaterial later copies the typed
 * parameter object's current fields into numbered slots, so they must be filled in before it runs.
 */
#include "overlay/point/arc/map_arc_renderers.h"

#include "render/shading/technique_ids.h"

namespace veld {

namespace {

// Slots are numbered separately in each block: slot 0 is the matrix here but another value in the
// pixel block.
constexpr uint32_t kVertexBlock = 0;
constexpr uint32_t kPixelBlock = 1;

vitrel::MaterialKind ArcTextureKind() { return vitrel::StreamKind(2, &vitrel::renderer_tech::TECH_VERTEX_ALPHA); }

// One stream is enough, since centre, start point and span arrive as pass values rather than per
// vertex.
vitrel::MaterialKind ArcGradientKind() {
  return vitrel::StreamKind(1, &vitrel::renderer_tech::TECH_ARC_COLOR_GRADIENT);
}

}  // namespace

ArcTextureParam::ArcTextureParam() {}
ArcTextureParam::~ArcTextureParam() {}

ArcTextureRenderer::ArcTextureRenderer() : ParamMaterialRenderer(ArcTextureKind(), nullptr) {}
ArcTextureRenderer::~ArcTextureRenderer() {}

void ArcTextureRenderer::BindMaterial(vitrel::TechniquePass* pass, maco::MaterialParam* param) {
  // Unchecked cast: a param of another type would make the reads below undefined.
  auto* p = static_cast<ArcTextureParam*>(param);
  vitrel::MaterialSetMatrix4(pass, kVertexBlock, 0, p->mvp_matrix);
  vitrel::MaterialSetFloat(pass, kPixelBlock, 0, &p->second_share);
  vitrel::MaterialSetFloat(pass, kPixelBlock, 1, &p->texture_count);
}

ArcGradientParam::ArcGradientParam() {}
ArcGradientParam::~ArcGradientParam() {}

ArcGradientRenderer::ArcGradientRenderer() : ParamMaterialRenderer(ArcGradientKind(), nullptr) {}
ArcGradientRenderer::~ArcGradientRenderer() {}

void ArcGradientRenderer::BindMaterial(vitrel::TechniquePass* pass, maco::MaterialParam* param) {
  auto* p = static_cast<ArcGradientParam*>(param);
  vitrel::MaterialSetMatrix4(pass, kVertexBlock, 0, p->mvp_matrix);
  vitrel::MaterialSetVector(pass, kPixelBlock, 0, p->start_color);
  vitrel::MaterialSetVector(pass, kPixelBlock, 1, p->mid_color);
  vitrel::MaterialSetVector(pass, kPixelBlock, 2, p->end_color);
  vitrel::MaterialSetVector2(pass, kPixelBlock, 3, p->centre);
  vitrel::MaterialSetVector2(pass, kPixelBlock, 4, p->start_point);
  // Radians, while the component's setGradientSpan takes degrees: 180 must arrive here as about
  // 3.1416.
  vitrel::MaterialSetFloat(pass, kPixelBlock, 5, &p->span);
}

}  // namespace veld
