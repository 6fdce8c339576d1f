#include "scene/line_component/line_distance_render_objects.h"

#include <string.h>

#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/handoff/command_system.h"
#include "render/scene/material_param.h"
#include "render/scene/renderer.h"
#include "render/system/render_geometry.h"
#include "render/system/render_states.h"
#include "render/system/render_system.h"
#include "scene/line_component/line_mesh_data_cache.h"
#include "scene/line_component/line_pass_states.h"
#include "scene/line_component/line_style_mapping.h"
#include "techniques/materials/line_technique_renderers.h"
#include "techniques/materials/route_line_technique_renderers.h"

namespace veld {

namespace {

constexpr int32_t kRasterNoCull = 0;
constexpr int32_t kDepthStencilNone = 0;
constexpr int32_t kBlendOpaque = 0;
// Streams of the vertices: 36-byte distance vertices (position, extrusion,
// texture coordinate, distance), 40-byte coloured ones (the same with the
// colour before the distance), and the two a colour-only pass reads.
constexpr uint8_t kDistanceStreams = 4;
constexpr uint32_t kDistanceOffsets[kDistanceStreams] = {0, 12, 24, 32};
constexpr uint8_t kColouredStreams = 5;
constexpr uint32_t kColouredOffsets[kColouredStreams] = {0, 12, 24, 32, 36};
constexpr uint8_t kColourOnlyStreams = 2;
constexpr uint32_t kColourOnlyOffsets[kColourOnlyStreams] = {0, 12};
// Texture modes of the distance renderer: the mesh's texture coordinate,
// or the along-line coordinate from the distance over the repeat.
constexpr float kTextureModeMesh = 0.0f;
constexpr float kTextureModeDistance = 1.0f;

bool Drawable(vitrel::Framework* framework, vitrel::LayoutParameter* layout, const LineRenderSet& set,
              const std::shared_ptr<OverlayMeshData>& mesh) {
  return framework != nullptr && layout != nullptr && mesh != nullptr && mesh->getVertexBuffer() != nullptr &&
         set.params != nullptr && set.line != nullptr;
}

maco::RgbaColor Faded(maco::RgbaColor c, float opacity) {
  c.a *= opacity;
  return c;
}

// The texture a pass's item gives: a texture-id item's loaded texture;
// none for a built-in one or no item.
vitrel::Texture* ItemTexture(const LineParamItem* item) {
  if (item == nullptr || item->kind() != kLineItemKindTextureId) return nullptr;
  return static_cast<const TextureIdItem*>(item)->texture().Get();
}

}  // namespace

bool DistanceTwoPassLineRenderObject::queue(vitrel::LayoutParameter* layout, const LineRenderSet& set,
                                            const LineMeshDataCache& cache, const OverlayMeshData& mesh,
                                            const LinePassDraw& draw) {
  if (draw.width <= 0.0f) return false;
  vitrel::RenderSystem* rs = layout->GetRenderSystem();
  if (rs == nullptr) return false;
  const LineRenderParams& params = *set.params;
  vitrel::SmartPtr<vitrel::Renderer> renderer;
  if (draw.texture != nullptr) {
    vitrel::SmartPtr<vitrel::BroadLine3DDistanceMaterialRenderer> textured;
    if (draw.perPointColour) {
      textured = vitrel::MakeSmart<vitrel::BroadLine3DDistanceArrayColorMaterialRenderer>();
    } else {
      textured = vitrel::MakeSmart<vitrel::BroadLine3DDistanceMaterialRenderer>();
    }
    const uint32_t* offsets = draw.perPointColour ? kColouredOffsets : kDistanceOffsets;
    const uint8_t streams = draw.perPointColour ? kColouredStreams : kDistanceStreams;
    if (!textured->Initialize(rs) || !BindLineMesh(textured.Get(), mesh, offsets, streams)) return false;
    vitrel::Texture* textures[1] = {draw.texture};
    vitrel::RenderGeometry* geometry = textured->GetRenderCommand()->GetOrCreateRenderGeometry();
    geometry->SetPartTextures(textures, 1, kLineRendererDrawPart);
    if (draw.layout != nullptr) geometry->SetVertexLayout(draw.layout);
    maco::DistanceLineMaterialParam* p = textured->GetDistanceParam();
    memcpy(p->mvp_matrix, cache.matrix().data(), sizeof(float) * kLineMatrixFloats);
    p->width_param[0] = draw.width;
    p->factor = 1.0f;
    // Drawn up to the drawn fraction of the mesh's length: the rest takes
    // the transparent "passed" colour.
    p->width_param[2] = static_cast<float>(params.drawnFraction * mesh.totalLength);
    p->width_param[3] = 0.0f;
    p->texture_param[0] = draw.perPointColour ? 0.0f : draw.textureMode;
    p->texture_param[1] = draw.perPointColour ? 0.0f : draw.textureRepeat;
    const maco::RgbaColor c = draw.colour;
    const float colour[4] = {c.r, c.g, c.b, c.a};
    memcpy(p->color, colour, sizeof colour);
    memset(p->passed_color, 0, sizeof p->passed_color);
    renderer = textured;
  } else {
    auto plain = vitrel::MakeSmart<vitrel::BroadLine3DColorMaterialRenderer>();
    if (!plain->Initialize(rs) || !BindLineMesh(plain.Get(), mesh, kColourOnlyOffsets, kColourOnlyStreams)) {
      return false;
    }
    vitrel::LineMaterialParam* p = plain->GetLineParam();
    memcpy(p->mvp_matrix, cache.matrix().data(), sizeof(float) * kLineMatrixFloats);
    p->width_param[0] = draw.width;
    p->width_param[1] = 1.0f;
    p->width_param[2] = 1.0f;
    p->width_param[3] = 0.0f;
    p->color[0] = draw.colour.r;
    p->color[1] = draw.colour.g;
    p->color[2] = draw.colour.b;
    p->color[3] = draw.colour.a;
    renderer = plain;
  }
  renderer->GetStateDescr().SetBlendPreset(draw.blend);
  renderer->GetStateDescr().SetRasterizerPreset(kRasterNoCull);
  if (draw.order == kLineOrderBorderDistance || draw.order == kLineOrderBorderPlain) {
    renderer->GetStateDescr().SetDepthStencilPreset(kDepthStencilNone);
  }
  ApplyLineStencil(renderer.Get(), params);
  if (draw.modifiers) {
    for (const std::unique_ptr<LineStateModifier>& m : modifiers_) m->apply(renderer.Get(), set, draw.secondList);
  }
  vitrel::CommandToken token(draw.order);
  token.flags = drawKey;
  renderer->SetCommandToken(token);
  layout->AddRenderer(renderer.Get());
  return true;
}

bool DistanceTwoPassLineRenderObject::drawPass(vitrel::Framework* framework, vitrel::LayoutParameter* layout,
                                               const LineRenderSet& set, const LineMeshDataCache& cache,
                                               const LineDrawFrame& frame, const std::shared_ptr<OverlayMeshData>& mesh,
                                               int32_t mode) {
  if (!Drawable(framework, layout, set, mesh)) return false;
  const int32_t pass = mode == kLinePassSecond ? kLineWidthPassSecond : kLineWidthPassMain;
  if (pass == kLineWidthPassSecond && set.secondPass == nullptr) return false;
  LinePassDraw draw;
  draw.width = LineWidthFactor(set, frame, pass);
  draw.colour = Faded(LineColour(set, frame, pass), set.params->opacity);
  draw.texture = frame.texture.Get();
  draw.textureMode = kTextureModeMesh;
  draw.order = order_key_;
  return queue(layout, set, cache, *mesh, draw);
}

bool TexturedTwoPassLineRenderObject::drawPass(vitrel::Framework* framework, vitrel::LayoutParameter* layout,
                                               const LineRenderSet& set, const LineMeshDataCache& cache,
                                               const LineDrawFrame& frame, const std::shared_ptr<OverlayMeshData>& mesh,
                                               int32_t mode) {
  if (!Drawable(framework, layout, set, mesh)) return false;
  const int32_t pass = mode == kLinePassSecond ? kLineWidthPassSecond : kLineWidthPassMain;
  if (pass == kLineWidthPassSecond && set.secondPass == nullptr) return false;
  LinePassDraw draw;
  draw.width = LineWidthFactor(set, frame, pass);
  draw.colour = Faded(LineColour(set, frame, pass), set.params->opacity);
  // The border takes the second pass's own texture; the route its line's.
  draw.texture = pass == kLineWidthPassSecond ? ItemTexture(set.secondPass->textureItem.get()) : frame.texture.Get();
  draw.perPointColour = true;
  draw.order = order_key_;
  if (!coloured_layout_ && draw.texture != nullptr) {
    // The technique's attributes in its order, the colour read as four
    // normalised bytes from the vertex's colour slot.
    using E = vitrel::VertexInputElement;
    const uint32_t f = vitrel::kVertexComponentFloat;
    const E elements[kColouredStreams] = {
        {"position", 0, 0, E::MakeFormat(3, f, false), 0, 0},
        {"normal", 0, 0, E::MakeFormat(3, f, false), 1, 0},
        {"texcoord", 0, 0, E::MakeFormat(2, f, false), 2, 0},
        {"color", 0, 0, E::MakeFormat(4, vitrel::kVertexComponentUByte, true), 3, 0},
        {"ptdistance", 0, 0, E::MakeFormat(1, f, false), 4, 0},
    };
    vitrel::RenderSystem* rs = layout->GetRenderSystem();
    if (rs != nullptr) {
      coloured_layout_ =
          vitrel::SmartPtr<vitrel::VertexLayout>::Adopt(rs->CreateVertexLayout(elements, kColouredStreams));
    }
  }
  draw.layout = coloured_layout_.Get();
  return queue(layout, set, cache, *mesh, draw);
}

TexturedTwoPassLineRenderObject::~TexturedTwoPassLineRenderObject() {}

float RoadTwoPassLineRenderObject::mainWidth(const LineRenderSet& set, const LineDrawFrame& frame) const {
  return LineWidthFactor(set, frame, kLineWidthPassMain);
}

float Class5TwoPassLineRenderObject::mainWidth(const LineRenderSet&, const LineDrawFrame&) const { return 1.0f; }

void RoadTwoPassLineRenderObject::drawFirst(vitrel::Framework* framework, vitrel::LayoutParameter* layout,
                                            const LineRenderSet& set, const LineMeshDataCache& cache,
                                            const LineDrawFrame& frame, const std::shared_ptr<OverlayMeshData>& mesh) {
  if (!Drawable(framework, layout, set, mesh)) return;
  LinePassDraw draw;
  draw.width = mainWidth(set, frame);
  draw.colour = Faded(LineColour(set, frame, kLineWidthPassMain), set.params->opacity);
  draw.texture = frame.texture.Get();
  draw.textureMode = kTextureModeMesh;
  draw.order = kLineOrderRoad;
  draw.modifiers = true;
  queue(layout, set, cache, *mesh, draw);
}

void RoadTwoPassLineRenderObject::drawSecondList(vitrel::Framework* framework, vitrel::LayoutParameter* layout,
                                                 const LineRenderSet& set, const LineMeshDataCache& cache,
                                                 const LineDrawFrame& frame,
                                                 const std::shared_ptr<OverlayMeshData>& mesh) {
  if (!Drawable(framework, layout, set, mesh) || set.secondPass == nullptr) return;
  LinePassDraw draw;
  draw.width = LineWidthFactor(set, frame, kLineWidthPassSecond);
  draw.colour = Faded(LineColour(set, frame, kLineWidthPassSecond), set.params->opacity);
  draw.texture = ItemTexture(set.secondPass->textureItem.get());
  // The border's texture repeats along the line, by the kind's scale.
  draw.textureMode = kTextureModeDistance;
  draw.textureRepeat = texture_scale_ * draw.width * frame.widthScale;
  draw.order = kLineOrderRoad;
  draw.modifiers = true;
  draw.secondList = true;
  queue(layout, set, cache, *mesh, draw);
}

void RoadTwoPassLineRenderObject::drawSecondListClass2(vitrel::Framework* framework, vitrel::LayoutParameter* layout,
                                                       const LineRenderSet& set, const LineMeshDataCache& cache,
                                                       const LineDrawFrame& frame,
                                                       const std::shared_ptr<OverlayMeshData>& mesh) {
  if (!Drawable(framework, layout, set, mesh) || set.secondPass == nullptr) return;
  LinePassDraw draw;
  draw.width = LineWidthFactor(set, frame, kLineWidthPassSecond);
  draw.colour = Faded(LineColour(set, frame, kLineWidthPassSecond), set.params->opacity);
  draw.texture = ItemTexture(set.secondPass->textureItem.get());
  const bool distance = set.distanceMode != 0;
  draw.order = distance ? kLineOrderBorderDistance : kLineOrderBorderPlain;
  draw.blend = distance ? kLinePassBlendAlpha : kBlendOpaque;
  queue(layout, set, cache, *mesh, draw);
}

}  // namespace veld
