/*
 * Turns one line's mesh into renderers on the layout, one for each pass that can be drawn. Every
 * pass first runs the Drawable guard, then fills a LinePassDraw with width, colour, texture and
 * order key. Most passes hand it to queue, which picks the distance renderer when there is a
 * texture and the two-stream colour renderer when there is none. The textured two-pass kind sets
 * up a grow-line renderer itself and uses queue only when its texture is missing. Both routes end
 * in finish, which sets the render states before the renderer joins the layout.
 */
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
// The offsets follow from the field sizes: 12 bytes of position, 12 of extrusion and 8 of texture
// coordinate put the distance at 32, and its 4 bytes complete the 36.
constexpr uint32_t kDistanceOffsets[kDistanceStreams] = {0, 12, 24, 32};
// The grow-line renderer reads the 40-byte coloured ones as position,
// extrusion, texture coordinate, distance (at 36) and the point's value (a
// float at 32).
constexpr uint8_t kGrowStreams = 5;
// Entries stand in stream order, not byte order: the value sits at 32 and pushes the distance to
// 36, yet the distance is listed first.
constexpr uint32_t kGrowOffsets[kGrowStreams] = {0, 12, 24, 36, 32};
// Where the grow-line record keeps the textured two-pass values: grow
// parameters g0..g3 and the further floats e0..e3.
constexpr int kGrowDrawnDistance = 0, kGrowOpacity = 1, kGrowTotalLength = 2, kGrowDistanceScale = 3;
// These index the record's extra array, not grow, which is why the numbering starts again at 0.
constexpr int kGrowFlowPhase = 0, kGrowFlowOffset = 1, kGrowBorder = 2, kGrowPerPoint = 3;
constexpr uint8_t kColourOnlyStreams = 2;
// Position and extrusion lie at the same offsets in the 36-byte and the 40-byte vertices, so a
// colour-only pass can read either kind of mesh.
constexpr uint32_t kColourOnlyOffsets[kColourOnlyStreams] = {0, 12};
// Texture modes of the distance renderer: the mesh's texture coordinate,
// or the along-line coordinate from the distance over the repeat.
constexpr float kTextureModeMesh = 0.0f;
constexpr float kTextureModeDistance = 1.0f;

// Once this returns true, a pass may dereference the mesh, set.params and set.line. It does not
// look at set.secondPass, so border passes have to test that themselves.
bool Drawable(vitrel::Framework* framework, vitrel::LayoutParameter* layout, const LineRenderSet& set,
              const std::shared_ptr<OverlayMeshData>& mesh) {
  return framework != nullptr && layout != nullptr && mesh != nullptr && mesh->getVertexBuffer() != nullptr &&
         set.params != nullptr && set.line != nullptr;
}

// Scales alpha only and leaves red, green and blue as they are: alpha 0.8 at opacity 0.5 becomes
// 0.4. The colour is a by-value copy, so the caller's stays unchanged.
maco::RgbaColor Faded(maco::RgbaColor c, float opacity) {
  c.a *= opacity;
  return c;
}

// The texture a pass's item gives: a texture-id item's loaded texture;
// none for a built-in one or no item.
vitrel::Texture* ItemTexture(const LineParamItem* item) {
  // The kind test is what makes the static_cast below valid; an item of another kind must not
  // reach it.
  if (item == nullptr || item->kind() != kLineItemKindTextureId) return nullptr;
  return static_cast<const TextureIdItem*>(item)->texture().Get();
}

// A road's second pass: its width and faded colour, the second pass's
// own texture.
LinePassDraw SecondPassDraw(const LineRenderSet& set, const LineDrawFrame& frame) {
  // Reads set.secondPass without a test, so callers check it for null first. Order key, texture
  // mode and blend keep their defaults until the caller sets them.
  LinePassDraw draw;
  draw.width = LineWidthFactor(set, frame, kLineWidthPassSecond);
  draw.colour = Faded(LineColour(set, frame, kLineWidthPassSecond), set.params->opacity);
  draw.texture = ItemTexture(set.secondPass->textureItem.get());
  return draw;
}

}  // namespace

bool DistanceTwoPassLineRenderObject::queue(vitrel::LayoutParameter* layout, const LineRenderSet& set,
                                            const LineMeshDataCache& cache, const OverlayMeshData& mesh,
                                            const LinePassDraw& draw) {
  // Every false return in this method comes before finish, so a failed pass leaves no
  // half-configured renderer on the layout.
  if (draw.width <= 0.0f) return false;
  vitrel::RenderSystem* rs = layout->GetRenderSystem();
  if (rs == nullptr) return false;
  const LineRenderParams& params = *set.params;
  vitrel::SmartPtr<vitrel::Renderer> renderer;
  if (draw.texture != nullptr) {
    auto textured = vitrel::MakeSmart<vitrel::BroadLine3DDistanceMaterialRenderer>();
    // Binding is tried only after Initialize has succeeded, and the parameters are written only
    // after both.
    if (!textured->Initialize(rs) || !BindLineMesh(textured.Get(), mesh, kDistanceOffsets, kDistanceStreams)) {
      return false;
    }
    vitrel::Texture* textures[1] = {draw.texture};
    textured->GetRenderCommand()->GetOrCreateRenderGeometry()->SetPartTextures(textures, 1, kLineRendererDrawPart);
    maco::DistanceLineMaterialParam* p = textured->GetDistanceParam();
    memcpy(p->mvp_matrix, cache.matrix().data(), sizeof(float) * kLineMatrixFloats);
    p->width_param[0] = draw.width;
    p->factor = 1.0f;
    // Drawn up to the drawn fraction of the mesh's length: the rest takes
    // the transparent "passed" colour.
    p->width_param[2] = static_cast<float>(params.drawnFraction * mesh.totalLength);
    p->width_param[3] = 0.0f;
    p->texture_param[0] = draw.textureMode;
    p->texture_param[1] = draw.textureRepeat;
    SetLineColour(p->color, draw.colour);
    memset(p->passed_color, 0, sizeof p->passed_color);
    renderer = textured;
  } else {
    auto plain = vitrel::MakeSmart<vitrel::BroadLine3DColorMaterialRenderer>();
    // The two streams carry no distance, so the drawn fraction plays no part in this branch.
    if (!plain->Initialize(rs) || !BindLineMesh(plain.Get(), mesh, kColourOnlyOffsets, kColourOnlyStreams)) {
      return false;
    }
    vitrel::LineMaterialParam* p = plain->GetLineParam();
    memcpy(p->mvp_matrix, cache.matrix().data(), sizeof(float) * kLineMatrixFloats);
    p->width_param[0] = draw.width;
    p->width_param[1] = 1.0f;
    p->width_param[2] = 1.0f;
    p->width_param[3] = 0.0f;
    SetLineColour(p->color, draw.colour);
    renderer = plain;
  }
  finish(layout, set, renderer.Get(), draw);
  return true;
}

void DistanceTwoPassLineRenderObject::finish(vitrel::LayoutParameter* layout, const LineRenderSet& set,
                                             vitrel::Renderer* renderer, const LinePassDraw& draw) {
  renderer->GetStateDescr().SetBlendPreset(draw.blend);
  renderer->GetStateDescr().SetRasterizerPreset(kRasterNoCull);
  // Only the two plain-border orders replace the depth-stencil preset. This happens before
  // ApplyLineStencil, so the preset cannot overwrite what that call sets.
  if (draw.order == kLineOrderBorderDistance || draw.order == kLineOrderBorderPlain) {
    renderer->GetStateDescr().SetDepthStencilPreset(kDepthStencilNone);
  }
  ApplyLineStencil(renderer, *set.params);
  // Modifiers run after the presets and the stencil, so whatever states they set are the ones that
  // stand. The secondList flag tells them which mesh list the pass came from.
  if (draw.modifiers) {
    for (const std::unique_ptr<LineStateModifier>& m : modifiers_) m->apply(renderer, set, draw.secondList);
  }
  AddLineRenderer(layout, renderer, draw.order, drawKey);
}

bool DistanceTwoPassLineRenderObject::drawPass(vitrel::Framework* framework, vitrel::LayoutParameter* layout,
                                               const LineRenderSet& set, const LineMeshDataCache& cache,
                                               const LineDrawFrame& frame, const std::shared_ptr<OverlayMeshData>& mesh,
                                               int32_t mode) {
  if (!Drawable(framework, layout, set, mesh)) return false;
  // Any mode other than kLinePassSecond counts as the main pass.
  const int32_t pass = mode == kLinePassSecond ? kLineWidthPassSecond : kLineWidthPassMain;
  if (pass == kLineWidthPassSecond && set.secondPass == nullptr) return false;
  LinePassDraw draw;
  draw.width = LineWidthFactor(set, frame, pass);
  draw.colour = Faded(LineColour(set, frame, pass), set.params->opacity);
  // Main pass and border share the frame's texture here, unlike the textured kind, whose border
  // brings its own.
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
  const bool border = mode == kLinePassSecond;
  const int32_t pass = border ? kLineWidthPassSecond : kLineWidthPassMain;
  if (border && set.secondPass == nullptr) return false;
  LinePassDraw draw;
  draw.width = LineWidthFactor(set, frame, pass);
  draw.order = order_key_;
  // The border takes the second pass's own texture; the route its line's.
  draw.texture = border ? ItemTexture(set.secondPass->textureItem.get()) : frame.texture.Get();
  const LineRenderParams& params = *set.params;
  // Without a texture the opacity has to be folded into the colour, because the grow record that
  // would otherwise carry it is not used. Width and render system are then checked by queue.
  if (draw.texture == nullptr) {
    draw.colour = Faded(LineColour(set, frame, pass), params.opacity);
    return queue(layout, set, cache, *mesh, draw);
  }
  // The textured branch bypasses queue, so it repeats queue's checks on width and render system.
  if (draw.width <= 0.0f) return false;
  vitrel::RenderSystem* rs = layout->GetRenderSystem();
  if (rs == nullptr) return false;
  auto renderer = vitrel::MakeSmart<vitrel::BroadLine3DDistanceGrowAddTexMaterialRenderer>();
  if (!renderer->Initialize(rs) || !BindLineMesh(renderer.Get(), *mesh, kGrowOffsets, kGrowStreams)) return false;
  vitrel::Texture* textures[1] = {draw.texture};
  renderer->GetRenderCommand()->GetOrCreateRenderGeometry()->SetPartTextures(textures, 1, kLineRendererDrawPart);
  vitrel::GrowLineMaterialParam* p = renderer->GetGrowParam();
  memcpy(p->mvp_matrix, cache.matrix().data(), sizeof(float) * kLineMatrixFloats);
  p->width_param[0] = draw.width;
  p->width_param[1] = 1.0f;
  p->value_a = kLineTexturedWidthTerm;
  // The colour goes in unfaded because the opacity travels separately in the grow parameters;
  // fading it here too would hand over the opacity twice.
  const maco::RgbaColor c = LineColour(set, frame, pass);
  // Spelling out the components fixes the r, g, b, a order whatever the member layout of
  // RgbaColor.
  const float colour[4] = {c.r, c.g, c.b, c.a};
  memcpy(p->color, colour, sizeof colour);
  p->value_b = c.a;
  // With a drawn fraction of 0.25 and a total length of 4000, the drawn distance is 1000.
  p->grow[kGrowDrawnDistance] = static_cast<float>(params.drawnFraction * mesh->totalLength);
  p->grow[kGrowOpacity] = params.opacity;
  p->grow[kGrowTotalLength] = static_cast<float>(mesh->totalLength);
  // Brings the ribbon's thousandths to the unit of the two lengths above: a vertex distance of 0.5
  // stands for 500.
  p->grow[kGrowDistanceScale] = kLineTexturedDistanceScale;
  // A frame without a flow gets phase 0 and offset 0.
  p->extra[kGrowFlowPhase] = frame.flow != nullptr ? frame.flow->phase : 0.0f;
  p->extra[kGrowFlowOffset] = frame.flow != nullptr ? frame.flow->xOffset : 0.0f;
  p->extra[kGrowBorder] = border ? 1.0f : 0.0f;
  p->extra[kGrowPerPoint] = params.perPointValues != 0 ? 1.0f : 0.0f;
  const LineDescription& line = *set.line;
  // The size test protects the read of index 1. Just the first two colours count, so a third
  // gradient colour has no effect.
  if (!border && line.hasGradient != 0 && line.gradientColours.size() > 1) {
    const maco::RgbaColor& a = line.gradientColours[0];
    const maco::RgbaColor& b = line.gradientColours[1];
    const float first[4] = {a.r, a.g, a.b, a.a};
    const float second[4] = {b.r, b.g, b.b, b.a};
    memcpy(p->grad_color_1, first, sizeof first);
    memcpy(p->grad_color_2, second, sizeof second);
  }
  // The copy length is that of the destination, so kLinePalette must never be smaller than
  // status_colors.
  memcpy(p->status_colors, kLinePalette, sizeof p->status_colors);
  // The draw still has its default alpha blend and modifiers off, so the state modifiers are not
  // run for this kind.
  finish(layout, set, renderer.Get(), draw);
  return true;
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
  // The width comes through the virtual mainWidth, the one point where the class-5 kind departs
  // from this pass.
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
  // The second pass must be tested before SecondPassDraw, which dereferences it.
  if (!Drawable(framework, layout, set, mesh) || set.secondPass == nullptr) return;
  LinePassDraw draw = SecondPassDraw(set, frame);
  // The border's texture repeats along the line, by the kind's scale.
  draw.textureMode = kTextureModeDistance;
  // At width factor 1.5 and width scale 2, the road scale of 20 gives a repeat of 60 and the
  // class-5 scale of 8 gives 24. The width must already be filled in.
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
  // Texture mode stays at the mesh's own coordinate and the modifiers stay off, in contrast to
  // drawSecondList.
  LinePassDraw draw = SecondPassDraw(set, frame);
  const bool distance = set.distanceMode != 0;
  // Both keys, 207037 and 207035, are below the main line's 207038, and the key also makes finish
  // switch the depth-stencil preset.
  draw.order = distance ? kLineOrderBorderDistance : kLineOrderBorderPlain;
  draw.blend = distance ? kLinePassBlendAlpha : kBlendOpaque;
  queue(layout, set, cache, *mesh, draw);
}

}  // namespace veld
